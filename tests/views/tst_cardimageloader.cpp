#include "CardFixtures.h"
#include "core/AppConfig.h"
#include "DevService.h"
#include "services/SupportFolder.h"
#include "support/HugeClaimPng.h"
#include "support/TestMain.h"
#include "support/TestServices.h"
#include "views/components/CardImageLoader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace CardFixtures;
using namespace Qt::Literals::StringLiterals;

namespace {

struct Recorded
{
    QString path;
    QByteArray authorization;
};

} // namespace

class TestCardImageLoader final : public QObject
{
    Q_OBJECT

private:
    DevService m_service;
    QList<Recorded> m_requests;
    QByteArray m_png;
    QTemporaryDir m_outside;

    // Resolves `source` with a fresh loader and returns the picture (null when none).
    QImage resolve(const QString &source, QSize bound = QSize(376, 100))
    {
        CardImageLoader loader(TestSupport::services().http(), TestSupport::services().config());
        QSignalSpy ready(&loader, &CardImageLoader::imageReady);
        QSignalSpy failed(&loader, &CardImageLoader::imageFailed);
        if (const QImage *image = loader.image(source, bound))
            return *image;
        if (!QTest::qWaitFor([&] { return ready.size() + failed.size() > 0; }, 10000))
            return QImage();
        const QImage *image = loader.cached(CardImageLoader::keyFor(source));
        return image ? *image : QImage();
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_png = pngBytes(samplePicture(64, 32));
        m_service.server().route(u"/media/<arg>"_s, [this](const QString &name, const QHttpServerRequest &request) {
            m_requests.append({request.url().path(), request.value(QByteArrayLiteral("Authorization"))});
            if (name == u"picture.png")
                return QHttpServerResponse(QByteArrayLiteral("image/png"), m_png);
            if (name == u"text.png")
                return QHttpServerResponse(QByteArrayLiteral("text/plain"), QByteArrayLiteral("not an image"));
            return QHttpServerResponse(QHttpServerResponder::StatusCode::NotFound);
        });
        QVERIFY(m_service.start() != 0);
        TestSupport::services().config().setApiBaseUrl(m_service.apiBaseUrl());
        QVERIFY(m_outside.isValid());
    }

    void init() { m_requests.clear(); }

    // Replies are deleted later: let that happen while the application and the shared network
    // manager still exist, so no network thread outlives them with work in hand.
    void cleanupTestCase()
    {
        QTest::qWait(100);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void resolution_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("expectImage");
        QTest::addColumn<QString>("requestedPath"); // the one request the service must see, or empty

        const QString base64 = QString::fromLatin1(m_png.toBase64());
        QTest::newRow("Base64") << base64 << true << QString();
        QTest::newRow("data URL") << (u"data:image/png;base64,"_s + base64) << true << QString();
        QString wrapped;
        for (qsizetype i = 0; i < base64.size(); i += 76)
            wrapped += base64.mid(i, 76) + u"\r\n"_s;
        QTest::newRow("CRLF Base64 in a data URL")
            << (u"data:image/png;base64,"_s + wrapped) << true << QString();
        QTest::newRow("Base64 with blanks around") << (u" \t"_s + base64 + u"\t "_s) << true << QString();
        QByteArray unevenPng = m_png;
        while (unevenPng.size() % 3 == 0)
            unevenPng.append('\0'); // after the end chunk: still the same picture
        QTest::newRow("padded Base64 of uneven length")
            << QString::fromLatin1(unevenPng.toBase64()) << true << QString();
        QTest::newRow("the same without its padding")
            << QString::fromLatin1(unevenPng.toBase64(QByteArray::OmitTrailingEquals)) << false << QString();
        QTest::newRow("garbage of Base64 length") << QString(150, u'*') << false << QString();
        QTest::newRow("Base64 of text, not an image")
            << QString::fromLatin1(QByteArray(120, 'z').toBase64()) << false << QString();
        QTest::newRow("a data URL that is only a comma") << u"data:image/png;base64,"_s << false
                                                         << QString();
        QTest::newRow("web URL") << (m_service.apiBaseUrl() + u"/media/picture.png"_s) << true
                                 << u"/media/picture.png"_s;
        QTest::newRow("web URL that is no image") << (m_service.apiBaseUrl() + u"/media/text.png"_s)
                                                  << false << u"/media/text.png"_s;
        QTest::newRow("web URL not found") << (m_service.apiBaseUrl() + u"/media/none.png"_s) << false
                                           << u"/media/none.png"_s;
        QTest::newRow("unreachable web URL") << u"http://127.0.0.1:1/picture.png"_s << false
                                             << QString();
        QTest::newRow("service path") << u"/media/picture.png"_s << true << u"/media/picture.png"_s;
        QTest::newRow("absent display text") << QString() << false << QString();
    }

