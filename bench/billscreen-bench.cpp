// The bill screen on a till with a long history (the 1,000,000 settled sale lines of
// tables-bench, sharing its cached database): touching a dish through the whole ordering rule,
// sending a 50-line order to the kitchen and queueing a pre-bill, each beside the raw
// statements it needs.
#include "salehistory.h"

#include <tests/support/testdatabase.h>

#include <frontdesk/printing/billslips.h>
#include <frontdesk/tables/billscreen.h>
#include <frontdesk/tables/salelines.h>
#include <frontdesk/tables/sendorder.h>

#include <common/GlobalVal.h>
#include <common/tillschema.h>
#include <platform/db/dbtransaction.h>
#include <platform/db/schema.h>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

SaleHistory *g_history = nullptr;

const QString kBill = QStringLiteral("0001201");
const QString kDesk = QStringLiteral("0001");
constexpr int kOrderLines = 50;

// Desk 0001 occupied with today's bill, a kitchen printer, a pre-bill printer, one dish.
void prepareDesk()
{
    Database db = Database::main();
    occupyDesk(kDesk, kBill, 201);
    db.exec(QStringLiteral("insert into dyj (Printer, width) values (?, '80')"),
            {QStringLiteral("热菜")});
    db.exec(QStringLiteral("insert into zzdyj (DeskNo, Bill, Printer, width) values "
                           "(?, ?, ?, '80')"),
            {kDesk, QStringLiteral("预结单"), QStringLiteral("收银")});
    db.exec(QStringLiteral("insert into dl (SerialNumber, LargeClass) values ('01', ?)"),
            {QStringLiteral("热菜")});
    db.exec(QStringLiteral("insert into sp (ProductNo, ProductName, Unit, Price, LargeClass, "
                           "KitchenPrinting, Flag) values ('1001', ?, ?, 20, ?, ?, ?)"),
            {QStringLiteral("菜品"), QStringLiteral("份"), QStringLiteral("热菜"),
             QStringLiteral("热菜"), QStringLiteral("菜品")});
    GstrMachineNo = QStringLiteral("001");
    GstrCashierNo = QStringLiteral("01");
    GstrCashierName = QStringLiteral("王");
    GintXtcsIsKitchenPrint = 1;
    GintXtcsPrintMemuCopy = 0;
    GintXtcsKitchenMode = 0;
}

void clearBill()
{
    Database db = Database::main();
    db.exec(QStringLiteral("delete from xsmx where OddNumbers=?"), {kBill});
    db.exec(QStringLiteral("delete from dyrw"));
}

// The bill's 50 unsent dish lines, written raw.
void addUnsentLines()
{
    Database db = Database::main();
    DbTransaction tx(db);
    for (int i = 0; i < kOrderLines; ++i)
        db.exec(QStringLiteral("insert into xsmx (OddNumbers, SerialNumber, ProductNo, "
                               "ProductName, LargeClass, Price, Number, Money, PaidIn, Flag, "
                               "Checkout, IsOrder, KitchenPrinting, ServiceMark) values "
                               "(?, ?, '1001', ?, ?, 20, 1, 20, 20, ?, 0, 0, ?, ?)"),
                {kBill, kDesk, QStringLiteral("菜品"), QStringLiteral("热菜"),
                 QStringLiteral("点菜"), QStringLiteral("热菜"), QStringLiteral("正常")});
    tx.commit();
}

OrderRequest touchRequest()
{
    OrderRequest r;
    r.desk = kDesk;
    r.bill = kBill;
    r.quantityText = QStringLiteral("1");
    r.serviceMark = QStringLiteral("正常");
    r.orderTime = benchNow();
    return r;
}

void rawTouch(benchmark::State &state)
{
    Database db = Database::main();
    clearBill();
    for (auto _ : state)
        db.exec(QStringLiteral("insert into xsmx (OddNumbers, SerialNumber, ProductNo, "
                               "ProductName, Price, Number, Money, PaidIn, Flag, Checkout, "
                               "IsOrder, bz9, IsSelected) values "
                               "(?, ?, '1001', ?, 20, 1, 20, 20, ?, 0, 0, '00001', 0)"),
                {kBill, kDesk, QStringLiteral("菜品"), QStringLiteral("点菜")});
}

