#include "views/ImageViewerWindow.h"

#include "app/ModalLoop.h"
#include "views/ImageViewerPanel.h"
#include "views/ImageViewerView.h"
#include "views/components/RoundedBox.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

namespace {

void runImageViewer(const QByteArray &imageData, const QString &title)
{
    QPointer<ImageViewerPanel> panel = new ImageViewerPanel;
    auto *view = new ImageViewerView(imageData, title, panel);
    panel->setContent(view);
    // The 800 × 600 box, with room around it for its shadow.
    panel->resize(RoundedBox::outerSize({800, 600}, {.shadowOpacity = 0.5}));
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        panel->move(screen->availableGeometry().center() - panel->rect().center());
    ModalLoop::run(panel);
    if (panel) {
        panel->close();
        panel->deleteLater();
    }
}

} // namespace

void showImageViewer(const QByteArray &imageData, const QString &title)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [imageData, title] { runImageViewer(imageData, title); }, Qt::QueuedConnection);
}
