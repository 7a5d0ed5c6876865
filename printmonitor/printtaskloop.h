#pragma once

#include "jobthread.h"

#include <platform/printing/printerbackend.h>
#include <platform/report/templatestore.h>

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWaitCondition>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>

/** The two loops of the monitor: bill slips, and everything else (kitchen tickets). */
enum class PrintLoopKind { Kitchen, Bill };

/** One waiting row of dyrw as the loops read it. */
struct PrintTask
{
    qint64 zj = 0;
    QString printer;
    QString reportFile;
    QString search1;
    QString search2;
    QString search3;
    QString printType;
    QString parameters;
    QString oddNumbers;
};

struct PrintTickResult
{
    enum class Outcome {
        Busy, // the loop's previous tick is still running
        Idle, // no waiting task
        Printing, // one task prepared and handed to its printer
        Waiting, // tasks wait: their printers are printing, busy, missing or failing
        Failed, // the database could not be read or written; the next tick tries again
    };
    Outcome outcome = Outcome::Idle;
    qint64 taskKey = 0;
    QString printer;
    QString message;
    bool spoolerFull = false; // a printer was passed over because its spooler holds its limit
};

/** How a task handed to its printer ended. */
struct PrintJobResult
{
    qint64 taskKey = 0;
    QString printer;
    bool printed = false; // the printer took the whole job
    bool marked = false; // PrintMark is written; a later tick writes it otherwise
    QString message; // why it did not print
};

/**
 * One print loop of the monitor over the print tasks (dyrw) of this till (GstrMachineNo).
 * Each tick hands at most one task to its printer, the waiting one with the lowest key among
 * the printers that can take it now:
 * - each printer has a printing thread of its own for the life of the loop, with its own
 *   database connection, which connects, writes and marks the task; so a printer that does
 *   not answer holds up only its own tasks, and its tasks wait while it prints;
 * - a printer that is not installed, or that refused or failed its last job, is left alone for
 *   the retry delay while the other printers go on;
 * - a printer (CUPS queue) with three or more jobs waiting is skipped for this tick;
 * - a task whose template is missing or whose SQL is refused or fails waits for the retry
 *   delay with a logged error, without holding up the tasks behind it.
 * A task's SQL texts run only in the shapes the till writes (PrintTaskSql), with their values
 * bound, in one read-only transaction with a statement time-out; templates come from report/ by
 * file name only. A task is marked printed (PrintMark + 1, PrintTime) only after its printer
 * took the whole job, and only while it still waits; one whose mark could not be written is
 * never handed out again, and its mark is written at the next tick.
 */
class PrintTaskLoop
{
public:
    PrintTaskLoop(PrintLoopKind kind, PrinterBackend &printers, const QString &programFolder);
    /** Lets the jobs printing end and stops the printing threads. */
    ~PrintTaskLoop();

    /** The five bill types; every other type belongs to the kitchen loop. */
    static QStringList billTypes();

    PrintTickResult tick();
    /** True when a printer the last tick passed over for a full spooler now has room; asks
     *  only those printers' spoolers, never the database. */
    bool spoolerHasRoom();
    bool isBusy() const { return m_busy.load(); }
    PrintLoopKind kind() const { return m_kind; }

    /** Called on the printing thread when a job ends. */
    void setJobDone(std::function<void(const PrintJobResult &)> done);
    /** Waits until every job handed to a printer has ended. */
    void waitForJobs();

    /** How long a failing printer or task is left alone (default 10 s). */
    void setRetryDelayMs(qint64 ms) { m_retryDelayMs = ms; }
    /** Milliseconds clock, for tests. */
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }
    /** Called by the destructor once every printing thread was told to stop, before it waits
     *  for them; for tests. */
    void setStoppingObserver(std::function<void()> observer)
    {
        m_stoppingObserver = std::move(observer);
    }

    /** How long one statement of a task's SQL may run on PostgreSQL (default 10 s). */
    void setStatementTimeoutMs(int ms) { m_statementTimeoutMs = ms; }

private:
    struct Candidate
    {
        QString printer;
        qint64 zj = 0;
    };
    QVector<Candidate> candidates();
    std::optional<PrintTask> loadTask(qint64 zj);
    std::optional<PreparedReport> prepare(const PrintTask &task, QString *error);
    void runJob(const PrintTask &task, const PreparedReport &report);
    bool markPrinted(qint64 zj);
    JobThread &printerThread(const QString &printer);
    void trace(int step, const QString &detail = QString());
    void note(const QString &message);

    PrintLoopKind m_kind;
    PrinterBackend &m_printers;
    TemplateStore m_templates;
    std::atomic<bool> m_busy {false};
    qint64 m_retryDelayMs = 10000;
    int m_statementTimeoutMs = 10000;
    std::function<qint64()> m_clock;
    std::function<void(const PrintJobResult &)> m_jobDone;
    std::function<void()> m_stoppingObserver;
    QHash<qint64, qint64> m_taskRetryAt; // the tick's own
    QStringList m_fullSpoolers; // the last tick's, guarded by m_mutex: read between ticks

    // Shared by the tick and the printing threads.
    QMutex m_mutex;
    QHash<QString, qint64> m_printerRetryAt;
    QHash<QString, qint64> m_printing; // printer -> the task it prints
    QSet<qint64> m_handedOut; // printing, or printed with the mark not yet written
    QSet<qint64> m_unmarked; // printed, the mark not written yet
    int m_jobsRunning = 0; // handed to a printing thread and not ended
    QWaitCondition m_jobsEnded;

    // The tick's own; last, so the threads stop before what their jobs use goes.
    std::map<QString, std::unique_ptr<JobThread>> m_printerThreads;
};
