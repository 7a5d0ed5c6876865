#pragma once

#include "terminalinterpreter.h"

#include <platform/db/database.h>

#include <QThread>

#include <functional>
#include <memory>

/**
 * A thread of a terminal road's own for its database work, so the till's window never waits on
 * a terminal: its connection waits only briefly for a lock another holds, and its interpreter
 * works on that connection. Jobs run one at a time in the order posted; the thread's
 * connections close when it ends.
 */
class TerminalThread
{
public:
    TerminalThread(const QString &name, int lockWaitMilliseconds, int machine);
    /** Lets the running job finish; jobs not begun are dropped. */
    ~TerminalThread();

    /** Runs the job on the thread after those posted before. */
    void post(std::function<void()> job);

    /** On the thread: its connection, with the short lock wait (set again on each call until the
     *  server took it, so a connection first opened while the server was away waits no longer). */
    Database database();
    /** On the thread: the interpreter on database(). */
    TerminalInterpreter &interpreter();

private:
    int m_lockWaitMilliseconds;
    int m_machine;
    bool m_lockWaitSet = false; // on every connection of the thread
    QThread m_thread;
    QObject *m_context = nullptr; // lives on m_thread, receives the jobs
    std::unique_ptr<TerminalInterpreter> m_interpreter; // made and dropped on m_thread
};
