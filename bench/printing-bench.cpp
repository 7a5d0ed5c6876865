#include "rawengines.h"

#include "../tests/printing/cupstestserver.h"

#include <frontdesk/tables/sendorder.h>
#include <printmonitor/mainfrm.h>
#include <printmonitor/printtaskloop.h>

#include <common/GlobalVal.h>
#include <common/printtasksql.h>
#include <common/tillschema.h>
#include <common/untPublicConst.h>
#include <platform/db/dbtransaction.h>
#include <platform/printing/printers.h>
#include <platform/report/reportengine.h>
#include <platform/report/reportrenderers.h>
#include <platform/report/templatestore.h>
#include <platform/text/inifile.h>

#include <tests/support/testdatabase.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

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

// A kitchen that gets 30 tickets of one send on one printer, and the program that prints
// them: the monitor's window with its own timers and loop threads, as Prentwatch runs.
struct ThirtyTicketKitchen
{
    static constexpr int kTickets = 30;
    static constexpr int kDeadTickets = 5;

    ThirtyTicketKitchen(bool socketPrinter, bool deadPrinterBeside)
        : socket(socketPrinter)
    {
        ensureTestApplication();
        Database::setMainConfig(database.config());
        GstrSingleVersion = QStringLiteral("s");
        GstrMachineNo = QStringLiteral("001");
        GstrAppPath = folder.path() + QLatin1Char('/');
        GintXtcsIsKitchenPrint = 1;
        GintXtcsKitchenMode = 0;
        GintXtcsPrintMemuCopy = 0;
        Database db = database.db();
        applySchema(db, TillSchema());
        db.exec(QStringLiteral("insert into dyj (Printer, width) values ('热菜', '58')"));
        db.exec(QStringLiteral("insert into dyj (Printer, width) values ('凉菜', '58')"));
        db.exec(QStringLiteral("insert into sjtw (StoreName) values ('川味小馆')"));
        QDir().mkpath(folder.file(QStringLiteral("report")));
        QFile::copy(kShipped + QStringLiteral("/cf58.fr3"),
                    folder.file(QStringLiteral("report/cf58.fr3")));
        dead = deadPrinterBeside ? kDeadTickets : 0;

        QString address = device();
        if (socket) {
            listener = std::make_unique<RawPrinterListener>();
            address = QStringLiteral("socket://127.0.0.1:%1").arg(listener->port());
        }
        IniFile ini(folder.file(QStringLiteral("printers.ini")));
        ini.setValue(QStringLiteral("热菜"), QStringLiteral("Device"), address);
        // Switched off: its node is gone, so every try fails at once and rests its 10 s.
        ini.setValue(QStringLiteral("凉菜"), QStringLiteral("Device"),
                     folder.file(QStringLiteral("off/lp1")));
        ini.save();
    }

    QString device() const { return folder.file(QStringLiteral("lp0")); }

    void fillBill()
    {
        Database db = database.db();
        DbTransaction tx(db);
        db.exec(QStringLiteral("delete from xsmx"));
        db.exec(QStringLiteral("delete from dyrw"));
        for (int i = 0; i < kTickets + dead; ++i) {
            db.exec(QStringLiteral("insert into xsmx (OddNumbers, SerialNumber, DeskName, "
                                   "ProductNo, ProductName, Flag, Number, Unit, Price, Money, "
                                   "PaidIn, IsOrder, Checkout, KitchenPrinting, ServiceMark) "
                                   "values (?, '0001', 'A1', ?, ?, '点菜', 1, '份', 28, 28, "
                                   "28, 0, 0, ?, '正常')"),
                    {bill, QStringLiteral("D%1").arg(i),
                     QStringLiteral("招牌菜品第%1号").arg(i + 1),
                     i < kTickets ? QStringLiteral("热菜") : QStringLiteral("凉菜")});
        }
        tx.commit();
        if (!socket)
            QFile(device()).open(QIODevice::WriteOnly | QIODevice::Truncate);
    }

    int printedLive()
    {
        return database.db()
            .scalar(QStringLiteral("select count(*) from dyrw where Printer='热菜' and "
                                   "PrintMark>0"))
            .toInt();
    }

