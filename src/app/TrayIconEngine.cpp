/*
 * An icon engine that resolves its picture lazily on first use. It takes the theme's "edit-paste"
 * icon when the theme has one; otherwise it uses the bundled vector picture drawn at six square
 * sizes. Every paint, pixmap, size and name query is passed on to that one cached QIcon.
 */
#include "app/TrayIconEngine.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace {

// The application's own icon, drawn from its vector picture at each tray size, so that even
// a small tray shows it sharp.
QIcon applicationIcon()
{
    QSvgRenderer renderer(QStringLiteral(":/app.zelmio.Zelmio.svg"));
    QIcon icon;
    // Each size is drawn on a transparent pixmap, so areas the vector picture leaves empty stay
    // see-through in the tray.
    for (int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter, QRectF(pixmap.rect()));
        // The painter is ended before the pixmap is added, so its drawing is finished when the
        // icon takes it.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

const QIcon &TrayIconEngine::icon()
{
    // m_icon is never cleared here, so the theme is consulted only once for each engine.
    if (!m_icon) {
        const QIcon themed = QIcon::fromTheme(QStringLiteral("edit-paste"));
        m_icon = themed.isNull() ? applicationIcon() : themed;
    }
    return *m_icon;
}

void TrayIconEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state)
{
    icon().paint(painter, rect, Qt::AlignCenter, mode, state);
}

QPixmap TrayIconEngine::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    return icon().pixmap(size, mode, state);
}

QPixmap TrayIconEngine::scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale)
{
    return icon().pixmap(size, scale, mode, state);
}

QSize TrayIconEngine::actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    return icon().actualSize(size, mode, state);
}

QList<QSize> TrayIconEngine::availableSizes(QIcon::Mode mode, QIcon::State state)
{
    return icon().availableSizes(mode, state);
}

QIconEngine *TrayIconEngine::clone() const
{
    auto *copy = new TrayIconEngine;
    // The copy shares any picture already resolved; if none was resolved, it resolves on its own
    // first use.
    copy->m_icon = m_icon;
    return copy;
}

QString TrayIconEngine::key() const
{
    return QStringLiteral("TrayIconEngine");
}

QString TrayIconEngine::iconName()
{
    // This is the theme name for a themed icon and empty for the drawn one.
    return icon().name();
}

// A tray picture always exists, themed or drawn: answering this needs neither.
bool TrayIconEngine::isNull()
{
    return false;
}
