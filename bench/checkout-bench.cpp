// Settling a 50-line dine-in bill paid in three methods on a till with a long history (the
// 1,000,000 settled sale lines of the shared generator), beside the same settlement written
// straight through SQLite's C interface (RawTill::settle).
#include "benchbills.h"
#include "rawtill.h"
#include "salehistory.h"

#include <frontdesk/checkout/checkoutsettlement.h>

#include <common/GlobalVal.h>

#include <benchmark/benchmark.h>

namespace {

const QString kBill = QStringLiteral("0001301");
const QString kDesk = QStringLiteral("0001");
constexpr int kLines = 50;

SaleHistory *g_history = nullptr;

void openBill()
{
    writeSentBill(kDesk, kBill, kLines);
}

void rawSettle50(benchmark::State &state)
{
    RawSqlite raw(g_history->path);
    for (auto _ : state) {
        state.PauseTiming();
        openBill();
        state.ResumeTiming();
        RawTill::settle(raw, kBill, kDesk, benchNow(), QStringLiteral("s1"));
    }
}

void settle50(benchmark::State &state)
{
    CheckoutBill bill;
    bill.oddNumbers = kBill;
    bill.deskNo = kDesk;
    SettlementSettings settings;
    settings.clearDesk = true;
    settings.slipCopies = 1;
    settings.cashierNo = QStringLiteral("0009");
    settings.machineNo = QStringLiteral("01");
    for (auto _ : state) {
        state.PauseTiming();
        openBill();
        state.ResumeTiming();
        const SettlementResult r
            = CheckoutSettlement(bill, settings).settle(QStringLiteral("现金"), QString());
        if (!r.settled() || r.linesClosed != kLines || r.slip.tasks != 1)
            state.SkipWithError("the bill was not settled with its slip");
    }
}

void printPlans()
{
    RawSqlite raw(g_history->path);
    const QVariantList bill {kBill, kDesk};
    printPlan(raw, "open lines of the bill",
              "select count(*), sum(Money), sum(PaidIn) from xsmx where Checkout=0 and "
              "OddNumbers=? and SerialNumber=?",
              bill);
    printPlan(raw, "stock of the bill's dishes",
              "update sp set Stock=coalesce(Stock,0)-(select sum(Number) from xsmx where "
              "Checkout=0 and OddNumbers=? and SerialNumber=? and xsmx.ProductNo=sp.ProductNo) "
              "where ProductNo in (select ProductNo from xsmx where Checkout=0 and OddNumbers=? "
              "and SerialNumber=? group by ProductNo having sum(Number)<>0)",
              bill + bill);
    printPlan(raw, "the bill's lines closed",
              "update xsmx set Checkout=1 where Checkout=0 and OddNumbers=? and SerialNumber=?",
              bill);
    printPlan(raw, "the bill's payments",
              "select * from fkd where OddNumbers=? and Checkout=0 order by zj", {kBill});
}

} // namespace

BENCHMARK(rawSettle50)->Unit(benchmark::kMillisecond);
BENCHMARK(settle50)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    {
        SaleHistory h;
        g_history = &h;
        prepareBenchDesk(kDesk, kBill, 301);
        GintXtcsAccurate = 3;
        GintXtcsCalculationMethod = 0;
        GstrMachineNo = QStringLiteral("01");
        printPlans();
        benchmark::RunSpecifiedBenchmarks();
        g_history = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
