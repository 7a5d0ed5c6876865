// Touching a dish on a till with a long history: 1,000,000 settled sale lines over 300 days.
// Reports the touch (sold-out test, daily serial, the 59-value append, bz9 and IsSelected, in
// one transaction) beside the raw insert of the same 59 values, and the bill totals.
//
// The history is generated once and kept under /tmp, keyed by a version and the layout of
// the tables it fills; each run works on a copy so the cache stays as generated.
#include "salehistory.h"

#include <tests/support/testdatabase.h>

#include <frontdesk/tables/salelines.h>
#include <frontdesk/tables/soldout.h>

#include <common/GlobalVal.h>
#include <common/tillschema.h>
#include <platform/db/schema.h>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

SaleHistory *g_history = nullptr;

// An open bill of today on desk 0001, a dish line as the bill screen fills it.
void fillBuffer()
{
    const QString now = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))
        + QStringLiteral(" 12:00:00");
    GstrLineOddNumbers = QStringLiteral("0001201");
    GintLineWaterNo = 201;
    GstrLineStartTime = now;
    GstrLineSerialNumber = QStringLiteral("0001");
    GstrLineDeskName = QStringLiteral("桌0001");
    GstrLineProductNo = QStringLiteral("1001");
    GstrLineProductName = QStringLiteral("菜品");
    GstrLineFlag = QStringLiteral("点菜");
    GstrLinePriceMode = QStringLiteral("售价");
    GstrLineOrderTime = now;
    PutNewLineMoneyInBuffer(Money::yuan(20), 1);
}

void rawInsert(benchmark::State &state)
{
    Database db = Database::main();
    fillBuffer();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            db.insertByPosition(QStringLiteral("xsmx"), SaleLineBufferValues()));
}

void touchADish(benchmark::State &state)
{
    Database db = Database::main();
    fillBuffer();
    for (auto _ : state) {
        if (!SoldOut::refuseSoldOutDish(db, GstrLineProductNo).isEmpty())
            state.SkipWithError("sold out");
        benchmark::DoNotOptimize(OrderSaleLine(db));
    }
}

void billTotals(benchmark::State &state)
{
    Database db = Database::main();
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadBillTotals(db, QStringLiteral("0001201")));
}

} // namespace

BENCHMARK(rawInsert)->Unit(benchmark::kMillisecond);
BENCHMARK(touchADish)->Unit(benchmark::kMillisecond);
BENCHMARK(billTotals)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    {
        SaleHistory h;
        g_history = &h;
        benchmark::RunSpecifiedBenchmarks();
        g_history = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
