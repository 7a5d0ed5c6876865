/*
 * Parses the command line of a one-time setup tool, checks it, and fills a ProgramFolderSetup that
 * SetUpProgramFolder turns into one till's program folder. Work runs in a fixed order. First every
 * option is parsed. A missing home or inconsistent database options are refused with exit code 2.
 * The first customers are then collected, and finally the folder, the customers and the printer
 * files are written, stopping at the first failure with exit code 1. The database password comes
 * from TILL_DB_PASSWORD, and any server settings pass DataLinkRefusal before anything is written.
 */
#include "programfolder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

#include <cstdio>

// Sets up a program folder for one till of a store: tillora-init --home DIR --store-code ...
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tillora-init"));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Sets up a program folder of the front desk for a store (once)."));
    parser.addHelpOption();
    // Registers a value option with its help and default. With an empty default, an option left
    // out reads as an empty string, which the --home check and the database checks below rely on.
    auto option = [&parser](const char *name, const char *help, const char *fallback = "") {
        QCommandLineOption o(QLatin1String(name), QString::fromUtf8(help), QStringLiteral("text"),
                             QString::fromUtf8(fallback));
        parser.addOption(o);
        return o;
    };
    const auto home = option("home", "Program folder.");
    const auto appName = option("app-name", "Cloud application name.", "jvx");
    const auto appPwd = option("app-pwd", "Cloud application password.", "jvx");
    const auto enterprise = option("enterprise-no", "Enterprise number.");
    const auto store = option("store-code", "Store code.");
    const auto storeName = option("store-name", "Store name.");
    const auto storeAlias = option("store-alias", "Store identification code.");
    const auto machine = option("machine", "Machine number of this till.", "001");
    const auto cloud
        = option("cloud", "Services base address, e.g. http://127.0.0.1:18086/services/.");
    const auto update = option("update-server", "Address of the update files' server.");
    const auto required = option("required-files", "Comma list of the files the till checks.");
    const auto printFiles = option("print-to-files",
                                   "Comma list of printer names that print to files under "
                                   "printouts/ (only when there is no printers.ini yet).");
    // Declared on its own because it has no default and may repeat: parser.values(customer)
    // returns one entry per occurrence, in command-line order.
    const QCommandLineOption customer(
        QStringLiteral("customer"),
        QStringLiteral("A first customer of a new database, \"name,telephone,mobile,address\" "
                       "(may be given several times)."),
        QStringLiteral("text"));
    parser.addOption(customer);
    const auto dbServer
        = option("db-server",
                 "Network edition: the PostgreSQL server every till of the store shares "
                 "(host name, address, or the folder of its socket). Writes datacon.udl; "
                 "the password comes from the environment variable TILL_DB_PASSWORD, never "
                 "from the command line.");
    const auto dbPort = option("db-port", "Port of the PostgreSQL server.", "5432");
    const auto dbName = option("db-name", "The store's database on the server.");
    const auto dbUser = option("db-user", "The server's user the tills log in as.");
    // QCommandLineParser::process answers --help and rejects unknown options itself, ending the
    // program before any check below runs.
    parser.process(app);

    if (parser.value(home).isEmpty()) {
        std::fprintf(stderr, "tillora-init: --home is required\n");
        return 2;
    }
    ProgramFolderSetup setup;
    // Made absolute here, so a relative --home is resolved once against the current directory and
    // every later step gets the same path.
    setup.home = QDir(parser.value(home)).absolutePath();
    setup.appName = parser.value(appName);
    setup.appPwd = parser.value(appPwd);
    setup.enterpriseNo = parser.value(enterprise);
    setup.storeCode = parser.value(store);
    setup.storeName = parser.value(storeName);
    setup.storeAlias = parser.value(storeAlias);
    setup.machineNo = parser.value(machine);
    setup.servicesBaseUrl = parser.value(cloud);
    setup.updateServer = parser.value(update);
    // Splitting drops empty items, so "a,,b," gives two files; when the option is empty,
    // requiredFiles keeps the value ProgramFolderSetup starts with.
    if (!parser.value(required).isEmpty())
        setup.requiredFiles = parser.value(required).split(QLatin1Char(','), Qt::SkipEmptyParts);
    // isSet rather than emptiness decides the edition, so --db-server given with an empty value
    // still takes this path and is judged by DataLinkRefusal.
    if (parser.isSet(dbServer)) {
        setup.server.engine = DbConfig::Engine::Postgres;
        setup.server.host = parser.value(dbServer);
        bool number = false;
        setup.server.port = parser.value(dbPort).toInt(&number);
        // A port that is not a whole number, such as "54x", is set to 0 and handed to
        // DataLinkRefusal as such.
        if (!number)
            setup.server.port = 0;
        setup.server.database = parser.value(dbName);
        setup.server.user = parser.value(dbUser);
        setup.server.password = qEnvironmentVariable("TILL_DB_PASSWORD");
        const QString refusal = DataLinkRefusal(setup.server);
        // A non-empty refusal text means the connection settings are unusable; the tool stops
        // before creating anything.
        if (!refusal.isEmpty()) {
            std::fprintf(stderr, "tillora-init: the database server cannot be set up: %s\n",
                         qPrintable(refusal));
            return 2;
        }
    } else if (parser.isSet(dbPort) || parser.isSet(dbName) || parser.isSet(dbUser)) {
        std::fprintf(stderr, "tillora-init: --db-port, --db-name and --db-user need --db-server\n");
        return 2;
    }
    QVector<Customer> customers;
    for (const QString &text : parser.values(customer)) {
        const QStringList fields = text.split(QLatin1Char(','));
        // Exactly four comma-separated fields with a non-blank name are needed: "a,1,2,b" passes,
        // while an address that itself holds a comma gives five fields and is refused.
        if (fields.size() != 4 || fields.first().trimmed().isEmpty()) {
            std::fprintf(stderr,
                         "tillora-init: --customer wants name,telephone,mobile,address: %s\n",
                         qPrintable(text));
            return 2;
        }
        Customer c;
        c.name = fields[0].trimmed();
        c.tel = fields[1].trimmed();
        c.mobileTel = fields[2].trimmed();
        c.address = fields[3].trimmed();
        customers << c;
    }
    QString error;
    // The three steps short-circuit in order: customers are added only once the folder is set up,
    // and printer files only after the customers. error holds the message of the first step that
    // failed. An empty --print-to-files gives an empty printer list.
    if (!SetUpProgramFolder(setup, &error) || !AddFirstCustomers(setup.home, customers, &error)
        || !WritePrinterFiles(setup.home,
                              parser.value(printFiles).split(QLatin1Char(','), Qt::SkipEmptyParts),
                              &error)) {
        std::fprintf(stderr, "tillora-init: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
