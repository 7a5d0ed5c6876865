#pragma once

#include "jobthread.h"
#include "printtaskloop.h"

#include <QObject>

/**
 * Runs one print loop as the monitor does: a tick on a thread of its own whenever it is asked
 * (the loop's timer), and at once again after a tick that handed a task to its printer or
 * after a printer ended a job, so tasks that are ready print one after another instead of one
 * a timer tick. A tick that found nothing to hand out (no task, its printers busy, resting or
 * failing) waits for the next request. Ticks never overlap: a request while one runs is kept
 * and served right after it.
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

signals:
    void ticked(const PrintTickResult &result);
    void jobEnded(const PrintJobResult &result);

private:
    void post();
    void tickEnded(const PrintTickResult &result);
    void jobEndedHere(const PrintJobResult &result);

    PrintTaskLoop &m_loop;
    bool m_running = false;
    bool m_again = false;
    JobThread m_thread; // last: joined before the rest goes
};
