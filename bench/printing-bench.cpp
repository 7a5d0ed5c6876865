#include "rawengines.h"

#include "../tests/printing/cupstestserver.h"

#include <frontdesk/tables/sendorder.h>
#include <printmonitor/printtaskloop.h>

#include <common/GlobalVal.h>
#include <common/printtasksql.h>
#include <common/tillschema.h>
#include <platform/db/dbtransaction.h>
#include <platform/printing/printers.h>
#include <platform/report/reportengine.h>
#include <platform/report/reportrenderers.h>
#include <platform/report/templatestore.h>
#include <platform/text/inifile.h>

#include <tests/support/testdatabase.h>

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

namespace {

const QString kShipped = QDir::cleanPath(QStringLiteral(TILL_FIXTURES_DIR "/../../report"));

// A whole-table kitchen ticket of 20 dishes on 58 mm paper.
PreparedReport kitchenTicket()
{
    ensureTestApplication();
    TemplateStore store(QDir::cleanPath(kShipped + QStringLiteral("/..")));
    const std::optional<ReportTemplate> report = store.load(QStringLiteral("cfyzyd58.fr3"));
    QVector<QVector<QVariant>> rows;
    for (int i = 0; i < 20; ++i) {
        rows.append({QStringLiteral("A0100012"), QStringLiteral("大厅一号桌"), 4,
                     QStringLiteral("招牌菜品第%1号").arg(i + 1), 2.0, QStringLiteral("份"),
                     i % 3 == 0 ? QStringLiteral("少盐 微辣") : QString()});
    }
    ReportData data;
    data.bind(
        QStringLiteral("frxDBmx"),
        ReportDataSet({QStringLiteral("OddNumbers"), QStringLiteral("DeskName"),
                       QStringLiteral("GuestNumber"), QStringLiteral("ProductName"),
                       QStringLiteral("Number"), QStringLiteral("Unit"), QStringLiteral("Flavor")},
                      rows));
    data.bind(QStringLiteral("frxDBtw"),
              ReportDataSet({QStringLiteral("StoreName")}, {{QStringLiteral("川味小馆")}}));
    return ReportEngine::prepare(*report, data);
}

void BM_KitchenTicketToEscPos(benchmark::State &state)
{
    const PreparedReport ticket = kitchenTicket();
    for (auto _ : state)
        benchmark::DoNotOptimize(ReportRender::toEscPos(ticket));
}
BENCHMARK(BM_KitchenTicketToEscPos);

void BM_KitchenTicketToPdf(benchmark::State &state)
{
    const PreparedReport ticket = kitchenTicket();
    for (auto _ : state)
        benchmark::DoNotOptimize(ReportRender::toPdfBytes(ticket));
}
BENCHMARK(BM_KitchenTicketToPdf)->Unit(benchmark::kMillisecond);

class DiscardingPrinters : public PrinterBackend
{
public:
    bool isInstalled(const QString &) override { return true; }
    int waitingJobs(const QString &) override { return 0; }
    PrintResult print(const QString &, const PreparedReport &report, const QString &) override
    {
        benchmark::DoNotOptimize(ReportRender::toEscPos(report));
        return PrintResult::success();
    }
};

// A till whose print queue holds 200,000 printed tasks of three tills and kinds.
struct OldTasks
{
    OldTasks()
    {
        ensureTestApplication();
        Database::setMainConfig(database.config());
        GstrSingleVersion = QStringLiteral("s");
        GstrMachineNo = QStringLiteral("001");
        Database db = database.db();
        applySchema(db, TillSchema());
        QDir().mkpath(folder.file(QStringLiteral("report")));
        QFile::copy(kShipped + QStringLiteral("/cf58.fr3"),
                    folder.file(QStringLiteral("report/cf58.fr3")));
        const qint64 line = db.insertColumns(
            QStringLiteral("xsmx"),
            {QStringLiteral("OddNumbers"), QStringLiteral("ProductName"), QStringLiteral("Number")},
            {QStringLiteral("A01"), QStringLiteral("宫保鸡丁"), 1});
        lineSql = PrintTaskSql::text(PrintTaskSql::Shape::SaleLine, {line});
        QVector<QVariantList> tasks;
        for (int i = 0; i < 200000; ++i) {
            tasks.append({1, i % 5 == 0 ? QStringLiteral("付款单") : QStringLiteral("厨打一菜一单"),
                          QStringLiteral("cf58.fr3"), QStringLiteral("K%1").arg(i % 4),
                          lineSql, QStringLiteral("2024-05-06 12:00:00"), QStringLiteral("A%1").arg(i),
                          QStringLiteral("00%1").arg(1 + i % 3)});
        }
        DbTransaction tx(db);
        db.insertRows(QStringLiteral("dyrw"),
                      {QStringLiteral("PrintMark"), QStringLiteral("PrintType"),
                       QStringLiteral("ReportFile"), QStringLiteral("Printer"),
                       QStringLiteral("Search1"), QStringLiteral("StartTime"),
                       QStringLiteral("OddNumbers"), QStringLiteral("MachineNo")},
                      tasks);
        tx.commit();
    }

