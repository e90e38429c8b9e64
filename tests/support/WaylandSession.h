#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class WaylandConnection;

namespace TestSupport {

// The headless sway a Wayland suite runs in (tests/support/wayland-session, which ctest puts in
// front of every suite added with PLATFORM wayland): its IPC, the native clients of the tests
// (wl-copy, wl-paste, a native Qt field) and the compositor's health. Every process it starts
// runs with the session's addresses and is ended when the session object goes.
class WaylandSession final
{
public:
    WaylandSession();
    ~WaylandSession();

    // True inside wayland-session (WAYLAND_DISPLAY and SWAYSOCK set, sway and wl-clipboard
    // installed) with the `programs` a suite also starts installed. A suite that needs it fails
    // under CI without it, and skips elsewhere:
    //   if (!WaylandSession::isAvailable()) ZELMIO_SKIP_OR_FAIL(WaylandSession::whyUnavailable())
    static bool isAvailable(const QStringList &programs = {});
    // What is missing for that; empty when nothing is.
    static QString whyUnavailable(const QStringList &programs = {});

    // swaymsg with `arguments`; its standard output, or nullopt when it failed or took longer.
    static std::optional<QByteArray> swaymsg(const QStringList &arguments, int timeoutMs = 5000);
    // How long `swaymsg -t get_version` took to answer; -1 when it did not within `timeoutMs`.
    static qint64 versionAnswerMs(int timeoutMs = 5000);
    // The app id (native) or X11 class of the window that has the keyboard focus; empty when
    // none has it.
    static QString focusedAppId();

    // wl-copy in the foreground: owns the clipboard with `bytes` of `mimeType` until another
    // client copies or the session ends. False when it did not start. `primary` owns the
    // primary selection instead.
    bool wlCopy(const QByteArray &bytes, const QString &mimeType = QStringLiteral("text/plain;charset=utf-8"),
                bool primary = false);
    // wl-paste of the clipboard's `mimeType` (--no-newline); nullopt when it failed. These wait
    // with the loop turning, so an offer of this process's own is served meanwhile.
    // `primary` reads the primary selection instead.
    static std::optional<QByteArray> wlPaste(const QString &mimeType = QStringLiteral("text/plain;charset=utf-8"),
                                             int timeoutMs = 5000, bool primary = false);

    // A process of the tests' own as a native Wayland client (QT_QPA_PLATFORM=wayland), kept
    // until the session ends; nullptr when it did not start.
    QProcess *startNative(const QString &program, const QStringList &arguments = {});
    // An X11 client on the session's XWayland server, kept the same way.
    QProcess *startOnXWayland(const QString &program, const QStringList &arguments = {});
    // Waits until the focused window's app id is `appId`.
    static bool waitForFocus(const QString &appId, int timeoutMs = 10000);

    // Sends a request the compositor cannot accept (a bind of a global it never offered): it
    // closes `connection`, as it closes the connection of a client that goes wrong. Keep what
    // it returns (the client's side of that request) until the loss has been seen.
    [[nodiscard]] static std::shared_ptr<void> provokeProtocolError(WaylandConnection &connection);

private:
    QProcess *start(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment);
    QProcess *keep(std::unique_ptr<QProcess> process);

    std::vector<std::unique_ptr<QProcess>> m_processes;
};

} // namespace TestSupport

// Ends a test function (or initTestCase) that cannot run here: a failure under CI, a skip else.
#define ZELMIO_SKIP_OR_FAIL(why)                                                                   \
    do {                                                                                           \
        if (TestSupport::TestEnvironment::isCi())                                                  \
            QFAIL(qPrintable(why));                                                                \
        QSKIP(qPrintable(why));                                                                    \
    } while (false)
