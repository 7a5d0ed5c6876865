// The next free number of a batch card issue over a 100,000-number range whose first half is
// taken (the longest search), on SQLite and on PostgreSQL (TILL_TEST_PG), each beside the same
// statement on the engine's own interface with the same search for the first free place.
#include "rawengines.h"

#include <tests/support/testdatabase.h>

#include <frontdesk/members/cardissue.h>

#include <common/tillschema.h>
#include <platform/db/dbtransaction.h>
#include <platform/db/schema.h>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QString>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The first half of this range, numbers 0 to 49,999, is filled in, so every check below expects
// 50,000 as the first free number.
constexpr qint64 kRange = 100000;

// One filled database per engine, built on first use and kept for every benchmark of that engine.
struct Setup
{
    // If the engine is not available, the constructor returns at once and leaves run unset;
    // setup() then skips the benchmark instead of using it.
    explicit Setup(TestEngine engine)
        : database(engine, folder.path())
    {
        if (!database.available())
            return;
        Database::setMainConfig(database.config());
        Database db = database.db();
        applySchema(db, TillSchema());
        run.startText = QStringLiteral("000000");
        // 99,999 padded to six digits gives "099999", so the run's numbers are six characters
        // wide.
        run.endText = QString::number(kRange - 1).rightJustified(6, QLatin1Char('0'));
        QVector<QVariantList> rows;
        for (qint64 n = 0; n < kRange / 2; ++n)
            rows.append({run.numberText(n), QStringLiteral("K%1").arg(n)});
        // All 50,000 rows go in as one batch inside a single transaction.
        DbTransaction tx(db);
        db.insertRows(QStringLiteral("hy"),
                      {QStringLiteral("SerialNumber"), QStringLiteral("CardNo")}, rows);
        tx.commit();
        // Fresh statistics, so PostgreSQL plans the range query on the filled table.
        if (engine == TestEngine::Postgres)
            db.exec(QStringLiteral("vacuum analyze hy"));
    }

    // The three values bound by the raw range statements, in this order: lower bound, upper bound,
    // width.
    QVariantList rangeValues() const { return {run.startText, run.endText, run.width()}; }

    // Declared before database, so the folder exists when database is built from its path and
    // outlives it on destruction.
    TempProgramFolder folder;
    TestDatabase database;
    CardIssue::BatchRun run;
};

// Slot 0 holds the SQLite setup and slot 1 the PostgreSQL one.
std::unique_ptr<Setup> g_setups[2];

Setup *setup(benchmark::State &state, TestEngine engine)
{
    std::unique_ptr<Setup> &s = g_setups[engine == TestEngine::Sqlite ? 0 : 1];
    // The setup is kept even when its engine is unavailable, so later benchmarks of that engine
    // skip without building it again.
    if (!s)
        s = std::make_unique<Setup>(engine);
    if (!s->database.available()) {
        state.SkipWithError("engine not available (set TILL_TEST_PG)");
        return nullptr;
    }
    return s.get();
}

void nextFreeNumber(benchmark::State &state, TestEngine engine)
{
    Setup *s = setup(state, engine);
    if (!s)
        return;
    Database db = s->database.db();
    for (auto _ : state) {
        const std::optional<qint64> next = CardIssue::nextFreeNumber(db, s->run, 0);
        // Any other answer marks the benchmark as failed, so a wrong search is never reported as a
        // timing.
        if (next != kRange / 2)
            state.SkipWithError("wrong number");
        benchmark::DoNotOptimize(next);
    }
}

// The till's one statement on the engine alone: the taken numbers of the run's width as one
// text, each marking its place, and the first place left unmarked.
qint64 firstFree(const char *taken, qint64 width, qint64 candidate)
{
    std::vector<std::pair<const char *, std::size_t>> pieces;
    for (const char *p = taken;;) {
        const char *comma = std::strchr(p, ',');
        const std::size_t length = comma ? std::size_t(comma - p) : std::strlen(p);
        pieces.emplace_back(p, length);
        if (!comma)
            break;
        p = comma + 1;
    }
    // There is one slot more than there are pieces, so at least one slot stays unmarked and find
    // always stops inside the vector. For example, with "000000,000001,000003", width 6 and
    // candidate 0, there are four slots; 0, 1 and 3 are marked, and the result is 2.
    std::vector<bool> used(pieces.size() + 1, false);
    for (const auto &[text, length] : pieces) {
        // A piece of another length, or one holding a non-digit, never marks a place.
        if (qint64(length) != width
            || !std::all_of(text, text + length, [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const qint64 offset
            = std::strtoll(std::string(text, length).c_str(), nullptr, 10) - candidate;
        // A number below the candidate or past the last slot cannot change the answer, so it is
        // dropped.
        if (offset >= 0 && offset < qint64(used.size()))
            used[std::size_t(offset)] = true;
    }
    return candidate + qint64(std::find(used.begin(), used.end(), false) - used.begin());
}

void rawRangeQuery(benchmark::State &state, TestEngine engine)
{
    Setup *s = setup(state, engine);
    if (!s)
        return;
    const qint64 width = s->run.width();
    const qint64 start = s->run.start();
    if (engine == TestEngine::Sqlite) {
        RawSqlite raw(s->database.config().path);
        for (auto _ : state) {
            qint64 next = -1;
            // group_concat joins every taken number in the range into the one text that firstFree
            // splits.
            raw.select("select group_concat(SerialNumber, ',') from hy where SerialNumber>=? and "
                       "SerialNumber<=? and length(SerialNumber)=?",
                       s->rangeValues(), [&](sqlite3_stmt *st) {
                           next = firstFree(
                               reinterpret_cast<const char *>(sqlite3_column_text(st, 0)), width,
                               start);
                       });
            if (next != kRange / 2)
                state.SkipWithError("wrong number");
        }
    } else {
        RawPostgres raw(s->database.config());
        for (auto _ : state) {
            // string_agg gives PostgreSQL the same comma-joined text that group_concat gives
            // SQLite.
            const qint64 next
                = firstFree(raw.scalar("select string_agg(SerialNumber, ',') from hy where "
                                       "SerialNumber>=? and SerialNumber<=? and "
                                       "length(SerialNumber)=?",
                                       s->rangeValues())
                                .constData(),
                            width, start);
            if (next != kRange / 2)
                state.SkipWithError("wrong number");
        }
    }
}

} // namespace

// Each benchmark is registered once per engine, and the engine is passed as its argument.
BENCHMARK_CAPTURE(nextFreeNumber, sqlite, TestEngine::Sqlite)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rawRangeQuery, sqlite, TestEngine::Sqlite)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(nextFreeNumber, postgres, TestEngine::Postgres)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rawRangeQuery, postgres, TestEngine::Postgres)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    // The kept databases and their folders are released before the benchmark library shuts down.
    g_setups[0].reset();
    g_setups[1].reset();
    benchmark::Shutdown();
    return 0;
}
