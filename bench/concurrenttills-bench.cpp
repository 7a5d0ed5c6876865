// Twenty tills on one PostgreSQL server, each a process of its own as in a restaurant, each
// running the dine-in road on a desk of its own: open the desk, order ten dishes of a menu of
// 300 one touch at a time, send them to the kitchen, settle in cash (the desk freed at once).
// Reports the median and p99 of each action with the CPU milliseconds it took on the till and
// on the server (its connection's backend, read from /proc: the server on this machine) and its
// round trips (counted by one more till after the run, so the relay slows no timed till); the
// same per bill, so machines of other speeds compare; the road's bills per second and what the
// server's connections waited on (pg_stat_activity sampled every 10 ms while the tills run,
// with the statements that waited for a row lock); afterwards checks that every bill is
// settled with exactly its lines, its money and one daily serial of its own.
//
// Beside the tills, two more processes each run a till's terminal service with terminals on
// loopback addresses of their own: each terminal opens a desk of its own (KT) and orders three
// dishes at a time (DC), the next order once the reply is in, until the tills are done. Reports
// the terminals' orders per second and their reply times (median, p99), and checks that every
// order answered as taken is stored once.
//
// Needs TILL_TEST_PG (as the tests). TILL_BENCH_TILLS (20), TILL_BENCH_BILLS (bills per till,
// 100) and TILL_BENCH_TERMINALS (40, shared by the two services; 0 runs the tills alone) size
// the run. The tills go flat out, each action as soon as the last is done; TILL_BENCH_RATE
// (bills per second over all tills) paces them instead, as cashiers would: each till spreads
// its actions evenly over its share of the rate, starting late by its place among the tills,
// and catches up without pausing when it falls behind.
//
// TILL_BENCH_RAW set, each till orders, sends and settles straight through libpq with the same
// statements in the same round trips (RawTill), on a second connection; it opens through the
// till as before. The difference is what the till's own work costs the road.
#include "benchbills.h"
#include "rawtill.h"
#include "roundtrips.h"
#include "salehistory.h"

#include <frontdesk/checkout/checkoutsettlement.h>
#include <frontdesk/main/deskroom.h>
#include <frontdesk/tables/billscreen.h>
#include <frontdesk/tables/opentable.h>
#include <frontdesk/tables/sendorder.h>
#include <frontdesk/terminal/terminalservice.h>

#include <tests/support/terminallines.h>
#include <tests/support/testdatabase.h>

#include <common/GlobalVal.h>
#include <common/tillschema.h>
#include <platform/db/schema.h>
#include <platform/text/gbk.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QProcess>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include <ctime>

