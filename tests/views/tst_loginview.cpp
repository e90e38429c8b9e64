/*
 * Drives LoginView through register, verify, log-in, tab switching, busy state, browser sign-in
 * and closing, and checks its sizes, colours and handling of text from outside. Most tests talk to
 * a DevService whose auth routes report each mailed verification code; the busy and Return tests
 * point the app at a ScriptedHttpServer, which can hold or answer requests and records what it
 * receives. init gives every test a fresh view in the dark theme, logged out and aimed at the dev
 * service, and counts calls of its signed-in callback. cleanup destroys the view and resets the
 * scripted server so no held request or recorded count carries over.
 */
#include "core/AppConfig.h"
#include "core/Notifications.h"
#include "DevAuthRoutes.h"
#include "DevService.h"
#include "services/AuthService.h"
#include "services/HttpClient.h"
#include "support/Await.h"
#include "support/MemorySecretStore.h"
#include "support/RecordingUrlOpener.h"
#include "support/Screenshots.h"
#include "support/ScriptedHttpServer.h"
#include "support/TestMain.h"
#include "support/TestServices.h"
#include "support/WidgetFinder.h"
#include "viewmodels/LoginViewModel.h"
#include "views/components/PlainButton.h"
#include "views/components/PrimaryButton.h"
#include "views/components/Theme.h"
#include "views/components/ThemeManager.h"
#include "views/LoginTabRow.h"
#include "views/LoginView.h"

#include <QAbstractButton>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

#include <memory>

using TestSupport::ScriptedHttpServer;

