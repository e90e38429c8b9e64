/*
 * Builds the popup's sidebar as one column of padded sections and keeps it in step with the view
 * model. The constructor builds the sections top to bottom, connects the view model's change
 * signals to the update methods, then calls each update once so the widgets show the current state
 * before any signal arrives. Filter and category clicks call selectCategory on the view model; the
 * sidebar only redraws when the view model reports the new selection back. Category rows are
 * rebuilt only when the list of ids and names really changes.
 */
#include "views/PopupSidebar.h"

#include "viewmodels/BackgroundTask.h"
#include "viewmodels/MainViewModel.h"
#include "views/components/CategoryRow.h"
#include "views/components/NavButton.h"
#include "views/components/PlainLabel.h"
#include "views/components/TextButton.h"
#include "views/components/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRadialGradient>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kAll = QStringLiteral("all");
const QString kBookmarked = QStringLiteral("bookmarked");
const QString kDrafts = QStringLiteral("drafts");

// The drafts count: 9 px bold white digits on a danger-coloured capsule, padded 5 x 2.
class CountBadge final : public QLabel
{
public:
    explicit CountBadge(QWidget *parent)
        : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
        setFont(Theme::font(9, QFont::Bold));
        setAlignment(Qt::AlignCenter);
        setContentsMargins(5, 2, 5, 2);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        Theme::setForeground(this, Qt::white);
    }

protected:
    // Draws the danger-coloured capsule first and then lets QLabel draw the digits over it.
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect());
        QPainterPath capsule;
        // A corner radius of half the height gives fully round ends whatever the text width.
        capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
        painter.fillPath(capsule, Theme::current().danger);
        // The painter is ended before QLabel::paintEvent, which opens its own painter on the same
        // widget.
        painter.end();
        QLabel::paintEvent(event);
    }
};

// The connection dot: a filled circle of 8 px with a glow of its own colour at 60 %, fading
// out over 4 px. The widget is wide enough for the glow on both sides and as tall as the row
// gives it, so the glow never makes the status line taller. It is painted here rather than by
// a graphics effect: an effect renders through Qt's pixmap cache, whose upkeep timer then
// wakes the hidden app 30 and 40 s after each show.
class StatusDot final : public QWidget
{
public:
    static constexpr int kDiameter = 8;
    static constexpr int kGlow = 4;

    explicit StatusDot(QWidget *parent)
        : QWidget(parent)
    {
        // Worked numbers: 8 + 2 × 4 = 16 px wide, so the 8 px dot sits in the middle with 4 px of
        // glow on each side.
        setFixedWidth(kDiameter + 2 * kGlow);
        setMinimumHeight(kDiameter);
        // Ignored vertical policy with an 8 px minimum lets the row choose the height instead of
        // the widget's size hint.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
    }

    void setColor(const QColor &color)
    {
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QPointF centre = QRectF(rect()).center();
        const qreal radius = kDiameter / 2.0;
        const qreal reach = radius + kGlow;

        // A blurred disc: full strength under the dot, then a soft fall to nothing.
        QRadialGradient glow(centre, reach);
        // Scales the glow's 60 % alpha by a strength; at(0.45) gives an alpha of 0.27.
        const auto at = [this](qreal strength) {
            QColor color = m_color;
            color.setAlphaF(float(0.6 * strength));
            return color;
        };
        glow.setColorAt(0.0, at(1.0));
        // With radius 4 and reach 8 the stops fall at 0.5, 0.625, 0.75, 0.875 and 1.0, one per
        // pixel past the dot's edge, with alphas 0.6, 0.27, 0.12, 0.036 and 0.
        glow.setColorAt(radius / reach, at(1.0));
        glow.setColorAt((radius + 1) / reach, at(0.45));
        glow.setColorAt((radius + 2) / reach, at(0.2));
        glow.setColorAt((radius + 3) / reach, at(0.06));
        glow.setColorAt(1.0, at(0.0));
        painter.setBrush(glow);
        painter.drawEllipse(centre, reach, reach);

        // The solid dot is drawn last so it covers the inner, full-strength part of the glow.
        painter.setBrush(m_color);
        painter.drawEllipse(centre, radius, radius);
    }

private:
    QColor m_color;
};

TextButton *symbolButton(const QString &symbol, int pixelSize, const QString &toolTip, QWidget *parent)
{
    auto *button = new TextButton(symbol, parent);
    button->setFont(Theme::font(pixelSize));
    // An empty tooltip is skipped, so the button gets no tooltip at all.
    if (!toolTip.isEmpty())
        button->setToolTip(toolTip);
    return button;
}

// Wraps a widget in a holder whose zero-spacing layout adds only the given margins around it.
QWidget *padded(QWidget *content, const QMargins &margins, QWidget *parent)
{
    auto *holder = new QWidget(parent);
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(margins);
    layout->setSpacing(0);
    layout->addWidget(content);
    return holder;
}

} // namespace

