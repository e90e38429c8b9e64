// Two accounts, one after the other, on the same machine, through the application's own windows:
// the first is used (its pictures fetched and cached, a search made, its e-mail shown), signs
// out, and the second signs in. Their services number items alike, so the second account's
// items carry the first's ids, and nothing of the first may show through under them.
#include "app/AppDelegate.h"
#include "app/ZelmioApp.h"
#include "core/Notifications.h"
#include "services/AuthService.h"
#include "services/ClipboardWatcher.h"
#include "services/DraftManager.h"
#include "services/HotkeyService.h"
#include "services/ImageCacheService.h"
#include "services/SupportFolder.h"
#include "services/WebSocketService.h"
#include "support/Await.h"
#include "support/FakeAccessibility.h"
#include "support/Screenshots.h"
#include "support/ServiceFixture.h"
#include "support/TestMain.h"
#include "support/TestServices.h"
#include "support/WidgetFinder.h"
#include "views/components/ModalLoop.h"
#include "views/SearchView.h"

#include <QDir>
#include <QImage>

using namespace std::chrono_literals;
using TestSupport::await;

namespace {

const QString kPassword = QStringLiteral("correct horse");

struct Account
{
    QString email;
    QColor colour;   // of its one picture
    QString note;    // its one text
    QString imageId; // the picture's id on its service
};

bool isNear(QRgb pixel, const QColor &colour)
{
    return std::abs(qRed(pixel) - colour.red()) < 8 && std::abs(qGreen(pixel) - colour.green()) < 8
           && std::abs(qBlue(pixel) - colour.blue()) < 8;
}

qsizetype pixelsOf(const QImage &image, const QColor &colour)
{
    qsizetype count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += isNear(image.pixel(x, y), colour) ? 1 : 0;
    }
    return count;
}

QStringList cachedOriginals()
{
    return QDir(TestSupport::services().imageCache().cacheDirectory()).entryList({QStringLiteral("orig_*")}, QDir::Files);
}

QString textsOf(QWidget *window)
{
    QStringList texts;
    for (QLabel *label : TestSupport::shownChildren<QLabel>(window))
        texts << label->text();
    return texts.join(u'\n');
}

} // namespace

class AccountSwitchTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void nothingOfTheFirstAccountReachesTheSecond();

private:
    // An account on `service` holding one picture and one text, put there as another device
    // would; signed out again, so that the app starts at its login window.
    Account makeAccount(TestSupport::ServiceFixture &service, const QString &email, const QColor &colour,
                        const QString &note);
    void signIn(AppDelegate &delegate, const Account &account);
    // Signs out with the settings panel running its own loop, as a person clicking "Logout"
    // does; the texts the panel showed.
    QString signOutFromSettings(AppDelegate &delegate);
    QStringList searchFor(AppDelegate &delegate, const QString &query);

    TestSupport::DesktopFakes m_fakes;
    // The services of these tests, with the fakes above; made before the fixtures, which
    // point them at their services.
    std::unique_ptr<AppServices> m_services = TestSupport::makeAppServices(m_fakes, {.browser = true, .keyring = true});
    TestSupport::ServiceFixture m_first;
    TestSupport::ServiceFixture m_second;
};

void AccountSwitchTest::initTestCase()
{
    m_fakes.accessibility->trusted = true;
}

void AccountSwitchTest::cleanup()
{
    TestSupport::services().watcher().stop();
    TestSupport::services().webSocket().disconnect();
    TestSupport::services().hotkey().unregister();
}

Account AccountSwitchTest::makeAccount(TestSupport::ServiceFixture &service, const QString &email,
                                       const QColor &colour, const QString &note)
{
    service.makeCurrent();
    service.reset(email, kPassword);
    const ClipboardEntry picture = service.addImage(colour, {64, 48});
    service.addText(note);
    service.signOut();
    return {email, colour, note, picture.id};
}

void AccountSwitchTest::signIn(AppDelegate &delegate, const Account &account)
{
    QWidget *login = delegate.loginWindow();
    QVERIFY(login && login->isVisible());
    for (const auto &[placeholder, text] : {std::pair(QStringLiteral("Email"), account.email),
                                            std::pair(QStringLiteral("Password"), kPassword)}) {
        QLineEdit *edit = TestSupport::shownField(login, placeholder);
        QVERIFY2(edit, qPrintable(placeholder));
        edit->clear();
        edit->setFocus();
        QTest::keyClicks(edit, text);
    }
    QAbstractButton *signInButton = TestSupport::shownButton(login, QStringLiteral("Login"));
    QVERIFY(signInButton);
    QTest::mouseClick(signInButton, Qt::LeftButton);
    QTRY_VERIFY(delegate.popupWindow() && delegate.popupWindow()->isVisible());
    QTRY_VERIFY(!delegate.loginWindow());
}

