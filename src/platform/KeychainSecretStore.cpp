#include "platform/KeychainSecretStore.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QTimer>

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

#include <memory>

namespace {

using JobPointer = std::unique_ptr<QKeychain::Job, void (*)(QKeychain::Job *)>;

template<typename JobType>
JobPointer makeJob(const QString &service, const QString &key)
{
    auto *job = new JobType(service);
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    // Deleted on a later turn: the job may still be inside its own finished() emission.
    return JobPointer(job, [](QKeychain::Job *j) { j->deleteLater(); });
}

SecretStore::Status statusOf(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError:
        return SecretStore::Status::Ok;
    case QKeychain::EntryNotFound:
        return SecretStore::Status::NotFound;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        return SecretStore::Status::Unavailable;
    default:
        return SecretStore::Status::Failed;
    }
}

// Whether this session has a keyring service qtkeychain can talk to, running or startable.
// Without one, qtkeychain reports a read as an ordinary error; it means that nothing can be
// kept this session, as when there is no backend at all.
bool keyringServiceOnTheBus()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    const QDBusConnectionInterface *names = bus.isConnected() ? bus.interface() : nullptr;
    if (!names)
        return false;
    const QDBusReply<QStringList> activatable = names->activatableServiceNames();
    for (const QString &service : {QStringLiteral("org.freedesktop.secrets"), QStringLiteral("org.kde.kwalletd5"),
                                   QStringLiteral("org.kde.kwalletd6")}) {
        if (names->isServiceRegistered(service) || (activatable.isValid() && activatable.value().contains(service)))
            return true;
    }
    return false;
}

QCoro::Task<SecretStore::Result> run(QKeychain::Job *job)
{
    // Started on the next turn, once this coroutine waits for finished(): a job that fails at
    // once may emit it from inside start().
    QTimer::singleShot(0, job, &QKeychain::Job::start);
    co_await qCoro(job, &QKeychain::Job::finished);
    auto status = statusOf(job->error());
    if (status == SecretStore::Status::Failed && !keyringServiceOnTheBus())
        status = SecretStore::Status::Unavailable;
    co_return SecretStore::Result{status, {}, status == SecretStore::Status::Ok ? QString() : job->errorString()};
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service)
    : m_service(std::move(service))
{
}

QCoro::Task<SecretStore::Result> KeychainSecretStore::read(QString key)
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(m_service, key);
    Result result = co_await run(job.get());
    if (result.status == Status::Ok)
        result.value = static_cast<QKeychain::ReadPasswordJob *>(job.get())->textData();
    co_return result;
}

QCoro::Task<SecretStore::Result> KeychainSecretStore::write(QString key, QString value)
{
    auto job = makeJob<QKeychain::WritePasswordJob>(m_service, key);
    static_cast<QKeychain::WritePasswordJob *>(job.get())->setTextData(value);
    co_return co_await run(job.get());
}

QCoro::Task<SecretStore::Result> KeychainSecretStore::remove(QString key)
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, key);
    co_return co_await run(job.get());
}