    void resolution()
    {
        QFETCH(QString, source);
        QFETCH(bool, expectImage);
        QFETCH(QString, requestedPath);

        const QImage image = resolve(source);
        QCOMPARE(!image.isNull(), expectImage);
        if (expectImage)
            QCOMPARE(image.size(), QSize(64, 32)); // smaller than the bound: never enlarged
        if (requestedPath.isEmpty()) {
            QVERIFY(m_requests.isEmpty());
        } else {
            QCOMPARE(m_requests.size(), 1);
            QCOMPARE(m_requests.first().path, requestedPath);
            // A plain request: the session token never goes along.
            QVERIFY(m_requests.first().authorization.isEmpty());
        }
    }

    void localFiles()
    {
        const QString inside = SupportFolder::file(u"images"_s);
        QVERIFY(QDir().mkpath(inside));
        const QString insideFile = inside + u"/capture.png"_s;
        QVERIFY(samplePicture(64, 32).save(insideFile));
        const QString outsideFile = m_outside.filePath(u"capture.png"_s);
        QVERIFY(samplePicture(64, 32).save(outsideFile));

        QCOMPARE(resolve(insideFile).size(), QSize(64, 32));
        // A path that climbs out of the support folder is refused like any outside file.
        QVERIFY(resolve(inside + u"/../../"_s + QDir(m_outside.path()).dirName() + u"/capture.png"_s).isNull());
        QVERIFY(resolve(outsideFile).isNull());
        // A link inside that points outside is refused too.
        const QString link = inside + u"/link.png"_s;
        QVERIFY(QFile::link(outsideFile, link));
        QVERIFY(resolve(link).isNull());
        // A missing file inside the support folder shows the placeholder.
        QVERIFY(resolve(inside + u"/gone.png"_s).isNull());
        // None of these local paths went to the service.
        QVERIFY(m_requests.isEmpty());
    }

    void hugeImagesAreDecodedSmallOrNotAtAll()
    {
        // A large real picture comes back at the card's size.
        const QImage large = resolve(pngBase64(samplePicture(3000, 2000)), QSize(376, 100));
        QVERIFY(!large.isNull());
        QVERIFY(large.width() <= 376 && large.height() <= 100);
        QCOMPARE(large.height(), 100);
        // A header that claims gigabytes is refused quickly, without allocating them.
        QElapsedTimer timer;
        timer.start();
        QVERIFY(resolve(QString::fromLatin1(TestSupport::kHugeClaimPng)).isNull());
        QVERIFY(timer.elapsed() < 5000);
    }

    void resultsAreCachedAndFailuresRemembered()
    {
        CardImageLoader loader(TestSupport::services().http(), TestSupport::services().config());
        QSignalSpy ready(&loader, &CardImageLoader::imageReady);
        QSignalSpy failed(&loader, &CardImageLoader::imageFailed);
        const QString good = u"/media/picture.png"_s;
        const QString bad = u"/media/none.png"_s;
        QVERIFY(!loader.image(good, {376, 100}));
        QVERIFY(!loader.image(good, {376, 100})); // pending: no second request
        QVERIFY(!loader.image(bad, {376, 100}));
        QTRY_COMPARE(ready.size() + failed.size(), 2);
        QVERIFY(loader.image(good, {376, 100}));
        QVERIFY(!loader.image(bad, {376, 100}));
        QVERIFY(loader.hasFailed(CardImageLoader::keyFor(bad)));
        QTest::qWait(50);
        QCOMPARE(m_requests.size(), 2);
        // After a refresh the failed source is asked for once more; the cached one is not.
        loader.forgetFailures();
        QVERIFY(!loader.image(bad, {376, 100}));
        QVERIFY(loader.image(good, {376, 100}));
        QTRY_COMPARE(failed.size(), 2);
        QCOMPARE(m_requests.size(), 3);
    }

