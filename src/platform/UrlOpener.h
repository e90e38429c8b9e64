#pragma once

#include <QUrl>

// Hands an address to the desktop to open (the default browser for web pages, the registered
// application for files). Tests hand a recorder instead, so that no browser ever starts.
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;


    // Returns at once; true when the desktop accepted the address.
    virtual bool open(const QUrl &url) = 0;

protected:
    UrlOpener() = default;
    UrlOpener(const UrlOpener &) = delete;
    UrlOpener &operator=(const UrlOpener &) = delete;
};
