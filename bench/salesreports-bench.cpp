// A month's sales reports on a till with a long history: 1,000,000 settled sale lines over 300
// days with one payment row a bill, on SQLite and on the PostgreSQL server of TILL_TEST_PG
// ("host=127.0.0.1 port=55432 dbname=till_test user=postgres"). Reports the finance report (all
// its statements, in one snapshot) and the dish report beside the same statements straight
// through SQLite's C interface and libpq, and prints each statement's plan. On PostgreSQL each
// reports its round trips to the server, counted on a relay in front of it, beside its time on
// a direct connection.
#include "rawengines.h"
#include "roundtrips.h"
#include "salehistory.h"

#include <frontdesk/printing/salesreports.h>

#include <common/tillschema.h>
#include <platform/db/schema.h>

#include <benchmark/benchmark.h>

#include <QDate>

#include <functional>
#include <memory>

namespace {

SalesReportRequest month(ReportScope scope)
{
    SalesReportRequest r;
    r.scope = scope;
    r.start = QDate::currentDate().addDays(-30).toString(QStringLiteral("yyyy-MM-dd"))
        + QStringLiteral(" 00:00:00");
    r.end
        = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:59");
    r.cashierNo = QStringLiteral("001");
    r.cashierName = QStringLiteral("张三");
    r.machineNo = QStringLiteral("001");
    return r;
}

QVariantList period()
{
    const SalesReportRequest r = month(ReportScope::All);
    return {r.start, r.end};
}

/** The sums' flags (gifts thrice, returns twice) and the period. */
QVariantList sumValues()
{
    return QVariantList {QStringLiteral("赠送"), QStringLiteral("赠送"), QStringLiteral("赠送"),
                         QStringLiteral("退菜"), QStringLiteral("退菜")}
    + period();
}

// Every row read, numbers as numbers where the engine gives them so (libpq gives text).
auto readAll(RawSqlite &raw, const char *sql, const QVariantList &values = {})
{
    return raw.records(sql, values);
}

auto readAll(RawPostgres &raw, const char *sql, const QVariantList &values = {})
{
    return raw.rows(sql, values);
}

// The finance report's statements as the report runs them for all cashiers.
const char *const kPaid = "select sum(PaymentMoney) from fkd where Checkout=1 and PaymentTime>=? "
                          "and PaymentTime<=?";
const char *const kSums = "select sum(case when Flag=? then Money else 0 end),"
                          " sum(case when coalesce(Flag,'')<>? then DiscountMoney else 0 end),"
                          " sum(case when coalesce(Flag,'')<>? then DiscountYHMoney else 0 end),"
                          " sum(case when Flag=? then PaidIn else 0 end),"
                          " sum(case when Flag=? then Number else 0 end), sum(PaidIn) from xsmx"
                          " where Checkout=1 and CheckoutTime>=? and CheckoutTime<=?";
const char *const kOpen
    = "select max(xsmx.OddNumbers),sum(xsmx.PaidIn) from zzgl cross join xsmx where "
      "zzgl.Flag=1 and xsmx.Checkout<>1 and zzgl.SerialNumber=xsmx.SerialNumber "
      "and zzgl.OddNumbers=xsmx.OddNumbers group by xsmx.OddNumbers order by "
      "xsmx.OddNumbers";
const char *const kBills = "select OddNumbers,max(GuestNumber) from xsmx where Checkout=1 and "
                           "CheckoutTime>=? and CheckoutTime<=? group by OddNumbers order by "
                           "OddNumbers";
const char *const kPayments
    = "select PaymentMethod,sum(PaymentMoney),max(PaymentTime),max(CashierNo),max(CashierName) "
      "from fkd where Checkout=1 and PaymentTime>=? and PaymentTime<=? group by PaymentMethod "
      "order by PaymentMethod";
const char *const kCards = "select * from czjl where (Operate=? or Operate=?) and "
                           "MachineNo=? and DateTime>=? and DateTime<=? and "
                           "(DateTime>? or (DateTime=? and OperateTime>=?)) and "
                           "(DateTime<? or (DateTime=? and OperateTime<=?)) order by zj";
const char *const kDishes
    = "select xsmx.ProductNo,xsmx.ProductName,max(xsmx.ename),sum(xsmx.Number),sum(xsmx.Money),"
      "sum(xsmx.PaidIn),sum(xsmx.DiscountMoney),sum(xsmx.DiscountYHMoney),max(xsmx.Flag) from xsmx "
      "where xsmx.Checkout=1 and xsmx.CheckoutTime>=? and xsmx.CheckoutTime<=? group by "
      "xsmx.ProductNo,xsmx.ProductName order by sum(xsmx.Number) desc,xsmx.ProductNo";
const char *const kShop = "select * from sjtw order by zj";

QVariantList cardValues()
{
    const SalesReportRequest r = month(ReportScope::All);
    const QString d1 = r.start.left(10), t1 = r.start.mid(11), d2 = r.end.left(10),
                  t2 = r.end.mid(11);
    return {QStringLiteral("办卡"),
            QStringLiteral("充值"),
            r.machineNo,
            d1,
            d2,
            d1,
            d1,
            t1,
            d2,
            d2,
            t2};
}

// The snapshot each report reads in, as the till's layer begins it on each engine.
const char *snapshotBegin(RawSqlite &)
{
    return "BEGIN";
}

const char *snapshotBegin(RawPostgres &)
{
    return "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY";
}

template<class Raw>
void rawFinance(Raw &raw)
{
    raw.exec(snapshotBegin(raw));
    benchmark::DoNotOptimize(readAll(raw, kPaid, period()));
    benchmark::DoNotOptimize(readAll(raw, kSums, sumValues()));
    benchmark::DoNotOptimize(readAll(raw, kOpen));
    benchmark::DoNotOptimize(readAll(raw, kBills, period()));
    benchmark::DoNotOptimize(readAll(raw, kPayments, period()));
    benchmark::DoNotOptimize(readAll(raw, kCards, cardValues()));
    benchmark::DoNotOptimize(readAll(raw, kShop));
    raw.exec("ROLLBACK");
}

template<class Raw>
void rawDishes(Raw &raw)
{
    raw.exec(snapshotBegin(raw));
    benchmark::DoNotOptimize(readAll(raw, kDishes, period()));
    benchmark::DoNotOptimize(readAll(raw, kShop));
    raw.exec("ROLLBACK");
}

template<class Raw>
void printPlans(Raw &raw)
{
    printPlan(raw, "finance: paid", kPaid, period());
    printPlan(raw, "finance: gifts, discounts, returns, settled", kSums, sumValues());
    printPlan(raw, "finance: open bills", kOpen);
    printPlan(raw, "finance: bills and guests", kBills, period());
    printPlan(raw, "finance: payments by method", kPayments, period());
    printPlan(raw, "finance: card issues and recharges", kCards, cardValues());
    printPlan(raw, "dishes", kDishes, period());
}

/**
 * The history on one engine with its month settled: each line when it was opened, by one of two
 * cashiers, with one payment a bill; and card operations beside it. Made when a benchmark first
 * asks for it.
 */
struct ReportTill
{
    explicit ReportTill(TestEngine engine)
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
        // Every line changes: its indexes are made again afterwards rather than kept up.
        const TableDef &lines = *TillTable(QStringLiteral("xsmx"));
        dropIndexes(db, lines);
        db.exec(QStringLiteral("update xsmx set CheckoutTime=StartTime, GuestNumber=2,"
                               " CashierNo=case when zj%2=0 then '001' else '002' end,"
                               " CashierName=case when zj%2=0 then '张三' else '李四' end"));
        db.exec(QStringLiteral(
            "insert into fkd(DeskNo,OddNumbers,PaymentMethod,PaymentMoney,PaymentTime,Checkout,"
            "CashierNo,CashierName,MachineNo) select max(SerialNumber),OddNumbers,"
            "case when max(zj)%3=0 then '现金' else '微信' end,sum(PaidIn),max(CheckoutTime),1,"
            "max(CashierNo),max(CashierName),'001' from xsmx group by OddNumbers"));
        createIndexes(db, lines);
        // 50,000 card operations of two tills over the same days, so the card list has rows to
        // pass over.
        db.exec(QStringLiteral(
            "insert into czjl(CardNo,Operate,Money,DateTime,OperateTime,Operator,MachineNo)"
            " select 'C' || SerialNumber, case when zj%60=0 then '办卡' when zj%60=20 then '充值'"
            " else '消费' end, 100, substr(StartTime,1,10), '12:00:00',"
            " case when zj%40=0 then '张三' else '李四' end,"
            " case when zj%80<40 then '001' else '002' end from xsmx where zj%20=0"));
        if (pg) {
            // The update left a dead version of every line behind.
            db.exec(QStringLiteral("vacuum analyze"));
            RawPostgres raw(config);
            printPlans(raw);
            counter = std::make_unique<RoundTripCounter>(config);
        } else {
            db.exec(QStringLiteral("analyze"));
            RawSqlite raw(sqlite->path);
            printPlans(raw);
        }
    }
    ~ReportTill()
    {
        if (counter)
            Database::closeConnections(counter->config());
        if (available())
            Database::closeConnections(config);
    }

