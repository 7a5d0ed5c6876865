#pragma once

#include "jobthread.h"
#include "printtaskloop.h"

#include <QElapsedTimer>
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

    /** How often a full spooler is asked for room (default 20 ms), and after how long full
     *  it is taken as stalled and asked every stalledMs (default 1 s, 250 ms). */
    void setSpoolerWatchMs(int ms, int stalledAfterMs = 1000, int stalledMs = 250)
    {
        m_spoolerWatchMs = ms;
        m_stalledAfterMs = stalledAfterMs;
        m_stalledWatchMs = stalledMs;
    }

signals:
    void ticked(const PrintTickResult &result);
    void jobEnded(const PrintJobResult &result);

private:
    void post();
    void tickEnded(const PrintTickResult &result);
    void jobEndedHere(const PrintJobResult &result);
    void askSpooler();
    void watchSpooler();

    PrintTaskLoop &m_loop;
    bool m_running = false;
    bool m_again = false;
    QTimer m_spoolerWatch;
    QElapsedTimer m_fullSince; // since a spooler was found full and none had room
    int m_spoolerWatchMs = 20;
    int m_stalledAfterMs = 1000;
    int m_stalledWatchMs = 250;
    JobThread m_thread; // last: joined before the rest goes
};