namespace {

using TestSupport::shownButton;
using TestSupport::shownField;
using TestSupport::shownLabel;

// Finds a visible button by its text; a failed check records the failure with that text and
// returns from this helper only, so the calling test keeps running.
void click(QWidget *view, const QString &text)
{
    QAbstractButton *target = shownButton(view, text);
    QVERIFY2(target, qPrintable(text));
    QTest::mouseClick(target, Qt::LeftButton);
}

// Focus and select-all first, so the typed keys replace the field's current text rather than add
// to it.
void type(QWidget *view, const QString &placeholder, const QString &text)
{
    QLineEdit *edit = shownField(view, placeholder);
    QVERIFY2(edit, qPrintable(placeholder));
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

} // namespace

// One fixture for every test; a new LoginView is built for each test in init and dropped in
// cleanup.
class TestLoginView final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // A return of zero from either server's start fails the whole run before any test.
        QVERIFY(m_dev.start() != 0);
        QVERIFY(m_scripted.start() != 0);
        // Keeps the last code the dev service mails, which tests type back in or pass to
        // verifyEmail.
        connect(&m_dev.authRoutes(), &DevAuthRoutes::verificationCodeSent, this,
                [this](const QString &, const QString &code) { m_lastCode = code; });
    }

    void init()
    {
        // The scripted-server tests change the base URL, so each test points it back at the dev
        // service here.
        TestSupport::services().config().setApiBaseUrl(m_dev.apiBaseUrl());
        TestSupport::services().auth().logout();
        ThemeManager::shared().setIsDarkMode(true);
        m_lastCode.clear();
        m_signedIn = 0;
        // The callback only counts sign-ins, letting tests check it ran exactly once or not at
        // all.
        m_view = std::make_unique<LoginView>(TestSupport::services(), [this] { ++m_signedIn; });
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }

    void cleanup()
    {
        // The view goes first, then any held request is let go, the server answers again, and its
        // request list starts empty for the next test.
        m_view.reset();
        m_scripted.releaseHeld();
        m_scripted.setMode(ScriptedHttpServer::Mode::Answer);
        m_scripted.clearRequests();
    }

    // The whole road of a new user: register, take the mailed code, verify, signed in.
    void registerVerifyAndSignIn()
    {
        QWidget *view = m_view.get();
        click(view, u"Register"_qs);
        QVERIFY(shownButton(view, u"Create Account"_qs));
        screenshotBothThemes(u"login_register"_qs);

        type(view, u"Email"_qs, u"new.user@example.com"_qs);
        type(view, u"Password (min 6 characters)"_qs, u"secret1"_qs);
        click(view, u"Create Account"_qs);
        QTRY_VERIFY(shownLabel(view, u"Verify Your Email"_qs));
        QVERIFY(shownLabel(view, u"Registration successful! Please check your email for verification code."_qs));
        QVERIFY(shownLabel(view, u"new.user@example.com"_qs));
        QVERIFY(!shownLabel(view, u"or continue with"_qs)); // no browser sign-in on this screen
        // The code arrives through the dev service's signal, which can come after the verify
        // screen appears, so it is waited for.
        QTRY_VERIFY(!m_lastCode.isEmpty());
        screenshotBothThemes(u"login_verify"_qs);

        type(view, u"Enter verification code"_qs, m_lastCode);
        click(view, u"Verify Email"_qs);
        QTRY_COMPARE(m_signedIn, 1);
        QVERIFY(TestSupport::services().auth().getToken().has_value());
        // Once the view is no longer busy the callback must still have run only once.
        QTRY_COMPARE(m_view->viewModel().isBusy(), false);
        QCOMPARE(m_signedIn, 1);
    }

    void wrongPasswordShowsTheServiceText()
    {
        // The account exists and is verified before the form is used, and the auth service is
        // logged out again.
        createAccount(u"ada@example.com"_qs, u"right-password"_qs);
        QWidget *view = m_view.get();
        type(view, u"Email"_qs, u"ada@example.com"_qs);
        type(view, u"Password"_qs, u"wrong-password"_qs);
        click(view, u"Login"_qs);
        QTRY_VERIFY(shownLabel(view, u"Incorrect email or password"_qs));
        QTRY_COMPARE(m_view->viewModel().isBusy(), false);
        QCOMPARE(m_signedIn, 0);
        screenshotBothThemes(u"login_error"_qs);

        // Retyping replaces the wrong password because type selects all first.
        type(view, u"Password"_qs, u"right-password"_qs);
        click(view, u"Login"_qs);
        QTRY_COMPARE(m_signedIn, 1);
    }

    // The tab of the screen shown does nothing; the other one switches and clears both message
    // rows, in either direction.
    void tabsSwitchScreensAndClearTheMessages()
    {
        // The first pass starts on the log-in screen and ends on register; the second starts there
        // and returns, so both directions are covered with a real error shown.
        createAccount(u"tabs@example.com"_qs, u"right-password"_qs);
        QWidget *view = m_view.get();
        for (const bool toRegister : {true, false}) {
            if (toRegister) {
                type(view, u"Email"_qs, u"tabs@example.com"_qs);
                type(view, u"Password"_qs, u"wrong-password"_qs);
                click(view, u"Login"_qs);
            } else {
                // An address without an @ gives the register screen its own error to clear.
                type(view, u"Email"_qs, u"not an address"_qs);
                type(view, u"Password (min 6 characters)"_qs, u"secret1"_qs);
                click(view, u"Create Account"_qs);
            }
            QTRY_VERIFY(!m_view->viewModel().errorMessage().isEmpty());
            QTRY_COMPARE(m_view->viewModel().isBusy(), false);
            const QString error = m_view->viewModel().errorMessage();
            QVERIFY(shownLabel(view, error));

            // Of all LoginTabRow widgets, the last one visible in the view is the row of the shown
            // screen.
            LoginTabRow *tabs = nullptr;
            for (LoginTabRow *row : view->findChildren<LoginTabRow *>()) {
                if (row->isVisibleTo(view))
                    tabs = row;
            }
            QVERIFY(tabs);
            const LoginTabRow::Tab here = toRegister ? LoginTabRow::Tab::Login : LoginTabRow::Tab::Register;
            const LoginTabRow::Tab there = toRegister ? LoginTabRow::Tab::Register : LoginTabRow::Tab::Login;
            // The shown screen's tab is disabled, so clicking it leaves the error message
            // untouched.
            QVERIFY(!tabs->button(here)->isEnabled());
            QTest::mouseClick(tabs->button(here), Qt::LeftButton);
            QCOMPARE(m_view->viewModel().errorMessage(), error); // nothing happened

            QVERIFY(tabs->button(there)->isEnabled());
            QTest::mouseClick(tabs->button(there), Qt::LeftButton);
            QVERIFY(m_view->viewModel().errorMessage().isEmpty());
            QVERIFY(m_view->viewModel().successMessage().isEmpty());
            QVERIFY(!shownLabel(view, error));
            QVERIFY(shownButton(view, toRegister ? u"Create Account"_qs : u"Login"_qs));
        }
    }

    // While a log-in runs: "Login" does not react, "Signing in..." shows, the tabs still work.
    void busyWhileSigningIn()
    {
        // Auth goes to the scripted server, which holds the log-in request open until releaseHeld
        // and then answers 401.
        TestSupport::services().config().setApiBaseUrl(m_scripted.baseUrl());
        m_scripted.setReply(u"/auth/token"_qs, {401, {}});
        m_scripted.setMode(ScriptedHttpServer::Mode::Hold);
        QWidget *view = m_view.get();
        type(view, u"Email"_qs, u"ada@example.com"_qs);
        type(view, u"Password"_qs, u"secret1"_qs);
        click(view, u"Login"_qs);
        QTRY_COMPARE(m_scripted.heldCount(), 1);
        QVERIFY(shownLabel(view, u"Signing in..."_qs));
        QVERIFY(!shownButton(view, u"Login"_qs)->isEnabled());
        screenshotBothThemes(u"login_busy"_qs);
        // A second click while held sends nothing: the server still has exactly one request.
        click(view, u"Login"_qs);
        QCoreApplication::processEvents();
        QCOMPARE(m_scripted.requests().size(), 1);

        // Switching to register keeps the busy state and the typed email, since both belong to the
        // one view model.
        click(view, u"Register"_qs);
        QVERIFY(shownLabel(view, u"Creating account..."_qs)); // one busy flag for every screen
        QCOMPARE(shownField(view, u"Email"_qs)->text(), u"ada@example.com"_qs);
        // The 401 arrives after the switch, so its error shows on the register screen and the busy
        // label goes away.
        m_scripted.releaseHeld();
        QTRY_VERIFY(shownLabel(view, u"Incorrect email or password"_qs));
        QVERIFY(!shownLabel(view, u"Creating account..."_qs));
        QVERIFY(shownButton(view, u"Create Account"_qs)->isEnabled());
    }

    void returnStartsNothing()
    {
        // Any request would reach the scripted server and be recorded, so an empty list proves
        // Return and Enter started nothing.
        TestSupport::services().config().setApiBaseUrl(m_scripted.baseUrl());
        QWidget *view = m_view.get();
        type(view, u"Email"_qs, u"ada@example.com"_qs);
        QTest::keyClick(shownField(view, u"Email"_qs), Qt::Key_Return);
        type(view, u"Password"_qs, u"secret1"_qs);
        QTest::keyClick(shownField(view, u"Password"_qs), Qt::Key_Return);
        QTest::keyClick(shownField(view, u"Password"_qs), Qt::Key_Enter);
        QCoreApplication::processEvents();
        QCOMPARE(m_view->viewModel().isBusy(), false);
        QVERIFY(m_scripted.requests().isEmpty());
        QCOMPARE(m_view->viewModel().password(), u"secret1"_qs);
    }

    void browserSignIn()
    {
        // The recording opener keeps opened URLs instead of starting a browser; it is cleared
        // because it outlives each test.
        TestSupport::RecordingUrlOpener &opener = TestSupport::recordingUrlOpener();
        opener.clear();
        QWidget *view = m_view.get();
        QVERIFY(!shownLabel(view, u"Waiting for browser login..."_qs));
        click(view, u"Continue with Google"_qs);
        click(view, u"Continue with Google"_qs); // twice opens twice; still waiting
        // The expected URL is the dev service base plus the Google authorize path with the app's
        // callback as redirect.
        const QUrl expected(m_dev.apiBaseUrl()
                            + u"/auth/oauth/google/authorize?redirect_uri=zelmio://oauth/callback"_qs);
        QCOMPARE(opener.opened(), (QList<QUrl>{expected, expected}));
        QVERIFY(shownLabel(view, u"Waiting for browser login..."_qs));
        QVERIFY(m_view->viewModel().isWaitingForOAuth());
        screenshotBothThemes(u"login_waiting"_qs);

        // Hidden with its section on the verify screen, back on the register screen.
        m_view->viewModel().switchToVerifyEmail();
        QVERIFY(!shownLabel(view, u"Waiting for browser login..."_qs));
        m_view->viewModel().switchToRegister();
        QVERIFY(shownLabel(view, u"Waiting for browser login..."_qs));

        // Completing the browser log-in only ends the waiting; this view's signed-in callback
        // stays at zero.
        Q_EMIT Notifications::shared().oauthLoginCompleted(u"token"_qs);
        QTRY_VERIFY(!shownLabel(view, u"Waiting for browser login..."_qs));
        QCOMPARE(m_signedIn, 0); // the callback handler starts the application
    }

    void closeMarkQuits()
    {
        int terminated = 0;
        // The close mark calls the terminate callback set here, exactly once per click.
        m_view->setTerminate([&terminated] { ++terminated; });
        click(m_view.get(), u"✕"_qs);
        QCOMPARE(terminated, 1);
    }

    // Texts from outside are plain text, and a huge one neither widens nor breaks the window.
    void outsideTextIsPlainAndContained()
    {
        QWidget *view = m_view.get();
        const QString markup = u"<b>bold</b>@example.com"_qs;
        type(view, u"Email"_qs, markup);
        m_view->viewModel().switchToVerifyEmail();
        QLabel *shownEmail = shownLabel(view, markup);
        QVERIFY(shownEmail);
        QCOMPARE(shownEmail->textFormat(), Qt::PlainText);

        QLineEdit *email = nullptr;
        m_view->viewModel().switchToLogin();
        email = shownField(view, u"Email"_qs);
        // Ten thousand characters plus a combining accent and an emoji; insert puts them in at
        // once instead of key by key.
        const QString huge = QString(10000, u'x') + u"@e\u0301😀.example"_qs;
        email->selectAll();
        email->insert(huge);
        QCOMPARE(m_view->viewModel().email(), huge);
        m_view->viewModel().switchToVerifyEmail();
        QVERIFY(shownLabel(view, huge));
        // The view keeps its 450 × 650 size, and the scroll content is never wider than its
        // viewport.
        QCOMPARE(m_view->size(), QSize(450, 650));
        auto *scroll = m_view->findChild<QScrollArea *>();
        QVERIFY(scroll->widget()->width() <= scroll->viewport()->width());
        m_view->grab(); // draws without trouble

        // A service text: plain, wrapped or cut inside the row.
        const QString detail = u"<i>"_qs + QString(5000, u'y') + u"</i>"_qs;
        // The next register call answers 400 with a long markup detail, which must show as plain
        // text inside the row.
        m_dev.authRoutes().scriptNextReply(
            u"/auth/register"_qs, 400,
            QJsonDocument(QJsonObject{{u"detail"_qs, detail}}).toJson(QJsonDocument::Compact));
        m_view->viewModel().switchToRegister();
        type(view, u"Password (min 6 characters)"_qs, u"secret1"_qs);
        click(view, u"Create Account"_qs);
        QTRY_VERIFY(shownLabel(view, detail));
        QCOMPARE(shownLabel(view, detail)->textFormat(), Qt::PlainText);
        QVERIFY(scroll->widget()->width() <= scroll->viewport()->width());
        QCOMPARE(m_view->size(), QSize(450, 650));
    }

    void measures()
    {
        QWidget *view = m_view.get();
        QCOMPARE(view->size(), QSize(450, 650));
        QCOMPARE(shownLabel(view, u"Zelmio"_qs)->font().pixelSize(), 36);
        QCOMPARE(shownLabel(view, u"The best clipboard manager"_qs)->font().pixelSize(), 16);
        QCOMPARE(shownField(view, u"Email"_qs)->font().pixelSize(), 16);
        QCOMPARE(shownField(view, u"Password"_qs)->echoMode(), QLineEdit::Password);
        const auto *loginButton = shownButton(view, u"Login"_qs);
        // The login button spans the view less 40 px on each side: 450 - 80 = 370.
        QCOMPARE(loginButton->width(), 450 - 2 * 40);
        QAbstractButton *close = shownButton(view, u"✕"_qs);
        QCOMPARE(close->size(), QSize(30, 30));
        // The close button's top-right corner sits at (435, 15), 15 px in from the right and top
        // edges.
        QCOMPARE(close->mapTo(view, QPoint(close->width(), 0)), QPoint(450 - 15, 15));

        const QImage image = m_view->grab().toImage();
        const Theme theme = Theme::current();
        // At x = 225, the middle of the top edge, row 0 is the outline and row 1 the window
        // background.
        QCOMPARE(image.pixelColor(225, 0), theme.border); // the box's 1 px outline
        QCOMPARE(image.pixelColor(225, 1), theme.windowBackground);
        QCOMPARE(image.pixelColor(0, 0).alpha() < 255, true);  // rounded corner, clear outside
        const QRect buttonRect(loginButton->mapTo(view, QPoint(0, 0)), loginButton->size());
        // Four pixels in from the button's left edge, at its vertical middle, the fill is the
        // accent colour.
        QCOMPARE(image.pixelColor(buttonRect.left() + 4, buttonRect.center().y()), theme.accent);
    }

