// A second process for the keyring test: reads one item through the app's own keyring code and
// prints what it found as "found <SHA-256 of the value>", "not-found", "unavailable" or "failed"
// (a digest, so the secret itself never reaches a log).
#include "platform/KeychainSecretStore.h"
#include "support/Await.h"

#include <QCoreApplication>
#include <QCryptographicHash>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fputs("usage: keychain_peer <service> <key>\n", stderr);
        return 2;
    }
    KeychainSecretStore store(args.at(1));
    const SecretStore::Result result = TestSupport::await(store.read(args.at(2)));
    QByteArray answer;
    switch (result.status) {
    case SecretStore::Status::Ok:
        answer = "found " + QCryptographicHash::hash(result.value.toUtf8(), QCryptographicHash::Sha256).toHex();
        break;
    case SecretStore::Status::NotFound:
        answer = "not-found";
        break;
    case SecretStore::Status::Unavailable:
        answer = "unavailable";
        break;
    case SecretStore::Status::Failed:
        answer = "failed";
        break;
    }
    answer += '\n';
    std::fputs(answer.constData(), stdout);
    return 0;
}
