// A restaurant with several tills on PostgreSQL: settling a 50-line bill paid in three methods,
// sending 50 lines to the kitchen, touching a dish on a bill that has its serial and a
// terminal's order of three dishes, each beside the same work written straight through libpq
// (RawTill), on a schema with 200,000 settled sale lines. Each reports its round trips to the
// server, counted on a relay in front of it, beside its time on a direct connection.
//
// Needs TILL_TEST_PG (as the tests): "host=127.0.0.1 port=55432 dbname=till_test user=postgres".
#include "benchbills.h"
#include "rawtill.h"
#include "roundtrips.h"
#include "salehistory.h"

#include <frontdesk/checkout/checkoutsettlement.h>
#include <frontdesk/tables/billscreen.h>
#include <frontdesk/tables/sendorder.h>
#include <frontdesk/terminal/terminalinterpreter.h>

#include <tests/support/terminallines.h>

#include <common/GlobalVal.h>
#include <common/tillschema.h>
#include <platform/db/schema.h>

#include <benchmark/benchmark.h>

#include <QDate>
#include <QDateTime>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

const QString kBill = QStringLiteral("0001301");
const QString kDesk = QStringLiteral("0001");
constexpr int kLines = 50;

struct PgTill
{
    PgTill()
        : database(TestEngine::Postgres, folder.path())
    {
        if (!database.available())
            return;
        Database::setMainConfig(database.config());
        Database db = database.db();
        applySchema(db, TillSchema());
        // 200,000 settled lines of 500 desks over 400 days.
        db.exec(QStringLiteral(
            "insert into xsmx (OddNumbers, WaterNo, StartTime, SerialNumber, DeskName, ProductNo, "
            "ProductName, Price, Number, Money, PaidIn, Flag, Checkout, IsOrder, bz9) "
            "select lpad((g % 500 + 1)::text, 4, '0') || (g / 5000 + 1)::text, g / 5000 + 1, "
            "to_char(date '2024-01-01' + g / 500, 'YYYY-MM-DD') || ' 12:00:00', "
            "lpad((g % 500 + 1)::text, 4, '0'), '桌', (1000 + g % 300)::text, '菜品', 20, 1, 20, "
            "20, '点菜', 1, 1, lpad((g % 400 + 1)::text, 5, '0') "
            "from generate_series(0, 199999) g"));
        db.exec(QStringLiteral("analyze"));
        prepareBenchDesk(kDesk, kBill, 301);
        GstrMachineNo = QStringLiteral("01");
        GintXtcsIsKitchenPrint = 1;
        GintXtcsKitchenMode = 0;
        GintXtcsPrintMemuCopy = 0;
        GintXtcsAccurate = 3;
        GintXtcsCalculationMethod = 0;
        counter = std::make_unique<RoundTripCounter>(database.config());
    }
    ~PgTill()
    {
        if (counter)
            Database::closeConnections(counter->config());
    }

    /** Round trips of the operation the second time it runs on the till's layer. */
    int layerTrips(const std::function<void()> &setUp, const std::function<void()> &op)
    {
        Database::setMainConfig(counter->config());
        int trips = 0;
        for (int round = 0; round < 2; ++round) {
            setUp();
            counter->reset();
            op();
            trips = counter->trips();
        }
        Database::setMainConfig(database.config());
        return trips;
    }

    /** The same for the raw side on a connection of its own. */
    int rawTrips(const std::function<void()> &setUp, const std::function<void(RawPostgres &)> &op)
    {
        RawPostgres raw(counter->config());
        int trips = 0;
        for (int round = 0; round < 2; ++round) {
            setUp();
            counter->reset();
            op(raw);
            trips = counter->trips();
        }
        return trips;
    }

    TempProgramFolder folder;
    TestDatabase database;
    std::unique_ptr<RoundTripCounter> counter;
};

PgTill *g_till = nullptr;

bool ready(benchmark::State &state)
{
    if (g_till && g_till->database.available())
        return true;
    state.SkipWithError("PostgreSQL not available (set TILL_TEST_PG)");
    return false;
}

