/*
 * Drives the text editing sheet with Qt Test: each case builds an EditTextSheet from a starting
 * text plus save and cancel callbacks, types or pastes into its editor, clicks a button found by
 * its caption and checks what the callbacks received. The save cases cover edits, typed line
 * breaks, an emptied text and break and space characters that must come back unchanged. Other
 * cases check focus after showing, the bounded size of a very long text, plain-text paste and dark
 * and light screenshots. They also cover the blocking runModal form, which is driven from
 * zero-delay timers because runModal only returns once a button ends its loop.
 */
#include "support/Screenshots.h"
#include "support/TestMain.h"
#include "views/components/ModalLoop.h"
#include "views/components/ThemeManager.h"
#include "views/EditTextSheet.h"
#include "views/FocusableTextEditor.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

namespace {

// Searches every descendant push button of root for an exact caption match and returns the first
// one, or nullptr when no caption matches.
QPushButton *button(QWidget *root, const QString &text)
{
    for (QPushButton *candidate : root->findChildren<QPushButton *>()) {
        if (candidate->text() == text)
            return candidate;
    }
    return nullptr;
}

// Finds the sheet that runModal shows in a top-level window of its own; hidden windows are
// skipped, so once the sheet has closed this returns nullptr.
EditTextSheet *shownSheet()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        if (auto *sheet = window->findChild<EditTextSheet *>())
            return sheet;
    }
    return nullptr;
}

} // namespace

class EditTextSheetTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void saveHandsOnTheCurrentText_data();
    void saveHandsOnTheCurrentText();
    void unchangedTextComesBackAsItWas_data();
    void unchangedTextComesBackAsItWas();
    void cancelSavesNothing();
    void editorTakesTheFocusAfterAppearing();
    void longTextScrollsInsideABoundedBox();
    void pastedStyledTextArrivesPlain();
    void modalPanelEndsWithEitherButton();
    void screenshots_data();
    void screenshots();
};

void EditTextSheetTest::saveHandsOnTheCurrentText_data()
{
    QTest::addColumn<QString>("typed"); // keys typed at the end; "<clear>" deletes everything
    QTest::addColumn<QString>("saved");
    // Each row starts from "clipboard text" with the cursor at the end, so the expected save is
    // that text followed by what was typed, e.g. " and more" gives "clipboard text and more".
    QTest::newRow("edited") << " and more" << "clipboard text and more";
    QTest::newRow("line break typed") << "\n2nd" << "clipboard text\n2nd";
    // Select-all and Delete must save the empty string, not skip the save.
    QTest::newRow("emptied") << "<clear>" << "";
    // Typing nothing still saves once and hands back the untouched text.
    QTest::newRow("unchanged") << "" << "clipboard text";
}

void EditTextSheetTest::saveHandsOnTheCurrentText()
{
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    // Collects every saved text so the test can check that the callback fired exactly once.
    QStringList saves;
    int cancels = 0;
    EditTextSheet sheet(QStringLiteral("clipboard text"), [&saves](const QString &text) { saves << text; },
                        [&cancels] { ++cancels; });
    FocusableTextEditor *editor = sheet.editor();
    // The cursor starts before the text (see the focus test, where "!" lands first), so it is
    // moved to the end before typing.
    editor->moveCursor(QTextCursor::End);
    if (typed == QLatin1String("<clear>")) {
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Delete);
    } else if (typed.contains(u'\n')) {
        const QStringList lines = typed.split(u'\n');
        QTest::keyClicks(editor, lines.at(0));
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClicks(editor, lines.at(1));
    } else {
        QTest::keyClicks(editor, typed);
    }
    // The save callback must run within the click, because the comparison follows at once.
    QTest::mouseClick(button(&sheet, QStringLiteral("Save")), Qt::LeftButton);
    QCOMPARE(saves, QStringList{saved});
    QCOMPARE(cancels, 0);
}

