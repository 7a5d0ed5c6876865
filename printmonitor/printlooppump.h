#pragma once

#include "jobthread.h"
#include "printtaskloop.h"

#include <QObject>
#include <QTimer>

/**
 * Runs one print loop as the monitor does: a tick on a thread of its own whenever it is asked
 * (the loop's timer), and at once again after a tick that handed a task to its printer or
 * after a printer ended a job, so tasks that are ready print one after another instead of one
 * a timer tick. A tick that found nothing to hand out (no task, its printers busy, resting or
 * failing) waits for the next request, except when a printer's spooler was full: then the
 * pump asks that spooler every little while and ticks as soon as it has room, since a spooler
 * finishing a job tells nobody. Ticks never overlap: a request while one runs is kept and
 * served right after it.
 */
class PrintLoopPump : public QObject
{
    Q_OBJECT
public:
    PrintLoopPump(PrintTaskLoop &loop, const QString &threadName, QObject *parent = nullptr);
    ~PrintLoopPump() override;

    /** Runs a tick now, or right after the one running. */
    void request();
    /** Waits until no tick runs on the loop's thread. */
    void waitIdle() { m_thread.waitIdle(); }

    /** How often a full spooler is asked for room (default 50 ms). */
    void setSpoolerWatchMs(int ms) { m_spoolerWatch.setInterval(ms); }

signals:
    void ticked(const PrintTickResult &result);
    void jobEnded(const PrintJobResult &result);

private:
    void post();
    void tickEnded(const PrintTickResult &result);
    void jobEndedHere(const PrintJobResult &result);
    void askSpooler();

    PrintTaskLoop &m_loop;
    bool m_running = false;
    bool m_again = false;
    QTimer m_spoolerWatch;
    JobThread m_thread; // last: joined before the rest goes
};