private:
    // Needs m_lastCode empty on entry, which init ensures, or the wait below would pass on an old
    // code.
    void createAccount(const QString &email, const QString &password)
    {
        QVERIFY(TestSupport::await(TestSupport::services().auth().registerAccount(email, password)).success);
        QTRY_VERIFY(!m_lastCode.isEmpty());
        QVERIFY(TestSupport::await(TestSupport::services().auth().verifyEmail(email, m_lastCode)).success);
        // Logs out so the view under test starts signed out even though the account now exists.
        TestSupport::services().auth().logout();
    }

    void screenshotBothThemes(const QString &name)
    {
        // Saves one shot per theme, then goes back to dark, the theme init sets for every test.
        for (const bool dark : {true, false}) {
            ThemeManager::shared().setIsDarkMode(dark);
            TestSupport::saveScreenshot(m_view.get(), name + (dark ? u"_dark"_qs : u"_light"_qs));
        }
        ThemeManager::shared().setIsDarkMode(true);
    }

    TestSupport::MemorySecretStore &m_keyring = TestSupport::memoryKeyring();
    DevService m_dev;
    ScriptedHttpServer m_scripted;
    // The last code reported by the dev service, cleared in init.
    QString m_lastCode;
    // How many times the view's signed-in callback has run in this test.
    int m_signedIn = 0;
    std::unique_ptr<LoginView> m_view;
};

ZELMIO_TEST_MAIN_WITH(TestLoginView, TestSupport::fakeParts({.browser = true, .keyring = true}))
#include "tst_loginview.moc"
