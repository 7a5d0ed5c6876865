// Twenty tills on one PostgreSQL server, each a process of its own as in a restaurant, each
// running the dine-in road on a desk of its own: open the desk, order ten dishes of a menu of
// 300 one touch at a time, send them to the kitchen, settle in cash (the desk freed at once).
// Reports the median and p99 of each action, the road's bills per second and what the
// server's connections waited on (pg_stat_activity sampled every 10 ms while the tills run,
// with the statements that waited for a row lock); afterwards checks that every bill is
// settled with exactly its lines, its money and one daily serial of its own.
//
// Needs TILL_TEST_PG (as the tests). TILL_BENCH_TILLS (20) and TILL_BENCH_BILLS (bills per
// till, 100) size the run. The ordering terminals are not part of it (see terminal-bench).
#include "benchbills.h"

#include <frontdesk/checkout/checkoutsettlement.h>
#include <frontdesk/main/deskroom.h>
#include <frontdesk/tables/billscreen.h>
#include <frontdesk/tables/opentable.h>
#include <frontdesk/tables/sendorder.h>

#include <tests/support/testdatabase.h>

#include <common/GlobalVal.h>
#include <common/tillschema.h>
#include <platform/db/schema.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QProcess>
#include <QSqlQuery>
#include <QTextStream>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kDishes = 10;
constexpr int kMenu = 300;
const QStringList kActions {QStringLiteral("open"), QStringLiteral("order"),
                            QStringLiteral("send"), QStringLiteral("settle")};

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

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// ---- one till (a child process) ------------------------------------------------------------

int runTill(int till, const DbConfig &config, int bills, const QString &out)
{
    Database::setMainConfig(config);
    Database db = Database::main();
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
    const auto timed = [&samples](const char *action, auto &&work) {
        const qint64 start = nowNs();
        work();
        samples << action << ' ' << (nowNs() - start) << '\n';
    };

    samples << "start " << QDateTime::currentMSecsSinceEpoch() << '\n';
    for (int b = 0; b < bills; ++b) {
        TLstvData d;
        d.strSerialNumber = desk;
        DeskRoom(db).reload(&d);
        OpenTableInput input;
        input.guestNumberText = QStringLiteral("2");
        input.startTime = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        QString refusal;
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
            timed("order", [&] {
                outcome = BillOrdering::orderDish(db, request, QString::number(2001 + dish));
            });
            if (!outcome.ok()) {
                std::fprintf(stderr, "till %d: order refused: %s\n", till,
                             qPrintable(outcome.refusal));
                return 3;
            }
        }
        timed("send", [&] { SendOrder::send(d.strOddNumbers, desk); });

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
        timed("settle", [&] {
            result = CheckoutSettlement(bill, settings).settle(QStringLiteral("现金"), QString());
        });
        if (!result.settled() || result.linesClosed != kDishes) {
            std::fprintf(stderr, "till %d: not settled: %s\n", till, qPrintable(result.refusal));
            return 3;
        }
    }
    samples << "end " << QDateTime::currentMSecsSinceEpoch() << '\n';
    return 0;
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

