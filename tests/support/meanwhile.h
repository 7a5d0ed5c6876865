#pragma once

#include "lockwaits.h"

#include <platform/db/database.h>
#include <platform/db/dbtransaction.h>
#include <platform/db/storageerror.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

/**
 * Another till's work on a connection of its own, started while an operation of this till is
 * half done: waits until it ends or waits for a lock (it may be waiting for this till);
 * join() waits for the rest.
 */
class Meanwhile
{
public:
    Meanwhile(const DbConfig &config, std::function<void(Database)> work)
    {
        m_thread = std::thread([this, config, work] {
            try {
                Database other = Database::forConfig(config);
                m_waiter.enter(other);
                work(other);
            } catch (const StorageError &) {
                // SQLite's write lock outlasted the busy time-out: nothing was done.
            }
            Database::closeConnections(config);
            m_done = true;
        });
        m_waiter.waitUntilWaiting(Database::forConfig(config), [this] { return m_done.load(); });
    }
    ~Meanwhile() { join(); }
    void join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::atomic<bool> m_done {false};
    LockWaiter m_waiter;
    std::thread m_thread;
};

/**
 * Another till's work (as Meanwhile) while this till's connection has run the statement, when
 * there is one, in a transaction of its own that commits once the work waited a while; returns
 * when the work has ended.
 */
inline void meanwhileUncommitted(Database db, const char *statement, const DbConfig &config,
                                 std::function<void(Database)> work)
{
    std::unique_ptr<DbTransaction> own;
    if (statement) {
        own = std::make_unique<DbTransaction>(db);
        db.exec(QString::fromUtf8(statement));
    }
    Meanwhile other(config, std::move(work));
    if (own)
        own->commit();
    other.join();
}
