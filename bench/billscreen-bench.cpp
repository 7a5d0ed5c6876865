// The bill screen on a till with a long history (the 1,000,000 settled sale lines of the shared
// generator): a dish touched through the ordering rule, the tile click as the cashier makes it
// (order, grid refresh, totals), the first touch of a new bill with 5,000 and 50,000 lines of
// the day, a 50-line send to the kitchen and a pre-bill, each beside the same work written
// straight through SQLite's C interface (RawTill).
#include "benchbills.h"
#include "rawtill.h"
#include "salehistory.h"

#include <tests/support/scriptedmessageboxes.h>

#include <frontdesk/printing/billslips.h>
#include <frontdesk/tables/billscreen.h>
#include <frontdesk/tables/forms/tilegrid.h>
#include <frontdesk/tables/forms/wnAccountDetails.h>
#include <frontdesk/tables/sendorder.h>

#include <common/GlobalVal.h>
#include <common/untPublicConst.h>
#include <platform/db/query.h>
#include <platform/process/singleinstance.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDate>
#include <QPushButton>

#include <sqlite3.h>

#include <memory>

namespace {

SaleHistory *g_history = nullptr;

const QString kBill = QStringLiteral("0001201");
const QString kDesk = QStringLiteral("0001");
const QString kDish = QStringLiteral("1001");
constexpr int kOrderLines = 50;

void clearBill()
{
    writeUnsentLines(kDesk, kBill, 0);
}

void rawTouch(benchmark::State &state)
{
    RawSqlite raw(g_history->path);
    touchesOnABill(state, clearBill,
                   [&] { RawTill::touch(raw, kDesk, kBill, kDish, benchToday(), benchNow()); });
}

void touchADish(benchmark::State &state)
{
    Database db = Database::main();
    const OrderRequest request = touchRequest(kDesk, kBill);
    touchesOnABill(state, clearBill, [&] {
        const OrderOutcome out = BillOrdering::orderDish(db, request, kDish);
        if (!out.ok())
            state.SkipWithError(out.refusal.toUtf8().constData());
    });
}

// The touch with what the screen reads after it: the line it wrote.
void rawTileClick(benchmark::State &state)
{
    RawSqlite raw(g_history->path);
    touchesOnABill(state, clearBill, [&] {
        RawTill::touch(raw, kDesk, kBill, kDish, benchToday(), benchNow());
        benchmark::DoNotOptimize(
            raw.rows("select * from xsmx where SerialNumber=? and "
                     "OddNumbers=? and Checkout=0 and zj in (?) order by zj",
                     {kDesk, kBill, qint64(sqlite3_last_insert_rowid(raw.handle()))}));
    });
}

// The dish tile touched on the bill screen itself: the order, its line read back into the grid,
// the totals moved by it.
void tileClick(benchmark::State &state)
{
    ScriptedMessageBoxes boxes;
    TLstvData desk;
    desk.strSerialNumber = kDesk;
    desk.strDeskName = QStringLiteral("桌") + kDesk;
    desk.strOddNumbers = kBill;
    desk.strStatus = QStringLiteral("占用");
    desk.intFlag = 1;
    desk.intGuestNumber = 2;
    auto form = std::make_unique<TfrmAccountDetails>();
    form->FLstvDataAccDetFrm = &desk;
    form->show();
    TileGrid *grid = form->grdsp;
    int tile = -1;
    for (int i = 0; i < grid->count(); ++i) {
        if (grid->textAt(i).contains(kDish))
            tile = i;
    }
    if (tile < 0) {
        state.SkipWithError("no tile for the dish");
        return;
    }
    grid->setCurrent(tile);
    QPushButton *button = grid->button(tile - grid->top());
    // The screen is shown the emptied bill too: it reads back only the lines it writes, and
    // would otherwise keep every line of the run in its grid.
    const auto clear = [&] {
        clearBill();
        form->refreshQryXsmxOnetimes();
    };
    touchesOnABill(state, clear, [&] { button->click(); });
    if (form->qryXsmx->recordCount() > 50)
        state.SkipWithError("the grid kept lines of earlier bills");
    if (!boxes.texts().isEmpty())
        state.SkipWithError(boxes.texts().first().toUtf8().constData());
}

// The first touch of a new bill takes the day's next serial, with range(0) lines of the day.
void rawFirstTouch(benchmark::State &state)
{
    makeTodaysLines(int(state.range(0)));
    RawSqlite raw(g_history->path);
    int bill = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++bill;
        occupyDesk(kDesk, QStringLiteral("N%1").arg(bill), bill);
        state.ResumeTiming();
        RawTill::touch(raw, kDesk, QStringLiteral("N%1").arg(bill), kDish, benchToday(),
                       benchNow());
    }
    occupyDesk(kDesk, kBill, 201);
}

void firstTouch(benchmark::State &state)
{
    makeTodaysLines(int(state.range(0)));
    Database db = Database::main();
    int bill = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++bill;
        occupyDesk(kDesk, QStringLiteral("N%1").arg(bill), bill);
        const OrderRequest request = touchRequest(kDesk, QStringLiteral("N%1").arg(bill));
        state.ResumeTiming();
        const OrderOutcome out = BillOrdering::orderDish(db, request, kDish);
        if (!out.ok())
            state.SkipWithError(out.refusal.toUtf8().constData());
    }
    occupyDesk(kDesk, kBill, 201);
}

