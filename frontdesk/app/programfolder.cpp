#include "programfolder.h"

#include <frontdesk/foundation/untSnIni.h>

#include <common/untPublicConst.h>
#include <platform/db/dbdriver.h>

#include <QDir>
#include <QSettings>

bool SetUpProgramFolder(const ProgramFolderSetup &setup, QString *error)
{
    QString dummy;
    if (!error)
        error = &dummy;
    const QDir home(setup.home);
    for (const char *folder : {"data", "cashml", "report"}) {
        if (!home.mkpath(QLatin1String(folder))) {
            *error = QStringLiteral("cannot create ") + home.filePath(QLatin1String(folder));
            return false;
        }
    }
    for (const char *file :
         {"data/kzqddbe.mdb", "cashml/cashdb", "cashml/cashdbnew.db", "cashml/migration.sqlite3"}) {
        // An empty file is an empty SQLite database, for the till's user alone.
        if (!createPrivateFile(home.filePath(QLatin1String(file)), error))
            return false;
    }

    SnIni ini(home.filePath(QStringLiteral("sn.ini")));
    if (ini.text(SnIni::sectionNetwork, QStringLiteral("SingleVersion")).isEmpty())
        ini.setSingleVersion(QStringLiteral("s"));
    // The scrambler's key may come from till.conf: read it from this folder.
    const QString previousHome = GstrAppPath;
    InitPublicConst(setup.home);
    if (ini.storeAccount().storeCode.isEmpty() && !setup.storeCode.isEmpty()) {
        ini.setStoreAccount({setup.appName, setup.appPwd, setup.enterpriseNo, setup.storeCode,
                             setup.storeName, setup.storeAlias});
        ini.setHtcode(setup.machineNo);
        ini.setDbUpdate(QStringLiteral("1"));
    }
    if (!previousHome.isEmpty())
        InitPublicConst(previousHome);
    if (!ini.save()) {
        *error = ini.errorString();
        return false;
    }

    // till.conf may hold secrets; QSettings keeps the mode of the file it rewrites.
    const QString confPath = home.filePath(QStringLiteral("till.conf"));
    restrictToOwner(confPath);
    if (!createPrivateFile(confPath, error))
        return false;
    QSettings conf(confPath, QSettings::IniFormat);
    if (!setup.servicesBaseUrl.isEmpty())
        conf.setValue(QStringLiteral("Cloud/ServicesBaseUrl"), setup.servicesBaseUrl);
    if (!setup.updateServer.isEmpty())
        conf.setValue(QStringLiteral("Update/ServerAddress"), setup.updateServer);
    if (!setup.requiredFiles.isEmpty())
        conf.setValue(QStringLiteral("Startup/RequiredFiles"),
                      setup.requiredFiles.join(QLatin1Char(',')));
    conf.sync();
    if (conf.status() != QSettings::NoError) {
        *error = QStringLiteral("cannot write ") + conf.fileName();
        return false;
    }
    return true;
}
