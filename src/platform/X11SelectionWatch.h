#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;
class X11Connection;

// Tells the next time any client of the session's X server takes a selection ("PRIMARY", ...),
// through XFixes selection events on a connection of our own read in the main loop; then it
// stops listening, since PRIMARY changes with every piece of text the user selects. A compositor
// that bridges its own clipboard to XWayland takes the X11 selection a moment after a Wayland
// client set it: this is how that moment is seen.
class X11SelectionWatch final : public QObject
{
    Q_OBJECT

public:
    // nullptr when there is no X server to watch or it lacks XFixes.
    static std::unique_ptr<X11SelectionWatch> create(const char *selection);
    ~X11SelectionWatch() override;

    // Whether a client has taken the selection since the watch began.
    bool wasTaken() const { return m_taken; }

Q_SIGNALS:
    // Emitted once.
    void taken();

private:
    X11SelectionWatch(std::unique_ptr<X11Connection> connection, int xfixesEventBase);
    void readEvents();

    std::unique_ptr<X11Connection> m_connection;
    QSocketNotifier *m_notifier = nullptr;
    int m_xfixesEventBase = 0;
    bool m_taken = false;
};
