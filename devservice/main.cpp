#include "DevService.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zelmio-devservice"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local Zelmio service (in memory, loopback only)"));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on (0 = any)."),
                                        QStringLiteral("port"), QStringLiteral("0"));
    parser.addOption(portOption);
    parser.process(app);

    DevService service;
    const quint16 port = service.start(quint16(parser.value(portOption).toUInt()));
    if (port == 0) {
        std::fprintf(stderr, "zelmio-devservice: cannot listen on 127.0.0.1:%s\n",
                     qPrintable(parser.value(portOption)));
        return 1;
    }
    std::printf("zelmio-devservice listening on %s (live events at %s)\n", qPrintable(service.apiBaseUrl()),
                qPrintable(service.wsBaseUrl()));
    std::fflush(stdout);
    return app.exec();
}