void EditTextSheetTest::unchangedTextComesBackAsItWas_data()
{
    QTest::addColumn<QString>("text");
    // Saved without edits, each row must come back character for character: "\r\n" and "\r" stay
    // as they are, trailing breaks are kept, and the no-break space and U+2028 are not turned into
    // ordinary spaces or breaks.
    QTest::newRow("windows line breaks") << QStringLiteral("first\r\nsecond\r\n");
    QTest::newRow("old mac line breaks") << QStringLiteral("first\rsecond");
    QTest::newRow("tabs and a trailing break") << QStringLiteral("a\tb\n\n");
    QTest::newRow("no-break space") << QStringLiteral("1\u00A0000");
    QTest::newRow("line separator") << QStringLiteral("one\u2028two");
}

void EditTextSheetTest::unchangedTextComesBackAsItWas()
{
    QFETCH(QString, text);
    QStringList saves;
    EditTextSheet sheet(text, [&saves](const QString &saved) { saves << saved; }, [] {});
    QTest::mouseClick(button(&sheet, QStringLiteral("Save")), Qt::LeftButton);
    QCOMPARE(saves, QStringList{text});

    // Edited, the text keeps the Windows line breaks it came with.
    if (text.contains(QLatin1String("\r\n"))) {
        // Only the Windows-break row gets here: typing "third" at the end must give
        // "first\r\nsecond\r\nthird".
        sheet.editor()->moveCursor(QTextCursor::End);
        QTest::keyClicks(sheet.editor(), QStringLiteral("third"));
        QTest::mouseClick(button(&sheet, QStringLiteral("Save")), Qt::LeftButton);
        QCOMPARE(saves.last(), text + QStringLiteral("third"));
    }
}

void EditTextSheetTest::cancelSavesNothing()
{
    QStringList saves;
    int cancels = 0;
    EditTextSheet sheet(QStringLiteral("text"), [&saves](const QString &text) { saves << text; },
                        [&cancels] { ++cancels; });
    // Text is typed first, so Cancel is tested with pending edits rather than on an untouched
    // text.
    QTest::keyClicks(sheet.editor(), QStringLiteral("typed"));
    QTest::mouseClick(button(&sheet, QStringLiteral("Cancel")), Qt::LeftButton);
    QCOMPARE(cancels, 1);
    QVERIFY(saves.isEmpty());
}

void EditTextSheetTest::editorTakesTheFocusAfterAppearing()
{
    // Empty callbacks are enough because no button is clicked here.
    EditTextSheet sheet(QStringLiteral("text"), {}, {});
    // A zero delay lets the deferred focus request run on the next event-loop turn.
    sheet.setFocusDelay(std::chrono::milliseconds(0));
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    QTRY_VERIFY(!sheet.editor()->shouldFocus()); // the request was carried out
    QVERIFY(sheet.editor()->hasFocus());
    // Typing goes into the text without a click.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("!"));
    // The cursor sits at position 0 after focusing, so "!" goes in before the text.
    QCOMPARE(sheet.text(), QStringLiteral("!text"));
}

void EditTextSheetTest::longTextScrollsInsideABoundedBox()
{
    // Ten thousand long lines make the content far taller and wider than any window, so the
    // editor's size must come from the sheet, not from the text.
    QStringList lines;
    for (int i = 0; i < 10000; ++i)
        lines << QStringLiteral("line %1 with a rather long tail of words that wraps at the edge of the box").arg(i);
    EditTextSheet sheet(lines.join(u'\n'), {}, {});
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    FocusableTextEditor *editor = sheet.editor();
    // The editor stays between 180 and 300 pixels high whatever the length, wraps instead of
    // scrolling sideways and scrolls vertically.
    QVERIFY(editor->height() <= 300);
    QVERIFY(editor->height() >= 180);
    QVERIFY(editor->verticalScrollBar()->isVisible());
    QVERIFY(!editor->horizontalScrollBar()->isVisible());
    QCOMPARE(editor->verticalScrollBar()->value(), 0); // shows the beginning
    // The whole text is kept, none of it cut to fit the box.
    QCOMPARE(sheet.text().size(), lines.join(u'\n').size());
}

