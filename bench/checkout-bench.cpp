// Settling a 50-line dine-in bill paid in three methods on a till with a long history (the
// 1,000,000 settled sale lines of the shared generator), beside the same settlement written
// straight through SQLite's C interface (RawTill::settle); and the same bill settled in cash
// through the checkout screen as the cashier does it. The file carries no statistics, as a
// till's never does.
#include "benchbills.h"
#include "rawtill.h"
#include "salehistory.h"

#include <tests/support/scriptedmessageboxes.h>

#include <frontdesk/checkout/checkoutsettlement.h>
#include <frontdesk/checkout/forms/wnCheckOut.h>

#include <common/GlobalVal.h>

#include <benchmark/benchmark.h>

#include <QLineEdit>
#include <QPushButton>

#include <memory>

namespace {

const QString kBill = QStringLiteral("0001301");
const QString kDesk = QStringLiteral("0001");
constexpr int kLines = 50;

SaleHistory *g_history = nullptr;

void openBill()
{
    writeSentBill(kDesk, kBill, kLines);
}

void rawSettle50(benchmark::State &state)
{
    RawSqlite raw(Database::main());
    for (auto _ : state) {
        state.PauseTiming();
        openBill();
        state.ResumeTiming();
        RawTill::settle(raw, kBill, kDesk, benchNow(), QStringLiteral("s1"));
    }
}

void settle50(benchmark::State &state)
{
    CheckoutBill bill;
    bill.oddNumbers = kBill;
    bill.deskNo = kDesk;
    SettlementSettings settings;
    settings.clearDesk = true;
    settings.slipCopies = 1;
    settings.cashierNo = QStringLiteral("0009");
    settings.machineNo = QStringLiteral("01");
    for (auto _ : state) {
        state.PauseTiming();
        openBill();
        state.ResumeTiming();
        const SettlementResult r
            = CheckoutSettlement(bill, settings).settle(QStringLiteral("现金"), QString());
        if (!r.settled() || r.linesClosed != kLines || r.slip.tasks != 1)
            state.SkipWithError("the bill was not settled with its slip");
    }
}

// The screen opened on the desk, the amount to collect typed in cash, "结账" clicked.
void settleOnTheScreen(benchmark::State &state)
{
    ScriptedMessageBoxes boxes;
    TLstvData desk;
    for (auto _ : state) {
        state.PauseTiming();
        openBill();
        desk.strSerialNumber = kDesk;
        desk.strOddNumbers = kBill;
        desk.intFlag = 1;
        desk.strStatus = QStringLiteral("占用");
        auto form = std::make_unique<TfrmCheckOut>();
        form->FLstvDataCheckOut = &desk;
        state.ResumeTiming();
        form->show();
        for (const QChar key : form->edtPaidIn->text())
            form->keypadPress(QString(key));
        form->btnCheckout->click();
        state.PauseTiming();
        if (!form->FboolCheckOutOk)
            state.SkipWithError(
                ("the screen did not settle: " + boxes.texts().join(' ')).toUtf8().constData());
        form.reset();
        boxes.clear();
        state.ResumeTiming();
    }
}

void printPlans()
{
    RawSqlite raw(g_history->path);
    RawTill::printBillPlans(raw, kBill, kDesk);
}

} // namespace

BENCHMARK(rawSettle50)->Unit(benchmark::kMillisecond);
BENCHMARK(settle50)->Unit(benchmark::kMillisecond);
BENCHMARK(settleOnTheScreen)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    {
        SaleHistory h;
        g_history = &h;
        ensureTestApplication();
        {
            // A till never analyses its file: the plans stand on the indexes alone.
            Database db = Database::main();
            db.exec(QStringLiteral("delete from sqlite_stat1"));
            db.exec(QStringLiteral("insert into fkfs (PaymentMethod, ReceptionUse) values (?, "
                                   "'true')"),
                    {QStringLiteral("现金")});
            Database::closeConnections(db.config());
        }
        GstrReceptionUse = QStringLiteral("true");
        GintJzddy = 1; // no slip on the screen
        GrecSystemInfo.int_g_sfzjqt = 1;
        prepareBenchDesk(kDesk, kBill, 301);
        GintXtcsAccurate = 3;
        GintXtcsCalculationMethod = 0;
        GstrMachineNo = QStringLiteral("01");
        printPlans();
        benchmark::RunSpecifiedBenchmarks();
        g_history = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
