#pragma once

#include <QIcon>
#include <QIconEngine>

#include <optional>

// The tray's picture, worked out when something first draws or measures it: the desktop's
// themed "edit-paste" icon when it has one, otherwise the application's own icon drawn at each
// tray size. Looking the theme up and drawing the picture is the costliest thing the tray does;
// made lazily it no longer stands between the start and the first window, and where no tray
// ever shows the icon it is never done.
class TrayIconEngine final : public QIconEngine
{
public:
    TrayIconEngine() = default;

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override;
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QIconEngine *clone() const override;
    QString key() const override;
    // A themed picture keeps its name, which a D-Bus tray host uses to draw the theme's icon itself.
    QString iconName() override;
    bool isNull() override;

    // Whether the picture has been worked out yet.
    bool isResolved() const { return m_icon.has_value(); }

private:
    const QIcon &icon();

    std::optional<QIcon> m_icon;
};
