// A second process for the restore-token test, on a session bus (and so a keyring) of the
// test's choosing:
//   remote_desktop_peer write <service> <value>   keeps <value> as the restore token
//   remote_desktop_peer paste <service> <address> types one paste through the RemoteDesktop
//                                                 portal on the bus at <address>
// and prints "written", "started" or what went wrong. The token itself is never printed.
#include "platform/KeychainSecretStore.h"
#include "platform/PortalRestoreToken.h"
#include "platform/RemoteDesktopKeySynthesizer.h"
#include "support/Await.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QSignalSpy>
#include <QTest>

#include <cstdio>

namespace {

int answer(const char *text, int status = 0)
{
    std::fprintf(stdout, "%s\n", text);
    return status;
}

int paste(SecretStore &keyring, const QString &portalAddress)
{
    RemoteDesktopKeySynthesizer keys(QDBusConnection::connectToBus(portalAddress, QStringLiteral("portal")), &keyring);
    QSignalSpy finished(&keys, &RemoteDesktopKeySynthesizer::sessionFinishedStarting);
    QSignalSpy sent(&keys, &RemoteDesktopKeySynthesizer::keySent);
    keys.sendPaste(KeySynthesizer::Shortcut::ControlV);
    if (!finished.wait(30000))
        return answer("the session never finished starting", 1);
    if (!finished.at(0).at(0).toBool())
        return answer("not started", 1);
    if (!QTest::qWaitFor([&sent] { return sent.size() == 4; }, 5000))
        return answer("the stroke was not typed", 1);
    return answer("started");
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4 || (args.at(1) != u"write" && args.at(1) != u"paste"))
        return answer("usage: remote_desktop_peer write <service> <value> | paste <service> <portal bus address>", 2);
    KeychainSecretStore keyring(args.at(2));
    if (args.at(1) == u"paste")
        return paste(keyring, args.at(3));
    const SecretStore::Result written = TestSupport::await(keyring.write(PortalRestoreToken::keyringKey(), args.at(3)));
    return written.status == SecretStore::Status::Ok ? answer("written") : answer(qPrintable(written.error), 1);
}
