// The dish download of a store with 5,000 dishes: the whole download from the cloud double
// (SOAP call, reply reading, refill in one transaction), the refill from the reply text alone,
// and beside them the same rows written straight through SQLite's C interface and libpq with
// nothing else around them, and through libpq's COPY from the reply text. On PostgreSQL the
// refill reports its round trips.
#include "rawengines.h"
#include "roundtrips.h"

#include <tests/support/testdatabase.h>

#include <frontdesk/foundation/cloud/configdownload.h>
#include <tools/cloudsim/cloudsimserver.h>

#include <common/GlobalVal.h>
#include <common/tillschema.h>
#include <common/tillsettings.h>
#include <platform/db/sqltext.h>

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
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
    const QStringList columns = TillTable(QStringLiteral("sp"))->columnNames().mid(1);
    return QStringLiteral("insert into sp (%1) values (%2)")
        .arg(columns.join(QLatin1Char(',')), sqlPlaceholders(columns.size()));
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
    if (engine == TestEngine::Sqlite) {
        RawSqlite raw(s.database.config().path);
        printPlan(raw, "the dishes that go",
                  "delete from sp where ProductNo not in (select ProductNo from xsmx where "
                  "Checkout=0 and ProductNo is not null)");
    }
    if (engine == TestEngine::Postgres) {
        RoundTripCounter counter(s.database.config());
        Database::setMainConfig(counter.config());
        StoreConfigReply(ConfigTable::Sp, reply);
        counter.reset();
        StoreConfigReply(ConfigTable::Sp, reply);
        state.counters["round_trips"] = counter.trips();
        Database::closeConnections(counter.config());
        Database::setMainConfig(s.database.config());
    }
    for (auto _ : state) {
        if (!StoreConfigReply(ConfigTable::Sp, reply)) {
            state.SkipWithError(GstrLastServerError.toUtf8().constData());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kDishes);
}

// The same rows, already converted, straight through SQLite's C interface: delete and one
// prepared insert per row in one transaction.
void rawSqliteInsert(benchmark::State &state)
{
    Setup s(TestEngine::Sqlite);
    const QVector<QVariantList> rows = storedRows(dishRows());
    const QByteArray sql = insertSql().toUtf8();
    RawSqlite raw(s.database.config().path);
    for (auto _ : state) {
        raw.begin();
        raw.exec("DELETE FROM sp");
        for (const QVariantList &values : rows)
            raw.exec(sql.constData(), values);
        raw.commit();
    }
    state.SetItemsProcessed(state.iterations() * kDishes);
}

// The same rows through libpq: delete and multi-row inserts of as many rows as SQLite's limit
// on bound values allows the till, in one transaction.
void rawPostgresInsert(benchmark::State &state)
{
    Setup s(TestEngine::Postgres);
    if (!s.database.available()) {
        state.SkipWithError("engine not available (set TILL_TEST_PG)");
        return;
    }
    const QVector<QVariantList> rows = storedRows(dishRows());
    const QStringList columns = TillTable(QStringLiteral("sp"))->columnNames().mid(1);
    const int perStatement = 32766 / columns.size();
    const auto insertAll = [&](RawPostgres &raw) {
        raw.begin();
        raw.exec("DELETE FROM sp");
        for (int from = 0; from < rows.size(); from += perStatement) {
            const int n = std::min<int>(perStatement, rows.size() - from);
            QVariantList values;
            for (int r = from; r < from + n; ++r)
                values += rows.at(r);
            const QByteArray sql = "INSERT INTO sp (" + columns.join(QLatin1Char(',')).toUtf8()
                + ") VALUES " + valueRows(n, columns.size());
            raw.exec(sql.constData(), values);
        }
        raw.commit();
    };
    RoundTripCounter counter(s.database.config());
    {
        RawPostgres counted(counter.config());
        insertAll(counted);
        counter.reset();
        insertAll(counted);
        state.counters["round_trips"] = counter.trips();
    }
    RawPostgres raw(s.database.config());
    for (auto _ : state)
        insertAll(raw);
    state.SetItemsProcessed(state.iterations() * kDishes);
}

// The same rows through libpq's COPY, the way the till now writes them: delete and one COPY in
// one transaction.
void rawPostgresCopy(benchmark::State &state)
{
    Setup s(TestEngine::Postgres);
    if (!s.database.available()) {
        state.SkipWithError("engine not available (set TILL_TEST_PG)");
        return;
    }
    const QVector<QVariantList> rows = storedRows(dishRows());
    const QStringList columns = TillTable(QStringLiteral("sp"))->columnNames().mid(1);
    const QByteArray sql = "COPY sp (" + columns.join(QLatin1Char(',')).toUtf8() + ") FROM STDIN";
    RawPostgres raw(s.database.config());
    for (auto _ : state) {
        raw.begin();
        raw.exec("DELETE FROM sp");
        raw.copyIn(sql.constData(), rows);
        raw.commit();
    }
    state.SetItemsProcessed(state.iterations() * kDishes);
}

// The same COPY from the reply text: the reply read with Qt's JSON and each value taken as it
// comes, without the till's checks and conversions or its keeping the dishes of open bills.
void rawPostgresCopyFromReply(benchmark::State &state)
{
    Setup s(TestEngine::Postgres);
    if (!s.database.available()) {
        state.SkipWithError("engine not available (set TILL_TEST_PG)");
        return;
    }
    const QByteArray reply = replyText(dishRows()).toUtf8();
    const QStringList columns = TillTable(QStringLiteral("sp"))->columnNames().mid(1);
    const QByteArray sql = "COPY sp (" + columns.join(QLatin1Char(',')).toUtf8() + ") FROM STDIN";
    RawPostgres raw(s.database.config());
    for (auto _ : state) {
        const QJsonArray data
            = QJsonDocument::fromJson(reply).object().value(QStringLiteral("data")).toArray();
        raw.begin();
        raw.exec("DELETE FROM sp");
        raw.copyIn(sql.constData(), storedRows(data));
        raw.commit();
    }
    state.SetItemsProcessed(state.iterations() * kDishes);
}

} // namespace

BENCHMARK_CAPTURE(downloadFromCloud, sqlite, TestEngine::Sqlite)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(storeReply, sqlite, TestEngine::Sqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(rawSqliteInsert)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(downloadFromCloud, postgres, TestEngine::Postgres)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(storeReply, postgres, TestEngine::Postgres)->Unit(benchmark::kMillisecond);
BENCHMARK(rawPostgresInsert)->Unit(benchmark::kMillisecond);
BENCHMARK(rawPostgresCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(rawPostgresCopyFromReply)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