// Each round on a bill of its own, as a till never takes a number twice: one number's rows
// deleted and written again thousands of times leave dead versions that every look-up of that
// number on the server walks through.
QString g_bill = kBill;
int g_rounds = 0;

void nextBill()
{
    g_bill = kBill + QString::number(++g_rounds);
    Database::main().exec(QStringLiteral("update zzgl set OddNumbers=? where SerialNumber=?"),
                          {g_bill, kDesk});
}

SettlementResult settleBill()
{
    CheckoutBill bill;
    bill.oddNumbers = g_bill;
    bill.deskNo = kDesk;
    SettlementSettings settings;
    settings.clearDesk = true;
    settings.slipCopies = 1;
    settings.cashierNo = QStringLiteral("0009");
    settings.machineNo = QStringLiteral("01");
    return CheckoutSettlement(bill, settings).settle(QStringLiteral("现金"), QString());
}

void openBill()
{
    nextBill();
    writeSentBill(kDesk, g_bill, kLines);
}

void unsentLines()
{
    nextBill();
    writeUnsentLines(kDesk, g_bill, kLines);
}

// Times op on the till's layer, each run after an untimed setUp, and counts its round trips;
// op answers whether it did all it should, else the run stops with failure.
void timeOnLayer(benchmark::State &state, const std::function<void()> &setUp,
                 const std::function<bool()> &op, const char *failure)
{
    state.counters["round_trips"] = g_till->layerTrips(setUp, [&op] { op(); });
    for (auto _ : state) {
        state.PauseTiming();
        setUp();
        state.ResumeTiming();
        if (!op()) {
            state.SkipWithError(failure);
            break;
        }
    }
}

// The same for the raw side, on a connection of its own.
void timeRaw(benchmark::State &state, const std::function<void()> &setUp,
             const std::function<void(RawPostgres &)> &op)
{
    state.counters["round_trips"] = g_till->rawTrips(setUp, op);
    RawPostgres raw(g_till->database.config());
    for (auto _ : state) {
        state.PauseTiming();
        setUp();
        state.ResumeTiming();
        op(raw);
    }
}

QString now()
{
    return benchNow();
}

void settle50(benchmark::State &state)
{
    if (!ready(state))
        return;
    timeOnLayer(
        state, openBill,
        [] {
            const SettlementResult r = settleBill();
            return r.settled() && r.linesClosed == kLines && r.slip.tasks == 1;
        },
        "the bill was not settled with its slip");
}

void rawSettle50(benchmark::State &state)
{
    if (!ready(state))
        return;
    const auto op = [](RawPostgres &raw) {
        RawTill::settle(raw, g_bill, kDesk, now(), QStringLiteral("s1"));
    };
    timeRaw(state, openBill, op);
}

void send50(benchmark::State &state)
{
    if (!ready(state))
        return;
    timeOnLayer(
        state, unsentLines,
        [] {
            const SendOutcome out = SendOrder::send(g_bill, kDesk);
            return out.lines == kLines && out.kitchenTasks == kLines;
        },
        "not every line sent with its ticket");
}

void rawSend50(benchmark::State &state)
{
    if (!ready(state))
        return;
    const auto op = [](RawPostgres &raw) {
        if (RawTill::send(raw, g_bill, g_bill + QStringLiteral("x"), QStringLiteral("01"), now())
            != kLines)
            std::abort();
    };
    timeRaw(state, unsentLines, op);
}

// A bill of 50 unsent lines with its serial on an occupied desk (a settlement may have freed it),
// as a touch finds it in the middle of an order.
void billWithSerial()
{
    unsentLines();
    Database db = Database::main();
    db.exec(QStringLiteral("update xsmx set bz9='00042' where OddNumbers=?"), {g_bill});
    occupyDesk(kDesk, g_bill, 301);
}

void touch(benchmark::State &state)
{
    if (!ready(state))
        return;
    const auto op = [] {
        GstrBillOddNumbers = g_bill;
        return BillOrdering::orderDish(Database::main(), touchRequest(kDesk, g_bill),
                                       QStringLiteral("1001"))
            .ok();
    };
    timeOnLayer(state, billWithSerial, op, "the dish was not ordered");
}