namespace {

constexpr int kDishes = 10;
constexpr int kMenu = 300;
constexpr int kServices = 2;
constexpr int kTerminalDishes = 3;
// "first" is the bill's first order again (it gives the bill its daily serial). "cold" is every
// action of a till's first bill, apart: its connection prepares each statement on the server then,
// once a day at a real till, and those would otherwise be the whole of each row's p99.
const QStringList kActions {QStringLiteral("open"),   QStringLiteral("order"),
                            QStringLiteral("first"),  QStringLiteral("send"),
                            QStringLiteral("settle"), QStringLiteral("cold")};

int envInt(const char *name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok && v > 0 ? v : fallback;
}

QString deskOf(int till)
{
    return QStringLiteral("%1").arg(till + 1, 4, 10, QLatin1Char('0'));
}

// Terminal t of the run (0-based over both services): its desk, number and address.
QString terminalDesk(int t)
{
    return QStringLiteral("%1").arg(t + 101, 4, 10, QLatin1Char('0'));
}

QString terminalNo(int t)
{
    return QStringLiteral("%1").arg(t + 1, 3, 10, QLatin1Char('0'));
}

QHostAddress terminalAddress(int t)
{
    return QHostAddress(
        QStringLiteral("127.0.%1.%2").arg(t % kServices + 10).arg(t / kServices + 2));
}

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

qint64 processCpuNs()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The CPU time the server has spent on a connection so far: its backend process's time on the
// CPU, in nanoseconds; 0 when the server runs on another machine.
qint64 backendCpuNs(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/schedstat").arg(pid));
    if (pid <= 0 || !file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().split(' ').value(0).toLongLong();
}

// ---- one till (a child process) ------------------------------------------------------------

// Each action's sample line: the action, its wall, the till's and its server connection's CPU
// nanoseconds, and, when the till talks through a round-trip counter, its round trips.
int runTill(int till, const DbConfig &config, int bills, qint64 periodNs, const QString &out,
            bool countTrips)
{
    // Only a till of its own counts round trips: the relay's hop would slow the timed tills.
    std::unique_ptr<RoundTripCounter> trips;
    if (countTrips)
        trips = std::make_unique<RoundTripCounter>(config);
    Database::setMainConfig(trips ? trips->config() : config);
    Database db = Database::main();
    const qint64 backend = db.scalar(QStringLiteral("select pg_backend_pid()")).toLongLong();
    // The raw till gives its serials on a connection of its own, as the till does.
    std::unique_ptr<RawPostgres> raw;
    std::unique_ptr<RawPostgres> rawSide;
    qint64 rawBackend = 0;
    if (qEnvironmentVariableIsSet("TILL_BENCH_RAW")) {
        raw = std::make_unique<RawPostgres>(trips ? trips->config() : config);
        rawSide = std::make_unique<RawPostgres>(trips ? trips->config() : config);
        rawBackend = raw->scalar("select pg_backend_pid()").toLongLong();
    }
    const auto serverCpuNs = [&] { return backendCpuNs(backend) + backendCpuNs(rawBackend); };
    GstrMachineNo = QStringLiteral("%1").arg(till + 1, 3, 10, QLatin1Char('0'));
    GstrCashierNo = QStringLiteral("0009");
    GstrCashierName = QStringLiteral("收银");
    GintXtcsIsKitchenPrint = 1;
    GintXtcsKitchenMode = 0;
    GintXtcsPrintMemuCopy = 0;
    GintXtcsAccurate = 3;
    GintXtcsCalculationMethod = 0;
    const QString desk = deskOf(till);

    QFile file(out);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return 2;
    QTextStream samples(&file);
    bool cold = true;
    const auto timed = [&](const char *action, auto &&work, const char *also = nullptr) {
        const int tripsBefore = trips ? trips->trips() : 0;
        const qint64 serverBefore = serverCpuNs();
        const qint64 cpuBefore = processCpuNs();
        const qint64 start = nowNs();
        work();
        const qint64 ns = nowNs() - start;
        const qint64 cpu = processCpuNs() - cpuBefore;
        const qint64 server = serverCpuNs() - serverBefore;
        const int roundTrips = trips ? trips->trips() - tripsBefore : 0;
        const auto line = [&](const char *name) {
            samples << name << ' ' << ns << ' ' << cpu << ' ' << server << ' ' << roundTrips
                    << '\n';
        };
        if (cold) {
            line("cold");
            return;
        }
        line(action);
        if (also)
            line(also);
    };

    samples << "start " << QDateTime::currentMSecsSinceEpoch() << '\n';
    // Action k of bill b is due k/13 of the period into the bill's own period.
    constexpr int kActionsPerBill = kDishes + 3;
    const qint64 paceStart = nowNs() + periodNs * till / envInt("TILL_BENCH_TILLS", 20);
    const auto due = [&](int b, int k) {
        if (periodNs <= 0)
            return;
        const qint64 at = paceStart + periodNs * b + periodNs * k / kActionsPerBill;
        const qint64 wait = at - nowNs();
        if (wait > 0)
            std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
    };
    for (int b = 0; b < bills; ++b) {
        cold = b == 0;
        TLstvData d;
        d.strSerialNumber = desk;
        DeskRoom(db).reload(&d);
        OpenTableInput input;
        input.guestNumberText = QStringLiteral("2");
        input.startTime
            = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        QString refusal;
        due(b, 0);
        timed("open", [&] { refusal = OpenTable::open(db, d, input); });
        if (!refusal.isEmpty()) {
            std::fprintf(stderr, "till %d: open refused: %s\n", till, qPrintable(refusal));
            return 3;
        }

        GstrBillOddNumbers = d.strOddNumbers;
        GintBillWaterNo = d.intWaterNo;
        GstrBillDeskNo = desk;
        GstrBillDeskName = d.strDeskName;
        GstrBillStartTime = d.strStartTime;
        const BillOrdering::Opening opening = BillOrdering::openBill(db, d);
        OrderRequest request;
        request.desk = desk;
        request.bill = d.strOddNumbers;
        request.quantityText = QStringLiteral("1");
        request.orderTimes = opening.orderTimes;
        request.orderTime = opening.orderTime;
        for (int i = 0; i < kDishes; ++i) {
            OrderOutcome outcome;
            // Across the menu, as guests order: every till on every dish's stock row at once
            // only when the menu has one dish.
            const int dish = (till * 37 + b * 11 + i * 7) % kMenu;
            due(b, 1 + i);
            timed(
                "order",
                [&] {
                    if (raw)
                        outcome.serial = RawTill::touch(*raw, desk, d.strOddNumbers,
                                                        QString::number(2001 + dish), benchToday(),
                                                        benchNow(), rawSide.get());
                    else
                        outcome
                            = BillOrdering::orderDish(db, request, QString::number(2001 + dish));
                },
                i == 0 ? "first" : nullptr);
            if (!outcome.ok()) {
                std::fprintf(stderr, "till %d: order refused: %s\n", till,
                             qPrintable(outcome.refusal));
                return 3;
            }
        }
        due(b, kDishes + 1);
        timed("send", [&] {
            if (raw)
                RawTill::send(*raw, d.strOddNumbers, d.strOddNumbers + QStringLiteral("s"),
                              GstrMachineNo, benchNow());
            else
                SendOrder::send(d.strOddNumbers, desk);
        });

        CheckoutBill bill;
        bill.oddNumbers = d.strOddNumbers;
        bill.deskNo = desk;
        bill.startTime = d.strStartTime;
        SettlementSettings settings;
        settings.clearDesk = true;
        settings.slipCopies = 1;
        settings.cashierNo = GstrCashierNo;
        settings.machineNo = GstrMachineNo;
        SettlementResult result;
        due(b, kDishes + 2);
        timed("settle", [&] {
            if (raw)
                RawTill::settle(*raw, d.strOddNumbers, desk, benchNow(),
                                d.strOddNumbers + QStringLiteral("p"));
            else
                result
                    = CheckoutSettlement(bill, settings).settle(QStringLiteral("现金"), QString());
        });
        if (!raw && (!result.settled() || result.linesClosed != kDishes)) {
            std::fprintf(stderr, "till %d: not settled: %s\n", till, qPrintable(result.refusal));
            return 3;
        }
    }
    samples << "end " << QDateTime::currentMSecsSinceEpoch() << '\n';
    return 0;
}

// ---- one terminal service with its terminals (a child process) -----------------------------

/** A terminal: sends from its address and takes its reply on the service's port there. */
struct BenchTerminal
{
    int index = 0;
    std::unique_ptr<QTcpServer> replies;
    QByteArray received;
    qint64 sentAt = 0;
    bool opened = false;
    int orders = 0;
};

int runTerminals(int service, int terminals, const DbConfig &config, const QString &stopFile,
                 const QString &out)
{
    Database::setMainConfig(config);
    GstrMachineNo = QStringLiteral("%1").arg(service + 31, 3, 10, QLatin1Char('0'));
    GstrCashierNo = QStringLiteral("0009");
    GstrCashierName = QStringLiteral("收银");
    GintXtcsIsKitchenPrint = 1;
    GintXtcsKitchenMode = 0;
    GintXtcsPrintMemuCopy = 0;
    GintXtcsAccurate = 3;
    TempProgramFolder folder;
    TerminalService::Settings settings;
    settings.listenAddress = QHostAddress::LocalHost;
    settings.machineNo = GstrMachineNo;
    settings.machine = service + 31;
    settings.programDir = folder.path();
    TerminalService terminalService(settings);
    QString error;
    if (!terminalService.start(&error)) {
        std::fprintf(stderr, "terminal service %d not started: %s\n", service, qPrintable(error));
        return 2;
    }
    const quint16 port = terminalService.port();

    QFile file(out);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return 2;
    QTextStream samples(&file);
    int failed = 0;
    bool stopping = false;
    std::vector<std::unique_ptr<BenchTerminal>> mine;
    const auto send = [port](BenchTerminal &t, const QStringList &lines) {
        QByteArray bytes;
        for (const QString &line : lines)
            bytes += toGbk(line) + "\r\n";
        auto *socket = new QTcpSocket;
        // Reusable: the closed sockets it leaves for a minute must not keep a later run's
        // terminal from listening at its address on a service port that happens to match.
        socket->bind(terminalAddress(t.index), 0, QAbstractSocket::ReuseAddressHint);
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        socket->connectToHost(QHostAddress::LocalHost, port);
        socket->write(bytes + "\r\n");
        socket->disconnectFromHost();
        t.sentAt = nowNs();
    };
    const auto order = [&send](BenchTerminal &t) {
        QStringList lines {head(QStringLiteral("DC"), terminalNo(t.index)),
                           at({{1, terminalDesk(t.index)}})};
        for (int i = 0; i < kTerminalDishes; ++i)
            lines << dish(QString::number(12001 + (t.index * 13 + t.orders * 7 + i) % kMenu),
                          QStringLiteral("1"));
        send(t, lines);
    };
    samples << "start " << QDateTime::currentMSecsSinceEpoch() << '\n';
    for (int t = service; t < terminals; t += kServices) {
        auto terminal = std::make_unique<BenchTerminal>();
        terminal->index = t;
        terminal->replies = std::make_unique<QTcpServer>();
        if (!terminal->replies->listen(terminalAddress(t), port)) {
            std::fprintf(stderr, "terminal %d not listening: %s\n", t,
                         qPrintable(terminal->replies->errorString()));
            return 4;
        }
        BenchTerminal *bt = terminal.get();
        QObject::connect(bt->replies.get(), &QTcpServer::newConnection, [&, bt] {
            while (QTcpSocket *socket = bt->replies->nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead,
                                 [socket, bt] { bt->received += socket->readAll(); });
                QObject::connect(socket, &QTcpSocket::disconnected, [&, socket, bt] {
                    bt->received += socket->readAll();
                    socket->deleteLater();
                    const QString reply = fromGbk(bt->received);
                    bt->received.clear();
                    if (!bt->opened) {
                        bt->opened = true;
                        if (!reply.contains(QStringLiteral("开台成功"))) {
                            std::fprintf(stderr, "terminal %d not opened: %s\n", bt->index,
                                         qPrintable(reply));
                            ++failed;
                        }
                    } else {
                        const bool taken
                            = reply.contains(QStringLiteral("点菜成功 ") + terminalDesk(bt->index))
                            && !reply.contains(QStringLiteral("无此菜品号"))
                            && !reply.contains(QStringLiteral("已经估清"));
                        samples << "reply " << (nowNs() - bt->sentAt) << ' ' << (taken ? 1 : 0)
                                << '\n';
                        ++bt->orders;
                    }
                    if (!stopping)
                        order(*bt);
                });
            }
        });
        send(*bt,
             {head(QStringLiteral("KT"), terminalNo(t)),
              at({{1, terminalDesk(t)}, {6, QStringLiteral("2")}, {9, QStringLiteral("0005")}})});
        mine.push_back(std::move(terminal));
    }
    // The loop sleeps until something comes: polling, it took most of a core from the tills
    // and the server, which real terminals never do. The timer wakes it for the stop file.
    QTimer lookForStop;
    lookForStop.start(20);
    QElapsedTimer drain;
    while (!stopping || (drain.isValid() && drain.elapsed() < 5000)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (!stopping && QFile::exists(stopFile)) {
            stopping = true;
            samples << "end " << QDateTime::currentMSecsSinceEpoch() << '\n';
            drain.start();
        }
    }
    return failed == 0 ? 0 : 3;
}

// ---- the restaurant (the benchmark process) ------------------------------------------------

double percentile(std::vector<qint64> &v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * (v.size() - 1) + 0.5));
    return v[i] / 1e6;
}

