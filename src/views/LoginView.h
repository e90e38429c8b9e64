#pragma once

#include <QWidget>

#include <functional>

class LinkButton;
class LoginMessageRows;
class LoginTabRow;
class LoginTextField;
class AppServices;

class LoginViewModel;
class PlainButton;
class PrimaryButton;
class QLabel;
class QScrollArea;

// The sign-in window's content, 450 x 650: its own rounded box (no shadow), a close mark that
// quits the application, the title, and the screen the view model shows - log in, register or
// verify the e-mail address - with the browser sign-in below the first two.
//
// It owns its LoginViewModel for its whole life, binds the fields to it keystroke by keystroke,
// starts the model's operations from the buttons without waiting for them, and redraws from
// the model on every change. Each time it is shown it hands `onLoginSuccess` to the model.
class LoginView final : public QWidget
{
    Q_OBJECT

public:
    LoginView(AppServices &services, std::function<void()> onLoginSuccess, QWidget *parent = nullptr);
    ~LoginView() override;

    LoginViewModel &viewModel() const { return *m_viewModel; }

    // What the close mark does: quit the application (the quit road runs on aboutToQuit).
    // Tests replace it so that the test process keeps running.
    void setTerminate(std::function<void()> terminate);

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:

    QWidget *buildCloseRow();
    QWidget *buildLoginScreen();
    QWidget *buildRegisterScreen();
    QWidget *buildVerifyScreen();
    QWidget *buildSocialSection();
    LoginTextField *emailField(QWidget *parent);
    LoginTextField *passwordField(const QString &placeholder, QWidget *parent);
    QLabel *busyLabel(const QString &text, QWidget *parent);

    void startBrowserSignIn();
    void refresh();
    // Gives each part its theme role, once: a theme change recolours them by itself.
    void colourParts();

    AppServices &m_services;
    LoginViewModel *m_viewModel;
    std::function<void()> m_onLoginSuccess;
    std::function<void()> m_terminate;

    QScrollArea *m_scroll = nullptr;
    PlainButton *m_closeButton = nullptr;
    QLabel *m_closeMark = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QWidget *m_loginScreen = nullptr;
    QWidget *m_registerScreen = nullptr;
    QWidget *m_verifyScreen = nullptr;
    QWidget *m_socialSection = nullptr;

    // Log-in screen
    LoginTabRow *m_loginTabs = nullptr;
    LoginMessageRows *m_loginMessages = nullptr;
    LoginTextField *m_loginEmail = nullptr;
    LoginTextField *m_loginPassword = nullptr;
    PrimaryButton *m_loginButton = nullptr;
    QLabel *m_signingIn = nullptr;

    // Register screen
    LoginTabRow *m_registerTabs = nullptr;
    LoginMessageRows *m_registerMessages = nullptr;
    LoginTextField *m_registerEmail = nullptr;
    LoginTextField *m_registerPassword = nullptr;
    QLabel *m_passwordRule = nullptr;
    PrimaryButton *m_createButton = nullptr;
    QLabel *m_creatingAccount = nullptr;
    QLabel *m_terms = nullptr;

    // Verify screen
    PlainButton *m_backButton = nullptr;
    QList<QLabel *> m_backLabels;
    QLabel *m_verifyTitle = nullptr;
    QLabel *m_sentTo = nullptr;
    QLabel *m_sentToEmail = nullptr;
    LoginMessageRows *m_verifyMessages = nullptr;
    LoginTextField *m_codeField = nullptr;
    PrimaryButton *m_verifyButton = nullptr;
    QLabel *m_verifying = nullptr;
    QLabel *m_didNotReceive = nullptr;
    LinkButton *m_resendButton = nullptr;

    // Browser sign-in
    QList<QWidget *> m_dividerLines;
    QLabel *m_orContinueWith = nullptr;
    PlainButton *m_googleButton = nullptr;
    QLabel *m_googleMark = nullptr;
    QLabel *m_googleText = nullptr;
    QLabel *m_waitingForBrowser = nullptr;
};
