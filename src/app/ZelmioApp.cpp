#include "app/ZelmioApp.h"

#include "app/AppDelegate.h"
#include "app/SingleInstanceManager.h"
#include "core/AppConfig.h"
#include "core/Log.h"
#include "platform/PlatformParts.h"
#include "platform/TerminationSignals.h"
#include "services/AppServices.h"
#include "services/UpdateService.h"
#include "views/ClipboardPopupView.h"
#include "views/components/WindowBehavior.h"
#include "views/LoginView.h"
#include "views/SearchView.h"
#include "views/SettingsView.h"
#include "views/UpdateWindow.h"

#include "ZelmioVersion.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include <cstdio>

namespace {

// Finishes launching on the first turn of the event loop; a second copy exits quietly.
QCoro::Task<void> launch(QPointer<AppDelegate> delegate, QStringList urls)
{
    try {
        const bool mayRun = co_await delegate->applicationDidFinishLaunching(urls);
        if (!mayRun)
            QCoreApplication::exit(0);
    } catch (const std::exception &error) {
        qCCritical(lcApp).noquote() << QStringLiteral("Launch failed: ") + QString::fromUtf8(error.what());
        QCoreApplication::exit(1);
    }
}

bool asksForToggle(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--toggle") == 0)
            return true;
    }
    return false;
}

} // namespace

namespace ZelmioApp {

AppWindows windows(AppServices &services)
{
    AppWindows windows;
    windows.makeLoginWindow = [&services](std::function<void()> onLoginSuccess) -> QWidget * {
        // The sign-in window draws its own box and close mark on a clear, frameless window.
        auto *window = new LoginView(services, std::move(onLoginSuccess));
        window->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        window->setWindowTitle(QStringLiteral("Zelmio"));
        // Its close mark quits the application, so Escape does not close it.
        WindowBehavior::install(window, {.closeOnEscape = false});
        return window;
    };
    windows.makePopupContent = [&services](std::function<void()> onClose) -> QWidget * {
        return new ClipboardPopupView(services, std::move(onClose));
    };
    windows.makeSearchContent = [&services](std::function<void(const ClipboardEntry &)> onSelect) -> QWidget * {
        return new SearchView(services, std::move(onSelect));
    };
    // A check that finds an update opens its prompt in a new update window.
    UpdateWindow::install(services);
    windows.startUpdateCheck = [&services] { services.update().checkForUpdate(); };
    windows.makeSettingsContent = [&services](std::function<void()> onLogout) {
        return new SettingsView(services, std::move(onLogout));
    };
    return windows;
}

QStringList callbackUrls(const QStringList &arguments)
{
    QStringList urls;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments.at(i).startsWith(QLatin1String("zelmio:")))
            urls << arguments.at(i);
    }
    return urls;
}

int run(int argc, char *argv[])
{
    // What a desktop shortcut runs: it only has to reach the running copy, so it connects to
    // no display and builds nothing. With no copy running, the shortcut starts Zelmio, which
    // shows its popup (or the sign-in window) as every start does.
    if (asksForToggle(argc, argv)) {
        if (SingleInstanceManager().forwardToggleToRunningCopy())
            return 0;
        std::fprintf(stderr, "zelmio: no running copy to toggle; starting Zelmio\n");
    }

    // The hotkey and the paste keystroke speak X11; under Wayland this runs through XWayland.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");

    // The project's own notes on standard error name their category, which is what
    // QT_LOGGING_RULES switches ("zelmio.auth: ..."); a pattern the user sets wins.
    if (qEnvironmentVariableIsEmpty("QT_MESSAGE_PATTERN"))
        qSetMessagePattern(QStringLiteral("%{if-category}%{category}: %{endif}%{message}"));

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zelmio"));
    QApplication::setOrganizationDomain(QStringLiteral("zelmio.app"));
    QApplication::setApplicationVersion(QStringLiteral(ZELMIO_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);

    const QStringList urls = callbackUrls(QCoreApplication::arguments());
    // Checked before anything is built: a copy that only hands an address over builds nothing.
    const QStringList problems = AppConfig().validate();
    if (!problems.isEmpty()) {
        // The copy the desktop starts for the browser's callback may lack the service settings
        // of the running one; it only has to hand the address over.
        if (SingleInstanceManager().forwardToRunningCopy(urls))
            return 0;
        for (const QString &problem : problems)
            std::fprintf(stderr, "zelmio: %s\n", qPrintable(problem));
        return 2;
    }

    // Every service, built after the QApplication and destroyed before it (after the delegate
    // and its windows).
    AppServices services{PlatformParts()};
    AppDelegate delegate(services, windows(services));
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &AppDelegate::applicationWillTerminate);

    TerminationSignals signals_;
    QObject::connect(&signals_, &TerminationSignals::terminationRequested, &app, [] { QCoreApplication::quit(); });

    QTimer::singleShot(0, &delegate, [&delegate, urls] { launch(&delegate, urls); });
    return app.exec();
}

} // namespace ZelmioApp