// The CPU and round trips of one action, summed over its samples.
struct Costs
{
    int count = 0;
    double tillCpuNs = 0;
    double serverCpuNs = 0;
    double trips = 0;

    double perAction(double sum) const { return count ? sum / count : 0; }
};

// A till's sample file: each action's times and costs, and the till's start and end.
void readSamples(const QString &path, QHash<QString, std::vector<qint64>> *times,
                 QHash<QString, Costs> *costs, qint64 *firstStart, qint64 *lastEnd)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly | QIODevice::Text);
    QTextStream in(&file);
    QString line;
    while (in.readLineInto(&line)) {
        const QStringList f = line.split(QLatin1Char(' '));
        const QString &action = f.at(0);
        const qint64 value = f.value(1).toLongLong();
        if (action == QLatin1String("start")) {
            *firstStart = std::min(*firstStart, value);
        } else if (action == QLatin1String("end")) {
            *lastEnd = std::max(*lastEnd, value);
        } else {
            if (times)
                (*times)[action].push_back(value);
            Costs &c = (*costs)[action];
            ++c.count;
            c.tillCpuNs += f.value(2).toDouble();
            c.serverCpuNs += f.value(3).toDouble();
            c.trips += f.value(4).toDouble();
        }
    }
}

void prepareRestaurant(Database db, int tills, int terminals)
{
    applySchema(db, TillSchema());
    // A year of settled lines, so every look-up walks a real table.
    db.exec(QStringLiteral(
        "insert into xsmx (OddNumbers, WaterNo, StartTime, SerialNumber, DeskName, ProductNo, "
        "ProductName, Price, Number, Money, PaidIn, Flag, Checkout, IsOrder, bz9) "
        "select 'H' || lpad((g % 500 + 1)::text, 4, '0') || (g / 5000 + 1)::text, g / 5000 + 1, "
        "to_char(date '2024-01-01' + g / 500, 'YYYY-MM-DD') || ' 12:00:00', "
        "lpad((g % 500 + 1001)::text, 4, '0'), '桌', (1000 + g % 300)::text, '菜品', 20, 1, 20, "
        "20, '点菜', 1, 1, lpad((g % 400 + 1)::text, 5, '0') from generate_series(0, 199999) g"));
    prepareBenchDesk(deskOf(0), QStringLiteral("x"), 0);
    db.exec(QStringLiteral("delete from sp"));
    db.exec(
        QStringLiteral("insert into sp (ProductNo, ProductName, Unit, Price, Stock, LargeClass, "
                       "KitchenPrinting, Flag) select (2001 + g)::text, '菜品' || g, '份', 20, "
                       "1000000, '热菜', '热菜', '菜品' from generate_series(0, ?) g"),
        {kMenu - 1});
    // The terminals send five-digit dish numbers.
    db.exec(
        QStringLiteral("insert into sp (ProductNo, ProductName, Unit, Price, Stock, LargeClass, "
                       "KitchenPrinting, Flag) select (12001 + g)::text, '菜品' || g, '份', 20, "
                       "1000000, '热菜', '热菜', '菜品' from generate_series(0, ?) g"),
        {kMenu - 1});
    for (int t = 0; t < tills; ++t) {
        const QString desk = deskOf(t);
        db.exec(QStringLiteral("delete from zzgl where SerialNumber=?"), {desk});
        db.exec(QStringLiteral("insert into zzgl (SerialNumber, DeskName, Class, Flag, Status, "
                               "OddNumbers, GuestNumber, StartTime, WaterNo, Conflict) values "
                               "(?, ?, '大厅', 0, '空闲', '', 0, '', 0, 0)"),
                {desk, QStringLiteral("桌") + desk});
        db.exec(QStringLiteral("delete from zzdyj where DeskNo=?"), {desk});
        for (const QString &kind : {QStringLiteral("结账单"), QStringLiteral("预结单")})
            db.exec(QStringLiteral("insert into zzdyj (DeskNo, Bill, Printer, width) values "
                                   "(?, ?, ?, '80')"),
                    {desk, kind, QStringLiteral("收银")});
    }
    db.exec(QStringLiteral("insert into fwy (JobNo, UserName) values ('0005', '小张')"));
    for (int t = 0; t < terminals; ++t) {
        const QString desk = terminalDesk(t);
        db.exec(QStringLiteral("delete from zzgl where SerialNumber=?"), {desk});
        db.exec(QStringLiteral("insert into zzgl (SerialNumber, DeskName, Class, Flag, Status, "
                               "OddNumbers, GuestNumber, StartTime, WaterNo, Conflict) values "
                               "(?, ?, '大厅', 0, '空闲', '', 0, '', 0, 0)"),
                {desk, QStringLiteral("桌") + desk});
        db.exec(QStringLiteral("insert into pda (OrderMachineNo, ServicerNo, ServicerName) "
                               "values (?, '0005', '小张')"),
                {terminalNo(t)});
    }
    db.exec(QStringLiteral("analyze"));
}

