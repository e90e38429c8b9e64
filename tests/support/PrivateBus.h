#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A D-Bus session bus of the test's own (a dbus-daemon with no services to start), so that
// stand-ins of desktop services on it meet nobody else's, and nothing the desktop would start
// on demand answers instead of them.
class PrivateBus final
{
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    // Empty when the daemon did not start.
    QString address() const { return m_address; }
    // Makes it the session bus of this process (before anything connects to one).
    void becomeSessionBus() const;

private:
    QTemporaryDir m_folder;
    QProcess m_daemon;
    QString m_address;
};
