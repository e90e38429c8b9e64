/*
 * Checks HotkeySettingsView and its recorder with Qt key and mouse events instead of a real
 * keyboard tap. The cases cover which presses become recorded hotkey texts, how presets and
 * recording share the selection, the order in which saving works, cancel, the hand-over from
 * SettingsView into a nested modal loop, theme screenshots and the close mark. All cases share the
 * TestSupport services and settings file. init deletes that file and sets dark mode before each
 * case, so a file on disk afterwards means the case wrote it. RefusingKeyTap stands in for a
 * session where the keyboard cannot be listened to.
 */
#include "platform/KeyTap.h"
#include "platform/PlatformParts.h"
#include "services/AppServices.h"
#include "services/HotkeyService.h"
#include "services/SettingsManager.h"
#include "support/LogCapture.h"
#include "support/Screenshots.h"
#include "support/TestMain.h"
#include "support/TestServices.h"
#include "views/components/KeyablePanel.h"
#include "views/components/LinkButton.h"
#include "views/components/ModalLoop.h"
#include "views/components/PrimaryButton.h"
#include "views/components/Theme.h"
#include "views/components/ThemeManager.h"
#include "views/HotkeyButton.h"
#include "views/HotkeyRecorderView.h"
#include "views/HotkeySettingsView.h"
#include "views/SettingsView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

namespace {

// Builds a view on the shared services with the settings' preset list; the caller owns the
// returned pointer, either through unique_ptr or by giving it to a panel.
HotkeySettingsView *makeView(const QString &hotkey, std::function<void(const QString &)> onSave = {},
                             std::function<void()> onDismiss = {})
{
    return new HotkeySettingsView(TestSupport::services(), hotkey, SettingsView::hotkeyPresets(), std::move(onSave), std::move(onDismiss));
}

// A session where the recorder cannot listen to the keyboard.
class RefusingKeyTap final : public KeyTap
{
public:
    // start always refuses with a reason and keeps no listener, so no key ever arrives; stop has
    // nothing to undo.
    std::optional<QString> start(Listener) override { return QStringLiteral("no XInput 2 here"); }
    void stop() override {}
};

// A click in the middle of the recorder starts recording, or restarts it when recording is already
// on.
void startRecording(HotkeyRecorderView *recorder)
{
    QTest::mouseClick(recorder, Qt::LeftButton, {}, recorder->rect().center());
}

// Reads the hotkey straight from the JSON file rather than through load, so a case sees exactly
// what is on disk; a missing file gives an empty string.
QString storedHotkey()
{
    QFile file(TestSupport::services().settings().settingsFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("hotkey")).toString();
}

// Returns the preset button whose hotkey text matches, or nullptr.
HotkeyButton *preset(QWidget *view, const QString &hotkey)
{
    const auto buttons = view->findChildren<HotkeyButton *>();
    for (HotkeyButton *button : buttons) {
        if (button->hotkey() == hotkey)
            return button;
    }
    return nullptr;
}

// Lists the visible top-level windows that are, or contain, a widget whose meta-object inherits
// className; hidden windows never count.
QList<QWidget *> visibleWindowsHolding(const char *className)
{
    QList<QWidget *> found;
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (!window->isVisible())
            continue;
        const auto children = window->findChildren<QWidget *>();
        if (window->inherits(className)
            || std::any_of(children.begin(), children.end(), [className](QWidget *w) { return w->inherits(className); }))
            found << window;
    }
    return found;
}

} // namespace

class HotkeySettingsViewTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void recordsCombinations_data();
    void recordsCombinations();
    void modifierAloneKeepsRecording();
    void escapeWhileRecordingKeepsTheWindow();
    void displayForms();
    void presetSelects();
    void saveWritesRegistersThenTellsThenCloses();
    void cancelChangesNothing();
    void handOverLeavesNoSettingsWindowBehind_data();
    void handOverLeavesNoSettingsWindowBehind();
    void screenshots();
    void aRecorderThatCannotListenSaysWhy();
    void closeMarkIsAPlainButton();
};

void HotkeySettingsViewTest::init()
{
    // Every case starts in dark mode with no settings file on disk.
    ThemeManager::shared().setIsDarkMode(true);
    QFile::remove(TestSupport::services().settings().settingsFilePath());
}

