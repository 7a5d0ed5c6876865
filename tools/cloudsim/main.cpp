#include "cloudsimserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>

#include <unistd.h>

static int s_signalPipe[2] = {-1, -1};

// The cloud double as a program, for the demo: cloudsim-server --port N --data DIR
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("cloudsim-server"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local double of the till's cloud platform"));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port on 127.0.0.1 (0: any free one)."),
                                        QStringLiteral("N"), QStringLiteral("18086"));
    const QCommandLineOption dataOption(
        QStringLiteral("data"), QStringLiteral("Folder of the member cards and received bills."),
        QStringLiteral("DIR"), QStringLiteral("cloudsim-data"));
    const QCommandLineOption fixturesOption(
        QStringLiteral("fixtures"), QStringLiteral("Folder of the sample store's replies."),
        QStringLiteral("DIR"), QStringLiteral(TILL_CLOUDSIM_FIXTURES));
    parser.addOptions({portOption, dataOption, fixturesOption});
    parser.process(app);

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "cloudsim-server: invalid port %s\n",
                     qPrintable(parser.value(portOption)));
        return 2;
    }

    CloudSimServer server(QDir(parser.value(dataOption)).absolutePath(),
                          parser.value(fixturesOption));
    if (!server.start(quint16(port))) {
        std::fprintf(stderr, "cloudsim-server: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    std::printf("cloudsim-server: services at %s (data in %s)\n", qPrintable(server.baseUrl()),
                qPrintable(server.dataDir()));
    std::fflush(stdout);

    // Stop cleanly on Ctrl+C or kill, so the member file is closed properly. A signal handler
    // may only write to a pipe; the event loop reads it.
    if (::pipe(s_signalPipe) == 0) {
        auto *notifier = new QSocketNotifier(s_signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
        for (int signal : {SIGINT, SIGTERM})
            std::signal(signal,
                        [](int) { [[maybe_unused]] auto n = ::write(s_signalPipe[1], "x", 1); });
    }
    const int rc = app.exec();
    server.stop();
    return rc;
}
