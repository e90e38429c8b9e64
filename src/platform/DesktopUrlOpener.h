#pragma once

#include "platform/UrlOpener.h"

// QDesktopServices::openUrl: xdg-open or the desktop portal under the hood.
class DesktopUrlOpener final : public UrlOpener
{
public:
    bool open(const QUrl &url) override;
};
