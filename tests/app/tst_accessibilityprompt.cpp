#include "app/AccessibilityPrompt.h"
#include "support/FakeAccessibility.h"
#include "support/LogCapture.h"
#include "support/TestMain.h"

#include <QSettings>

class AccessibilityPromptTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void prompt_data();
    void prompt();
    void atMostTwoPromptsUntilGranted();
};

void AccessibilityPromptTest::prompt_data()
{
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("dontShow");
    QTest::addColumn<bool>("openSettings"); // the answer, when the dialog shows
    QTest::addColumn<bool>("tick");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<int>("countAfter");
    QTest::addColumn<bool>("dontShowAfter");

    QTest::newRow("trusted resets") << true << 2 << true << false << false << false << 0 << false;
    QTest::newRow("first prompt, later") << false << 0 << false << false << false << true << 1 << false;
    QTest::newRow("second prompt, open") << false << 1 << false << true << false << true << 2 << false;
    QTest::newRow("max reached") << false << 2 << false << false << false << false << 2 << false;
    QTest::newRow("dont show") << false << 0 << true << false << false << false << 0 << true;
    QTest::newRow("tick and later") << false << 0 << false << false << true << true << 1 << true;
    QTest::newRow("tick and open") << false << 0 << false << true << true << true << 1 << true;
}

void AccessibilityPromptTest::prompt()
{
    QFETCH(bool, trusted);
    QFETCH(int, count);
    QFETCH(bool, dontShow);
    QFETCH(bool, openSettings);
    QFETCH(bool, tick);
    QFETCH(bool, shown);
    QFETCH(int, countAfter);
    QFETCH(bool, dontShowAfter);

    QSettings settings;
    settings.setValue(QStringLiteral("accessibilityPromptCount"), count);
    settings.setValue(QStringLiteral("dontShowAccessibilityPrompt"), dontShow);
    TestSupport::FakeAccessibility accessibility;
    accessibility.trusted = trusted;
    QList<QUrl> opened;
    AccessibilityPrompt prompt(accessibility, [&opened](const QUrl &url) { opened << url; });
    AccessibilityPrompt::setNextAnswer(AccessibilityPrompt::Answer{openSettings, tick});

    TestSupport::LogCapture log;
    prompt.checkAccessibilityPermission();
    AccessibilityPrompt::setNextAnswer(std::nullopt);

    QCOMPARE(log.anyContains(QStringLiteral("showAccessibilityPermissionDialog - running modal")), shown);
    settings.sync();
    QCOMPARE(QSettings().value(QStringLiteral("accessibilityPromptCount")).toInt(), countAfter);
    QCOMPARE(QSettings().value(QStringLiteral("dontShowAccessibilityPrompt")).toBool(), dontShowAfter);
    const bool openedSettings = shown && openSettings;
    QCOMPARE(opened.size(), openedSettings ? 1 : 0);
    QCOMPARE(accessibility.promptRequests, openedSettings ? 1 : 0);
    QVERIFY(log.contains(QStringLiteral("⚡️ [AppDelegate] checkAccessibilityPermission - trusted: ")
                         + (trusted ? QStringLiteral("true") : QStringLiteral("false"))));
}

void AccessibilityPromptTest::atMostTwoPromptsUntilGranted()
{
    QSettings().clear();
    TestSupport::FakeAccessibility accessibility;
    AccessibilityPrompt prompt(accessibility, [](const QUrl &) {});
    TestSupport::LogCapture log;
    for (int start = 0; start < 3; ++start) {
        AccessibilityPrompt::setNextAnswer(AccessibilityPrompt::Answer{});
        prompt.checkAccessibilityPermission();
    }
    AccessibilityPrompt::setNextAnswer(std::nullopt);
    QVERIFY(log.contains(QStringLiteral("⚡️ [AppDelegate] checkAccessibilityPermission - showing dialog (count: 0)")));
    QVERIFY(log.contains(QStringLiteral("⚡️ [AppDelegate] checkAccessibilityPermission - showing dialog (count: 1)")));
    QVERIFY(log.contains(QStringLiteral("⚡️ [AppDelegate] checkAccessibilityPermission - max prompts reached (2)")));

    accessibility.trusted = true;
    prompt.checkAccessibilityPermission();
    accessibility.trusted = false;
    AccessibilityPrompt::setNextAnswer(AccessibilityPrompt::Answer{});
    log.clear();
    prompt.checkAccessibilityPermission(); // a later loss starts the two prompts anew
    QVERIFY(log.contains(QStringLiteral("⚡️ [AppDelegate] checkAccessibilityPermission - showing dialog (count: 0)")));
}

ZELMIO_TEST_MAIN(AccessibilityPromptTest)
#include "tst_accessibilityprompt.moc"