QString AccountSwitchTest::signOutFromSettings(AppDelegate &delegate)
{
    QString shown;
    bool clicked = false;
    Q_EMIT Notifications::shared().showSettingsWindow();
    QTimer::singleShot(50, this, [&] {
        QWidget *settings = delegate.settingsWindow();
        if (!settings)
            return;
        shown = textsOf(settings);
        TestSupport::saveScreenshot(settings, QStringLiteral("accountswitch-settings"));
        if (auto *logout = settings->findChild<QAbstractButton *>(QStringLiteral("logout"))) {
            clicked = true;
            QTest::mouseClick(logout, Qt::LeftButton);
        }
    });
    if (!QTest::qWaitFor([&] { return clicked && ModalLoop::depth() == 0 && !delegate.settingsWindow(); }, 10000))
        return QStringLiteral("the settings panel did not sign out");
    return shown;
}

QStringList AccountSwitchTest::searchFor(AppDelegate &delegate, const QString &query)
{
    delegate.showSearch();
    auto *view = delegate.searchWindow() ? delegate.searchWindow()->findChild<SearchView *>() : nullptr;
    QAbstractButton *button = view ? TestSupport::shownButton(view, QStringLiteral("Search")) : nullptr;
    if (!button)
        return {QStringLiteral("no search window")};
    view->setSearchText(query);
    QTest::mouseClick(button, Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return view->hasSearched() && !view->isSearching(); }, 10000))
        return {QStringLiteral("the search did not finish")};
    QStringList contents;
    for (const ClipboardEntry &entry : view->results())
        contents << entry.content.value_or(QString());
    return contents;
}

void AccountSwitchTest::nothingOfTheFirstAccountReachesTheSecond()
{
    const Account first = makeAccount(m_first, QStringLiteral("first@example.com"), QColor(230, 20, 20),
                                      QStringLiteral("first account's note"));
    const Account second = makeAccount(m_second, QStringLiteral("second@example.com"), QColor(20, 40, 230),
                                       QStringLiteral("second account's note"));
    QCOMPARE(second.imageId, first.imageId); // the case that matters: one id, two pictures

    m_first.makeCurrent();
    auto delegate = std::make_unique<AppDelegate>(*m_services, ZelmioApp::windows(*m_services));
    delegate->setDelays(10ms, 10ms);
    QVERIFY(await(delegate->applicationDidFinishLaunching({})));
    signIn(*delegate, first);

    // Used: the picture is fetched in full and cached, the list cached, a search made.
    const QString original = ImageCacheService::fileNameFor(first.imageId).value();
    QTRY_VERIFY_WITH_TIMEOUT(cachedOriginals().contains(original), 15000);
    QTRY_VERIFY(QFile::exists(SupportFolder::file(QStringLiteral("first_page_cache.json"))));
    QTRY_VERIFY_WITH_TIMEOUT(pixelsOf(delegate->popupWindow()->grab().toImage(), first.colour) > 500, 10000);
    const QStringList firstFound = searchFor(*delegate, QStringLiteral("note"));
    QVERIFY2(firstFound.contains(first.note), qPrintable(firstFound.join(u'|')));
    ClipboardEntry draft;
    draft.id = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
    draft.contentType = QStringLiteral("text");
    draft.content = QStringLiteral("an unsent copy");
    draft.createdAt = QDateTime::currentDateTimeUtc();
    draft.uploadFailed = true;
    TestSupport::services().drafts().saveDraft(draft);

    QVERIFY(signOutFromSettings(*delegate).contains(first.email));
    QTRY_VERIFY(delegate->loginWindow() && delegate->loginWindow()->isVisible());
    QVERIFY(!QFile::exists(SupportFolder::file(QStringLiteral("first_page_cache.json"))));
QCOMPARE(cachedOriginals(), QStringList());
    QVERIFY(!delegate->popupWindow());
    QVERIFY(!delegate->searchWindow());
    QVERIFY(!TestSupport::services().auth().getSavedEmail());
    QCOMPARE(TestSupport::services().drafts().loadDrafts().size(), 1); // the only copy of an unsent item stays

    m_second.makeCurrent();
    signIn(*delegate, second);
    QTRY_VERIFY_WITH_TIMEOUT(pixelsOf(delegate->popupWindow()->grab().toImage(), second.colour) > 500, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(cachedOriginals().contains(original), 15000);
    const QImage popup = TestSupport::saveScreenshot(delegate->popupWindow(), QStringLiteral("accountswitch-second-popup"));
    QCOMPARE(pixelsOf(popup, first.colour), 0);
    QCOMPARE(pixelsOf(QImage(QDir(TestSupport::services().imageCache().cacheDirectory()).filePath(original)), first.colour), 0);

    // The search window starts empty, and finds only this account's items.
    delegate->showSearch();
    QVERIFY(delegate->searchWindow()->findChild<SearchView *>()->results().isEmpty());
    const QStringList found = searchFor(*delegate, QStringLiteral("note"));
    QVERIFY(found.contains(second.note));
    QVERIFY(!found.contains(first.note));

    const QString settings = signOutFromSettings(*delegate);
    QVERIFY(settings.contains(second.email));
    QVERIFY(!settings.contains(first.email));
    delegate.reset();
}

ZELMIO_TEST_MAIN(AccountSwitchTest)
#include "tst_accountswitch.moc"
