/*
 * Builds the popup's top row: the title, a hidden Clear All button, and icon buttons for the
 * sidebar, settings, search, refresh and close, all pushed to the right by a stretch. Each
 * button's click is relayed as a separate header signal. setSidebarVisible keeps the title and the
 * sidebar toggle in step: the title shows only while the sidebar is hidden, and the arrow and
 * tooltip flip together.
 */
#include "views/PopupHeader.h"

#include "views/components/IconButton.h"
#include "views/components/PlainButton.h"
#include "views/components/PlainLabel.h"
#include "views/components/Theme.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {

// Every icon button gets this same frame value, while their glyph sizes range from 12 to 22.
constexpr int kIconFrame = 32;

IconButton *iconButton(const QString &symbol, int pixelSize, const QString &toolTip, QWidget *parent)
{
    auto *button = new IconButton(symbol, pixelSize, kIconFrame, parent);
    button->setToolTip(toolTip);
    return button;
}

} // namespace

PopupHeader::PopupHeader(QWidget *parent)
    : QWidget(parent)
    , m_title(plainLabel(QStringLiteral("Zelmio"), Theme::font(20, QFont::Bold), &Theme::accent, this))
    , m_clear(new PlainButton(this))
    , m_sidebar(iconButton(QStringLiteral("◀"), 12, hideSidebarToolTip(), this))
    , m_settings(iconButton(QStringLiteral("🔧"), 22, QStringLiteral("Settings"), this))
    , m_search(iconButton(QStringLiteral("🔍"), 15, QStringLiteral("Search (Ctrl+F)"), this))
    , m_refresh(iconButton(QStringLiteral("↻"), 18, QStringLiteral("Refresh"), this))
    , m_close(iconButton(QStringLiteral("✕"), 15, QStringLiteral("Close (Esc)"), this))
{
    auto *clearRow = new QHBoxLayout(m_clear);
    clearRow->setContentsMargins(8, 4, 8, 4);
    clearRow->setSpacing(4);
    // Clear All is made of two labels, a bin glyph and its text, laid out inside the button.
    for (const QString &text : {QStringLiteral("🗑"), QStringLiteral("Clear All")})
        clearRow->addWidget(m_clear->adopt(plainLabel(text, Theme::font(11), &Theme::secondaryText, m_clear)));
    m_clear->setPanel(4, &Theme::surface, QColor());
    // The button stays hidden until setClearButtonVisible(true) is called.
    m_clear->setVisible(false);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 8);
    row->addWidget(m_title);
    row->addStretch(1);
    // The buttons appear left to right in this order after the stretch: clear, sidebar, settings,
    // search, refresh, close.
    for (QWidget *button : {static_cast<QWidget *>(m_clear), static_cast<QWidget *>(m_sidebar),
                            static_cast<QWidget *>(m_settings), static_cast<QWidget *>(m_search),
                            static_cast<QWidget *>(m_refresh), static_cast<QWidget *>(m_close)})
        row->addWidget(button, 0, Qt::AlignVCenter);

    connect(m_clear, &PlainButton::clicked, this, &PopupHeader::clearClicked);
    connect(m_sidebar, &IconButton::clicked, this, &PopupHeader::sidebarClicked);
    connect(m_settings, &IconButton::clicked, this, &PopupHeader::settingsClicked);
    connect(m_search, &IconButton::clicked, this, &PopupHeader::searchClicked);
    connect(m_refresh, &IconButton::clicked, this, &PopupHeader::refreshClicked);
    connect(m_close, &IconButton::clicked, this, &PopupHeader::closeClicked);

    // The header starts in the sidebar-shown state. The initializers already set ◀ and its
    // tooltip, but this call is what hides the title.
    setSidebarVisible(true);
}

// The constructor and setSidebarVisible both take the two sidebar tooltips from here, so each text
// is defined once.
QString PopupHeader::hideSidebarToolTip()
{
    return QStringLiteral("Hide Sidebar");
}

QString PopupHeader::showSidebarToolTip()
{
    return QStringLiteral("Show Sidebar");
}

void PopupHeader::setSidebarVisible(bool visible)
{
    // With visible true the title hides and the button shows ◀ with "Hide Sidebar"; with false the
    // title shows and the button shows ▶ with "Show Sidebar".
    m_title->setVisible(!visible);
    m_sidebar->setText(visible ? QStringLiteral("◀") : QStringLiteral("▶"));
    m_sidebar->setToolTip(visible ? hideSidebarToolTip() : showSidebarToolTip());
}

void PopupHeader::setClearButtonVisible(bool visible)
{
    m_clear->setVisible(visible);
}
