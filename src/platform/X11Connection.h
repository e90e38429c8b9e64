#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

struct _XDisplay;

// A connection of our own to the X server that the application's windows live on. The hotkey
// grab, the paste keystroke and the trust check each keep their own, so none of them can disturb
// Qt's connection (its event queue, its error handling).
class X11Connection final
{
public:
    // Opens the connection; nullptr when the application does not run on X11 or the display
    // cannot be opened, with the reason in `error`.
    static std::unique_ptr<X11Connection> open(QString *error);
    // The display Qt's connection went to (a -display argument wins over DISPLAY), for the
    // connections of our own that are opened through xcb.
    static QByteArray qtDisplayName();

    ~X11Connection();
    X11Connection(const X11Connection &) = delete;
    X11Connection &operator=(const X11Connection &) = delete;

    _XDisplay *display() const { return m_display; }
    bool hasXTest() const;

private:
    explicit X11Connection(_XDisplay *display);

    _XDisplay *m_display;
};
