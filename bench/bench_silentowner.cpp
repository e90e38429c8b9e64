// The main thread while another X client owns the clipboard and never answers: the longest turn
// of the main loop, and the most main-thread CPU time in one turn, over ten seconds of polling,
// for an owner that holds the clipboard and for one that takes it again every 2 s.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build-rel/bench/bench_silentowner
#include "core/Notifications.h"
#include "platform/Pasteboard.h"
#include "services/ClipboardWatcher.h"
#include "support/StallProbe.h"
#include "support/TestMain.h"
#include "support/TestServices.h"

#include <QProcess>
#include <QSignalSpy>

class SilentOwnerBench : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void mainThreadWhileTheOwnerIsSilent_data();
    void mainThreadWhileTheOwnerIsSilent();
};

void SilentOwnerBench::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("runs on an X server (QT_QPA_PLATFORM=xcb under xvfb-run)");
    TestSupport::services().watcher().setUploadStarter([](const ClipboardEntry &, const QByteArray &) {});
}

void SilentOwnerBench::mainThreadWhileTheOwnerIsSilent_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("holds the clipboard") << QStringList{QStringLiteral("--silent")};
    QTest::newRow("takes it again every 2 s")
        << QStringList{QStringLiteral("--silent"), QStringLiteral("--retake-ms"), QStringLiteral("2000")};
}

void SilentOwnerBench::mainThreadWhileTheOwnerIsSilent()
{
    QFETCH(QStringList, arguments);
    ClipboardWatcher &watcher = TestSupport::services().watcher();
    watcher.start();
    Pasteboard &pasteboard = TestSupport::services().pasteboard();
    const qint64 before = pasteboard.changeCount();

    QProcess owner;
    owner.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    owner.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../tests/services/clipboard_owner"), arguments);
    QVERIFY(owner.waitForStarted());
    QTRY_VERIFY(pasteboard.changeCount() != before);

    TestSupport::StallProbe probe;
    probe.waitUntil([] { return false; }, 10000);
    qInfo("%s: longest main-loop turn %.1f ms, most main-thread CPU in one turn %.1f ms, %lld changes seen",
          QTest::currentDataTag(), probe.longestMs(), probe.mostCpuMs(), pasteboard.changeCount() - before);
    owner.kill();
    owner.waitForFinished();
    watcher.stop();
}

ZELMIO_TEST_MAIN(SilentOwnerBench)
#include "bench_silentowner.moc"
