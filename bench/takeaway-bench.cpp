// The fast-food till with a long history: 1,000,000 settled sale lines over 300 days, half of
// them this till's fast-food sales. Reports, each beside the raw statements it needs at least:
// a touch of a dish tile on the screen (the line with its daily serial, read back for the
// grid, the totals), a dish found by its code and added, and a 10-line sale settled from "结帐"
// until the screen shows the next bill; then the settlement rule alone (five lines, cash with
// change) and the next bill number.
#include "benchbills.h"
#include "rawtill.h"
#include "salehistory.h"

#include <tests/support/scriptedmessageboxes.h>
#include <tests/support/testdatabase.h>

#include <frontdesk/checkout/checkoutsettlement.h>
#include <frontdesk/checkout/forms/kcjzfrm.h>
#include <frontdesk/fastfood/forms/WnTakeAway.h>
#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/tables/billnumbers.h>
#include <frontdesk/tables/forms/tilegrid.h>

#include <common/GlobalVal.h>
#include <platform/db/dbtransaction.h>
#include <platform/db/query.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDate>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include <sqlite3.h>

#include <memory>

namespace {

const QString machine = QStringLiteral("001");
const QString fastFoodRemark = QStringLiteral("快餐外卖");
constexpr int kDishes = 20; // a bill is cleared after one touch of each
constexpr int kSaleLines = 10;

TfrmTakeAway *g_screen = nullptr;
QString g_historyPath;

// A sale of today as the fast-food screen leaves it: open, unsent lines of one serial.
void ringUp(Database db, const QString &bill, int waterNo, int lines)
{
    const QString now
        = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 12:00:00");
    DbTransaction tx(db);
    for (int l = 0; l < lines; ++l)
        db.exec(QStringLiteral("insert into xsmx (OddNumbers, WaterNo, StartTime, ProductNo, "
                               "ProductName, Price, Number, Money, PaidIn, Flag, Checkout, "
                               "IsOrder, MachineNo, Remarks, PriceMode, bz9) values "
                               "(?, ?, ?, ?, '菜品', 12, 1, 12, 12, '销售', 0, 0, ?, ?, "
                               "'售价', '00601')"),
                {bill, waterNo, now, QString::number(1000 + l), machine, fastFoodRemark});
    tx.commit();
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

// The menu of the screen: twenty dishes of one class, cash for the checkout.
void prepareTill()
{
    Database db = Database::main();
    db.exec(QStringLiteral("insert into dl (SerialNumber, LargeClass) values ('01', ?)"),
            {QStringLiteral("热菜")});
    for (int i = 0; i < kDishes; ++i)
        db.exec(QStringLiteral("insert into sp (ProductNo, BarCode, ProductName, Mnemonic, "
                               "Unit, Price, LargeClass, IsDiscount, Flag) values "
                               "(?, ?, ?, ?, ?, 12, ?, ?, ?)"),
                {QString::number(1000 + i), QStringLiteral("69000") + QString::number(1000 + i),
                 QStringLiteral("菜品%1").arg(i), QStringLiteral("CP%1").arg(i),
                 QStringLiteral("份"), QStringLiteral("热菜"), QStringLiteral("是"),
                 QStringLiteral("菜品")});
    db.exec(QStringLiteral("insert into fkfs (PaymentMethod, ReceptionUse) values (?, 'true')"),
            {QStringLiteral("现金")});
    GstrMachineNo = machine;
    GstrCashierNo = QStringLiteral("0009");
    GstrCashierName = QStringLiteral("张三");
    GstrReceptionUse = QStringLiteral("true");
    GintXtcsAccurate = 3;
    GintJzddy = 1;
    GintXtcsReceiptNumber = 1;
    GintSkyIsAllowed = 1;
    GintGzzOrderMode = 0;
}

QString billInHand()
{
    return g_screen->currentBill().oddNumbers;
}

void clearBill(Database db)
{
    db.exec(QStringLiteral("delete from xsmx where OddNumbers=? and Checkout=0"), {billInHand()});
    g_screen->refreshQryXsmxOnetimesTakeAway();
}

// What the screen reads after a touch: the line it wrote, for the grid.
void readBackTouchedLine(RawSqlite &raw, const QString &bill)
{
    benchmark::DoNotOptimize(raw.rows(
        "select * from xsmx where OddNumbers=? and Checkout=0 and "
        "coalesce(PriceMode,'')<>? and zj in (?) order by zj",
        {bill, QStringLiteral("网络订单"), qint64(sqlite3_last_insert_rowid(raw.handle()))}));
}

// The touch through SQLite's C interface: the add's statements, then the line it wrote.
void rawTouch(benchmark::State &state)
{
    Database db = Database::main();
    RawSqlite raw(g_historyPath);
    const QString bill = billInHand();
    const int waterNo = g_screen->currentBill().waterNo;
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    int i = 0;
    for (auto _ : state) {
        if (i % kDishes == 0) {
            state.PauseTiming();
            clearBill(db);
            handlePostedEvents();
            state.ResumeTiming();
        }
        RawTill::fastFoodTouch(raw, bill, waterNo, QString::number(1000 + i++ % kDishes), machine,
                               day, benchNow());
        readBackTouchedLine(raw, bill);
    }
}

void touchADish(benchmark::State &state)
{
    Database db = Database::main();
    int i = 0;
    for (auto _ : state) {
        if (i % kDishes == 0) {
            state.PauseTiming();
            clearBill(db);
            handlePostedEvents();
            state.ResumeTiming();
        }
        g_screen->grdsp->touch(i++ % kDishes);
    }
    if (g_screen->qkcmx->recordCount() == 0)
        state.SkipWithError("nothing added");
}

void rawFindAndAdd(benchmark::State &state)
{
    Database db = Database::main();
    RawSqlite raw(g_historyPath);
    const QString bill = billInHand();
    const int waterNo = g_screen->currentBill().waterNo;
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    int i = 0;
    for (auto _ : state) {
        if (i++ % kDishes == 0) {
            state.PauseTiming();
            clearBill(db);
            handlePostedEvents();
            state.ResumeTiming();
        }
        const QString code = QString::number(1000 + i % kDishes);
        const QString like = QLatin1Char('%') + code + QLatin1Char('%');
        // Escaped like the screen's, so that a typed % or _ is taken as itself.
        benchmark::DoNotOptimize(raw.rows(
            "select * from sp where Flag=? and (lower(ProductNo) like ? escape '!' or "
            "lower(ProductName) like ? escape '!' or lower(Mnemonic) like ? escape '!' or "
            "lower(BarCode) like ? escape '!') and (coalesce(bs1,'')='' or bs1 like ? escape "
            "'!') order by ProductNo",
            {QStringLiteral("菜品"), like, like, like, like, QLatin1Char('%') + machine + ";%"}));
        RawTill::fastFoodTouch(raw, bill, waterNo, code, machine, day, benchNow());
        readBackTouchedLine(raw, bill);
    }
}

void findAndAdd(benchmark::State &state)
{
    Database db = Database::main();
    int i = 0;
    for (auto _ : state) {
        if (i % kDishes == 0) {
            state.PauseTiming();
            clearBill(db);
            handlePostedEvents();
            state.ResumeTiming();
        }
        g_screen->edtSearch->setText(QString::number(1000 + i++ % kDishes));
        g_screen->bcx->click();
        if (g_screen->grdsp->count() != 1)
            state.SkipWithError("the code found no single dish");
        g_screen->grdsp->touch(0);
    }
    g_screen->edtSearch->clear();
    g_screen->bcx->click();
}

// From "结帐" to the next bill through SQLite's C interface: the checks "结帐" must make (an open
// line, the clock not set back), what the checkout shows (the discount and reduction given, the
// methods, the sums, the payments), then the settlement's own statements for ten lines (payment
// and change rows confirmed, the day's serial, stock, lines closed, the next number and
// serial), the card charges taken off bills that the till looks for after every settlement,
// then the next bill for the screen. Each round settles a bill of its own, as the till does:
// the history grows alike on both sides.
void rawSettle10(benchmark::State &state)
{
    Database db = Database::main();
    RawSqlite raw(g_historyPath);
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    int waterNo = g_screen->currentBill().waterNo;
    for (auto _ : state) {
        state.PauseTiming();
        const QString bill = FastFoodBillNumber(machine, waterNo);
        ringUp(db, bill, waterNo, kSaleLines);
        state.ResumeTiming();
        benchmark::DoNotOptimize(raw.rows("select count(*) from xsmx where OddNumbers=? and "
                                          "Checkout=0",
                                          {bill}));
        benchmark::DoNotOptimize(raw.rows("select count(*) from xsmx where StartTime>=?",
                                          {QDateTime::currentDateTime().addDays(1).toString(
                                              QStringLiteral("yyyy-MM-dd hh:mm:ss"))}));
        // What the checkout shows before the cashier pays: the adjustments given, the methods,
        // the sums, the payments.
        benchmark::DoNotOptimize(raw.rows("select Kind, sum(Amount) from jztz where "
                                          "OddNumbers=? group by Kind",
                                          {bill}));
        benchmark::DoNotOptimize(raw.rows("select PaymentMethod from fkfs where ReceptionUse=? "
                                          "order by zj",
                                          {QStringLiteral("true")}));
        benchmark::DoNotOptimize(raw.rows("select sum(Money), sum(PaidIn), sum(Number) from xsmx "
                                          "where Checkout=0 and OddNumbers=?",
                                          {bill}));
        benchmark::DoNotOptimize(raw.rows("select zj, PaymentMethod, PaymentMoney, Flag from fkd "
                                          "where Checkout=0 and OddNumbers=? order by zj",
                                          {bill}));
        RawTill::fastFoodSale(raw, bill, machine, day, benchNow(), 150);
        // Card charges taken off bills, to give back; those the cloud refused, to offer.
        benchmark::DoNotOptimize(raw.rows(
            "select zj, State, Settled, GiveBack, MemberCardNo, PaymentMoney from hyjz where "
            "MachineNo=? and OddNumbers<>'' and ((GiveBack=3 and State in (0, 1, 3)) or "
            "(GiveBack=2 and Settled=0 and State=1) or (GiveBack=4 and State in (0, 3))) order "
            "by zj",
            {machine}));
        benchmark::DoNotOptimize(
            raw.rows("select zj, OddNumbers from hyjz where MachineNo=? and ((GiveBack=2 and "
                     "Settled=0 and State=1) or (GiveBack=4 and State in (0, 3))) order by zj",
                     {machine}));
        const QString next = FastFoodBillNumber(machine, ++waterNo);
        benchmark::DoNotOptimize(
            raw.rows("select * from xsmx where OddNumbers=? and Checkout=0 order by zj", {next}));
        benchmark::DoNotOptimize(raw.rows("select sum(Money), sum(PaidIn), sum(Number) from xsmx "
                                          "where Checkout=0 and OddNumbers=?",
                                          {next}));
    }
    // The screen goes on after the bills settled here.
    FastFoodBill next;
    next.oddNumbers = FastFoodBillNumber(machine, waterNo);
    next.waterNo = waterNo;
    g_screen->moveToBill(next);
}

void settle10FromCheckoutButton(benchmark::State &state)
{
    Database db = Database::main();
    ScriptedMessageBoxes yes;
    ScopedShowModalHook hook([](QDialog *dialog) {
        if (dialog != kcjzfom)
            return 0;
        kcjzfom->show();
        kcjzfom->edje->setText(QStringLiteral("150"));
        kcjzfom->bjz->click();
        return kcjzfom->result();
    });
    for (auto _ : state) {
        state.PauseTiming();
        const FastFoodBill bill = g_screen->currentBill();
        ringUp(db, bill.oddNumbers, bill.waterNo, kSaleLines);
        g_screen->refreshQryXsmxOnetimesTakeAway();
        handlePostedEvents();
        state.ResumeTiming();
        g_screen->bjz->click();
        if (g_screen->currentBill().oddNumbers == bill.oddNumbers)
            state.SkipWithError("not settled");
    }
}

void settlementRule(benchmark::State &state)
{
    Database db = Database::main();
    int waterNo = NextFastFoodWaterNo(db, machine);
    for (auto _ : state) {
        state.PauseTiming();
        ringUp(db, FastFoodBillNumber(machine, waterNo), waterNo, 5);
        CheckoutBill bill;
        bill.kind = CheckoutKind::FastFood;
        bill.oddNumbers = FastFoodBillNumber(machine, waterNo);
        FastFoodSale sale;
        sale.serial = QStringLiteral("00601");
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

BENCHMARK(rawTouch)->Unit(benchmark::kMillisecond);
BENCHMARK(touchADish)->Unit(benchmark::kMillisecond);
BENCHMARK(rawFindAndAdd)->Unit(benchmark::kMillisecond);
BENCHMARK(findAndAdd)->Unit(benchmark::kMillisecond);
BENCHMARK(rawSettle10)->Unit(benchmark::kMillisecond);
BENCHMARK(settle10FromCheckoutButton)->Unit(benchmark::kMillisecond);
BENCHMARK(settlementRule)->Unit(benchmark::kMillisecond);
BENCHMARK(nextBillNumber)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ensureTestApplication();
    {
        SaleHistory h;
        g_historyPath = h.path;
        // Five lines to a sale.
        Database::main().exec(QStringLiteral("update xsmx set MachineNo=?, Remarks=?, "
                                             "WaterNo=zj/5+1 where zj<=500000"),
                              {machine, fastFoodRemark});
        prepareTill();
        {
            TfrmTakeAway screen;
            g_screen = &screen;
            screen.show();
            benchmark::RunSpecifiedBenchmarks();
            g_screen = nullptr;
            delete kcjzfom;
        }
    }
    benchmark::Shutdown();
    return 0;
}
