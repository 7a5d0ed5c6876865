// Line work of the bill screen on a till with a long history (the 1,000,000 settled sale lines of
// tables-bench, sharing its cached database): returning a sent line, one more of a set meal with
// four contents and moving a sent line to another desk, each beside its own statements run
// through SQLite's C API.
#include "rawtill.h"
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

// Set by main to the SaleHistory living in its inner block, and reset to null before that history
// is destroyed.
SaleHistory *g_history = nullptr;

// Each desk has its own bill, and each bill is the desk number followed by the number prepareBills
// passes to occupyDesk for it.
const QString kReturnDesk = QStringLiteral("0001");
const QString kReturnBill = QStringLiteral("0001201");
const QString kSetDesk = QStringLiteral("0002");
const QString kSetBill = QStringLiteral("0002202");
const QString kFromDesk = QStringLiteral("0003");
const QString kFromBill = QStringLiteral("0003203");
const QString kToDesk = QStringLiteral("0004");
const QString kToBill = QStringLiteral("0004204");
// Set mark kept in bs1 of the set header; each content's bs1 ends in "|" and this mark, which is
// how the raw plus-one finds the contents.
const QString kSetMark = QStringLiteral("套20240502110000000");

// Rowids (zj) of the lines prepareBills inserts; every benchmark reads them, so prepareBills must
// run before any benchmark does.
qint64 g_returnLine = 0;
qint64 g_setHeader = 0;
qint64 g_movedLine = 0;

// Builds, without inserting, a line of dish 1001 at 20 yuan on the given desk, with nothing
// returned yet (bf1 0); callers chain sent() or further setters and then insert.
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

    // A count of 1e7 leaves room for the one-at-a-time returns that both return benchmarks repeat,
    // each adding one to bf1 and committing.
    g_returnLine = dishLine(kReturnBill, kReturnDesk, 1e7).sent().insert(db);
    // The header is priced like a dish line and keeps its own count, which both plus-one
    // benchmarks raise by one each iteration.
    g_setHeader = dishLine(kSetBill, kSetDesk, 1)
                      .dish(QStringLiteral("T01"), QStringLiteral("双人餐"))
                      .set(QStringLiteral("PriceMode"), SaleLineText::setMeal)
                      .set(QStringLiteral("SmallClass"), SaleLineText::setMeal)
                      .set(QStringLiteral("bs1"), kSetMark)
                      .insert(db);
    // Four free contents of count 1 each, scaled with the header on every plus-one.
    for (int i = 0; i < 4; ++i)
        SaleLineRow(kSetBill)
            .desk(kSetDesk)
            .dish(QStringLiteral("10%1").arg(i + 2), QStringLiteral("配菜(套)"))
            .priced(0_yuan, 1)
            .set(QStringLiteral("PriceMode"), SaleLineText::setMeal)
            .set(QStringLiteral("SmallClass"), QStringLiteral("素菜"))
            .set(QStringLiteral("bs1"), QStringLiteral("T01|01|") + kSetMark)
            .insert(db);
    // A sent line of count 2 that the move benchmarks carry back and forth between the from and to
    // desks.
    g_movedLine = dishLine(kFromBill, kFromDesk, 2).sent().insert(db);
}

// Undoes earlier returns, so each return benchmark starts with no return lines and nothing
// returned on the line.
void clearReturns()
{
    Database db = Database::main();
    // Return lines are the only lines of this bill with a negative count.
    db.exec(QStringLiteral("delete from xsmx where OddNumbers=? and Number<0"), {kReturnBill});
    db.exec(QStringLiteral("update xsmx set bf1=0 where zj=?"), {g_returnLine});
}

/** One row of a statement by column name, as texts (empty without a row). */
QHash<QByteArray, QByteArray> rowByName(RawSqlite &raw, const char *sql, const QVariantList &values)
{
    // Filled by the callback once per row; with several rows, later values would overwrite earlier
    // ones under the same column name.
    QHash<QByteArray, QByteArray> row;
    raw.select(sql, values, [&row](sqlite3_stmt *st) {
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            // A null column gives a null pointer and so a null QByteArray, while empty text gives
            // an empty but non-null one, which lets rawReturn tell a null reason from an empty
            // one.
            const unsigned char *t = sqlite3_column_text(st, c);
            row.insert(sqlite3_column_name(st, c),
                       t ? QByteArray(reinterpret_cast<const char *>(t)) : QByteArray());
        }
    });
    return row;
}

