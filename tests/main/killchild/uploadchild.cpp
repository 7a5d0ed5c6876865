// Runs one upload cycle against the cloud double and kills itself with SIGKILL at the named
// step, as a power cut or a crash would stop a till between the cloud's answer and marking.
//
//     upload-child <home> <services url> <step> sqlite <path>
//     upload-child <home> <services url> <step> postgres <host> <port> <database> <user> <schema>
#include <frontdesk/foundation/cloud/transferInfoService.h>
#include <frontdesk/main/billupload.h>

#include <common/GlobalVal.h>
#include <common/tillsettings.h>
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
    if (args.size() < 6)
        return 2;
    DbConfig config;
    if (args[4] == QLatin1String("sqlite")) {
        config = DbConfig::sqlite(args[5]);
    } else if (args.size() >= 10) {
        config.engine = DbConfig::Engine::Postgres;
        config.host = args[5];
        config.port = args[6].toInt();
        config.database = args[7];
        config.user = args[8];
        config.schema = args[9];
    } else {
        return 2;
    }
    GstrAppPath = args[1];
    Database::setMainConfig(config);
    TillSettings::setOverride(QStringLiteral("Cloud/ServicesBaseUrl"), args[2]);
    // The upload tests' store.
    UploadAccount account;
    account.cloud = {QStringLiteral("app"), QStringLiteral("pwd"), QStringLiteral("E01"),
                     QStringLiteral("S01")};
    account.branchName = QStringLiteral("一店");
    account.branchPwd = QStringLiteral("bp");

    const QByteArray step = args[3].toUtf8();
    TTransferInfoService client;
    BillUpload upload(Database::main(), client, account);
    upload.setStepObserver([&](const char *name) {
        if (step == name)
            std::raise(SIGKILL);
    });
    try {
        upload.run();
    } catch (const StorageError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
