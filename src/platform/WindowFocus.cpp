#include "platform/WindowFocus.h"

#include "platform/X11WindowFocus.h"

#include <QGuiApplication>

namespace {

WindowFocus *g_installed = nullptr;

// Where no window system can be asked (the offscreen platform), nothing is known or handed.
class NoWindowFocus final : public WindowFocus
{
public:
    quint64 activeWindow() override { return 0; }
    bool activate(quint64) override { return false; }
};

WindowFocus *createDefault()
{
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        if (auto *x11 = X11WindowFocus::create())
            return x11;
    }
    return new NoWindowFocus;
}

} // namespace

WindowFocus &WindowFocus::shared()
{
    if (g_installed)
        return *g_installed;
    // Created on first use, after the QGuiApplication exists; lives for the whole process.
    static WindowFocus *system = createDefault();
    return *system;
}

void WindowFocus::setShared(WindowFocus *focus)
{
    g_installed = focus;
}
