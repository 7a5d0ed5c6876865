/*
 * Runs posted jobs in order on one std::thread. post() queues a job under the mutex and wakes the
 * thread, and run() takes each job and runs it with the mutex released. m_running together with
 * the queue tells isBusy() and waitIdle() when all work is done.
 */
#include "jobthread.h"

#include <platform/db/database.h>

#include <QThread>

#include <exception>

JobThread::JobThread(const QString &name)
    : m_thread([this, name] {
        QThread::currentThread()->setObjectName(name);
        run();
    })
{ }

JobThread::~JobThread()
{
    stop();
    m_thread.join();
}

void JobThread::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        // Jobs dropped here are destroyed on the calling thread.
        m_jobs.clear();
    }
    m_wake.notify_all();
}

void JobThread::post(std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

bool JobThread::isBusy() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_running || !m_jobs.empty();
}

void JobThread::waitIdle()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_idle.wait(lock, [this] { return !m_running && m_jobs.empty(); });
}

void JobThread::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
        // m_stop is checked first, so jobs queued after stop() are never run.
        if (m_stop)
            break;
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_running = true;
        lock.unlock();
        try {
            job();
        } catch (const std::exception &e) {
            qWarning("%s: a job failed: %s", qPrintable(QThread::currentThread()->objectName()),
                     e.what());
        }
        job = nullptr; // what it holds goes on this thread, before it counts as done
        lock.lock();
        m_running = false;
        if (m_jobs.empty())
            m_idle.notify_all();
    }
    m_running = false;
    m_idle.notify_all();
    lock.unlock();
    // Here rather than at the thread's exit, where the database module may be gone already.
    Database::closeAllConnections();
}
