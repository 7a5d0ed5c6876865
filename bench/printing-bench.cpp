#include "rawengines.h"

#include "../tests/printing/cupstestserver.h"

#include <frontdesk/printing/printtaskqueue.h>
#include <frontdesk/tables/sendorder.h>
#include <printmonitor/mainfrm.h>
#include <printmonitor/printtaskloop.h>

#include <common/GlobalVal.h>
#include <common/printtasksql.h>
#include <common/tillschema.h>
#include <common/untPublicConst.h>
#include <platform/db/dbtransaction.h>
#include <platform/printing/cupsclient.h>
#include <platform/printing/printers.h>
#include <platform/process/singleinstance.h>
#include <platform/report/reportengine.h>
#include <platform/report/reportrenderers.h>
#include <platform/report/templatestore.h>
#include <platform/text/gbk.h>
#include <platform/text/inifile.h>

#include <tests/support/testdatabase.h>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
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
        last = ReportRender::toEscPos(report);
        benchmark::DoNotOptimize(last);
        return PrintResult::success();
    }

    QByteArray last; // the bytes of the last ticket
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
            {QStringLiteral("OddNumbers"), QStringLiteral("DeskName"),
             QStringLiteral("ProductName"), QStringLiteral("Number"), QStringLiteral("Unit"),
             QStringLiteral("Flag"), QStringLiteral("ServiceMark"), QStringLiteral("Flavor")},
            {QStringLiteral("A01"), QStringLiteral("大厅一号桌"), QStringLiteral("宫保鸡丁"), 1,
             QStringLiteral("份"), QStringLiteral("点菜"), QStringLiteral("正常"),
             QStringLiteral("少盐 微辣")});
        db.exec(QStringLiteral("insert into sjtw (StoreName) values ('川味小馆')"));
        lineSql = PrintTaskSql::text(PrintTaskSql::Shape::SaleLine, {line});
        QVector<QVariantList> tasks;
        for (int i = 0; i < 200000; ++i) {
            tasks.append({1, i % 5 == 0 ? QStringLiteral("付款单") : QStringLiteral("厨打一菜一单"),
                          QStringLiteral("cf58.fr3"), QStringLiteral("K%1").arg(i % 4), lineSql,
                          QStringLiteral("2024-05-06 12:00:00"), QStringLiteral("A%1").arg(i),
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

// The kitchen ticket of cf58.fr3 for one sale line, written straight as the ESC/POS text a
// receipt printer takes: the same bytes the monitor sends, without a template.
class RawKitchenTicket
{
    static constexpr char kEsc = 0x1b;
    static constexpr char kGs = 0x1d;
    static constexpr char kFs = 0x1c;

public:
    /** The line's columns by name, as the engine holds them; a REAL without trailing zeros. */
    void readLine(sqlite3_stmt *st)
    {
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            const char *name = sqlite3_column_name(st, c);
            QString *field = nullptr;
            for (auto &[key, value] : m_line)
                if (qstricmp(name, key) == 0)
                    field = &value;
            if (!field)
                continue;
            if (sqlite3_column_type(st, c) == SQLITE_FLOAT) {
                *field = QString::number(sqlite3_column_double(st, c), 'f', 4);
                while (field->endsWith(QLatin1Char('0')))
                    field->chop(1);
                if (field->endsWith(QLatin1Char('.')))
                    field->chop(1);
            } else {
                *field
                    = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)));
            }
        }
    }

    void readStore(sqlite3_stmt *st)
    {
        for (int c = 0; c < sqlite3_column_count(st); ++c)
            if (qstricmp(sqlite3_column_name(st, c), "StoreName") == 0)
                m_store
                    = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)));
    }

    QByteArray bytes(const QDateTime &now)
    {
        m_out.clear();
        m_size = 0;
        m_bold = false;
        m_out.append(kEsc).append('@').append(kFs).append('&');
        line(centred(m_store, 32), 0, true);
        line(centred(field("Flag") == QStringLiteral("退菜") ? QStringLiteral("退菜单")
                                                             : QStringLiteral("厨打单"),
                     16),
             0x11);
        line(QString(32, QLatin1Char('=')), 0);
        line(padded(QStringLiteral("桌号: ") + field("DeskName"), 20)
                 + padded(QStringLiteral("人数: ") + field("GuestNumber"), 12, true),
             0x01);
        line(QStringLiteral("单号: ") + field("OddNumbers"), 0);
        optional(QStringLiteral("流水号: "), "bz9", 0);
        optional(QStringLiteral("点菜: "), "OrderName", 0);
        optional(QStringLiteral("服务员: "), "ServicerName", 0);
        line(QString(32, QLatin1Char('-')), 0);
        const QString amount = field("Number") + field("Unit");
        const int amountWidth = qMin(width(amount) + 1, 8);
        line(padded(field("ProductName"), 16 - amountWidth) + padded(amount, amountWidth, true),
             0x11);
        if (field("Flag") == QStringLiteral("退菜"))
            line(QStringLiteral("【退菜】"), 0x11);
        if (field("ServiceMark") == QStringLiteral("等叫"))
            line(QStringLiteral("【等叫】"), 0x11);
        optional(QStringLiteral("口味: "), "Flavor", 0x01);
        optional(QStringLiteral("备注: "), "OrderRemarks", 0);
        optional(QStringLiteral("退菜原因: "), "RetreatReason", 0x01);
        line(QString(32, QLatin1Char('-')), 0);
        optional(QStringLiteral("下单: "), "OrderTime", 0);
        line(QStringLiteral("打印: ") + now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), 0);
        if (m_size != 0)
            m_out.append(kGs).append('!').append('\0').append(kFs).append('!').append('\0');
        if (m_bold)
            m_out.append(kEsc).append('E').append('\0');
        m_out.append(kEsc).append('d').append('\3'); // feed three lines
        m_out.append(kGs).append('V').append('B').append('\0'); // and cut
        return m_out;
    }

