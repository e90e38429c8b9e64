/*
 * Drives the application's hotkey service against a live X server. Each test registers a
 * combination through TestSupport::services().hotkey(), then m_client, a separate XTEST client,
 * presses keys while the test counts hotkeyPressed signals in m_presses. The counter is connected
 * once for the run and reset before each test. cleanup puts the lock modifiers and auto-repeat
 * back so one test's server state does not carry into the next. The registration lives in the
 * shared service across tests, so each test registers what it needs, and cleanupTestCase drops
 * whatever is left.
 */
#include "XTestClient.h"

#include "services/HotkeyService.h"
#include "support/LogCapture.h"
#include "support/TestMain.h"
#include "support/TestServices.h"

using TestSupport::LogCapture;

namespace {

// Key names as the XTEST client presses them for "Command + Shift + V": the test expects Command
// to arrive as the Super key.
const QStringList kSuperShiftV{QStringLiteral("Super_L"), QStringLiteral("Shift_L"), QStringLiteral("v")};
const QStringList kControlAltC{QStringLiteral("Control_L"), QStringLiteral("Alt_L"), QStringLiteral("c")};
// The exact success line the service logs; a test compares against it to tell a completed grab
// from a failed one.
const QString kRegistered = QStringLiteral("⚡️ [HotkeyService] Hotkey registered successfully");

} // namespace

// The real grab on the real X server: TestSupport::services().hotkey() with its X11 backend, pressed by
// a second client through XTEST.
class X11HotkeyTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void pressFiresOnceWhateverTheLocks_data();
    void pressFiresOnceWhateverTheLocks();
    void heldKeysAreOnePress();
    void secondRegistrationReplacesTheFirst();
    void unregisterSilencesTheCombination();
    void combinationHeldByAnotherClientIsLoggedNotFatal();

private:
    XTestClient m_client;
    // Number of hotkeyPressed emissions seen in the current test; init sets it back to zero.
    int m_presses = 0;
};

void X11HotkeyTest::initTestCase()
{
    // Without a display no grab can be tested, so the whole case stops here with that reason.
    QVERIFY2(m_client.isOpen(), "no X display");
    // Connected once for the run: connecting in init would add another slot per test and multiply
    // every count.
    connect(&TestSupport::services().hotkey(), &HotkeyService::hotkeyPressed, this, [this] { ++m_presses; });
}

void X11HotkeyTest::init()
{
    m_presses = 0;
}

void X11HotkeyTest::cleanup()
{
    // Unlocks CapsLock and NumLock and sets the auto-repeat timing used by the other tests, so a
    // test that fails midway does not leave locks or fast repeat behind.
    m_client.lockModifiers(false, false);
    m_client.setAutoRepeat(660, 40);
}

void X11HotkeyTest::cleanupTestCase()
{
    TestSupport::services().hotkey().unregister();
}

void X11HotkeyTest::pressFiresOnceWhateverTheLocks_data()
{
    // X reports CapsLock and NumLock as extra modifier bits on the key event, so each row checks
    // that the grab still matches with those bits set.
    QTest::addColumn<bool>("capsLock");
    QTest::addColumn<bool>("numLock");
    QTest::newRow("no locks") << false << false;
    QTest::newRow("NumLock") << false << true;
    QTest::newRow("CapsLock") << true << false;
    QTest::newRow("both") << true << true;
}

void X11HotkeyTest::pressFiresOnceWhateverTheLocks()
{
    QFETCH(bool, capsLock);
    QFETCH(bool, numLock);
    LogCapture log;
    TestSupport::services().hotkey().registerHotkey(QStringLiteral("Command + Shift + V"));
    QVERIFY(log.contains(kRegistered));

    m_client.lockModifiers(capsLock, numLock);
    m_client.type(kSuperShiftV);
    QTRY_COMPARE(m_presses, 1);
    // QTRY waits for the first signal; settle and the second compare then check that no late
    // second signal arrives.
    QVERIFY(m_client.settle());
    QCOMPARE(m_presses, 1);
}

void X11HotkeyTest::heldKeysAreOnePress()
{
    TestSupport::services().hotkey().registerHotkey(QStringLiteral("Command + Shift + V"));
    // Auto-repeat after 20 ms, every 10 ms, so that holding for a moment repeats many times.
    m_client.setAutoRepeat(20, 10);

    // press keeps the keys down, unlike type, so the server keeps generating repeated key events
    // until release.
    m_client.press(kSuperShiftV);
    QTRY_COMPARE(m_presses, 1);
    QTest::qWait(250); // the hold itself, not a wait for a change: the server repeats the key meanwhile
    m_client.release(kSuperShiftV);
    QVERIFY(m_client.settle());
    // The repeated events during the hold must not have counted as further presses.
    QCOMPARE(m_presses, 1);

    m_client.type(kSuperShiftV); // a new press after the release counts again
    QTRY_COMPARE(m_presses, 2);
}

void X11HotkeyTest::secondRegistrationReplacesTheFirst()
{
    TestSupport::services().hotkey().registerHotkey(QStringLiteral("Command + Shift + V"));
    TestSupport::services().hotkey().registerHotkey(QStringLiteral("Control + Option + C"));

    // The first combination must no longer fire once the second registration has replaced it.
    m_client.type(kSuperShiftV);
    QVERIFY(m_client.settle());
    QCOMPARE(m_presses, 0);

    m_client.type(kControlAltC);
    QTRY_COMPARE(m_presses, 1);
}

void X11HotkeyTest::unregisterSilencesTheCombination()
{
    TestSupport::services().hotkey().registerHotkey(QStringLiteral("Command + Shift + V"));
    // Unregistering right after registering must leave no grab behind.
    TestSupport::services().hotkey().unregister();
    m_client.type(kSuperShiftV);
    QVERIFY(m_client.settle());
    QCOMPARE(m_presses, 0);
}

void X11HotkeyTest::combinationHeldByAnotherClientIsLoggedNotFatal()
{
    const QString x = QStringLiteral("x");
    const QStringList superShift{QStringLiteral("Super"), QStringLiteral("Shift")};
    // m_client holds Super+Shift+X first, so the service's grab of the same key is refused by the
    // server with BadAccess.
    QVERIFY(m_client.grab(x, superShift));

    LogCapture log;
    TestSupport::services().hotkey().registerHotkey(QStringLiteral("Command + Shift + X"));
    QVERIFY(log.anyContains(QStringLiteral("⚡️ [HotkeyService] Failed to register hotkey: BadAccess")));
    QVERIFY(!log.contains(kRegistered));

    // Nothing half-grabbed is left behind: once the other client lets go, a third one can take
    // every variant, and this process still registers other combinations.
    m_client.ungrab(x, superShift);
    XTestClient third;
    QVERIFY(third.grab(x, superShift + QStringList{QStringLiteral("Lock")}));
    QVERIFY(third.grab(x, superShift + QStringList{QStringLiteral("Lock"), QStringLiteral("Mod2")}));

    log.clear();
    // The failed registration must not block later ones on the same service.
    TestSupport::services().hotkey().registerHotkey(QStringLiteral("Control + Option + C"));
    QVERIFY(log.contains(kRegistered));
    m_client.type(kControlAltC);
    QTRY_COMPARE(m_presses, 1);
}

ZELMIO_TEST_MAIN(X11HotkeyTest)
#include "tst_x11hotkey.moc"
