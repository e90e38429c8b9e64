/*
 * Wraps a frameless QLineEdit in a rounded panel that draws the surface and border. It forwards
 * the user's edits as a signal and accepts text from code only when that text differs from what is
 * shown.
 */
#include "views/LoginTextField.h"

#include "views/components/Theme.h"

#include <QHBoxLayout>
#include <QLineEdit>

namespace {

constexpr int kInnerSpace = 16;
constexpr qreal kCornerRadius = 6;

} // namespace

LoginTextField::LoginTextField(const QString &placeholder, Kind kind, QWidget *parent)
    : RoundedPanel(kCornerRadius, parent)
    , m_edit(new QLineEdit(this))
{
    m_edit->setFrame(false);
    m_edit->setPlaceholderText(placeholder);
    m_edit->setFont(Theme::font(16));
    // Secret fields hide their characters with the line edit's password echo mode.
    m_edit->setEchoMode(kind == Kind::Secret ? QLineEdit::Password : QLineEdit::Normal);
    m_edit->setTextMargins(0, 0, 0, 0);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(kInnerSpace, kInnerSpace, kInnerSpace, kInnerSpace);
    layout->addWidget(m_edit);
    // Focusing the panel puts the cursor in the line edit.
    setFocusProxy(m_edit);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // textEdited fires only for user input, so setText() from the model never echoes back to the
    // model.
    connect(m_edit, &QLineEdit::textEdited, this, &LoginTextField::edited);
    setColors(&Theme::surface, &Theme::border);
    // The field draws only its text on the panel.
    Theme::styleTextField(m_edit, Qt::transparent);
}

void LoginTextField::setText(const QString &text)
{
    // Setting identical text would reset the cursor and selection, so an update equal to the
    // current text is skipped.
    if (m_edit->text() != text)
        m_edit->setText(text);
}

void LoginTextField::setLargeCentredText()
{
    m_edit->setFont(Theme::font(20));
    m_edit->setAlignment(Qt::AlignCenter);
}
