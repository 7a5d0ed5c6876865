// Deliveries and debts on a till with a long history: 1,000,000 settled sale lines and 300,000
// payment rows (one in a hundred a debt). Each operation beside the raw statements it needs at
// least: a 30-line bill sent out and its money collected, the list of 100 bills out, and a
// month of debts.
#include "salehistory.h"

#include <frontdesk/checkout/debts.h>
#include <frontdesk/fastfood/deliveries.h>
#include <frontdesk/tables/billnumbers.h>

#include <common/GlobalVal.h>
#include <platform/db/dbtransaction.h>

#include <benchmark/benchmark.h>

#include <QDate>
#include <QSqlQuery>

namespace {

const QString machine = QStringLiteral("001");
const QString fastFoodRemark = QStringLiteral("快餐外卖");
const QString deliveryMark = QStringLiteral("送餐");
constexpr int kLines = 30;
int g_waterNo = 900000;

QString billOf(int waterNo)
{
    return FastFoodBillNumber(machine, waterNo);
}

// A fast-food bill in hand: open, unsent lines of dishes 1000 on.
QString ringUp(int lines)
{
    const QString bill = billOf(++g_waterNo);
    QVector<QVariantList> rows;
    for (int l = 0; l < lines; ++l)
        rows.append({bill, g_waterNo, benchNow(), QString::number(1000 + l), QStringLiteral("菜品"),
                     12, 1, 12, 12, QStringLiteral("销售"), 0, 0, machine, fastFoodRemark,
                     QStringLiteral("00601"), QStringLiteral("")});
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
    Database db = Database::main();
    DbTransaction tx(db);
    TakeSerialGuard(db, SerialGuard::DailySerial);
    RecordDailySerial(db, QDate::currentDate(), QStringLiteral("00601"));
    tx.commit();
}

DeliverySettings settings()
{
    DeliverySettings s;
    s.machineNo = machine;
    s.cashierNo = QStringLiteral("0009");
    s.cashierName = QStringLiteral("张三");
    return s;
}

DeliveryInfo info()
{
    DeliveryInfo i;
    i.customer.name = QStringLiteral("王先生");
    i.customer.address = QStringLiteral("幸福路8号");
    i.deliverer = {QStringLiteral("0005"), QStringLiteral("小张")};
    return i;
}

// What a sending must do at least: stamp and mark the lines, read the sums, record the
// delivery, lower stock per line and find the next bill number and serial.
void rawSend30(benchmark::State &state)
{
    Database db = Database::main();
    for (auto _ : state) {
        state.PauseTiming();
        const QString bill = ringUp(kLines);
        noteTodaysSerial();
        state.ResumeTiming();
        const QString now = benchNow();
        DbTransaction tx(db);
        db.exec(QStringLiteral("update xsmx set GuestInfo=?, ServicerNo=?, ServicerName=?, "
                               "StartTime=?, bs3=? where OddNumbers=? and Checkout=0"),
                {QStringLiteral("王先生"), QStringLiteral("0005"), QStringLiteral("小张"), now,
                 deliveryMark, bill});
        benchmark::DoNotOptimize(db.scalar(QStringLiteral("select sum(Money)+sum(PaidIn) from "
                                                          "xsmx where OddNumbers=? and "
                                                          "Checkout=0"),
                                           {bill}));
        db.exec(QStringLiteral("insert into sc (DateTime, OddNumbers, MachineNo, Money, PaidIn, "
                               "PaymentStatus) values (?, ?, ?, 360, 360, ?)"),
                {now, bill, machine, QStringLiteral("未收")});
        for (int l = 0; l < kLines; ++l)
            db.exec(QStringLiteral("update sp set Stock=coalesce(Stock,0)-1 where ProductNo=?"),
                    {QString::number(1000 + l)});
        benchmark::DoNotOptimize(NextFastFoodWaterNo(db, machine));
        benchmark::DoNotOptimize(db.scalar(QStringLiteral("select max(bz9) from xsmx where zj>"
                                                          "(select LastLine from serialguard "
                                                          "where zj=1)")));
        tx.commit();
    }
}

void send30(benchmark::State &state)
{
    Database db = Database::main();
    for (auto _ : state) {
        state.PauseTiming();
        const QString bill = ringUp(kLines);
        noteTodaysSerial();
        state.ResumeTiming();
        const SendResult r = Deliveries::send(db, bill, info(), settings());
        if (!r.sent())
            state.SkipWithError(r.refusal.toUtf8().constData());
    }
}

// What a collection must do at least: check the delivery, read what is due and paid, add the
// cash row, confirm the payments, close the lines and the delivery row.
void rawCollect(benchmark::State &state)
{
    Database db = Database::main();
    for (auto _ : state) {
        state.PauseTiming();
        const QString bill = ringUp(kLines);
        Deliveries::send(db, bill, info(), settings());
        noteTodaysSerial();
        state.ResumeTiming();
        const QString now = benchNow();
        DbTransaction tx(db);
        db.exec(QStringLiteral("update sc set PaymentStatus=PaymentStatus where OddNumbers=? and "
                               "MachineNo=? and PaymentStatus=?"),
                {bill, machine, QStringLiteral("未收")});
        benchmark::DoNotOptimize(db.scalar(QStringLiteral("select sum(PaidIn) from xsmx where "
                                                          "OddNumbers=? and Checkout=0"),
                                           {bill}));
        benchmark::DoNotOptimize(db.scalar(QStringLiteral("select sum(PaymentMoney) from fkd "
                                                          "where OddNumbers=? and MachineNo=?"),
                                           {bill, machine}));
        db.exec(QStringLiteral("insert into fkd (OddNumbers, PaymentMethod, PaymentMoney, Flag, "
                               "Checkout, MachineNo) values (?, ?, 360, ?, 0, ?)"),
                {bill, QStringLiteral("现金"), QStringLiteral("付款"), machine});
        db.exec(QStringLiteral("update fkd set Checkout=1, PaymentTime=? where OddNumbers=? and "
                               "MachineNo=? and Checkout=0"),
                {now, bill, machine});
        db.exec(QStringLiteral("update xsmx set Checkout=1, CheckoutTime=?, MethodPayment=? "
                               "where OddNumbers=? and MachineNo=? and Checkout=0"),
                {now, QStringLiteral("现金;"), bill, machine});
        db.exec(QStringLiteral("update sc set PaymentStatus=? where OddNumbers=? and MachineNo=?"),
                {QStringLiteral("已收"), bill, machine});
        tx.commit();
    }
}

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

void rawPendingList(benchmark::State &state)
{
    Database db = Database::main();
    for (auto _ : state) {
        QSqlQuery q(db.sql());
        db.run(q,
               QStringLiteral("select max(StartTime), OddNumbers, sum(Number), sum(Money), "
                              "sum(PaidIn), max(GuestInfo), max(ServicerName), max(bz9) from "
                              "xsmx where MachineNo=? and bs3=? and Checkout=0 group by "
                              "OddNumbers"),
               {machine, deliveryMark});
        int n = 0;
        while (q.next())
            ++n;
        if (n != 100)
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

void rawMonthOfDebts(benchmark::State &state)
{
    Database db = Database::main();
    const QDate today = QDate::currentDate();
    for (auto _ : state) {
        QSqlQuery q(db.sql());
        db.run(q,
               QStringLiteral("select * from fkd where PaymentMethod=? and Checkout=1 and "
                              "PaymentTime>=? and PaymentTime<=? order by PaymentTime"),
               {QStringLiteral("欠款"),
                today.addDays(-30).toString(QStringLiteral("yyyy-MM-dd 00:00:00")),
                today.toString(QStringLiteral("yyyy-MM-dd 23:59:59"))});
        while (q.next())
            benchmark::DoNotOptimize(q.value(0));
    }
}

void monthOfDebts(benchmark::State &state)
{
    Database db = Database::main();
    const QDate today = QDate::currentDate();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            Debts::list(db, today.addDays(-30), today, DebtSearch::All, QString()));
}

// 300,000 settled payments over the history's 300 days, one in a hundred signed.
void addPayments()
{
    Database db = Database::main();
    const QDate first = QDate::currentDate().addDays(-300);
    DbTransaction tx(db);
    QVector<QVariantList> rows;
    for (int i = 0; i < 300000; ++i) {
        const QString at = first.addDays(i / 1000).toString(QStringLiteral("yyyy-MM-dd"))
            + QStringLiteral(" 12:00:00");
        const bool debt = i % 100 == 0;
        rows.append({QStringLiteral("P%1").arg(i), debt ? QStringLiteral("欠款") : QStringLiteral("现金"),
                     25, at, QStringLiteral("付款"), 1, debt ? QStringLiteral("客户%1").arg(i % 50) : QString(),
                     machine, QStringLiteral("1")});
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
BENCHMARK(rawSend30)->Unit(benchmark::kMillisecond);
BENCHMARK(send30)->Unit(benchmark::kMillisecond);
BENCHMARK(rawCollect)->Unit(benchmark::kMillisecond);
BENCHMARK(collect)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ensureTestApplication();
    {
        SaleHistory h;
        Database::main().exec(QStringLiteral("update xsmx set MachineNo=?, Remarks=?, "
                                             "WaterNo=zj/5+1 where zj<=500000"),
                              {machine, fastFoodRemark});
        addPayments();
        noteTodaysSerial();
        for (int d = 0; d < 100; ++d)
            Deliveries::send(Database::main(), ringUp(3), info(), settings());
        GstrMachineNo = machine;
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    return 0;
}