    bool available() const { return sqlite || pg->available(); }

    /** Round trips of a report the second time it runs, its statements prepared by then. */
    int trips(const std::function<void()> &op)
    {
        int n = 0;
        for (int round = 0; round < 2; ++round) {
            counter->reset();
            op();
            n = counter->trips();
        }
        return n;
    }

    std::unique_ptr<SaleHistory> sqlite;
    std::unique_ptr<PgSaleHistory> pg;
    std::unique_ptr<RoundTripCounter> counter;
    DbConfig config;
};

std::unique_ptr<ReportTill> g_tills[2];

ReportTill *till(benchmark::State &state, TestEngine engine)
{
    std::unique_ptr<ReportTill> &t = g_tills[engine == TestEngine::Sqlite ? 0 : 1];
    if (!t)
        t = std::make_unique<ReportTill>(engine);
    if (t->available())
        return t.get();
    state.SkipWithError("PostgreSQL not available (set TILL_TEST_PG)");
    return nullptr;
}

template<class Op>
void timeRaw(benchmark::State &state, TestEngine engine, Op op)
{
    ReportTill *t = till(state, engine);
    if (!t)
        return;
    if (t->sqlite) {
        RawSqlite raw(t->sqlite->path);
        for (auto _ : state)
            op(raw);
        return;
    }
    {
        RawPostgres relayed(t->counter->config());
        state.counters["round_trips"] = t->trips([&] { op(relayed); });
    }
    RawPostgres raw(t->config);
    for (auto _ : state)
        op(raw);
}

