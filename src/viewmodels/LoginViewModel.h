#pragma once

#include "viewmodels/LoginViewState.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>

struct AuthResult;

// The whole state of the sign-in window: the screen, the typed fields, one error and one
// success text, the busy flag and the "waiting for the browser" flag. It checks the input,
// calls AuthService and turns each outcome into a message, a change of screen or a call of
// onLoginSuccess. It keeps no files, makes no requests of its own and writes no diagnostics.
//
// Every change of any field emits changed(); the view redraws from the getters.
//
// The four operations never throw: every failure ends in errorMessage(). They may be left
// running: when the model is destroyed meanwhile, their outcome touches nothing. A change of
// screen cancels nothing - an outcome lands on whatever screen shows when it arrives - and
// isBusy is one flag for all of them (the first operation to end clears it).
class LoginViewModel final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    Q_PROPERTY(QString verificationCode READ verificationCode WRITE setVerificationCode NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    Q_PROPERTY(QString successMessage READ successMessage NOTIFY changed)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY changed)
    Q_PROPERTY(bool isWaitingForOAuth READ isWaitingForOAuth WRITE setIsWaitingForOAuth NOTIFY changed)

public:
    explicit LoginViewModel(QObject *parent = nullptr);

    LoginViewState viewState() const { return m_viewState; }
    QString email() const { return m_email; }
    QString password() const { return m_password; }
    QString verificationCode() const { return m_verificationCode; }
    QString errorMessage() const { return m_errorMessage; }
    QString successMessage() const { return m_successMessage; }
    bool isBusy() const { return m_isBusy; }
    bool isWaitingForOAuth() const { return m_isWaitingForOAuth; }

    // Bound to the input fields, keystroke by keystroke; nothing is ever trimmed.
    void setEmail(const QString &email);
    void setPassword(const QString &password);
    void setVerificationCode(const QString &code);
    // Set by the view when the user starts the browser sign-in; cleared only by the
    // "oauthLoginCompleted" notification.
    void setIsWaitingForOAuth(bool waiting);

    // Run when the user is signed in (password sign-in, or a verification that issued a
    // token) - not for a browser sign-in, which the callback handler completes. Replaces the
    // previous handler.
    void setOnLoginSuccess(std::function<void()> handler);

    void switchToLogin();
    void switchToRegister();
    void switchToVerifyEmail();
    // Also forgets the password and the code.
    void backToLogin();

    QCoro::Task<void> login();
    QCoro::Task<void> registerAccount();
    QCoro::Task<void> verifyEmail();
    QCoro::Task<void> resendCode();

Q_SIGNALS:
    void changed();

private:
    bool validateLoginInput();
    bool validateRegisterInput();
    void showScreen(LoginViewState state);
    void setErrorMessage(const QString &text);
    void setSuccessMessage(const QString &text);
    void setBusy(bool busy);
    // Every operation starts here, once its input is valid: busy, both messages emptied.
    void beginOperation();
    void failWithNetworkError(const QString &description);
    void runLoginSuccess();

    LoginViewState m_viewState = LoginViewState::Login;
    QString m_email;
    QString m_password;
    QString m_verificationCode;
    QString m_errorMessage;
    QString m_successMessage;
    bool m_isBusy = false;
    bool m_isWaitingForOAuth = false;
    std::function<void()> m_onLoginSuccess;
};
