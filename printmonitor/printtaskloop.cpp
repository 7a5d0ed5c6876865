/*
 * Drives one print loop, kitchen or bill, over dyrw. tick runs on a pump's thread. It first
 * retries print marks that could not be written, then reads the oldest waiting task of each
 * printer. It skips printers that are printing, resting, not installed or with a full spooler, and
 * prepares the first usable task. That task goes to the printer's own JobThread, where runJob
 * prints it, marks the row, rests the printer after a failure and reports through the jobDone
 * callback. m_mutex guards the state shared between the tick thread and the printer threads.
 */
#include "printtaskloop.h"

#include <common/companion/comm.h>

#include <common/GlobalVal.h>
#include <common/printtasksql.h>
#include <common/timetext.h>
#include <platform/db/database.h>
#include <platform/db/query.h>
#include <platform/db/sqltext.h>
#include <platform/db/storageerror.h>
#include <platform/report/reportengine.h>

#include <QDateTime>
#include <QDebug>

namespace {

// A spooler reporting this many waiting jobs or more counts as full.
constexpr int kBusyJobs = 3;
// The most times one tick rereads candidates after tasks fail to prepare.
constexpr int kMaxRounds = 16;

Database readOnlyDatabase()
{
    // A copy of the main connection settings with only readOnly changed.
    DbConfig config = Database::mainConfig();
    config.readOnly = true;
    return Database::forConfig(config);
}

// A task's data sets are read in one transaction on a read-only connection, so they agree with
// each other and can write nothing; on PostgreSQL a statement that runs too long is stopped.
class ReadOnlyTransaction
{
public:
    ReadOnlyTransaction(Database db, int statementTimeoutMs)
        : m_db(std::move(db))
    {
        // The driver decides which statements start the read-only transaction and apply the
        // timeout.
        for (const QString &statement : m_db.driver().readOnlyBeginStatements(statementTimeoutMs))
            m_db.exec(statement);
    }
    ~ReadOnlyTransaction()
    {
        try {
            // Always rolls back, since the transaction only ever reads.
            m_db.exec(QStringLiteral("ROLLBACK"));
        } catch (const StorageError &) {
            // The connection is gone; the server ended the transaction with it.
        }
    }
    // Not copyable, since each copy would roll the same transaction back again.
    ReadOnlyTransaction(const ReadOnlyTransaction &) = delete;
    ReadOnlyTransaction &operator=(const ReadOnlyTransaction &) = delete;

    Database &db() { return m_db; }

private:
    Database m_db;
};

using TaskStatements = std::optional<PrintTaskSql::Statement>[3];

/**
 * The data sets of a task's report, read in one read-only transaction. A statement the server
 * refused as stale throws StorageError::Cause::StalePlan, unless lastTry; any other failure of a
 * task's SQL is told through error.
 */
std::optional<ReportData> readReportData(const TaskStatements &statements, int statementTimeoutMs,
                                         bool lastTry, QString *error)
{
    // Both loops offer every name a template may use, so one template serves either loop.
    const QStringList names[3] = {
        {QStringLiteral("frxDBmx"), QStringLiteral("frxDBmx2"), QStringLiteral("frxDBzzczjl")},
        {QStringLiteral("frxDBfkd"), QStringLiteral("frxDBfkd2")},
        {QStringLiteral("frxDBhy"), QStringLiteral("frxDBhy2")},
    };
    ReportData data;
    ReadOnlyTransaction read(readOnlyDatabase(), statementTimeoutMs);
    for (int i = 0; i < 3; ++i) {
        // Empty Search fields have no statement, so their names stay unbound in the data.
        if (!statements[i])
            continue;
        Query q(read.db());
        q.setSql(statements[i]->sql, statements[i]->values);
        try {
            q.open();
        } catch (const StorageError &e) {
            // A stale plan is thrown only on the first try. On the last try it becomes a message
            // such as "Search2 failed: …".
            if (!lastTry && e.cause() == StorageError::Cause::StalePlan)
                throw;
            if (error)
                *error = QStringLiteral("Search%1 failed: %2").arg(i + 1).arg(e.logText());
            return std::nullopt;
        }
        const ReportDataSet set = ReportDataSet::fromQuery(q);
        // The same set is bound under every name of its slot: Search1 becomes frxDBmx, frxDBmx2
        // and frxDBzzczjl.
        for (const QString &name : names[i])
            data.bind(name, set);
    }
    Query header(read.db());
    header.setSql(QStringLiteral("select * from sjtw"));
    // Errors here are not caught, so they reach prepare's stale retry or the tick's handler.
    header.open();
    data.bind(QStringLiteral("frxDBtw"), ReportDataSet::fromQuery(header));
    return data;
}

} // namespace