// What the server's other connections were doing, sampled.
struct Waits
{
    int samples = 0;
    double activeSum = 0;
    QMap<QString, double> events; // wait event -> connections waiting, summed over samples
    QMap<QString, double> lockedOn; // statement waiting for a lock -> the same

    void sample(Database db)
    {
        ++samples;
        db.select(QStringLiteral("select coalesce(wait_event_type || ':' || wait_event, 'CPU'), "
                                 "count(*) from pg_stat_activity where state='active' and "
                                 "pid<>pg_backend_pid() and datname=current_database() and "
                                 "backend_type='client backend' group by 1"),
                  {}, [this](QSqlQuery &q) {
                      while (q.next()) {
                          events[q.value(0).toString()] += q.value(1).toDouble();
                          activeSum += q.value(1).toDouble();
                      }
                  });
        db.select(
            QStringLiteral("select left(regexp_replace(query, '\\s+', ' ', 'g'), 70), "
                           "count(*) from pg_stat_activity where state='active' and "
                           "wait_event_type='Lock' and datname=current_database() group by 1"),
            {}, [this](QSqlQuery &q) {
                while (q.next())
                    lockedOn[q.value(0).toString()] += q.value(1).toDouble();
            });
    }
};

void twentyTillsDineInRoad(benchmark::State &state)
{
    const int tills = envInt("TILL_BENCH_TILLS", 20);
    const int bills = envInt("TILL_BENCH_BILLS", 100);
    const double rate = qEnvironmentVariable("TILL_BENCH_RATE").toDouble();
    const qint64 periodNs = rate > 0 ? qint64(tills / rate * 1e9) : 0;
    const int terminals = qEnvironmentVariableIsSet("TILL_BENCH_TERMINALS")
        ? qEnvironmentVariableIntValue("TILL_BENCH_TERMINALS")
        : 40;
    TempProgramFolder folder;
    TestDatabase database(TestEngine::Postgres, folder.path());
    if (!database.available()) {
        state.SkipWithError("PostgreSQL not available (set TILL_TEST_PG)");
        return;
    }
    Database::setMainConfig(database.config());
    Database db = database.db();
    prepareRestaurant(db, tills, terminals);

    for (auto _ : state) {
        std::vector<std::unique_ptr<QProcess>> processes;
        QElapsedTimer wall;
        wall.start();
        for (int t = 0; t < tills; ++t) {
            auto p = std::make_unique<QProcess>();
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p->start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--till"), QString::number(t), QStringLiteral("--database"),
                      database.config().database, QStringLiteral("--schema"),
                      database.config().schema, QStringLiteral("--bills"), QString::number(bills),
                      QStringLiteral("--period-ns"), QString::number(periodNs),
                      QStringLiteral("--out"), folder.file(QStringLiteral("till%1.txt").arg(t))});
            processes.push_back(std::move(p));
        }
        const QString stopFile = folder.file(QStringLiteral("stop"));
        std::vector<std::unique_ptr<QProcess>> services;
        for (int s = 0; terminals > 0 && s < kServices; ++s) {
            auto p = std::make_unique<QProcess>();
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p->start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--terminals"), QString::number(s), QStringLiteral("--count"),
                      QString::number(terminals), QStringLiteral("--database"),
                      database.config().database, QStringLiteral("--schema"),
                      database.config().schema, QStringLiteral("--stop"), stopFile,
                      QStringLiteral("--out"),
                      folder.file(QStringLiteral("service%1.txt").arg(s))});
            services.push_back(std::move(p));
        }
        Waits waits;
        const auto running = [](const std::vector<std::unique_ptr<QProcess>> &list) {
            return std::any_of(list.begin(), list.end(),
                               [](const auto &p) { return p->state() != QProcess::NotRunning; });
        };
        while (running(processes)) {
            waits.sample(db);
            for (auto &p : processes)
                p->waitForFinished(1);
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const double wallSeconds = wall.nsecsElapsed() / 1e9;
        QFile(stopFile).open(QIODevice::WriteOnly);
        for (auto &p : services)
            p->waitForFinished(30000);
        for (auto &p : processes) {
            if (p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0) {
                state.SkipWithError("a till stopped");
                return;
            }
        }
        for (auto &p : services) {
            if (p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0) {
                std::printf("terminal service: %s, exit code %d\n",
                            p->exitStatus() == QProcess::NormalExit ? "ended" : "crashed",
                            p->exitCode());
                state.SkipWithError("a terminal service stopped or a terminal could not open");
                return;
            }
        }

        QHash<QString, std::vector<qint64>> times;
        QHash<QString, Costs> costs;
        qint64 firstStart = std::numeric_limits<qint64>::max();
        qint64 lastEnd = 0;
        for (int t = 0; t < tills; ++t) {
            readSamples(folder.file(QStringLiteral("till%1.txt").arg(t)), &times, &costs,
                        &firstStart, &lastEnd);
        }
        const double roadSeconds = (lastEnd - firstStart) / 1e3;
        state.SetIterationTime(roadSeconds);

        std::vector<qint64> replies;
        int taken = 0;
        qint64 terminalsStart = std::numeric_limits<qint64>::max();
        qint64 terminalsEnd = 0;
        for (int s = 0; terminals > 0 && s < kServices; ++s) {
            QFile file(folder.file(QStringLiteral("service%1.txt").arg(s)));
            file.open(QIODevice::ReadOnly | QIODevice::Text);
            QTextStream in(&file);
            QString line;
            while (in.readLineInto(&line)) {
                const QStringList f = line.split(QLatin1Char(' '));
                if (f.value(0) == QLatin1String("start"))
                    terminalsStart = std::min(terminalsStart, f.value(1).toLongLong());
                else if (f.value(0) == QLatin1String("end"))
                    terminalsEnd = std::max(terminalsEnd, f.value(1).toLongLong());
                else if (f.value(0) == QLatin1String("reply")) {
                    replies.push_back(f.value(1).toLongLong());
                    taken += f.value(2).toInt();
                }
            }
        }

        // Nothing lost or doubled. The tills' desks are 0001-0020, the terminals' 0101 on.
        const int expectedBills = tills * bills;
        const auto number
            = [&db](const char *sql) { return db.scalar(QString::fromUtf8(sql)).toDouble(); };
        const struct
        {
            const char *what;
            double found;
            double expected;
        } checks[] = {
            {"settled till lines",
             number("select count(*) from xsmx where Checkout=1 and OddNumbers not like 'H%' "
                    "and SerialNumber<'0100'"),
             double(expectedBills) * kDishes},
            {"open till lines",
             number("select count(*) from xsmx where Checkout=0 and SerialNumber<'0100'"), 0},
            {"till bills",
             number("select count(distinct OddNumbers) from xsmx where OddNumbers not like 'H%' "
                    "and SerialNumber<'0100'"),
             double(expectedBills)},
            {"till lines' money",
             number("select sum(PaidIn) from xsmx where OddNumbers not like 'H%' and "
                    "SerialNumber<'0100'"),
             expectedBills * kDishes * 20.0},
            {"payments", number("select sum(PaymentMoney) from fkd"),
             expectedBills * kDishes * 20.0},
            // One serial per bill, of tills and terminals alike, none shared.
            {"serials",
             number("select count(distinct bz9) from xsmx where OddNumbers not like 'H%'"),
             number("select count(distinct OddNumbers) from xsmx where OddNumbers not like "
                    "'H%'")},
            {"bills with more than one serial",
             number("select count(*) from (select OddNumbers from xsmx where OddNumbers not "
                    "like 'H%' group by OddNumbers having count(distinct bz9)<>1) t"),
             0},
            {"till desks left held or open",
             number("select count(*) from zzgl where SerialNumber<'0100' and (Flag<>0 or "
                    "Conflict<>0)"),
             0},
            // Every order a terminal heard as taken is stored once, and no other.
            {"terminal lines",
             number("select count(*) from xsmx where SerialNumber>='0100' and SerialNumber<'1000'"),
             double(taken) * kTerminalDishes},
            {"terminal orders",
             number("select count(distinct bs2) from xsmx where SerialNumber>='0100' and "
                    "SerialNumber<'1000'"),
             double(taken)},
        };
        bool whole = true;
        for (const auto &c : checks) {
            if (c.found != c.expected) {
                whole = false;
                std::printf("check failed: %s: %.2f, expected %.2f\n", c.what, c.found, c.expected);
            }
        }
        if (!whole)
            state.SkipWithError("bills lost, doubled or left open");

        std::printf("\n%d tills x %d bills on one PostgreSQL server: %.1f bills/s over %.2f s "
                    "(%.2f s with start-up)",
                    tills, bills, expectedBills / roadSeconds, roadSeconds, wallSeconds);
        if (rate > 0)
            std::printf(", paced at %.1f bills/s", rate);
        std::printf("\n");
        // The round trips of each action, from one more till on the first desk that talks to the
        // server through a counter: two bills, the first of them cold.
        QHash<QString, Costs> trips;
        {
            QProcess p;
            p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--till"), QStringLiteral("0"), QStringLiteral("--database"),
                     database.config().database, QStringLiteral("--schema"),
                     database.config().schema, QStringLiteral("--bills"), QStringLiteral("2"),
                     QStringLiteral("--period-ns"), QStringLiteral("0"), QStringLiteral("--out"),
                     folder.file(QStringLiteral("trips.txt")), QStringLiteral("--trips")});
            p.waitForFinished(120000);
            qint64 unused1 = 0;
            qint64 unused2 = 0;
            readSamples(folder.file(QStringLiteral("trips.txt")), nullptr, &trips, &unused1,
                        &unused2);
        }

        // CPU per action is the mean over its samples; a bill is one open, the orders, a send
        // and a settlement. The server's CPU is its connection's backend process (0 when the
        // server is on another machine).
        const int warmBills = tills * (bills - 1);
        std::printf("%-8s %8s %10s %10s %10s %12s %14s %7s\n", "action", "count", "p50 ms",
                    "p99 ms", "max ms", "till cpu ms", "server cpu ms", "trips");
        Costs bill;
        double billTrips = 0;
        for (const QString &action : kActions) {
            std::vector<qint64> &v = times[action];
            const size_t n = v.size();
            const double p50 = percentile(v, 0.5);
            const double p99 = percentile(v, 0.99);
            const double max = v.empty() ? 0 : v.back() / 1e6;
            const Costs &c = costs[action];
            const Costs &t = trips[action];
            std::printf("%-8s %8zu %10.2f %10.2f %10.2f %12.3f %14.3f %7.1f\n", qPrintable(action),
                        n, p50, p99, max, c.perAction(c.tillCpuNs) / 1e6,
                        c.perAction(c.serverCpuNs) / 1e6, t.perAction(t.trips));
            state.counters[(action + QStringLiteral("_p50_ms")).toStdString()] = p50;
            state.counters[(action + QStringLiteral("_p99_ms")).toStdString()] = p99;
            if (action != QLatin1String("first") && action != QLatin1String("cold")) {
                bill.tillCpuNs += c.tillCpuNs;
                bill.serverCpuNs += c.serverCpuNs;
                billTrips += t.trips;
            }
        }
        const double tillCpuPerBill = warmBills > 0 ? bill.tillCpuNs / warmBills / 1e6 : 0;
        const double serverCpuPerBill = warmBills > 0 ? bill.serverCpuNs / warmBills / 1e6 : 0;
        std::printf("%-8s %8d %10s %10s %10s %12.3f %14.3f %7.0f\n", "per bill", warmBills, "", "",
                    "", tillCpuPerBill, serverCpuPerBill, billTrips);
        state.counters["till_cpu_ms_per_bill"] = tillCpuPerBill;
        state.counters["server_cpu_ms_per_bill"] = serverCpuPerBill;
        state.counters["trips_per_bill"] = billTrips;
        std::printf("server connections active per sample: %.1f; waiting on (per sample):\n",
                    waits.samples ? waits.activeSum / waits.samples : 0.0);
        for (auto it = waits.events.cbegin(); it != waits.events.cend(); ++it)
            std::printf("  %-32s %6.2f\n", qPrintable(it.key()), it.value() / waits.samples);
        // Qt's driver runs each statement as EXECUTE with its values, so each text is rare:
        // the most waited on, and how much the rest add up to.
        std::printf("statements waiting for a row lock (per sample):\n");
        QVector<QPair<double, QString>> locked;
        for (auto it = waits.lockedOn.cbegin(); it != waits.lockedOn.cend(); ++it)
            locked.append({it.value() / waits.samples, it.key()});
        std::sort(locked.begin(), locked.end(),
                  [](const auto &a, const auto &b) { return a.first > b.first; });
        constexpr int kShownLocks = 10;
        double rest = 0;
        for (int i = 0; i < locked.size(); ++i) {
            if (i < kShownLocks)
                std::printf("  %6.2f  %s\n", locked[i].first, qPrintable(locked[i].second));
            else
                rest += locked[i].first;
        }
        if (locked.size() > kShownLocks)
            std::printf("  %6.2f  %lld other statements\n", rest,
                        static_cast<long long>(locked.size() - kShownLocks));
        if (terminals > 0) {
            const double terminalSeconds = (terminalsEnd - terminalsStart) / 1e3;
            const size_t answered = replies.size();
            const double p50 = percentile(replies, 0.5);
            const double p99 = percentile(replies, 0.99);
            std::printf("%d terminals on %d services beside them: %zu orders of %d dishes "
                        "answered (%d taken), %.1f orders/s; reply p50 %.1f ms, p99 %.1f ms\n",
                        terminals, kServices, answered, kTerminalDishes, taken,
                        answered / terminalSeconds, p50, p99);
            state.counters["terminal_orders_per_s"] = answered / terminalSeconds;
            state.counters["terminal_reply_p50_ms"] = p50;
            state.counters["terminal_reply_p99_ms"] = p99;
        }
        state.counters["bills_per_s"] = expectedBills / roadSeconds;
        state.counters["checked"] = whole ? 1 : 0;
    }
}

} // namespace

