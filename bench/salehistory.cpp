/*
 * Builds the benchmarks' long sale history and the helpers that prepare it. The SQLite history is
 * filled once and cached in the temp folder, under a name hashed from a version string and the
 * schema's tables and indexes. Filling runs openForFilling, then prepared inserts, then
 * finishFilling. SaleHistory generates the cache if it is absent, then sets a copy of it as the
 * main database. PgSaleHistory writes the same rows on PostgreSQL with one insert…select over
 * generate_series. The remaining helpers occupy a desk and move the newest lines to today on the
 * main database.
 */
#include "salehistory.h"

#include <common/tillschema.h>
#include <platform/db/dbtransaction.h>
#include <platform/db/schema.h>

#include <sqlite3.h>

#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kDesks = 500;
constexpr int kBillsPerDesk = 200;
constexpr int kLinesPerBill = 10; // 1,000,000 settled lines
constexpr int kDays = 300;
// Part of the cache name's hash, so changing it makes a new cache file.
const char *const kVersion = "sale-history-v1";

QString firstDay()
{
    // Both generators start here, so the last bill (b=200, day 300) falls on today.
    return QDate::currentDate().addDays(-kDays).toString(QStringLiteral("yyyy-MM-dd"));
}

QString cachePath()
{
    QCryptographicHash layout(QCryptographicHash::Sha1);
    layout.addData(QByteArrayView(kVersion));
    const DbDriver driver(DbConfig::Engine::Sqlite);
    // Only tables with columns get a create statement in the hash.
    for (const TableDef &table : TillSchema()) {
        if (table.columns.isEmpty())
            continue;
        layout.addData(createTableSql(driver, table).toUtf8());
    }
    for (const TableDef &table : TillSchema()) {
        for (const QStringList &index : table.indexes)
            layout.addData((table.name + index.join(QLatin1Char(','))).toUtf8());
        for (const PartialIndex &index : table.partialIndexes)
            layout.addData(
                (table.name + index.columns.join(QLatin1Char(',')) + index.condition).toUtf8());
    }
    // The first 12 hex digits name the file, so any change in the layout points to a fresh file
    // and generates again.
    return QDir::tempPath()
        + QStringLiteral("/till-sale-history-%1.sqlite")
              .arg(QString::fromLatin1(layout.result().toHex().left(12)));
}

void generate(const QString &path)
{
    sqlite3 *db = openForFilling(path);
    sqlite3_stmt *line = nullptr;
    // Prepared once and reset after each row; the columns that are the same on every line are
    // literals.
    checkSqlite(
        sqlite3_prepare_v2(db,
                           "insert into xsmx (OddNumbers, WaterNo, StartTime, SerialNumber, "
                           "DeskName, ProductNo, ProductName, Price, Number, Money, PaidIn, "
                           "Flag, Checkout, IsOrder, bz9) values "
                           "(?,?,?,?,?,?,'菜品',20,1,20,20,'点菜',1,1,?)",
                           -1, &line, nullptr),
        db);
    // SQLITE_TRANSIENT makes SQLite copy the bytes, since the QByteArray temporaries end before
    // the step.
    auto text = [](sqlite3_stmt *s, int i, const QByteArray &value) {
        sqlite3_bind_text(s, i, value.constData(), value.size(), SQLITE_TRANSIENT);
    };
    const QDate first = QDate::fromString(firstDay(), QStringLiteral("yyyy-MM-dd"));
    for (int d = 1; d <= kDesks; ++d) {
        // Desk 7 gives "0007".
        const QByteArray serial = QByteArray::number(d).rightJustified(4, '0');
        for (int b = 1; b <= kBillsPerDesk; ++b) {
            // Bills spread over the days by integer division: b=1 gives day 1, b=200 gives day
            // 300.
            const QByteArray start
                = first.addDays(b * kDays / kBillsPerDesk).toString("yyyy-MM-dd").toUtf8()
                + " 12:00:00";
            for (int l = 0; l < kLinesPerBill; ++l) {
                // Bill number is the desk serial followed by b, e.g. desk 7, bill 12 gives
                // "000712".
                text(line, 1, serial + QByteArray::number(b));
                sqlite3_bind_int(line, 2, b);
                text(line, 3, start);
                text(line, 4, serial);
                text(line, 5, "桌" + serial);
                // Product numbers cycle through 1000 to 1299.
                text(line, 6, QByteArray::number(1000 + (d + l) % 300));
                text(line, 7, QByteArray::number(d).rightJustified(5, '0'));
                checkSqlite(sqlite3_step(line), db);
                sqlite3_reset(line);
            }
        }
    }
    sqlite3_finalize(line);
    finishFilling(db, path);
}

} // namespace

void checkSqlite(int rc, sqlite3 *db)
{
    // sqlite3_step reports success as SQLITE_ROW or SQLITE_DONE, not SQLITE_OK.
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::abort();
    }
}