template<class Op>
void timeLayer(benchmark::State &state, TestEngine engine, Op op)
{
    ReportTill *t = till(state, engine);
    if (!t)
        return;
    if (t->counter) {
        const Database relayed = Database::forConfig(t->counter->config());
        state.counters["round_trips"] = t->trips([&] { op(relayed); });
    }
    const Database db = Database::forConfig(t->config);
    for (auto _ : state)
        op(db);
}

void rawFinanceReport(benchmark::State &state, TestEngine engine)
{
    timeRaw(state, engine, [](auto &raw) { rawFinance(raw); });
}

void financeReport(benchmark::State &state, TestEngine engine)
{
    const SalesReportRequest r = month(state.range(0) ? ReportScope::Current : ReportScope::All);
    timeLayer(state, engine, [&state, &r](const Database &db) {
        const SalesReport report = SalesReports::finance(db, r);
        if (report.noData)
            state.SkipWithError("no sales in the month");
        benchmark::DoNotOptimize(report);
    });
}

void rawDishReport(benchmark::State &state, TestEngine engine)
{
    timeRaw(state, engine, [](auto &raw) { rawDishes(raw); });
}

void dishReport(benchmark::State &state, TestEngine engine)
{
    const SalesReportRequest r = month(ReportScope::All);
    timeLayer(state, engine,
              [&r](const Database &db) { benchmark::DoNotOptimize(SalesReports::dishes(db, r)); });
}

} // namespace

BENCHMARK_CAPTURE(rawFinanceReport, sqlite, TestEngine::Sqlite)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(financeReport, sqlite, TestEngine::Sqlite)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rawDishReport, sqlite, TestEngine::Sqlite)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(dishReport, sqlite, TestEngine::Sqlite)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rawFinanceReport, postgres, TestEngine::Postgres)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(financeReport, postgres, TestEngine::Postgres)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rawDishReport, postgres, TestEngine::Postgres)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(dishReport, postgres, TestEngine::Postgres)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    // Gone in the reverse of the benchmarks' order, so each folder puts back the globals it found.
    g_tills[1].reset();
    g_tills[0].reset();
    benchmark::Shutdown();
    return 0;
}
