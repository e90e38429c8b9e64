#pragma once

#include <QByteArray>
#include <QHash>
#include <QHttpServerResponse>
#include <QObject>
#include <QString>

class DevStore;
class QHttpServer;
class QHttpServerRequest;

// The dev service's sign-in routes, on the accounts of DevStore:
//   POST /auth/token                 form "username", "password" -> LoginResponse, 401, 403
//   POST /auth/register              JSON "email", "password" -> 200, 400 {"detail"}
//   POST /auth/verify-email          JSON "email", "verification_code" -> LoginResponse
//   POST /auth/resend-verification   JSON "email" -> 200
//   GET  /auth/oauth/google/authorize?redirect_uri=zelmio://oauth/callback
//        a page asking for a dev account's e-mail and password; its POST answers with a
//        redirect to "zelmio://oauth/callback?token=<token>". No other redirect target is
//        accepted, so the page can hand a token to nothing but the app.
// It sends no mail: each verification code goes to standard output and to verificationCodeSent.
// Malformed requests get a 4xx reply (422 with a list "detail" for missing fields, like the
// real service's validation errors).
class DevAuthRoutes final : public QObject
{
    Q_OBJECT

public:
    DevAuthRoutes(QHttpServer &server, DevStore &store, QObject *parent = nullptr);

    static QString callbackAddress() { return QStringLiteral("zelmio://oauth/callback"); }

    // Test hook: the next request to `path` (one of the POST routes above) is answered with
    // `status` and `body` (JSON or not) instead, so clients can meet replies this service
    // never gives by itself.
    void scriptNextReply(const QString &path, int status, const QByteArray &body);

Q_SIGNALS:
    void verificationCodeSent(const QString &email, const QString &code);

private:
    struct ScriptedReply {
        int status = 0;
        QByteArray body;
    };

    using Handler = QHttpServerResponse (DevAuthRoutes::*)(const QHttpServerRequest &);

    // Registers a POST route whose handler a scripted reply can stand in for.
    void routePost(QHttpServer &server, const QString &path, Handler handler);

    QHttpServerResponse token(const QHttpServerRequest &request);
    QHttpServerResponse registerAccount(const QHttpServerRequest &request);
    QHttpServerResponse verifyEmail(const QHttpServerRequest &request);
    QHttpServerResponse resendVerification(const QHttpServerRequest &request);
    QHttpServerResponse browserSignInPage(const QHttpServerRequest &request);
    QHttpServerResponse browserSignIn(const QHttpServerRequest &request);

    void sendVerificationCode(const QString &email);

    DevStore &m_store;
    QHash<QString, ScriptedReply> m_scripted;
};
