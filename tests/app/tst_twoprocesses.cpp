// Two real copies of the application: the second hands its request to the first and exits.
#include "app/SingleInstanceManager.h"
#include "support/TestMain.h"

#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>

class TwoProcessesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void secondCopyExitsAndForwardsItsUrl();
    void toggleIsHandedOverAndTheCopyExits();
    void secondCopyWithoutServiceSettingsStillForwards();

private:
    QProcess m_first;
    QString m_output;
};

void TwoProcessesTest::initTestCase()
{
    const QString binary = qEnvironmentVariable("ZELMIO_TEST_BINARY_DIR") + QLatin1String("/src/app/zelmio");
    QVERIFY2(QFileInfo::exists(binary), qPrintable(binary));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Nothing listens there: this copy only has to start, not to reach a service.
    environment.insert(QStringLiteral("ZELMIO_API_BASE_URL"), QStringLiteral("http://127.0.0.1:9"));
    environment.insert(QStringLiteral("ZELMIO_WS_URL"), QStringLiteral("ws://127.0.0.1:9/ws"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    m_first.setProcessEnvironment(environment);
    m_first.setProcessChannelMode(QProcess::MergedChannels);
    m_first.setProgram(binary);
    connect(&m_first, &QProcess::readyRead, this, [this] { m_output += QString::fromUtf8(m_first.readAll()); });
    m_first.start();
    QVERIFY(m_first.waitForStarted(10000));
    // It is running once its single-instance socket answers.
    const QString socketPath = SingleInstanceManager().socketPath();
    const auto answers = [&socketPath] {
        QLocalSocket probe;
        probe.connectToServer(socketPath);
        return probe.waitForConnected(200);
    };
    QTRY_VERIFY_WITH_TIMEOUT(answers(), 15000);
    QCOMPARE(m_first.state(), QProcess::Running);
}

void TwoProcessesTest::cleanupTestCase()
{
    if (m_first.state() == QProcess::Running) {
        m_first.terminate(); // SIGTERM: the normal shutdown
        QVERIFY(m_first.waitForFinished(10000));
        QCOMPARE(m_first.exitStatus(), QProcess::NormalExit);
    }
}

void TwoProcessesTest::secondCopyExitsAndForwardsItsUrl()
{
    QProcess second;
    second.setProcessEnvironment(m_first.processEnvironment());
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(m_first.program(), {QStringLiteral("zelmio://oauth/callback?token=secret-token")});
    QVERIFY(second.waitForFinished(15000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    const QString secondOutput = QString::fromUtf8(second.readAll());
    QVERIFY2(!secondOutput.contains(QLatin1String("startApp")), qPrintable(secondOutput));

    // The first copy got the address; no browser sign-in was started there, so it is refused,
    // and the log shows it without its query.
    QTRY_VERIFY_WITH_TIMEOUT(m_output.contains(QStringLiteral("⚡️ [OAuth] Invalid callback URL: zelmio://oauth/callback")),
                             10000);
    QVERIFY(!m_output.contains(QLatin1String("secret-token")));
}

void TwoProcessesTest::toggleIsHandedOverAndTheCopyExits()
{
    // What a desktop shortcut runs. Signed out, the running copy answers a toggle with its
    // sign-in window, as the hotkey does.
    m_output.clear();
    QProcess toggle;
    toggle.setProcessEnvironment(m_first.processEnvironment());
    toggle.start(m_first.program(), {QStringLiteral("--toggle")});
    QVERIFY(toggle.waitForFinished(15000));
    QCOMPARE(toggle.exitStatus(), QProcess::NormalExit);
    QCOMPARE(toggle.exitCode(), 0);
    QCOMPARE(toggle.readAllStandardOutput(), QByteArray());
    QCOMPARE(toggle.readAllStandardError(), QByteArray());
    QTRY_VERIFY_WITH_TIMEOUT(
        m_output.contains(QStringLiteral("⚡️ [AppDelegate] showPopup - not logged in, showing login window")), 10000);
    QVERIFY(!m_output.contains(QLatin1String("Invalid callback URL")));
}

void TwoProcessesTest::secondCopyWithoutServiceSettingsStillForwards()
{
    // As the desktop starts it for the browser's callback: none of the running copy's settings.
    QProcessEnvironment environment = m_first.processEnvironment();
    environment.remove(QStringLiteral("ZELMIO_API_BASE_URL"));
    environment.remove(QStringLiteral("ZELMIO_WS_URL"));
    m_output.clear();
    QProcess second;
    second.setProcessEnvironment(environment);
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(m_first.program(), {QStringLiteral("zelmio://oauth/callback?token=desktop-token")});
    QVERIFY(second.waitForFinished(15000));
    const QString secondOutput = QString::fromUtf8(second.readAll());
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QVERIFY2(second.exitCode() == 0, qPrintable(secondOutput));
    QTRY_VERIFY_WITH_TIMEOUT(m_output.contains(QStringLiteral("⚡️ [OAuth] Invalid callback URL: zelmio://oauth/callback")),
                             10000);
    QVERIFY(!m_output.contains(QLatin1String("desktop-token")));

    // With nobody to hand it to, the settings are still required.
    m_first.terminate();
    QVERIFY(m_first.waitForFinished(10000));
    QProcess alone;
    alone.setProcessEnvironment(environment);
    alone.start(m_first.program(), {QStringLiteral("zelmio://oauth/callback?token=desktop-token")});
    QVERIFY(alone.waitForFinished(15000));
    QCOMPARE(alone.exitCode(), 2);
    QVERIFY(QString::fromUtf8(alone.readAllStandardError()).contains(QLatin1String("ZELMIO_API_BASE_URL is not set")));

    // A shortcut pressed while Zelmio is not running starts it, saying so.
    QProcess started;
    started.setProcessEnvironment(m_first.processEnvironment());
    started.setProcessChannelMode(QProcess::MergedChannels);
    QString startedOutput;
    connect(&started, &QProcess::readyRead, this, [&] { startedOutput += QString::fromUtf8(started.readAll()); });
    started.start(m_first.program(), {QStringLiteral("--toggle")});
    QTRY_VERIFY_WITH_TIMEOUT(startedOutput.contains(QLatin1String("zelmio: no running copy to toggle; starting Zelmio")), 15000);
    const auto answers = [] {
        QLocalSocket probe;
        probe.connectToServer(SingleInstanceManager().socketPath());
        return probe.waitForConnected(200);
    };
    QTRY_VERIFY_WITH_TIMEOUT(answers(), 15000); // it is the running copy now
    QCOMPARE(started.state(), QProcess::Running);
    started.terminate();
    QVERIFY(started.waitForFinished(10000));
}

ZELMIO_TEST_MAIN(TwoProcessesTest)
#include "tst_twoprocesses.moc"
