// Deliveries and debts on a till with a long history: 1,000,000 settled sale lines and 300,000
// payment rows (one in a hundred a debt). Each operation beside its statements run through
// SQLite's C API: a 30-line bill sent out and its money collected, the list of 100 bills out,
// and a month of debts.
#include "rawengines.h"
#include "salehistory.h"

#include <frontdesk/checkout/debts.h>
#include <frontdesk/fastfood/deliveries.h>
#include <frontdesk/tables/billnumbers.h>

#include <common/GlobalVal.h>
#include <platform/db/dbtransaction.h>

#include <benchmark/benchmark.h>

#include <QDate>

#include <algorithm>

namespace {

const QString machine = QStringLiteral("001");
const QString fastFoodRemark = QStringLiteral("快餐外卖");
const QString deliveryMark = QStringLiteral("送餐");
// Lines per bill in the timed sends and collects; the 100 bills main sends before the runs carry 3
// lines each instead.
constexpr int kLines = 30;
QString g_path; // the history's file, for the raw side
// Water number of the last bill rung up. It starts above every number main gives the history
// (zj/5+1 for zj up to 500,000, so at most 100,001), so bills rung up here never share a number
// with the history.
int g_waterNo = 900000;

// The fast-food bill number of a water number on this till, as FastFoodBillNumber builds it.
QString billOf(int waterNo)
{
    return FastFoodBillNumber(machine, waterNo);
}

// A fast-food bill in hand: open, unsent lines of dishes 1000 on.
QString ringUp(int lines)
{
    // Pre-increment: each call takes the next water number, so the bills go 900001, 900002 and so
    // on.
    const QString bill = billOf(++g_waterNo);
    QVector<QVariantList> rows;
    // Each line is a different dish (1000, 1001, …) at price 12 and quantity 1, so a 30-line bill
    // sums to 360 in both Money and PaidIn. Checkout 0 and an empty bs3 leave it open and unsent,
    // which is what the send statements select.
    for (int l = 0; l < lines; ++l)
        rows.append({bill, g_waterNo, benchNow(), QString::number(1000 + l), QStringLiteral("菜品"),
                     12, 1, 12, 12, QStringLiteral("销售"), 0, 0, machine, fastFoodRemark,
                     QStringLiteral("00601"), QStringLiteral("")});
    // One batched insert; each row's 16 values must follow the order of this column list.
    Database::main().insertRows(
        QStringLiteral("xsmx"),
        {QStringLiteral("OddNumbers"), QStringLiteral("WaterNo"), QStringLiteral("StartTime"),
         QStringLiteral("ProductNo"), QStringLiteral("ProductName"), QStringLiteral("Price"),
         QStringLiteral("Number"), QStringLiteral("Money"), QStringLiteral("PaidIn"),
         QStringLiteral("Flag"), QStringLiteral("Checkout"), QStringLiteral("IsOrder"),
         QStringLiteral("MachineNo"), QStringLiteral("Remarks"), QStringLiteral("bz9"),
         QStringLiteral("bs3")},
        rows);
    return bill;
}

// A busy till notes the day's serials at every sale: the next bill's serial reads only the
// lines added since.
void noteTodaysSerial()
{
    // One transaction: the guard is taken, then today's serial is recorded under it, and the
    // commit publishes both together.
    Database db = Database::main();
    DbTransaction tx(db);
    TakeSerialGuard(db, SerialGuard::DailySerial);
    // The row written here is what the raw send reads from serialguard for today. Its LastLine
    // bounds the serial scan to the lines added after it.
    RecordDailySerial(db, QDate::currentDate(), QStringLiteral("00601"));
    tx.commit();
}

// Till, cashier number and cashier name for every send and collect. The raw statements bind the
// same literals.
DeliverySettings settings()
{
    DeliverySettings s;
    s.machineNo = machine;
    s.cashierNo = QStringLiteral("0009");
    s.cashierName = QStringLiteral("张三");
    return s;
}

// Customer and deliverer written onto each sent bill. rawSend30 writes these same values into the
// lines and the delivery row.
DeliveryInfo info()
{
    DeliveryInfo i;
    i.customer.name = QStringLiteral("王先生");
    i.customer.address = QStringLiteral("幸福路8号");
    i.deliverer = {QStringLiteral("0005"), QStringLiteral("小张")};
    return i;
}

// A sending's statements through SQLite's C API: mark the lines, read the sums, record the
// delivery, lower the stock of the bill's dishes in one statement, forget the adjustments, and
// find the next bill number and serial.
void rawSend30(benchmark::State &state)
{
    // Built on the main database, so its statements reach the lines that ringUp and
    // noteTodaysSerial have just written.
    RawSqlite raw(Database::main());
    // The day as yyyy-MM-dd. It matches serialguard's GuardDay and builds the day's first and last
    // times for the serial scan.
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    for (auto _ : state) {
        // Ringing up the bill and noting the serial fall outside the timing, so only the send's
        // statements are measured.
        state.PauseTiming();
        const QString bill = ringUp(kLines);
        noteTodaysSerial();
        state.ResumeTiming();
        const QString now = benchNow();
        raw.begin();
        // Marks only this bill's open, unsent lines. coalesce makes a NULL bs3 count as unsent,
        // the same as an empty one.
        raw.exec("update xsmx set GuestInfo=?, ServicerNo=?, ServicerName=?, StartTime=?, bs3=? "
                 "where OddNumbers=? and Checkout=0 and coalesce(bs3,'')=''",
                 {QStringLiteral("王先生"), QStringLiteral("0005"), QStringLiteral("小张"), now,
                  deliveryMark, bill});
        // Both sums go into the delivery row; for a 30-line bill of 12 each, Money and PaidIn are
        // both 360.
        const auto sums = raw.rows("select sum(Money), sum(PaidIn), sum(Number) from xsmx "
                                   "where Checkout=0 and OddNumbers=?",
                                   {bill});
        // The row starts with the unpaid status that rawCollect's first statement looks for. Tel
        // and phone are written empty.
        raw.exec("insert into sc (DateTime, OddNumbers, MachineNo, Money, PaidIn, PaymentStatus, "
                 "CashierNo, CashierName, ServiceNo, ServiceName, Customer, Tel, phone, Address) "
                 "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '', '', ?)",
                 {now, bill, machine, sums.at(0).at(0).toDouble(), sums.at(0).at(1).toDouble(),
                  QStringLiteral("未收"), QStringLiteral("0009"), QStringLiteral("张三"),
                  QStringLiteral("0005"), QStringLiteral("小张"), QStringLiteral("王先生"),
                  QStringLiteral("幸福路8号")});
        // The correlated subquery gives each dish's quantity on this bill. The IN list limits the
        // update to dishes with a non-zero total; a dish not on the bill would otherwise get NULL,
        // and its Stock would become NULL.
        raw.exec("update sp set Stock=coalesce(Stock,0)-(select sum(Number) from xsmx where "
                 "OddNumbers=? and Checkout=0 and xsmx.ProductNo=sp.ProductNo) where ProductNo "
                 "in (select ProductNo from xsmx where OddNumbers=? and Checkout=0 group by "
                 "ProductNo having sum(Number)<>0)",
                 {bill, bill});
        raw.exec("delete from jztz where OddNumbers=? and DeskNo=?", {bill, QStringLiteral("")});
        // The highest water number among this till's fast-food lines that are settled, on account
        // or sent. Despite its name, this value is a water number and not a count.
        const int lines
            = raw.scalar("select WaterNo from xsmx where MachineNo=? and Remarks=? "
                         "and WaterNo is not null and (Checkout=1 or bs3=? or "
                         "bs3=?) order by WaterNo desc limit 1",
                         {machine, fastFoodRemark, QStringLiteral("挂账"), deliveryMark})
                  .toInt();
        // The mark kept for this machine. The next bill takes one past the larger of the two
        // numbers: for example, 900031 and 900020 give 900032.
        const int mark = raw.scalar("select max(WaterNo) from fastfoodwatermark where "
                                    "MachineNo=?",
                                    {machine})
                             .toInt();
        const QString next = billOf(std::max(lines, mark) + 1);
        // The serial lookup runs only when no line carries the next bill yet, that is, when
        // max(bz9) comes back empty.
        if (raw.scalar("select max(bz9) from xsmx where OddNumbers=?", {next}).isEmpty()) {
            // Today's noted serial. Reading at(0) relies on noteTodaysSerial having written
            // today's row before the timing resumed.
            const auto noted = raw.rows("select LastValue, LastLine from serialguard where zj=? "
                                        "and GuardDay=?",
                                        {1, day});
            // The largest serial among lines added after the noted LastLine that are still open or
            // were started today. DoNotOptimize keeps the otherwise unused result.
            benchmark::DoNotOptimize(
                raw.scalar("select max(bz9) from xsmx where zj>? and (Checkout=0 or "
                           "(coalesce(StartTime,'')>=? and coalesce(StartTime,'')<=?))",
                           {noted.at(0).at(1).toLongLong(), day + QStringLiteral(" 00:00:00"),
                            day + QStringLiteral(" 23:59:59")}));
        }
        raw.commit();
    }
}

// The till's own send of the same kind of 30-line bill, the counterpart of rawSend30.
void send30(benchmark::State &state)
{
    Database db = Database::main();
    for (auto _ : state) {
        state.PauseTiming();
        const QString bill = ringUp(kLines);
        noteTodaysSerial();
        state.ResumeTiming();
        const SendResult r = Deliveries::send(db, bill, info(), settings());
        // A refused send ends the benchmark with the till's own reason as the error.
        if (!r.sent())
            state.SkipWithError(r.refusal.toUtf8().constData());
    }
}

// A collection's statements through SQLite's C API: check the delivery and its open lines,
// read what is due, prepaid and entered, add the cash row, read the payments for the lines'
// methods, confirm the payments, close the lines and the delivery row.
void rawCollect(benchmark::State &state)
{
    // db makes the untimed send through the till; raw runs the timed collection on the same file.
    Database db = Database::main();
    RawSqlite raw(Database::main());
    for (auto _ : state) {
        state.PauseTiming();
        const QString bill = ringUp(kLines);
        // The send happens outside the timing, so the collection finds an unpaid delivery row and
        // 30 sent, open lines.
        Deliveries::send(db, bill, info(), settings());
        noteTodaysSerial();
        state.ResumeTiming();
        const QString now = benchNow();
        raw.begin();
        // A no-op update used only for its change count: the number of unpaid delivery rows of
        // this bill.
        const int out = raw.exec("update sc set PaymentStatus=PaymentStatus where OddNumbers=? "
                                 "and MachineNo=? and PaymentStatus=?",
                                 {bill, machine, QStringLiteral("未收")});
        const int open = raw.scalar("select count(*) from xsmx where OddNumbers=? and "
                                    "MachineNo=? and Checkout=0",
                                    {bill, machine})
                             .toInt();
        // No unpaid delivery or no open line means there is nothing to collect, and the benchmark
        // reports an error.
        if (out == 0 || open == 0)
            state.SkipWithError("nothing to collect");
        // What is due is the lines' PaidIn sum (column 1) less the payments already confirmed. For
        // a fresh 30-line bill that is 360 − 0 = 360.
        const double due = raw.rows("select sum(Money), sum(PaidIn), sum(Number) from xsmx "
                                    "where Checkout=0 and OddNumbers=?",
                                    {bill})
                               .at(0)
                               .at(1)
                               .toDouble()
            - raw.scalar("select sum(PaymentMoney) from fkd where OddNumbers=? and MachineNo=? "
                         "and Checkout>=1",
                         {bill, machine})
                  .toDouble();
        benchmark::DoNotOptimize(raw.scalar("select count(*) from fkd where OddNumbers=? and "
                                            "MachineNo=? and Checkout=0",
                                            {bill, machine}));
        // Payments entered but not yet confirmed (Checkout 0); they are subtracted from what the
        // cash row must cover.
        const double paid = raw.scalar("select sum(PaymentMoney) from fkd where OddNumbers=? "
                                       "and MachineNo=? and Checkout=0",
                                       {bill, machine})
                                .toDouble();
        // The cash row covers what remains, due − paid; 360 with nothing entered gives a cash row
        // of 360. It goes in open (Checkout 0), so the confirming update below takes it in as
        // well.
        raw.exec("insert into fkd (DeskNo, OddNumbers, PaymentMethod, PaymentMoney, PaymentTime, "
                 "Flag, Checkout, Customer, MemberNo, MemberCardNo, MemberDiscount, "
                 "MemberIntegral, StartTime, CashierNo, CashierName, MachineNo, Remarks) values "
                 "('', ?, ?, ?, ?, ?, 0, '', '', '', 1, 0, '', ?, ?, ?, '')",
                 {bill, QStringLiteral("现金"), due - paid, now, QStringLiteral("付款"),
                  QStringLiteral("0009"), QStringLiteral("张三"), machine});
        QString methods;
        // The method of each payment row, in key order, followed by ';'. A single cash row gives
        // its method name and one ';'. The string becomes the lines' MethodPayment.
        for (const auto &row : raw.rows("select PaymentMethod, PaymentMoney, Flag from fkd "
                                        "where OddNumbers=? and MachineNo=? order by zj",
                                        {bill, machine}))
            methods += QString::fromUtf8(row.at(0)) + QLatin1Char(';');
        // Confirms every open payment of the bill, the new cash row among them. Flag gets an empty
        // string appended, and coalesce keeps a NULL Flag from making the result NULL.
        raw.exec("update fkd set Checkout=1, PaymentTime=?, StartTime=?, Remarks=?, "
                 "Flag=coalesce(Flag,'')||? where OddNumbers=? and MachineNo=? and Checkout=0",
                 {now, now, fastFoodRemark, QStringLiteral(""), bill, machine});
        // Closing the lines comes after confirming the payments, and it uses the methods read just
        // before.
        raw.exec("update xsmx set Checkout=1, IsOrder=1, CheckoutTime=?, MethodPayment=?, "
                 "GuestNumber=1 where OddNumbers=? and MachineNo=? and Checkout=0",
                 {now, methods, bill, machine});
        // The delivery row is marked collected last, inside the same transaction as the lines and
        // payments.
        raw.exec("update sc set PaymentStatus=? where OddNumbers=? and MachineNo=?",
                 {QStringLiteral("已收"), bill, machine});
        raw.commit();
    }
}

// The till's own collection of a freshly sent 30-line bill, the counterpart of rawCollect.
void collect(benchmark::State &state)
{
    Database db = Database::main();
    for (auto _ : state) {
        state.PauseTiming();
        const QString bill = ringUp(kLines);
        Deliveries::send(db, bill, info(), settings());
        noteTodaysSerial();
        state.ResumeTiming();
        const CollectResult r = Deliveries::collect(db, bill, settings());
        if (!r.collected())
            state.SkipWithError(r.refusal.toUtf8().constData());
    }
}

// The list's one statement through SQLite's C API.
void rawPendingList(benchmark::State &state)
{
    RawSqlite raw(Database::main());
    for (auto _ : state) {
        // The ||'' turns MachineNo and OddNumbers into expressions, so SQLite uses no index on
        // those two columns and groups by the bill text.
        const auto rows
            = raw.records("select max(StartTime), OddNumbers||'' as b, sum(Number), "
                          "sum(Money), sum(PaidIn), max(GuestInfo), max(ServicerName), "
                          "max(bz9) from xsmx where MachineNo||''=? and bs3=? and "
                          "Checkout=0 group by OddNumbers||'' order by max(StartTime), b",
                          {machine, deliveryMark});
        // Exactly 100: main sends 100 bills, and the lists are registered before any benchmark
        // that leaves more bills out.
        if (rows.size() != 100)
            state.SkipWithError("not 100 deliveries");
    }
}

void pendingList(benchmark::State &state)
{
    Database db = Database::main();
    for (auto _ : state)
        if (Deliveries::pending(db, machine).size() != 100)
            state.SkipWithError("not 100 deliveries");
}

// The list's one statement through SQLite's C API.
void rawMonthOfDebts(benchmark::State &state)
{
    RawSqlite raw(Database::main());
    const QDate today = QDate::currentDate();
    // From midnight 30 days ago to the end of today. addPayments puts 1000 payments on each day up
    // to yesterday, ten of them debts, so the window holds 30 days × 10 = 300 debts.
    for (auto _ : state)
        benchmark::DoNotOptimize(
            raw.records("select zj, Customer, PaymentMoney, OddNumbers, StartTime, PaymentTime, "
                        "DeskNo, Flag from fkd where PaymentMethod=? and Checkout=1 and "
                        "PaymentTime>=? and PaymentTime<=? order by PaymentTime, zj",
                        {QStringLiteral("欠款"),
                         today.addDays(-30).toString(QStringLiteral("yyyy-MM-dd 00:00:00")),
                         today.toString(QStringLiteral("yyyy-MM-dd 23:59:59"))}));
}

void monthOfDebts(benchmark::State &state)
{
    Database db = Database::main();
    const QDate today = QDate::currentDate();
    // DebtSearch::All with an empty text, the counterpart of the raw list over the same 31 days.
    for (auto _ : state)
        benchmark::DoNotOptimize(
            Debts::list(db, today.addDays(-30), today, DebtSearch::All, QString()));
}

// 300,000 settled payments over the history's 300 days, one in a hundred signed.
void addPayments()
{
    Database db = Database::main();
    // 300 days back; with i/1000 the last day used is first+299, which is yesterday.
    const QDate first = QDate::currentDate().addDays(-300);
    // The 300,000 inserts run in one transaction, committed at the end.
    DbTransaction tx(db);
    QVector<QVariantList> rows;
    for (int i = 0; i < 300000; ++i) {
        // i/1000 puts 1000 payments on each day: i = 2500 falls on first+2, and i = 299,999 falls
        // on first+299. Every payment is at noon.
        const QString at = first.addDays(i / 1000).toString(QStringLiteral("yyyy-MM-dd"))
            + QStringLiteral(" 12:00:00");
        // Every hundredth payment is a debt, 3000 in all, and its customer name cycles over 50
        // numbers.
        const bool debt = i % 100 == 0;
        rows.append({QStringLiteral("P%1").arg(i),
                     debt ? QStringLiteral("欠款") : QStringLiteral("现金"), 25, at,
                     QStringLiteral("付款"), 1,
                     debt ? QStringLiteral("客户%1").arg(i % 50) : QString(), machine,
                     QStringLiteral("1")});
        // Flushed every 5000 rows. 300,000 is a multiple of 5000, so no rows are left over after
        // the loop.
        if (rows.size() == 5000) {
            db.insertRows(QStringLiteral("fkd"),
                          {QStringLiteral("OddNumbers"), QStringLiteral("PaymentMethod"),
                           QStringLiteral("PaymentMoney"), QStringLiteral("PaymentTime"),
                           QStringLiteral("Flag"), QStringLiteral("Checkout"),
                           QStringLiteral("Customer"), QStringLiteral("MachineNo"),
                           QStringLiteral("ReturnPut")},
                          rows);
            rows.clear();
        }
    }
    tx.commit();
}

} // namespace

