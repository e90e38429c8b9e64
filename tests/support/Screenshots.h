#pragma once

#include <QColor>
#include <QImage>
#include <QString>

class QWidget;

namespace TestSupport {

// Renders `widget` (QWidget::grab) and writes it as "<name>.png" into the screenshot folder, so
// a person can look at every window in both themes. Returns the rendered image.
QImage saveScreenshot(QWidget *widget, const QString &name);

// A condition for QTRY_VERIFY before a screenshot: true once `widget` renders the same twice in a
// row, with the event loop run in between, so that its delayed layouts and repaints have happened.
class RenderingSettled final
{
public:
    explicit RenderingSettled(QWidget *widget) : m_widget(widget) {}
    bool operator()();

private:
    QWidget *m_widget;
    QImage m_last;
};

// True when some pixel of `image` (inside `area`, default all) is within `tolerance` of `color`
// on every channel, alpha included. Text is antialiased; its stems still hold exact pixels.
bool containsColor(const QImage &image, const QColor &color, int tolerance = 6,
                   const QRect &area = QRect());

// The pixel at `point` as a colour, for exact background samples.
QColor pixelAt(const QImage &image, const QPoint &point);

} // namespace TestSupport
