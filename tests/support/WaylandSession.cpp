/*
 * Wraps the headless sway session for Wayland suites. Static helpers run swaymsg and wl-paste to
 * completion through runToEnd, and parse sway's JSON tree to find the focused window. wl-copy and
 * started clients are long-lived and kept in m_processes. The destructor terminates each one still
 * running and kills it if it has not exited within two seconds. provokeProtocolError sends a bad
 * bind on an existing connection and returns a handle that keeps the client-side objects alive.
 */
#include "support/WaylandSession.h"

#include "platform/WaylandConnection.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTest>

#include <wayland-client.h>

namespace TestSupport {

namespace {

// The focused node of sway's tree, searched through tiled and floating children.
std::optional<QJsonObject> focusedNode(const QJsonObject &node)
{
    // Depth-first: the node itself, then its tiled children, then its floating ones; the first
    // focused node found wins.
    if (node.value(QLatin1String("focused")).toBool())
        return node;
    for (const char *children : {"nodes", "floating_nodes"}) {
        for (const QJsonValue &child : node.value(QLatin1String(children)).toArray()) {
            if (auto found = focusedNode(child.toObject()))
                return found;
        }
    }
    return std::nullopt;
}

// Turns the loop while it waits: the process may need this one (wl-paste of our own offer is
// served from this process's loop).
std::optional<QByteArray> runToEnd(QProcess &process, int timeoutMs)
{
    // Either failure, not starting or not finishing within the timeout, kills the process and
    // waits up to a second for it, so no child is left running on return.
    if (!process.waitForStarted(timeoutMs)
        || !QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, timeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        return std::nullopt;
    }
    // A crash or a nonzero exit gives nullopt even when output was written.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

} // namespace

WaylandSession::WaylandSession() = default;

WaylandSession::~WaylandSession()
{
    for (const auto &process : m_processes) {
        if (process->state() == QProcess::NotRunning)
            continue;
        process->terminate();
        if (!process->waitForFinished(2000)) {
            process->kill();
            process->waitForFinished(1000);
        }
    }
}

QString WaylandSession::whyUnavailable(const QStringList &programs)
{
    // Both must be set: WAYLAND_DISPLAY for the clients, SWAYSOCK for swaymsg.
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qEnvironmentVariableIsEmpty("SWAYSOCK"))
        return QStringLiteral("needs the headless sway of tests/support/wayland-session (run under make test)");
    const QStringList tools{QStringLiteral("swaymsg"), QStringLiteral("wl-copy"), QStringLiteral("wl-paste")};
    // The standard tools are checked before the suite's own programs; the first missing one is
    // named.
    for (const QString &program : tools + programs) {
        if (QStandardPaths::findExecutable(program).isEmpty())
            return QStringLiteral("%1 is not installed (scripts/install-deps)").arg(program);
    }
    return {};
}

bool WaylandSession::isAvailable(const QStringList &programs)
{
    return whyUnavailable(programs).isEmpty();
}

std::optional<QByteArray> WaylandSession::swaymsg(const QStringList &arguments, int timeoutMs)
{
    QProcess process;
    process.start(QStringLiteral("swaymsg"), arguments);
    return runToEnd(process, timeoutMs);
}

qint64 WaylandSession::versionAnswerMs(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    const auto answer = swaymsg({QStringLiteral("-t"), QStringLiteral("get_version")}, timeoutMs);
    // The reply must contain the "variant" key; output without it gives -1 just as a failure does.
    return answer && answer->contains("\"variant\"") ? clock.elapsed() : -1;
}

QString WaylandSession::focusedAppId()
{
    const auto tree = swaymsg({QStringLiteral("-t"), QStringLiteral("get_tree")});
    if (!tree)
        return {};
    const auto focused = focusedNode(QJsonDocument::fromJson(*tree).object());
    if (!focused)
        return {};
    // Native windows carry an app_id. For XWayland windows it is empty, and the X11 class under
    // window_properties is used instead.
    const QString appId = focused->value(QLatin1String("app_id")).toString();
    if (!appId.isEmpty())
        return appId;
    return focused->value(QLatin1String("window_properties")).toObject().value(QLatin1String("class")).toString();
}

bool WaylandSession::waitForFocus(const QString &appId, int timeoutMs)
{
    // Polls the tree until the focused id matches; each poll starts a new swaymsg process.
    return QTest::qWaitFor([&] { return focusedAppId() == appId; }, timeoutMs);
}

std::shared_ptr<void> WaylandSession::provokeProtocolError(WaylandConnection &connection)
{
    wl_registry *registry = wl_display_get_registry(connection.display());
    // Neither proxy is destroyed here. The returned pointer's deleter destroys the seat and then
    // the registry when its last copy goes.
    auto *seat = static_cast<wl_proxy *>(wl_registry_bind(registry, 0xFFFFFF, &wl_seat_interface, 1));
    connection.flush();
    // The compositor's error names the registry: it stays known to the client until then.
    return std::shared_ptr<void>(registry, [seat](void *kept) {
        wl_proxy_destroy(seat);
        wl_registry_destroy(static_cast<wl_registry *>(kept));
    });
}

QProcess *WaylandSession::keep(std::unique_ptr<QProcess> process)
{
    m_processes.push_back(std::move(process));
    return m_processes.back().get();
}

bool WaylandSession::wlCopy(const QByteArray &bytes, const QString &mimeType, bool primary)
{
    // --foreground keeps wl-copy running as a child this object owns, so the selection stays
    // offered until the destructor ends the process.
    QStringList arguments{QStringLiteral("--foreground"), QStringLiteral("--type"), mimeType};
    if (primary)
        arguments << QStringLiteral("--primary");
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(QStringLiteral("wl-copy"), arguments);
    // On a failed start the process object goes with the unique_ptr and is never kept.
    if (!process->waitForStarted(5000))
        return false;
    // Closing the write channel marks the end of the data to copy.
    process->write(bytes);
    process->closeWriteChannel();
    keep(std::move(process));
    return true;
}

std::optional<QByteArray> WaylandSession::wlPaste(const QString &mimeType, int timeoutMs, bool primary)
{
    QStringList arguments{QStringLiteral("--no-newline"), QStringLiteral("--type"), mimeType};
    if (primary)
        arguments << QStringLiteral("--primary");
    QProcess process;
    process.start(QStringLiteral("wl-paste"), arguments);
    return runToEnd(process, timeoutMs);
}

QProcess *WaylandSession::startNative(const QString &program, const QStringList &arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Only the platform variable is added; everything else, WAYLAND_DISPLAY included, comes from
    // the test process's environment.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    return start(program, arguments, environment);
}

QProcess *WaylandSession::startOnXWayland(const QString &program, const QStringList &arguments)
{
    // The session's DISPLAY is its XWayland server.
    return start(program, arguments, QProcessEnvironment::systemEnvironment());
}

QProcess *WaylandSession::start(const QString &program, const QStringList &arguments,
                                const QProcessEnvironment &environment)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(program, arguments);
    // On failure the process object is dropped and the caller gets nullptr.
    if (!process->waitForStarted(5000))
        return nullptr;
    return keep(std::move(process));
}

} // namespace TestSupport
