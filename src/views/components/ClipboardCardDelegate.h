#pragma once

#include "views/components/ClipboardCardView.h"

#include <QDateTime>
#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

#include <functional>

class CardImageLoader;

// Paints one history card per row of a list of ClipboardEntry values (read from `entryRole`),
// with the list's insets: 16 px left and right, 6 px above each card. The hover fade of each row,
// the clock of the age chip and the spinner's turn come from the list.
class ClipboardCardDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int kSideInset = 16;
    static constexpr int kCardSpacing = 6;

    explicit ClipboardCardDelegate(CardImageLoader *images, QObject *parent = nullptr);

    void setEntryRole(int role) { m_entryRole = role; }
    int entryRole() const { return m_entryRole; }
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    void setHoverLookup(std::function<qreal(const QModelIndex &)> lookup) { m_hover = std::move(lookup); }
    void setSpinnerPhase(qreal phase) { m_spinnerPhase = phase; }
    // The width of every row (the list's viewport): image rows take their height from it.
    void setRowWidth(int width) { m_rowWidth = width; }
    // True when a paint since the last call drew a spinner (the list then keeps it turning).
    bool takePaintedSpinner() { return std::exchange(m_paintedSpinner, false); }

    std::optional<ClipboardEntry> entryAt(const QModelIndex &index) const;
    // The card of a row laid out in `rowRect`, and where its top-left corner lies.
    ClipboardCardView cardFor(const ClipboardEntry &entry, const QRect &rowRect) const;
    static QPointF cardOrigin(const QRect &rowRect);
    // The key under which the row's picture is cached, or empty for rows without one.
    static QString imageKeyOf(const ClipboardEntry &entry);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The height of the row at `rowWidth`, its spacing above the card included.
    int rowHeight(const QModelIndex &index, int rowWidth) const;

private:
    std::optional<QSize> imageSizeOf(const ClipboardEntry &entry) const;

    CardImageLoader *m_images;
    int m_entryRole = Qt::UserRole + 1;
    std::function<QDateTime()> m_clock;
    std::function<qreal(const QModelIndex &)> m_hover;
    qreal m_spinnerPhase = 0;
    int m_rowWidth = 0;
    mutable bool m_paintedSpinner = false;
};
