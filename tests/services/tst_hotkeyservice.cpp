/*
 * Tests HotkeyService with a fake global-hotkey backend. It covers the shared key table, how
 * hotkey text becomes a key plus a modifier mask, the exact log lines and grabs a registration
 * produces, and how presses, a second registration, suspension and unregistering behave. Each test
 * builds a ServiceWithFake, which gives the service ownership of a FakeGlobalHotkey and keeps a
 * raw pointer to it. The test uses that pointer to set backend errors, inspect grabs and simulate
 * presses. LogCapture records the service's log lines so tests can compare them exactly, and
 * presses are counted through the hotkeyPressed signal.
 */
#include "core/Notifications.h"
#include "platform/GlobalHotkey.h"
#include "services/HotkeyService.h"
#include "services/KeyNames.h"
#include "support/FakeGlobalHotkey.h"
#include "support/LogCapture.h"
#include "support/TestMain.h"

#include <QSet>

using TestSupport::FakeGlobalHotkey;
using TestSupport::LogCapture;

namespace {

// The exact text the service logs, including the leading symbol; comparisons fail on any
// difference.
const QString kUnregistering = QStringLiteral("⚡️ [HotkeyService] Unregistering hotkey");
const QString kRegistered = QStringLiteral("⚡️ [HotkeyService] Hotkey registered successfully");
const QString kPressReceived = QStringLiteral("⚡️ [HotkeyService] Hotkey pressed notification received");

// The service owns the fake; `fake` is a non-owning pointer that stays valid only while `service`
// is alive.
struct ServiceWithFake {
    ServiceWithFake()
    {
        auto owned = std::make_unique<FakeGlobalHotkey>();
        // Take the raw pointer before the move, because `owned` is empty afterwards.
        fake = owned.get();
        service = std::make_unique<HotkeyService>(std::move(owned));
        // The lambda captures `this`, so the fixture must stay where it was built. Using the
        // service as the connection's context removes the connection when the service is
        // destroyed.
        QObject::connect(service.get(), &HotkeyService::hotkeyPressed, service.get(), [this] { ++presses; });
    }
    FakeGlobalHotkey *fake = nullptr;
    std::unique_ptr<HotkeyService> service;
    // Number of hotkeyPressed emissions; tests read it only after letting the event loop run.
    int presses = 0;
};

} // namespace

class HotkeyServiceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keyTableServesParserAndRecorder();
    void parsesAndGrabs_data();
    void parsesAndGrabs();
    void unusableTextGrabsNothing_data();
    void unusableTextGrabsNothing();
    void backendFailuresAreLoggedAndLeaveNoObserver();
    void pressReachesCallbackOnALaterTurn();
    void secondRegistrationReplacesTheFirst();
    void unregisterTwiceLogsTwice();
    void suspensionReleasesTheCombinationUntilLifted();
};

// Besides the count of 56, codes, keysyms and lowercased names must each be distinct, so a lookup
// by any one field can match only one entry.
void HotkeyServiceTest::keyTableServesParserAndRecorder()
{
    const auto keys = KeyNames::all();
    QCOMPARE(keys.size(), size_t(56));
    QSet<quint16> codes;
    QSet<quint32> keysyms;
    QSet<QString> names;
    for (const KeyName &key : keys) {
        codes << key.keyCode;
        keysyms << key.keysym;
        // Lowercased so that two names differing only in case count as one, matching the
        // case-insensitive name lookup below.
        names << key.name.toString().toLower();
    }
    QCOMPARE(codes.size(), 56);
    QCOMPARE(keysyms.size(), 56);
    QCOMPARE(names.size(), 56);

    // the recorder's names, looked up by code, by name in any case and by keysym
    const struct { quint16 code; const char16_t *name; } recorder[] = {
        {0, u"A"}, {22, u"6"}, {23, u"5"}, {24, u"="}, {30, u"]"}, {33, u"["}, {39, u"'"},
        {41, u";"}, {42, u"\\"}, {43, u","}, {44, u"/"}, {47, u"."}, {50, u"`"}, {27, u"-"},
        {36, u"Return"}, {48, u"Tab"}, {49, u"Space"}, {51, u"Delete"}, {53, u"Escape"},
        {123, u"Left"}, {124, u"Right"}, {125, u"Down"}, {126, u"Up"},
    };
    // Every recorder entry must resolve to the same table entry three ways: by code, by its name
    // upper-cased, and by the keysym of the entry found by code.
    for (const auto &[code, name] : recorder) {
        const KeyName *byCode = KeyNames::forKeyCode(code);
        QVERIFY2(byCode, qPrintable(QString::number(code)));
        QCOMPARE(byCode->name, QStringView(name));
        // Compared as pointers, so find must return the very entry forKeyCode returned.
        QCOMPARE(KeyNames::find(QStringView(name).toString().toUpper()), byCode);
        QCOMPARE(KeyNames::forKeysym(byCode->keysym), byCode);
    }
    // A letter's keysym is its lowercase character, so "v" gives 'v'.
    QCOMPARE(KeyNames::find(u"v")->keysym, quint32('v'));
    QCOMPARE(KeyNames::find(u"delete")->keysym, quint32(0xff08)); // BackSpace
    // Codes and names absent from the table give null rather than a fallback entry; function keys
    // are missing both ways, and an empty name matches nothing.
    QVERIFY(!KeyNames::forKeyCode(10));
    QVERIFY(!KeyNames::forKeyCode(122)); // F1
    QVERIFY(!KeyNames::find(u"f1"));
    QVERIFY(!KeyNames::find(u""));
}

