// Touching a dish on a till with a long history: 1,000,000 settled sale lines over 300 days.
// Reports the touch (sold-out test, daily serial, the 59-value append, bz9 and IsSelected, in
// one transaction) beside the same statements straight through SQLite's C interface, and the
// bill totals beside the same sum there. The bill is cleared every 50 touches, so it
// stays a bill's size however long the benchmark runs.
//
// The history is generated once and kept under /tmp, keyed by a version and the layout of
// the tables it fills; each run works on a copy so the cache stays as generated.
#include "benchbills.h"
#include "rawtill.h"
#include "salehistory.h"

#include <frontdesk/tables/salelines.h>

#include <common/GlobalVal.h>
#include <platform/db/sqltext.h>

#include <benchmark/benchmark.h>

#include <QDate>

namespace {

SaleHistory *g_history = nullptr;

const QString kBill = QStringLiteral("0001201");

// An open bill of today on desk 0001, a dish line as the bill screen fills it.
SaleLine dishLine()
{
    const QString now
        = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 12:00:00");
    SaleLine line;
    line.OddNumbers = kBill;
    line.WaterNo = 201;
    line.StartTime = now;
    line.SerialNumber = QStringLiteral("0001");
    line.DeskName = QStringLiteral("桌0001");
    line.ProductNo = QStringLiteral("1001");
    line.ProductName = QStringLiteral("菜品");
    line.Flag = QStringLiteral("点菜");
    line.PriceMode = QStringLiteral("售价");
    line.OrderTime = now;
    line.setMoney(LineMoney::newLine(Money::yuan(20), 1));
    return line;
}

void clearBill()
{
    Database::main().exec(QStringLiteral("delete from xsmx where OddNumbers=?"), {kBill});
}

// The touch's statements on SQLite's C API: the sold-out list asked, then in one transaction
// the bill's serial read (or a new one taken, after each clearing) and the same values as the
// touch's append, bz9 and IsSelected included, in one insert.
void rawTouchADish(benchmark::State &state)
{
    const SaleLine line = dishLine();
    QVariantList values = SaleLineValues(line);
    values.removeFirst();
    QStringList columns = Database::main().tableColumns(QStringLiteral("xsmx")).mid(1, 58);
    columns << QStringLiteral("bz9") << QStringLiteral("IsSelected");
    const QByteArray sql
        = QStringLiteral("insert into xsmx (%1) values (%2)")
              .arg(columns.join(QLatin1Char(',')), sqlPlaceholders(values.size() + 2))
              .toUtf8();
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    RawSqlite raw(Database::main());
    touchesOnABill(state, clearBill, [&] {
        if (!raw.scalar("select zj from gqsp where ProductNo=? and StartTime>=?",
                        {line.ProductNo, day})
                 .isEmpty())
            state.SkipWithError("sold out");
        raw.begin();
        const QString serial = RawTill::billSerial(raw, kBill, day);
        raw.exec(sql.constData(), values + QVariantList {serial, 0});
        raw.commit();
    });
}

void touchADish(benchmark::State &state)
{
    Database db = Database::main();
    const SaleLine line = dishLine();
    touchesOnABill(state, clearBill, [&] { benchmark::DoNotOptimize(OrderSaleLine(db, line)); });
}

QVector<QVector<QByteArray>> rawTotals(RawSqlite &raw)
{
    return raw.rows("select sum(Money), sum(PaidIn), sum(Number) from xsmx where Checkout=0 and "
                    "OddNumbers=?",
                    {kBill});
}

void rawBillTotals(benchmark::State &state)
{
    RawSqlite raw(Database::main());
    for (auto _ : state)
        benchmark::DoNotOptimize(rawTotals(raw));
}

// Each round also runs the raw side, untimed by the framework but timed here, so that both see
// the same load on the machine; reports the totals over the raw side in CPU.
void billTotals(benchmark::State &state)
{
    Database db = Database::main();
    RawSqlite raw(db);
    timeBesideRaw(
        state, [&] { benchmark::DoNotOptimize(ReadBillTotals(db, kBill)); },
        [&] { benchmark::DoNotOptimize(rawTotals(raw)); }, "totals_over_raw_cpu");
}

} // namespace

BENCHMARK(rawTouchADish)->Unit(benchmark::kMillisecond);
BENCHMARK(touchADish)->Unit(benchmark::kMillisecond);
BENCHMARK(rawBillTotals)->Unit(benchmark::kMillisecond);
BENCHMARK(billTotals)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    {
        SaleHistory h;
        g_history = &h;
        {
            RawSqlite raw(h.path);
            printPlan(raw, "the bill's totals",
                      "select sum(Money), sum(PaidIn), sum(Number) from xsmx where Checkout=0 "
                      "and OddNumbers=?",
                      {kBill});
            printPlan(raw, "the bill's own serial", "select max(bz9) from xsmx where OddNumbers=?",
                      {kBill});
        }
        benchmark::RunSpecifiedBenchmarks();
        g_history = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