private:
    QString field(const char *name) const
    {
        for (const auto &[key, value] : m_line)
            if (qstrcmp(key, name) == 0)
                return value;
        return QString();
    }

    static int width(const QString &text)
    {
        int columns = 0;
        for (const QChar c : text)
            columns += c.unicode() < 0x80 ? 1 : 2;
        return columns;
    }

    // Cut to the columns (a Chinese character whole) and filled with blanks up to them.
    static QString padded(const QString &text, int columns, bool right = false)
    {
        QString piece;
        int used = 0;
        for (const QChar c : text) {
            const int w = c.unicode() < 0x80 ? 1 : 2;
            if (used + w > columns)
                break;
            piece += c;
            used += w;
        }
        const QString blanks(columns - used, QLatin1Char(' '));
        return right ? blanks + piece : piece + blanks;
    }

    static QString centred(const QString &text, int columns)
    {
        return QString((columns - qMin(width(text), columns)) / 2, QLatin1Char(' '))
            + padded(text, columns);
    }

    void optional(const QString &caption, const char *name, char size)
    {
        const QString value = field(name).trimmed();
        if (!value.isEmpty() && value != QLatin1String("0"))
            line(caption + field(name), size);
    }

    // One printed line: size (GS ! and FS ! for the Chinese characters) and bold as they
    // change, the text in GBK without trailing blanks.
    void line(const QString &given, char size, bool bold = false)
    {
        if (size != m_size) {
            m_size = size;
            m_out.append(kGs).append('!').append(size);
            m_out.append(kFs).append('!').append(
                char((size & 0x10 ? 0x04 : 0) | (size & 0x01 ? 0x08 : 0)));
        }
        if (bold != m_bold) {
            m_bold = bold;
            m_out.append(kEsc).append('E').append(char(bold ? 1 : 0));
        }
        QString text = padded(given, size & 0x10 ? 16 : 32);
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        m_out.append(toGbk(text)).append('\n');
    }

    std::pair<const char *, QString> m_line[15]
        = {{"OddNumbers", {}},   {"DeskName", {}},      {"GuestNumber", {}}, {"bz9", {}},
           {"OrderName", {}},    {"ServicerName", {}},  {"ProductName", {}}, {"Number", {}},
           {"Unit", {}},         {"Flag", {}},          {"ServiceMark", {}}, {"Flavor", {}},
           {"OrderRemarks", {}}, {"RetreatReason", {}}, {"OrderTime", {}}};
    QString m_store;
    QByteArray m_out;
    char m_size = 0;
    bool m_bold = false;
};

