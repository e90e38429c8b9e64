/*
 * Keeps accounts in a hash keyed by an increasing id, and tokens in a hash from token text to
 * account id. createAccount salts and hashes the password, and passwordMatches recomputes that
 * hash to compare. issueToken adds random tokens, which accountForToken and bearerAccount resolve
 * until revokeToken removes them. Email lookup is a case-insensitive linear scan.
 */
#include "DevStore.h"

#include <QCryptographicHash>
#include <QHttpServerRequest>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

namespace {

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    // Fills count / 4 words; both callers pass multiples of 4 (16 and 24), so every byte is
    // written.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), count / 4);
    return bytes;
}

} // namespace

DevStore::DevStore(QObject *parent)
    : QObject(parent)
{
}

DevStore::Account &DevStore::createAccount(const QString &email, const QString &password)
{
    Account account;
    // Ids start at 1 and are never reused.
    account.id = m_nextAccountId++;
    account.email = email;
    account.passwordSalt = randomBytes(16);
    account.passwordHash = hashPassword(password, account.passwordSalt);
    // The returned reference points into the hash, so a later insert can invalidate it.
    return m_accounts.insert(account.id, account).value();
}

DevStore::Account *DevStore::accountByEmail(const QString &email)
{
    for (auto it = m_accounts.begin(); it != m_accounts.end(); ++it) {
        // If two accounts share an email, which one is returned depends on hash order.
        if (it->email.compare(email, Qt::CaseInsensitive) == 0)
            return &it.value();
    }
    return nullptr;
}

DevStore::Account *DevStore::accountById(qint64 id)
{
    const auto it = m_accounts.find(id);
    return it == m_accounts.end() ? nullptr : &it.value();
}

// Iterated HMAC-SHA256 (PBKDF2 with one block): enough for a dev service, and the clear
// password never stays in memory.
QByteArray DevStore::hashPassword(const QString &password, const QByteArray &salt)
{
    const QByteArray key = password.toUtf8();
    // The salt followed by big-endian block index 1, as in PBKDF2's first block.
    QByteArray block = QMessageAuthenticationCode::hash(salt + QByteArray("\0\0\0\1", 4), key,
                                                        QCryptographicHash::Sha256);
    QByteArray result = block;
    // 10000 HMAC rounds counting the first one, each XORed into the 32-byte result.
    for (int i = 1; i < 10000; ++i) {
        block = QMessageAuthenticationCode::hash(block, key, QCryptographicHash::Sha256);
        for (int b = 0; b < result.size(); ++b)
            result[b] = char(result[b] ^ block[b]);
    }
    return result;
}

bool DevStore::passwordMatches(const Account &account, const QString &password) const
{
    return hashPassword(password, account.passwordSalt) == account.passwordHash;
}

QString DevStore::issueToken(qint64 accountId)
{
    // 24 random bytes become 32 base64url characters with no padding, with no '/' or '+', so a
    // token fits one URL path segment.
    const QString token = QString::fromLatin1(randomBytes(24).toBase64(QByteArray::Base64UrlEncoding
                                                                        | QByteArray::OmitTrailingEquals));
    // Each sign-in adds a token, and earlier ones for the account stay valid until revoked.
    m_tokens.insert(token, accountId);
    return token;
}

std::optional<qint64> DevStore::accountForToken(const QString &token) const
{
    const auto it = m_tokens.constFind(token);
    if (it == m_tokens.constEnd())
        return std::nullopt;
    return *it;
}

void DevStore::revokeToken(const QString &token)
{
    m_tokens.remove(token);
}

QString DevStore::bearerToken(const QHttpServerRequest &request)
{
    const QByteArray header = request.value(QByteArrayLiteral("Authorization"));
    // The prefix is case-sensitive with exactly one space; the rest is taken verbatim as the
    // token.
    if (!header.startsWith("Bearer "))
        return {};
    return QString::fromUtf8(header.mid(7));
}

std::optional<qint64> DevStore::bearerAccount(const QHttpServerRequest &request) const
{
    const QString token = bearerToken(request);
    // An empty token returns nullopt before any lookup.
    return token.isEmpty() ? std::nullopt : accountForToken(token);
}
