/*
 * Returns the opener installed by setShared, else one DesktopUrlOpener made on first use and never
 * deleted.
 */
#include "platform/UrlOpener.h"

#include "platform/DesktopUrlOpener.h"

namespace {

UrlOpener *g_installed = nullptr;

} // namespace

UrlOpener &UrlOpener::shared()
{
    if (g_installed)
        return *g_installed;
    static DesktopUrlOpener *desktop = new DesktopUrlOpener;
    return *desktop;
}

void UrlOpener::setShared(UrlOpener *opener)
{
    g_installed = opener;
}
