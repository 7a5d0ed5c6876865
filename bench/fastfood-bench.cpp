// Settling a fast-food sale on a till with a long history: 1,000,000 settled sale lines over
// 300 days, half of them this till's fast-food sales. Reports the whole settlement of a
// five-line sale paid in cash with change (serial check, payments confirmed, stock, lines
// closed, check-off list, next bill number and serial, in one transaction), and the next bill
// number on its own.
#include "salehistory.h"

#include <tests/support/testdatabase.h>

#include <frontdesk/checkout/checkoutsettlement.h>
#include <frontdesk/tables/billnumbers.h>

#include <common/GlobalVal.h>

#include <benchmark/benchmark.h>

#include <QDate>

namespace {

const QString machine = QStringLiteral("001");
const QString fastFoodRemark = QStringLiteral("快餐外卖");

// A sale of today as the fast-food screen leaves it: open, unsent lines of one serial.
void ringUp(Database db, int waterNo)
{
    const QString now
        = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 12:00:00");
    for (int l = 0; l < 5; ++l)
        db.exec(QStringLiteral("insert into xsmx (OddNumbers, WaterNo, StartTime, ProductNo, "
                               "ProductName, Price, Number, Money, PaidIn, Flag, Checkout, "
                               "IsOrder, MachineNo, Remarks, bz9) values "
                               "(?, ?, ?, ?, '菜品', 12, 1, 12, 12, '销售', 0, 0, ?, ?, '00001')"),
                {FastFoodBillNumber(machine, waterNo), waterNo, now, QString::number(1000 + l),
                 machine, fastFoodRemark});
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

void fastFoodCheckout(benchmark::State &state)
{
    Database db = Database::main();
    int waterNo = NextFastFoodWaterNo(db, machine);
    for (auto _ : state) {
        state.PauseTiming();
        ringUp(db, waterNo);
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

void nextBillNumber(benchmark::State &state)
{
    Database db = Database::main();
    for (auto _ : state)
        benchmark::DoNotOptimize(NextFastFoodWaterNo(db, machine));
}

} // namespace

BENCHMARK(fastFoodCheckout)->Unit(benchmark::kMillisecond);
BENCHMARK(nextBillNumber)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    {
        SaleHistory h;
        // Five lines to a sale.
        Database::main().exec(QStringLiteral("update xsmx set MachineNo=?, Remarks=?, "
                                             "WaterNo=zj/5+1 where zj<=500000"),
                              {machine, fastFoodRemark});
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    return 0;
}
