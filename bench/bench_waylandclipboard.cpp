// The clipboard of a Wayland session, in a headless sway of its own:
//   tests/support/wayland-session build-rel/bench/bench_waylandclipboard
// copyToUploadRequestOnTheWire: the real app, signed in, against the dev service in this
// process; from a native copy (wl-copy has the selection) to the upload request arriving.
// mainThreadWhileATenMegabyteImageIsRead: this process's own pasteboard reading a 10 MB image
// offer through its pipe; the longest main-loop turn meanwhile, and its CPU time.
#include "DevService.h"
#include "platform/WaylandPasteboard.h"
#include "support/SignedInApp.h"
#include "support/StallProbe.h"
#include "support/TestMain.h"
#include "support/TestServices.h"
#include "support/WaylandSession.h"

#include <QElapsedTimer>
#include <QRandomGenerator>

#include <algorithm>

using TestSupport::WaylandSession;

namespace {

constexpr int kCopies = 10;
constexpr int kImageRounds = 5;

QString figures(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    return QStringLiteral("min %1, median %2, max %3").arg(values.first()).arg(values.at(values.size() / 2)).arg(values.last());
}

} // namespace

class WaylandClipboardBench : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void copyToUploadRequestOnTheWire();
    void mainThreadWhileATenMegabyteImageIsRead();

private:
    WaylandSession m_session;
};

void WaylandClipboardBench::initTestCase()
{
    if (!WaylandSession::isAvailable())
        QSKIP(qPrintable(WaylandSession::whyUnavailable()));
}

void WaylandClipboardBench::copyToUploadRequestOnTheWire()
{
    DevService service;
    QVERIFY(service.start() != 0);
    TestSupport::SignedInApp signedIn(service);
    QVERIFY2(signedIn.signIn(QStringLiteral("wayland-bench@example.com")), "the keyring must take the session token");
    QProcess app;
    QString output;
    QVERIFY2(signedIn.startUntilReady(app, output), qPrintable(output));

    QElapsedTimer clock;
    clock.start();
    qint64 uploadArrivedAt = -1;
    connect(&service.itemRoutes(), &DevItemRoutes::requestArrived, this, [&](const QByteArray &method, const QString &path) {
        if (method == "POST" && path == QLatin1String("/clipboard/items") && uploadArrivedAt < 0)
            uploadArrivedAt = clock.elapsed();
    });
    QList<qint64> latencies;
    for (int i = 0; i < kCopies; ++i) {
        uploadArrivedAt = -1;
        // wl-copy returns once it owns the selection: the copy's moment, as near as a client sees it.
        const qint64 copiedAt = clock.elapsed();
        QProcess copy;
        copy.start(QStringLiteral("wl-copy"), {QStringLiteral("copy %1 made natively").arg(i)});
        QVERIFY(copy.waitForFinished(10000));
        QVERIFY(QTest::qWaitFor([&] { return uploadArrivedAt >= 0; }, 10000));
        latencies << uploadArrivedAt - copiedAt;
        QTest::qWait(1200); // the next copy in a later poll period
    }
    qInfo().noquote() << "copy -> upload request on the wire (ms):" << figures(latencies);
    app.terminate();
    app.waitForFinished(10000);
    signedIn.signOut();
}

void WaylandClipboardBench::mainThreadWhileATenMegabyteImageIsRead()
{
    auto *pasteboard = qobject_cast<WaylandPasteboard *>(&TestSupport::services().pasteboard());
    QVERIFY2(pasteboard, "the compositor must offer a data-control manager");
    // Bytes that do not compress, under the PNG type: the read never decodes them.
    QByteArray image(10 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(image.data()), image.size() / 4);
    image.replace(0, 8, QByteArray("\x89PNG\r\n\x1a\n", 8));

    QList<qint64> turns;
    QList<qint64> cpu;
    QList<qint64> durations;
    for (int round = 0; round < kImageRounds; ++round) {
        const qint64 before = pasteboard->changeCount();
        QVERIFY(m_session.wlCopy(image, QStringLiteral("image/png")));
        QVERIFY(QTest::qWaitFor([&] { return pasteboard->changeCount() != before; }, 10000));
        TestSupport::StallProbe probe;
        QElapsedTimer clock;
        clock.start();
        bool read = false;
        qsizetype bytes = 0;
        pasteboard->readContent(this, [&](const ClipboardContent &content) {
            read = true;
            bytes = content.encodedImage.size();
        });
        QVERIFY(probe.waitUntil([&] { return read; }, 20000));
        durations << clock.elapsed();
        QCOMPARE(bytes, image.size());
        turns << qint64(probe.longestMs() * 1000);
        cpu << qint64(probe.mostCpuMs() * 1000);
    }
    qInfo().noquote() << "10 MB image offer read in (ms):" << figures(durations);
    qInfo().noquote() << "longest main-loop turn meanwhile (µs):" << figures(turns);
    qInfo().noquote() << "most main-thread CPU in one turn (µs):" << figures(cpu);
}

ZELMIO_TEST_MAIN(WaylandClipboardBench)
#include "bench_waylandclipboard.moc"
