// Settles desk 0001's bill of the checkout fixture with the payments entered and kills itself with
// SIGKILL at the named step of the settlement, as a power cut or a crash would stop a till.
//
//     settlement-child <home> <step> sqlite <path>
//     settlement-child <home> <step> postgres <host> <port> <database> <user> <schema>
#include <frontdesk/checkout/checkoutsettlement.h>

#include <common/GlobalVal.h>
#include <common/untPublicConst.h>
#include <platform/db/database.h>
#include <platform/db/storageerror.h>

#include <QCoreApplication>

#include <csignal>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5)
        return 2;
    DbConfig config;
    if (args[3] == QLatin1String("sqlite")) {
        config = DbConfig::sqlite(args[4]);
    } else if (args.size() >= 9) {
        config.engine = DbConfig::Engine::Postgres;
        config.host = args[4];
        config.port = args[5].toInt();
        config.database = args[6];
        config.user = args[7];
        config.schema = args[8];
    } else {
        return 2;
    }
    GstrAppPath = args[1];
    GintXtcsAccurate = 2;
    Database::setMainConfig(config);

    const QByteArray step = args[2].toUtf8();
    CheckoutBill bill;
    bill.oddNumbers = QStringLiteral("00011");
    bill.deskNo = QStringLiteral("0001");
    SettlementSettings settings;
    settings.clearDesk = true;
    settings.warehouses = true;
    settings.warehouse = QStringLiteral("01");
    settings.cashierNo = QStringLiteral("0009");
    settings.machineNo = QStringLiteral("01");
    CheckoutSettlement settlement(bill, settings);
    settlement.setStepObserver([&](const char *name) {
        if (step == name)
            std::raise(SIGKILL);
    });
    int result = 0;
    try {
        const SettlementResult r = settlement.settle(QStringLiteral("现金"), QString());
        if (!r.settled()) {
            std::fprintf(stderr, "refused: %s\n", qPrintable(r.refusal));
            result = 1;
        }
    } catch (const StorageError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        result = 1;
    }
    // A child that ends by itself ends as a till does: its connections closed.
    Database::closeAllConnections();
    return result;
}
