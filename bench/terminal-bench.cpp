// The ordering terminals' service on a till with a long history (the 1,000,000 settled sale
// lines of the shared generator): one 30-line order (flavours, a promotion, a set meal)
// interpreted, beside the raw statements it needs at least through SQLite's C API; and 1 or 40
// terminals ordering at once through real loopback sockets (requests per second and the time
// from sending to the reply, median and 99th percentile).
#include "rawengines.h"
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
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <memory>

namespace {

constexpr int kThisTill = 1;
constexpr int kDishLines = 30;
constexpr int kTerminals = 40;
const SaleHistory *g_history = nullptr;
const QString kDesk = QStringLiteral("0001");
const QString kBill = QStringLiteral("0001301");

QString dishNo(int i)
{
    return QString::number(10001 + i);
}

void prepareMenu()
{
    Database db = Database::main();
    DbTransaction tx(db);
    for (int i = 0; i < kDishLines; ++i)
        db.exec(QStringLiteral("insert into sp (ProductNo, ProductName, Unit, Price, Stock, "
                               "KitchenPrinting) values (?, ?, '份', 20, 1000, '厨房')"),
                {dishNo(i), QStringLiteral("菜品") + dishNo(i)});
    db.exec(QStringLiteral("insert into kw (SerialNumber, Names, AddPrice) values "
                           "('001', '加辣', 1), ('002', '少盐', 0)"));
    db.exec(QStringLiteral("insert into tc (PackageNo, PackageName, PackagePrice, IsDiscount) "
                           "values ('01', '双人套餐', 88, '否')"));
    db.exec(QStringLiteral("insert into tcnr (PackageNo, ProductNo, Number, SelectedFlag) values "
                           "('01', ?, 1, '1'), ('01', ?, 1, '1')"),
            {dishNo(28), dishNo(29)});
    db.exec(QStringLiteral("insert into cxd (CXdNo, StartDate, OverDate, StartTime, OverTime, "
                           "CXName, Flag) values ('CX1', '2000-01-01', '2099-12-31', '00:00:00', "
                           "'23:59:59', '限时打折', '正常')"));
    db.exec(QStringLiteral("insert into cxmx (CXNo, ProductNo, DiscountRate) values ('CX1', ?, 80)"),
            {dishNo(1)});
    db.exec(QStringLiteral("insert into fwy (JobNo, UserName, PrintBill, RetreatFood) values "
                           "('0005', '小张', 1, 1)"));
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

void clearOrder()
{
    Database db = Database::main();
    db.exec(QStringLiteral("delete from xsmx where Checkout=0"));
    occupyDesk(kDesk, kBill, 301);
}

void terminalOrder30(benchmark::State &state)
{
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

// What the order needs at least: the login and desk read, the claim, the round and serial,
// per line the dish, its flavours, promotion and set lookups and the insert, the release.
void rawOrder30(benchmark::State &state)
{
    RawSqlite raw(Database::main());
    const QString now = benchNow();
    const QString day = now.left(10);
    for (auto _ : state) {
        state.PauseTiming();
        clearOrder();
        state.ResumeTiming();
        raw.begin();
        benchmark::DoNotOptimize(raw.scalar(
            "select pda.ServicerNo from pda, fwy where pda.OrderMachineNo=? and "
            "pda.ServicerNo=fwy.JobNo",
            {QStringLiteral("001")}));
        benchmark::DoNotOptimize(
            raw.scalar("select WaterNo from zzgl where SerialNumber=?", {kDesk}));
        raw.exec("update zzgl set Conflict=1 where SerialNumber=? and Conflict=0", {kDesk});
        benchmark::DoNotOptimize(
            raw.scalar("select WaterNo, OddNumbers from zzgl where SerialNumber=?", {kDesk}));
        benchmark::DoNotOptimize(
            raw.scalar("select max(OrderTimes) from xsmx where OddNumbers=?", {kBill}));
        benchmark::DoNotOptimize(raw.scalar("select max(bz9) from xsmx where StartTime>=?", {day}));
        for (int i = 0; i < kDishLines; ++i) {
            double price = 0;
            raw.select("select Price from sp where ProductNo=?", {dishNo(i)},
                       [&price](sqlite3_stmt *q) { price = sqlite3_column_double(q, 0); });
            if (i % 3 == 0) {
                for (const char *code : {"001", "002"})
                    benchmark::DoNotOptimize(
                        raw.scalar("select AddPrice from kw where SerialNumber=?",
                                   {QString::fromLatin1(code)}));
            }
            benchmark::DoNotOptimize(
                raw.scalar("select cxmx.DiscountRate from cxd, cxmx where cxd.CXdNo=cxmx.CXNo "
                           "and cxmx.ProductNo=? and cxd.StartDate<=? and cxd.OverDate>=?",
                           {dishNo(i), day, day}));
            benchmark::DoNotOptimize(
                raw.scalar("select count(*) from gqsp where ProductNo=? and StartTime>=?",
                           {dishNo(i), day}));
            raw.exec("insert into xsmx (OddNumbers, WaterNo, SerialNumber, ProductNo, Price, "
                     "Number, Money, PaidIn, Flag, Checkout, OrderTime, bz9) values (?, 301, ?, "
                     "?, ?, 1, ?, ?, ?, 0, ?, '00001')",
                     {kBill, kDesk, dishNo(i), price, price, price, QStringLiteral("点菜"), now});
        }
        raw.exec("update zzgl set Conflict=0 where SerialNumber=? and Conflict=1", {kDesk});
        raw.commit();
    }
}

/** A terminal on its own loopback address: sends, and takes its reply on the till's port. */
struct Terminal
{
    std::unique_ptr<QTcpServer> replies = std::make_unique<QTcpServer>();
    bool answered = false;
    qint64 sentAt = 0;
    qint64 latency = 0;
};

qint64 percentile(std::vector<qint64> values, int p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, values.size() * size_t(p) / 100)];
}

void terminalsOrdering(benchmark::State &state)
{
    const int count = int(state.range(0));
    TerminalService::Settings settings;
    settings.listenAddress = QHostAddress::LocalHost;
    settings.machineNo = QStringLiteral("001");
    settings.machine = kThisTill;
    settings.programDir = QDir::tempPath() + QStringLiteral("/");
    TerminalService service(settings);
    if (!service.start()) {
        state.SkipWithError("no listener");
        return;
    }
    QElapsedTimer clock;
    clock.start();
    std::vector<Terminal> terminals(count);
    for (int t = 0; t < count; ++t) {
        Terminal &terminal = terminals[t];
        const QHostAddress address(QStringLiteral("127.0.0.%1").arg(t + 2));
        terminal.replies->listen(address, service.port());
        QObject::connect(terminal.replies.get(), &QTcpServer::newConnection, [&terminal, &clock] {
            while (QTcpSocket *socket = terminal.replies->nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::disconnected, [socket, &terminal, &clock] {
                    terminal.answered = true;
                    terminal.latency = clock.elapsed() - terminal.sentAt;
                    socket->deleteLater();
                });
            }
        });
    }
    std::vector<qint64> latencies;
    for (auto _ : state) {
        state.PauseTiming();
        Database db = Database::main();
        db.exec(QStringLiteral("delete from xsmx where Checkout=0"));
        db.exec(QStringLiteral("delete from t1"));
        for (int t = 0; t < count; ++t)
            occupyDesk(QString::number(t + 1).rightJustified(4, QLatin1Char('0')),
                       QString::number(t + 1).rightJustified(4, QLatin1Char('0')) + "301", 301);
        std::vector<std::unique_ptr<QTcpSocket>> senders;
        state.ResumeTiming();
        for (int t = 0; t < count; ++t) {
            Terminal &terminal = terminals[t];
            terminal.answered = false;
            terminal.sentAt = clock.elapsed();
            const QString desk = QString::number(t + 1).rightJustified(4, QLatin1Char('0'));
            const QString number = QString::number(t + 1).rightJustified(3, QLatin1Char('0'));
            QByteArray bytes;
            for (const QString &line : order(desk, number))
                bytes += toGbk(line) + "\r\n";
            auto socket = std::make_unique<QTcpSocket>();
            socket->bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(t + 2)));
            socket->connectToHost(QHostAddress::LocalHost, service.port());
            socket->write(bytes + "\r\n");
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
        while (!allAnswered() && waited.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!allAnswered()) {
            state.SkipWithError("a terminal got no reply");
            return;
        }
        for (const Terminal &t : terminals)
            latencies.push_back(t.latency);
    }
    state.counters["requests/s"] =
        benchmark::Counter(double(latencies.size()), benchmark::Counter::kIsRate);
    state.counters["reply_p50_ms"] = double(percentile(latencies, 50));
    state.counters["reply_p99_ms"] = double(percentile(latencies, 99));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    SaleHistory history;
    g_history = &history;
    prepareMenu();
    benchmark::RegisterBenchmark("terminal/DC 30 lines", terminalOrder30)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("raw/DC 30 lines", rawOrder30)->Unit(benchmark::kMillisecond);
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
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