PrintTaskLoop::PrintTaskLoop(PrintLoopKind kind, PrinterBackend &printers,
                             const QString &programFolder)
    : m_kind(kind)
    , m_printers(printers)
    , m_templates(programFolder)
    , m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{ }

PrintTaskLoop::~PrintTaskLoop()
{
    // All are told first, so the printers' threads end together rather than one by one.
    for (auto &entry : m_printerThreads)
        entry.second->stop();
    if (m_stoppingObserver)
        m_stoppingObserver();
    // Clearing destroys the threads only after every one of them has been told to stop.
    m_printerThreads.clear();
}

QStringList PrintTaskLoop::billTypes()
{
    // The bill loop takes exactly these print types. The kitchen loop takes all others, including
    // an empty or null PrintType.
    return {QStringLiteral("划菜单"), QStringLiteral("预结单"), QStringLiteral("付款单"),
            QStringLiteral("分拆付款单"), QStringLiteral("快餐结账单")};
}

void PrintTaskLoop::setJobDone(std::function<void(const PrintJobResult &)> done)
{
    m_jobDone = std::move(done);
}

void PrintTaskLoop::waitForJobs()
{
    QMutexLocker lock(&m_mutex);
    // runJob lowers m_jobsRunning and wakes this wait after each job.
    while (m_jobsRunning > 0)
        m_jobsEnded.wait(&m_mutex);
}

JobThread &PrintTaskLoop::printerThread(const QString &printer)
{
    // Only printers that are installed get one, so there are as many as the till has.
    std::unique_ptr<JobThread> &thread = m_printerThreads[printer];
    if (!thread)
        thread = std::make_unique<JobThread>(QStringLiteral("Prentwatch ") + printer);
    return *thread;
}

void PrintTaskLoop::trace(int step, const QString &detail)
{
    // Log lines carry the loop's timer name and a step number, for example
    // "TimefsTimer-----3------jobs:2".
    const QString name = m_kind == PrintLoopKind::Kitchen ? QStringLiteral("TimefsTimer")
                                                          : QStringLiteral("timefs2Timer");
    comm::WriteDebugLog(QStringLiteral("%1-----%2------%3").arg(name).arg(step).arg(detail));
}

