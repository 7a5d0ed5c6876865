// The ordering terminals' service on a till with a long history (the 1,000,000 settled sale
// lines of the shared generator): one 30-line order (flavours, a promotion, a set meal)
// interpreted, beside the same statements through SQLite's C API; and 1 or 40
// terminals ordering at once through real loopback sockets (requests per second and the time
// from sending to the reply, median and 99th percentile).
#include "rawtill.h"
#include "salehistory.h"

#include <tests/support/terminallines.h>

#include <frontdesk/terminal/terminalinterpreter.h>
#include <frontdesk/terminal/terminalservice.h>

#include <common/GlobalVal.h>
#include <platform/db/dbtransaction.h>
#include <platform/text/gbk.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <memory>

namespace {

// Till number given both to the interpreter and to the service.
constexpr int kThisTill = 1;
// The last two of these lines form the set meal.
constexpr int kDishLines = 30;
constexpr int kTerminals = 40;
// Points at main's history, which lives until main returns.
const SaleHistory *g_history = nullptr;
const QString kDesk = QStringLiteral("0001");
// Bill number that clearOrder occupies on kDesk with water number 301.
const QString kBill = QStringLiteral("0001301");

// i = 0 gives "10001" and i = 29 gives "10030".
QString dishNo(int i)
{
    return QString::number(10001 + i);
}

void prepareMenu()
{
    Database db = Database::main();
    DbTransaction tx(db);
    // Thirty dishes at price 20 with stock 1,000, enough that no order sells out.
    for (int i = 0; i < kDishLines; ++i)
        db.exec(QStringLiteral("insert into sp (ProductNo, ProductName, Unit, Price, Stock, "
                               "KitchenPrinting) values (?, ?, '份', 20, 1000, '厨房')"),
                {dishNo(i), QStringLiteral("菜品") + dishNo(i)});
    // Flavour 001 adds 1 to the price and 002 adds nothing, so a flavoured line costs 1 more.
    db.exec(QStringLiteral("insert into kw (SerialNumber, Names, AddPrice) values "
                           "('001', '加辣', 1), ('002', '少盐', 0)"));
    db.exec(QStringLiteral("insert into tc (PackageNo, PackageName, PackagePrice, IsDiscount) "
                           "values ('01', '双人套餐', 88, '否')"));
    // The set's contents are the last two dishes, 10029 and 10030.
    db.exec(QStringLiteral("insert into tcnr (PackageNo, ProductNo, Number, SelectedFlag) values "
                           "('01', ?, 1, '1'), ('01', ?, 1, '1')"),
            {dishNo(28), dishNo(29)});
    // The promotion's dates and times cover the whole day, so it applies whenever the benchmark
    // runs. It gives dish 10002 rate 80, a price of 16.
    db.exec(QStringLiteral("insert into cxd (CXdNo, StartDate, OverDate, StartTime, OverTime, "
                           "CXName, Flag) values ('CX1', '2000-01-01', '2099-12-31', '00:00:00', "
                           "'23:59:59', '限时打折', '正常')"));
    db.exec(
        QStringLiteral("insert into cxmx (CXNo, ProductNo, DiscountRate) values ('CX1', ?, 80)"),
        {dishNo(1)});
    // Every terminal row below points at this servicer, so the servicer lookup finds a row.
    db.exec(QStringLiteral("insert into fwy (JobNo, UserName, PrintBill, RetreatFood) values "
                           "('0005', '小张', 1, 1)"));
    // Terminal numbers are padded to three digits: 1 becomes "001".
    for (int t = 1; t <= kTerminals; ++t)
        db.exec(QStringLiteral("insert into pda (OrderMachineNo, ServicerNo, ServicerName) values "
                               "(?, '0005', '小张')"),
                {QString::number(t).rightJustified(3, QLatin1Char('0'))});
    tx.commit();
    GstrMachineNo = QStringLiteral("001");
    GintXtcsIsKitchenPrint = 0;
    GintXtcsPrintMemuCopy = 0;
}

// 30 dish lines: flavours on every third, the promoted dish, and a set meal of the last two.
QStringList order(const QString &desk, const QString &terminal)
{
    QStringList lines {head(QStringLiteral("DC"), terminal), at({{1, desk}})};
    for (int i = 0; i < kDishLines; ++i) {
        const QString flavours = i % 3 == 0 ? QStringLiteral("001002") : QString();
        const QString set = i >= 28 ? QStringLiteral("01") : QString();
        lines << dish(dishNo(i), QStringLiteral("1"), flavours, set);
    }
    return lines;
}

// Removes every unsettled line and occupies the desk again, so each round orders onto an empty
// bill.
void clearOrder()
{
    Database db = Database::main();
    db.exec(QStringLiteral("delete from xsmx where Checkout=0"));
    occupyDesk(kDesk, kBill, 301);
}

void terminalOrder30(benchmark::State &state)
{
    // The request and interpreter are built once. Only interpret is timed.
    const TerminalRequest request(order(kDesk, QStringLiteral("001")));
    TerminalInterpreter interpreter(Database::main(), kThisTill);
    for (auto _ : state) {
        state.PauseTiming();
        clearOrder();
        state.ResumeTiming();
        const TerminalOutcome outcome = interpreter.interpret(request);
        if (!outcome.saved)
            state.SkipWithError("order refused");
    }
}

// The order's statements on SQLite's C API, as the interpreter runs them: the terminal's
// servicer, the desk read, claimed and read again, the round and the servicer's name; per line
// the dish with its sold-out mark, its promotion and the bill's serial and sums in one read, its
// flavours, a new serial for the bill's first line only and the line written; the set meal's header
// before its first content line, with the set key checked and the set and content read; the batch
// counted and the desk released.
void rawOrder30(benchmark::State &state)
{
    // The connection is on the same main database the interpreter uses.
    RawSqlite raw(Database::main());
    const QString none;
    const QString terminal = QStringLiteral("001");
    for (auto _ : state) {
        state.PauseTiming();
        clearOrder();
        state.ResumeTiming();
        const QString now = benchNow();
        // Day is the first ten characters of now and time the text after index 10.
        const QString day = now.left(10);
        const QString time = now.mid(11);
        // Marks this round's lines in bs2, which the batch count before commit looks for.
        const QString batch = kBill + now;
        // Unique per round. The set header carries it in bs1 and its content lines end with it.
        const QString setKey = QStringLiteral("套") + now;
        raw.begin();
        raw.scalar("select pda.ServicerNo from pda, fwy where pda.OrderMachineNo=? and "
                   "pda.ServicerNo=fwy.JobNo and pda.ServicerNo<>''",
                   {terminal});
        raw.rows("select * from zzgl where SerialNumber=? order by zj", {kDesk});
        // The desk is claimed only while Conflict is 0 or null. Anything but one changed row
        // aborts, since clearOrder leaves it free. The release comes just before commit.
        if (raw.exec("update zzgl set Conflict=? where SerialNumber=? and (Conflict=0 or Conflict "
                     "is null)",
                     {1, kDesk})
            != 1)
            std::abort();
        const auto desk = raw.rows("select * from zzgl where SerialNumber=? order by zj", {kDesk});
        // With no lines yet the maximum is null, read as 0, so the first round is 1.
        const int round
            = raw.scalar("select max(OrderTimes) from xsmx where OddNumbers=?", {kBill}).toInt()
            + 1;
        const auto servicer = raw.rows("select ServicerNo, ServicerName from pda where "
                                       "OrderMachineNo=?",
                                       {terminal});
        // OrderName is the servicer's number and name joined by "|".
        const QString orderName = QString::fromUtf8(servicer.at(0).at(0)) + QLatin1Char('|')
            + QString::fromUtf8(servicer.at(0).at(1));
        // One line's 60 values; price and money as the promotion and flavours leave them.
        const auto line
            = [&](const QString &dish, const QString &name, const QString &unit, double price,
                  double money, const QString &flavours, int rate, const QString &mode,
                  const QString &kitchen, const QString &bs1, const QString &serial) {
                  // DiscountMoney and AfterDiscountPrice follow from the price and rate passed in.
                  // The promoted dish arrives with price 16 and rate 80, giving 3.2 and 12.8. bf2
                  // is 1 only for flavoured lines.
                  return RawTill::lineValues({{"OddNumbers", kBill},
                                              {"WaterNo", 301},
                                              {"StartTime", now},
                                              {"SerialNumber", kDesk},
                                              {"DeskName", QStringLiteral("桌0001")},
                                              {"ProductNo", dish},
                                              {"ProductName", name},
                                              {"Unit", unit},
                                              {"Price", price},
                                              {"Number", 1},
                                              {"Money", money},
                                              {"Flavor", flavours},
                                              {"DiscountRate", rate},
                                              {"DiscountMoney", price * (100 - rate) / 100},
                                              {"AfterDiscountPrice", price * rate / 100},
                                              {"PaidIn", money},
                                              {"ServiceMark", QStringLiteral("正常")},
                                              {"PriceMode", mode},
                                              {"MachineNo", QStringLiteral("001")},
                                              {"Flag", QStringLiteral("点菜")},
                                              {"GuestNumber", 2},
                                              {"KitchenPrinting", kitchen},
                                              {"OrderMachine", terminal},
                                              {"OrderName", orderName},
                                              {"OrderTimes", round},
                                              {"OrderTime", now},
                                              {"bs1", bs1},
                                              {"bs2", batch},
                                              {"bf2", flavours.isEmpty() ? 0 : 1},
                                              {"bf3", price},
                                              {"bz9", serial}});
              };
        // The dish as a line reads it, beside the bill so far and the dish's promotion: name,
        // price, promotion rate (100 without one) and the bill's serial, once the sold-out list
        // has not named the dish.
        struct DishRead
        {
            QString name;
            double price = 0;
            // Stays 100 when no promotion row is found.
            int rate = 100;
            QString serial;
        };
        const auto readDish = [&](const QString &dish) {
            // Column positions: 0 the bill's serial, 1–2 its sums, 3–21 the dish (5 name, 8 price,
            // 20 sold-out mark, 21 found mark), 22–26 the promotion (24 rate, 26 found mark). The
            // 1=1 left joins keep the one sums row even when dish or promotion is absent. The
            // unary + on Checkout stops SQLite from using an index for that term.
            const auto d = raw.rows(
                "select (select max(bz9) from xsmx where OddNumbers=?) as BillSerial, "
                "b.BillMoney, b.BillPaidIn, d.*, x.* from (select sum(Money) as BillMoney, "
                "sum(PaidIn) as BillPaidIn from xsmx where +Checkout=0 and OddNumbers=?) b "
                "left join (select ProductNo, BarCode, ProductName, Ename, Unit, "
                "Price, IsDiscount, LargeClass, InClass, SmallClass, CostPrice, IsCommission, "
                "CommissionMoney, IntegralMulti, KitchenPrinting, Stock, SaleMode, case when "
                "exists (select 1 from gqsp where gqsp.ProductNo=sp.ProductNo and "
                "gqsp.StartTime>=?) then 1 else 0 end as SoldOutToday, 1 as DishFound from sp "
                "where ProductNo=? limit 1) d on 1=1 left join (select cxd.CXName, cxmx.Price, "
                "cxmx.DiscountRate, cxmx.DiscountYHMoney, 1 as PromotionFound from cxd, cxmx "
                "where cxd.CXdNo=cxmx.CXNo and cxmx.ProductNo=? and cxd.StartDate<=? and "
                "cxd.OverDate>=? and cxd.StartTime<=? and cxd.OverTime>=? and cxd.Flag=? order "
                "by cxd.zj, cxmx.zj limit 1) x on 1=1",
                {kBill, kBill, day, dish, dish, day, day, time, time, QStringLiteral("正常")});
            // Aborts when there is no row, when the dish is sold out today, or when no dish has
            // that number.
            if (d.isEmpty() || d.at(0).at(20) != "0" || d.at(0).at(21).isEmpty())
                std::abort();
            DishRead read;
            read.serial = QString::fromUtf8(d.at(0).at(0));
            read.name = QString::fromUtf8(d.at(0).at(5));
            read.price = d.at(0).at(8).toDouble();
            // The rate is taken only when a promotion matched, so dish 10002 gets 80.
            if (!d.at(0).at(26).isEmpty())
                read.rate = d.at(0).at(24).toInt();
            return read;
        };
        // The bill's serial as read with the dish, a new one for its first line.
        const auto serialOf = [&](const DishRead &read) {
            // An empty serial means the bill has no line with bz9 yet. Once the first line is
            // written, later reads return it through max(bz9).
            return read.serial.isEmpty() ? RawTill::billSerial(raw, kBill, day) : read.serial;
        };
        // The 28 ordinary lines come first. The last two are written after the set header.
        for (int i = 0; i < kDishLines - 2; ++i) {
            const QString dish = dishNo(i);
            const DishRead read = readDish(dish);
            const double price = read.price;
            double added = 0;
            QString flavours;
            if (i % 3 == 0) {
                // Each flavour appends " name" and its surcharge, so a flavoured line adds 1 + 0 =
                // 1.
                for (const char *code : {"001", "002"}) {
                    raw.select("select Names, AddPrice from kw where SerialNumber=?",
                               {QString::fromLatin1(code)}, [&](sqlite3_stmt *q) {
                                   flavours += QLatin1Char(' ')
                                       + QString::fromUtf8(reinterpret_cast<const char *>(
                                           sqlite3_column_text(q, 0)));
                                   added += sqlite3_column_double(q, 1);
                               });
                }
            }
            const int rate = read.rate;
            const double money = price * rate / 100 + added;
            raw.exec(RawTill::lineInsert,
                     line(dish, read.name, QStringLiteral("份"), price * rate / 100, money,
                          flavours, rate, QStringLiteral("售价"), QStringLiteral("厨房"), none,
                          serialOf(read)));
        }
        // The set meal: its header, then its two dishes at no price.
        if (raw.scalar("select count(*) from xsmx where OddNumbers=? and bs1 like ?",
                       {kBill, QLatin1Char('%') + setKey})
                .toInt()
            != 0)
            std::abort();
        // Its size is passed to DoNotOptimize after the content lines, so the read counts.
        const auto set = raw.rows("select * from tc where PackageNo=?", {QStringLiteral("01")});
        raw.scalar("select Number from tcnr where PackageNo=? and ProductNo=?",
                   {QStringLiteral("01"), dishNo(kDishLines - 2)});
        // The header is priced 88 and carries setKey in bs1. Its serial always comes from
        // billSerial.
        raw.exec(RawTill::lineInsert,
                 line(QStringLiteral("01"), QStringLiteral("双人套餐"), QStringLiteral("套"), 88,
                      88, none, 100, QStringLiteral("套餐"), none, setKey,
                      RawTill::billSerial(raw, kBill, day)));
        // Content lines are priced 0. Their bs1 is "01||" plus setKey, which the like '%' + setKey
        // check matches.
        for (int i = kDishLines - 2; i < kDishLines; ++i) {
            const QString dish = dishNo(i);
            const DishRead read = readDish(dish);
            raw.scalar("select count(*) from tcnr where PackageNo=? and SelectedFlag='1'",
                       {QStringLiteral("01")});
            raw.exec(RawTill::lineInsert,
                     line(dish, read.name + QStringLiteral("(套)"), QStringLiteral("份"), 0, 0,
                          none, 100, QStringLiteral("套餐"), QStringLiteral("厨房"),
                          QStringLiteral("01||") + setKey, serialOf(read)));
        }
        benchmark::DoNotOptimize(set.size());
        raw.scalar("select count(*) from xsmx where OddNumbers=? and IsOrder=0 and bs2=?",
                   {kBill, batch});
        // Frees the desk claimed at the start of the round, inside the same transaction.
        raw.exec("update zzgl set Conflict=0 where SerialNumber=? and Conflict=?", {kDesk, 1});
        raw.commit();
    }
}

/** A terminal on its own loopback address: sends, and takes its reply on the till's port. */
struct Terminal
{
    // Listens on the terminal's own address at the service's port. The service's reply arrives as
    // a connection here.
    std::unique_ptr<QTcpServer> replies = std::make_unique<QTcpServer>();
    bool answered = false;
    // Clock time in milliseconds when the request was sent.
    qint64 sentAt = 0;
    // Milliseconds from sending until the reply connection closed.
    qint64 latency = 0;
};

// Sorts a copy and takes index size × p / 100, capped at the last. With 40 values, p 50 picks
// index 20 and p 99 picks 39. One value gives that value, and an empty list gives 0.
qint64 percentile(std::vector<qint64> values, int p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, values.size() * size_t(p) / 100)];
}

