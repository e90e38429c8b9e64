#pragma once

#include "models/ClipboardEntry.h"

#include <QDateTime>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

class QPainter;
struct Theme;

// One history card, laid out for a width and painted with QPainter, so that the list can show
// thousands of entries without a widget per row (ClipboardCardDelegate paints it, the list routes
// clicks and tooltips through hitTest).
//
// A text entry shows its content as plain text in at most two lines; an image entry its picture
// (at most 100 px tall) or a "Loading..." placeholder. Badges: "Uploading..." or the failed
// badge that retries (top-left, overlapping the corner), "thumbnail" on a thumbnail picture,
// "Downloading..." (bottom-right). The age chip (bottom-left) and the buttons (bottom-right)
// fade in while hovered. Coordinates are relative to the card's top-left corner; the upload
// badge reaches 4 px above and to the left of it.
class ClipboardCardView final
{
public:
    enum class Target {
        None,
        Body,           // copy
        Retry,          // the failed-upload badge
        ViewImage,
        Edit,
        Delete,
        ToggleBookmark,
    };

    // What a paint needs besides the entry: the hover fade (0 = outside, 1 = hovered), the
    // picture when it is resolved, the clock for the age chip and the spinner's turn (0..1).
    struct PaintState
    {
        qreal hover = 0;
        const QImage *image = nullptr;
        QDateTime now;
        qreal spinnerPhase = 0;
    };

    static constexpr qreal kPadding = 12;
    static constexpr qreal kCornerRadius = 8;
    static constexpr qreal kTextMinHeight = 34;
    static constexpr qreal kImageMaxHeight = 100;
    static constexpr qreal kBadgeOverhang = 4;

    // Lays the card out for `entry` at `width`; `imageSize` is the resolved picture's size (its
    // aspect ratio sets the picture's height), or nothing while the placeholder shows.
    ClipboardCardView(const ClipboardEntry &entry, qreal width,
                      std::optional<QSize> imageSize = std::nullopt);

    static bool isImage(const ClipboardEntry &entry) { return entry.contentType == u"image"; }
    // The height of the card at `width`; cheap (no text layout), called for every row.
    static qreal heightFor(const ClipboardEntry &entry, qreal width, std::optional<QSize> imageSize);
    // The width the image content has at a card width: the largest picture the card draws.
    static qreal contentWidth(qreal cardWidth) { return std::max<qreal>(1, cardWidth - 2 * kPadding); }

    QSizeF size() const { return m_size; }
    void paint(QPainter &painter, const Theme &theme, const PaintState &state) const;

    // Which part of the card takes a click at `point`; None outside the card and its badge.
    Target hitTest(const QPointF &point) const;
    // The tooltip of a target ("Edit", "Click to Retry Upload", ...), empty for the body.
    static QString toolTip(Target target);
    // The part's rectangle (for tooltips and tests); empty when the card has no such part.
    QRectF rectOf(Target target) const;

    bool showsThumbnailBadge() const;
    bool showsPlaceholder(const PaintState &state) const { return isImage(m_entry) && !state.image; }
    enum class UploadBadge { None, Uploading, Failed };
    UploadBadge uploadBadge() const;
    bool showsDownloadBadge() const { return m_entry.isDownloadingOriginal; }
    // The label of the bookmark button: "❤" when bookmarked, else "♡".
    QString bookmarkLabel() const;
    QString ageText(const QDateTime &now) const;

private:
    struct Button
    {
        Target target;
        QString label;
        int fontSize;
        QRectF rect;
    };

    void layOutButtons();
    void layOutBadges();
    void paintBackground(QPainter &painter, const Theme &theme, qreal hover) const;
    void paintText(QPainter &painter, const Theme &theme) const;
    void paintImage(QPainter &painter, const Theme &theme, const PaintState &state) const;
    void paintUploadBadge(QPainter &painter, const Theme &theme) const;
    void paintAgeChip(QPainter &painter, const PaintState &state) const;
    void paintButtons(QPainter &painter, const Theme &theme, qreal hover) const;
    void paintDownloadBadge(QPainter &painter, const PaintState &state) const;

    ClipboardEntry m_entry;
    QSizeF m_size;
    QRectF m_contentRect;
    QRectF m_uploadBadgeRect;
    QRectF m_downloadBadgeRect;
    QList<Button> m_buttons;
};
