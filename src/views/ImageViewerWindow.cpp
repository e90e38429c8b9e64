#include "views/ImageViewerWindow.h"

#include "platform/Compositor.h"
#include "views/components/ModalLoop.h"
#include "views/components/RoundedBox.h"
#include "views/components/ScreenFit.h"
#include "views/ImageViewerPanel.h"
#include "views/ImageViewerView.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

constexpr RoundedBox::Style kBoxStyle{.shadowOpacity = 0.5};

// The margin for the box's shadow comes and goes with the compositing manager: the window
// grows or shrinks by it, and so does its smallest size (a 400 × 300 box).
void followShadowMargin(ImageViewerPanel *panel, ImageViewerView *view)
{
    const QSize before = view->minimumSize();
    view->setMinimumSize(RoundedBox::outerSize({400, 300}, kBoxStyle));
    panel->setMinimumSize(view->minimumSize());
    panel->resize(ScreenFit::bounded(panel->size() + view->minimumSize() - before, panel));
}

void runImageViewer(const QByteArray &imageData, const QString &title, Pasteboard &pasteboard)
{
    QPointer<ImageViewerPanel> panel = new ImageViewerPanel;
    auto *view = new ImageViewerView(imageData, title, pasteboard, panel);
    panel->setContent(view);
    // The 800 × 600 box, with room around it for its shadow, as far as the screen has room.
    panel->resize(ScreenFit::bounded(RoundedBox::outerSize({800, 600}, kBoxStyle)));
    ScreenFit::centre(panel);
    QObject::connect(&Compositor::shared(), &Compositor::runningChanged, panel,
                     [panel = panel.data(), view] { followShadowMargin(panel, view); });
    ModalLoop::run(panel);
    if (panel) {
        panel->close();
        panel->deleteLater();
    }
}

} // namespace

void showImageViewer(const QByteArray &imageData, const QString &title, Pasteboard &pasteboard)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [imageData, title, &pasteboard] { runImageViewer(imageData, title, pasteboard); },
        Qt::QueuedConnection);
}
