#include "platform/Compositor.h"

#include "platform/X11Compositor.h"

#include <QGuiApplication>

namespace {

Compositor *g_installed = nullptr;

// Platforms other than X11 (Wayland, the offscreen platform of the widget tests) always
// composite their windows.
class AlwaysCompositing final : public Compositor
{
public:
    bool isRunning() const override { return true; }
};

Compositor *createDefault()
{
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        if (auto *x11 = X11Compositor::create())
            return x11;
    }
    return new AlwaysCompositing;
}

} // namespace

Compositor &Compositor::shared()
{
    if (g_installed)
        return *g_installed;
    // Created on first use, after the QGuiApplication exists; lives for the whole process.
    static Compositor *system = createDefault();
    return *system;
}

void Compositor::setShared(Compositor *compositor)
{
    g_installed = compositor;
}
