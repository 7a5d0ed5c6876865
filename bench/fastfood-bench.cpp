// Settling a fast-food sale on a till with a long history: 1,000,000 settled sale lines over
// 300 days, half of them this till's fast-food sales, with 5,000 or 50,000 lines of the day.
// Reports the whole settlement of a five-line sale paid in cash with change (serial check,
// payments confirmed, stock, lines closed, check-off list, next bill number and serial, in one
// transaction) beside the same work straight through SQLite's C interface (RawTill), and the
// next bill number on its own.
#include "rawtill.h"
#include "salehistory.h"

#include <frontdesk/checkout/checkoutsettlement.h>
#include <frontdesk/tables/billnumbers.h>

#include <common/GlobalVal.h>

#include <benchmark/benchmark.h>

#include <QDate>

namespace {

SaleHistory *g_history = nullptr;

const QString machine = QStringLiteral("001");
const QString fastFoodRemark = QStringLiteral("快餐外卖");

// A sale of today as the fast-food screen leaves it: open, unsent lines of one serial.
void ringUp(int waterNo)
{
    QVector<QVariantList> lines;
    for (int l = 0; l < 5; ++l)
        lines.append({FastFoodBillNumber(machine, waterNo), waterNo,
                      benchToday() + QStringLiteral(" 12:00:00"), QString::number(1000 + l),
                      QStringLiteral("菜品"), 12, 1, 12, 12, QStringLiteral("销售"), 0, 0, machine,
                      fastFoodRemark, QStringLiteral("00001")});
    Database::main().insertRows(
        QStringLiteral("xsmx"),
        {QStringLiteral("OddNumbers"), QStringLiteral("WaterNo"), QStringLiteral("StartTime"),
         QStringLiteral("ProductNo"), QStringLiteral("ProductName"), QStringLiteral("Price"),
         QStringLiteral("Number"), QStringLiteral("Money"), QStringLiteral("PaidIn"),
         QStringLiteral("Flag"), QStringLiteral("Checkout"), QStringLiteral("IsOrder"),
         QStringLiteral("MachineNo"), QStringLiteral("Remarks"), QStringLiteral("bz9")},
        lines);
}

SettlementSettings settings()
{
    SettlementSettings s;
    s.machineNo = machine;
    s.cashierNo = QStringLiteral("0009");
    s.cashierName = QStringLiteral("张三");
    s.printSlip = false;
    return s;
}

void rawFastFoodSale(benchmark::State &state)
{
    makeTodaysLines(int(state.range(0)));
    RawSqlite raw(Database::main());
    int waterNo = NextFastFoodWaterNo(Database::main(), machine);
    for (auto _ : state) {
        state.PauseTiming();
        ringUp(waterNo);
        state.ResumeTiming();
        RawTill::fastFoodSale(raw, FastFoodBillNumber(machine, waterNo), machine, benchToday(),
                              benchNow());
        ++waterNo;
    }
}

void fastFoodSale(benchmark::State &state)
{
    makeTodaysLines(int(state.range(0)));
    int waterNo = NextFastFoodWaterNo(Database::main(), machine);
    for (auto _ : state) {
        state.PauseTiming();
        ringUp(waterNo);
        CheckoutBill bill;
        bill.kind = CheckoutKind::FastFood;
        bill.oddNumbers = FastFoodBillNumber(machine, waterNo);
        FastFoodSale sale;
        sale.serial = QStringLiteral("00001");
        sale.waterNo = waterNo;
        state.ResumeTiming();
        const SettlementResult r = CheckoutSettlement(bill, settings())
                                       .settle(QStringLiteral("现金"), QStringLiteral("100"), sale);
        if (!r.settled())
            state.SkipWithError(r.refusal.toUtf8().constData());
        waterNo = r.nextWaterNo;
    }
}

void rawNextBillNumber(benchmark::State &state)
{
    RawSqlite raw(Database::main());
    for (auto _ : state)
        benchmark::DoNotOptimize(RawTill::nextFastFoodBill(raw, machine));
}

void nextBillNumber(benchmark::State &state)
{
    Database db = Database::main();
    for (auto _ : state)
        benchmark::DoNotOptimize(NextFastFoodWaterNo(db, machine));
}

void printPlans()
{
    RawSqlite raw(g_history->path);
    printPlan(raw, "the next bill number",
              "select WaterNo from xsmx where MachineNo=? and Remarks=? and WaterNo is not null "
              "and (Checkout=1 or bs3=? or bs3=?) order by WaterNo desc limit 1",
              {machine, fastFoodRemark, QStringLiteral("挂账"), QStringLiteral("送餐")});
    printPlan(raw, "the day's serials since the guard row's mark",
              "select max(bz9) from xsmx where zj>? and coalesce(StartTime,'')>=? and "
              "coalesce(StartTime,'')<=? and OddNumbers<>?",
              {1000000, benchToday(), benchToday(), QStringLiteral("x")});
    printPlan(raw, "the day's serials with no mark yet",
              "select max(bz9) from xsmx where StartTime>=? and StartTime<=?",
              {benchToday(), benchToday()});
}

} // namespace

BENCHMARK(rawFastFoodSale)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(fastFoodSale)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(rawNextBillNumber)->Unit(benchmark::kMillisecond);
BENCHMARK(nextBillNumber)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    {
        SaleHistory h;
        g_history = &h;
        // Half the history is this till's fast-food sales, five lines to a sale.
        Database::main().exec(QStringLiteral("update xsmx set MachineNo=?, Remarks=?, "
                                             "WaterNo=zj/5+1 where zj<=500000"),
                              {machine, fastFoodRemark});
        printPlans();
        benchmark::RunSpecifiedBenchmarks();
        g_history = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
