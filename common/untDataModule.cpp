#include "untDataModule.h"

#include "GlobalVal.h"
#include "untPublicConst.h"

#include <platform/db/datalink.h>
#include <platform/db/storageerror.h>

#include <QFileInfo>

Tdbm *dbm = nullptr;

DbConfig MainDbConfig()
{
    if (GstrSingleVersion == QLatin1String("n")) {
        // Read once per folder: the shared helpers ask for it on every statement.
        static QString cachedFor;
        static DbConfig cached;
        const QString path = GstrAppPath + QStringLiteral("datacon.udl");
        if (cachedFor != path) {
            QString error;
            cached = readDataLinkFile(path, &error);
            if (!error.isEmpty()) {
                DbConfig unusable;   // no database named: every use reports it
                unusable.engine = DbConfig::Engine::Postgres;
                return unusable;
            }
            cachedFor = path;
        }
        return cached;
    }
    if (GstrSingleVersion == QLatin1String("s"))
        return DbConfig::sqlite(GetMainDbPath());
    return DbConfig();
}

Tdbm::Tdbm(QObject *parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("dbm"));
}

static Database openTabletFile(const QString &name)
{
    const QString path = GstrAppPath + QStringLiteral("cashml/") + name;
    if (!QFileInfo::exists(path))
        throw StorageError(QStringLiteral("缺少平板菜单文件 %1").arg(path));
    return Database::forConfig(DbConfig::sqlite(path));
}

void Tdbm::DataModuleCreate()
{
    if (GstrSingleVersion == QLatin1String("n")) {
        QString error;
        const DbConfig config
            = readDataLinkFile(GstrAppPath + QStringLiteral("datacon.udl"), &error);
        if (!error.isEmpty())
            throw StorageError(error);
        Database::setMainConfig(config);
    } else if (GstrSingleVersion == QLatin1String("s")) {
        Database::setMainConfig(DbConfig::sqlite(GetMainDbPath()));
    } else {
        throw StorageError(
            QStringLiteral("sn.ini 中的数据库版本 \"%1\" 无效 (应为 s 或 n)").arg(GstrSingleVersion));
    }
    conGeneral = Database::main();
    cateringdb = openTabletFile(QStringLiteral("cashdb"));
    cateringdbnew = openTabletFile(QStringLiteral("cashdbnew.db"));
    ipaddb = openTabletFile(QStringLiteral("migration.sqlite3"));
}