// The expected masks are built from per-modifier bits pinned down by the rows: Command 256 (Win +
// V), Shift 512 (768 minus 256), Option 0x800 and Control 0x1000.
void HotkeyServiceTest::parsesAndGrabs_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("keyName");
    QTest::addColumn<int>("keyCode");
    QTest::addColumn<quint32>("modifiers");

    // Command plus Shift: 256 | 512 = 768.
    QTest::newRow("default") << "Command + Shift + V" << "V" << 9 << quint32(768);
    QTest::newRow("control option") << "Control + Option + V" << "V" << 9 << quint32(0x1800);
    // Short aliases in any case: CMD is Command and ALT is Option, giving 256 | 0x800 = 2304.
    QTest::newRow("short names, upper case") << "CMD + ALT + Space" << "Space" << 49 << quint32(2304);
    QTest::newRow("win is command") << "Win + V" << "V" << 9 << quint32(256);
    QTest::newRow("ctrl") << "ctrl + shift + return" << "Return" << 36 << quint32(0x1200);
    // Each non-modifier part replaces the key before it, so B (code 11) is kept and A is dropped
    // without an error.
    QTest::newRow("last key wins") << "Command + A + B" << "B" << 11 << quint32(256);
    // Modifiers are OR'ed together, so repeating one adds nothing.
    QTest::newRow("repeated modifier") << "Command + command + Shift + SHIFT + V" << "V" << 9 << quint32(768);
    QTest::newRow("modifiers after key") << "V + Shift + Command" << "V" << 9 << quint32(768);
    QTest::newRow("no modifier") << "V" << "V" << 9 << quint32(0);
    QTest::newRow("digit") << "Control + 5" << "5" << 23 << quint32(0x1000);
    QTest::newRow("recorder's punctuation") << "Command + =" << "=" << 24 << quint32(256);
    // Three modifiers: 0x1000 | 0x800 | 0x200 = 0x1a00.
    QTest::newRow("grave accent") << "Control + Option + Shift + `" << "`" << 50 << quint32(0x1a00);
    QTest::newRow("delete") << "Option + Delete" << "Delete" << 51 << quint32(0x800);
    QTest::newRow("arrow") << "Command + up" << "Up" << 126 << quint32(256);
    // Parts are trimmed, and the lowercase "v" still resolves to the table's "V".
    QTest::newRow("space around key") << "Command +  v " << "V" << 9 << quint32(256);
}

