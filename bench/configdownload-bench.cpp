// The dish download of a store with 5,000 dishes: the whole download from the cloud double
// (SOAP call, reply reading, refill in one transaction), the refill from the reply text alone,
// and beside them the same rows written with nothing else around them.
#include <tests/support/testdatabase.h>

#include <frontdesk/foundation/cloud/configdownload.h>
#include <tools/cloudsim/cloudsimserver.h>

#include <common/GlobalVal.h>
#include <common/tillschema.h>
#include <common/tillsettings.h>
#include <platform/db/dbtransaction.h>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int kDishes = 5000;

// One dish row as the cloud sends it, 37 values in the column order of sp.
QJsonArray dishRow(int i)
{
    const QString no = QString::number(10000 + i);
    QJsonArray row {no, QStringLiteral("菜品%1").arg(i),
                    QStringLiteral("69%1").arg(i, 9, 10, QLatin1Char('0')),
                    QStringLiteral("caipin%1").arg(i), QStringLiteral("CP%1").arg(i)};
    for (double v : {28.0, 25.2, 11.2, 100.0, 10.0})
        row.append(v);
    for (const char *t : {"份", "热菜", "", "", "是"})
        row.append(QString::fromUtf8(t));
    row.append(1);
    row.append(QStringLiteral("否"));
    for (double v : {0.0, 28.0, 1.0})
        row.append(v);
    for (const char *t : {"", "厨房", "菜品", "", "否", "", "", "", "", "", "", "", ""})
        row.append(QString::fromUtf8(t));
    for (int k = 0; k < 4; ++k)
        row.append(0);
    return row;
}

QJsonArray dishRows()
{
    QJsonArray rows;
    for (int i = 0; i < kDishes; ++i)
        rows.append(dishRow(i));
    return rows;
}

QString replyText(const QJsonArray &rows)
{
    QJsonObject o;
    o.insert(QStringLiteral("message"), QStringLiteral("查询成功"));
    o.insert(QStringLiteral("result"), QStringLiteral("0"));
    o.insert(QStringLiteral("data"), rows);
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// The rows as the till stores them, converted beforehand.
QVector<QVariantList> storedRows(const QJsonArray &rows)
{
    QVector<QVariantList> out;
    for (const QJsonValue &r : rows) {
        QVariantList values;
        for (const QJsonValue &v : r.toArray())
            values << v.toVariant();
        out << values;
    }
    return out;
}

struct Setup
{
    explicit Setup(TestEngine engine)
        : database(engine, folder.path())
    {
        if (!database.available())
            return;
        Database::setMainConfig(database.config());
        Database db = database.db();
        applySchema(db, TillSchema());
    }

    TempProgramFolder folder;
    TestDatabase database;
};

QString insertSql()
{
    QStringList columns = TillTable(QStringLiteral("sp"))->columnNames().mid(1);
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    return QStringLiteral("insert into sp (%1) values (%2)")
        .arg(columns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
}

void downloadFromCloud(benchmark::State &state, TestEngine engine)
{
    Setup s(engine);
    if (!s.database.available()) {
        state.SkipWithError("engine not available (set TILL_TEST_PG)");
        return;
    }
    ensureTestApplication(); // the client waits for its reply in an event loop
    QTemporaryDir fixtures;
    QFile f(QDir(fixtures.path()).filePath(QStringLiteral("spConfig.json")));
    f.open(QIODevice::WriteOnly);
    f.write(QJsonDocument(dishRows()).toJson(QJsonDocument::Compact));
    f.close();
    CloudSimServer cloud(QString(), fixtures.path());
    if (!cloud.start()) {
        state.SkipWithError("the cloud double did not start");
        return;
    }
    TillSettings::setOverride(QStringLiteral("Cloud/ServicesBaseUrl"), cloud.baseUrl());
    TTransferInfoService client;
    for (auto _ : state) {
        if (!DownloadSp(client)) {
            state.SkipWithError(GstrLastServerError.toUtf8().constData());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kDishes);
}

void storeReply(benchmark::State &state, TestEngine engine)
{
    Setup s(engine);
    if (!s.database.available()) {
        state.SkipWithError("engine not available (set TILL_TEST_PG)");
        return;
    }
    const QString reply = replyText(dishRows());
    for (auto _ : state) {
        if (!StoreConfigReply(ConfigTable::Sp, reply)) {
            state.SkipWithError(GstrLastServerError.toUtf8().constData());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kDishes);
}

// The same rows, already converted, through the access layer: delete and insert in one
// transaction with one prepared statement.
void rawLayerInsert(benchmark::State &state, TestEngine engine)
{
    Setup s(engine);
    if (!s.database.available()) {
        state.SkipWithError("engine not available (set TILL_TEST_PG)");
        return;
    }
    const QVector<QVariantList> rows = storedRows(dishRows());
    const QString sql = insertSql();
    Database db = s.database.db();
    for (auto _ : state) {
        DbTransaction tx(db);
        db.exec(QStringLiteral("delete from sp"));
        for (const QVariantList &values : rows)
            db.exec(sql, values);
        tx.commit();
    }
    state.SetItemsProcessed(state.iterations() * kDishes);
}

// The same rows straight through SQLite's C interface.
void rawSqliteInsert(benchmark::State &state)
{
    Setup s(TestEngine::Sqlite);
    Database::closeAllConnections();
    const QVector<QVariantList> rows = storedRows(dishRows());
    QVector<QVector<QByteArray>> texts;
    for (const QVariantList &values : rows) {
        QVector<QByteArray> t;
        for (const QVariant &v : values)
            t << v.toString().toUtf8();
        texts << t;
    }
    sqlite3 *db = nullptr;
    sqlite3_open(s.database.config().path.toUtf8().constData(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr,
                 nullptr);
    sqlite3_stmt *stmt = nullptr;
    const QByteArray sql = insertSql().toUtf8();
    sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr);
    for (auto _ : state) {
        sqlite3_exec(db, "BEGIN IMMEDIATE; DELETE FROM sp", nullptr, nullptr, nullptr);
        for (int r = 0; r < rows.size(); ++r) {
            const QVariantList &values = rows.at(r);
            for (int c = 0; c < values.size(); ++c) {
                if (values.at(c).typeId() == QMetaType::Double)
                    sqlite3_bind_double(stmt, c + 1, values.at(c).toDouble());
                else
                    sqlite3_bind_text(stmt, c + 1, texts.at(r).at(c).constData(), -1,
                                      SQLITE_STATIC);
            }
            sqlite3_step(stmt);
            sqlite3_reset(stmt);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kDishes);
}

} // namespace

BENCHMARK_CAPTURE(downloadFromCloud, sqlite, TestEngine::Sqlite)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(storeReply, sqlite, TestEngine::Sqlite)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rawLayerInsert, sqlite, TestEngine::Sqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(rawSqliteInsert)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(downloadFromCloud, postgres, TestEngine::Postgres)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(storeReply, postgres, TestEngine::Postgres)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rawLayerInsert, postgres, TestEngine::Postgres)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
