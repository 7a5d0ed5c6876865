#include "untDataModule.h"

#include "GlobalVal.h"
#include "untPublicConst.h"

#include <platform/db/datalink.h>
#include <platform/db/dbdriver.h>
#include <platform/db/storageerror.h>

#include <QDebug>
#include <QFileInfo>

Tdbm *dbm = nullptr;

DbConfig EditionDbConfig(const QString &folder, const QString &edition, QString *error)
{
    const QString home = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    if (edition == QLatin1String("n"))
        return readDataLinkFile(home + QStringLiteral("datacon.udl"), error);
    if (edition == QLatin1String("s"))
        return DbConfig::sqlite(home + QStringLiteral("data/kzqddbe.mdb"));
    return DbConfig();
}

DbConfig MainDbConfig()
{
    if (GstrSingleVersion == QLatin1String("n")) {
        // Read once per folder: the shared helpers ask for it on every statement.
        static QString cachedFor;
        static DbConfig cached;
        if (cachedFor != GstrAppPath) {
            QString error;
            cached = EditionDbConfig(GstrAppPath, GstrSingleVersion, &error);
            if (!error.isEmpty()) {
                DbConfig unusable; // no database named: every use reports it
                unusable.engine = DbConfig::Engine::Postgres;
                return unusable;
            }
            cachedFor = GstrAppPath;
        }
        return cached;
    }
    return EditionDbConfig(GstrAppPath, GstrSingleVersion);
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
    // Read-only: a writing connection would turn the file to WAL, and a companion killed while
    // it runs would leave -wal and -shm files among the tablet files. Only the generator writes
    // them, into copies of its own.
    DbConfig config = DbConfig::sqlite(path);
    config.readOnly = true;
    return Database::forConfig(config);
}

// Files made before they were created owner-only, or copied in by hand, hold the store's data
// or the server's password all the same.
static void keepToOwner(const QStringList &paths)
{
    for (const QString &path : paths) {
        if (restrictToOwner(path))
            qWarning().noquote() << "others could read" << path << "- now its owner only";
    }
}

void Tdbm::DataModuleCreate()
{
    if (GstrSingleVersion == QLatin1String("n")) {
        QString error;
        const QString dataLink = GstrAppPath + QStringLiteral("datacon.udl");
        keepToOwner({dataLink});
        const DbConfig config = readDataLinkFile(dataLink, &error);
        if (!error.isEmpty())
            throw StorageError(error);
        Database::setMainConfig(config);
    } else if (GstrSingleVersion == QLatin1String("s")) {
        const QString path = GetMainDbPath();
        keepToOwner({path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")});
        Database::setMainConfig(DbConfig::sqlite(path));
    } else {
        throw StorageError(QStringLiteral("sn.ini 中的数据库版本 \"%1\" 无效 (应为 s 或 n)")
                               .arg(GstrSingleVersion));
    }
    conGeneral = Database::main();
    cateringdb = openTabletFile(QStringLiteral("cashdb"));
    cateringdbnew = openTabletFile(QStringLiteral("cashdbnew.db"));
    ipaddb = openTabletFile(QStringLiteral("migration.sqlite3"));
}
