// The next free number of a batch card issue over a 100,000-number range whose first half is
// taken (the longest search), on SQLite and on PostgreSQL (TILL_TEST_PG), each beside the plain
// range query of the taken numbers stepped on the engine, with the walk to the first gap.
#include "rawengines.h"

#include <tests/support/testdatabase.h>

#include <frontdesk/members/cardissue.h>

#include <common/tillschema.h>
#include <platform/db/dbtransaction.h>
#include <platform/db/schema.h>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QString>

#include <cstdlib>
#include <memory>

namespace {

constexpr qint64 kRange = 100000;

const char *const kRangeQuery = "select SerialNumber from hy where SerialNumber>=? and "
                                "SerialNumber<=? and length(SerialNumber)=? order by SerialNumber";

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
        if (engine == TestEngine::Postgres)
            db.exec(QStringLiteral("vacuum analyze hy"));
    }

    QVariantList rangeValues() const { return {run.startText, run.endText, run.width()}; }

    TempProgramFolder folder;
    TestDatabase database;
    CardIssue::BatchRun run;
};

std::unique_ptr<Setup> g_setups[2];

Setup *setup(benchmark::State &state, TestEngine engine)
{
    std::unique_ptr<Setup> &s = g_setups[engine == TestEngine::Sqlite ? 0 : 1];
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
        if (next != kRange / 2)
            state.SkipWithError("wrong number");
        benchmark::DoNotOptimize(next);
    }
}

// The taken numbers in order, walked to the first gap, as a program on the engine alone would.
qint64 firstGap(qint64 candidate, const char *number)
{
    const qint64 value = std::strtoll(number, nullptr, 10);
    return value == candidate ? candidate + 1 : candidate;
}

void rawRangeQuery(benchmark::State &state, TestEngine engine)
{
    Setup *s = setup(state, engine);
    if (!s)
        return;
    if (engine == TestEngine::Sqlite) {
        RawSqlite raw(s->database.config().path);
        for (auto _ : state) {
            qint64 next = 0;
            bool found = false;
            raw.select(kRangeQuery, s->rangeValues(), [&](sqlite3_stmt *st) {
                if (found)
                    return;
                const qint64 after
                    = firstGap(next, reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
                found = after == next;
                next = after;
            });
            if (next != kRange / 2)
                state.SkipWithError("wrong number");
        }
    } else {
        RawPostgres raw(s->database.config());
        for (auto _ : state) {
            qint64 next = 0;
            for (const auto &row : raw.rows(kRangeQuery, s->rangeValues())) {
                const qint64 after = firstGap(next, row.at(0).constData());
                if (after == next)
                    break;
                next = after;
            }
            if (next != kRange / 2)
                state.SkipWithError("wrong number");
        }
    }
}

} // namespace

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
    g_setups[0].reset();
    g_setups[1].reset();
    benchmark::Shutdown();
    return 0;
}
