#pragma once

#include <platform/db/database.h>

#include <QVariant>

#include <atomic>
#include <functional>
#include <thread>

/**
 * Tells when another till's connection waits for a lock: on the server its backend waits on
 * a lock (or on one this test's connection holds), on SQLite its thread sleeps in the busy
 * handler, which a pass-through file layer under every connection opened afterwards counts.
 * Construct it before the other till's connection opens.
 */
class LockWaiter
{
public:
    LockWaiter();

    /** On the other till's thread, before the work that is to wait: marks it as the waiter. */
    void enter(Database db);

    /**
     * On the test's thread: true once the waiter waits for a lock, false when ended() comes
     * first or after 20 s. observer is a connection of the test's thread.
     */
    bool waitUntilWaiting(Database observer, const std::function<bool()> &ended) const;

private:
    std::thread::id m_thread;
    QVariant m_backend; // the waiter's server process
    std::atomic<bool> m_entered {false}; // set after the two above
};
