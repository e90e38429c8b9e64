// The watcher against the real X server: another process owns the clipboard (xclip), and our own
// writes go through QClipboard, as in the running app.
#include "core/Notifications.h"
#include "platform/Pasteboard.h"
#include "platform/SystemPasteboard.h"
#include "services/ClipboardWatcher.h"
#include "support/TestMain.h"
#include "support/TestServices.h"
#include "support/XclipCopier.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>

#include <memory>

class ClipboardWatcherX11Test : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void capturesAnotherApplicationsCopiesOnce();
    void secretHintIsRecognised();

private:
    void xclipCopy(const QByteArray &bytes, const QString &target = {}) { QVERIFY(m_xclip.copy(bytes, target)); }
    QStringList capturedContents() const;

    TestSupport::XclipCopier m_xclip;
    std::unique_ptr<QSignalSpy> m_changed;
};

void ClipboardWatcherX11Test::initTestCase()
{
    if (!TestSupport::XclipCopier::isAvailable()) {
        if (TestSupport::TestEnvironment::isCi())
            QFAIL("needs the xcb platform and xclip (run under make test)");
        QSKIP("needs the xcb platform and xclip (run under make test)");
    }
    m_changed = std::make_unique<QSignalSpy>(&Notifications::shared(), &Notifications::clipboardChanged);
    TestSupport::services().watcher().setPollInterval(20);
    TestSupport::services().watcher().setUploadStarter([](const ClipboardEntry &, const QByteArray &) {});
}

void ClipboardWatcherX11Test::cleanupTestCase()
{
    TestSupport::services().watcher().stop();
}

QStringList ClipboardWatcherX11Test::capturedContents() const
{
    QStringList contents;
    for (const QList<QVariant> &arguments : *m_changed) {
        const auto entry = arguments.at(0).value<ClipboardEntry>();
        contents << (entry.contentType == QLatin1String("image") ? QStringLiteral("<image>") : *entry.content);
    }
    return contents;
}

void ClipboardWatcherX11Test::capturesAnotherApplicationsCopiesOnce()
{
    ClipboardWatcher &watcher = TestSupport::services().watcher();
    const QString marker = QUuid::createUuid().toString(QUuid::WithoutBraces);

    const qint64 countBefore = TestSupport::services().pasteboard().changeCount();
    xclipCopy("on the clipboard before start " + marker.toUtf8());
    QTRY_COMPARE(TestSupport::services().pasteboard().text(), std::optional<QString>(QStringLiteral("on the clipboard before start ") + marker));
    // The owner-change event can trail the content under load; start only once it has arrived,
    // so the content really was there before the watcher started.
    QTRY_VERIFY(TestSupport::services().pasteboard().changeCount() != countBefore);
    watcher.start();

    const QString first = QStringLiteral("copied in another app ") + marker;
    xclipCopy(first.toUtf8());
    QTRY_COMPARE(capturedContents(), QStringList{first});

    QTemporaryDir folder;
    QImage image(120, 80, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 90));
    const QString pngPath = folder.filePath(QStringLiteral("copy.png"));
    QVERIFY(image.save(pngPath, "PNG"));
    QFile png(pngPath);
    QVERIFY(png.open(QIODevice::ReadOnly));
    xclipCopy(png.readAll(), QStringLiteral("image/png"));
    QTRY_COMPARE(capturedContents(), (QStringList{first, QStringLiteral("<image>")}));
    const auto imageEntry = m_changed->at(1).at(0).value<ClipboardEntry>();
    QCOMPARE(QImage(*imageEntry.displayImageData).convertToFormat(QImage::Format_RGB32), image);

    // our own write, as the history window makes it: flagged, cleared, written
    watcher.setIgnoringNext(true);
    TestSupport::services().pasteboard().clearContents();
    TestSupport::services().pasteboard().writeText(QStringLiteral("written by Zelmio ") + marker);
    QTRY_VERIFY(!watcher.isIgnoringNext());

    // the next copy elsewhere is the next capture: nothing came in between, nothing twice
    const QString last = QStringLiteral("last copy ") + marker;
    xclipCopy(last.toUtf8());
    QTRY_COMPARE(capturedContents(), (QStringList{first, QStringLiteral("<image>"), last}));
    watcher.stop();
}

void ClipboardWatcherX11Test::secretHintIsRecognised()
{
    auto *data = new QMimeData;
    data->setText(QStringLiteral("p4ssw0rd"));
    data->setData(QLatin1String(SystemPasteboard::kSecretHintMime), "secret");
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    QVERIFY(TestSupport::services().pasteboard().isSecret());

    TestSupport::services().pasteboard().writeText(QStringLiteral("not a secret"));
    QVERIFY(!TestSupport::services().pasteboard().isSecret());

    // the highlighted text (PRIMARY selection) is never read as the clipboard
    const qint64 before = TestSupport::services().pasteboard().changeCount();
    QGuiApplication::clipboard()->setText(QStringLiteral("only highlighted"), QClipboard::Selection);
    QCOMPARE(TestSupport::services().pasteboard().changeCount(), before);
    QCOMPARE(TestSupport::services().pasteboard().text(), std::optional<QString>(QStringLiteral("not a secret")));
}

ZELMIO_TEST_MAIN(ClipboardWatcherX11Test)
#include "tst_clipboardwatcher_x11.moc"
