#pragma once

#include "models/ClipboardEntry.h"
#include "views/components/ClipboardCardView.h"

#include <QDateTime>
#include <QListView>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>

class AppConfig;
class CardImageLoader;
class ClipboardCardDelegate;
class HttpClient;
class QVariantAnimation;

// The popup's card list: one painted history card per row of a model of ClipboardEntry values
// (the entry under `entryRole`, ClipboardItemModel::EntryRole by default), newest first as the model orders
// them, 6 px apart with 16 px at the sides and below. Rows are painted, never built as widgets,
// so thousands of entries cost only what is on screen; a row repaints alone on dataChanged.
//
// Hovering a card fades in its age chip and buttons (0.15 s). A click on a button or on the
// failed-upload badge emits that action only; a click anywhere else on the card emits
// copyRequested. Each signal carries the row's entry as it is at the click.
class ClipboardListView final : public QListView
{
    Q_OBJECT

public:
    // Card pictures come through `http` (see CardImageLoader).
    ClipboardListView(HttpClient &http, const AppConfig &config, QWidget *parent = nullptr);
    ~ClipboardListView() override;

    void setEntryRole(int role);
    // The clock of the age chips (UTC now by default); tests fix it.
    void setClock(std::function<QDateTime()> clock);
    // The hover fade's length (150 ms); 0 switches at once.
    void setHoverFadeDuration(int milliseconds) { m_fadeDuration = milliseconds; }

    // The text shown below the last card while the list is loading more ("Loading..."), or
    // nothing.
    void setFooterText(const std::optional<QString> &text);

    // Returns to the first card within 0.2 s (ease-out).
    void scrollToTop();

    CardImageLoader &images() { return *m_images; }
    ClipboardCardDelegate &cardDelegate() { return *m_delegate; }

    // Hit-testing in viewport coordinates: the row and the part of its card under `point`.
    struct Hit
    {
        QModelIndex index;
        ClipboardCardView::Target target = ClipboardCardView::Target::None;
    };
    Hit hitAt(const QPoint &point) const;
    // The part's rectangle in viewport coordinates (for tests and tooltips).
    QRect targetRect(const QModelIndex &index, ClipboardCardView::Target target) const;
    // The hover fade of a row, 0..1.
    qreal hoverOf(const QModelIndex &index) const;

    // A new list (the model was reset, as a refresh does) tries failed pictures again.
    void reset() override;
    void doItemsLayout() override;

Q_SIGNALS:
    void copyRequested(const ClipboardEntry &entry);
    void deleteRequested(const ClipboardEntry &entry);
    void editRequested(const ClipboardEntry &entry);
    void viewImageRequested(const ClipboardEntry &entry);
    void toggleBookmarkRequested(const ClipboardEntry &entry);
    void retryRequested(const ClipboardEntry &entry);

protected:
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;
    void updateGeometries() override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Fade
    {
        QPersistentModelIndex index;
        QVariantAnimation *animation = nullptr;
        qreal value = 0;
    };

    void hoverAt(const QPoint &point);
    void hoverUnderPointer();
    void setHovered(const QModelIndex &index);
    void fadeTo(const QModelIndex &index, qreal target);
    void dispatch(const Hit &hit);
    void onImageReady(const QString &key);
    void tickSpinner();
    int footerHeight() const;
    int contentBottom() const;
    int wideRowWidth() const;
    bool rowsExceedAt(int rowWidth, int limit) const;
    void updateScrollBarPolicy(int extra);

    CardImageLoader *m_images;
    ClipboardCardDelegate *m_delegate;
    QPersistentModelIndex m_hovered;
    QList<Fade> m_fades; // the hovered row and rows still fading out; a handful at most
    int m_fadeDuration = 150;
    bool m_hoverAfterLayout = false;
    qreal m_carriedHover = 0;
    QPersistentModelIndex m_pressedIndex;
    ClipboardCardView::Target m_pressedTarget = ClipboardCardView::Target::None;
    std::optional<QString> m_footerText;
    QTimer m_spinnerTimer;
    int m_spinnerStep = 0;
    QPointer<QVariantAnimation> m_scrollAnimation;
    bool m_rowsLaidOut = false;
    int m_rowsHeight = 0;  // the rows' bottom in contents coordinates, from the last layout
    int m_layoutWidth = -1; // the viewport width the rows were last laid out at
};
