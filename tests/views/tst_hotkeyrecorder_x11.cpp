/*
 * Runs two end-to-end checks of hotkey recording on a live X display, using an XTestClient member
 * to inject key presses and an XFocusWindow to stand in for another application. One case records
 * through HotkeySettingsView, saves, and then expects the saved combination to fire
 * HotkeyService::hotkeyPressed exactly once. The other checks that while recording, another window
 * still gets its key events and the registered hotkey is recorded rather than fired. Both use the
 * process-wide TestSupport services, so the registered hotkey is released in cleanupTestCase.
 */
#include "platform/XFocusWindow.h"
#include "platform/XTestClient.h"

#include "services/HotkeyService.h"
#include "services/SettingsManager.h"
#include "support/LogCapture.h"
#include "support/TestMain.h"
#include "support/TestServices.h"
#include "views/components/PrimaryButton.h"
#include "views/HotkeyRecorderView.h"
#include "views/HotkeySettingsView.h"
#include "views/SettingsView.h"

#include <QSignalSpy>

// The recorder on the real X server: keys typed by a second client through XTEST, as a person
// would, reach the recording box; "Save" then really grabs the recorded combination.
class HotkeyRecorderX11Test : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void recordedCombinationIsGrabbedAfterSaving();
    void otherApplicationsKeepTheirKeysWhileRecording();
    void cleanupTestCase();

private:
    // A single XTEST connection serves both cases; when no display is reachable, isOpen is false
    // and each case fails with "no X display".
    XTestClient m_client;
};

void HotkeyRecorderX11Test::recordedCombinationIsGrabbedAfterSaving()
{
    QVERIFY2(m_client.isOpen(), "no X display");
    // Counts every firing of the shared hotkey service for the whole case, including any while
    // recording.
    QSignalSpy presses(&TestSupport::services().hotkey(), &HotkeyService::hotkeyPressed);
    bool dismissed = false;
    HotkeySettingsView view(TestSupport::services(), QStringLiteral("Command + Shift + V"), SettingsView::hotkeyPresets(), {},
                            [&dismissed] { dismissed = true; });
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    TestSupport::LogCapture log;
    QTest::mouseClick(view.recorder(), Qt::LeftButton, {}, view.recorder()->rect().center());
    QVERIFY(view.recorder()->isRecording());
    // The log line confirms that the recorder is listening before any key is typed.
    QVERIFY(log.lines().contains(QStringLiteral("⚡️ [HotkeyRecorder] Event tap started")));

    // Shift+1 types "!": the recorder names the key by its unshifted label.
    const QStringList combination{QStringLiteral("Control_L"), QStringLiteral("Shift_L"), QStringLiteral("1")};
    // The same three keysyms are typed again after saving, this time to trigger the grab.
    m_client.type(combination);
    QTRY_COMPARE(view.selectedHotkey(), QStringLiteral("Control + Shift + 1"));
    QVERIFY(!view.recorder()->isRecording());

    // The PrimaryButton is Save: it stores the combination, registers it and then calls the
    // dismiss callback.
    QTest::mouseClick(view.findChild<PrimaryButton *>(), Qt::LeftButton);
    QVERIFY(dismissed);
    QCOMPARE(TestSupport::services().settings().load().hotkey, QStringLiteral("Control + Shift + 1"));

    m_client.type(combination);
    // The injected keys must settle before counting; one press shows that the saved combination is
    // grabbed.
    QVERIFY(m_client.settle());
    QTRY_COMPARE(presses.count(), 1);
}

// Recording takes nothing away: another application keeps receiving its key presses, and our own
// hotkey pressed meanwhile is recorded instead of firing.
void HotkeyRecorderX11Test::otherApplicationsKeepTheirKeysWhileRecording()
{
    QVERIFY2(m_client.isOpen(), "no X display");
    QSignalSpy presses(&TestSupport::services().hotkey(), &HotkeyService::hotkeyPressed);
    // Registered on the service directly, so the hotkey is grabbed before recording begins.
    TestSupport::services().hotkey().registerHotkey(QStringLiteral("Control + Shift + 1"));

    HotkeyRecorderView recorder(TestSupport::services());
    recorder.show();
    QVERIFY(QTest::qWaitForWindowExposed(&recorder));
    QSignalSpy recorded(&recorder, &HotkeyRecorderView::hotkeyRecorded);
    QTest::mouseClick(&recorder, Qt::LeftButton, {}, recorder.rect().center());
    QVERIFY(recorder.isRecording());

    XFocusWindow other;
    QVERIFY(other.showFocused());
    // Control+Shift+2 is not the registered hotkey, so it must both reach the other window and be
    // recorded.
    m_client.type({QStringLiteral("Control_L"), QStringLiteral("Shift_L"), QStringLiteral("2")});
    // Six events: a press and a release for each of the three keys.
    QCOMPARE(other.waitForKeyEvents(6).size(), 6);
    QTRY_COMPARE(recorded.size(), 1);
    QCOMPARE(recorded.at(0).at(0).toString(), QStringLiteral("Control + Shift + 2"));
    QVERIFY(!recorder.isRecording());

    const QStringList ownHotkey{QStringLiteral("Control_L"), QStringLiteral("Shift_L"), QStringLiteral("1")};
    // Recording stops after each combination, so it is started again before the registered hotkey
    // is typed.
    QTest::mouseClick(&recorder, Qt::LeftButton, {}, recorder.rect().center());
    m_client.type(ownHotkey);
    QTRY_COMPARE(recorded.size(), 2);
    QCOMPARE(recorded.at(1).at(0).toString(), QStringLiteral("Control + Shift + 1"));
    QVERIFY(m_client.settle());
    // No firing: while recording, the registered hotkey is captured instead of delivered.
    QCOMPARE(presses.count(), 0);

    // Recording over, the hotkey is ours again.
    m_client.type(ownHotkey);
    QVERIFY(m_client.settle());
    QTRY_COMPARE(presses.count(), 1);
}

void HotkeyRecorderX11Test::cleanupTestCase()
{
    // Releases the grab both cases left behind, so that later users of the shared services start
    // with no registered hotkey.
    TestSupport::services().hotkey().unregister();
}

ZELMIO_TEST_MAIN(HotkeyRecorderX11Test)
#include "tst_hotkeyrecorder_x11.moc"
