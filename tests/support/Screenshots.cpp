/*
 * Helpers for visual tests: they grab a widget into a PNG in the screenshot folder, wait until its
 * rendering stops changing, and probe images for colours.
 */
#include "support/Screenshots.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QPixmap>
#include <QWidget>

#include <cstdlib>

namespace TestSupport {

QImage saveScreenshot(QWidget *widget, const QString &name)
{
    const QImage image = widget->grab().toImage();
    image.save(QDir(TestEnvironment::screenshotDir()).filePath(name + QLatin1String(".png")));
    return image;
}

bool RenderingSettled::operator()()
{
    QImage now = m_widget->grab().toImage();
    // The first call only stores a frame and returns false, so at least two grabs are compared.
    const bool settled = !m_last.isNull() && now == m_last;
    m_last = std::move(now);
    return settled;
}

bool containsColor(const QImage &image, const QColor &color, int tolerance, const QRect &area)
{
    // After conversion to ARGB32, each scan line is an array of QRgb that the loop reads directly.
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    // An area partly outside the image is clipped to it, and a null area means the whole image.
    const QRect bounds = area.isNull() ? pixels.rect() : area.intersected(pixels.rect());
    const auto near = [tolerance](int a, int b) { return std::abs(a - b) <= tolerance; };
    for (int y = bounds.top(); y <= bounds.bottom(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(pixels.constScanLine(y));
        for (int x = bounds.left(); x <= bounds.right(); ++x) {
            const QRgb p = row[x];
            if (near(qRed(p), color.red()) && near(qGreen(p), color.green())
                && near(qBlue(p), color.blue()) && near(qAlpha(p), color.alpha()))
                return true;
        }
    }
    return false;
}

QColor pixelAt(const QImage &image, const QPoint &point)
{
    return image.pixelColor(point);
}

} // namespace TestSupport
