// The upload's selection (BillUpload::billsToSend) on the 1,000,000 settled and uploaded sale
// lines of the shared history, with five bills of today waiting and two old bills marked to go
// again, on SQLite and on PostgreSQL (TILL_TEST_PG), each beside its four statements run
// through SQLite's C API or libpq. The plans of the four statements are printed first.
#include "rawengines.h"
#include "salehistory.h"

#include <frontdesk/foundation/cloud/transferInfoService.h>
#include <frontdesk/main/billupload.h>

#include <common/tillschema.h>
#include <platform/db/database.h>
#include <platform/db/schema.h>

#include <benchmark/benchmark.h>

#include <QDateTime>

#include <memory>

namespace {

constexpr int kLimit = 5;

QString since()
{
    return QDate::currentDate()
               .addDays(-BillUpload::windowDays)
               .toString(QStringLiteral("yyyy-MM-dd"))
        + QStringLiteral(" 00:00:00");
}

// The statements of billsToSend, as it writes them.
const char *const kRecentLines
    = "select OddNumbers||'' as b, min(CheckoutTime) as t from xsmx where Checkout=1 and "
      "CheckoutTime>=? and (ReturnPut is null or ReturnPut<>?) and OddNumbers not in (select "
      "OddNumbers from withdrawalqueue) group by OddNumbers||'' order by t, b limit ?";
const char *const kRecentPayments
    = "select OddNumbers||'' as b, min(PaymentTime) as t from fkd where Checkout=1 and "
      "PaymentTime>=? and (ReturnPut is null or ReturnPut<>?) and OddNumbers not in (select "
      "OddNumbers from withdrawalqueue) group by OddNumbers||'' order by t, b limit ?";
const char *const kAgainLines
    = "select OddNumbers||'' as b, min(CheckoutTime) as t from xsmx where ReturnPut='0' and "
      "Checkout=1 and OddNumbers not in (select OddNumbers from withdrawalqueue) group by "
      "OddNumbers||'' order by t, b limit ?";
const char *const kAgainPayments
    = "select OddNumbers||'' as b, min(PaymentTime) as t from fkd where ReturnPut='0' and "
      "Checkout=1 and OddNumbers not in (select OddNumbers from withdrawalqueue) group by "
      "OddNumbers||'' order by t, b limit ?";

QVariantList recentValues()
{
    return {since(), QStringLiteral("1"), kLimit};
}

/** The history uploaded, a payment a bill, and the bills waiting; then the plans. */
struct UploadTill
{
    explicit UploadTill(TestEngine engine)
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
        Database db = Database::forConfig(config);
        const TableDef &lines = *TillTable(QStringLiteral("xsmx"));
        const TableDef &payments = *TillTable(QStringLiteral("fkd"));
        dropIndexes(db, lines);
        db.exec(QStringLiteral("update xsmx set CheckoutTime=StartTime, ReturnPut='1'"));
        db.exec(QStringLiteral(
            "insert into fkd(DeskNo,OddNumbers,PaymentMethod,PaymentMoney,PaymentTime,Checkout,"
            "MachineNo,ReturnPut) select max(SerialNumber),OddNumbers,'现金',sum(PaidIn),"
            "max(CheckoutTime),1,'001','1' from xsmx group by OddNumbers"));
        createIndexes(db, lines);
        createIndexes(db, payments);
        // Five bills of today not sent yet, two old ones changed after they went up.
        const QString today = QDateTime::currentDateTime().toString(
            QStringLiteral("yyyy-MM-dd hh:mm:ss"));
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
        if (pg) {
            db.exec(QStringLiteral("vacuum analyze"));
            RawPostgres raw(config);
            printPlans(raw);
            postgres = std::make_unique<RawPostgres>(config);
        } else {
            // A till never analyses its file: the plans stand without statistics.
            rawSqlite = std::make_unique<RawSqlite>(sqlite->path);
            printPlans(*rawSqlite);
        }
    }
    ~UploadTill()
    {
        rawSqlite.reset();
        postgres.reset();
        if (available())
            Database::closeConnections(config);
    }

    template<class Raw>
    static void printPlans(Raw &raw)
    {
        printPlan(raw, "upload: recent lines", kRecentLines, recentValues());
        printPlan(raw, "upload: recent payments", kRecentPayments, recentValues());
        printPlan(raw, "upload: lines to send again", kAgainLines, {kLimit});
        printPlan(raw, "upload: payments to send again", kAgainPayments, {kLimit});
    }

    bool available() const { return sqlite || pg->available(); }

    std::unique_ptr<SaleHistory> sqlite;
    std::unique_ptr<PgSaleHistory> pg;
    std::unique_ptr<RawSqlite> rawSqlite;
    std::unique_ptr<RawPostgres> postgres;
    DbConfig config;
};

std::unique_ptr<UploadTill> g_tills[2];

UploadTill *till(benchmark::State &state, TestEngine engine)
{
    std::unique_ptr<UploadTill> &t = g_tills[engine == TestEngine::Sqlite ? 0 : 1];
    if (!t)
        t = std::make_unique<UploadTill>(engine);
    if (!t->available()) {
        state.SkipWithError("PostgreSQL not available (set TILL_TEST_PG)");
        return nullptr;
    }
    return t.get();
}

template<class Raw>
int rawSelection(Raw &raw)
{
    int rows = 0;
    rows += raw.rows(kRecentLines, recentValues()).size();
    rows += raw.rows(kRecentPayments, recentValues()).size();
    rows += raw.rows(kAgainLines, {kLimit}).size();
    rows += raw.rows(kAgainPayments, {kLimit}).size();
    return rows;
}

void rawSelection(benchmark::State &state, TestEngine engine)
{
    UploadTill *t = till(state, engine);
    if (!t)
        return;
    for (auto _ : state) {
        const int rows = t->rawSqlite ? rawSelection(*t->rawSqlite) : rawSelection(*t->postgres);
        if (rows != 2 * kLimit + 4)
            state.SkipWithError("the waiting bills were not found");
    }
}

void selection(benchmark::State &state, TestEngine engine)
{
    UploadTill *t = till(state, engine);
    if (!t)
        return;
    TTransferInfoService client;
    BillUpload upload(Database::forConfig(t->config), client, UploadAccount::fromGlobals());
    for (auto _ : state) {
        const QStringList bills = upload.billsToSend(QDateTime::currentDateTime(), kLimit);
        // The two old bills come first, then three of today's.
        if (bills.size() != kLimit || !bills.contains(QStringLiteral("0001100")))
            state.SkipWithError("the waiting bills were not found");
    }
}

void rawSelectionSqlite(benchmark::State &state) { rawSelection(state, TestEngine::Sqlite); }
void selectionSqlite(benchmark::State &state) { selection(state, TestEngine::Sqlite); }
void rawSelectionPostgres(benchmark::State &state) { rawSelection(state, TestEngine::Postgres); }
void selectionPostgres(benchmark::State &state) { selection(state, TestEngine::Postgres); }

} // namespace

BENCHMARK(rawSelectionSqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(selectionSqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(rawSelectionPostgres)->Unit(benchmark::kMillisecond);
BENCHMARK(selectionPostgres)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    g_tills[0].reset();
    g_tills[1].reset();
    benchmark::Shutdown();
    return 0;
}
