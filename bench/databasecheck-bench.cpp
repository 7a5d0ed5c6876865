// The check of the database file at every start, on a till with 1,000,000 sale lines (the
// shared generator's history): the check the start runs, beside SQLite's quick check and its
// full integrity check (which also finds the index rows a file cut short loses) straight through
// SQLite's C interface. The file is in the system's cache after the first run, as it is on a
// till that ran before; on a cold cache each reads the whole file once.
#include "rawengines.h"
#include "salehistory.h"

#include <frontdesk/foundation/startup/storesetup.h>

#include <benchmark/benchmark.h>

#include <QFileInfo>

namespace {

void startCheck(benchmark::State &state)
{
    SaleHistory history;
    for (auto _ : state) {
        // Each start opens the file anew.
        Database::closeAllConnections();
        const QString damage = StoreSetup::DatabaseDamage();
        if (!damage.isEmpty()) {
            state.SkipWithError(damage.toUtf8().constData());
            break;
        }
    }
    state.counters["file_mb"] = QFileInfo(history.path).size() / 1e6;
    Database::closeAllConnections();
}

void rawCheck(benchmark::State &state, const char *pragma)
{
    SaleHistory history;
    RawSqlite raw(history.path);
    for (auto _ : state) {
        const QVector<QVector<QByteArray>> rows = raw.rows(pragma);
        if (rows.size() != 1 || rows.first().value(0) != "ok") {
            state.SkipWithError("the check found damage");
            break;
        }
    }
}

void rawQuickCheck(benchmark::State &state)
{
    rawCheck(state, "PRAGMA quick_check");
}

void rawIntegrityCheck(benchmark::State &state)
{
    rawCheck(state, "PRAGMA integrity_check");
}

} // namespace

BENCHMARK(startCheck)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(rawQuickCheck)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(rawIntegrityCheck)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
