/*
 * Detects that a thread is blocked on a database lock. For SQLite, a copy of the default file
 * layer whose sleep records the calling thread is registered once as the new default, so
 * connections opened after the first LockWaiter report busy-handler sleeps. Otherwise enter()
 * stores the server process id, and waitUntilWaiting queries pg_stat_activity. Polling runs every
 * 5 ms for up to 20 s.
 */
#include "lockwaits.h"

#include <QDeadlineTimer>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>

namespace {

std::mutex sleepersMutex;
std::set<std::thread::id> sleepers; // threads SQLite put to sleep on a busy lock
sqlite3_vfs *plainLayer = nullptr;

// SQLite's busy handler waits through the file layer's sleep; nothing else sleeps there.
int countingSleep(sqlite3_vfs *, int microseconds)
{
    {
        std::lock_guard<std::mutex> lock(sleepersMutex);
        sleepers.insert(std::this_thread::get_id());
    }
    return plainLayer->xSleep(plainLayer, microseconds);
}

void installCountingLayer()
{
    static std::once_flag once;
    std::call_once(once, [] {
        plainLayer = sqlite3_vfs_find(nullptr);
        // A static copy, because SQLite keeps the registered pointer for as long as the process
        // runs.
        static sqlite3_vfs counting = *plainLayer;
        counting.zName = "till-test-lock-waits";
        counting.pNext = nullptr;
        counting.xSleep = countingSleep;
        // The second argument makes it the default, so connections opened later go through it.
        sqlite3_vfs_register(&counting, 1);
    });
}

bool isSqlite(const Database &db)
{
    return db.config().engine == DbConfig::Engine::Sqlite;
}

} // namespace

LockWaiter::LockWaiter()
{
    installCountingLayer();
}

void LockWaiter::enter(Database db)
{
    if (isSqlite(db)) {
        std::lock_guard<std::mutex> lock(sleepersMutex);
        // Drops any earlier sleep of this thread, so only sleeps after enter() count.
        sleepers.erase(std::this_thread::get_id());
    } else {
        m_backend = db.scalar(QStringLiteral("select pg_backend_pid()"));
    }
    m_thread = std::this_thread::get_id();
    // The release store publishes m_thread and m_backend to the acquire loads in waitUntilWaiting.
    m_entered.store(true, std::memory_order_release);
}

bool LockWaiter::waitUntilWaiting(Database observer, const std::function<bool()> &ended) const
{
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        if (ended())
            return false;
        if (isSqlite(observer)) {
            std::lock_guard<std::mutex> lock(sleepersMutex);
            if (m_entered.load(std::memory_order_acquire) && sleepers.count(m_thread) > 0)
                return true;
        } else if (m_entered.load(std::memory_order_acquire)) {
            // The activity view is read once per transaction unless told to read it again. It
            // shows the whole server; a test's locks are those of its own database.
            observer.scalar(QStringLiteral("select pg_stat_clear_snapshot()"));
            // Counts sessions of this database that the observer's backend blocks, or that are the
            // waiter itself blocked by anything.
            if (observer
                    .scalar(QStringLiteral("select count(*) from pg_stat_activity w where "
                                           "w.datname=current_database() and "
                                           "(pg_backend_pid()=any(pg_blocking_pids(w.pid)) or "
                                           "(w.pid=cast(? as integer) and "
                                           "cardinality(pg_blocking_pids(w.pid))>0))"),
                            {m_backend})
                    .toInt()
                > 0)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}
