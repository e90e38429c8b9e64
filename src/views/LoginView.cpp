/*
 * Builds the fixed-size sign-in window: a close row above a scroll area whose column holds the
 * title, subtitle, three screens (login, register, email verification) and a browser sign-in
 * section. All screens exist at once. refresh() shows the screen that matches the view model's
 * state and copies email, password, code, messages and busy flags into every screen, so typed text
 * carries over when the screen switches. Edits and clicks go straight to LoginViewModel, and its
 * changed signal drives refresh(). The success callback is handed to the model on each show, and
 * the close button calls a replaceable terminate function.
 */
#include "views/LoginView.h"

#include "services/AppServices.h"

#include "services/AuthService.h"
#include "viewmodels/LoginViewModel.h"
#include "views/LoginMessageRows.h"
#include "views/LoginTabRow.h"
#include "views/LoginTextField.h"
#include "views/components/ColorHex.h"
#include "views/components/LinkButton.h"
#include "views/components/PlainButton.h"
#include "views/components/PlainLabel.h"
#include "views/components/PrimaryButton.h"
#include "views/components/RoundedBox.h"
#include "views/components/Theme.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The window is always 450 × 650; anything taller scrolls inside m_scroll.
constexpr QSize kViewSize{450, 650};
constexpr int kSideMargin = 40;
constexpr int kDefaultPixels = 13; // the standard body font
// The browser sign-in mark keeps its brand colour in both themes.
constexpr auto kGoogleBlue = u"#4285F4";

