/*
 * Describes the three SQLite files the tablets read and prepares them on disk. Each File is built
 * once by its make function and kept in a function-local static, and all() lists them in the fixed
 * order that settle(), createMissing() and the generator walk. createStatements() turns a File
 * into CREATE TABLE IF NOT EXISTS statements, optionally aimed at an attached schema. settle()
 * clears what a killed generation left and folds WAL logs back into the files; createMissing()
 * gives absent or empty files their tables, in DELETE journal mode.
 */
#include "tabletfiles.h"

#include <platform/db/database.h>
#include <platform/db/dbdriver.h>
#include <platform/db/storageerror.h>

#include <QDir>
#include <QFileInfo>

namespace TabletFiles {

namespace {

// Numbers the tablet shows unquoted (prices, stock) are NUMERIC, so 12 stays 12 and 12.5 stays
// 12.5 whatever form they are handed in.
File makeCashdb()
{
    // Each column string is pasted unchanged into the CREATE statement, so its order is the order
    // an insert without a column list must give its values in.
    return {QStringLiteral("cashdb"),
            {{QStringLiteral("kwb"), {"zj INTEGER PRIMARY KEY", "SerialNumber TEXT", "Names TEXT"}},
             {QStringLiteral("tclyb"),
              {"zj INTEGER PRIMARY KEY", "SerialNumber TEXT", "RetreatReason TEXT"}},
             {QStringLiteral("skyb"),
              {"zj INTEGER PRIMARY KEY", "JobNo TEXT", "UserName TEXT", "Pwd TEXT",
               "PrintBill INTEGER", "Enabled INTEGER", "RetreatFood INTEGER"}},
             {QStringLiteral("spb"),
              {"zj INTEGER PRIMARY KEY", "ProductNo TEXT", "ProductName TEXT", "Mnemonic TEXT",
               "Unit TEXT", "LargeClass TEXT", "Price NUMERIC", "CostPrice NUMERIC",
               "Stock NUMERIC", "PracticeNutrition TEXT", "Ename TEXT"}},
             {QStringLiteral("bmb"), {"zj INTEGER PRIMARY KEY", "LargeClass TEXT"}},
             {QStringLiteral("xtcsb"), {"serverip TEXT"}}}};
}

File makeCashdbnew()
{
    return {
        QStringLiteral("cashdbnew.db"),
        {{QStringLiteral("foodkw"), {"id INTEGER PRIMARY KEY", "kwno TEXT", "kwname TEXT"}},
         {QStringLiteral("tcly"), {"id INTEGER PRIMARY KEY", "reason TEXT", "reasonno TEXT"}},
         {QStringLiteral("t_waiter"),
          {"id INTEGER PRIMARY KEY", "jobno TEXT", "name TEXT", "pwd TEXT", "printbill INTEGER",
           "enabled INTEGER", "retreatfood INTEGER"}},
         {QStringLiteral("t_food"),
          {"id INTEGER PRIMARY KEY", "foodno TEXT", "foodname TEXT", "mnemonic TEXT", "unit TEXT",
           "fooddept TEXT", "price NUMERIC", "practice TEXT", "ename TEXT", "picture TEXT",
           "remark TEXT"}},
         {QStringLiteral("t_dept"),
          {"id INTEGER PRIMARY KEY", "deptname TEXT", "firstfood INTEGER"}},
         {QStringLiteral("tc"),
          {"id INTEGER PRIMARY KEY", "tcno TEXT", "tcname TEXT", "tcprice NUMERIC", "remark TEXT"}},
         {QStringLiteral("tcxq"),
          {"id INTEGER PRIMARY KEY", "foodno TEXT", "foodname TEXT", "number TEXT", "tcno TEXT",
           "selectedflag TEXT", "foodgroupno TEXT"}}}};
}

// In reason the key comes after name, so an insert gives the name first and null for the key.
File makeMigration()
{
    return {
        QStringLiteral("migration.sqlite3"),
        {{QStringLiteral("taste"), {"id INTEGER PRIMARY KEY", "code TEXT", "name TEXT"}},
         {QStringLiteral("reason"), {"name TEXT", "reasonID INTEGER PRIMARY KEY"}},
         {QStringLiteral("user"),
          {"id INTEGER PRIMARY KEY", "jobno TEXT", "name TEXT", "password TEXT"}},
         {QStringLiteral("recipe"),
          {"id INTEGER PRIMARY KEY", "code TEXT", "name TEXT", "ename TEXT", "unit TEXT",
           "category INTEGER", "price NUMERIC", "practice TEXT", "picture TEXT", "mnemonic TEXT"}},
         {QStringLiteral("category"), {"id INTEGER PRIMARY KEY", "name TEXT"}}}};
}

} // namespace

const QString &folderName()
{
    // Built once on first call and returned by reference, so callers can hold on to it.
    static const QString name = QStringLiteral("cashml");
    return name;
}

const File &cashdb()
{
    // The address of this static is what createStatements() compares against to recognise cashdb.
    static const File file = makeCashdb();
    return file;
}

const File &cashdbnew()
{
    static const File file = makeCashdbnew();
    return file;
}

const File &migration()
{
    static const File file = makeMigration();
    return file;
}

const QVector<const File *> &all()
{
    // Points at the statics above, which live as long as the program.
    static const QVector<const File *> files {&cashdb(), &cashdbnew(), &migration()};
    return files;
}

QStringList createStatements(const File &file, const QString &schema)
{
    // With schema "cashdbnew" a statement reads create table if not exists cashdbnew."foodkw" (id
    // INTEGER PRIMARY KEY, kwno TEXT, kwname TEXT).
    const QString prefix = schema.isEmpty() ? QString() : schema + QLatin1Char('.');
    QStringList statements;
    for (const Table &table : file.tables) {
        // "user" is a keyword of some engines; quoted names are fine for SQLite in any case.
        statements << QStringLiteral("create table if not exists %1\"%2\" (%3)")
                          .arg(prefix, table.name, table.columns.join(QStringLiteral(", ")));
    }
    // Compared by address: only the File that cashdb() returns gets the row, not another File with
    // the same contents.
    if (&file == &cashdb())
        statements << QStringLiteral("insert into %1xtcsb (serverip) select '' where not exists"
                                     " (select 1 from %1xtcsb)")
                          .arg(prefix);
    return statements;
}

QString stagingFolder(const QString &cashmlFolder)
{
    // Beside the folder the name leads to, so that the new files can be renamed into it.
    const QFileInfo folder(QDir::cleanPath(QDir(cashmlFolder).absolutePath()));
    // A cashml that is a link to /data/cashml gives /data/cashml.new, beside the real folder the
    // files are renamed into.
    const QString real = folder.exists() ? folder.canonicalFilePath() : folder.absoluteFilePath();
    return real + QStringLiteral(".new");
}

bool settle(const QString &cashmlFolder, QString *error)
{
    // Its result is ignored; a folder that is not there is nothing to clean.
    QDir(stagingFolder(cashmlFolder)).removeRecursively();
    const QDir dir(cashmlFolder);
    bool ok = true;
    for (const File *file : all()) {
        const QString path = dir.filePath(file->name);
        // Staging copies of earlier versions lay beside the files.
        for (const char *suffix : {".new", ".new-wal", ".new-shm", ".new-journal"})
            QFile::remove(path + QLatin1String(suffix));
        // Only a file that exists and has a -wal or -shm beside it is opened; all others are left
        // untouched.
        if (!QFileInfo::exists(path)
            || (!QFileInfo::exists(path + QStringLiteral("-wal"))
                && !QFileInfo::exists(path + QStringLiteral("-shm"))))
            continue;
        // SQLite itself folds the log into the file and removes both when it leaves WAL.
        const DbConfig config = DbConfig::sqlite(path);
        try {
            Database db = Database::forConfig(config);
            db.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
        } catch (const StorageError &e) {
            if (error)
                *error = QStringLiteral("%1: %2").arg(path, e.message());
            ok = false;
        }
        // The connection is closed after each file, failed or not, and the loop goes on, so *error
        // ends with the reason of the last file that failed.
        Database::closeConnections(config);
    }
    return ok;
}

bool createMissing(const QString &cashmlFolder, QString *error)
{
    const QDir dir(cashmlFolder);
    // mkpath(".") creates the folder with any missing parents and succeeds when it already exists.
    if (!dir.mkpath(QStringLiteral("."))) {
        if (error)
            *error = QStringLiteral("无法创建文件夹 %1").arg(cashmlFolder);
        return false;
    }
    for (const File *file : all()) {
        const QString path = dir.filePath(file->name);
        // QFileInfo::size() is 0 for a missing file as well, so absent and empty files both get
        // their tables.
        if (QFileInfo(path).size() > 0)
            continue;
        // An empty file (as some program folders ship them) gets its tables too.
        if (!createPrivateFile(path, error))
            return false;
        const DbConfig config = DbConfig::sqlite(path);
        try {
            Database db = Database::forConfig(config);
            for (const QString &sql : createStatements(*file))
                db.exec(sql);
            // DELETE mode leaves no -wal file behind, so each stays a single file.
            db.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
        } catch (const StorageError &e) {
            // Closed before returning so the half-made file is not held open by a pooled
            // connection.
            Database::closeConnections(config);
            if (error)
                *error = QStringLiteral("%1: %2").arg(path, e.message());
            return false;
        }
        Database::closeConnections(config);
    }
    return true;
}

} // namespace TabletFiles