void prepareRestaurant(Database db, int tills)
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
    db.exec(QStringLiteral("insert into sp (ProductNo, ProductName, Unit, Price, Stock, LargeClass, "
                           "KitchenPrinting, Flag) select (2001 + g)::text, '菜品' || g, '份', 20, "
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
        db.select(QStringLiteral("select left(regexp_replace(query, '\\s+', ' ', 'g'), 70), "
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
    TempProgramFolder folder;
    TestDatabase database(TestEngine::Postgres, folder.path());
    if (!database.available()) {
        state.SkipWithError("PostgreSQL not available (set TILL_TEST_PG)");
        return;
    }
    Database::setMainConfig(database.config());
    Database db = database.db();
    prepareRestaurant(db, tills);

    for (auto _ : state) {
        std::vector<std::unique_ptr<QProcess>> processes;
        QElapsedTimer wall;
        wall.start();
        for (int t = 0; t < tills; ++t) {
            auto p = std::make_unique<QProcess>();
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p->start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--till"), QString::number(t), QStringLiteral("--schema"),
                      database.config().schema, QStringLiteral("--bills"),
                      QString::number(bills), QStringLiteral("--out"),
                      folder.file(QStringLiteral("till%1.txt").arg(t))});
            processes.push_back(std::move(p));
        }
        Waits waits;
        const auto running = [&] {
            return std::any_of(processes.begin(), processes.end(), [](const auto &p) {
                return p->state() != QProcess::NotRunning;
            });
        };
        while (running()) {
            waits.sample(db);
            for (auto &p : processes)
                p->waitForFinished(1);
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const double wallSeconds = wall.nsecsElapsed() / 1e9;
        for (auto &p : processes) {
            if (p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0) {
                state.SkipWithError("a till stopped");
                return;
            }
        }

        QHash<QString, std::vector<qint64>> times;
        qint64 firstStart = std::numeric_limits<qint64>::max();
        qint64 lastEnd = 0;
        for (int t = 0; t < tills; ++t) {
            QFile file(folder.file(QStringLiteral("till%1.txt").arg(t)));
            file.open(QIODevice::ReadOnly | QIODevice::Text);
            QTextStream in(&file);
            QString line;
            while (in.readLineInto(&line)) {
                const QString action = line.section(QLatin1Char(' '), 0, 0);
                const qint64 value = line.section(QLatin1Char(' '), 1).toLongLong();
                if (action == QLatin1String("start"))
                    firstStart = std::min(firstStart, value);
                else if (action == QLatin1String("end"))
                    lastEnd = std::max(lastEnd, value);
                else
                    times[action].push_back(value);
            }
        }
        const double roadSeconds = (lastEnd - firstStart) / 1e3;
        state.SetIterationTime(roadSeconds);

        // Nothing lost or doubled.
        const int expectedBills = tills * bills;
        const auto number = [&db](const char *sql) {
            return db.scalar(QString::fromUtf8(sql)).toDouble();
        };
        const bool whole
            = number("select count(*) from xsmx where Checkout=1 and OddNumbers not like 'H%'")
                == expectedBills * kDishes
            && number("select count(*) from xsmx where Checkout=0") == 0
            && number("select count(distinct OddNumbers) from xsmx where OddNumbers not like "
                      "'H%'")
                == expectedBills
            && number("select sum(PaidIn) from xsmx where OddNumbers not like 'H%'")
                == expectedBills * kDishes * 20.0
            && number("select sum(PaymentMoney) from fkd") == expectedBills * kDishes * 20.0
            && number("select count(distinct bz9) from xsmx where OddNumbers not like 'H%'")
                == expectedBills
            && number("select count(*) from (select OddNumbers from xsmx where OddNumbers not "
                      "like 'H%' group by OddNumbers having count(distinct bz9)<>1) t")
                == 0
            && number("select count(*) from zzgl where Flag<>0 or Conflict<>0") == 0;
        if (!whole)
            state.SkipWithError("bills lost, doubled or left open");

        std::printf("\n%d tills x %d bills on one PostgreSQL server: %.1f bills/s over %.2f s "
                    "(%.2f s with start-up)\n",
                    tills, bills, expectedBills / roadSeconds, roadSeconds, wallSeconds);
        std::printf("%-8s %8s %10s %10s %10s\n", "action", "count", "p50 ms", "p99 ms", "max ms");
        for (const QString &action : kActions) {
            std::vector<qint64> &v = times[action];
            const size_t n = v.size();
            const double p50 = percentile(v, 0.5);
            const double p99 = percentile(v, 0.99);
            const double max = v.empty() ? 0 : v.back() / 1e6;
            std::printf("%-8s %8zu %10.2f %10.2f %10.2f\n", qPrintable(action), n, p50, p99, max);
            state.counters[(action + QStringLiteral("_p50_ms")).toStdString()] = p50;
            state.counters[(action + QStringLiteral("_p99_ms")).toStdString()] = p99;
        }
        std::printf("server connections active per sample: %.1f; waiting on (per sample):\n",
                    waits.samples ? waits.activeSum / waits.samples : 0.0);
        for (auto it = waits.events.cbegin(); it != waits.events.cend(); ++it)
            std::printf("  %-32s %6.2f\n", qPrintable(it.key()), it.value() / waits.samples);
        std::printf("statements waiting for a row lock (per sample):\n");
        for (auto it = waits.lockedOn.cbegin(); it != waits.lockedOn.cend(); ++it)
            std::printf("  %6.2f  %s\n", it.value() / waits.samples, qPrintable(it.key()));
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
    if (tillAt >= 0) {
        const auto arg = [&args](const char *name) {
            const int at = args.indexOf(QLatin1String(name));
            return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : QString();
        };
        // The restaurant's database as the tests name it, in the run's own schema.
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
        return runTill(args.at(tillAt + 1).toInt(), config, arg("--bills").toInt(), arg("--out"));
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
