/*
 * Drives the sign-in window's state. Each of the four operations checks its fields, calls
 * beginOperation, and awaits AuthService through capture, so a throw arrives as a user sentence
 * and never leaves the coroutine. It then checks a QPointer, because the model may be destroyed
 * during the wait. Finally it maps the result to a change of screen, a message or the success
 * handler, and clears busy. Every setter emits changed(), and the screen helpers clear both
 * messages, so a message meant for the new screen must be set after the switch.
 */
#include "viewmodels/LoginViewModel.h"

#include "services/AppServices.h"

#include "core/Notifications.h"
#include "models/GraphemeCount.h"
#include "services/AuthResult.h"
#include "services/AuthService.h"
#include "viewmodels/ErrorText.h"

#include <QPointer>

#include <exception>
#include <optional>

namespace {

// The error text in validateRegisterInput spells out 6 itself, so both must change together.
constexpr qsizetype kMinimumPasswordLength = 6;

// What a service call gave: its value, or the user's sentence for what it threw.
template<typename T>
struct Outcome
{
    // Empty when the call threw; error then holds the forUser sentence.
    std::optional<T> value;
    QString error;
};

template<typename T>
QCoro::Task<Outcome<T>> capture(QCoro::Task<T> call)
{
    // On success error stays empty; on a throw value stays empty. Exactly one of the two is
    // filled.
    Outcome<T> outcome;
    try {
        outcome.value = co_await std::move(call);
    } catch (...) {
        outcome.error = ErrorText::forUser(std::current_exception());
    }
    co_return outcome;
}

// A failed result with no message of its own shows the fallback, for example "Login failed".
QString messageOr(const AuthResult &result, const QString &fallback)
{
    return result.message.value_or(fallback);
}

} // namespace

LoginViewModel::LoginViewModel(AppServices &services, QObject *parent)
    : QObject(parent)
    , m_services(services)
{
    // A browser sign-in ends here only as "stop waiting": the callback handler itself starts
    // the application. Queued, like every observer of the notification centre; the context
    // object ends the subscription with the model.
    connect(&Notifications::shared(), &Notifications::oauthLoginCompleted, this,
            [this] { setIsWaitingForOAuth(false); }, Qt::QueuedConnection);
}

void LoginViewModel::setEmail(const QString &email)
{
    m_email = email;
    Q_EMIT changed();
}

void LoginViewModel::setPassword(const QString &password)
{
    m_password = password;
    Q_EMIT changed();
}

void LoginViewModel::setVerificationCode(const QString &code)
{
    m_verificationCode = code;
    Q_EMIT changed();
}

void LoginViewModel::setIsWaitingForOAuth(bool waiting)
{
    m_isWaitingForOAuth = waiting;
    Q_EMIT changed();
}

void LoginViewModel::setOnLoginSuccess(std::function<void()> handler)
{
    m_onLoginSuccess = std::move(handler);
}

void LoginViewModel::switchToLogin()
{
    showScreen(LoginViewState::Login);
}

void LoginViewModel::switchToRegister()
{
    showScreen(LoginViewState::Register);
}

void LoginViewModel::switchToVerifyEmail()
{
    showScreen(LoginViewState::VerifyEmail);
}

// Sets the screen directly rather than through showScreen, then clears the typed secrets and both
// messages, emitting changed() once for each step.
void LoginViewModel::backToLogin()
{
    m_viewState = LoginViewState::Login;
    Q_EMIT changed();
    setPassword(QString());
    setVerificationCode(QString());
    setErrorMessage(QString());
    setSuccessMessage(QString());
}

QCoro::Task<void> LoginViewModel::login()
{
    // Invalid input returns before beginOperation: busy is not set, and only the validation
    // message changes.
    if (!validateLoginInput())
        co_return;
    beginOperation();
    // Taken before the wait; after resuming, nothing else may be touched until it is checked.
    QPointer<LoginViewModel> self(this);
    const Outcome<AuthResult> outcome =
        co_await capture(m_services.auth().login(m_email, m_password));
    if (!self)
        co_return;
    if (!outcome.value) {
        // failWithNetworkError clears busy itself, which is why the final setBusy is skipped here.
        failWithNetworkError(outcome.error);
        co_return;
    }
    const AuthResult &result = *outcome.value;
    if (result.success) {
        // Busy stays true while the handler runs; it is cleared only if the model still exists
        // afterwards.
        runLoginSuccess();
        if (!self) // the handler may have closed the window and its model
            co_return;
    } else {
        const QString message = messageOr(result, QStringLiteral("Login failed"));
        // Only a message exactly equal to the service's constant moves to the verification screen.
        if (message == AuthService::kEmailNotVerified)
            switchToVerifyEmail(); // no new code is asked for: the user has one
        else
            setErrorMessage(message);
    }
    setBusy(false);
}