QLabel *makeLabel(const QString &text, int pixelSize, QFont::Weight weight, QWidget *parent)
{
    // Centred by default; callers that want another alignment change it afterwards.
    QLabel *label = plainLabel(text, Theme::font(pixelSize, weight), {}, parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// A label that wraps inside the column instead of widening it: a very long word (a pasted
// address of thousands of characters) is cut at the column's edge rather than pushing the
// whole screen sideways.
QLabel *makeWrappingLabel(const QString &text, int pixelSize, QFont::Weight weight, QWidget *parent)
{
    QLabel *label = makeLabel(text, pixelSize, weight, parent);
    label->setWordWrap(true);
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // An Ignored horizontal policy removes the text's width from the column's size hint, and
    // height-for-width makes the label grow taller as it wraps.
    policy.setHeightForWidth(true); // its height follows the column's width
    label->setSizePolicy(policy);
    return label;
}

QVBoxLayout *makeColumn(QWidget *owner)
{
    auto *column = new QVBoxLayout(owner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

// "n above" for an element that comes and goes with its content.
void setSpaceAbove(QLabel *label, int space)
{
    // The space is a top margin inside the label rather than a layout spacing, so it disappears
    // together with the label when the label is hidden.
    label->setContentsMargins(0, space, 0, 0);
}

} // namespace

LoginView::LoginView(AppServices &services, std::function<void()> onLoginSuccess, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_viewModel(new LoginViewModel(services, this))
    , m_onLoginSuccess(std::move(onLoginSuccess))
    , m_terminate([] { QCoreApplication::quit(); })
{
    RoundedBox::prepareWindow(this);
    setFixedSize(kViewSize); // its window keeps it within the screen; the form then scrolls
    setFont(Theme::font(kDefaultPixels));

    // Left without a parent until setWidget() hands it to the scroll area.
    auto *content = new QWidget;
    auto *column = makeColumn(content);
    column->setContentsMargins(kSideMargin, 0, kSideMargin, 0);
    m_title = makeLabel(QStringLiteral("Zelmio"), 36, QFont::Bold, content);
    m_subtitle = makeLabel(QStringLiteral("The best clipboard manager"), 16, QFont::Normal, content);
    // Each builder returns a widget without a parent, which the loop below reparents to content.
    // The builders also fill the member pointers that refresh() and colourParts() use.
    m_loginScreen = buildLoginScreen();
    m_registerScreen = buildRegisterScreen();
    m_verifyScreen = buildVerifyScreen();
    m_socialSection = buildSocialSection();
    column->addWidget(m_title);
    column->addSpacing(10);
    column->addWidget(m_subtitle);
    column->addSpacing(40);
    // The order here is the top-to-bottom order. Only one of the three screens is visible at a
    // time, and the social section follows whichever one it is.
    for (QWidget *part : {m_loginScreen, m_registerScreen, m_verifyScreen, m_socialSection}) {
        part->setParent(content);
        column->addWidget(part);
    }
    // The trailing stretch keeps the form at the top when the window is taller than its content.
    column->addStretch(1);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    // Wrapping labels and Ignored widths keep the column within the viewport, so a horizontal bar
    // is never needed.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(content);
    // The viewport and content stay unfilled so the rounded box painted in paintEvent() shows
    // through.
    m_scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);

    auto *root = makeColumn(this);
    root->addWidget(buildCloseRow());
    root->addWidget(m_scroll, 1);

    connect(m_viewModel, &LoginViewModel::changed, this, &LoginView::refresh);
    colourParts();
    // The first refresh sets which screens are visible and fills the fields before the view is
    // ever shown.
    refresh();
}

LoginView::~LoginView() = default;

void LoginView::setTerminate(std::function<void()> terminate)
{
    m_terminate = std::move(terminate);
}

QWidget *LoginView::buildCloseRow()
{
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 15, 15, 0);
    layout->addStretch(1);
    m_closeButton = new PlainButton(row);
    m_closeButton->setFixedSize(30, 30);
    auto *face = new QHBoxLayout(m_closeButton);
    face->setContentsMargins(0, 0, 0, 0);
    m_closeMark = m_closeButton->adopt(makeLabel(QStringLiteral("✕"), 16, QFont::Normal, m_closeButton));
    face->addWidget(m_closeMark);
    layout->addWidget(m_closeButton);
    connect(m_closeButton, &PlainButton::clicked, this, [this] {
        // A terminate function that is empty makes the button do nothing.
        if (m_terminate)
            m_terminate();
    });
    return row;
}

LoginTextField *LoginView::emailField(QWidget *parent)
{
    auto *field = new LoginTextField(QStringLiteral("Email"), LoginTextField::Kind::Plain, parent);
    // Both email fields write to the same model value; refresh() then copies it into the other
    // field, so switching screens keeps what was typed.
    connect(field, &LoginTextField::edited, m_viewModel, &LoginViewModel::setEmail);
    return field;
}

LoginTextField *LoginView::passwordField(const QString &placeholder, QWidget *parent)
{
    auto *field = new LoginTextField(placeholder, LoginTextField::Kind::Secret, parent);
    // As with email, both password fields share one model value.
    connect(field, &LoginTextField::edited, m_viewModel, &LoginViewModel::setPassword);
    return field;
}

QLabel *LoginView::busyLabel(const QString &text, QWidget *parent)
{
    QLabel *label = makeLabel(text, 14, QFont::Normal, parent);
    // The 12 px gap below the button exists only while the busy text is shown.
    setSpaceAbove(label, 12);
    return label;
}

QWidget *LoginView::buildLoginScreen()
{
    auto *screen = new QWidget;
    auto *column = makeColumn(screen);
    m_loginTabs = new LoginTabRow(LoginTabRow::Tab::Login, screen);
    m_loginMessages = new LoginMessageRows(screen);
    m_loginEmail = emailField(screen);
    m_loginPassword = passwordField(QStringLiteral("Password"), screen);
    m_loginButton = new PrimaryButton(QStringLiteral("Login"), screen);
    m_loginButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_signingIn = busyLabel(QStringLiteral("Signing in..."), screen);

    column->addWidget(m_loginTabs);
    column->addSpacing(24);
    column->addWidget(m_loginMessages);
    column->addWidget(m_loginEmail);
    column->addSpacing(16);
    column->addWidget(m_loginPassword);
    // 24 px in total between the password field and the button.
    column->addSpacing(16 + 8);
    column->addWidget(m_loginButton);
    column->addWidget(m_signingIn);

    connect(m_loginTabs, &LoginTabRow::registerClicked, m_viewModel, &LoginViewModel::switchToRegister);
    // The view model is the connection's context, so the connection ends if the model is destroyed
    // first.
    connect(m_loginButton, &PrimaryButton::clicked, m_viewModel, [this] { m_viewModel->login(); });
    return screen;
}

QWidget *LoginView::buildRegisterScreen()
{
    auto *screen = new QWidget;
    auto *column = makeColumn(screen);
    m_registerTabs = new LoginTabRow(LoginTabRow::Tab::Register, screen);
    m_registerMessages = new LoginMessageRows(screen);
    m_registerEmail = emailField(screen);
    m_registerPassword = passwordField(QStringLiteral("Password (min 6 characters)"), screen);
    m_passwordRule = makeLabel(QStringLiteral("Password must be at least 6 characters"), 12,
                               QFont::Normal, screen);
    // Left-aligned under the field, unlike the centred labels made by makeLabel().
    m_passwordRule->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_createButton = new PrimaryButton(QStringLiteral("Create Account"), screen);
    m_createButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_creatingAccount = busyLabel(QStringLiteral("Creating account..."), screen);
    m_terms = makeWrappingLabel(
        QStringLiteral("By creating an account, you agree to our Terms of Service and Privacy Policy."),
        12, QFont::Normal, screen);

    column->addWidget(m_registerTabs);
    column->addSpacing(24);
    column->addWidget(m_registerMessages);
    column->addWidget(m_registerEmail);
    column->addSpacing(16);
    column->addWidget(m_registerPassword);
    column->addSpacing(8);
    column->addWidget(m_passwordRule);
    column->addSpacing(16 + 8);
    column->addWidget(m_createButton);
    column->addWidget(m_creatingAccount);
    column->addSpacing(20);
    column->addWidget(m_terms);

    connect(m_registerTabs, &LoginTabRow::loginClicked, m_viewModel, &LoginViewModel::switchToLogin);
    connect(m_createButton, &PrimaryButton::clicked, m_viewModel,
            [this] { m_viewModel->registerAccount(); });
    return screen;
}

QWidget *LoginView::buildVerifyScreen()
{
    auto *screen = new QWidget;
    auto *column = makeColumn(screen);

    m_backButton = new PlainButton(screen);
    auto *backFace = new QHBoxLayout(m_backButton);
    backFace->setContentsMargins(0, 0, 0, 0);
    backFace->setSpacing(8);
    // The arrow and the text are two labels inside one button, so clicking either one triggers the
    // same back action.
    m_backLabels = {m_backButton->adopt(makeLabel(QStringLiteral("←"), kDefaultPixels, QFont::Normal, m_backButton)),
                    m_backButton->adopt(makeLabel(QStringLiteral("Back to Login"), kDefaultPixels,
                                                  QFont::Normal, m_backButton))};
    for (QLabel *label : m_backLabels)
        backFace->addWidget(label);

    m_verifyTitle = makeLabel(QStringLiteral("Verify Your Email"), 24, QFont::DemiBold, screen);
    m_sentTo = makeWrappingLabel(QStringLiteral("We sent a verification code to"), kDefaultPixels,
                                 QFont::Normal, screen);
    // Empty when built; refresh() fills it with the model's email.
    m_sentToEmail = makeWrappingLabel(QString(), kDefaultPixels, QFont::DemiBold, screen);
    m_verifyMessages = new LoginMessageRows(screen);
    m_codeField = new LoginTextField(QStringLiteral("Enter verification code"),
                                     LoginTextField::Kind::Plain, screen);
    // Switches the code field to 20 px centred text.
    m_codeField->setLargeCentredText();
    m_verifyButton = new PrimaryButton(QStringLiteral("Verify Email"), screen);
    m_verifyButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_verifying = busyLabel(QStringLiteral("Verifying..."), screen);

    auto *resendRow = new QWidget(screen);
    auto *resendLayout = new QHBoxLayout(resendRow);
    resendLayout->setContentsMargins(0, 0, 0, 0);
    resendLayout->setSpacing(8);
    m_didNotReceive = makeLabel(QStringLiteral("Didn't receive the code?"), 14, QFont::Normal, resendRow);
    m_resendButton = new LinkButton(QStringLiteral("Resend"), resendRow);
    // The stretches on both sides centre the text and link as a pair.
    resendLayout->addStretch(1);
    resendLayout->addWidget(m_didNotReceive);
    resendLayout->addWidget(m_resendButton);
    resendLayout->addStretch(1);

    column->addWidget(m_backButton, 0, Qt::AlignLeft);
    column->addSpacing(20);
    column->addWidget(m_verifyTitle);
    column->addSpacing(8);
    column->addWidget(m_sentTo);
    column->addSpacing(4);
    column->addWidget(m_sentToEmail);
    column->addSpacing(24);
    column->addWidget(m_verifyMessages);
    column->addWidget(m_codeField);
    column->addSpacing(16 + 8);
    column->addWidget(m_verifyButton);
    column->addWidget(m_verifying);
    column->addSpacing(24);
    column->addWidget(resendRow);

    connect(m_backButton, &PlainButton::clicked, m_viewModel, &LoginViewModel::backToLogin);
    // The code field binds to the model the same way the email and password fields do.
    connect(m_codeField, &LoginTextField::edited, m_viewModel, &LoginViewModel::setVerificationCode);
    connect(m_verifyButton, &PrimaryButton::clicked, m_viewModel, [this] { m_viewModel->verifyEmail(); });
    connect(m_resendButton, &LinkButton::clicked, m_viewModel, [this] { m_viewModel->resendCode(); });
    return screen;
}

QWidget *LoginView::buildSocialSection()
{
    auto *section = new QWidget;
    auto *column = makeColumn(section);

    auto *divider = new QWidget(section);
    auto *dividerLayout = new QHBoxLayout(divider);
    dividerLayout->setContentsMargins(0, 0, 0, 0);
    dividerLayout->setSpacing(8);
    // Two 1 px lines that expand to share the free width on either side of the centred text.
    m_dividerLines = {new QWidget(divider), new QWidget(divider)};
    m_orContinueWith = makeLabel(QStringLiteral("or continue with"), 14, QFont::Normal, divider);
    m_orContinueWith->setContentsMargins(15, 0, 15, 0);
    for (QWidget *line : m_dividerLines) {
        line->setFixedHeight(1);
        line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    dividerLayout->addWidget(m_dividerLines[0], 1, Qt::AlignVCenter);
    dividerLayout->addWidget(m_orContinueWith);
    dividerLayout->addWidget(m_dividerLines[1], 1, Qt::AlignVCenter);

    m_googleButton = new PlainButton(section);
    auto *face = new QHBoxLayout(m_googleButton);
    face->setContentsMargins(20, 12, 20, 12);
    face->setSpacing(12);
    m_googleMark = m_googleButton->adopt(makeLabel(QStringLiteral("G"), 18, QFont::Bold, m_googleButton));
    m_googleText = m_googleButton->adopt(
        makeLabel(QStringLiteral("Continue with Google"), 14, QFont::Normal, m_googleButton));
    face->addWidget(m_googleMark);
    face->addWidget(m_googleText);
    // A fixed size keeps the button as wide as its face rather than the full column; it is centred
    // when added below.
    m_googleButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    // Shown only while the model reports that it is waiting for the browser.
    m_waitingForBrowser = busyLabel(QStringLiteral("Waiting for browser login..."), section);

    column->addSpacing(30);
    column->addWidget(divider);
    column->addSpacing(20);
    column->addWidget(m_googleButton, 0, Qt::AlignHCenter);
    column->addWidget(m_waitingForBrowser);

    connect(m_googleButton, &PlainButton::clicked, this, &LoginView::startBrowserSignIn);
    return section;
}

void LoginView::startBrowserSignIn()
{
    // Waiting first, so the text shows even when the desktop takes a moment to open the page.
    m_viewModel->setIsWaitingForOAuth(true);
    m_services.auth().startGoogleOAuth();
}

void LoginView::showEvent(QShowEvent *event)
{
    // Handed over on every show, so the model holds the current callback each time the window
    // appears.
    m_viewModel->setOnLoginSuccess(m_onLoginSuccess);
    QWidget::showEvent(event);
}

void LoginView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The rounded background is painted across the whole view with the default style and current
    // theme; the transparent children sit on top of it.
    RoundedBox::paintBox(painter, QRectF(rect()), RoundedBox::Style{}, Theme::current());
}

void LoginView::refresh()
{
    const LoginViewModel &model = *m_viewModel;
    const LoginViewState state = model.viewState();
    // Exactly one of the three screens matches any state; the social section shows with login and
    // register but not during verification.
    m_loginScreen->setVisible(state == LoginViewState::Login);
    m_registerScreen->setVisible(state == LoginViewState::Register);
    m_verifyScreen->setVisible(state == LoginViewState::VerifyEmail);
    m_socialSection->setVisible(state != LoginViewState::VerifyEmail);

    // The model's values are pushed into all fields, including hidden ones; setText() skips fields
    // whose text already matches, so the field being typed in keeps its cursor.
    for (LoginTextField *field : {m_loginEmail, m_registerEmail})
        field->setText(model.email());
    for (LoginTextField *field : {m_loginPassword, m_registerPassword})
        field->setText(model.password());
    m_codeField->setText(model.verificationCode());
    m_sentToEmail->setText(model.email());

    // All three message rows receive the same texts; only the rows on the visible screen are seen.
    for (LoginMessageRows *rows : {m_loginMessages, m_registerMessages, m_verifyMessages})
        rows->setMessages(model.successMessage(), model.errorMessage());

    const bool busy = model.isBusy();
    // While busy, all three primary buttons are disabled and all three busy labels are shown; only
    // the visible screen's pair matters.
    for (PrimaryButton *button : {m_loginButton, m_createButton, m_verifyButton})
        button->setEnabled(!busy);
    for (QLabel *label : {m_signingIn, m_creatingAccount, m_verifying})
        label->setVisible(busy);
    // The waiting text follows its own flag, not the busy flag.
    m_waitingForBrowser->setVisible(model.isWaitingForOAuth());
}

void LoginView::colourParts()
{
    Theme::setForeground(m_title, &Theme::accent);
    Theme::setForeground(m_closeMark, &Theme::secondaryText);
    for (QLabel *label : {m_subtitle, m_signingIn, m_passwordRule, m_creatingAccount, m_terms,
                          m_sentTo, m_verifying, m_didNotReceive, m_orContinueWith, m_waitingForBrowser})
        Theme::setForeground(label, &Theme::secondaryText);
    for (QLabel *label : m_backLabels)
        Theme::setForeground(label, &Theme::accent);
    Theme::setForeground(m_verifyTitle, &Theme::primaryText);
    Theme::setForeground(m_sentToEmail, &Theme::accent);
    // The mark uses a fixed colour, not a theme role, so it stays the same in both themes.
    Theme::setForeground(m_googleMark, colorFromHex(kGoogleBlue));
    Theme::setForeground(m_googleText, &Theme::primaryText);
    m_googleButton->setPanel(6, &Theme::surface, &Theme::border);
    // The divider lines are coloured by filling their background, since they have no content of
    // their own.
    for (QWidget *line : m_dividerLines)
        Theme::setBackground(line, &Theme::border);
}
