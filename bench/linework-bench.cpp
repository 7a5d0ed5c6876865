// Line work of the bill screen on a till with a long history (the 1,000,000 settled sale lines of
// tables-bench, sharing its cached database): returning a sent line, one more of a set meal with
// four contents and moving a sent line to another desk, each beside the statements it needs run
// through SQLite's C API.
#include "rawengines.h"
#include "salehistory.h"

#include <tests/support/salelinerow.h>
#include <tests/support/testdatabase.h>

#include <frontdesk/tables/linemove.h>
#include <frontdesk/tables/linereturns.h>
#include <frontdesk/tables/lineservices.h>
#include <frontdesk/tables/salelines.h>

#include <common/GlobalVal.h>

#include <benchmark/benchmark.h>

#include <sqlite3.h>

namespace {

using namespace MoneyLiterals;

SaleHistory *g_history = nullptr;

const QString kReturnDesk = QStringLiteral("0001");
const QString kReturnBill = QStringLiteral("0001201");
const QString kSetDesk = QStringLiteral("0002");
const QString kSetBill = QStringLiteral("0002202");
const QString kFromDesk = QStringLiteral("0003");
const QString kFromBill = QStringLiteral("0003203");
const QString kToDesk = QStringLiteral("0004");
const QString kToBill = QStringLiteral("0004204");
const QString kSetMark = QStringLiteral("套20240502110000000");

qint64 g_returnLine = 0;
qint64 g_setHeader = 0;
qint64 g_movedLine = 0;

SaleLineRow dishLine(const QString &bill, const QString &desk, double number)
{
    SaleLineRow row(bill);
    row.desk(desk, QStringLiteral("桌") + desk)
        .dish(QStringLiteral("1001"), QStringLiteral("菜品"))
        .priced(20_yuan, number, 80)
        .set(QStringLiteral("bz9"), QStringLiteral("00007"))
        .set(QStringLiteral("bf1"), 0)
        .set(QStringLiteral("IsSelected"), 0);
    return row;
}

// Three open bills: one sent dish to return from, one unsent set of four contents, one sent
// dish that moves between two occupied desks.
void prepareBills()
{
    Database db = Database::main();
    occupyDesk(kReturnDesk, kReturnBill, 201);
    occupyDesk(kSetDesk, kSetBill, 202);
    occupyDesk(kFromDesk, kFromBill, 203);
    occupyDesk(kToDesk, kToBill, 204);
    GstrMachineNo = QStringLiteral("001");
    GstrCashierNo = QStringLiteral("01");
    GstrCashierName = QStringLiteral("王");

    g_returnLine = dishLine(kReturnBill, kReturnDesk, 1e7).sent().insert(db);
    g_setHeader = dishLine(kSetBill, kSetDesk, 1)
                      .dish(QStringLiteral("T01"), QStringLiteral("双人餐"))
                      .set(QStringLiteral("PriceMode"), SaleLineText::setMeal)
                      .set(QStringLiteral("SmallClass"), SaleLineText::setMeal)
                      .set(QStringLiteral("bs1"), kSetMark)
                      .insert(db);
    for (int i = 0; i < 4; ++i)
        SaleLineRow(kSetBill)
            .desk(kSetDesk)
            .dish(QStringLiteral("10%1").arg(i + 2), QStringLiteral("配菜(套)"))
            .priced(0_yuan, 1)
            .set(QStringLiteral("PriceMode"), SaleLineText::setMeal)
            .set(QStringLiteral("SmallClass"), QStringLiteral("素菜"))
            .set(QStringLiteral("bs1"), QStringLiteral("T01|01|") + kSetMark)
            .insert(db);
    g_movedLine = dishLine(kFromBill, kFromDesk, 2).sent().insert(db);
}

void clearReturns()
{
    Database db = Database::main();
    db.exec(QStringLiteral("delete from xsmx where OddNumbers=? and Number<0"), {kReturnBill});
    db.exec(QStringLiteral("update xsmx set bf1=0 where zj=?"), {g_returnLine});
}

// Read the line, count the return on it, append the return line: what a return must do,
// through SQLite's C API.
void rawReturn(benchmark::State &state)
{
    RawSqlite raw(Database::main());
    clearReturns();
    for (auto _ : state) {
        raw.begin();
        const auto line = raw.rows("select bf1, * from xsmx where zj=? and OddNumbers=? and "
                                   "Checkout=0",
                                   {g_returnLine, kReturnBill});
        raw.exec("update xsmx set bf1=?, RetreatReason=? where zj=?",
                 {line.at(0).at(0).toDouble() + 1, QStringLiteral("上错菜"), g_returnLine});
        raw.exec("insert into xsmx (OddNumbers, SerialNumber, ProductNo, ProductName, Price, "
                 "Number, Money, DiscountRate, DiscountMoney, PaidIn, Flag, RetreatReason, "
                 "Checkout, IsOrder, bz9, IsSelected) values (?, ?, '1001', ?, 20, -1, -20, 80, "
                 "-4, -16, ?, ?, 0, 1, '00007', 0)",
                 {kReturnBill, kReturnDesk, QStringLiteral("菜品"), QStringLiteral("退菜"),
                  QStringLiteral("上错菜")});
        raw.commit();
    }
}

void returnASentLine(benchmark::State &state)
{
    Database db = Database::main();
    clearReturns();
    for (auto _ : state) {
        const QString refusal
            = LineReturns::returnLine(db, kReturnBill, g_returnLine, 1, QStringLiteral("上错菜"));
        if (!refusal.isEmpty())
            state.SkipWithError(refusal.toUtf8().constData());
    }
}

// The header one more, each content scaled with it, through SQLite's C API.
void rawSetPlusOne(benchmark::State &state)
{
    RawSqlite raw(Database::main());
    for (auto _ : state) {
        raw.begin();
        const double sets = raw.scalar("select Number from xsmx where zj=?", {g_setHeader})
                                .toDouble();
        raw.exec("update xsmx set Number=?, Money=?, PaidIn=? where zj=?",
                 {sets + 1, (20_yuan).times(sets + 1).toDouble(),
                  (16_yuan).times(sets + 1).toDouble(), g_setHeader});
        raw.exec("update xsmx set Number=Number*? where OddNumbers=? and Checkout=0 and bs1 "
                 "like ?",
                 {(sets + 1) / sets, kSetBill, QStringLiteral("%|") + kSetMark});
        raw.commit();
    }
}

void setPlusOne(benchmark::State &state)
{
    Database db = Database::main();
    for (auto _ : state) {
        const LineServiceOutcome out = LineServices::plusOne(db, kSetBill, g_setHeader);
        if (!out.refusal.isEmpty())
            state.SkipWithError(out.refusal.toUtf8().constData());
    }
}

// The line's new bill, the log row and the slip task, through SQLite's C API.
void rawMove(benchmark::State &state)
{
    RawSqlite raw(Database::main());
    bool there = false;
    for (auto _ : state) {
        const QString desk = there ? kFromDesk : kToDesk;
        const QString bill = there ? kFromBill : kToBill;
        raw.begin();
        raw.exec("update xsmx set OddNumbers=?, SerialNumber=? where zj=? and Checkout=0",
                 {bill, desk, g_movedLine});
        raw.exec("insert into zzczjl (Operation, OperationTime, OlddeskNo, OlddeskName, "
                 "OldOddNumbers, GuestNumber, Servicer, GuestInfo, NewdeskNo, NewdeskName, "
                 "NewOddNumbers, ProductNo, ProductName, Number, Money, MachineNo, Remarks) "
                 "values (?, ?, ?, '', ?, 2, '', '', ?, '', ?, '1001', ?, 2, 32, ?, '')",
                 {QStringLiteral("单品转台"), benchNow(), kFromDesk, kFromBill, desk, bill,
                  QStringLiteral("菜品"), GstrMachineNo});
        const qint64 key = sqlite3_last_insert_rowid(raw.handle());
        raw.exec("insert into dyrw (PrintMark, PrintType, ReportFile, Printer, Search1, "
                 "OddNumbers, MachineNo) values (0, ?, 'dpztd80', ?, ?, ?, ?)",
                 {QStringLiteral("单品转台"), QStringLiteral("收银"),
                  QStringLiteral("select * from zzczjl where zj=%1").arg(key), kFromBill,
                  GstrMachineNo});
        raw.commit();
        there = !there;
    }
}

void moveALine(benchmark::State &state)
{
    Database db = Database::main();
    db.exec(QStringLiteral("update xsmx set OddNumbers=?, SerialNumber=? where zj=?"),
            {kFromBill, kFromDesk, g_movedLine});
    const MoveSource from {kFromDesk, QStringLiteral("桌") + kFromDesk, kFromBill};
    const MoveSource to {kToDesk, QStringLiteral("桌") + kToDesk, kToBill};
    bool there = false;
    for (auto _ : state) {
        const QString refusal = there ? LineMove::move(db, to, g_movedLine, kFromDesk)
                                      : LineMove::move(db, from, g_movedLine, kToDesk);
        if (!refusal.isEmpty())
            state.SkipWithError(refusal.toUtf8().constData());
        there = !there;
    }
}

} // namespace

BENCHMARK(rawReturn)->Unit(benchmark::kMillisecond);
BENCHMARK(returnASentLine)->Unit(benchmark::kMillisecond);
BENCHMARK(rawSetPlusOne)->Unit(benchmark::kMillisecond);
BENCHMARK(setPlusOne)->Unit(benchmark::kMillisecond);
BENCHMARK(rawMove)->Unit(benchmark::kMillisecond);
BENCHMARK(moveALine)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    {
        SaleHistory h;
        g_history = &h;
        prepareBills();
        benchmark::RunSpecifiedBenchmarks();
        g_history = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
