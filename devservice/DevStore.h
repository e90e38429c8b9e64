#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <optional>

class QHttpServerRequest;

// The dev service's in-memory state shared by its route groups: accounts and their bearer
// tokens, plus the change signals the live-event hub forwards to an account's other devices.
// Item and category state lives with the routes that own it.
class DevStore final : public QObject
{
    Q_OBJECT

public:
    struct Account {
        qint64 id = 0;
        QString email;
        QByteArray passwordSalt;
        QByteArray passwordHash; // PBKDF2-style salted hash; the clear password is never kept
        bool verified = false;
        QString verificationCode;
    };

    explicit DevStore(QObject *parent = nullptr);

    // Accounts
    Account &createAccount(const QString &email, const QString &password);
    Account *accountByEmail(const QString &email);
    Account *accountById(qint64 id);
    bool passwordMatches(const Account &account, const QString &password) const;

    // Tokens: opaque random text, one per sign-in.
    QString issueToken(qint64 accountId);
    std::optional<qint64> accountForToken(const QString &token) const;
    void revokeToken(const QString &token);
    // The account of "Authorization: Bearer <token>", or nullopt.
    std::optional<qint64> bearerAccount(const QHttpServerRequest &request) const;
    static QString bearerToken(const QHttpServerRequest &request);

Q_SIGNALS:
    // A change made through the REST API. `originToken` (and, for uploads, `originDeviceId`)
    // name the device that made it, which is not told about its own change.
    void itemCreated(qint64 accountId, const QString &originToken, const QString &originDeviceId,
                     const QJsonObject &entry);
    void itemUpdated(qint64 accountId, const QString &originToken, const QJsonObject &entry);
    void itemDeleted(qint64 accountId, const QString &originToken, const QString &itemId);

private:
    static QByteArray hashPassword(const QString &password, const QByteArray &salt);

    QHash<qint64, Account> m_accounts;
    QHash<QString, qint64> m_tokens;
    qint64 m_nextAccountId = 1;
};
