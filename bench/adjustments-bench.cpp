// A whole-bill discount, a reduction and backing out of the checkout on a 50-line dine-in bill of
// a till with a long history (the 1,000,000 settled sale lines of the shared generator), each
// beside the statements it needs at least, run through SQLite's C API: reading the lines and
// writing each of them with the journal row that remembers it.
#include "rawengines.h"
#include "salehistory.h"

#include <frontdesk/checkout/wholebilladjustments.h>

#include <common/GlobalVal.h>
#include <common/adjustmentcodes.h>
#include <platform/db/dbtransaction.h>

#include <benchmark/benchmark.h>


namespace {

const QString kBill = QStringLiteral("0001301");
const QString kDesk = QStringLiteral("0001");
constexpr int kLines = 50;
QString g_path; // the history's file, for the raw side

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

// The least any change of every line of the bill costs: reading the lines, writing the adjusted
// columns of each and the row of the journal that remembers it, which backing out needs;
// through SQLite's C API.
void rawRewrite(RawSqlite &raw)
{
    raw.begin();
    const auto lines = raw.rows("select zj, PaidIn from xsmx where Checkout=0 and OddNumbers=? "
                                "and SerialNumber=?",
                                {kBill, kDesk});
    const double off = 2.05;
    for (const auto &line : lines) {
        const qint64 zj = line.at(0).toLongLong();
        const double paidIn = line.at(1).toDouble();
        const QVariantList before {20.5, 20.5, 100.0, 0.0, 0.0, 20.5, paidIn,
                                   QStringLiteral("售价")};
        const QVariantList after {20.5, 20.5, 90.0, off, 0.0, 18.45, paidIn - off,
                                  QStringLiteral("售价")};
        raw.exec("update xsmx set Price=?, Money=?, DiscountRate=?, DiscountMoney=?, "
                 "DiscountYHMoney=?, AfterDiscountPrice=?, PaidIn=?, PriceMode=? where zj=?",
                 after + QVariantList {zj});
        raw.exec("insert into jztz (OddNumbers, DeskNo, AdjustNo, Kind, LineZj, OldPrice, "
                 "OldMoney, OldDiscountRate, OldDiscountMoney, OldDiscountYHMoney, "
                 "OldAfterDiscountPrice, OldPaidIn, OldPriceMode, NewPrice, NewMoney, "
                 "NewDiscountRate, NewDiscountMoney, NewDiscountYHMoney, NewAfterDiscountPrice, "
                 "NewPaidIn, NewPriceMode) values (?, ?, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                 "?, ?, ?, ?, ?, ?)",
                 QVariantList {kBill, kDesk, AdjustmentCodes::kDiscount, zj} + before + after);
    }
    raw.commit();
}

void rawDiscount(benchmark::State &state)
{
    RawSqlite raw(Database::main());
    for (auto _ : state) {
        state.PauseTiming();
        openBill();
        state.ResumeTiming();
        rawRewrite(raw);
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

// Reading the journal, writing each line back, dropping the journal and the provisional
// payments: what backing out costs at least, through SQLite's C API.
void rawCancel(benchmark::State &state)
{
    RawSqlite raw(Database::main());
    for (auto _ : state) {
        state.PauseTiming();
        openBill();
        rawRewrite(raw);
        state.ResumeTiming();
        raw.begin();
        const auto lines = raw.rows("select LineZj, OldPrice, OldMoney, OldDiscountRate, "
                                    "OldDiscountMoney, OldDiscountYHMoney, "
                                    "OldAfterDiscountPrice, OldPaidIn, OldPriceMode from jztz "
                                    "where OddNumbers=? and DeskNo=? order by AdjustNo desc, "
                                    "zj desc",
                                    {kBill, kDesk});
        for (const auto &line : lines) {
            QVariantList values;
            for (int i = 1; i <= 7; ++i)
                values << line.at(i).toDouble();
            values << QString::fromUtf8(line.at(8)) << line.at(0).toLongLong();
            raw.exec("update xsmx set Price=?, Money=?, DiscountRate=?, DiscountMoney=?, "
                     "DiscountYHMoney=?, AfterDiscountPrice=?, PaidIn=?, PriceMode=? where zj=?",
                     values);
        }
        raw.exec("delete from jztz where OddNumbers=? and DeskNo=?", {kBill, kDesk});
        raw.exec("delete from fkd where Checkout=0 and OddNumbers=?", {kBill});
        raw.commit();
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
        g_path = h.path;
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
