/*
 * Stores the popup window's rectangle in QSettings as a map of four numbers and picks where the
 * popup first appears. The saved rectangle is used when it overlaps the available area of some
 * screen; otherwise a frame of the same size goes to the primary screen's bottom-right corner, 20
 * pixels in from the edges. A stored value that is not such a map counts as no value.
 */
#include "services/PopupFrameStore.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QVariantMap>

#include <algorithm>

namespace {

const QString kFrameKey = QStringLiteral("PopupWindowFrame");

std::optional<double> numberIn(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    bool ok = false;
    const double number = value.toDouble(&ok);
    const bool isNumber = value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Int
                          || value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Float;
    if (!isNumber || !ok)
        return std::nullopt;
    return number;
}

bool liesOnAScreen(const QRect &frame)
{
    const auto screens = QGuiApplication::screens();
    // Any overlap counts, so a frame partly off screen is still reused as saved.
    return std::any_of(screens.cbegin(), screens.cend(),
                       [&](const QScreen *screen) { return screen->availableGeometry().intersects(frame); });
}

QRect cornerFrame(const QSize &size)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // With no primary screen the frame is placed at the origin.
    if (!screen)
        return QRect(QPoint(0, 0), size);
    const QRect usable = screen->availableGeometry();
    // right() and bottom() are the last pixel, hence the +1. Example: a 1920×1080 area at the
    // origin and a 400×500 popup give x = 1919 + 1 − 400 − 20 = 1500 and y = 1079 + 1 − 500 − 20 =
    // 560.
    return QRect(QPoint(usable.right() + 1 - size.width() - 20, usable.bottom() + 1 - size.height() - 20), size);
}

} // namespace

std::optional<QRect> PopupFrameStore::load()
{
    const QVariant stored = QSettings().value(kFrameKey);
    if (stored.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = stored.toMap();
    const auto x = numberIn(map, QStringLiteral("x"));
    const auto y = numberIn(map, QStringLiteral("y"));
    const auto width = numberIn(map, QStringLiteral("width"));
    const auto height = numberIn(map, QStringLiteral("height"));
    if (!x || !y || !width || !height)
        return std::nullopt;
    // The numbers are stored as doubles, so each is rounded back to whole pixels.
    return QRect(qRound(*x), qRound(*y), qRound(*width), qRound(*height));
}

void PopupFrameStore::save(const QRect &frame)
{
    QSettings().setValue(kFrameKey, QVariantMap{{QStringLiteral("x"), double(frame.x())},
                                                {QStringLiteral("y"), double(frame.y())},
                                                {QStringLiteral("width"), double(frame.width())},
                                                {QStringLiteral("height"), double(frame.height())}});
}

QRect PopupFrameStore::initialFrame(const QSize &defaultSize)
{
    const std::optional<QRect> saved = load();
    if (!saved)
        return cornerFrame(defaultSize);
    // A frame saved on a screen that is no longer attached keeps its size but moves to the corner.
    return liesOnAScreen(*saved) ? *saved : cornerFrame(saved->size());
}
