#pragma once

#include "app/AppWindows.h"

#include <QStringList>

// The application as a whole: its windows and the process entry's steps.
class AppServices;

namespace ZelmioApp {

// The real windows of the application.
AppWindows windows(AppServices &services);

// The zelmio:// addresses among the command-line arguments (the sign-in callback).
QStringList callbackUrls(const QStringList &arguments);

// Sets up the application around `argc`/`argv` and runs it; the process's exit code.
int run(int argc, char *argv[]);

} // namespace ZelmioApp