void touchADish(benchmark::State &state)
{
    Database db = Database::main();
    clearBill();
    const OrderRequest request = touchRequest();
    for (auto _ : state) {
        const OrderOutcome out = BillOrdering::orderDish(db, request, QStringLiteral("1001"));
        if (!out.ok())
            state.SkipWithError(out.refusal.toUtf8().constData());
    }
}

// Stamps, one ticket per line and the marks: what the send must write at least.
void rawSend50(benchmark::State &state)
{
    Database db = Database::main();
    for (auto _ : state) {
        state.PauseTiming();
        clearBill();
        addUnsentLines();
        state.ResumeTiming();
        DbTransaction tx(db);
        db.exec(QStringLiteral("update xsmx set bs2=? where OddNumbers=? and IsOrder=0"),
                {kBill + QStringLiteral("x"), kBill});
        for (int i = 0; i < kOrderLines; ++i)
            db.exec(QStringLiteral("insert into dyrw (PrintMark, PrintType, ReportFile, Printer, "
                                   "Search1, OddNumbers, MachineNo) values (0, ?, ?, ?, ?, ?, ?)"),
                    {QStringLiteral("厨打"), QStringLiteral("cd80"), QStringLiteral("热菜"),
                     QStringLiteral("select * from xsmx where zj=%1").arg(i), kBill,
                     GstrMachineNo});
        db.exec(QStringLiteral("update xsmx set IsOrder=1 where OddNumbers=? and IsOrder=0"),
                {kBill});
        tx.commit();
    }
}

void send50(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        clearBill();
        addUnsentLines();
        state.ResumeTiming();
        const SendOutcome out = SendOrder::send(kBill, kDesk);
        if (out.lines != kOrderLines || out.kitchenTasks != kOrderLines)
            state.SkipWithError("not every line sent with its ticket");
    }
}

void rawPreBill(benchmark::State &state)
{
    Database db = Database::main();
    clearBill();
    addUnsentLines();
    for (auto _ : state) {
        DbTransaction tx(db);
        db.exec(QStringLiteral("update xsmx set bz4=? where OddNumbers=? and Checkout=0"),
                {QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmsszzz")),
                 kBill});
        benchmark::DoNotOptimize(db.scalar(
            QStringLiteral("select sum(PaidIn) from xsmx where OddNumbers=? and Checkout=0"),
            {kBill}));
        db.exec(QStringLiteral("insert into dyrw (PrintMark, PrintType, ReportFile, Printer, "
                               "Search1, OddNumbers, MachineNo) values (0, ?, 'zd80', ?, ?, ?, ?)"),
                {QStringLiteral("预结单"), QStringLiteral("收银"),
                 QStringLiteral("select * from xsmx where OddNumbers='0001201'"), kBill,
                 GstrMachineNo});
        tx.commit();
    }
}

void preBill(benchmark::State &state)
{
    clearBill();
    addUnsentLines();
    for (auto _ : state) {
        const PrintOutcome out = BillSlips::preBill(kBill, kDesk, std::nullopt, 3, 0);
        if (out.tasks != 1)
            state.SkipWithError("no pre-bill task");
    }
}

} // namespace

BENCHMARK(rawTouch)->Unit(benchmark::kMillisecond);
BENCHMARK(touchADish)->Unit(benchmark::kMillisecond);
BENCHMARK(rawSend50)->Unit(benchmark::kMillisecond);
BENCHMARK(send50)->Unit(benchmark::kMillisecond);
BENCHMARK(rawPreBill)->Unit(benchmark::kMillisecond);
BENCHMARK(preBill)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    {
        SaleHistory h;
        g_history = &h;
        prepareDesk();
        benchmark::RunSpecifiedBenchmarks();
        g_history = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
