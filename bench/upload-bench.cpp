// The upload's selection (BillUpload::billsToSend) on 10,000, 100,000 and 1,000,000 settled and
// uploaded sale lines of the shared history (its first desks), with five bills of today waiting
// and two old bills marked to go again, on SQLite (without statistics, as a till's file) and on
// PostgreSQL (TILL_TEST_PG, analysed), each beside its four statements run through SQLite's C
// API or libpq. The plans of the four statements are printed for each history.
#include "rawengines.h"
#include "salehistory.h"

#include <frontdesk/foundation/cloud/transferInfoService.h>
#include <frontdesk/main/billupload.h>

#include <common/tillschema.h>
#include <platform/db/database.h>
#include <platform/db/schema.h>

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QFile>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kLimit = 5;

/** The statements of billsToSend as it runs them, kept as the raw sides prepare them. */
struct RawStatement
{
    QByteArray sql;
    QVariantList values;
};

std::vector<RawStatement> selectionStatements()
{
    std::vector<RawStatement> statements;
    for (const BillUpload::Statement &s :
         BillUpload::selectionStatements(QDateTime::currentDateTime(), kLimit))
        statements.push_back({s.sql.toUtf8(), s.values});
    return statements;
}

const char *const kTitles[]
    = {"recent lines", "recent payments", "lines to send again", "payments to send again"};

/** The history uploaded, a payment a bill, and the bills waiting; then the plans. */
struct UploadTill
{
    UploadTill(TestEngine engine, int historyLines)
        : statements(selectionStatements())
    {
        if (engine == TestEngine::Sqlite) {
            sqlite = std::make_unique<SaleHistory>();
            config = DbConfig::sqlite(sqlite->path);
        } else {
            pg = std::make_unique<PgSaleHistory>();
            if (!pg->available())
                return;
            config = pg->config();
        }
        fill(Database::forConfig(config), historyLines);
        if (pg) {
            RawPostgres raw(config);
            printPlans(raw);
            postgres = std::make_unique<RawPostgres>(config);
        } else {
            // Statistics a connection read at its start would stay with it.
            Database::closeConnections(config);
            rawSqlite = std::make_unique<RawSqlite>(sqlite->path);
            printPlans(*rawSqlite);
        }
    }

    void fill(Database db, int historyLines)
    {
        const TableDef &lines = *TillTable(QStringLiteral("xsmx"));
        const TableDef &payments = *TillTable(QStringLiteral("fkd"));
        dropIndexes(db, lines);
        // The first desks' lines: a smaller restaurant's history over the same days.
        db.exec(QStringLiteral("delete from xsmx where zj>?"), {historyLines});
        db.exec(QStringLiteral("update xsmx set CheckoutTime=StartTime, ReturnPut='1'"));
        db.exec(QStringLiteral(
            "insert into fkd(DeskNo,OddNumbers,PaymentMethod,PaymentMoney,PaymentTime,Checkout,"
            "MachineNo,ReturnPut) select max(SerialNumber),OddNumbers,'现金',sum(PaidIn),"
            "max(CheckoutTime),1,'001','1' from xsmx group by OddNumbers"));
        createIndexes(db, lines);
        createIndexes(db, payments);
        // Five bills of today not sent yet, two old ones changed after they went up.
        const QString today
            = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        for (int i = 1; i <= kLimit; ++i) {
            const QString bill = QStringLiteral("01%1901").arg(i, 2, 10, QLatin1Char('0'));
            for (int l = 0; l < 10; ++l)
                db.exec(QStringLiteral("insert into xsmx (OddNumbers, SerialNumber, Checkout, "
                                       "CheckoutTime, PaidIn) values (?, '0101', 1, ?, 20)"),
                        {bill, today});
            db.exec(QStringLiteral("insert into fkd (OddNumbers, PaymentMethod, PaymentMoney, "
                                   "PaymentTime, Checkout) values (?, '现金', 200, ?, 1)"),
                    {bill, today});
        }
        for (const char *table : {"xsmx", "fkd"})
            db.exec(QStringLiteral("update %1 set ReturnPut='0' where OddNumbers in "
                                   "('0001100', '0002100')")
                        .arg(QString::fromLatin1(table)));
        if (pg)
            db.exec(QStringLiteral("vacuum analyze"));
        else // a till never analyses its file: the plans stand without statistics
            db.exec(QStringLiteral("delete from sqlite_stat1"));
    }
    ~UploadTill()
    {
        rawSqlite.reset();
        postgres.reset();
        if (available())
            Database::closeConnections(config);
    }

