// The next free number of a batch card issue over a 100,000-number range whose first half is
// taken (the longest walk), beside one raw range query over the same rows.
#include <tests/support/testdatabase.h>

#include <frontdesk/members/cardissue.h>

#include <common/tillschema.h>
#include <platform/db/dbtransaction.h>
#include <platform/db/schema.h>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QString>

namespace {

constexpr qint64 kRange = 100000;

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
        run.startText = QStringLiteral("000000");
        run.endText = QString::number(kRange - 1).rightJustified(6, QLatin1Char('0'));
        QVector<QVariantList> rows;
        for (qint64 n = 0; n < kRange / 2; ++n)
            rows.append({run.numberText(n), QStringLiteral("K%1").arg(n)});
        DbTransaction tx(db);
        db.insertRows(QStringLiteral("hy"), {QStringLiteral("SerialNumber"), QStringLiteral("CardNo")},
                      rows);
        tx.commit();
    }

    TempProgramFolder folder;
    TestDatabase database;
    CardIssue::BatchRun run;
};

void nextFreeNumber(benchmark::State &state, TestEngine engine)
{
    Setup s(engine);
    if (!s.database.available()) {
        state.SkipWithError("engine not available (set TILL_TEST_PG)");
        return;
    }
    Database db = s.database.db();
    for (auto _ : state) {
        const std::optional<qint64> next = CardIssue::nextFreeNumber(db, s.run, 0);
        if (next != kRange / 2)
            state.SkipWithError("wrong number");
        benchmark::DoNotOptimize(next);
    }
}

void rawSqliteRangeQuery(benchmark::State &state)
{
    Setup s(TestEngine::Sqlite);
    Database::closeAllConnections();
    sqlite3 *db = nullptr;
    sqlite3_open(s.database.config().path.toUtf8().constData(), &db);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "select SerialNumber from hy where SerialNumber>=? and SerialNumber<=? "
                       "and length(SerialNumber)=? order by SerialNumber",
                       -1, &stmt, nullptr);
    for (auto _ : state) {
        sqlite3_bind_text(stmt, 1, "000000", -1, SQLITE_STATIC);
        sqlite3_bind_text(stmt, 2, "099999", -1, SQLITE_STATIC);
        sqlite3_bind_int(stmt, 3, 6);
        int rows = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW)
            ++rows;
        sqlite3_reset(stmt);
        benchmark::DoNotOptimize(rows);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

} // namespace

BENCHMARK_CAPTURE(nextFreeNumber, sqlite, TestEngine::Sqlite)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(nextFreeNumber, postgres, TestEngine::Postgres)->Unit(benchmark::kMillisecond);
BENCHMARK(rawSqliteRangeQuery)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