void HotkeySettingsViewTest::recordsCombinations_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("recorded"); // empty: still recording

    // The flags are stored as int to fit the data column, and recordsCombinations turns them back
    // with fromInt.
    const auto mods = [](Qt::KeyboardModifiers m) { return int(m.toInt()); };
    // Meta, Control, Alt and Shift are recorded as Command, Control, Option and Shift, always in
    // that order whatever order the flags were combined in, as the rows below show.
    QTest::newRow("Meta+Shift+V") << int(Qt::Key_V) << mods(Qt::MetaModifier | Qt::ShiftModifier)
                                  << QStringLiteral("Command + Shift + V");
    QTest::newRow("Ctrl+Alt+Shift+K") << int(Qt::Key_K)
                                      << mods(Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier)
                                      << QStringLiteral("Control + Option + Shift + K");
    QTest::newRow("all four") << int(Qt::Key_Return)
                              << mods(Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier)
                              << QStringLiteral("Command + Control + Option + Shift + Return");
    // A key with no modifier records nothing, and recording goes on.
    QTest::newRow("V alone") << int(Qt::Key_V) << 0 << QString();
    QTest::newRow("Shift+1") << int(Qt::Key_1) << mods(Qt::ShiftModifier) << QStringLiteral("Shift + 1");
    QTest::newRow("Ctrl+Tab") << int(Qt::Key_Tab) << mods(Qt::ControlModifier) << QStringLiteral("Control + Tab");
    QTest::newRow("Alt+comma") << int(Qt::Key_Comma) << mods(Qt::AltModifier) << QStringLiteral("Option + ,");
    // Backspace is recorded under the name Delete.
    QTest::newRow("Ctrl+Backspace") << int(Qt::Key_Backspace) << mods(Qt::ControlModifier)
                                    << QStringLiteral("Control + Delete");
    // F1 and Home have no name in the recorder, so nothing is recorded even with a modifier held.
    QTest::newRow("unnamed key Meta+F1") << int(Qt::Key_F1) << mods(Qt::MetaModifier) << QString();
    QTest::newRow("unnamed key Ctrl+Home") << int(Qt::Key_Home) << mods(Qt::ControlModifier) << QString();
}

void HotkeySettingsViewTest::recordsCombinations()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, recorded);

    // The starting hotkey equals none of the recorded rows, so an unchanged selection proves that
    // nothing was recorded.
    std::unique_ptr<HotkeySettingsView> view(makeView(QStringLiteral("Control + Option + V")));
    view->show();
    HotkeyRecorderView *recorder = view->recorder();
    QStringList delivered;
    connect(recorder, &HotkeyRecorderView::hotkeyRecorded, this,
            [&delivered](const QString &hotkey) { delivered << hotkey; });
    startRecording(recorder);
    QVERIFY(recorder->isRecording());
    QVERIFY(view->isRecording());

    // The key is sent to the recorder widget as an ordinary Qt key event.
    QTest::keyClick(recorder, Qt::Key(key), Qt::KeyboardModifiers::fromInt(modifiers));

    if (recorded.isEmpty()) {
        QVERIFY(delivered.isEmpty());
        QVERIFY(recorder->isRecording());
        QCOMPARE(view->selectedHotkey(), QStringLiteral("Control + Option + V"));
    } else {
        QCOMPARE(delivered, QStringList{recorded});
        QVERIFY(!recorder->isRecording());
        QVERIFY(!view->isRecording());
        QCOMPARE(view->selectedHotkey(), recorded);
        QCOMPARE(recorder->currentHotkey(), recorded);
    }
    QVERIFY(!QFile::exists(TestSupport::services().settings().settingsFilePath())); // recording never saves
}

