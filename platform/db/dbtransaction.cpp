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
    if (!m_open)
        return;
    m_open = false;
    m_db.commitTransaction();
}

void DbTransaction::rollback()
{
    if (!m_open)
        return;
    m_open = false;
    m_db.rollbackTransaction();
}