// The statements of that tick straight through SQLite's C interface: the waiting task per
// printer, the task, its lines and the store header read together, and the mark; and the
// ticket's ESC/POS text written straight from the rows, the same bytes the monitor's tick
// gives its printer (checked once before the timing).
class RawMonitor
{
public:
    explicit RawMonitor(const QString &path)
        : m_raw(path)
    { }

    /** The bytes of the ticket of the first waiting task, now marked printed; empty for none. */
    QByteArray tick()
    {
        const auto found = m_raw.rows(waiting, candidates);
        if (found.isEmpty())
            return QByteArray();
        const qint64 zj = found.first().at(1).toLongLong();
        const auto task = m_raw.rows("select zj, Printer, ReportFile, Search1, Search2, Search3, "
                                     "PrintType, Parameters, OddNumbers from dyrw where zj=? and "
                                     "PrintMark=0",
                                     {zj});
        m_raw.exec("BEGIN");
        m_raw.select(task.first().at(3).constData(), {},
                     [this](sqlite3_stmt *st) { m_ticket.readLine(st); });
        m_raw.select("select * from sjtw", {},
                     [this](sqlite3_stmt *st) { m_ticket.readStore(st); });
        m_raw.exec("ROLLBACK");
        const QDateTime now = QDateTime::currentDateTime();
        const QByteArray bytes = m_ticket.bytes(now);
        m_raw.exec("update dyrw set PrintMark=PrintMark+1, PrintTime=? where zj=? and PrintMark=0",
                   {now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), zj});
        return bytes;
    }

    static constexpr const char *waiting
        = "select Printer, min(zj) as zj from dyrw where MachineNo=? and PrintMark=0 and "
          "Printer<>'' and coalesce(PrintType,'') not in (?,?,?,?,?) group by Printer order by "
          "min(zj)";
    const QVariantList candidates {QStringLiteral("001"),        QStringLiteral("划菜单"),
                                   QStringLiteral("预结单"),     QStringLiteral("付款单"),
                                   QStringLiteral("分拆付款单"), QStringLiteral("快餐结账单")};
    RawSqlite m_raw;

private:
    RawKitchenTicket m_ticket;
};

void BM_RawMonitorTickWith200kOldTasks(benchmark::State &state)
{
    OldTasks till;
    RawMonitor raw(till.database.config().path);
    {
        // The monitor's tick and this one on the same task give the printer the same bytes
        // (again when the second turned between them).
        DiscardingPrinters printers;
        PrintTaskLoop loop(PrintLoopKind::Kitchen, printers, till.folder.path());
        QByteArray mine;
        for (int attempt = 0; attempt < 2 && (mine.isEmpty() || mine != printers.last); ++attempt) {
            till.queueOne();
            loop.tick();
            loop.waitForJobs();
            raw.m_raw.exec("update dyrw set PrintMark=0 where zj=(select max(zj) from dyrw)");
            mine = raw.tick();
        }
        if (mine.isEmpty() || mine != printers.last) {
            std::printf("monitor:\n%s\nraw:\n%s\n", printers.last.toHex(' ').constData(),
                        mine.toHex(' ').constData());
            state.SkipWithError("the raw ticket is not the monitor's");
            return;
        }
    }
    qint64 bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        till.queueOne();
        state.ResumeTiming();
        const QByteArray printed = raw.tick();
        if (printed.isEmpty()) {
            state.SkipWithError("no waiting task");
            break;
        }
        bytes += printed.size();
        benchmark::DoNotOptimize(printed);
    }
    state.SetBytesProcessed(bytes);
    printPlan(raw.m_raw, "the waiting task per printer", RawMonitor::waiting, raw.candidates);
}
BENCHMARK(BM_RawMonitorTickWith200kOldTasks)->Unit(benchmark::kMillisecond);

// A kitchen that gets 30 tickets of one send on one printer, and the program that prints
// them: the monitor's window with its own timers and loop threads, as Prentwatch runs.
struct ThirtyTicketKitchen
{
    static constexpr int kTickets = 30;
    static constexpr int kDeadTickets = 5;

    // How the kitchen printer is reached: a raw device that is a plain file, a network receipt
    // printer at socket:// (a loopback listener), or that printer behind a raw CUPS queue.
    enum class Road { File, Socket, Cups };

