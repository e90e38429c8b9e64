/*
 * Builds a row of two equal-width PlainButtons, each holding a title label over a fixed bar, and
 * forwards each button's click to its own signal. The selected tab is set at construction and has
 * no setter, which is why LoginView builds one LoginTabRow per screen. styleTabs() colours the
 * title and bar of both tabs from that choice.
 */
#include "views/LoginTabRow.h"

#include "views/components/PlainButton.h"
#include "views/components/PlainLabel.h"
#include "views/components/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr int kTitlePixels = 18;
constexpr int kTitleToBar = 8;
constexpr QSize kBarSize{60, 3};

} // namespace

LoginTabRow::LoginTabRow(Tab selected, QWidget *parent)
    : QWidget(parent)
    , m_selected(selected)
    , m_login(makeTab(QStringLiteral("Login")))
    , m_register(makeTab(QStringLiteral("Register")))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Equal stretch and Expanding width give each tab exactly half the row.
    layout->addWidget(m_login.button, 1);
    layout->addWidget(m_register.button, 1);
    // The selected tab's button is disabled, so clicking it emits nothing; only the other tab can
    // raise a signal.
    m_login.button->setEnabled(selected != Tab::Login);
    m_register.button->setEnabled(selected != Tab::Register);
    connect(m_login.button, &PlainButton::clicked, this, &LoginTabRow::loginClicked);
    connect(m_register.button, &PlainButton::clicked, this, &LoginTabRow::registerClicked);
    styleTabs();
}

LoginTabRow::TabParts LoginTabRow::makeTab(const QString &title)
{
    TabParts parts;
    parts.button = new PlainButton(this);
    auto *column = new QVBoxLayout(parts.button);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kTitleToBar);
    parts.title = parts.button->adopt(plainLabel(title, Theme::font(kTitlePixels), {}, parts.button));
    parts.title->setAlignment(Qt::AlignCenter);
    parts.bar = parts.button->adopt(new QWidget(parts.button));
    // The bar has a fixed size whether selected or not, so both tabs keep the same height and the
    // title does not shift when the selection changes.
    parts.bar->setFixedSize(kBarSize);
    column->addWidget(parts.title, 0, Qt::AlignHCenter);
    column->addWidget(parts.bar, 0, Qt::AlignHCenter);
    parts.button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return parts;
}

void LoginTabRow::styleTabs()
{
    // Each pair holds a copy of TabParts, which only carries pointers, so styling through it
    // reaches the real widgets.
    for (const auto &[parts, tab] : {std::pair{m_login, Tab::Login}, {m_register, Tab::Register}}) {
        const bool selected = tab == m_selected;
        parts.title->setFont(Theme::font(kTitlePixels, selected ? QFont::DemiBold : QFont::Normal));
        Theme::setForeground(parts.title, selected ? &Theme::accent : &Theme::secondaryText);
        if (selected)
            Theme::setBackground(parts.bar, &Theme::accent);
        else
            parts.bar->setAutoFillBackground(false);
    }
}

PlainButton *LoginTabRow::button(Tab tab) const
{
    // Any tab other than Login yields the Register button.
    return tab == Tab::Login ? m_login.button : m_register.button;
}