void rawSend50(benchmark::State &state)
{
    RawSqlite raw(g_history->path);
    for (auto _ : state) {
        state.PauseTiming();
        writeUnsentLines(kDesk, kBill, kOrderLines);
        state.ResumeTiming();
        if (RawTill::send(raw, kBill, kBill + QStringLiteral("x"), QStringLiteral("001"),
                          benchNow())
            != kOrderLines)
            state.SkipWithError("not every line sent");
    }
}

void send50(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        writeUnsentLines(kDesk, kBill, kOrderLines);
        state.ResumeTiming();
        const SendOutcome out = SendOrder::send(kBill, kDesk);
        if (out.lines != kOrderLines || out.kitchenTasks != kOrderLines)
            state.SkipWithError("not every line sent with its ticket");
    }
}

// The stamp, the stamped lines' keys and total, and the task a pre-bill writes, whose text
// lists those keys.
void rawPreBill(benchmark::State &state)
{
    writeUnsentLines(kDesk, kBill, kOrderLines);
    RawSqlite raw(g_history->path);
    const QString monitor = SingleInstance::nameFor(QStringLiteral("Prentwatch"), GstrAppPath);
    for (auto _ : state) {
        const QString stamp = benchNow();
        raw.begin();
        raw.exec("update xsmx set bz4=? where OddNumbers=? and Checkout=0", {stamp, kBill});
        const auto lines = raw.records("select zj, PaidIn from xsmx where bz4=? and "
                                       "OddNumbers=? order by zj",
                                       {stamp, kBill});
        QStringList keys;
        double total = 0;
        for (const QVariantList &line : lines) {
            keys << line.at(0).toString();
            total += line.at(1).toDouble();
        }
        benchmark::DoNotOptimize(total);
        const auto printers = raw.rows("select Printer, width from zzdyj where DeskNo=? and "
                                       "Bill=? order by zj",
                                       {kDesk, QStringLiteral("预结单")});
        const QString parameters = QString::number(total, 'f', 2);
        for (const auto &printer : printers)
            raw.exec("insert into dyrw (PrintMark, PrintType, ReportFile, Printer, Search1, "
                     "Search2, Search3, StartTime, OddNumbers, Parameters, MachineNo) values "
                     "(0, ?, ?, ?, ?, '', '', ?, ?, ?, '001')",
                     {QStringLiteral("预结单"), QStringLiteral("report/zd80.fr3"),
                      QString::fromUtf8(printer.at(0)),
                      QStringLiteral("select * from xsmx where OddNumbers='%1' and zj in (%2)")
                          .arg(kBill, keys.join(QLatin1Char(','))),
                      stamp, kBill, parameters});
        raw.commit();
        // The till tells the printer monitor of its machine that a task waits.
        SingleInstance::sendWake(monitor);
        QCoreApplication::processEvents();
    }
}

void preBill(benchmark::State &state)
{
    writeUnsentLines(kDesk, kBill, kOrderLines);
    for (auto _ : state) {
        const PrintOutcome out = BillSlips::preBill(kBill, kDesk, std::nullopt, 3, 0);
        if (out.tasks != 1)
            state.SkipWithError("no pre-bill task");
        // The till's event loop runs between touches: the monitor's wake goes out there.
        QCoreApplication::processEvents();
    }
}

void printPlans()
{
    RawSqlite raw(g_history->path);
    const QString from = benchToday() + QStringLiteral(" 00:00:00");
    const QString to = benchToday() + QStringLiteral(" 23:59:59");
    printPlan(raw, "the bill's own serial", "select max(bz9) from xsmx where OddNumbers=?",
              {kBill});
    printPlan(raw, "the day's serials since the guard row's mark",
              "select max(bz9) from xsmx where zj>? and coalesce(StartTime,'')>=? and "
              "coalesce(StartTime,'')<=?",
              {1000000, from, to});
    printPlan(raw, "the grid of the bill",
              "select * from xsmx where SerialNumber=? and OddNumbers=? and Checkout=0 order by zj",
              {kDesk, kBill});
    RawTill::printBillPlans(raw, kBill, kDesk);
}

} // namespace

BENCHMARK(rawTouch)->Unit(benchmark::kMillisecond);
BENCHMARK(touchADish)->Unit(benchmark::kMillisecond);
BENCHMARK(rawTileClick)->Unit(benchmark::kMillisecond);
BENCHMARK(tileClick)->Unit(benchmark::kMillisecond);
BENCHMARK(rawFirstTouch)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(firstTouch)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);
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
        ensureTestApplication();
        SaleHistory h;
        g_history = &h;
        prepareBenchDesk(kDesk, kBill, 201);
        GstrMachineNo = QStringLiteral("001");
        GstrCashierNo = QStringLiteral("01");
        GstrCashierName = QStringLiteral("王");
        GintXtcsIsKitchenPrint = 1;
        GintXtcsPrintMemuCopy = 0;
        GintXtcsKitchenMode = 0;
        printPlans();
        benchmark::RunSpecifiedBenchmarks();
        g_history = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
