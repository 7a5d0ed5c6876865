#pragma once

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

/**
 * A thread of its own that runs the jobs handed to it one after another, for the life of the
 * object. Its database connections (one per thread, see Database) stay open between jobs and
 * are closed on the thread itself when it ends. The destructor lets the job in hand finish,
 * drops those not started and joins the thread.
 */
class JobThread
{
public:
    explicit JobThread(const QString &name);
    ~JobThread();
    JobThread(const JobThread &) = delete;
    JobThread &operator=(const JobThread &) = delete;

    void post(std::function<void()> job);
    /** Drops the jobs not started; the thread ends after the job in hand. Does not wait. */
    void stop();
    /** True while a job runs or waits. */
    bool isBusy() const;
    /** Waits until no job runs or waits. */
    void waitIdle();

private:
    void run();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_jobs;
    bool m_running = false;
    bool m_stop = false;
    std::thread m_thread;
};