// Parses the text statically, then registers the same text and checks that the log, the single
// grab and the stored text all agree with the parse.
void HotkeyServiceTest::parsesAndGrabs()
{
    QFETCH(QString, text);
    QFETCH(QString, keyName);
    QFETCH(int, keyCode);
    QFETCH(quint32, modifiers);

    const HotkeyService::ParsedHotkey parsed = HotkeyService::parseHotkey(text);
    QVERIFY(parsed.key);
    QCOMPARE(parsed.key->name.toString(), keyName);
    QCOMPARE(int(parsed.key->keyCode), keyCode);
    QCOMPARE(parsed.modifiers, modifiers);

    // Made before the fixture, so any line printed while building it would also break the exact
    // comparison.
    LogCapture log;
    ServiceWithFake f;
    f.service->registerHotkey(text);
    // The registering line carries the text as given plus the numbers; for example, "CMD + ALT +
    // Space" logs keyCode 49 and modifiers 2304.
    QCOMPARE(log.lines(),
             QStringList({kUnregistering,
                          QStringLiteral("⚡️ [HotkeyService] Registering hotkey: %1, keyCode: %2, modifiers: %3")
                              .arg(text)
                              .arg(keyCode)
                              .arg(modifiers),
                          kRegistered}));
    QCOMPARE(f.fake->grabs.size(), 1);
    QCOMPARE(f.fake->grabs.first().keysym, parsed.key->keysym);
    QCOMPARE(f.fake->grabs.first().modifiers, modifiers);
    // The stored text is the input itself, odd spacing included, not a normalised form.
    QCOMPARE(f.service->currentHotkey(), text);
}

void HotkeyServiceTest::unusableTextGrabsNothing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason");

    // A "+" without blanks around it is not a separator, so the whole text is looked up as one key
    // name.
    QTest::newRow("no spaces around +")
        << "command+shift+v" << R"(unknown key name "command+shift+v" in "command+shift+v")";
    // Text with only modifiers fails with "no key", a different reason from an unknown name.
    QTest::newRow("modifiers only") << "Command + Shift" << R"(no key in "Command + Shift")";
    QTest::newRow("repeated modifiers only") << "Shift + Shift" << R"(no key in "Shift + Shift")";
    QTest::newRow("empty") << "" << R"(unknown key name "" in "")";
    // The reason quotes the bad part lowercased and the whole text as given.
    QTest::newRow("misspelt modifier")
        << "Comand + Shift + V" << R"(unknown key name "comand" in "Comand + Shift + V")";
    // One unknown part fails the whole text, even after a valid key.
    QTest::newRow("unknown last key") << "Command + V + F1" << R"(unknown key name "f1" in "Command + V + F1")";
    QTest::newRow("function key") << "Command + F1" << R"(unknown key name "f1" in "Command + F1")";
    // A trailing separator leaves an empty last part, which is reported as an unknown empty name.
    QTest::newRow("dangling separator") << "Command + Shift + " << R"(unknown key name "" in "Command + Shift + ")";
    QTest::newRow("garbage") << "%$#@!" << R"(unknown key name "%$#@!" in "%$#@!")";
    QTest::newRow("emoji") << "Command + 🙂" << R"(unknown key name "🙂" in "Command + 🙂")";
}

// After an unusable text, the log shows the unregistering line and then the failure, the backend
// neither installs a handler nor grabs, and currentHotkey still holds the text.
void HotkeyServiceTest::unusableTextGrabsNothing()
{
    QFETCH(QString, text);
    QFETCH(QString, reason);

    QVERIFY(!HotkeyService::parseHotkey(text).key);

    LogCapture log;
    ServiceWithFake f;
    f.service->registerHotkey(text);
    QCOMPARE(log.lines(),
             QStringList({kUnregistering, u"⚡️ [HotkeyService] Failed to register hotkey: " % reason}));
    QCOMPARE(f.fake->installs, 0);
    QVERIFY(f.fake->grabs.isEmpty());
    QCOMPARE(f.service->currentHotkey(), text);
}

void HotkeyServiceTest::backendFailuresAreLoggedAndLeaveNoObserver()
{
    ServiceWithFake f;
    LogCapture log;

    // An install failure is logged with the backend's own message and stops before any grab.
    f.fake->installError = QStringLiteral("cannot open X display \":9\"");
    f.service->registerHotkey(QStringLiteral("Command + Shift + V"));
    QVERIFY(log.contains(QStringLiteral("⚡️ [HotkeyService] Failed to install event handler: cannot open X display \":9\"")));
    QVERIFY(f.fake->grabs.isEmpty());

    // With the install error cleared, the next attempt gets past install and fails at the grab
    // instead.
    f.fake->installError.reset();
    f.fake->grabError = QStringLiteral("BadAccess (request 33)");
    log.clear();
    f.service->registerHotkey(QStringLiteral("Command + Shift + V"));
    QVERIFY(log.contains(QStringLiteral("⚡️ [HotkeyService] Failed to register hotkey: BadAccess (request 33)")));
    // A failed grab must not also claim success.
    QVERIFY(!log.contains(kRegistered));
    QVERIFY(f.fake->installed); // the handler stays until the next registration or unregister()

    // Posting the shared press notification directly produces no hotkeyPressed after a failed
    // grab.
    Notifications::shared().globalHotkeyPressed();
    QCoreApplication::processEvents();
    QCOMPARE(f.presses, 0);

    // Unregistering removes the handler that the failed registration left installed.
    f.service->unregister();
    QVERIFY(!f.fake->installed);
}