void EditTextSheetTest::pastedStyledTextArrivesPlain()
{
    // QClipboard::setMimeData takes ownership of the object, so it is not deleted here.
    auto *styled = new QMimeData;
    styled->setHtml(QStringLiteral("<b>bold</b> <i>words</i>"));
    // Both forms carry the same words, so the text check alone cannot tell them apart; the bold
    // check below does.
    styled->setText(QStringLiteral("bold words"));
    QApplication::clipboard()->setMimeData(styled);
    EditTextSheet sheet(QString(), {}, {});
    sheet.editor()->paste();
    QCOMPARE(sheet.text(), QStringLiteral("bold words"));
    QTextCursor cursor(sheet.editor()->document());
    // Position 1 lies inside "bold", the part that was bold in the HTML; its format must not have
    // bold weight.
    cursor.setPosition(1);
    QVERIFY(cursor.charFormat().fontWeight() != QFont::Bold);
}

void EditTextSheetTest::modalPanelEndsWithEitherButton()
{
    // Saved: the loop ends, the panel closes and the edited text comes back.
    bool blocksTheOthers = false;
    // runModal blocks until a button ends its loop, so the interaction is queued on a zero-delay
    // timer that fires from inside that loop.
    QTimer::singleShot(0, this, [&blocksTheOthers] {
        EditTextSheet *sheet = shownSheet();
        QVERIFY(sheet);
        // Exactly one modal loop runs while the sheet is open.
        QCOMPARE(ModalLoop::depth(), 1);
        // Kept in a flag and checked after runModal returns, in the test function itself.
        blocksTheOthers = QApplication::activeModalWidget() == sheet->window();
        sheet->editor()->moveCursor(QTextCursor::End);
        QTest::keyClicks(sheet->editor(), QStringLiteral(" edited"));
        QTest::mouseClick(button(sheet, QStringLiteral("Save")), Qt::LeftButton);
    });
    // A save returns the edited text in the optional: "original" plus " edited".
    QCOMPARE(EditTextSheet::runModal(QStringLiteral("original"), std::chrono::milliseconds(0)),
             std::optional<QString>(QStringLiteral("original edited")));
    QCOMPARE(ModalLoop::depth(), 0);
    QVERIFY(!shownSheet());
    // The popup behind took no input while the editor was open.
    QVERIFY(blocksTheOthers);

    QTimer::singleShot(0, this, [] {
        EditTextSheet *sheet = shownSheet();
        QVERIFY(sheet);
        QTest::mouseClick(button(sheet, QStringLiteral("Cancel")), Qt::LeftButton);
    });
    // Cancel returns std::nullopt, which stays distinct from saving an empty text.
    QCOMPARE(EditTextSheet::runModal(QStringLiteral("original")), std::nullopt);
    QCOMPARE(ModalLoop::depth(), 0);
    QVERIFY(!shownSheet());
}

void EditTextSheetTest::screenshots_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("dark") << true;
    QTest::newRow("light") << false;
}

void EditTextSheetTest::screenshots()
{
    QFETCH(bool, dark);
    // The theme mode is global state and is set before the sheet is built.
    ThemeManager::shared().setIsDarkMode(dark);
    EditTextSheet sheet(QStringLiteral("Meeting notes:\n- ship the update prompt\n- review the image viewer\n\n"
                                       "https://example.com/agenda"),
                        {}, {});
    // adjustSize gives the sheet its preferred size, which the width check below then pins down.
    sheet.adjustSize();
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    QCOMPARE(sheet.width(), 450 + 2 * 20); // the box and its shadow margin
    const QImage image = TestSupport::saveScreenshot(&sheet, dark ? QStringLiteral("edit_text_dark")
                                                                  : QStringLiteral("edit_text_light"));
    // Each check looks for a fixed background colour of the chosen theme somewhere in the captured
    // image.
    QVERIFY(TestSupport::containsColor(image, dark ? QColor(0x1E, 0x1E, 0x2E) : QColor(Qt::white)));
    QVERIFY(TestSupport::containsColor(image, dark ? QColor(0x2A, 0x2A, 0x3C) : QColor(0xF5, 0xF5, 0xF5)));
}

// The macro supplies the test's main function; the moc include is needed because this Q_OBJECT
// class is declared in the .cpp file.
ZELMIO_TEST_MAIN(EditTextSheetTest)
#include "tst_edittextsheet.moc"
