// A real copy of the application, signed in through the real keyring on the test X server, asked
// to quit the way the desktop does (SIGTERM): it says goodbye to the live service, lets go of the
// hotkey and exits cleanly.
#include "DevService.h"
#include "platform/BundleIdentifier.h"
#include "platform/KeychainSecretStore.h"
#include "platform/XTestClient.h"
#include "services/SessionTokenStore.h"
#include "support/Await.h"
#include "support/TestMain.h"

#include <QProcess>

using TestSupport::await;

namespace {

const QString kHotkeyKey = QStringLiteral("v");
const QStringList kHotkeyModifiers{QStringLiteral("Super"), QStringLiteral("Shift")}; // "Command + Shift + V"

} // namespace

class QuitX11Test : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void sigtermClosesTheLiveConnectionAndLetsGoOfTheHotkey();

private:
    DevService m_service;
    KeychainSecretStore m_keyring{BundleIdentifier::value()};
};

void QuitX11Test::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        if (TestSupport::TestEnvironment::isCi())
            QFAIL("needs the X server of make test");
        QSKIP("needs the X server of make test");
    }
    QVERIFY(m_service.start() != 0);
    DevStore::Account &account = m_service.store().createAccount(QStringLiteral("quit@example.com"),
                                                                 QStringLiteral("pw"));
    account.verified = true;
    const QString token = m_service.store().issueToken(account.id);
    const SecretStore::Result written = await(m_keyring.write(SessionTokenStore::keyringKey(), token));
    QVERIFY2(written.status == SecretStore::Status::Ok, "the test keyring must take the session token");
}

void QuitX11Test::cleanupTestCase()
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        await(m_keyring.remove(SessionTokenStore::keyringKey()));
}

void QuitX11Test::sigtermClosesTheLiveConnectionAndLetsGoOfTheHotkey()
{
    XTestClient desktop;
    QVERIFY(desktop.isOpen());
    QVERIFY2(desktop.grab(kHotkeyKey, kHotkeyModifiers), "the hotkey must be free before the app starts");
    desktop.ungrab(kHotkeyKey, kHotkeyModifiers);

    QProcess app;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("ZELMIO_API_BASE_URL"), m_service.apiBaseUrl());
    environment.insert(QStringLiteral("ZELMIO_WS_URL"), m_service.wsBaseUrl());
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::MergedChannels);
    QString output;
    connect(&app, &QProcess::readyRead, this, [&] { output += QString::fromUtf8(app.readAll()); });
    app.start(qEnvironmentVariable("ZELMIO_TEST_BINARY_DIR") + QLatin1String("/src/app/zelmio"));
    QVERIFY(app.waitForStarted(10000));

    QTRY_VERIFY_WITH_TIMEOUT(m_service.liveHub().openConnections() == 1, 20000);
    QTRY_VERIFY2_WITH_TIMEOUT(output.contains(QLatin1String("[HotkeyService] Hotkey registered successfully")),
                              qPrintable(output), 10000);
    QVERIFY2(!desktop.grab(kHotkeyKey, kHotkeyModifiers), "the running app holds the hotkey");

    app.terminate();
    QVERIFY(app.waitForFinished(10000));
    output += QString::fromUtf8(app.readAll());
    QVERIFY2(app.exitStatus() == QProcess::NormalExit && app.exitCode() == 0, qPrintable(output));

    QTRY_COMPARE(m_service.liveHub().closeCodes(), QList<int>{1001});
    // The server would drop the grab with the connection anyway; the app lets go of it itself.
    QVERIFY2(output.contains(QLatin1String("[HotkeyService] Unregistering hotkey")), qPrintable(output));
}

ZELMIO_TEST_MAIN(QuitX11Test)
#include "tst_quit_x11.moc"