QCoro::Task<void> LoginViewModel::registerAccount()
{
    if (!validateRegisterInput())
        co_return;
    beginOperation();
    QPointer<LoginViewModel> self(this);
    const Outcome<AuthResult> outcome =
        co_await capture(m_services.auth().registerAccount(m_email, m_password));
    if (!self)
        co_return;
    if (!outcome.value) {
        failWithNetworkError(outcome.error);
        co_return;
    }
    if (outcome.value->success) {
        // Switching screens clears both messages, so the success text must come after it or it
        // would be wiped at once.
        switchToVerifyEmail();
        setSuccessMessage(QStringLiteral(
            "Registration successful! Please check your email for verification code."));
    } else {
        setErrorMessage(messageOr(*outcome.value, QStringLiteral("Registration failed")));
    }
    setBusy(false);
}

QCoro::Task<void> LoginViewModel::verifyEmail()
{
    if (m_verificationCode.isEmpty()) {
        setErrorMessage(QStringLiteral("Please enter the verification code"));
        co_return;
    }
    beginOperation();
    QPointer<LoginViewModel> self(this);
    const Outcome<AuthResult> outcome =
        co_await capture(m_services.auth().verifyEmail(m_email, m_verificationCode));
    if (!self)
        co_return;
    if (!outcome.value) {
        failWithNetworkError(outcome.error);
        co_return;
    }
    const AuthResult &result = *outcome.value;
    // A token in the result means the user is signed in directly; success without a token sends
    // them back to sign in.
    if (result.success && result.token) {
        runLoginSuccess();
        if (!self)
            co_return;
    } else if (result.success) {
        switchToLogin(); // the password typed at registration stays filled in
        setSuccessMessage(QStringLiteral("Email verified successfully! Please login."));
    } else {
        setErrorMessage(messageOr(result, QStringLiteral("Verification failed")));
    }
    setBusy(false);
}

QCoro::Task<void> LoginViewModel::resendCode()
{
    // No validation: an empty address is sent as it is, and the service answers for it.
    beginOperation();
    QPointer<LoginViewModel> self(this);
    // The value is only whether the service sent a code; a throw becomes the network error
    // instead.
    const Outcome<bool> outcome =
        co_await capture(m_services.auth().resendVerificationCode(m_email));
    if (!self)
        co_return;
    if (!outcome.value) {
        failWithNetworkError(outcome.error);
        co_return;
    }
    if (*outcome.value)
        setSuccessMessage(QStringLiteral("Verification code sent! Please check your email."));
    else
        setErrorMessage(QStringLiteral("Failed to resend code. Please try again."));
    setBusy(false);
}

bool LoginViewModel::validateLoginInput()
{
    // Empty means no characters at all: a blank address is the service's to refuse.
    if (m_email.isEmpty()) {
        setErrorMessage(QStringLiteral("Please enter your email"));
        return false;
    }
    if (m_password.isEmpty()) {
        setErrorMessage(QStringLiteral("Please enter your password"));
        return false;
    }
    return true;
}

bool LoginViewModel::validateRegisterInput()
{
    if (m_email.isEmpty()) {
        setErrorMessage(QStringLiteral("Please enter your email"));
        return false;
    }
    // The only format check: "a@" passes, while "user.example" is refused.
    if (!m_email.contains(u'@')) {
        setErrorMessage(QStringLiteral("Please enter a valid email"));
        return false;
    }
    // Counted as the user sees characters: an emoji flag or an accented letter is one.
    if (graphemeCount(m_password) < kMinimumPasswordLength) {
        setErrorMessage(QStringLiteral("Password must be at least 6 characters"));
        return false;
    }
    return true;
}

// Clears both messages after the switch, so any text shown on the new screen must be set later.
void LoginViewModel::showScreen(LoginViewState state)
{
    m_viewState = state;
    Q_EMIT changed();
    setErrorMessage(QString());
    setSuccessMessage(QString());
}

void LoginViewModel::setErrorMessage(const QString &text)
{
    m_errorMessage = text;
    Q_EMIT changed();
}

void LoginViewModel::setSuccessMessage(const QString &text)
{
    m_successMessage = text;
    Q_EMIT changed();
}

void LoginViewModel::setBusy(bool busy)
{
    m_isBusy = busy;
    Q_EMIT changed();
}

// Both messages are cleared so that a result from an earlier attempt does not stay next to the new
// one.
void LoginViewModel::beginOperation()
{
    setBusy(true);
    setErrorMessage(QString());
    setSuccessMessage(QString());
}

void LoginViewModel::failWithNetworkError(const QString &description)
{
    // An APIError of kind Unauthorized shows "Network error: The session has expired. Sign in
    // again."
    setErrorMessage(QStringLiteral("Network error: ") + description);
    setBusy(false);
}

void LoginViewModel::runLoginSuccess()
{
    // With no handler set, a success only ends with busy cleared.
    if (m_onLoginSuccess) {
        // A copy: the handler may replace itself, or end this model, while it runs.
        const std::function<void()> handler = m_onLoginSuccess;
        handler();
    }
}