BENCHMARK(twentyTillsDineInRoad)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int tillAt = args.indexOf(QStringLiteral("--till"));
    const int servicesAt = args.indexOf(QStringLiteral("--terminals"));
    if (tillAt >= 0 || servicesAt >= 0) {
        const auto arg = [&args](const char *name) {
            const int at = args.indexOf(QLatin1String(name));
            return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : QString();
        };
        // The restaurant's database as the tests name it: the run's own database and schema.
        DbConfig config;
        config.engine = DbConfig::Engine::Postgres;
        config.host = QStringLiteral("127.0.0.1");
        config.database = QStringLiteral("till_test");
        config.user = QStringLiteral("postgres");
        for (const QString &pair :
             qEnvironmentVariable("TILL_TEST_PG").split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QString key = pair.section(QLatin1Char('='), 0, 0);
            const QString value = pair.section(QLatin1Char('='), 1);
            if (key == QLatin1String("host"))
                config.host = value;
            else if (key == QLatin1String("port"))
                config.port = value.toInt();
            else if (key == QLatin1String("dbname"))
                config.database = value;
            else if (key == QLatin1String("user"))
                config.user = value;
            else if (key == QLatin1String("password"))
                config.password = value;
        }
        config.schema = arg("--schema");
        if (!arg("--database").isEmpty())
            config.database = arg("--database");
        if (servicesAt >= 0)
            return runTerminals(args.at(servicesAt + 1).toInt(), arg("--count").toInt(), config,
                                arg("--stop"), arg("--out"));
        return runTill(args.at(tillAt + 1).toInt(), config, arg("--bills").toInt(),
                       arg("--period-ns").toLongLong(), arg("--out"),
                       args.contains(QStringLiteral("--trips")));
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
