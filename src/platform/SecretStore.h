#pragma once

#include <QString>

#include <QCoroTask>

// The desktop's store for secrets (the session token): one text value per key, kept by the
// user's keyring, never in a plain file. Every operation is asynchronous because the keyring
// answers over D-Bus; none throws.
//
// The application uses the keyring of PlatformParts::desktop(); unit tests hand their service an
// in-memory store.
class SecretStore
{
public:
    enum class Status {
        Ok,
        NotFound,    // read or remove: no item under that key
        Unavailable, // no Secret Service on this session: nothing can be kept
        Failed,      // the keyring answered with an error (locked, access denied, ...)
    };

    struct Result
    {
        Status status = Status::NotFound;
        QString value; // what read() found; only with Status::Ok
        QString error; // the keyring's own words when it failed
    };

    virtual ~SecretStore() = default;


    virtual QCoro::Task<Result> read(QString key) = 0;
    // Stores `value` under `key`, replacing an earlier one.
    virtual QCoro::Task<Result> write(QString key, QString value) = 0;
    virtual QCoro::Task<Result> remove(QString key) = 0;

protected:
    SecretStore() = default;
    SecretStore(const SecretStore &) = delete;
    SecretStore &operator=(const SecretStore &) = delete;
};
