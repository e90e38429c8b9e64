#pragma once

#include <QUrl>

// Hands an address to the desktop to open (the default browser for web pages, the registered
// application for files). Every component reaches the same instance through UrlOpener::shared();
// tests install a recorder with UrlOpener::setShared() so that no browser ever starts, and
// restore the desktop's by passing nullptr.
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;

    static UrlOpener &shared();
    static void setShared(UrlOpener *opener);

    // Returns at once; true when the desktop accepted the address.
    virtual bool open(const QUrl &url) = 0;

protected:
    UrlOpener() = default;
    UrlOpener(const UrlOpener &) = delete;
    UrlOpener &operator=(const UrlOpener &) = delete;
};
