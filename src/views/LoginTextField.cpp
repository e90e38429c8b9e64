#include "views/LoginTextField.h"

#include "views/components/Theme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPalette>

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
    m_edit->setEchoMode(kind == Kind::Secret ? QLineEdit::Password : QLineEdit::Normal);
    m_edit->setTextMargins(0, 0, 0, 0);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(kInnerSpace, kInnerSpace, kInnerSpace, kInnerSpace);
    layout->addWidget(m_edit);
    setFocusProxy(m_edit);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_edit, &QLineEdit::textEdited, this, &LoginTextField::edited);
    applyTheme();
}

void LoginTextField::setText(const QString &text)
{
    if (m_edit->text() != text)
        m_edit->setText(text);
}

void LoginTextField::setLargeCentredText()
{
    m_edit->setFont(Theme::font(20));
    m_edit->setAlignment(Qt::AlignCenter);
}

void LoginTextField::applyTheme()
{
    const Theme theme = Theme::current();
    setColors(theme.surface, theme.border);
    // The field draws only its text on the panel: a clear base, themed text and placeholder.
    QPalette palette = m_edit->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, theme.primaryText);
    palette.setColor(QPalette::PlaceholderText, theme.secondaryText);
    palette.setColor(QPalette::Highlight, theme.accent);
    palette.setColor(QPalette::HighlightedText, theme.windowBackground);
    m_edit->setPalette(palette);
}