void PrintTaskLoop::note(const QString &message)
{
    comm::WriteDebugLog(
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss ")) + message);
    qWarning().noquote() << "Prentwatch:" << message;
}

QVector<PrintTaskLoop::Candidate> PrintTaskLoop::candidates()
{
    const qint64 now = m_clock();
    QVariantList values {GstrMachineNo};
    for (const QString &type : billTypes())
        values << type;
    // For the bill loop this reads "in (?,?,?,?,?)" with the machine number and the five types as
    // values. The kitchen loop uses "not in".
    QString sql
        = QStringLiteral(
              "select Printer, min(zj) as zj from dyrw where MachineNo=? and PrintMark=0 "
              "and Printer<>'' and coalesce(PrintType,'') %1 (%2)")
              .arg(m_kind == PrintLoopKind::Bill ? QStringLiteral("in") : QStringLiteral("not in"),
                   sqlPlaceholders(billTypes().size()));
    // Tasks that failed lately step aside, so the tasks behind them on the same printer go on.
    QList<qint64> resting;
    // Retry times that have passed are dropped, and only tasks still resting are excluded.
    for (auto it = m_taskRetryAt.begin(); it != m_taskRetryAt.end();) {
        if (it.value() <= now) {
            it = m_taskRetryAt.erase(it);
            continue;
        }
        resting << it.key();
        ++it;
    }
    {
        QMutexLocker lock(&m_mutex);
        // Handed-out tasks are excluded as well, so a job still printing, or one whose mark
        // failed, is never handed out twice.
        resting += m_handedOut.values();
    }
    // Added only when something is excluded, since an empty list would produce "not in ()".
    // Example: task 12 resting and task 15 printing add "not in (?,?)" with 12 and 15.
    if (!resting.isEmpty()) {
        sql += QStringLiteral(" and zj not in (%1)").arg(sqlPlaceholders(resting.size()));
        for (qint64 zj : resting)
            values << zj;
    }
    // Gives one oldest task per printer, with printers ordered by that task.
    sql += QStringLiteral(" group by Printer order by min(zj)");
    Query q(Database::main());
    q.setSql(sql, values);
    q.open();
    QVector<Candidate> found;
    for (q.first(); !q.eof(); q.next())
        found.append(
            {q.asString(QStringLiteral("Printer")), q.value(QStringLiteral("zj")).toLongLong()});
    if (found.isEmpty())
        trace(1, QStringLiteral("strSql:") + sql);
    return found;
}

std::optional<PrintTask> PrintTaskLoop::loadTask(qint64 zj)
{
    Query q(Database::main());
    q.setSql(QStringLiteral("select zj, Printer, ReportFile, Search1, Search2, Search3, PrintType, "
                            "Parameters, OddNumbers from dyrw where zj=? and PrintMark=0"),
             {zj});
    q.open();
    // A task printed or deleted since candidates() was read yields nothing, and tick skips it.
    if (q.isEmpty())
        return std::nullopt;
    PrintTask task;
    task.zj = zj;
    task.printer = q.asString(QStringLiteral("Printer"));
    task.reportFile = q.asString(QStringLiteral("ReportFile"));
    task.search1 = q.asString(QStringLiteral("Search1"));
    task.search2 = q.asString(QStringLiteral("Search2"));
    task.search3 = q.asString(QStringLiteral("Search3"));
    task.printType = q.asString(QStringLiteral("PrintType"));
    task.parameters = q.asString(QStringLiteral("Parameters"));
    task.oddNumbers = q.asString(QStringLiteral("OddNumbers"));
    return task;
}

std::optional<PreparedReport> PrintTaskLoop::prepare(const PrintTask &task, QString *error)
{
    const std::optional<ReportTemplate> report = m_templates.load(task.reportFile, error);
    if (!report)
        return std::nullopt;

    const QString texts[3] = {task.search1, task.search2, task.search3};
    TaskStatements statements;
    for (int i = 0; i < 3; ++i) {
        // Blank Search fields need no statement.
        if (texts[i].trimmed().isEmpty())
            continue;
        QString why;
        statements[i] = PrintTaskSql::statement(texts[i], &why);
        // A refused text ends the preparation and reports which Search field failed and why.
        if (!statements[i]) {
            if (error)
                *error = QStringLiteral("Search%1 refused (%2): %3").arg(i + 1).arg(why, texts[i]);
            return std::nullopt;
        }
    }
    // The reads change nothing: when another program's schema change made one of their
    // statements stale, it is prepared anew by now and they run again whole.
    std::optional<ReportData> data;
    try {
        data = readReportData(statements, m_statementTimeoutMs, false, error);
    } catch (const StorageError &e) {
        // Only a stale plan is retried, and only once. Any other StorageError goes on to tick.
        if (e.cause() != StorageError::Cause::StalePlan)
            throw;
        data = readReportData(statements, m_statementTimeoutMs, true, error);
    }
    if (!data)
        return std::nullopt;
    // Only a 预结单 task with parameters gets the variable zdss, set to the trimmed text.
    if (task.printType == QStringLiteral("预结单") && !task.parameters.trimmed().isEmpty())
        data->setVariable(QStringLiteral("zdss"), task.parameters.trimmed());
    return ReportEngine::prepare(*report, *data);
}

bool PrintTaskLoop::markPrinted(qint64 zj)
{
    try {
        // Only a row still at 0 is raised, so a second call changes nothing.
        const int rows = Database::main().exec(
            QStringLiteral("update dyrw set PrintMark=PrintMark+1, PrintTime=? "
                           "where zj=? and PrintMark=0"),
            {QDateTime::currentDateTime().toString(TimeText::format), zj});
        // Zero rows still counts as done, since the task was printed.
        if (rows == 0)
            note(QStringLiteral("task %1 was printed but is no longer waiting").arg(zj));
    } catch (const StorageError &e) {
        note(QStringLiteral("task %1 printed, mark not written yet: %2").arg(zj).arg(e.logText()));
        QMutexLocker lock(&m_mutex);
        // The task stays handed out, so candidates() skips it until a later tick writes the mark.
        m_unmarked.insert(zj);
        return false;
    }
    // Handed out until now: a tick that reads the task later finds it marked.
    QMutexLocker lock(&m_mutex);
    m_unmarked.remove(zj);
    m_handedOut.remove(zj);
    return true;
}

void PrintTaskLoop::runJob(const PrintTask &task, const PreparedReport &report)
{
    const PrintResult printed = m_printers.print(
        task.printer, report,
        QStringLiteral("%1 %2 #%3").arg(task.printType, task.oddNumbers).arg(task.zj));
    // Fields in order: zj, printer, printed, marked and message. marked stays false unless the
    // mark is written.
    PrintJobResult done {task.zj, task.printer, printed.ok, false, printed.error};
    if (printed.ok) {
        done.marked = markPrinted(task.zj);
    } else {
        note(QStringLiteral("打印失败 %1 (task %2): %3")
                 .arg(task.printer)
                 .arg(task.zj)
                 .arg(printed.error));
    }
    {
        QMutexLocker lock(&m_mutex);
        if (!printed.ok) {
            // After a failure the printer rests until m_retryDelayMs from now. The task is
            // released, so it is picked again after the rest.
            m_printerRetryAt.insert(task.printer, m_clock() + m_retryDelayMs);
            m_handedOut.remove(task.zj);
        }
        // The printer is freed whether or not printing succeeded.
        m_printing.remove(task.printer);
    }
    trace(6);
    // Called before the count drops, so waitForJobs returns only after every callback has run.
    if (m_jobDone)
        m_jobDone(done);
    QMutexLocker lock(&m_mutex);
    --m_jobsRunning;
    m_jobsEnded.wakeAll();
}

bool PrintTaskLoop::spoolerHasRoom()
{
    QStringList full;
    {
        QMutexLocker lock(&m_mutex);
        // Copied under the lock, and the backend is asked outside it.
        full = m_fullSpoolers;
    }
    for (const QString &printer : full) {
        // Room on any full printer is enough: a spooler going from 3 jobs to 2 returns true.
        if (m_printers.waitingJobs(printer) < kBusyJobs)
            return true;
    }
    return false;
}

PrintTickResult PrintTaskLoop::tick()
{
    // A tick that starts while another runs returns Busy at once.
    if (m_busy.exchange(true))
        return {PrintTickResult::Outcome::Busy, 0, QString(), QString()};
    struct Idle
    {
        std::atomic<bool> &busy;
        // Resets busy on every return, including an exception.
        ~Idle() { busy = false; }
    } idle {m_busy};

    PrintTickResult result;
    try {
        QList<qint64> unmarked;
        {
            QMutexLocker lock(&m_mutex);
            unmarked = m_unmarked.values();
        }
        {
            QMutexLocker lock(&m_mutex);
            m_fullSpoolers.clear();
        }
        // Unwritten marks come first. One failure ends the tick as Failed with no printer.
        for (qint64 zj : unmarked) {
            if (!markPrinted(zj))
                return {PrintTickResult::Outcome::Failed, zj, QString(),
                        QStringLiteral("打印标记无法写入")};
        }
        // A single time for the whole tick, so every rest started in it ends at the same moment.
        const qint64 now = m_clock();
        // A task that cannot be prepared steps aside and the candidates are read again, so
        // the next task of the same printer can still print in this tick.
        for (int round = 0; round < kMaxRounds; ++round) {
            const QVector<Candidate> found = candidates();
            if (found.isEmpty())
                return result;
            trace(2);
            // Candidates existed, so unless a task is handed out the tick reports Waiting.
            result.outcome = PrintTickResult::Outcome::Waiting;
            bool again = false;
            for (const Candidate &candidate : found) {
                const QString &printer = candidate.printer;
                {
                    QMutexLocker lock(&m_mutex);
                    // Its tasks wait while it prints; its failures rest it for a while.
                    if (m_printing.contains(printer) || m_printerRetryAt.value(printer, 0) > now)
                        continue;
                }
                if (!m_printers.isInstalled(printer)) {
                    trace(4, QStringLiteral("myprinter:-1"));
                    note(QStringLiteral("打印机未安装: %1").arg(printer));
                    QMutexLocker lock(&m_mutex);
                    // A missing printer rests like a failing one. The loop goes on with the other
                    // printers.
                    m_printerRetryAt.insert(printer, now + m_retryDelayMs);
                    result.printer = printer;
                    result.message = QStringLiteral("打印机未安装");
                    continue;
                }
                const int jobs = m_printers.waitingJobs(printer);
                trace(3, QStringLiteral("jobs:%1").arg(jobs));
                if (jobs >= kBusyJobs) {
                    result.printer = printer;
                    result.message = QStringLiteral("打印机忙");
                    // Tells the pump to watch spoolers until one has room.
                    result.spoolerFull = true;
                    QMutexLocker lock(&m_mutex);
                    if (!m_fullSpoolers.contains(printer))
                        m_fullSpoolers << printer;
                    continue;
                }
                const std::optional<PrintTask> task = loadTask(candidate.zj);
                if (!task)
                    continue;
                QString error;
                const std::optional<PreparedReport> report = prepare(*task, &error);
                if (!report) {
                    note(QStringLiteral("task %1: %2").arg(task->zj).arg(error));
                    // Only the task rests and the printer does not. Example: printer A has tasks 7
                    // and 9, and if 7 fails the next round offers A with 9.
                    m_taskRetryAt.insert(task->zj, now + m_retryDelayMs);
                    result.printer = printer;
                    result.message = error;
                    again = true;
                    break;
                }
                trace(5);
                {
                    // Recorded before the job is posted, so runJob always finds its entries and
                    // the job counter never drops below zero.
                    QMutexLocker lock(&m_mutex);
                    m_printing.insert(printer, task->zj);
                    m_handedOut.insert(task->zj);
                    ++m_jobsRunning;
                }
                printerThread(printer).post(
                    [this, job = *task, printed = *report] { runJob(job, printed); });
                // At most one task per tick. The pump ticks again at once after a Printing result.
                return {PrintTickResult::Outcome::Printing, task->zj, printer, QString()};
            }
            // Only a preparation failure starts another round.
            if (!again)
                break;
        }
        // Holds the last printer problem seen, if there was one.
        return result;
    } catch (const StorageError &e) {
        note(QStringLiteral("poll failed, retrying at the next tick: %1").arg(e.logText()));
        // Storage failures carry no printer, so the window does not file them under any printer.
        return {PrintTickResult::Outcome::Failed, 0, QString(), e.message()};
    }
}
