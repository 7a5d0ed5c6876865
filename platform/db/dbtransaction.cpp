/*
 * Ties a transaction to a scope: construction begins it on the Database, and the destructor rolls
 * it back unless commit(), commitWith() or rollback() ran first. m_open lets the transaction end
 * only once, so a second commit or rollback does nothing, while commitWith() throws.
 */
#include "dbtransaction.h"

DbTransaction::DbTransaction(Database db)
    : m_db(std::move(db))
{
    m_db.beginTransaction();
}

DbTransaction::~DbTransaction()
{
    if (m_open)
        m_db.rollbackTransaction();
}

void DbTransaction::commit()
{
    commit({});
}

void DbTransaction::commit(const std::function<bool()> &saved)
{
    if (!m_open)
        return;
    m_open = false;
    m_db.commitTransaction(saved);
}

void DbTransaction::commitWith(const std::function<void()> &last,
                               const std::function<bool()> &saved)
{
    if (!m_open)
        throw StorageError(QStringLiteral("commit without a transaction"));
    m_open = false;
    m_db.commitTransactionWith(last, saved);
}

void DbTransaction::rollback()
{
    if (!m_open)
        return;
    m_open = false;
    m_db.rollbackTransaction();
}