QString text(const QHash<QByteArray, QByteArray> &row, const char *column)
{
    // A column missing from the row gives an empty string.
    return QString::fromUtf8(row.value(column));
}

double number(const QHash<QByteArray, QByteArray> &row, const char *column)
{
    // A missing column or text that isn't a number gives 0.0.
    return row.value(column).toDouble();
}

// A return as the till makes it on SQLite's C API: the line read whole, the returned count
// moved on it only while it still holds what was read, the return line written with every
// column.
void rawReturn(benchmark::State &state)
{
    RawSqlite raw(Database::main());
    // Run first so rawReturn and returnASentLine each start from the same state.
    clearReturns();
    const QString reason = QStringLiteral("上错菜");
    const QString none;
    for (auto _ : state) {
        raw.begin();
        const auto line = rowByName(raw,
                                    "select * from xsmx where zj=? and OddNumbers=? and "
                                    "Checkout=0",
                                    {g_returnLine, kReturnBill});
        // bf1 holds how many of the line have been returned so far.
        const double returned = number(line, "bf1");
        // Compared as it was read: a reason not given yet is null.
        const bool noReason = line.value("RetreatReason").isNull();
        // New bf1 and reason, then the key and the values read for the compare; the old reason is
        // appended only when it wasn't null.
        QVariantList values {returned + 1, reason, g_returnLine, returned};
        if (!noReason)
            values << text(line, "RetreatReason");
        // Exactly one row must change; any other count means the line no longer holds what was
        // read, and the run aborts.
        if (raw.exec(noReason ? "update xsmx set bf1=?, RetreatReason=? where zj=? and bf1=? and "
                                "RetreatReason is null"
                              : "update xsmx set bf1=?, RetreatReason=? where zj=? and bf1=? and "
                                "RetreatReason=?",
                     values)
            != 1)
            std::abort();
        // The return line is priced from the read line; with price 20 and rate 80 it gets Money
        // -20, DiscountMoney -4, AfterDiscountPrice 16 and PaidIn -16.
        const double price = number(line, "Price");
        const double rate = number(line, "DiscountRate");
        raw.exec(RawTill::lineInsert,
                 RawTill::lineValues({{"OddNumbers", kReturnBill},
                                      {"WaterNo", 0},
                                      {"SerialNumber", kReturnDesk},
                                      {"DeskName", text(line, "DeskName")},
                                      {"ProductNo", text(line, "ProductNo")},
                                      {"ProductName", text(line, "ProductName")},
                                      {"Price", price},
                                      {"Number", -1},
                                      {"Money", -price},
                                      {"DiscountRate", rate},
                                      {"DiscountMoney", -price * (100 - rate) / 100},
                                      {"AfterDiscountPrice", price * rate / 100},
                                      {"PaidIn", -price * rate / 100},
                                      {"ServiceMark", QStringLiteral("正常")},
                                      {"PriceMode", QStringLiteral("售价")},
                                      {"IsDiscount", QStringLiteral("是")},
                                      {"MachineNo", QStringLiteral("001")},
                                      {"Flag", QStringLiteral("退菜")},
                                      {"RetreatReason", reason},
                                      {"OrderMachine", QStringLiteral("001前台")},
                                      {"IsOrder", 1},
                                      {"bf3", price},
                                      {"bz9", text(line, "bz9")}}));
        // Each iteration commits, so bf1 grows by one and one more return line stays in the bill
        // per iteration.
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

// One more set as the till makes it on SQLite's C API: the header read whole and written with
// its new count and sums only while it still holds what was read, each content scaled with it.
void rawSetPlusOne(benchmark::State &state)
{
    RawSqlite raw(Database::main());
    for (auto _ : state) {
        raw.begin();
        const auto header = rowByName(raw,
                                      "select * from xsmx where zj=? and OddNumbers=? and "
                                      "Checkout=0",
                                      {g_setHeader, kSetBill});
        // Order matters: the first entry must be Number, since sets is read from before.at(0), and
        // the same order fixes the SET and WHERE placeholders below.
        const char *const columns[]
            = {"Number", "bf3",   "bf2",    "DiscountMoney",   "DiscountRate",
               "Money",  "Price", "PaidIn", "DiscountYHMoney", "AfterDiscountPrice"};
        QVariantList before;
        for (const char *column : columns)
            before << number(header, column);
        const double sets = before.at(0).toDouble();
        const double price = number(header, "Price");
        const double rate = number(header, "DiscountRate");
        // Sums follow the new count; with price 20, rate 80 and one set, the header becomes Number
        // 2, Money 40, DiscountMoney 8, PaidIn 32, and bf3, bf2, DiscountYHMoney and
        // AfterDiscountPrice stay as read.
        const QVariantList after {
            sets + 1,     before.at(1),       before.at(2), price * (sets + 1) * (100 - rate) / 100,
            rate,         price * (sets + 1), price,        price * (sets + 1) * rate / 100,
            before.at(8), before.at(9)};
        // Bound as ten new values, the key, then the ten read values, so the row changes only if
        // every read column still matches.
        if (raw.exec("update xsmx set Number=?, bf3=?, bf2=?, DiscountMoney=?, DiscountRate=?, "
                     "Money=?, Price=?, PaidIn=?, DiscountYHMoney=?, AfterDiscountPrice=? where "
                     "zj=? and Number=? and bf3=? and bf2=? and DiscountMoney=? and "
                     "DiscountRate=? and Money=? and Price=? and PaidIn=? and DiscountYHMoney=? "
                     "and AfterDiscountPrice=?",
                     after + QVariantList {g_setHeader} + before)
            != 1)
            std::abort();
        // Each content's count becomes count/sets*(sets+1): going from one set to two turns a
        // content of 1 into 2. sets is bound as a double, so the division is not an integer one.
        // The header is left out by its SmallClass.
        raw.exec("update xsmx set Number=Number/?*? where SmallClass<>? and OddNumbers=? and "
                 "Checkout=0 and (bs1=? or bs1 like ? escape '!')",
                 {sets, sets + 1, QStringLiteral("套餐"), kSetBill, kSetMark,
                  QStringLiteral("%|") + kSetMark});
        raw.commit();
    }
}

// Runs after rawSetPlusOne on the same header, so it starts from the count the raw runs left.
void setPlusOne(benchmark::State &state)
{
    Database db = Database::main();
    for (auto _ : state) {
        const LineServiceOutcome out = LineServices::plusOne(db, kSetBill, g_setHeader);
        if (!out.refusal.isEmpty())
            state.SkipWithError(out.refusal.toUtf8().constData());
    }
}

// A move as the till makes it on SQLite's C API: both desks claimed, the source's unsent lines
// counted, the line and the target desk read, the line moved under the target's bill, the log
// row written, the desk's transfer-slip printers read (a slip each) and both desks released.
void rawMove(benchmark::State &state)
{
    RawSqlite raw(Database::main());
    // Puts the line back on the source bill and desk, whatever an earlier run left, so the first
    // iteration moves from the source.
    raw.exec("update xsmx set OddNumbers=?, SerialNumber=? where zj=?",
             {kFromBill, kFromDesk, g_movedLine});
    bool there = false;
    const QString none;
    for (auto _ : state) {
        // Iterations alternate direction: even ones move the line from the source desk to the
        // target, odd ones move it back.
        const QString fromDesk = there ? kToDesk : kFromDesk;
        const QString fromBill = there ? kToBill : kFromBill;
        const QString desk = there ? kFromDesk : kToDesk;
        raw.begin();
        // Read as the till reads it; the value isn't used.
        raw.scalar("select Conflict from zzgl where SerialNumber=?", {fromDesk});
        // Claims both desks: the source may already be claimed (Conflict=1) but the target must be
        // free; if either claim misses its one row, the run aborts.
        if (raw.exec("update zzgl set Conflict=? where SerialNumber=? and (Conflict=0 or Conflict "
                     "is null or Conflict=?)",
                     {1, fromDesk, 1})
                != 1
            || raw.exec("update zzgl set Conflict=? where SerialNumber=? and (Conflict=0 or "
                        "Conflict is null)",
                        {1, desk})
                != 1)
            std::abort();
        // Count and line read as the till makes them; their results aren't used.
        raw.scalar("select count(*) from xsmx where SerialNumber=? and OddNumbers=? and IsOrder=0",
                   {fromDesk, fromBill});
        raw.rows("select Number, bf1 from xsmx where zj=? and OddNumbers=? and Checkout=0",
                 {g_movedLine, fromBill});
        const auto target = rowByName(raw,
                                      "select SerialNumber, DeskName, Flag, Conflict, "
                                      "OddNumbers, WaterNo, StartTime, ServicerNo, "
                                      "ServicerName, GuestNumber, GuestInfo from zzgl where "
                                      "SerialNumber=?",
                                      {desk});
        // The line moves under whatever bill the target desk holds now.
        const QString bill = text(target, "OddNumbers");
        // Takes the target's bill, water number, start time, desk and guest data; the line must
        // still be unsettled on the source bill.
        if (raw.exec("update xsmx set OddNumbers=?, WaterNo=?, StartTime=?, SerialNumber=?, "
                     "DeskName=?, GuestNumber=?, GuestInfo=? where zj=? and OddNumbers=? and "
                     "Checkout=0",
                     {bill, text(target, "WaterNo").toInt(), text(target, "StartTime"), desk,
                      text(target, "DeskName"), text(target, "GuestNumber").toInt(),
                      text(target, "GuestInfo"), g_movedLine, fromBill})
            != 1)
            std::abort();
        const auto moved = rowByName(raw,
                                     "select ProductNo, ProductName, Number, PaidIn from xsmx "
                                     "where zj=?",
                                     {g_movedLine});
        raw.exec("insert into zzczjl (Operation,OperationTime,OlddeskNo,OlddeskName,"
                 "OldOddNumbers,GuestNumber,Servicer,GuestInfo,NewdeskNo,NewdeskName,"
                 "NewOddNumbers,ProductNo,ProductName,Number,Money,MachineNo,Remarks) values "
                 "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                 {QStringLiteral("单品转台"), benchNow(), fromDesk, QStringLiteral("桌") + fromDesk,
                  fromBill, 2, QStringLiteral("|"), none, desk, text(target, "DeskName"), bill,
                  text(moved, "ProductNo"), text(moved, "ProductName"), number(moved, "Number"),
                  number(moved, "PaidIn"), GstrMachineNo, none});
        // Read straight after the log insert, before any other insert on this handle, so it is the
        // log row's rowid that the slips refer to.
        const qint64 key = sqlite3_last_insert_rowid(raw.handle());
        RawTill::queueTransferSlips(raw, fromDesk, QStringLiteral("单品转台"),
                                    QStringLiteral("dpztd"), key, benchNow(), fromBill,
                                    GstrMachineNo);
        // Releases only desks still holding this claim, target first, then source.
        raw.exec("update zzgl set Conflict=0 where SerialNumber=? and Conflict=?", {desk, 1});
        raw.exec("update zzgl set Conflict=0 where SerialNumber=? and Conflict=?", {fromDesk, 1});
        raw.commit();
        // The line now sits on the other desk, so the next iteration moves it back.
        there = !there;
    }
}

void moveALine(benchmark::State &state)
{
    Database db = Database::main();
    // Same reset as rawMove, since rawMove may end with the line on either desk.
    db.exec(QStringLiteral("update xsmx set OddNumbers=?, SerialNumber=? where zj=?"),
            {kFromBill, kFromDesk, g_movedLine});
    const MoveSource from {kFromDesk, QStringLiteral("桌") + kFromDesk, kFromBill};
    const MoveSource to {kToDesk, QStringLiteral("桌") + kToDesk, kToBill};
    bool there = false;
    for (auto _ : state) {
        // Moves from the desk that holds the line now to the other one, alternating like rawMove.
        const QString refusal = there ? LineMove::move(db, to, g_movedLine, kFromDesk)
                                      : LineMove::move(db, from, g_movedLine, kToDesk);
        if (!refusal.isEmpty())
            state.SkipWithError(refusal.toUtf8().constData());
        there = !there;
    }
}

} // namespace

// Pairs run in this order; both return benchmarks reset first, while setPlusOne inherits the
// counts rawSetPlusOne left.
BENCHMARK(rawReturn)->Unit(benchmark::kMillisecond);
BENCHMARK(returnASentLine)->Unit(benchmark::kMillisecond);
BENCHMARK(rawSetPlusOne)->Unit(benchmark::kMillisecond);
BENCHMARK(setPlusOne)->Unit(benchmark::kMillisecond);
BENCHMARK(rawMove)->Unit(benchmark::kMillisecond);
BENCHMARK(moveALine)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // Flags the library didn't consume end the run with status 1 before any data is set up.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    {
        // Scoped so the history is destroyed before benchmark::Shutdown, with g_history cleared
        // first so it never points at a destroyed object.
        SaleHistory h;
        g_history = &h;
        // Sets up the desks, bills and lines and stores the rowids every benchmark reads.
        prepareBills();
        benchmark::RunSpecifiedBenchmarks();
        g_history = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
