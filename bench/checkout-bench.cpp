// Settling a 50-line dine-in bill paid in three methods on a till with a long history (the
// 1,000,000 settled sale lines of the shared generator), beside the raw statements that the
// settlement needs at least.
#include "salehistory.h"

#include <frontdesk/checkout/checkoutsettlement.h>
#include <frontdesk/checkout/paymententry.h>

#include <common/GlobalVal.h>
#include <platform/db/dbtransaction.h>

#include <benchmark/benchmark.h>

#include <QDateTime>

namespace {

const QString kBill = QStringLiteral("0001301");
const QString kDesk = QStringLiteral("0001");
constexpr int kLines = 50;
const QStringList kProducts {QStringLiteral("1001"), QStringLiteral("1002"),
                             QStringLiteral("1003")};

void prepareDesk()
{
    Database db = Database::main();
    occupyDesk(kDesk, kBill, 301);
    db.exec(QStringLiteral("insert into zzdyj (DeskNo, Bill, Printer, width) values "
                           "(?, ?, ?, '80')"),
            {kDesk, QStringLiteral("结账单"), QStringLiteral("收银")});
    for (const QString &p : kProducts)
        db.exec(QStringLiteral("insert into sp (ProductNo, ProductName, Price, Stock, Flag) "
                               "values (?, ?, 20, 1000000, ?)"),
                {p, QStringLiteral("菜品") + p, QStringLiteral("菜品")});
    GintXtcsAccurate = 3;
    GintXtcsCalculationMethod = 0;
}

// The bill's 50 sent lines and three payments (500 + 300 + 250 against 1000), written raw.
void openBill()
{
    Database db = Database::main();
    DbTransaction tx(db);
    db.exec(QStringLiteral("delete from xsmx where OddNumbers=?"), {kBill});
    db.exec(QStringLiteral("delete from fkd where OddNumbers=?"), {kBill});
    db.exec(QStringLiteral("delete from dyrw"));
    db.exec(QStringLiteral("update zzgl set Flag=1, Status=? where SerialNumber=?"),
            {QStringLiteral("占用"), kDesk});
    for (int i = 0; i < kLines; ++i)
        db.exec(QStringLiteral("insert into xsmx (OddNumbers, SerialNumber, ProductNo, "
                               "ProductName, Price, Number, Money, DiscountRate, DiscountMoney, "
                               "DiscountYHMoney, PaidIn, Flag, Checkout, IsOrder) values "
                               "(?, ?, ?, ?, 20, 1, 20, 100, 0, 0, 20, ?, 0, 1)"),
                {kBill, kDesk, kProducts[i % 3], QStringLiteral("菜品"), QStringLiteral("点菜")});
    const QList<QPair<QString, double>> payments {{QStringLiteral("现金"), 500},
                                                  {QStringLiteral("微信"), 300},
                                                  {QStringLiteral("支付宝"), 250}};
    for (const auto &[method, amount] : payments)
        db.exec(QStringLiteral("insert into fkd (DeskNo, OddNumbers, PaymentMethod, PaymentMoney, "
                               "PaymentTime, Flag, Checkout, MemberDiscount, MemberIntegral) "
                               "values (?, ?, ?, ?, '', ?, 0, 1, 0)"),
                {kDesk, kBill, method, amount, QStringLiteral("付款")});
    tx.commit();
}

// The change row, the confirmed payments, stock per dish, the closed lines, the desk and the
// slip's stamp and task: what a settlement writes at least.
void rawSettle(benchmark::State &state)
{
    Database db = Database::main();
    for (auto _ : state) {
        state.PauseTiming();
        openBill();
        state.ResumeTiming();
        const QString time = benchNow();
        DbTransaction tx(db);
        benchmark::DoNotOptimize(db.scalar(
            QStringLiteral("select sum(PaidIn) from xsmx where OddNumbers=? and Checkout=0"),
            {kBill}));
        db.exec(QStringLiteral("insert into fkd (DeskNo, OddNumbers, PaymentMethod, PaymentMoney, "
                               "PaymentTime, Flag, Checkout) values (?, ?, ?, -50, ?, ?, 0)"),
                {kDesk, kBill, QStringLiteral("现金"), time, QStringLiteral("找零")});
        db.exec(QStringLiteral("update fkd set Checkout=1, PaymentTime=? where OddNumbers=? and "
                               "Checkout=0"),
                {time, kBill});
        for (const QString &p : kProducts)
            db.exec(QStringLiteral("update sp set Stock=Stock-? where ProductNo=?"), {17, p});
        db.exec(QStringLiteral("update xsmx set Checkout=1, CheckoutTime=?, MethodPayment=? "
                               "where OddNumbers=? and Checkout=0"),
                {time, QStringLiteral("现金;微信;支付宝;现金;"), kBill});
        db.exec(QStringLiteral("update zzgl set Flag=0, Status=?, CheckoutTime=?, Conflict=0 "
                               "where SerialNumber=?"),
                {QStringLiteral("空闲"), time, kDesk});
        db.exec(QStringLiteral("update xsmx set bz5=? where OddNumbers=? and Checkout=1"),
                {time, kBill});
        db.exec(QStringLiteral("insert into dyrw (PrintMark, PrintType, ReportFile, Printer, "
                               "Search1, Search2, OddNumbers, MachineNo) values "
                               "(0, ?, 'fkd80', ?, ?, ?, ?, '01')"),
                {QStringLiteral("付款单"), QStringLiteral("收银"),
                 QStringLiteral("select * from xsmx where bz5='x'"),
                 QStringLiteral("select * from fkd where OddNumbers='x'"), kBill});
        tx.commit();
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

} // namespace

BENCHMARK(rawSettle)->Unit(benchmark::kMillisecond);
BENCHMARK(settle50)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    {
        SaleHistory h;
        prepareDesk();
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    return 0;
}
