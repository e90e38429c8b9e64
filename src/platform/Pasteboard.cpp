#include "platform/Pasteboard.h"

#include "platform/SystemPasteboard.h"

namespace {

Pasteboard *g_installed = nullptr;

} // namespace

Pasteboard &Pasteboard::general()
{
    if (g_installed)
        return *g_installed;
    // Created on first use, after the QGuiApplication exists; lives for the whole process.
    static SystemPasteboard *system = new SystemPasteboard;
    return *system;
}

void Pasteboard::setGeneral(Pasteboard *pasteboard)
{
    g_installed = pasteboard;
}
