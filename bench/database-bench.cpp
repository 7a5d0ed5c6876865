// 1,000 single-row updates through the access layer beside the raw engine doing the same.
#include "rawengines.h"

#include <tests/support/testdatabase.h>

#include <frontdesk/foundation/untDataBase.h>
#include <platform/db/dbtransaction.h>

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <QString>

namespace {

// Each timed iteration updates every one of these rows once, so the items-processed rate counts
// single-row updates.
constexpr int kRows = 1000;

struct Setup
{
    explicit Setup(TestEngine engine)
        : database(engine, folder.path())
    {
        // If the engine is unavailable, setup stops here and leaves the schema empty; each
        // benchmark checks available() itself and skips.
        if (!database.available())
            return;
        Database::setMainConfig(database.config());
        Database db = database.db();
        db.exec(QStringLiteral("create table bench (zj integer primary key, Qty integer)"));
        DbTransaction tx(db);
        // This seeds keys 1 to 1000 with Qty 0 inside one transaction, so setup does not pay for a
        // commit per row.
        for (int i = 1; i <= kRows; ++i)
            db.exec(QStringLiteral("insert into bench (zj, Qty) values (?, 0)"), {i});
        tx.commit();
    }

    // The folder must stay declared before the database, because members are built in declaration
    // order and the database's initializer reads folder.path().
    TempProgramFolder folder;
    TestDatabase database;
};

void layerUpdates(benchmark::State &state, TestEngine engine)
{
    Setup s(engine);
    if (!s.database.available()) {
        state.SkipWithError("engine not available (set TILL_TEST_PG)");
        return;
    }
    // The round number is the written value, so each pass changes every row: round 1 sets Qty to 1
    // on all 1000 rows, and round 2 sets it to 2.
    int round = 0;
    for (auto _ : state) {
        ++round;
        for (int i = 1; i <= kRows; ++i)
            Database::main().exec(QStringLiteral("update bench set Qty=? where zj=?"), {round, i});
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void rawSqliteUpdates(benchmark::State &state)
{
    Setup s(TestEngine::Sqlite);
    Database::closeAllConnections();
    sqlite3 *db = nullptr;
    sqlite3_open(s.database.config().path.toUtf8().constData(), &db);
    // WAL mode is stored in the database file, while synchronous=NORMAL holds only for this
    // handle.
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr,
                 nullptr);
    {
        // The block scope destroys this second handle before timing starts.
        RawSqlite plan(s.database.config().path);
        printPlan(plan, "an update by key", "update bench set Qty=? where zj=?", {1, 1});
    }
    sqlite3_stmt *stmt = nullptr;
    // The statement is prepared once; each row only rebinds both values, and the reset lets it be
    // stepped again.
    sqlite3_prepare_v2(db, "update bench set Qty=? where zj=?", -1, &stmt, nullptr);
    int round = 0;
    for (auto _ : state) {
        ++round;
        for (int i = 1; i <= kRows; ++i) {
            sqlite3_bind_int(stmt, 1, round);
            sqlite3_bind_int(stmt, 2, i);
            sqlite3_step(stmt);
            sqlite3_reset(stmt);
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kRows);
}

void rawPostgresUpdates(benchmark::State &state)
{
    Setup s(TestEngine::Postgres);
    if (!s.database.available()) {
        state.SkipWithError("engine not available (set TILL_TEST_PG)");
        return;
    }
    const DbConfig &c = s.database.config();
    // The search_path option makes the unqualified table name bench resolve in the test schema.
    const QString conninfo
        = QStringLiteral("host=%1 port=%2 dbname=%3 user=%4 options='-c search_path=%5'")
              .arg(c.host)
              .arg(c.port)
              .arg(c.database, c.user, c.schema);
    PGconn *conn = PQconnectdb(conninfo.toUtf8().constData());
    // The statement is prepared once under the name upd, and the server infers both parameter
    // types.
    PQclear(PQprepare(conn, "upd", "update bench set Qty=$1 where zj=$2", 2, nullptr));
    int round = 0;
    for (auto _ : state) {
        ++round;
        for (int i = 1; i <= kRows; ++i) {
            // Both parameters are sent as text, since the format arrays passed below are null.
            const QByteArray a = QByteArray::number(round);
            const QByteArray b = QByteArray::number(i);
            const char *values[2] = {a.constData(), b.constData()};
            PQclear(PQexecPrepared(conn, "upd", 2, values, nullptr, nullptr, 0));
        }
    }
    PQfinish(conn);
    state.SetItemsProcessed(state.iterations() * kRows);
}

} // namespace

// The PostgreSQL variants skip with an error unless the test database is configured.
BENCHMARK_CAPTURE(layerUpdates, sqlite, TestEngine::Sqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(rawSqliteUpdates)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(layerUpdates, postgres, TestEngine::Postgres)->Unit(benchmark::kMillisecond);
BENCHMARK(rawPostgresUpdates)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