    void queueOne()
    {
        database.db().exec(
            QStringLiteral("insert into dyrw (PrintMark, PrintType, ReportFile, Printer, "
                           "Search1, MachineNo) values (0, '厨打一菜一单', 'cf58.fr3', 'K1', ?, "
                           "'001')"),
            {lineSql});
    }

    QString lineSql;
    TempProgramFolder folder;
    TestDatabase database {TestEngine::Sqlite, folder.path()};
};

// One tick that finds and prints the one waiting task among 200,000 printed ones.
void BM_MonitorTickWith200kOldTasks(benchmark::State &state)
{
    OldTasks till;
    DiscardingPrinters printers;
    PrintTaskLoop loop(PrintLoopKind::Kitchen, printers, till.folder.path());
    for (auto _ : state) {
        state.PauseTiming();
        till.queueOne();
        state.ResumeTiming();
        const PrintTickResult result = loop.tick();
        loop.waitForJobs();
        if (result.outcome != PrintTickResult::Outcome::Printing)
            state.SkipWithError("the waiting task was not printed");
    }
}
BENCHMARK(BM_MonitorTickWith200kOldTasks)->Unit(benchmark::kMillisecond);

// The statements of that tick straight through SQLite's C interface: the waiting task per
// printer, the task, its lines and the store header read together, and the mark. The ticket is
// not rendered.
void BM_RawMonitorTickWith200kOldTasks(benchmark::State &state)
{
    OldTasks till;
    RawSqlite raw(till.database.config().path);
    const QVariantList candidates {QStringLiteral("001"),     QStringLiteral("划菜单"),
                                   QStringLiteral("预结单"),   QStringLiteral("付款单"),
                                   QStringLiteral("分拆付款单"), QStringLiteral("快餐结账单")};
    const char *waiting = "select Printer, min(zj) as zj from dyrw where MachineNo=? and "
                          "PrintMark=0 and Printer<>'' and coalesce(PrintType,'') not in "
                          "(?,?,?,?,?) group by Printer order by min(zj)";
    for (auto _ : state) {
        state.PauseTiming();
        till.queueOne();
        state.ResumeTiming();
        const auto found = raw.rows(waiting, candidates);
        if (found.isEmpty()) {
            state.SkipWithError("no waiting task");
            break;
        }
        const qint64 zj = found.first().at(1).toLongLong();
        const auto task = raw.rows("select zj, Printer, ReportFile, Search1, Search2, Search3, "
                                   "PrintType, Parameters, OddNumbers from dyrw where zj=? and "
                                   "PrintMark=0",
                                   {zj});
        raw.exec("BEGIN");
        benchmark::DoNotOptimize(raw.rows(task.first().at(3).constData()));
        benchmark::DoNotOptimize(raw.rows("select * from sjtw"));
        raw.exec("ROLLBACK");
        raw.exec("update dyrw set PrintMark=PrintMark+1, PrintTime=? where zj=? and PrintMark=0",
                 {QStringLiteral("2024-05-06 12:00:00"), zj});
    }
    printPlan(raw, "the waiting task per printer", waiting, candidates);
}
BENCHMARK(BM_RawMonitorTickWith200kOldTasks)->Unit(benchmark::kMillisecond);

// From a send of 30 dishes (SendOrder: one kitchen ticket each) to the moment the printer took
// the last ticket, with the monitor's kitchen loop ticking back to back on real printers: a
// raw device that is a plain file (arg 0) or a network receipt printer at socket://, here a
// loopback listener (arg 1). The monitor's kitchen timer (Timefs) ticks once a second and each
// tick prints at most one task, so at that pace the same 30 tickets take about 30 s (the
// last one up to 30 ticks after the send); the counter paced_s reports that figure beside the
// measured time.
void BM_ThirtyTicketSendToLastTicketPrinted(benchmark::State &state)
{
    constexpr int kTickets = 30;
    constexpr double kTimerPaceSeconds = 1.0;
    ensureTestApplication();
    TempProgramFolder folder;
    TestDatabase database(TestEngine::Sqlite, folder.path());
    Database::setMainConfig(database.config());
    GstrSingleVersion = QStringLiteral("s");
    GstrMachineNo = QStringLiteral("001");
    GintXtcsIsKitchenPrint = 1;
    GintXtcsKitchenMode = 0;
    GintXtcsPrintMemuCopy = 0;
    Database db = database.db();
    applySchema(db, TillSchema());
    db.exec(QStringLiteral("insert into dyj (Printer, width) values ('热菜', '58')"));
    db.exec(QStringLiteral("insert into sjtw (StoreName) values ('川味小馆')"));
    QDir().mkpath(folder.file(QStringLiteral("report")));
    QFile::copy(kShipped + QStringLiteral("/cf58.fr3"),
                folder.file(QStringLiteral("report/cf58.fr3")));

    const bool socket = state.range(0) == 1;
    std::unique_ptr<RawPrinterListener> listener;
    const QString device = folder.file(QStringLiteral("lp0"));
    QString address = device;
    if (socket) {
        listener = std::make_unique<RawPrinterListener>();
        address = QStringLiteral("socket://127.0.0.1:%1").arg(listener->port());
    }
    IniFile ini(folder.file(QStringLiteral("printers.ini")));
    ini.setValue(QStringLiteral("热菜"), QStringLiteral("Device"), address);
    ini.save();

    Printers printers(folder.path());
    PrintTaskLoop loop(PrintLoopKind::Kitchen, printers, folder.path());
    const QString bill = QStringLiteral("00011");
    double sendSeconds = 0;
    for (auto _ : state) {
        {
            DbTransaction tx(db);
            db.exec(QStringLiteral("delete from xsmx"));
            db.exec(QStringLiteral("delete from dyrw"));
            for (int i = 0; i < kTickets; ++i) {
                db.exec(QStringLiteral("insert into xsmx (OddNumbers, SerialNumber, DeskName, "
                                       "ProductNo, ProductName, Flag, Number, Unit, Price, Money, "
                                       "PaidIn, IsOrder, Checkout, KitchenPrinting, ServiceMark) "
                                       "values (?, '0001', 'A1', ?, ?, '点菜', 1, '份', 28, 28, "
                                       "28, 0, 0, '热菜', '正常')"),
                        {bill, QStringLiteral("D%1").arg(i),
                         QStringLiteral("招牌菜品第%1号").arg(i + 1)});
            }
            tx.commit();
        }
        if (!socket)
            QFile(device).open(QIODevice::WriteOnly | QIODevice::Truncate);

        QElapsedTimer clock;
        clock.start();
        const SendOutcome sent = SendOrder::send(bill, QStringLiteral("0001"));
        sendSeconds += clock.nsecsElapsed() / 1e9;
        int printed = 0;
        while (printed < kTickets) {
            const PrintTickResult r = loop.tick();
            loop.waitForJobs();
            if (r.outcome != PrintTickResult::Outcome::Printing)
                break;
            ++printed;
        }
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        if (sent.kitchenTasks != kTickets || printed != kTickets) {
            state.SkipWithError("not every ticket was queued and printed");
            break;
        }
    }
    state.counters["send_ms"]
        = benchmark::Counter(sendSeconds * 1000, benchmark::Counter::kAvgIterations);
    state.counters["paced_s"] = kTickets * kTimerPaceSeconds;
}
BENCHMARK(BM_ThirtyTicketSendToLastTicketPrinted)
    ->ArgName("socket")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
