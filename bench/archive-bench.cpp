// The archive of uploaded sales at the login's close on a till with 1,000,000 sale lines (the
// shared generator's history, each run on a fresh copy): moving every line once they are all
// uploaded, beside the same set-based moves straight through SQLite's C interface, and the
// close of a login that finds nothing to move.
#include "rawengines.h"
#include "salehistory.h"

#include <frontdesk/foundation/startup/uploadarchive.h>

#include <common/GlobalVal.h>
#include <common/tillschema.h>
#include <platform/db/schema.h>

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <memory>

namespace {

// A fresh copy of the history with every sale line and payment marked uploaded.
std::unique_ptr<SaleHistory> uploadedHistory()
{
    auto history = std::make_unique<SaleHistory>();
    RawSqlite raw(history->path);
    raw.exec("update xsmx set ReturnPut='1'");
    raw.exec("insert into fkd (OddNumbers, PaymentMethod, PaymentMoney, Checkout, ReturnPut) "
             "select OddNumbers, '现金', sum(PaidIn), 1, '1' from xsmx group by OddNumbers");
    return history;
}

void archiveAMillionLines(benchmark::State &state)
{
    int progressShown = 0;
    for (auto _ : state) {
        std::unique_ptr<SaleHistory> history = uploadedHistory();
        UploadArchive archive(Database::main());
        archive.onProgress = [&](int, int) { ++progressShown; };
        QElapsedTimer clock;
        clock.start();
        const ArchiveResult r = archive.run(0);
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        if (!r.error.isEmpty() || r.salesLines != 1000000) {
            state.SkipWithError(r.error.isEmpty() ? "not every line moved"
                                                  : r.error.toUtf8().constData());
            break;
        }
        state.counters["lines"] = r.salesLines;
        state.counters["payments"] = r.payments;
    }
    state.counters["progress_shown"]
        = benchmark::Counter(progressShown, benchmark::Counter::kAvgIterations);
}

// The same moves with nothing of the till around them: the archive attached, each table
// copied in chunks of 20,000 keys, then deleted in one transaction with its indexes dropped and
// made again, the write-ahead log written back once at the end.
void rawArchiveAMillionLines(benchmark::State &state)
{
    for (auto _ : state) {
        std::unique_ptr<SaleHistory> history = uploadedHistory();
        Database::closeAllConnections();
        const QString file = history->folder.file(QStringLiteral("raw-archive.mdb"));
        {
            const DbConfig config = DbConfig::sqlite(file, true);
            Database archive = Database::forConfig(config);
            QVector<TableDef> tables {*TillTable(QStringLiteral("xsmx")),
                                      *TillTable(QStringLiteral("fkd"))};
            for (TableDef &t : tables) {
                t.indexes.clear();
                t.partialIndexes.clear();
            }
            applySchema(archive, tables);
            Database::closeConnections(config);
        }
        // The indexes as the schema makes them, to drop and make again.
        QVector<QByteArray> indexes;
        {
            RawSqlite schema(history->path);
            for (const auto &row : schema.rows("SELECT name, sql FROM sqlite_master WHERE "
                                               "type='index' AND tbl_name='xsmx' AND sql IS NOT "
                                               "NULL"))
                indexes << row.at(0) + '\n' + row.at(1);
        }
        RawSqlite raw(history->path);
        QElapsedTimer clock;
        clock.start();
        raw.exec("ATTACH DATABASE ? AS archive", {file});
        raw.exec("PRAGMA archive.journal_mode=DELETE");
        raw.exec("PRAGMA archive.synchronous=FULL");
        raw.exec("PRAGMA wal_autocheckpoint=0");
        for (const char *table : {"xsmx", "fkd"}) {
            const QByteArray columns = TillTable(QString::fromLatin1(table))
                                           ->columnNames()
                                           .join(QLatin1Char(','))
                                           .toUtf8();
            const QByteArray copy = "INSERT INTO archive." + QByteArray(table) + " (" + columns
                + ") SELECT " + columns + " FROM main." + table
                + " WHERE zj>? AND coalesce(ReturnPut,'')='1' ORDER BY zj LIMIT 20000";
            const QByteArray last = "SELECT max(zj) FROM archive." + QByteArray(table);
            qint64 after = 0;
            while (raw.exec(copy.constData(), {after}) > 0)
                after = raw.scalar(last.constData()).toLongLong();
            raw.begin();
            const bool xsmx = QByteArray(table) == "xsmx";
            if (xsmx) {
                for (const QByteArray &index : indexes)
                    raw.exec(("DROP INDEX " + index.left(index.indexOf('\n'))).constData());
            }
            raw.exec(("DELETE FROM main." + QByteArray(table)
                      + " WHERE zj IN (SELECT zj FROM "
                        "archive."
                      + table + ")")
                         .constData());
            if (xsmx) {
                for (const QByteArray &index : indexes)
                    raw.exec(index.mid(index.indexOf('\n') + 1).constData());
            }
            raw.commit();
        }
        raw.exec("PRAGMA wal_autocheckpoint=1000");
        raw.exec("PRAGMA wal_checkpoint(PASSIVE)");
        raw.exec("DETACH DATABASE archive");
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
}

// The close of a login on the history when no line waits to be archived.
void loginWithNothingToArchive(benchmark::State &state)
{
    SaleHistory history;
    UploadArchive archive(Database::main());
    for (auto _ : state) {
        const ArchiveResult r = archive.run(0);
        if (!r.archiveFile.isEmpty() || !r.error.isEmpty())
            state.SkipWithError("something was archived");
    }
}

void rawLoginWithNothingToArchive(benchmark::State &state)
{
    SaleHistory history;
    RawSqlite raw(history.path);
    for (auto _ : state) {
        benchmark::DoNotOptimize(raw.scalar("SELECT (SELECT page_count FROM pragma_page_count())"
                                            " - (SELECT freelist_count FROM "
                                            "pragma_freelist_count())"));
        for (const char *sql : {"SELECT max(zj) FROM xsmx WHERE ReturnPut='1'",
                                "SELECT max(zj) FROM fkd WHERE ReturnPut='1'"})
            benchmark::DoNotOptimize(raw.scalar(sql));
    }
}

} // namespace

BENCHMARK(rawArchiveAMillionLines)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(archiveAMillionLines)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(rawLoginWithNothingToArchive)->Unit(benchmark::kMillisecond);
BENCHMARK(loginWithNothingToArchive)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    {
        SaleHistory history;
        RawSqlite raw(history.path);
        printPlan(raw, "the newest uploaded line", "SELECT max(zj) FROM xsmx WHERE ReturnPut='1'");
        printPlan(raw, "a chunk of uploaded lines",
                  "SELECT zj FROM xsmx WHERE ReturnPut='1' AND zj>? AND zj<=? ORDER BY zj LIMIT ?",
                  {0, 1000000, 20000});
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