    const QString bill = QStringLiteral("00011");
    bool socket = false;
    int dead = 0;
    TempProgramFolder folder;
    TestDatabase database {TestEngine::Sqlite, folder.path()};
    std::unique_ptr<RawPrinterListener> listener;
};

void stopMonitor(Tmainfom &monitor)
{
    monitor.Timefs->stop();
    monitor.timefs2->stop();
    monitor.Timedyj->stop();
    monitor.waitForTicks();
}

// From a send of 30 dishes (SendOrder: one kitchen ticket each) to the moment the printer took
// the last ticket, with the monitor running as the program does: its window's one-second
// timers, its loop threads and printing threads. Args: a raw device that is a plain file (0)
// or a network receipt printer at socket://, here a loopback listener (1); with a switched-off
// printer holding five tickets of the same send beside it (1).
void BM_ThirtyTicketSendToLastTicketPrinted(benchmark::State &state)
{
    ThirtyTicketKitchen kitchen(state.range(0) == 1, state.range(1) == 1);
    Printers printers(kitchen.folder.path());
    Tmainfom monitor(printers);
    monitor.FormCreate();
    double sendSeconds = 0;
    for (auto _ : state) {
        kitchen.fillBill();
        QElapsedTimer clock;
        clock.start();
        const SendOutcome sent = SendOrder::send(kitchen.bill, QStringLiteral("0001"));
        sendSeconds += clock.nsecsElapsed() / 1e9;
        while (kitchen.printedLive() < ThirtyTicketKitchen::kTickets && clock.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        if (sent.kitchenTasks != ThirtyTicketKitchen::kTickets + kitchen.dead
            || kitchen.printedLive() != ThirtyTicketKitchen::kTickets) {
            state.SkipWithError("not every ticket was queued and printed");
            break;
        }
    }
    stopMonitor(monitor);
    state.counters["send_ms"]
        = benchmark::Counter(sendSeconds * 1000, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ThirtyTicketSendToLastTicketPrinted)
    ->ArgNames({"socket", "dead"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The printer's own time for the same 30 tickets: the bytes the monitor wrote, written
// straight to the device one ticket at a time (open, write, close), as a raw writer would.
void BM_RawThirtyTicketsWritten(benchmark::State &state)
{
    const bool socket = state.range(0) == 1;
    ThirtyTicketKitchen kitchen(false, false);
    QList<QByteArray> tickets;
    {
        Printers printers(kitchen.folder.path());
        Tmainfom monitor(printers);
        monitor.FormCreate();
        kitchen.fillBill();
        SendOrder::send(kitchen.bill, QStringLiteral("0001"));
        QElapsedTimer waited;
        waited.start();
        while (kitchen.printedLive() < ThirtyTicketKitchen::kTickets && waited.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        stopMonitor(monitor);
        QFile file(kitchen.device());
        file.open(QIODevice::ReadOnly);
        // Each ticket starts by initialising the printer (ESC @).
        const QByteArray all = file.readAll();
        for (qsizetype at = all.indexOf("\x1b@"); at >= 0;) {
            const qsizetype next = all.indexOf("\x1b@", at + 2);
            tickets.append(all.mid(at, next < 0 ? -1 : next - at));
            at = next;
        }
    }
    if (tickets.size() != ThirtyTicketKitchen::kTickets) {
        state.SkipWithError("the monitor's tickets could not be told apart");
        return;
    }
    std::unique_ptr<RawPrinterListener> listener;
    if (socket)
        listener = std::make_unique<RawPrinterListener>();
    qint64 bytes = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        for (const QByteArray &ticket : tickets) {
            if (socket) {
                QTcpSocket out;
                out.connectToHost(QHostAddress::LocalHost, listener->port());
                out.waitForConnected(5000);
                out.write(ticket);
                out.waitForBytesWritten(5000);
                out.disconnectFromHost();
            } else {
                QFile out(kitchen.device());
                out.open(QIODevice::Append);
                out.write(ticket);
            }
            bytes += ticket.size();
        }
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_RawThirtyTicketsWritten)
    ->ArgName("socket")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