    void keysStayShortForLongSources()
    {
        const QString source = QString(5'000'000, u'A');
        QVERIFY(CardImageLoader::keyFor(source).size() < 200);
        QVERIFY(CardImageLoader::keyFor(source) != CardImageLoader::keyFor(source.left(4'999'999)));
        QCOMPARE(CardImageLoader::keyFor(u"/short"_s), u"/short"_s);
    }

    // Two pictures whose Base64 texts share their length, head and tail are two cache entries.
    void imagesWithTheSameLengthHeadAndTailAreNotConfused()
    {
        // Two PNGs of one size, each padded after its end chunk (readers stop there) to one
        // length: the texts begin with the same header and end with the same padding.
        QByteArray red = pngBytes(samplePicture(64, 32, Qt::red));
        QByteArray blue = pngBytes(samplePicture(64, 32, Qt::blue));
        const qsizetype length = std::max(red.size(), blue.size()) + 300;
        red.append(QByteArray(length - red.size(), '\0'));
        blue.append(QByteArray(length - blue.size(), '\0'));
        const QString one = QString::fromLatin1(red.toBase64());
        const QString two = QString::fromLatin1(blue.toBase64());
        QCOMPARE(one.size(), two.size());
        QCOMPARE(one.first(48), two.first(48));
        QCOMPARE(one.last(48), two.last(48));

        CardImageLoader loader(TestSupport::services().http(), TestSupport::services().config());
        QSignalSpy ready(&loader, &CardImageLoader::imageReady);
        QVERIFY(!loader.image(one, {400, 40}));
        QTRY_COMPARE(ready.size(), 1);
        const QImage *second = loader.image(two, {400, 40});
        if (!second) {
            QTRY_COMPARE(ready.size(), 2);
            second = loader.image(two, {400, 40});
        }
        QVERIFY(second);
        QVERIFY(second->pixelColor(2, 2).blue() > 150);
        QVERIFY(loader.cached(CardImageLoader::keyFor(one))->pixelColor(2, 2).red() > 150);
    }

    void clearDropsPicturesAndFailures()
    {
        CardImageLoader loader(TestSupport::services().http(), TestSupport::services().config());
        QSignalSpy ready(&loader, &CardImageLoader::imageReady);
        QSignalSpy failed(&loader, &CardImageLoader::imageFailed);
        const QString good = pngBase64(samplePicture(64, 32));
        const QString bad = QString(150, u'*');
        loader.image(good, {376, 100});
        loader.image(bad, {376, 100});
        QVERIFY(ready.isEmpty() && failed.isEmpty()); // on a later turn, never within the request
        QTRY_COMPARE(ready.size() + failed.size(), 2);
        loader.clear();
        QVERIFY(!loader.cached(CardImageLoader::keyFor(good)));
        QVERIFY(!loader.hasFailed(CardImageLoader::keyFor(bad)));

        // A decode that was running when the cache was cleared leaves nothing behind.
        const QString other = pngBase64(samplePicture(32, 64));
        QVERIFY(!loader.image(other, {376, 100}));
        loader.clear();
        QTest::qWait(200); // no signal to wait on: a dropped result announces nothing
        QVERIFY(!loader.cached(CardImageLoader::keyFor(other)));
        QCOMPARE(ready.size(), 1);
    }
};

ZELMIO_TEST_MAIN(TestCardImageLoader)
#include "tst_cardimageloader.moc"