void HotkeySettingsViewTest::modifierAloneKeepsRecording()
{
    std::unique_ptr<HotkeySettingsView> view(makeView(QStringLiteral("Command + Shift + V")));
    view->show();
    startRecording(view->recorder());
    // Modifier presses alone, each carrying its own flag as a real press would, must not end
    // recording.
    QTest::keyClick(view->recorder(), Qt::Key_Shift, Qt::ShiftModifier);
    QTest::keyClick(view->recorder(), Qt::Key_Meta, Qt::MetaModifier);
    QVERIFY(view->recorder()->isRecording());
    // A second click restarts recording and stays there.
    startRecording(view->recorder());
    QVERIFY(view->recorder()->isRecording());
    QTest::keyClick(view->recorder(), Qt::Key_C, Qt::MetaModifier | Qt::ShiftModifier);
    QCOMPARE(view->selectedHotkey(), QStringLiteral("Command + Shift + C"));
    // Not recording: key presses are ignored.
    QTest::keyClick(view->recorder(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(view->selectedHotkey(), QStringLiteral("Command + Shift + C"));
}

void HotkeySettingsViewTest::escapeWhileRecordingKeepsTheWindow()
{
    // The view sits in a KeyablePanel as in the application, so Escape would close the window if
    // the recorder let it through.
    KeyablePanel panel;
    int dismissed = 0;
    auto *view = makeView(QStringLiteral("Command + Shift + V"), {}, [&dismissed] { ++dismissed; });
    panel.setContent(view);
    panel.show();
    startRecording(view->recorder());
    QTest::keyClick(view->recorder(), Qt::Key_Escape);
    QVERIFY(panel.isVisible());
    QCOMPARE(dismissed, 0);
    QVERIFY(view->recorder()->isRecording());
    QCOMPARE(view->selectedHotkey(), QStringLiteral("Command + Shift + V"));
}

void HotkeySettingsViewTest::displayForms()
{
    // displayHotkey separates the symbols with spaces; displayTitle joins them without spaces.
    QCOMPARE(HotkeyRecorderView::displayHotkey(QStringLiteral("Command + Shift + V")), QStringLiteral("⌘ ⇧ V"));
    QCOMPARE(HotkeyRecorderView::displayHotkey(QStringLiteral("Control + Option + Shift + K")),
             QStringLiteral("⌃ ⌥ ⇧ K"));
    QCOMPARE(HotkeyButton::displayTitle(QStringLiteral("Command + Shift + V")), QStringLiteral("⌘⇧V"));
    QCOMPARE(HotkeyButton::displayTitle(QStringLiteral("Control + Option + V")), QStringLiteral("⌃⌥V"));
}

void HotkeySettingsViewTest::presetSelects()
{
    std::unique_ptr<HotkeySettingsView> view(makeView(QStringLiteral("Command + Shift + V")));
    view->show();
    // The preset list shows five buttons.
    QCOMPARE(view->findChildren<HotkeyButton *>().size(), 5);
    QVERIFY(preset(view.get(), QStringLiteral("Command + Shift + V"))->isSelected());
    HotkeyButton *other = preset(view.get(), QStringLiteral("Control + Option + V"));
    QTest::mouseClick(other, Qt::LeftButton);
    QVERIFY(other->isSelected());
    QVERIFY(!preset(view.get(), QStringLiteral("Command + Shift + V"))->isSelected());
    QCOMPARE(view->selectedHotkey(), QStringLiteral("Control + Option + V"));

    // A recorded text that equals a preset selects it.
    startRecording(view->recorder());
    // The recorded Command+Shift+V equals the first preset, so the selection moves back from the
    // clicked one.
    QTest::keyClick(view->recorder(), Qt::Key_V, Qt::MetaModifier | Qt::ShiftModifier);
    QVERIFY(preset(view.get(), QStringLiteral("Command + Shift + V"))->isSelected());
    QVERIFY(!other->isSelected());
}

void HotkeySettingsViewTest::saveWritesRegistersThenTellsThenCloses()
{
    // A setting other than the hotkey is stored first, so the case can show that saving changes
    // only the hotkey.
    AppSettings stored;
    stored.hideAfterPaste = false;
    QVERIFY(TestSupport::services().settings().save(stored));

    QStringList steps;
    std::unique_ptr<HotkeySettingsView> view(makeView(
        QStringLiteral("Command + Shift + V"),
        [&steps](const QString &hotkey) {
            steps << QStringLiteral("save ") + hotkey;
            // By now the file holds the text and the hotkey service has been given it.
            QCOMPARE(storedHotkey(), hotkey);
            QCOMPARE(TestSupport::services().hotkey().currentHotkey(), hotkey);
        },
        [&steps] { steps << QStringLiteral("dismiss"); }));
    view->show();
    startRecording(view->recorder());
    QTest::keyClick(view->recorder(), Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    // Recording alone neither saves nor dismisses.
    QVERIFY(steps.isEmpty());

    QTest::mouseClick(view->findChild<PrimaryButton *>(), Qt::LeftButton);

    // Save and then dismiss, each exactly once, in that order.
    QCOMPARE(steps, (QStringList{QStringLiteral("save Control + Option + K"), QStringLiteral("dismiss")}));
    QCOMPARE(TestSupport::services().settings().load().hideAfterPaste, false); // only the hotkey changed

    // Saving an unchanged text writes and registers it again.
    QFile::remove(TestSupport::services().settings().settingsFilePath());
    steps.clear();
    QTest::mouseClick(view->findChild<PrimaryButton *>(), Qt::LeftButton);
    QCOMPARE(storedHotkey(), QStringLiteral("Control + Option + K"));
    QCOMPARE(steps.size(), 2);
}

void HotkeySettingsViewTest::cancelChangesNothing()
{
    int dismissed = 0;
    bool saved = false;
    std::unique_ptr<HotkeySettingsView> view(makeView(
        QStringLiteral("Command + Shift + V"), [&saved](const QString &) { saved = true; },
        [&dismissed] { ++dismissed; }));
    view->show();
    // A preset is clicked first so there is an unsaved change to discard.
    QTest::mouseClick(preset(view.get(), QStringLiteral("Control + Shift + V")), Qt::LeftButton);
    // The LinkButton is Cancel.
    QTest::mouseClick(view->findChild<LinkButton *>(), Qt::LeftButton);
    QCOMPARE(dismissed, 1);
    QVERIFY(!saved);
    QVERIFY(!QFile::exists(TestSupport::services().settings().settingsFilePath()));
}

void HotkeySettingsViewTest::handOverLeavesNoSettingsWindowBehind_data()
{
    QTest::addColumn<bool>("save");
    QTest::newRow("cancel") << false;
    QTest::newRow("save a preset") << true;
}

// As the application delegate runs it: a panel in the modal loop, forgotten once the loop ends.
// "Save" in the hotkey window stores and registers the choice; either way no window is left.
void HotkeySettingsViewTest::handOverLeavesNoSettingsWindowBehind()
{
    QFETCH(bool, save);
    const QString chosen = QStringLiteral("Control + Option + V");
    // Both are made on the heap because the panel is released with deleteLater after its loop
    // ends, as the application does it.
    auto *panel = new KeyablePanel;
    auto *settings = new SettingsView(TestSupport::services(), {});
    // A zero delay lets the hand-over happen on the next event-loop turn.
    settings->setHandOverDelay(std::chrono::milliseconds(0));
    panel->setContent(settings);

    // The hand-over runs the hotkey window in a loop of its own; answer it from inside.
    bool sawHotkeyWindow = false;
    // The hotkey window runs a loop nested inside the panel's, so a polling timer is what reaches
    // it; the timer stops at the first visible hotkey window.
    QTimer watcher;
    watcher.setInterval(5);
    connect(&watcher, &QTimer::timeout, this, [&sawHotkeyWindow, &watcher, save, chosen] {
        const auto windows = visibleWindowsHolding("HotkeySettingsView");
        if (windows.isEmpty())
            return;
        watcher.stop();
        // A correct hand-over shows exactly one hotkey window, with the settings window already
        // gone.
        sawHotkeyWindow = windows.size() == 1 && visibleWindowsHolding("SettingsView").isEmpty();
        auto *view = windows.constFirst()->findChild<HotkeySettingsView *>();
        // The window must open on the current hotkey, which is the default here since init removed
        // the settings file.
        if (view->selectedHotkey() != QStringLiteral("Command + Shift + V"))
            sawHotkeyWindow = false;
        if (save) {
            QTest::mouseClick(preset(view, chosen), Qt::LeftButton);
            QTest::mouseClick(view->findChild<PrimaryButton *>(), Qt::LeftButton);
        } else {
            QTest::mouseClick(view->findChild<LinkButton *>(), Qt::LeftButton);
        }
    });
    watcher.start();
    // The click is queued so that it runs inside ModalLoop::run below.
    QTimer::singleShot(0, panel, [settings] {
        QTest::mouseClick(settings->findChild<QAbstractButton *>(QStringLiteral("shortcutSettings")), Qt::LeftButton);
    });
    // Blocks until the panel's loop ends.
    ModalLoop::run(panel);
    panel->hide();
    panel->deleteLater();

    QTRY_VERIFY(sawHotkeyWindow);
    // Both loops must have unwound, leaving the depth at zero.
    QTRY_COMPARE(ModalLoop::depth(), 0);
    QVERIFY(visibleWindowsHolding("HotkeySettingsView").isEmpty());
    QVERIFY(visibleWindowsHolding("SettingsView").isEmpty());
    // Cancelling keeps the default; saving stores and registers the chosen preset.
    QCOMPARE(TestSupport::services().settings().load().hotkey, save ? chosen : QStringLiteral("Command + Shift + V"));
    if (save)
        QCOMPARE(TestSupport::services().hotkey().currentHotkey(), chosen);
}

void HotkeySettingsViewTest::screenshots()
{
    for (const bool dark : {true, false}) {
        ThemeManager::shared().setIsDarkMode(dark);
        const Theme theme = Theme::forDarkMode(dark);
        std::unique_ptr<HotkeySettingsView> view(makeView(QStringLiteral("Command + Shift + V")));
        view->show();
        QCOMPARE(view->size(), QSize(490, 360)); // the 450 x 320 box and its shadow
        const QString suffix = dark ? QStringLiteral("dark") : QStringLiteral("light");
        const QImage idle = TestSupport::saveScreenshot(view.get(), QStringLiteral("hotkey-settings-") + suffix);
        // 245 is half the 490-pixel width, so this point near the top middle must show the theme's
        // window background.
        QCOMPARE(TestSupport::pixelAt(idle, {245, 30}), theme.windowBackground);
        QVERIFY(TestSupport::containsColor(idle, theme.accent)); // the selected preset
        startRecording(view->recorder());
        const QImage recording =
            TestSupport::saveScreenshot(view.get(), QStringLiteral("hotkey-settings-recording-") + suffix);
        // The recorder's rectangle, mapped into view coordinates, confines the accent check to the
        // recording box.
        const QRect box(view->recorder()->mapTo(view.get(), QPoint(0, 0)), view->recorder()->size());
        QVERIFY(TestSupport::containsColor(recording, theme.accent, 6, box));
    }
    // Restores dark mode, the state init also sets.
    ThemeManager::shared().setIsDarkMode(true);
}

void HotkeySettingsViewTest::aRecorderThatCannotListenSaysWhy()
{
    // Separate services built from parts whose key tap always refuses, leaving the shared test
    // services untouched.
    PlatformParts parts;
    parts.makeKeyTap = [] { return std::make_unique<RefusingKeyTap>(); };
    AppServices services(std::move(parts));
    HotkeyRecorderView recorder(services);
    recorder.resize(300, 40);
    recorder.show();
    TestSupport::LogCapture log;
    startRecording(&recorder);
    // Exactly this one line must be logged when the tap refuses.
    QCOMPARE(log.lines(), QStringList{QStringLiteral("⚡️ [HotkeyRecorder] Failed to create event tap - need Accessibility permission")});
}

// The header's ✕: 14 px regular in the secondary text colour, centred in 24 x 24, and nothing
// else - no accent and no square behind it, pressed or not.
void HotkeySettingsViewTest::closeMarkIsAPlainButton()
{
    for (const bool dark : {true, false}) {
        ThemeManager::shared().setIsDarkMode(dark);
        const Theme theme = Theme::forDarkMode(dark);
        std::unique_ptr<HotkeySettingsView> view(makeView(QStringLiteral("Command + Shift + V")));
        view->show();
        QLabel *mark = nullptr;
        // The mark is found as the label showing ✕; its parent must be the button itself.
        for (QLabel *label : view->findChildren<QLabel *>()) {
            if (label->text() == QStringLiteral("✕"))
                mark = label;
        }
        QVERIFY(mark);
        auto *button = qobject_cast<QAbstractButton *>(mark->parentWidget());
        QVERIFY(button);
        QCOMPARE(button->size(), QSize(24, 24));
        QCOMPARE(mark->font().pixelSize(), 14);
        QCOMPARE(mark->font().weight(), QFont::Normal);
        QCOMPARE(mark->palette().color(QPalette::WindowText), theme.secondaryText);
        // setDown shows the pressed state without a click, and the grab of that state must contain
        // neither the hover surface nor the accent.
        button->setDown(true);
        const QImage pressed = button->grab().toImage();
        QVERIFY(!TestSupport::containsColor(pressed, theme.hoverSurface, 0));
        QVERIFY(!TestSupport::containsColor(pressed, theme.accent, 2));
    }
    ThemeManager::shared().setIsDarkMode(true);
}

// The macro supplies main for this class; the moc include follows because Q_OBJECT is declared in
// this file.
ZELMIO_TEST_MAIN(HotkeySettingsViewTest)
#include "tst_hotkeysettingsview.moc"
