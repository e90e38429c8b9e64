/*
 * Starts the local dev service from the command line. It parses the port and the fault options,
 * and hands the fault settings to the service's item routes and live hub. It then starts
 * listening, prints the API and socket base URLs, and runs the event loop. It exits with 1 when no
 * port could be bound.
 */
#include "DevService.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRandomGenerator>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zelmio-devservice"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local Zelmio service (in memory, loopback only)"));
    parser.addHelpOption();
    // The default "0" lets the service pick a free port; the port actually bound is what start()
    // returns.
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on (0 = any)."),
                                        QStringLiteral("port"), QStringLiteral("0"));
    parser.addOption(portOption);
    // Faults for soak runs against a separate app.
    const QCommandLineOption failOption(QStringLiteral("fail-uploads"),
                                        QStringLiteral("Share of uploads answered 500 (0 to 1)."),
                                        QStringLiteral("share"), QStringLiteral("0"));
    const QCommandLineOption dropOption(QStringLiteral("drop-uploads"),
                                        QStringLiteral("Share of uploads whose connection is dropped (0 to 1)."),
                                        QStringLiteral("share"), QStringLiteral("0"));
    const QCommandLineOption liveDropOption(QStringLiteral("drop-live-every"),
                                            QStringLiteral("Drop the live sockets every so many seconds (0 = never)."),
                                            QStringLiteral("seconds"), QStringLiteral("0"));
    const QCommandLineOption floodOption(QStringLiteral("flood-live"),
                                         QStringLiteral("Send each live socket, as it opens, so many events of a kind "
                                                        "(sync or new_item)."),
                                         QStringLiteral("kind:count"));
    parser.addOptions({failOption, dropOption, liveDropOption, floodOption});
    parser.process(app);

    DevService service;
    service.itemRoutes().setUploadFaults({parser.value(failOption).toDouble(), parser.value(dropOption).toDouble(),
                                          QRandomGenerator::global()->generate()});
    // Seconds become milliseconds: "2.5" gives 2500, and the default "0" passes 0.
    service.liveHub().dropConnectionsEvery(int(parser.value(liveDropOption).toDouble() * 1000));
    // Only text with exactly one colon is used: "sync:50" floods 50 sync events, while "sync" or
    // "a:b:c" is ignored; a count that is not a number becomes 0.
    if (const QStringList flood = parser.value(floodOption).split(u':'); flood.size() == 2)
        service.liveHub().floodOnOpen(flood.at(0), flood.at(1).toInt());
    const quint16 port = service.start(quint16(parser.value(portOption).toUInt()));
    // A returned port of 0 means the listen failed.
    if (port == 0) {
        // Prints the option's text rather than a port number, since no port was bound.
        std::fprintf(stderr, "zelmio-devservice: cannot listen on 127.0.0.1:%s\n",
                     qPrintable(parser.value(portOption)));
        return 1;
    }
    std::printf("zelmio-devservice listening on %s (live events at %s)\n", qPrintable(service.apiBaseUrl()),
                qPrintable(service.wsBaseUrl()));
    // stdout is fully buffered when it is a pipe, so without the flush a parent process reading it
    // would not see the line while the event loop runs.
    std::fflush(stdout);
    return app.exec();
}
