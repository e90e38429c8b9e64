/*
 * Builds two stacked rows, success above error. Each row is a container with bottom spacing around
 * a tinted RoundedPanel that holds a centred, wrapping label, and each row shows only while its
 * text is non-empty. Colours are set once in the constructor; setMessages() changes only text and
 * visibility.
 */
#include "views/LoginMessageRows.h"

#include "views/components/PlainLabel.h"
#include "views/components/RoundedPanel.h"
#include "views/components/Theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr int kInnerSpace = 12;
constexpr int kSpaceBelow = 16;
constexpr qreal kCornerRadius = 6;
constexpr float kTintOpacity = 0.1f;

} // namespace

LoginMessageRows::LoginMessageRows(QWidget *parent)
    : QWidget(parent)
    , m_success(makeRow())
    , m_error(makeRow())
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_success.container);
    layout->addWidget(m_error.container);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    colourRow(m_success, &Theme::success);
    colourRow(m_error, &Theme::danger);
    // Both texts start empty, so the whole widget is hidden until a message arrives.
    setMessages(QString(), QString());
}

LoginMessageRows::Row LoginMessageRows::makeRow()
{
    Row row;
    row.container = new QWidget(this);
    auto *outer = new QVBoxLayout(row.container);
    outer->setContentsMargins(0, 0, 0, kSpaceBelow);
    row.panel = new RoundedPanel(kCornerRadius, row.container);
    outer->addWidget(row.panel);
    auto *inner = new QVBoxLayout(row.panel);
    inner->setContentsMargins(kInnerSpace, kInnerSpace, kInnerSpace, kInnerSpace);
    row.label = plainLabel(QString(), Theme::font(14), {}, row.panel);
    row.label->setAlignment(Qt::AlignCenter);
    row.label->setWordWrap(true);
    // A long unbroken text is cut at the row's edge instead of widening the window.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    row.label->setSizePolicy(policy);
    inner->addWidget(row.label);
    return row;
}

void LoginMessageRows::setMessages(const QString &success, const QString &error)
{
    setRow(m_success, success);
    setRow(m_error, error);
    // A hidden widget takes no layout space, so with no messages the fields below move up and no
    // gap of 16 px is left.
    setVisible(!success.isEmpty() || !error.isEmpty());
}

void LoginMessageRows::setRow(const Row &row, const QString &text)
{
    row.label->setText(text);
    row.container->setVisible(!text.isEmpty());
}

void LoginMessageRows::colourRow(const Row &row, ThemeColor::Role role)
{
    // The fill is the role at 10 % opacity and the second colour is the role itself; the label
    // text uses the same role.
    row.panel->setColors(ThemeColor(role, kTintOpacity), role);
    Theme::setForeground(row.label, role);
}