void terminalsOrdering(benchmark::State &state)
{
    // 1 or 40, as registered in main.
    const int count = int(state.range(0));
    TerminalService::Settings settings;
    settings.listenAddress = QHostAddress::LocalHost;
    settings.machineNo = QStringLiteral("001");
    settings.machine = kThisTill;
    settings.programDir = QDir::tempPath() + QStringLiteral("/");
    TerminalService service(settings);
    // Without a listener no terminal can be answered, so the run stops.
    if (!service.start()) {
        state.SkipWithError("no listener");
        return;
    }
    QElapsedTimer clock;
    clock.start();
    // The lambdas hold references into this vector and to clock, so it is never resized and both
    // outlive the loop.
    std::vector<Terminal> terminals(count);
    for (int t = 0; t < count; ++t) {
        Terminal &terminal = terminals[t];
        const QHostAddress address(QStringLiteral("127.0.0.%1").arg(t + 2));
        terminal.replies->listen(address, service.port());
        QObject::connect(terminal.replies.get(), &QTcpServer::newConnection, [&terminal, &clock] {
            while (QTcpSocket *socket = terminal.replies->nextPendingConnection()) {
                // A terminal counts as answered when the service closes its reply connection.
                QObject::connect(socket, &QTcpSocket::disconnected, [socket, &terminal, &clock] {
                    terminal.answered = true;
                    terminal.latency = clock.elapsed() - terminal.sentAt;
                    socket->deleteLater();
                });
            }
        });
    }
    // Collects every terminal's latency over all rounds.
    std::vector<qint64> latencies;
    for (auto _ : state) {
        state.PauseTiming();
        Database db = Database::main();
        db.exec(QStringLiteral("delete from xsmx where Checkout=0"));
        db.exec(QStringLiteral("delete from t1"));
        // Desk n gets bill n padded to four digits plus "301", so desk 1 uses kBill.
        for (int t = 0; t < count; ++t)
            occupyDesk(QString::number(t + 1).rightJustified(4, QLatin1Char('0')),
                       QString::number(t + 1).rightJustified(4, QLatin1Char('0')) + "301", 301);
        // The senders are kept until the round ends, so no socket is destroyed while its bytes are
        // still going out.
        std::vector<std::unique_ptr<QTcpSocket>> senders;
        state.ResumeTiming();
        for (int t = 0; t < count; ++t) {
            Terminal &terminal = terminals[t];
            terminal.answered = false;
            terminal.sentAt = clock.elapsed();
            const QString desk = QString::number(t + 1).rightJustified(4, QLatin1Char('0'));
            // Terminal numbers match the pda rows from prepareMenu.
            const QString number = QString::number(t + 1).rightJustified(3, QLatin1Char('0'));
            QByteArray bytes;
            // Each line is GBK-encoded and ends in CRLF. The extra CRLF after the last line ends
            // the request.
            for (const QString &line : order(desk, number))
                bytes += toGbk(line) + "\r\n";
            auto socket = std::make_unique<QTcpSocket>();
            // Sends from the terminal's own address, where its reply server listens.
            socket->bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(t + 2)));
            socket->connectToHost(QHostAddress::LocalHost, service.port());
            socket->write(bytes + "\r\n");
            // Qt closes only after the pending bytes are written.
            socket->disconnectFromHost();
            senders.push_back(std::move(socket));
        }
        QElapsedTimer waited;
        waited.start();
        auto allAnswered = [&] {
            for (const Terminal &t : terminals)
                if (!t.answered)
                    return false;
            return true;
        };
        // Sending, serving and replies all run on this event loop, in 5 ms slices for up to 30
        // seconds.
        while (!allAnswered() && waited.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!allAnswered()) {
            state.SkipWithError("a terminal got no reply");
            return;
        }
        for (const Terminal &t : terminals)
            latencies.push_back(t.latency);
    }
    // kIsRate divides the replies counted by the run's elapsed time.
    state.counters["requests/s"]
        = benchmark::Counter(double(latencies.size()), benchmark::Counter::kIsRate);
    // Median and 99th percentile in milliseconds over all rounds and terminals.
    state.counters["reply_p50_ms"] = double(percentile(latencies, 50));
    state.counters["reply_p99_ms"] = double(percentile(latencies, 99));
}

} // namespace

int main(int argc, char **argv)
{
    // The sockets and the service need the application's event loop.
    QCoreApplication app(argc, argv);
    SaleHistory history;
    g_history = &history;
    prepareMenu();
    benchmark::RegisterBenchmark("terminal/DC 30 lines", terminalOrder30)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("raw/DC 30 lines", rawOrder30)->Unit(benchmark::kMillisecond);
    // Fixed iteration counts, and wall-clock time because the work happens in the event loop and
    // service rather than on the measured thread alone.
    benchmark::RegisterBenchmark("terminal/1 terminal ordering", terminalsOrdering)
        ->Arg(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(100);
    benchmark::RegisterBenchmark("terminal/40 terminals ordering at once", terminalsOrdering)
        ->Arg(kTerminals)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(5);
    // Runs after registration, so command-line filters see all four benchmarks.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
