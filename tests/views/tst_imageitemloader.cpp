/*
 * Checks how ImageItemLoader::load picks an image source from a clipboard entry and what it logs.
 * Display data is tried first, then content, then thumbnail; each may be plain base64, a data URL,
 * or a path to a file inside the support folder. Each data row builds one entry, runs load against
 * SupportFolder::path() under a LogCapture, and compares the returned bytes and the first and last
 * log lines.
 */
#include "services/SupportFolder.h"
#include "support/LogCapture.h"
#include "support/TestMain.h"
#include "views/ImageItemLoader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Lets the QTest data columns and QFETCH carry std::optional<QString> values.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// The explicit length of 18 keeps every byte of the literal, including those after a zero byte, so
// the size matches the "18 bytes" in the expected log line.
const QByteArray kBytes("\x89PNG-not-really\x00\x01\x02", 18);

// Base64 text of kBytes; every row that should open decodes it back to exactly kBytes.
QString base64()
{
    return QString::fromLatin1(kBytes.toBase64());
}

} // namespace

class ImageItemLoaderTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void load_data()
    {
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<std::optional<QString>>("display");
        QTest::addColumn<std::optional<QString>>("content");
        QTest::addColumn<std::optional<QString>>("thumbnail");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("lastLine");

        // An empty optional stands for a field the entry does not have.
        const std::optional<QString> none;
        const QString opened = u"⚡️ [ViewImage] Opening image viewer with 18 bytes"_s;
        const QString failed = u"⚡️ [ViewImage] Failed to load image data"_s;
        QTest::newRow("plain base64") << u"image"_s << std::optional<QString>(base64()) << none << none << true << opened;
        QTest::newRow("data url") << u"image"_s << std::optional<QString>(u"data:image/png;base64,"_s + base64()) << none
                                  << none << true << opened;
        // Base64 followed by a lone comma still decodes to kBytes, so the piece before the comma
        // is used when nothing follows it.
        QTest::newRow("trailing comma keeps the piece before")
            << u"image"_s << std::optional<QString>(base64() + u","_s) << none << none << true << opened;
        // A comma with nothing on either side yields no bytes and logs the failure line.
        QTest::newRow("only a comma") << u"image"_s << std::optional<QString>(u","_s) << none << none << false << failed;
        // A newline placed eight characters into the base64 part makes decoding fail, data URL
        // prefix or not.
        QTest::newRow("line break fails")
            << u"image"_s << std::optional<QString>(u"data:image/png;base64,"_s + base64().insert(8, u'\n')) << none << none
            << false << failed;
        // With no display data, the content field is used.
        QTest::newRow("content when no display data")
            << u"image"_s << none << std::optional<QString>(base64()) << none << true << opened;
        // The thumbnail is used only when both display data and content are absent.
        QTest::newRow("thumbnail last") << u"image"_s << none << none << std::optional<QString>(base64()) << true << opened;
        QTest::newRow("nothing at all") << u"image"_s << none << none << none << false
                                        << u"⚡️ [ViewImage] No image data available"_s;
        // A readable file outside the support folder is not loaded as a file; its path is then
        // treated as data and fails to decode.
        QTest::newRow("path outside the support folder falls through")
            << u"image"_s << std::optional<QString>(u"/etc/hostname"_s) << none << none << false << failed;
        // Any content type other than "image" is refused before any source is looked at.
        QTest::newRow("not an image") << u"text"_s << std::optional<QString>(base64()) << none << none << false
                                      << u"⚡️ [ViewImage] Not an image item"_s;
    }

    void load()
    {
        QFETCH(QString, contentType);
        QFETCH(std::optional<QString>, display);
        QFETCH(std::optional<QString>, content);
        QFETCH(std::optional<QString>, thumbnail);
        QFETCH(bool, opens);
        QFETCH(QString, lastLine);
        ClipboardEntry entry;
        entry.id = u"1"_s;
        entry.contentType = contentType;
        entry.displayImageData = display;
        entry.content = content;
        entry.thumbnail = thumbnail;

        // Collects the log lines written during this row's load so the first and last can be
        // checked.
        TestSupport::LogCapture log;
        const std::optional<QByteArray> bytes = ImageItemLoader::load(entry, SupportFolder::path());
        QCOMPARE(bytes.has_value(), opens);
        if (opens)
            QCOMPARE(*bytes, kBytes);
        QVERIFY(!log.lines().isEmpty());
        QCOMPARE(log.lines().last(), lastLine);
        // The first line is checked only for image entries; it shows at most 100 characters of the
        // display data, or "nil" when there is none.
        if (contentType == u"image"_s) {
            const QString shown = display ? display->left(100) : u"nil"_s;
            QCOMPARE(log.lines().first(), u"⚡️ [ViewImage] displayImageData: "_s + shown);
        }
    }

    // A file written inside the support folder is read back by path, and the log names that path.
    void readsACaptureInsideTheSupportFolder()
    {
        const QString path = QDir(SupportFolder::path()).filePath(u"capture-test.png"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kBytes);
        file.close();
        ClipboardEntry entry;
        entry.contentType = u"image"_s;
        entry.displayImageData = path;
        TestSupport::LogCapture log;
        QCOMPARE(ImageItemLoader::load(entry, SupportFolder::path()), std::optional<QByteArray>(kBytes));
        QVERIFY(log.contains(u"⚡️ [ViewImage] Loading from local file: "_s + path));
    }

    // Three hundred 'A' characters are valid base64, so the load succeeds while the first log line
    // keeps only the first 100.
    void longDisplayDataIsCutInTheLog()
    {
        ClipboardEntry entry;
        entry.contentType = u"image"_s;
        entry.displayImageData = QString(300, u'A');
        TestSupport::LogCapture log;
        QVERIFY(ImageItemLoader::load(entry, SupportFolder::path()));
        QCOMPARE(log.lines().first(), u"⚡️ [ViewImage] displayImageData: "_s + QString(100, u'A'));
    }
};

ZELMIO_TEST_MAIN(ImageItemLoaderTest)
#include "tst_imageitemloader.moc"
