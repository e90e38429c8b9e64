#pragma once

#include "platform/KeychainSecretStore.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

class DevService;
class QProcess;

namespace TestSupport {

// A real copy of the application started as the desktop starts it, already signed in: an
// account of the dev service in this process, verified, with its session token in the real
// keyring (the session's Secret Service, scripts/with-keyring), and the app on the X server with
// the service's addresses. Whole-process tests and benchmarks start it through this.
class SignedInApp final
{
public:
    explicit SignedInApp(DevService &service);

    // Creates the account `email` and writes its token into the keyring; false when the keyring
    // does not take it.
    bool signIn(const QString &email);
    // Takes the token out of the keyring again (at the end of the run).
    void signOut();

    // The environment the app runs with: xcb and the service's addresses.
    QProcessEnvironment environment() const;
    // Starts `process` as the application built beside this program, or as `executable`.
    void start(QProcess &process, const QStringList &arguments = {}, const QString &executable = program()) const;
    // Starts it with its standard output and error merged into `output` (as long as `output`
    // and `process` live) and waits until its start-up has completed; false when it did not.
    bool startUntilReady(QProcess &process, QString &output, int timeoutMs = 30000) const;
    static QString program();

private:
    DevService &m_service;
    KeychainSecretStore m_keyring;
};

} // namespace TestSupport
