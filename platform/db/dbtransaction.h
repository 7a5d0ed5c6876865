#pragma once

#include "database.h"

#include <functional>

/**
 * One guard around every multi-row change. The destructor rolls back unless commit() ran;
 * a guard opened inside another joins it, and a failed inner guard makes the outer commit
 * fail, so a change is saved whole or not at all.
 */
class DbTransaction
{
public:
    explicit DbTransaction(Database db);
    ~DbTransaction();
    DbTransaction(const DbTransaction &) = delete;
    DbTransaction &operator=(const DbTransaction &) = delete;

    void commit();
    /**
     * Commits; a COMMIT whose answer was lost counts as done when saved() finds the change
     * stored (see Database::commitTransaction).
     */
    void commit(const std::function<bool()> &saved);
    /**
     * Runs last, the change's final step, and commits with its statement in one round trip to
     * the server (see Database::commitTransactionWith); rolls back when last throws.
     */
    void commitWith(const std::function<void()> &last, const std::function<bool()> &saved = {});
    void rollback();

private:
    Database m_db;
    bool m_open = true;
};