    ThirtyTicketKitchen(Road printerRoad, bool deadPrinterBeside)
        : road(printerRoad)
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

        IniFile ini(folder.file(QStringLiteral("printers.ini")));
        if (road != Road::File)
            listener = std::make_unique<RawPrinterListener>();
        if (road == Road::Cups) {
            if (!addCupsQueues(ini))
                return;
        } else {
            const QString address = road == Road::Socket
                ? QStringLiteral("socket://127.0.0.1:%1").arg(listener->port())
                : device();
            ini.setValue(QStringLiteral("热菜"), QStringLiteral("Device"), address);
            // Switched off: its node is gone, so every try fails at once and rests its 10 s.
            ini.setValue(QStringLiteral("凉菜"), QStringLiteral("Device"),
                         folder.file(QStringLiteral("off/lp1")));
        }
        ini.save();
        // The till wakes the monitor on this machine as soon as its tickets are saved.
        instance = std::make_unique<SingleInstance>(
            SingleInstance::nameFor(QStringLiteral("Prentwatch"), GstrAppPath), folder.path());
        PrintTaskQueue::setMonitorFolder(folder.path());
    }
    ~ThirtyTicketKitchen() { PrintTaskQueue::setMonitorFolder(QString()); }

    // Both printers as raw queues of the one CUPS server of this program: the kitchen's passes
    // the tickets to the listener; the switched-off one points at a port where nothing
    // listens, so its jobs stay in the spooler, the backend retrying.
    bool addCupsQueues(IniFile &ini)
    {
        CupsTestServer &cups = sharedCupsTestServer();
        if (!cups.available()) {
            error = QStringLiteral("no CUPS server: ") + cups.reason();
            return false;
        }
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost, 0);
        const quint16 deadPort = closed.serverPort();
        closed.close();
        QString why;
        if (!cups.addRawQueue(QStringLiteral("hot"), listener->port(), &why)
            || !cups.addRawQueue(QStringLiteral("cold"), deadPort, &why)) {
            error = QStringLiteral("lpadmin: ") + why;
            return false;
        }
        ini.setValue(QStringLiteral("热菜"), QStringLiteral("Queue"), QStringLiteral("hot"));
        ini.setValue(QStringLiteral("热菜"), QStringLiteral("Format"), QStringLiteral("escpos"));
        ini.setValue(QStringLiteral("凉菜"), QStringLiteral("Queue"), QStringLiteral("cold"));
        ini.setValue(QStringLiteral("凉菜"), QStringLiteral("Format"), QStringLiteral("escpos"));
        return true;
    }

    /** Tickets that reached the socket printer so far (each starts with ESC @). */
    int ticketsArrived() const { return listener ? int(listener->received().count("\x1b@")) : 0; }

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
        if (road == Road::File)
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
    Road road = Road::File;
    QString error; // why the kitchen could not be set up
    int dead = 0;
    TempProgramFolder folder;
    TestDatabase database {TestEngine::Sqlite, folder.path()};
    std::unique_ptr<RawPrinterListener> listener;
    std::unique_ptr<SingleInstance> instance;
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
// timers, the till's wake after the send, its loop threads and printing threads. Args: the
// road to the kitchen printer (ThirtyTicketKitchen::Road: a plain file 0, a network receipt
// printer at socket:// 1, the same printer behind a raw CUPS queue 2); with a switched-off
// printer holding five tickets of the same send beside it (1). Through CUPS the time runs to
// the last ticket's arrival at the printer, not to the spooler taking it.
void BM_ThirtyTicketSendToLastTicketPrinted(benchmark::State &state)
{
    using Road = ThirtyTicketKitchen::Road;
    ThirtyTicketKitchen kitchen(Road(state.range(0)), state.range(1) == 1);
    if (!kitchen.error.isEmpty()) {
        state.SkipWithError(kitchen.error.toUtf8().constData());
        return;
    }
    Printers printers(kitchen.folder.path());
    Tmainfom monitor(printers);
    monitor.wakeOnRequest(kitchen.instance.get());
    monitor.FormCreate();
    const bool spooled = kitchen.road == Road::Cups;
    double sendSeconds = 0;
    for (auto _ : state) {
        kitchen.fillBill();
        const int arrivedBefore = kitchen.ticketsArrived();
        auto done = [&] {
            return kitchen.printedLive() >= ThirtyTicketKitchen::kTickets
                && (!spooled
                    || kitchen.ticketsArrived() - arrivedBefore >= ThirtyTicketKitchen::kTickets);
        };
        QElapsedTimer clock;
        clock.start();
        const SendOutcome sent = SendOrder::send(kitchen.bill, QStringLiteral("0001"));
        sendSeconds += clock.nsecsElapsed() / 1e9;
        while (!done() && clock.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        if (sent.kitchenTasks != ThirtyTicketKitchen::kTickets + kitchen.dead
            || kitchen.printedLive() != ThirtyTicketKitchen::kTickets || !done()) {
            state.SkipWithError("not every ticket was queued and printed");
            break;
        }
    }
    stopMonitor(monitor);
    state.counters["send_ms"]
        = benchmark::Counter(sendSeconds * 1000, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ThirtyTicketSendToLastTicketPrinted)
    ->ArgNames({"road", "dead"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({2, 0})
    ->Args({2, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The 30 tickets exactly as the monitor writes them for the send: printed once to a plain file
// and told apart (each starts by initialising the printer, ESC @).
QList<QByteArray> monitorTickets()
{
    ThirtyTicketKitchen kitchen(ThirtyTicketKitchen::Road::File, false);
    Printers printers(kitchen.folder.path());
    Tmainfom monitor(printers);
    monitor.wakeOnRequest(kitchen.instance.get());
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
    const QByteArray all = file.readAll();
    QList<QByteArray> tickets;
    for (qsizetype at = all.indexOf("\x1b@"); at >= 0;) {
        const qsizetype next = all.indexOf("\x1b@", at + 2);
        tickets.append(all.mid(at, next < 0 ? -1 : next - at));
        at = next;
    }
    return tickets;
}

// The printer's own time for the same 30 tickets: the bytes the monitor wrote, written
// straight to the device one ticket at a time (open, write, close), as a raw writer would.
void BM_RawThirtyTicketsWritten(benchmark::State &state)
{
    const bool socket = state.range(0) == 1;
    ThirtyTicketKitchen kitchen(ThirtyTicketKitchen::Road::File, false);
    const QList<QByteArray> tickets = monitorTickets();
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

// CUPS's own time for the same 30 jobs: the monitor's ticket bytes submitted at once to the
// same raw queue, to the last ticket's arrival at the printer; beside the switched-off queue
// holding three jobs (1), as the monitor leaves it.
void BM_RawThirtyTicketsThroughCups(benchmark::State &state)
{
    const QList<QByteArray> tickets = monitorTickets();
    if (tickets.size() != ThirtyTicketKitchen::kTickets) {
        state.SkipWithError("the monitor's tickets could not be told apart");
        return;
    }
    ThirtyTicketKitchen kitchen(ThirtyTicketKitchen::Road::Cups, false);
    if (!kitchen.error.isEmpty()) {
        state.SkipWithError(kitchen.error.toUtf8().constData());
        return;
    }
    if (state.range(0) == 1) {
        for (int i = CupsClient::activeJobs(QStringLiteral("cold")); i < 3; ++i)
            CupsClient::submit(QStringLiteral("cold"), QStringLiteral("cold"), tickets.first(),
                               CupsClient::rawFormat());
    }
    for (auto _ : state) {
        const int arrivedBefore = kitchen.ticketsArrived();
        QElapsedTimer clock;
        clock.start();
        for (const QByteArray &ticket : tickets) {
            if (!CupsClient::submit(QStringLiteral("hot"), QStringLiteral("ticket"), ticket,
                                    CupsClient::rawFormat())
                     .ok)
                state.SkipWithError("CUPS refused a job");
        }
        while (kitchen.ticketsArrived() - arrivedBefore < ThirtyTicketKitchen::kTickets
               && clock.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        if (kitchen.ticketsArrived() - arrivedBefore < ThirtyTicketKitchen::kTickets) {
            state.SkipWithError("not every ticket arrived");
            break;
        }
    }
}
BENCHMARK(BM_RawThirtyTicketsThroughCups)
    ->ArgName("dead")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
