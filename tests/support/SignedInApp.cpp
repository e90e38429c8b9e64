/*
 * Prepares a separate app process that starts already signed in to a dev service. signIn() creates
 * a verified account and writes its token into m_keyring, and start() launches the binary with an
 * environment pointing at the service. startUntilReady() also collects the output and waits for
 * the startup-completed line.
 */
#include "support/SignedInApp.h"

#include "DevService.h"
#include "platform/BundleIdentifier.h"
#include "services/SessionTokenStore.h"
#include "support/Await.h"

#include <QProcess>
#include <QTest>

namespace TestSupport {

SignedInApp::SignedInApp(DevService &service)
    : m_service(service)
    , m_keyring(BundleIdentifier::value())
{
}

bool SignedInApp::signIn(const QString &email)
{
    DevStore::Account &account = m_service.store().createAccount(email, QStringLiteral("pw"));
    account.verified = true;
    const QString token = m_service.store().issueToken(account.id);
    // True only when the keyring write reports Ok. The account exists on the service either way.
    return await(m_keyring.write(SessionTokenStore::keyringKey(), token)).status == SecretStore::Status::Ok;
}

void SignedInApp::signOut()
{
    await(m_keyring.remove(SessionTokenStore::keyringKey()));
}

QProcessEnvironment SignedInApp::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Forces the X11 platform plugin for the launched app.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("ZELMIO_API_BASE_URL"), m_service.apiBaseUrl());
    environment.insert(QStringLiteral("ZELMIO_WS_URL"), m_service.wsBaseUrl());
    return environment;
}

void SignedInApp::start(QProcess &process, const QStringList &arguments, const QString &executable) const
{
    process.setProcessEnvironment(environment());
    process.start(executable, arguments);
}

bool SignedInApp::startUntilReady(QProcess &process, QString &output, int timeoutMs) const
{
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The process is the connection's context, so the connection ends with the process object.
    // `output` must live at least as long.
    QObject::connect(&process, &QProcess::readyRead, &process,
                     [&process, &output] { output += QString::fromUtf8(process.readAll()); });
    start(process);
    return process.waitForStarted(timeoutMs)
           && QTest::qWaitFor([&output] { return output.contains(QLatin1String("startApp - completed")); }, timeoutMs);
}

QString SignedInApp::program()
{
    return QStringLiteral(ZELMIO_BINARY_DIR "/src/app/zelmio");
}

} // namespace TestSupport
