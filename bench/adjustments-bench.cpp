// A whole-bill discount, a reduction and backing out of the checkout on a 50-line dine-in bill of
// a till with a long history (the 1,000,000 settled sale lines of the shared generator), each
// beside the raw statements it needs at least: reading the lines and writing each of them.
#include "salehistory.h"

#include <frontdesk/checkout/wholebilladjustments.h>

#include <common/GlobalVal.h>
#include <platform/db/dbtransaction.h>

#include <benchmark/benchmark.h>

#include <QSqlQuery>

namespace {

const QString kBill = QStringLiteral("0001301");
const QString kDesk = QStringLiteral("0001");
constexpr int kLines = 50;

CheckoutBill bill()
{
    CheckoutBill b;
    b.oddNumbers = kBill;
    b.deskNo = kDesk;
    return b;
}

WholeBillAdjustments adjustments()
{
    WholeBillRights rights;
    rights.discount = true;
    rights.reduction = true;
    rights.lowestFactor = 0.5;
    rights.highestReduction = Money::yuan(50);
    return WholeBillAdjustments(bill(), rights);
}

// The bill's 50 open lines at 20.50 (three dishes) and nothing given yet, written raw.
void openBill()
{
    Database db = Database::main();
    DbTransaction tx(db);
    db.exec(QStringLiteral("delete from xsmx where OddNumbers=?"), {kBill});
    db.exec(QStringLiteral("delete from fkd where OddNumbers=?"), {kBill});
    db.exec(QStringLiteral("delete from jztz where OddNumbers=?"), {kBill});
    db.exec(QStringLiteral("update zzgl set CurDiscounted=1, CurDiscountYHed=0 where "
                           "SerialNumber=?"),
            {kDesk});
    for (int i = 0; i < kLines; ++i)
        db.exec(QStringLiteral("insert into xsmx (OddNumbers, SerialNumber, ProductNo, "
                               "ProductName, Price, Number, Money, DiscountRate, DiscountMoney, "
                               "DiscountYHMoney, AfterDiscountPrice, PaidIn, PriceMode, "
                               "IsDiscount, Flag, Checkout, IsOrder, bf1) values "
                               "(?, ?, ?, ?, 20.5, 1, 20.5, 100, 0, 0, 20.5, 20.5, ?, ?, ?, 0, "
                               "1, 0)"),
                {kBill, kDesk, QString::number(1001 + i % 3), QStringLiteral("菜品"),
                 QStringLiteral("售价"), QStringLiteral("是"), QStringLiteral("点菜")});
    tx.commit();
}

// Reads the bill's lines and writes each one with new money: what any change of every line of
// the bill costs.
void rawRewrite(const QString &extraSql = QString())
{
    Database db = Database::main();
    DbTransaction tx(db);
    QVector<QPair<qint64, double>> lines;
    db.select(QStringLiteral("select zj, PaidIn from xsmx where Checkout=0 and OddNumbers=? and "
                             "SerialNumber=?"),
              {kBill, kDesk}, [&lines](QSqlQuery &q) {
                  while (q.next())
                      lines.append({q.value(0).toLongLong(), q.value(1).toDouble()});
              });
    for (const auto &[zj, paidIn] : lines)
        db.exec(QStringLiteral("update xsmx set DiscountRate=?, DiscountMoney=?, "
                               "DiscountYHMoney=?, PaidIn=? where zj=?"),
                {90.0, 2.05, 0.0, paidIn - 2.05, zj});
    if (!extraSql.isEmpty())
        db.exec(extraSql, {kBill});
    tx.commit();
}

void rawDiscount(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        openBill();
        state.ResumeTiming();
        rawRewrite();
    }
}

void discount50(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        openBill();
        state.ResumeTiming();
        const WholeBillResult r = adjustments().discount(Database::main(), QStringLiteral("90"));
        if (!r.given() || r.lines != kLines)
            state.SkipWithError("the discount was not given");
    }
}

void reduce50(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        openBill();
        state.ResumeTiming();
        const WholeBillResult r = adjustments().reduce(Database::main(), QStringLiteral("33.33"));
        if (!r.given() || r.lines != kLines)
            state.SkipWithError("the reduction was not given");
    }
}

void rawCancel(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        openBill();
        state.ResumeTiming();
        rawRewrite(QStringLiteral("delete from fkd where Checkout=0 and OddNumbers=?"));
    }
}

// A discount and a reduction given, then backed out of.
void cancel50(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        openBill();
        adjustments().discount(Database::main(), QStringLiteral("90"));
        adjustments().reduce(Database::main(), QStringLiteral("33.33"));
        state.ResumeTiming();
        const CancelResult r = adjustments().cancel(Database::main());
        if (r.cardsCharged || r.lines != kLines)
            state.SkipWithError("the checkout was not backed out of");
    }
}

} // namespace

BENCHMARK(rawDiscount)->Unit(benchmark::kMillisecond);
BENCHMARK(discount50)->Unit(benchmark::kMillisecond);
BENCHMARK(reduce50)->Unit(benchmark::kMillisecond);
BENCHMARK(rawCancel)->Unit(benchmark::kMillisecond);
BENCHMARK(cancel50)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    {
        SaleHistory h;
        occupyDesk(kDesk, kBill, 301);
        GintXtcsAccurate = 2;
        GintXtcsCalculationMethod = 0;
        GstrCashierNo = QStringLiteral("0009");
        GstrMachineNo = QStringLiteral("01");
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    return 0;
}