void rawTouch(benchmark::State &state)
{
    if (!ready(state))
        return;
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const auto op = [day](RawPostgres &raw) {
        RawTill::touch(raw, kDesk, g_bill, QStringLiteral("1001"), day, now());
    };
    timeRaw(state, billWithSerial, op);
}

// A terminal's order of three dishes on a bill that has its serial, as a terminal service's
// worker interprets it once it stored the request and checked it for a repeat (one more round
// trip): the servicer with the desk, the desk held, the dishes with the bill and its round, the
// lines, the kitchen tickets, the request's mark and the commit; beside the same order written
// straight through libpq.
qint64 g_request = 0;

void terminalBill()
{
    billWithSerial();
    Database db = Database::main();
    if (db.scalar(QStringLiteral("select count(*) from pda")).toInt() == 0) {
        db.exec(QStringLiteral("insert into fwy (JobNo, UserName) values ('0005', '小张')"));
        db.exec(QStringLiteral("insert into pda (OrderMachineNo, ServicerNo, ServicerName) "
                               "values ('001', '0005', '小张')"));
        db.exec(QStringLiteral("insert into sp (ProductNo, ProductName, Unit, Price, Stock, "
                               "KitchenPrinting) select '0100' || g, '菜品' || g, '份', 20, "
                               "1000000, '厨房' from generate_series(1, 3) g"));
    }
    g_request = db.insertColumns(QStringLiteral("t1"), {QStringLiteral("Receive")},
                                 {QStringLiteral("DC")});
}

void terminalOrder3(benchmark::State &state)
{
    if (!ready(state))
        return;
    QStringList lines {head(QStringLiteral("DC")), at({{1, kDesk}})};
    RawTill::TerminalOrder raw;
    raw.terminal = QStringLiteral("001");
    raw.desk = kDesk;
    raw.machine = QStringLiteral("01");
    for (int i = 1; i <= 3; ++i) {
        raw.dishes << QStringLiteral("0100") + QString::number(i);
        lines << dish(raw.dishes.last(), QStringLiteral("1"));
    }
    const TerminalRequest request(lines);
    const auto layer = [&request] {
        TerminalInterpreter interpreter(Database::main(), 1);
        if (!interpreter
                 .interpret(request, QDateTime::currentDateTime(),
                            TerminalRequestMark {g_request, request.digest(), QStringLiteral("是")})
                 .saved)
            std::abort();
    };
    const auto direct = [&raw](RawPostgres &connection) {
        const QDateTime now = QDateTime::currentDateTime();
        raw.request = g_request;
        raw.day = now.toString(QStringLiteral("yyyy-MM-dd"));
        raw.clock = now.toString(QStringLiteral("hh:mm:ss"));
        RawTill::terminalOrder(connection, raw);
    };
    state.counters["round_trips"] = g_till->layerTrips(terminalBill, layer);
    state.counters["raw_round_trips"] = g_till->rawTrips(terminalBill, direct);
    RawPostgres connection(g_till->database.config());
    timeBesideRaw(
        state, layer, [&] { direct(connection); }, "order_over_raw_cpu", terminalBill);
}

void printPlans(PgTill &till)
{
    RawPostgres raw(till.database.config());
    RawTill::printBillPlans(raw, kBill, kDesk);
}

} // namespace

BENCHMARK(rawSettle50)->Unit(benchmark::kMillisecond);
BENCHMARK(settle50)->Unit(benchmark::kMillisecond);
BENCHMARK(rawSend50)->Unit(benchmark::kMillisecond);
BENCHMARK(send50)->Unit(benchmark::kMillisecond);
BENCHMARK(rawTouch)->Unit(benchmark::kMillisecond);
BENCHMARK(touch)->Unit(benchmark::kMillisecond);
BENCHMARK(terminalOrder3)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    {
        PgTill till;
        g_till = &till;
        if (till.database.available())
            printPlans(till);
        benchmark::RunSpecifiedBenchmarks();
        g_till = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
