#pragma once

#include <platform/printing/printerbackend.h>
#include <platform/report/templatestore.h>

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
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
        Printed, // one task printed and marked
        Waiting, // tasks wait: their printers are busy, missing or failing
        Failed, // the database could not be read; the next tick tries again
    };
    Outcome outcome = Outcome::Idle;
    qint64 taskKey = 0;
    QString printer;
    QString message;
};

/**
 * One print loop of the monitor over the print tasks (dyrw) of this till (GstrMachineNo).
 * Each tick prints at most one task, the waiting one with the lowest key among the printers
 * that can take it now:
 * - a printer that is not installed, or that refused or failed its last job, is left alone for
 *   the retry delay while the other printers go on; its tasks wait;
 * - a printer (CUPS queue) with three or more jobs waiting is skipped for this tick;
 * - a task whose template is missing or whose SQL is refused or fails waits for the retry
 *   delay with a logged error, without holding up the tasks behind it.
 * A task is marked printed (PrintMark + 1, PrintTime) only after its printer took the whole
 * job, and only while it still waits, so no task is marked twice. The task's SQL texts run as
 * single SELECTs on a read-only connection; templates come from report/ by file name only.
 */
class PrintTaskLoop
{
public:
    PrintTaskLoop(PrintLoopKind kind, PrinterBackend &printers, const QString &programFolder);

    /** The five bill types; every other type belongs to the kitchen loop. */
    static QStringList billTypes();

    PrintTickResult tick();
    bool isBusy() const { return m_busy.load(); }
    PrintLoopKind kind() const { return m_kind; }
    /** Printer of the task the loop last took up. */
    QString currentPrinter() const;

    /** How long a failing printer or task is left alone (default 10 s). */
    void setRetryDelayMs(qint64 ms) { m_retryDelayMs = ms; }
    /** Milliseconds clock, for tests. */
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

private:
    struct Candidate
    {
        QString printer;
        qint64 zj = 0;
    };
    QVector<Candidate> candidates();
    std::optional<PrintTask> loadTask(qint64 zj);
    std::optional<PreparedReport> prepare(const PrintTask &task, QString *error);
    bool markPrinted(qint64 zj);
    void trace(int step, const QString &detail = QString());
    void note(const QString &message);

    PrintLoopKind m_kind;
    PrinterBackend &m_printers;
    TemplateStore m_templates;
    std::atomic<bool> m_busy {false};
    qint64 m_retryDelayMs = 10000;
    std::function<qint64()> m_clock;
    QHash<QString, qint64> m_printerRetryAt;
    QHash<qint64, qint64> m_taskRetryAt;
    QSet<qint64> m_unmarked; // printed, but the mark could not be written yet
    mutable QString m_currentPrinter;
};
