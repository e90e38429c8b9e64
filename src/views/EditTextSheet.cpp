/*
 * Builds the content of the clipboard text editor window and runs it as a modal panel. The
 * constructor fills the editor and records the incoming text twice: once as given and once as the
 * editor reads it back. text() compares against the second form to decide between handing back the
 * untouched original or the edited text with its line breaks adjusted. Both buttons only call the
 * stored callbacks; runModal supplies callbacks that stop the modal loop and close the panel.
 */
#include "views/EditTextSheet.h"

#include "views/components/KeyablePanel.h"
#include "views/components/LinkButton.h"
#include "views/components/ModalLoop.h"
#include "views/components/PlainLabel.h"
#include "views/components/PrimaryButton.h"
#include "views/components/RoundedBox.h"
#include "views/components/RoundedClip.h"
#include "views/components/ScreenFit.h"
#include "views/components/Theme.h"
#include "views/FocusableTextEditor.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kPadding = 20;
constexpr int kEditorMinHeight = 180;
constexpr int kEditorMaxHeight = 300;

RoundedBox::Style boxStyle()
{
    return {.accentBorder = true, .borderOpacity = 0.6, .borderWidth = 2, .shadowOpacity = 0.5};
}

} // namespace

EditTextSheet::EditTextSheet(const QString &text, std::function<void(const QString &)> onSave,
                             std::function<void()> onCancel, QWidget *parent)
    : QWidget(parent)
    , m_onSave(std::move(onSave))
    , m_onCancel(std::move(onCancel))
{
    RoundedBox::prepareWindow(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *box = new RoundedBox(boxStyle(), this);
    box->setHolder(box, {kBoxWidth, 0});
    outer->addWidget(box);

    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding); // inside the shadow margin
    column->setSpacing(0);

    column->addWidget(plainLabel(QStringLiteral("Edit clipboard content:"), Theme::font(14, QFont::DemiBold),
                                 &Theme::secondaryText, box));
    column->addSpacing(10);

    m_editor = new FocusableTextEditor(box);
    m_editor->setPlainText(text);
    // Both forms are kept. m_originalShown is read back after setPlainText, so an unedited editor
    // compares equal to it even where the editor changed separators, and m_original is what text()
    // then returns.
    m_original = text;
    m_originalShown = editorText();
    m_editor->setMinimumHeight(kEditorMinHeight);
    m_editor->setMaximumHeight(kEditorMaxHeight);
    m_editor->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *clip = new RoundedClip(m_editor, 8);
    clip->setOutline(ThemeColor(&Theme::accent, 0.5), 2);
    column->addWidget(m_editor);
    column->addSpacing(20);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    buttons->addStretch();
    auto *cancel = new LinkButton(QStringLiteral("Cancel"), box);
    auto *save = new PrimaryButton(QStringLiteral("Save"), box);
    buttons->addWidget(cancel, 0, Qt::AlignVCenter);
    buttons->addSpacing(10);
    buttons->addWidget(save, 0, Qt::AlignVCenter);
    column->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, [this] {
        if (m_onCancel)
            m_onCancel();
    });
    connect(save, &QPushButton::clicked, this, [this] {
        if (m_onSave)
            m_onSave(this->text());
    });
}

QString EditTextSheet::text() const
{
    // The editor keeps its own line breaks; a text nobody touched goes back exactly as it came,
    // and an edited one keeps the Windows line breaks it had.
    QString edited = editorText();
    if (edited == m_originalShown)
        return m_original;
    // All bare line feeds are widened only when the original held at least one CRLF. An edited
    // "a\nc" from an original "a\r\nb" is returned as "a\r\nc"; without a CRLF in the original the
    // editor's "\n" stays.
    if (m_original.contains(QLatin1String("\r\n")))
        edited.replace(u'\n', QLatin1String("\r\n"));
    return edited;
}

QString EditTextSheet::editorText() const
{
    // The raw text keeps no-break spaces and line separators, which the plain text turns into
    // spaces and line breaks.
    QString raw = m_editor->document()->toRawText();
    // Blocks of the document are separated by U+2029 in the raw text. Two lines "a" and "b" come
    // back as "a", U+2029, "b" and leave here as "a\nb".
    raw.replace(QChar::ParagraphSeparator, u'\n');
    return raw;
}

void EditTextSheet::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The timer uses the editor as its context, so it is dropped if the editor is gone first.
    // requestFocus then waits one more event-loop turn before focusing.
    QTimer::singleShot(m_focusDelay, m_editor, &FocusableTextEditor::requestFocus);
}

std::optional<QString> EditTextSheet::runModal(const QString &text, std::chrono::milliseconds focusDelay)
{
    KeyablePanel panel;
    panel.setFloating(true);
    std::optional<QString> saved;
    // The callbacks capture panel and saved by reference, so they must only run while
    // ModalLoop::run below has not returned.
    const auto finish = [&panel] {
        ModalLoop::stop();
        panel.close();
    };
    auto *sheet = new EditTextSheet(
        text,
        [&saved, finish](const QString &edited) {
            // saved is set before finish(), so the value is in place when the loop stops. Cancel
            // calls finish alone and leaves saved empty.
            saved = edited;
            finish();
        },
        finish);
    sheet->setFocusDelay(focusDelay);
    panel.setContent(sheet);
    panel.adjustSize();
    ScreenFit::centre(&panel);
    ModalLoop::run(&panel);
    return saved;
}