// Filled under another name and renamed at the end, so an interrupted run leaves no cache.
sqlite3 *openForFilling(const QString &path)
{
    const QString partial = path + QStringLiteral(".partial");
    // Removes a leftover from a run killed mid-fill, so filling starts empty.
    QFile::remove(partial);
    {
        const DbConfig config = DbConfig::sqlite(partial, true);
        Database db = Database::forConfig(config);
        applySchema(db, TillSchema());
        // The layer's connections close before the raw handle opens the same file.
        Database::closeConnections(config);
    }
    sqlite3 *db = nullptr;
    checkSqlite(sqlite3_open(partial.toUtf8().constData(), &db), db);
    // No journal and no syncing, all in one transaction. A crash leaves only the partial file,
    // which the next run removes.
    checkSqlite(sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN", nullptr,
                             nullptr, nullptr),
                db);
    return db;
}

void finishFilling(sqlite3 *db, const QString &path)
{
    // ANALYZE gives the planner statistics on the filled tables.
    checkSqlite(sqlite3_exec(db, "COMMIT; ANALYZE", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
    if (!QFile::rename(path + QStringLiteral(".partial"), path))
        std::abort();
}

SaleHistory::SaleHistory()
{
    const QString cached = cachePath();
    if (!QFile::exists(cached))
        generate(cached);
    path = folder.file(QStringLiteral("history.sqlite"));
    // Benchmarks write to the copy, so the cache keeps its generated rows.
    QFile::copy(cached, path);
    Database::setMainConfig(DbConfig::sqlite(path));
}

PgSaleHistory::PgSaleHistory()
    : database(TestEngine::Postgres, folder.path())
{
    // Without the server the object stays empty, and callers check available().
    if (!database.available())
        return;
    Database db = database.db();
    applySchema(db, TillSchema());
    // Indexes made after the rows rather than kept up line by line: a third of the time.
    const TableDef &lines = *TillTable(QStringLiteral("xsmx"));
    dropIndexes(db, lines);
    // Line g in the order the SQLite generator writes them: desk d, its bill b, line l.
    db.exec(QStringLiteral("insert into xsmx (OddNumbers, WaterNo, StartTime, SerialNumber, "
                           "DeskName, ProductNo, ProductName, Price, Number, Money, PaidIn, Flag, "
                           "Checkout, IsOrder, bz9) "
                           "select serial || b::text, b, to_char(cast(? as date) + b * ? / ?, "
                           "'YYYY-MM-DD') || ' 12:00:00', serial, '桌' || serial, "
                           "(1000 + mod(d + l, 300))::text, '菜品', 20, 1, 20, 20, '点菜', 1, 1, "
                           "lpad(d::text, 5, '0') from "
                           "(select d, b, l, lpad(d::text, 4, '0') as serial from "
                           "(select g / ? + 1 as d, mod(g / ?, ?) + 1 as b, mod(g, ?) as l "
                           "from generate_series(0, ?) g) n) s"),
            {firstDay(), kDays, kBillsPerDesk, kBillsPerDesk * kLinesPerBill, kLinesPerBill,
             kBillsPerDesk, kLinesPerBill, kDesks * kBillsPerDesk * kLinesPerBill - 1});
    createIndexes(db, lines);
    db.exec(QStringLiteral("analyze"));
}

SaleHistory::~SaleHistory()
{
    // Runs before the folder member is destroyed, so no connection stays open on the copy.
    Database::closeAllConnections();
}

QString benchNow()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QString benchToday()
{
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

void occupyDesk(const QString &desk, const QString &bill, int waterNo)
{
    Database db = Database::main();
    // Deleting first leaves a single row per desk when it is occupied again.
    db.exec(QStringLiteral("delete from zzgl where SerialNumber=?"), {desk});
    db.exec(QStringLiteral("insert into zzgl (SerialNumber, DeskName, Flag, Status, OddNumbers, "
                           "GuestNumber, StartTime, WaterNo, Conflict) values "
                           "(?, ?, 1, ?, ?, 2, ?, ?, 0)"),
            {desk, QStringLiteral("桌") + desk, QStringLiteral("占用"), bill, benchNow(), waterNo});
}

void makeTodaysLines(int n)
{
    Database db = Database::main();
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    DbTransaction tx(db);
    // Lines made today's by an earlier call go back to 2000, so repeated calls do not pile up.
    db.exec(QStringLiteral("update xsmx set StartTime='2000-01-01 12:00:00' where StartTime>=?"),
            {day});
    // With n=10 and max zj 1,000,000, first is 999,991.
    const qint64 first = db.scalar(QStringLiteral("select max(zj) from xsmx")).toLongLong() - n + 1;
    // Five lines per serial: zj=first to first+4 get "00001", and the next five get "00002".
    db.exec(QStringLiteral("update xsmx set StartTime=?, bz9=printf('%05d', (zj-?)/5+1) "
                           "where zj>=?"),
            {day + QStringLiteral(" 11:00:00"), first, first});
    // The guard goes back to one row, not taken.
    db.exec(QStringLiteral("delete from serialguard"));
    db.exec(
        QStringLiteral("insert into serialguard (zj, GuardName, Taken) values (1, 'guard1', 0)"));
    tx.commit();
}
