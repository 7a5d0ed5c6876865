// A whole-bill discount, a reduction and backing out of the checkout on a 50-line dine-in bill of
// a till with a long history (the 1,000,000 settled sale lines of the shared generator), each
// beside its own statements run through SQLite's C API.
#include "rawengines.h"
#include "salehistory.h"

#include <frontdesk/checkout/wholebilladjustments.h>

#include <common/GlobalVal.h>
#include <common/adjustmentcodes.h>
#include <platform/db/dbtransaction.h>

#include <benchmark/benchmark.h>

namespace {

// The bill number and desk serial shared by openBill, every raw statement and WholeBillAdjustments
// through bill(), so both sides work on the same rows. main occupies this desk with this bill.
const QString kBill = QStringLiteral("0001301");
const QString kDesk = QStringLiteral("0001");
// discount50, reduce50 and cancel50 count a run as correct only when the till reports exactly this
// many lines.
constexpr int kLines = 50;

CheckoutBill bill()
{
    CheckoutBill b;
    b.oddNumbers = kBill;
    b.deskNo = kDesk;
    return b;
}

// A fresh WholeBillAdjustments is built on each call, so building it falls inside the timed work.
// Both rights are granted, and the 33.33 reduction used below stays under the 50-yuan ceiling.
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
    // The deletes, the desk reset and the 50 inserts share one transaction and commit once.
    DbTransaction tx(db);
    db.exec(QStringLiteral("delete from xsmx where OddNumbers=?"), {kBill});
    db.exec(QStringLiteral("delete from fkd where OddNumbers=?"), {kBill});
    db.exec(QStringLiteral("delete from jztz where OddNumbers=?"), {kBill});
    // The desk's marks go back to factor 1 and no reduction amount, the same pair rawCancel writes
    // when it backs out, so every iteration starts unadjusted.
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

// Open lines of the bill with no eligibility filter, so rawCancel visits every line and rewrites
// only those it finds in the journal. Column 0 is zj.
const char *const kLineColumns
    = "select zj, Price, Money, DiscountRate, DiscountMoney, DiscountYHMoney, AfterDiscountPrice, "
      "PaidIn, PriceMode, Number, bf2, bf3 from xsmx where Checkout=0 and OddNumbers=? and "
      "SerialNumber=?";

/** The desk's row held for the change. */
void holdDesk(RawSqlite &raw)
{
    // A no-op update inside the open transaction takes SQLite's write lock, like the till's hold
    // on the desk row. Anything other than exactly one changed row, such as a missing desk, aborts
    // the run.
    if (raw.exec("update zzgl set Conflict=Conflict where SerialNumber=?", {kDesk}) != 1)
        std::abort();
}

/** What is given on the bill now. */
void readGiven(RawSqlite &raw)
{
    // One row per kind, adjustment number and factor, with the amounts summed. The result is
    // thrown away, since only the cost of the read is measured.
    raw.rows("select Kind, Factor, sum(Amount) from jztz where OddNumbers=? and DeskNo=? and Kind "
             "in (?,?) group by Kind, AdjustNo, Factor",
             {kBill, kDesk, AdjustmentCodes::kDiscount, AdjustmentCodes::kReduction});
}

/** The bill's sums. */
void readSums(RawSqlite &raw)
{
    raw.rows("select sum(Money), sum(PaidIn), sum(Number) from xsmx where Checkout=0 and "
             "OddNumbers=? and SerialNumber=?",
             {kBill, kDesk});
}

/**
 * A whole-bill discount (factor below 1) or reduction (amount) as the till gives it on SQLite's
 * C API: the desk's row held, what was given before, the eligible lines counted, the sums, the
 * lines read and each rewritten, the journal's next number and a journal row per line, what is
 * given now, the desk's marks, the new sums and the card payments entered. The till reads what
 * is given twice in a row after its journal rows; the raw side once.
 */
void rawAdjust(RawSqlite &raw, double factor, double amount)
{
    // A zero amount means a discount. rawAdjust(raw, 0.9, 0) discounts at 0.9, and rawAdjust(raw,
    // 1, 33.33) is a reduction whose factor is written as 1.0.
    const bool discount = amount == 0;
    const QString kind = discount ? AdjustmentCodes::kDiscount : AdjustmentCodes::kReduction;
    // These bind lists must follow the placeholders in order: bill, desk, the two excluded Flag
    // values, then IsDiscount for the discount only.
    const QVariantList eligible = discount
        ? QVariantList {kBill, kDesk, QStringLiteral("赠送"), QStringLiteral("退菜"),
                        QStringLiteral("是")}
        : QVariantList {kBill, kDesk, QStringLiteral("赠送"), QStringLiteral("退菜")};
    // The transaction opens before holdDesk, so the lock and every write below commit or fail
    // together.
    raw.begin();
    holdDesk(raw);
    readGiven(raw);
    // Only a reduction reads the sums before counting, then again at the next readSums.
    if (!discount)
        readSums(raw);
    raw.scalar(discount ? "select count(*) from xsmx where Checkout=0 and OddNumbers=? and "
                          "SerialNumber=? and coalesce(bf1,0)=0 and coalesce(Flag,'') not in "
                          "(?,?) and PaidIn<>0 and IsDiscount=?"
                        : "select count(*) from xsmx where Checkout=0 and OddNumbers=? and "
                          "SerialNumber=? and coalesce(bf1,0)=0 and coalesce(Flag,'') not in (?,?)",
               eligible);
    readSums(raw);
    // The filters match the count above, so lines.size() equals that count, 50 here. Lines come in
    // key order.
    const auto lines
        = raw.records(discount ? "select zj, Price, Money, DiscountRate, DiscountMoney, "
                                 "DiscountYHMoney, AfterDiscountPrice, PaidIn, PriceMode, "
                                 "Number, bf2, bf3 from xsmx where Checkout=0 and "
                                 "OddNumbers=? and SerialNumber=? and coalesce(bf1,0)=0 and "
                                 "coalesce(Flag,'') not in (?,?) and PaidIn<>0 and "
                                 "IsDiscount=? order by zj"
                               : "select zj, Price, Money, DiscountRate, DiscountMoney, "
                                 "DiscountYHMoney, AfterDiscountPrice, PaidIn, PriceMode, "
                                 "Number, bf2, bf3 from xsmx where Checkout=0 and "
                                 "OddNumbers=? and SerialNumber=? and coalesce(bf1,0)=0 and "
                                 "coalesce(Flag,'') not in (?,?) order by zj",
                      eligible);
    // The reduction is spread evenly: 33.33 / 50 = 0.6666 per line, unrounded. max with 1 keeps an
    // empty bill from dividing by zero. A discount has amount 0, so the share is 0 and unused.
    const double share = amount / std::max<qsizetype>(1, lines.size());
    QVector<QVariantList> journal;
    for (const auto &line : lines) {
        const qint64 zj = line.at(0).toLongLong();
        const double price = line.at(1).toDouble();
        const double money = line.at(2).toDouble();
        const QString mode = line.at(8).toString();
        // The values as read, in the order of the update's SET list: Price, Money, DiscountRate,
        // DiscountMoney, DiscountYHMoney, AfterDiscountPrice, PaidIn, PriceMode.
        const QVariantList before {price,
                                   money,
                                   line.at(3).toDouble(),
                                   line.at(4).toDouble(),
                                   line.at(5).toDouble(),
                                   line.at(6).toDouble(),
                                   line.at(7).toDouble(),
                                   mode};
        // A discount takes Money × (1 − factor): 20.5 × 0.1 = 2.05. A reduction takes the share.
        const double off = discount ? money * (1 - factor) : share;
        // The rate becomes 90 for a 0.9 discount, or 100 for a reduction. The amount off goes to
        // DiscountMoney or DiscountYHMoney, AfterDiscountPrice is kept and PaidIn is Money minus
        // it: 20.5 − 2.05 = 18.45.
        const QVariantList after {price,
                                  money,
                                  discount ? factor * 100 : 100.0,
                                  discount ? off : 0.0,
                                  discount ? 0.0 : off,
                                  line.at(6).toDouble(),
                                  money - off,
                                  mode};
        // The eight new values fill the SET list, and zj is appended last for the WHERE clause.
        raw.exec("update xsmx set Price=?, Money=?, DiscountRate=?, DiscountMoney=?, "
                 "DiscountYHMoney=?, AfterDiscountPrice=?, PaidIn=?, PriceMode=? where zj=?",
                 after + QVariantList {zj});
        // Each journal row is zj, Number, the eight old values and the eight new ones, 18 values
        // in the column order of the journal insert. The rows wait here because the next
        // adjustment number is read only after every line is written.
        journal << QVariantList {zj, line.at(9).toDouble()} + before + after;
    }
    // Each call takes one number above the highest on the bill. In rawCancel's set-up the discount
    // and the reduction therefore get different numbers.
    const int adjustNo
        = raw.scalar("select max(AdjustNo) from jztz where OddNumbers=? and DeskNo=?",
                     {kBill, kDesk})
              .toInt()
        + 1;
    // One timestamp for every journal row of this adjustment.
    const QString now = benchNow();
    // A discount records its factor with Amount 0, and a reduction records factor 1.0 with its
    // per-line share. PaymentZj is 0, and the cashier and machine are left empty.
    for (const QVariantList &row : journal)
        raw.exec("insert into jztz (OddNumbers, DeskNo, AdjustNo, Kind, Factor, Amount, "
                 "PaymentZj, LineZj, Number, OldPrice, OldMoney, OldDiscountRate, "
                 "OldDiscountMoney, OldDiscountYHMoney, OldAfterDiscountPrice, OldPaidIn, "
                 "OldPriceMode, NewPrice, NewMoney, NewDiscountRate, NewDiscountMoney, "
                 "NewDiscountYHMoney, NewAfterDiscountPrice, NewPaidIn, NewPriceMode, CashierNo, "
                 "MachineNo, CreateTime) values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,"
                 "?,?,?)",
                 QVariantList {kBill, kDesk, adjustNo, kind, discount ? factor : 1.0,
                               discount ? 0.0 : share, 0}
                     + row + QVariantList {QString(), QString(), now});
    readGiven(raw);
    // A reduction writes factor 1.0 over any earlier discount's factor. A discount writes amount
    // 0.
    raw.exec("update zzgl set CurDiscounted=?, CurDiscountYHed=? where SerialNumber=?",
             {discount ? factor : 1.0, amount, kDesk});
    readSums(raw);
    // Open payments whose method starts with the card prefix, found with LIKE. openBill deleted
    // the bill's payments, so this sums no rows. The result is thrown away.
    raw.scalar("select sum(PaymentMoney) from fkd where Checkout=0 and OddNumbers=? and "
               "PaymentMethod like ?",
               {kBill, QStringLiteral("会员卡%")});
    raw.commit();
}

void rawDiscount(benchmark::State &state)
{
    // One raw connection lasts the whole run. openBill goes through the till's Database and stays
    // outside the timing.
    RawSqlite raw(Database::main());
    for (auto _ : state) {
        state.PauseTiming();
        openBill();
        state.ResumeTiming();
        rawAdjust(raw, 0.9, 0);
    }
}

void discount50(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        openBill();
        state.ResumeTiming();
        // 90 on the till side matches the raw side's factor 0.9. Success means the discount was
        // given and it touched all 50 lines.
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

void rawReduce(benchmark::State &state)
{
    RawSqlite raw(Database::main());
    for (auto _ : state) {
        state.PauseTiming();
        openBill();
        state.ResumeTiming();
        // Factor 1 with a nonzero amount sends rawAdjust down the reduction path, matching
        // reduce50's 33.33.
        rawAdjust(raw, 1, 33.33);
    }
}

// Backing out as the till does it on SQLite's C API: the desk's row held, the card charges
// still open, the journal and the lines read, each line written back as it was before the first
// adjustment, the journal dropped, the unconfirmed payments looked for, what is given now, the
// desk's marks and the sums. The till reads what is given twice in a row; the raw side once.
void rawCancel(benchmark::State &state)
{
    RawSqlite raw(Database::main());
    for (auto _ : state) {
        state.PauseTiming();
        openBill();
        // The untimed set-up gives a discount and then a reduction, so every line has two journal
        // rows under two adjustment numbers.
        rawAdjust(raw, 0.9, 0);
        rawAdjust(raw, 1, 33.33);
        state.ResumeTiming();
        raw.begin();
        holdDesk(raw);
        // Open card charges: unsettled, in state 0, 1 or 3, and not given back. They are read and
        // thrown away.
        raw.rows("select zj, PaymentZj, OddNumbers, MemberNo, MemberCardNo, PaymentMethod, "
                 "Operate, PaymentMoney, MemberIntegral, SentMoney, SentIntegral, State, Settled, "
                 "BeforeMoney, BeforeCredits, AfterMoney, AfterCredits, CheckBalance, VipName, "
                 "TypeName, MachineNo, Operator, CreateTime, BookTime, SettleTime, ReverseTime, "
                 "Message, CallTime, UnknownSince, GiveBack from hyjz where OddNumbers=? and "
                 "State in (0, 1, 3) and Settled=0 and coalesce(GiveBack,0)=0 order by zj",
                 {kBill});
        // The journal newest first: what a line held before its first adjustment comes last.
        QHash<qint64, QVariantList> original;
        // QHash::insert replaces the entry for a key, so the row read last for each line wins.
        // Here that is the discount's row, whose old values are openBill's 20.50, rate 100 and
        // PaidIn 20.50.
        for (const auto &row :
             raw.records("select zj, AdjustNo, Kind, LineZj, Number, OldPrice, "
                         "OldMoney, OldDiscountRate, OldDiscountMoney, "
                         "OldDiscountYHMoney, OldAfterDiscountPrice, OldPaidIn, "
                         "OldPriceMode, NewPrice, NewMoney, NewDiscountRate, "
                         "NewDiscountMoney, NewDiscountYHMoney, "
                         "NewAfterDiscountPrice, NewPaidIn, NewPriceMode from jztz "
                         "where OddNumbers=? and DeskNo=? order by AdjustNo desc, "
                         "zj desc",
                         {kBill, kDesk})) {
            QVariantList values;
            // Columns 5–11 are OldPrice through OldPaidIn and column 12 is OldPriceMode, the same
            // order as the update's SET list below.
            for (int i = 5; i <= 11; ++i)
                values << row.at(i).toDouble();
            values << row.at(12).toString();
            original.insert(row.at(3).toLongLong(), values);
        }
        for (const auto &line : raw.records(kLineColumns, {kBill, kDesk})) {
            const qint64 zj = line.at(0).toLongLong();
            // Lines with no journal entry keep their values. Here all 50 lines have one.
            if (original.contains(zj))
                raw.exec("update xsmx set Price=?, Money=?, DiscountRate=?, DiscountMoney=?, "
                         "DiscountYHMoney=?, AfterDiscountPrice=?, PaidIn=?, PriceMode=? where "
                         "zj=?",
                         original.value(zj) + QVariantList {zj});
        }
        // The journal is dropped only after every line is restored, so the following readGiven
        // finds nothing.
        raw.exec("delete from jztz where OddNumbers=? and DeskNo=?", {kBill, kDesk});
        raw.rows("select zj from fkd where Checkout=0 and OddNumbers=?", {kBill});
        readGiven(raw);
        // The desk is back at factor 1 and no reduction amount, as openBill leaves it.
        raw.exec("update zzgl set CurDiscounted=?, CurDiscountYHed=? where SerialNumber=?",
                 {1, 0, kDesk});
        readSums(raw);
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
        // Success means no card was charged and all 50 lines were written back.
        const CancelResult r = adjustments().cancel(Database::main());
        if (r.cardsCharged || r.lines != kLines)
            state.SkipWithError("the checkout was not backed out of");
    }
}

} // namespace

// Each raw benchmark is registered just before its till counterpart, so the reports list them side
// by side.
BENCHMARK(rawDiscount)->Unit(benchmark::kMillisecond);
BENCHMARK(discount50)->Unit(benchmark::kMillisecond);
BENCHMARK(rawReduce)->Unit(benchmark::kMillisecond);
BENCHMARK(reduce50)->Unit(benchmark::kMillisecond);
BENCHMARK(rawCancel)->Unit(benchmark::kMillisecond);
BENCHMARK(cancel50)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // Leftover command-line arguments that the benchmark library does not know end the program
    // with status 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    {
        // The history lives in this block, so it outlasts every run and is destroyed before
        // Shutdown.
        SaleHistory h;
        // holdDesk aborts unless the desk row exists, so the desk is occupied with the bill before
        // anything runs.
        occupyDesk(kDesk, kBill, 301);
        // The settings and the cashier and machine numbers are set once, before any benchmark, so
        // every iteration of both sides runs under the same values.
        GintXtcsAccurate = 2;
        GintXtcsCalculationMethod = 0;
        GstrCashierNo = QStringLiteral("0009");
        GstrMachineNo = QStringLiteral("01");
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    return 0;
}