PopupSidebar::PopupSidebar(MainViewModel &viewModel, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
{
    setFixedWidth(kWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Each divider is kept in m_dividers so colourParts can give it the border colour afterwards.
    auto divider = [this](const QMargins &margins) {
        auto *line = new QWidget(this);
        line->setFixedHeight(1);
        m_dividers.append(line);
        return padded(line, margins, this);
    };

    column->addWidget(makeTitle());
    column->addWidget(makeFilters());
    column->addWidget(divider(QMargins(12, 15, 12, 15)));
    column->addWidget(makeCategoriesHeader());
    // Stretch factor 1 gives the category list all spare height, which keeps the status line at
    // the bottom.
    column->addWidget(makeCategoryList(), 1);
    column->addWidget(divider(QMargins(12, 0, 12, 0)));
    column->addWidget(makeStatusLine());

    connect(&m_viewModel, &MainViewModel::selectedCategoryChanged, this, &PopupSidebar::updateSelection);
    connect(&m_viewModel, &MainViewModel::categoriesChanged, this, &PopupSidebar::rebuildCategoryRows);
    connect(&m_viewModel, &MainViewModel::draftCountChanged, this, &PopupSidebar::updateDrafts);
    connect(&m_viewModel, &MainViewModel::wsStatusChanged, this, &PopupSidebar::updateStatus);
    connect(&m_viewModel, &MainViewModel::wsStatusColorChanged, this, &PopupSidebar::updateStatus);

    // The initial update calls run after all parts exist, since each one writes into widgets made
    // above.
    rebuildCategoryRows();
    updateDrafts();
    updateStatus();
    colourParts();
}

QWidget *PopupSidebar::makeTitle()
{
    m_title = plainLabel(QStringLiteral("Zelmio"), Theme::font(22, QFont::Bold), &Theme::accent, this);
    return padded(m_title, QMargins(12, 16, 12, 20), this);
}

QWidget *PopupSidebar::makeFilters()
{
    auto *group = new QWidget(this);
    auto *layout = new QVBoxLayout(group);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->setSpacing(4);

    m_all = new NavButton(QStringLiteral("All"), group);
    m_important = new NavButton(QStringLiteral("Important"), group);
    connect(m_all, &NavButton::clicked, this, [this] { m_viewModel.selectCategory(kAll); });
    connect(m_important, &NavButton::clicked, this, [this] { m_viewModel.selectCategory(kBookmarked); });

    m_draftsRow = new QWidget(group);
    auto *draftsLayout = new QHBoxLayout(m_draftsRow);
    draftsLayout->setContentsMargins(0, 0, 0, 0);
    m_drafts = new NavButton(QStringLiteral("Drafts"), m_draftsRow);
    m_badge = new CountBadge(m_draftsRow);
    // The Drafts button takes the row's spare width; the badge keeps its fixed size at the right
    // end.
    draftsLayout->addWidget(m_drafts, 1);
    draftsLayout->addWidget(m_badge);
    connect(m_drafts, &NavButton::clicked, this, [this] { m_viewModel.selectCategory(kDrafts); });

    layout->addWidget(m_all);
    layout->addWidget(m_important);
    layout->addWidget(m_draftsRow);
    return group;
}

QWidget *PopupSidebar::makeCategoriesHeader()
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(12, 0, 12, 10);
    m_categoriesCaption = plainLabel(QStringLiteral("Categories"), Theme::font(11, QFont::Bold), &Theme::secondaryText, header);
    m_addCategory = symbolButton(QStringLiteral("+"), 16, QStringLiteral("Add Category"), header);
    m_refreshCategories = symbolButton(QStringLiteral("↻"), 14, QStringLiteral("Refresh"), header);
    row->addWidget(m_categoriesCaption);
    row->addStretch(1);
    row->addWidget(m_addCategory);
    row->addWidget(m_refreshCategories);

    connect(m_addCategory, &TextButton::clicked, this, &PopupSidebar::newCategoryRequested);
    // The refresh only starts the load; the rows change later, when the view model emits
    // categoriesChanged.
    connect(m_refreshCategories, &TextButton::clicked, this,
            [this] { BackgroundTask::start(m_viewModel.loadCategories(), QStringLiteral("loading the categories")); });
    return header;
}

QWidget *PopupSidebar::makeCategoryList()
{
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With the viewport and the rows holder both unfilled, the sidebar's own background shows
    // behind the rows.
    scroll->viewport()->setAutoFillBackground(false);

    m_rowsHolder = new QWidget(scroll);
    m_rowsLayout = new QVBoxLayout(m_rowsHolder);
    m_rowsLayout->setContentsMargins(12, 0, 12, 0);
    m_rowsLayout->setSpacing(2);
    // This trailing stretch keeps the rows packed at the top; rebuildCategoryRows inserts every
    // row just before it.
    m_rowsLayout->addStretch(1);
    scroll->setWidget(m_rowsHolder);
    m_rowsHolder->setAutoFillBackground(false); // setWidget turned it on; the sidebar shows through
    return scroll;
}

QWidget *PopupSidebar::makeStatusLine()
{
    auto *line = new QWidget(this);
    auto *row = new QHBoxLayout(line);
    // The dot's glow lies in the margin before it and in the spacing after it.
    row->setContentsMargins(12 - StatusDot::kGlow, 12, 12, 12);
    row->setSpacing(0);
    m_dot = new StatusDot(line);
    m_status = plainLabel(QString(), Theme::font(11), &Theme::secondaryText, line);
    m_reconnect = symbolButton(QStringLiteral("↻"), 12, QStringLiteral("Reconnect"), line);
    row->addWidget(m_dot);
    // The 4 px spacing plus the dot's other 4 px of glow leave 8 px between the visible dot and
    // the text.
    row->addSpacing(8 - StatusDot::kGlow);
    row->addWidget(m_status);
    row->addStretch(1);
    row->addSpacing(8);
    row->addWidget(m_reconnect);
    connect(m_reconnect, &TextButton::clicked, &m_viewModel, &MainViewModel::reconnectLiveEvents);
    return line;
}

void PopupSidebar::rebuildCategoryRows()
{
    const QList<Category> categories = m_viewModel.categories();
    // With four iterators, std::equal is false when the lengths differ, so adding or removing a
    // category always rebuilds. Only id and name are compared; two categories that match the rows
    // in order and in both fields keep the existing rows.
    const bool unchanged = std::equal(categories.cbegin(), categories.cend(), m_rows.cbegin(), m_rows.cend(),
                                      [](const Category &category, const CategoryRow *row) {
                                          return category.id == row->category().id
                                                 && category.name == row->category().name;
                                      });
    if (unchanged) {
        // With the rows kept, only the highlight needs refreshing, since the selected category may
        // have changed.
        updateSelection();
        return;
    }
    // A row may be the sender of the click that changed the list: let it finish first.
    for (CategoryRow *row : std::as_const(m_rows)) {
        // Hidden and taken out of the layout at once so the old row neither shows nor takes space
        // until it is deleted.
        row->hide();
        m_rowsLayout->removeWidget(row);
        row->deleteLater();
    }
    m_rows.clear();
    for (const Category &category : categories) {
        auto *row = new CategoryRow(category, m_rowsHolder);
        // Worked example: with two rows already placed the layout holds three items, so count() -
        // 1 = 2 puts the new row before the stretch.
        m_rowsLayout->insertWidget(m_rowsLayout->count() - 1, row);
        m_rows.append(row);
        // The name and the category are copied into the lambdas, since the loop variable does not
        // outlive this iteration.
        const QString name = category.name;
        connect(row, &CategoryRow::selectClicked, this, [this, name] { m_viewModel.selectCategory(name); });
        connect(row, &CategoryRow::deleteClicked, this,
                [this, category] { Q_EMIT deleteCategoryRequested(category); });
    }
    updateSelection();
}

void PopupSidebar::updateSelection()
{
    // A category named like a filter key selects that filter too; both then show as selected.
    const QString selected = m_viewModel.selectedCategory();
    m_all->setSelected(selected == kAll);
    m_important->setSelected(selected == kBookmarked);
    m_drafts->setSelected(selected == kDrafts);
    for (CategoryRow *row : std::as_const(m_rows))
        row->setSelected(row->category().name == selected);
}

void PopupSidebar::updateDrafts()
{
    const int count = m_viewModel.draftCount();
    // A count of zero hides the whole row, button and badge together.
    m_draftsRow->setVisible(count >= 1);
    // The text is updated even while hidden, so the badge is correct when the row shows again.
    m_badge->setText(QString::number(count));
}

void PopupSidebar::updateStatus()
{
    m_status->setText(m_viewModel.wsStatus());
    // m_dot is stored as a plain QWidget; makeStatusLine creates it as a StatusDot, which this
    // cast relies on.
    static_cast<StatusDot *>(m_dot)->setColor(m_viewModel.wsStatusColor());
}

void PopupSidebar::colourParts()
{
    // Theme member pointers are passed instead of colours, which lets the parts follow later theme
    // changes.
    m_addCategory->setTextColor(&Theme::accent);
    m_refreshCategories->setTextColor(&Theme::accent);
    m_reconnect->setTextColor(&Theme::secondaryText);
    for (QWidget *line : std::as_const(m_dividers))
        Theme::setBackground(line, &Theme::border);
}
