#include "app/Log.h"
#include "services/AppConfig.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zelmio"));
    QApplication::setOrganizationDomain(QStringLiteral("zelmio.app"));
    QApplication::setApplicationVersion(QStringLiteral(ZELMIO_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);

    const QStringList problems = AppConfig::shared().validate();
    if (!problems.isEmpty()) {
        for (const QString &problem : problems)
            std::fprintf(stderr, "zelmio: %s\n", qPrintable(problem));
        return 2;
    }

    Log::line(QStringLiteral("Zelmio ") + QApplication::applicationVersion());
    return 0;
}
