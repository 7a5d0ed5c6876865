#include "printlooppump.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

PrintLoopPump::PrintLoopPump(PrintTaskLoop &loop, const QString &threadName, QObject *parent)
    : QObject(parent)
    , m_loop(loop)
    , m_thread(threadName)
{
    // Shorter than a receipt printer takes for a ticket, so a spooler that had three jobs
    // still has one to print when it is topped up.
    m_spoolerWatch.setInterval(50);
    m_spoolerWatch.setSingleShot(true);
    connect(&m_spoolerWatch, &QTimer::timeout, this, &PrintLoopPump::askSpooler);
    QPointer<PrintLoopPump> self(this);
    m_loop.setJobDone([self](const PrintJobResult &result) {
        // Printing threads outlive the pump by a little at the end: the check runs on the
        // pump's own thread.
        QMetaObject::invokeMethod(
            qApp,
            [self, result] {
                if (self)
                    self->jobEndedHere(result);
            },
            Qt::QueuedConnection);
    });
}

PrintLoopPump::~PrintLoopPump()
{
    m_thread.waitIdle();
}

void PrintLoopPump::request()
{
    if (m_running) {
        m_again = true;
        return;
    }
    post();
}

void PrintLoopPump::post()
{
    m_running = true;
    m_again = false;
    QPointer<PrintLoopPump> self(this);
    PrintTaskLoop *loop = &m_loop;
    m_thread.post([self, loop] {
        const PrintTickResult result = loop->tick();
        QMetaObject::invokeMethod(
            qApp,
            [self, result] {
                if (self)
                    self->tickEnded(result);
            },
            Qt::QueuedConnection);
    });
}

void PrintLoopPump::tickEnded(const PrintTickResult &result)
{
    m_running = false;
    if (result.outcome != PrintTickResult::Outcome::Busy)
        emit ticked(result);
    // A tick that handed out a task may find the next one ready on another printer; one that
    // found nothing waits for the timer, so an idle or failing loop never spins.
    if (m_again || result.outcome == PrintTickResult::Outcome::Printing)
        post();
    else if (result.spoolerFull)
        m_spoolerWatch.start();
    else
        m_spoolerWatch.stop();
}

void PrintLoopPump::askSpooler()
{
    if (m_running)
        return; // the tick under way looks at the spoolers itself
    QPointer<PrintLoopPump> self(this);
    PrintTaskLoop *loop = &m_loop;
    // On the loop's thread, so a slow spooler never holds up the window.
    m_thread.post([self, loop] {
        const bool room = loop->spoolerHasRoom();
        QMetaObject::invokeMethod(
            qApp,
            [self, room] {
                if (!self || self->m_running)
                    return;
                if (room)
                    self->request();
                else
                    self->m_spoolerWatch.start();
            },
            Qt::QueuedConnection);
    });
}

void PrintLoopPump::jobEndedHere(const PrintJobResult &result)
{
    emit jobEnded(result);
    // The printer is free again: its next task need not wait for the timer.
    request();
}