    template<class Raw>
    void printPlans(Raw &raw)
    {
        for (std::size_t i = 0; i < statements.size(); ++i)
            printPlan(raw, (QByteArray("upload: ") + kTitles[i]).constData(),
                      statements[i].sql.constData(), statements[i].values);
    }

    bool available() const { return sqlite || pg->available(); }

    std::unique_ptr<SaleHistory> sqlite;
    std::unique_ptr<PgSaleHistory> pg;
    std::unique_ptr<RawSqlite> rawSqlite;
    std::unique_ptr<RawPostgres> postgres;
    DbConfig config;
    std::vector<RawStatement> statements;
};

// One history at a time: the benchmarks of one engine and size run one after the other.
std::unique_ptr<UploadTill> g_till;
std::pair<TestEngine, int> g_tillKey;

UploadTill *till(benchmark::State &state, TestEngine engine, int historyLines)
{
    if (!g_till || g_tillKey != std::make_pair(engine, historyLines)) {
        g_till.reset();
        std::printf("history: %d lines on %s\n", historyLines,
                    engine == TestEngine::Sqlite ? "SQLite" : "PostgreSQL");
        g_till = std::make_unique<UploadTill>(engine, historyLines);
        g_tillKey = {engine, historyLines};
    }
    if (!g_till->available()) {
        state.SkipWithError("PostgreSQL not available (set TILL_TEST_PG)");
        return nullptr;
    }
    return g_till.get();
}

// The resident size in MB: a selection that held the rows it passes over would grow it.
double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).simplified().split(' ').value(0).toDouble() / 1024;
    }
    return 0;
}

template<class Raw>
int rawSelection(Raw &raw, const std::vector<RawStatement> &statements)
{
    int rows = 0;
    for (const RawStatement &s : statements)
        rows += raw.rows(s.sql.constData(), s.values).size();
    return rows;
}

void rawSelectionOf(benchmark::State &state, TestEngine engine, int historyLines)
{
    UploadTill *t = till(state, engine, historyLines);
    if (!t)
        return;
    const double before = residentMb();
    for (auto _ : state) {
        const int rows = t->rawSqlite ? rawSelection(*t->rawSqlite, t->statements)
                                      : rawSelection(*t->postgres, t->statements);
        if (rows != 2 * kLimit + 4)
            state.SkipWithError("the waiting bills were not found");
    }
    state.counters["rss_before_MB"] = before;
    state.counters["rss_after_MB"] = residentMb();
}

void selectionOf(benchmark::State &state, TestEngine engine, int historyLines)
{
    UploadTill *t = till(state, engine, historyLines);
    if (!t)
        return;
    TTransferInfoService client;
    BillUpload upload(Database::forConfig(t->config), client, UploadAccount::fromGlobals());
    const double before = residentMb();
    for (auto _ : state) {
        const QStringList bills = upload.billsToSend(QDateTime::currentDateTime(), kLimit);
        // The two old bills come first, then three of today's.
        if (bills.size() != kLimit || !bills.contains(QStringLiteral("0001100")))
            state.SkipWithError("the waiting bills were not found");
    }
    state.counters["rss_before_MB"] = before;
    state.counters["rss_after_MB"] = residentMb();
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    for (const int lines : {10000, 100000, 1000000}) {
        for (const auto &[engine, name] : {std::pair {TestEngine::Sqlite, "Sqlite"},
                                           std::pair {TestEngine::Postgres, "Postgres"}}) {
            const std::string size = "/" + std::to_string(lines);
            benchmark::RegisterBenchmark(("rawSelection" + std::string(name) + size).c_str(),
                                         rawSelectionOf, engine, lines)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("selection" + std::string(name) + size).c_str(),
                                         selectionOf, engine, lines)
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    g_till.reset();
    benchmark::Shutdown();
    return 0;
}
