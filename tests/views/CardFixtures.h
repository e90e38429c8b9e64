#pragma once

#include "models/ClipboardEntry.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QTimeZone>

// Entries, pictures and a plain item model for the card and list tests.
namespace CardFixtures {

inline constexpr int kEntryRole = Qt::UserRole + 1;

inline QDateTime fixedNow()
{
    return QDateTime(QDate(2026, 12, 16), QTime(12, 0), Qt::UTC);
}

// A picture with a gradient and a diagonal, so scaled versions are recognisable.
inline QImage samplePicture(int width, int height, QColor color = QColor(0x3A, 0x86, 0xFF))
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, color);
    gradient.setColorAt(1, color.darker(250));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(QPen(Qt::white, std::max(1, width / 40)));
    painter.drawLine(0, height - 1, width - 1, 0);
    return image;
}

inline QByteArray pngBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

inline QString pngBase64(const QImage &image)
{
    return QString::fromLatin1(pngBytes(image).toBase64());
}

inline ClipboardEntry textEntry(const QString &id, const QString &text, int minutesAgo = 5)
{
    ClipboardEntry entry;
    entry.id = id;
    entry.contentType = QStringLiteral("text");
    entry.content = text;
    entry.createdAt = fixedNow().addSecs(-60 * minutesAgo);
    entry.isThumbnail = false;
    return entry;
}

inline ClipboardEntry imageEntry(const QString &id, const std::optional<QString> &displayData,
                                 int minutesAgo = 90)
{
    ClipboardEntry entry;
    entry.id = id;
    entry.contentType = QStringLiteral("image");
    entry.displayImageData = displayData;
    entry.createdAt = fixedNow().addSecs(-60 * minutesAgo);
    entry.isThumbnail = false;
    return entry;
}

inline void append(QStandardItemModel &model, const ClipboardEntry &entry)
{
    auto *item = new QStandardItem;
    item->setData(QVariant::fromValue(entry), kEntryRole);
    model.appendRow(item);
}

// Entries compare by id, so QStandardItem would take a changed entry for the same value and
// drop it: the role is cleared first, then set (two dataChanged signals).
inline void replace(QStandardItemModel &model, int row, const ClipboardEntry &entry)
{
    model.itemFromIndex(model.index(row, 0))->setData(QVariant(), kEntryRole);
    model.setData(model.index(row, 0), QVariant::fromValue(entry), kEntryRole);
}

} // namespace CardFixtures
