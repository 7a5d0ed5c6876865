/*
 * Runs the cloud double as its own process: it parses the command line, builds a CloudSimServer
 * over the data and fixtures folders, applies the start-up faults, slow delay and queued orders,
 * then serves until SIGINT or SIGTERM ends the event loop. Argument errors exit with 2 before the
 * server starts, and a failed start exits with 1. The server is stopped once the loop returns.
 */
#include "cloudsimfaults.h"
#include "cloudsimorders.h"
#include "cloudsimserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>

#include <unistd.h>

// Read and write ends of the pipe that carries signals into the event loop; both stay -1 until
// pipe() succeeds.
static int s_signalPipe[2] = {-1, -1};

// The cloud double as a program, for the demo and for tests outside the process:
//   cloudsim-server --port N --data DIR [--fault OPERATION=MODE[:MESSAGE]]... [--slow-delay MS]
//                   [--order JSON]...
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
    const QCommandLineOption faultOption(
        QStringLiteral("fault"),
        QStringLiteral("A fault from the start, OPERATION=MODE[:MESSAGE] (operation * for all; "
                       "modes none, empty-object, not-json, result-error, soap-fault, slow, "
                       "lost-reply, lost-request, some-keys[:N], refuse-bill:BILL). May be given "
                       "several times."),
        QStringLiteral("setting"));
    const QCommandLineOption slowOption(
        QStringLiteral("slow-delay"),
        QStringLiteral("Milliseconds a slow, lost-reply or lost-request fault waits."),
        QStringLiteral("MS"), QStringLiteral("5000"));
    const QCommandLineOption orderOption(
        QStringLiteral("order"),
        QStringLiteral("An online order to queue from the start, a JSON object such as "
                       "'{\"kind\":\"takeout\",\"number\":\"1001\",\"lines\":[{\"code\":\"1001\","
                       "\"name\":\"宫保鸡丁\",\"price\":38,\"quantity\":1}]}' (kind takeout, "
                       "reservation or self-service; see the README). May be given several times."),
        QStringLiteral("json"));
    parser.addOptions(
        {portOption, dataOption, fixturesOption, faultOption, slowOption, orderOption});
    parser.process(app);

    QVector<CloudSimFaultSetting> faults;
    // Every --fault is parsed before the server is built, so one bad setting stops the program
    // with exit code 2 and the parser's error text.
    for (const QString &text : parser.values(faultOption)) {
        QString error;
        const std::optional<CloudSimFaultSetting> fault = parseCloudSimFault(text, &error);
        if (!fault) {
            std::fprintf(stderr, "cloudsim-server: --fault %s\n", qPrintable(error));
            return 2;
        }
        faults << *fault;
    }
    bool delayOk = false;
    // A value that is no integer or is negative is rejected; 0 is accepted.
    const int slowDelay = parser.value(slowOption).toInt(&delayOk);
    if (!delayOk || slowDelay < 0) {
        std::fprintf(stderr, "cloudsim-server: invalid slow delay %s\n",
                     qPrintable(parser.value(slowOption)));
        return 2;
    }

    bool portOk = false;
    // The range check matters because the value is later cast to quint16: 70000 would otherwise
    // wrap to 4464.
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "cloudsim-server: invalid port %s\n",
                     qPrintable(parser.value(portOption)));
        return 2;
    }

    // The data folder is made absolute against the working directory; the fixtures folder is
    // passed on as given.
    CloudSimServer server(QDir(parser.value(dataOption)).absolutePath(),
                          parser.value(fixturesOption));
    server.setSlowDelay(slowDelay);
    for (const CloudSimFaultSetting &fault : faults)
        server.setFault(fault.operation, fault.fault, fault.message);
    for (const QString &order : parser.values(orderOption)) {
        QString error;
        // Orders are queued before the server starts, so they are waiting from the first request;
        // a description that cannot be queued exits with 2.
        if (!server.orders().queueDescribed(order, &error)) {
            std::fprintf(stderr, "cloudsim-server: --order %s\n", qPrintable(error));
            return 2;
        }
    }
    // Exit code 1 separates a failed start from the argument errors, which exit with 2.
    if (!server.start(quint16(port))) {
        std::fprintf(stderr, "cloudsim-server: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    std::printf("cloudsim-server: services at %s (data in %s); control requests at "
                "http://127.0.0.1:%u/control/\n",
                qPrintable(server.baseUrl()), qPrintable(server.dataDir()), server.port());
    // Flushed at once so a process reading stdout sees the line without waiting for the buffer to
    // fill.
    std::fflush(stdout);

    // Stop cleanly on Ctrl+C or kill, so the member file is closed properly. A signal handler
    // may only write to a pipe; the event loop reads it.
    if (::pipe(s_signalPipe) == 0) {
        // The notifier fires when the read end has data and quits the event loop; app owns it.
        auto *notifier = new QSocketNotifier(s_signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
        // The handler only writes one byte and ignores the result; if pipe() failed no handler is
        // installed and both signals keep their default action.
        for (int signal : {SIGINT, SIGTERM})
            std::signal(signal,
                        [](int) { [[maybe_unused]] auto n = ::write(s_signalPipe[1], "x", 1); });
    }
    const int rc = app.exec();
    // stop() runs after the loop ends, whichever way it ended.
    server.stop();
    return rc;
}