void HotkeyServiceTest::pressReachesCallbackOnALaterTurn()
{
    ServiceWithFake f;
    f.service->registerHotkey(QStringLiteral("Command + Shift + V"));
    // Created after registering, so only lines from the press are captured.
    LogCapture log;
    // The fake delivers the press asynchronously: right after the call the count is still 0, and
    // QTRY_COMPARE runs the event loop until it reaches 1 or times out.
    f.fake->press({'v', HotkeyModifier::Command | HotkeyModifier::Shift});
    QCOMPARE(f.presses, 0);
    QTRY_COMPARE(f.presses, 1);
    QVERIFY(log.contains(kPressReceived));
}

// Only the latest combination stays grabbed. Pressing the first one counts nothing, and pressing
// the second counts exactly one.
void HotkeyServiceTest::secondRegistrationReplacesTheFirst()
{
    ServiceWithFake f;
    f.service->registerHotkey(QStringLiteral("Command + Shift + V"));
    f.service->registerHotkey(QStringLiteral("Control + Option + C"));
    QCOMPARE(f.fake->grabbed->keysym, quint32('c'));
    QCOMPARE(f.fake->grabbed->modifiers, HotkeyModifier::Control | HotkeyModifier::Option);

    f.fake->press({'v', HotkeyModifier::Command | HotkeyModifier::Shift});
    f.fake->press({'c', HotkeyModifier::Control | HotkeyModifier::Option});
    QTRY_COMPARE(f.presses, 1);
}

// The key recorder suspends the hotkey: the combination is let go meanwhile, and a hotkey saved
// during the suspension is the one taken back afterwards.
void HotkeyServiceTest::suspensionReleasesTheCombinationUntilLifted()
{
    ServiceWithFake f;
    const HotkeyCombination first{'v', HotkeyModifier::Command | HotkeyModifier::Shift};
    const HotkeyCombination second{'c', HotkeyModifier::Control | HotkeyModifier::Option};
    f.service->registerHotkey(QStringLiteral("Command + Shift + V"));
    // Suspending drops the grab at once.
    f.service->setSuspended(true);
    QVERIFY(!f.fake->grabbed);
    // A press of the released combination still gets processed but yields no emission.
    f.fake->press(first);
    QCoreApplication::processEvents();
    QCOMPARE(f.presses, 0);

    // Registering while suspended records the new text but grabs nothing yet.
    f.service->registerHotkey(QStringLiteral("Control + Option + C"));
    QVERIFY(!f.fake->grabbed);
    // Lifting the suspension grabs the combination registered last, not the one held before
    // suspending.
    f.service->setSuspended(false);
    QVERIFY(f.fake->grabbed);
    QCOMPARE(f.fake->grabbed->keysym, second.keysym);
    QCOMPARE(f.fake->grabbed->modifiers, second.modifiers);
    f.fake->press(second);
    QTRY_COMPARE(f.presses, 1);
}

// Each unregister logs its line, even when nothing is registered, and neither call clears the
// stored text.
void HotkeyServiceTest::unregisterTwiceLogsTwice()
{
    ServiceWithFake f;
    f.service->registerHotkey(QStringLiteral("Command + Shift + V"));
    LogCapture log;
    f.service->unregister();
    f.service->unregister();
    QCOMPARE(log.lines(), QStringList({kUnregistering, kUnregistering}));
    QVERIFY(!f.fake->installed && !f.fake->grabbed);
    QCOMPARE(f.service->currentHotkey(), QStringLiteral("Command + Shift + V"));

    // With nothing registered, the shared press notification reaches no handler.
    Notifications::shared().globalHotkeyPressed();
    QCoreApplication::processEvents();
    QCOMPARE(f.presses, 0);
}

// The generated moc file is included right after, because the Q_OBJECT test class is defined in
// this source file.
ZELMIO_TEST_MAIN(HotkeyServiceTest)
#include "tst_hotkeyservice.moc"
