// A month's sales reports on a till with a long history: 1,000,000 settled sale lines over 300
// days with one payment row a bill. Reports the finance report (all its statements, in one
// snapshot) and the dish report beside the same statements straight through SQLite's C
// interface, and prints each statement's plan.
#include "rawengines.h"
#include "salehistory.h"

#include <frontdesk/printing/salesreports.h>

#include <benchmark/benchmark.h>

#include <QDate>

namespace {

SaleHistory *g_history = nullptr;

SalesReportRequest month(ReportScope scope)
{
    SalesReportRequest r;
    r.scope = scope;
    r.start = QDate::currentDate().addDays(-30).toString(QStringLiteral("yyyy-MM-dd"))
        + QStringLiteral(" 00:00:00");
    r.end = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:59");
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

// The finance report's statements as the report runs them for all cashiers.
const char *const kPaid = "select sum(PaymentMoney) from fkd where Checkout=1 and PaymentTime>=? "
                          "and PaymentTime<=?";
const char *const kSums
    = "select sum(case when Flag='赠送' then Money else 0 end),"
      " sum(case when coalesce(Flag,'')<>'赠送' then DiscountMoney else 0 end),"
      " sum(case when coalesce(Flag,'')<>'赠送' then DiscountYHMoney else 0 end),"
      " sum(case when Flag='退菜' then PaidIn else 0 end),"
      " sum(case when Flag='退菜' then Number else 0 end), sum(PaidIn) from xsmx"
      " where Checkout=1 and CheckoutTime>=? and CheckoutTime<=?";
const char *const kOpen = "select max(xsmx.OddNumbers),sum(xsmx.PaidIn) from zzgl cross join xsmx where "
                          "zzgl.Flag=1 and xsmx.Checkout<>1 and zzgl.SerialNumber=xsmx.SerialNumber "
                          "and zzgl.OddNumbers=xsmx.OddNumbers group by xsmx.OddNumbers";
const char *const kBills = "select OddNumbers,max(GuestNumber) from xsmx where Checkout=1 and "
                           "CheckoutTime>=? and CheckoutTime<=? group by OddNumbers order by "
                           "OddNumbers";
const char *const kPayments
    = "select PaymentMethod,sum(PaymentMoney),max(PaymentTime),max(CashierNo),max(CashierName) "
      "from fkd where Checkout=1 and PaymentTime>=? and PaymentTime<=? group by PaymentMethod "
      "order by PaymentMethod";
const char *const kCards = "select * from czjl where (Operate='办卡' or Operate='充值') and "
                           "MachineNo=? and (DateTime>? or (DateTime=? and OperateTime>=?)) and "
                           "(DateTime<? or (DateTime=? and OperateTime<=?)) order by zj";
const char *const kDishes
    = "select xsmx.ProductNo,xsmx.ProductName,max(xsmx.ename),sum(xsmx.Number),sum(xsmx.Money),"
      "sum(xsmx.PaidIn),sum(xsmx.DiscountMoney),sum(xsmx.DiscountYHMoney),max(xsmx.Flag) from xsmx "
      "where xsmx.Checkout=1 and xsmx.CheckoutTime>=? and xsmx.CheckoutTime<=? group by "
      "xsmx.ProductNo,xsmx.ProductName order by sum(xsmx.Number) desc,xsmx.ProductNo";

QVariantList cardValues()
{
    const SalesReportRequest r = month(ReportScope::All);
    const QString d1 = r.start.left(10), t1 = r.start.mid(11), d2 = r.end.left(10),
                  t2 = r.end.mid(11);
    return {r.machineNo, d1, d1, t1, d2, d2, t2};
}

void rawFinanceReport(benchmark::State &state)
{
    RawSqlite raw(g_history->path);
    for (auto _ : state) {
        raw.exec("BEGIN");
        benchmark::DoNotOptimize(raw.rows(kPaid, period()));
        benchmark::DoNotOptimize(raw.rows(kSums, period()));
        benchmark::DoNotOptimize(raw.rows(kOpen));
        benchmark::DoNotOptimize(raw.rows(kBills, period()));
        benchmark::DoNotOptimize(raw.rows(kPayments, period()));
        benchmark::DoNotOptimize(raw.rows(kCards, cardValues()));
        benchmark::DoNotOptimize(raw.rows("select * from sjtw order by zj"));
        raw.exec("ROLLBACK");
    }
}

void financeReport(benchmark::State &state)
{
    Database db = Database::main();
    const SalesReportRequest r = month(state.range(0) ? ReportScope::Current : ReportScope::All);
    for (auto _ : state) {
        const SalesReport report = SalesReports::finance(db, r);
        if (report.noData)
            state.SkipWithError("no sales in the month");
        benchmark::DoNotOptimize(report);
    }
}

void rawDishReport(benchmark::State &state)
{
    RawSqlite raw(g_history->path);
    for (auto _ : state) {
        raw.exec("BEGIN");
        benchmark::DoNotOptimize(raw.rows(kDishes, period()));
        benchmark::DoNotOptimize(raw.rows("select * from sjtw order by zj"));
        raw.exec("ROLLBACK");
    }
}

void dishReport(benchmark::State &state)
{
    Database db = Database::main();
    const SalesReportRequest r = month(ReportScope::All);
    for (auto _ : state)
        benchmark::DoNotOptimize(SalesReports::dishes(db, r));
}

void printPlans()
{
    RawSqlite raw(g_history->path);
    printPlan(raw, "finance: paid", kPaid, period());
    printPlan(raw, "finance: gifts, discounts, returns, settled", kSums, period());
    printPlan(raw, "finance: open bills", kOpen);
    printPlan(raw, "finance: bills and guests", kBills, period());
    printPlan(raw, "finance: payments by method", kPayments, period());
    printPlan(raw, "finance: card issues and recharges", kCards, cardValues());
    printPlan(raw, "dishes", kDishes, period());
}

} // namespace

BENCHMARK(rawFinanceReport)->Unit(benchmark::kMillisecond);
BENCHMARK(financeReport)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(rawDishReport)->Unit(benchmark::kMillisecond);
BENCHMARK(dishReport)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    {
        SaleHistory h;
        g_history = &h;
        // Each line settled when it was opened, by one of two cashiers, with one payment a bill.
        Database db = Database::main();
        db.exec(QStringLiteral("update xsmx set CheckoutTime=StartTime, GuestNumber=2,"
                               " CashierNo=case when zj%2=0 then '001' else '002' end,"
                               " CashierName=case when zj%2=0 then '张三' else '李四' end"));
        db.exec(QStringLiteral(
            "insert into fkd(DeskNo,OddNumbers,PaymentMethod,PaymentMoney,PaymentTime,Checkout,"
            "CashierNo,CashierName,MachineNo) select max(SerialNumber),OddNumbers,"
            "case when max(zj)%3=0 then '现金' else '微信' end,sum(PaidIn),max(CheckoutTime),1,"
            "max(CashierNo),max(CashierName),'001' from xsmx group by OddNumbers"));
        db.exec(QStringLiteral("ANALYZE"));
        printPlans();
        benchmark::RunSpecifiedBenchmarks();
        g_history = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
