#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;
class X11Connection;

// Tells when any client of the session's X server takes a selection ("PRIMARY", ...), through
// XFixes selection events on a connection of our own read in the main loop. A compositor that
// bridges its own clipboard to XWayland takes the X11 selection a moment after a Wayland client
// set it: this is how that moment is seen.
class X11SelectionWatch final : public QObject
{
    Q_OBJECT

public:
    // nullptr when there is no X server to watch or it lacks XFixes.
    static std::unique_ptr<X11SelectionWatch> create(const char *selection);
    ~X11SelectionWatch() override;

    // How often the selection has been taken since the watch began.
    quint64 takenCount() const { return m_takenCount; }

Q_SIGNALS:
    void taken();

private:
    X11SelectionWatch(std::unique_ptr<X11Connection> connection, int xfixesEventBase);
    void readEvents();

    std::unique_ptr<X11Connection> m_connection;
    QSocketNotifier *m_notifier = nullptr;
    int m_xfixesEventBase = 0;
    quint64 m_takenCount = 0;
};