// The lists first, while exactly the 100 bills of the set-up are out.
BENCHMARK(rawPendingList)->Unit(benchmark::kMillisecond);
BENCHMARK(pendingList)->Unit(benchmark::kMillisecond);
BENCHMARK(rawMonthOfDebts)->Unit(benchmark::kMillisecond);
BENCHMARK(monthOfDebts)->Unit(benchmark::kMillisecond);
// Each send leaves one more bill out, so the sends follow the lists. Each collect rings up, sends
// and collects its own bill.
BENCHMARK(rawSend30)->Unit(benchmark::kMillisecond);
BENCHMARK(send30)->Unit(benchmark::kMillisecond);
BENCHMARK(rawCollect)->Unit(benchmark::kMillisecond);
BENCHMARK(collect)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // The benchmarks use Qt classes and the till's database, so the test application is set up
    // before anything else.
    ensureTestApplication();
    {
        // The history lives in this block's scope through every run; it is released before
        // Shutdown.
        SaleHistory h;
        g_path = h.path;
        // The first 500,000 history lines become this till's fast-food lines, five to a water
        // number: zj 5–9 get 2, and zj 500,000 gets 100,001.
        Database::main().exec(QStringLiteral("update xsmx set MachineNo=?, Remarks=?, "
                                             "WaterNo=zj/5+1 where zj<=500000"),
                              {machine, fastFoodRemark});
        addPayments();
        // Noted before the set-up sends, so today's serialguard row exists before any timed send
        // reads it.
        noteTodaysSerial();
        // The 100 three-line bills that the two pending lists expect to find.
        for (int d = 0; d < 100; ++d)
            Deliveries::send(Database::main(), ringUp(3), info(), settings());
        // The global machine number is set to this till before the runs.
        GstrMachineNo = machine;
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    return 0;
}
