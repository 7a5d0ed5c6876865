#pragma once

#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

#include <memory>

/**
 * The rows of one SELECT (Database::rows()), walked forward. The statement is the one the
 * connection keeps prepared for its text; it goes back to the connection when the walk ends
 * (finish() or the end of scope), which also ends SQLite's read snapshot. SQL run meanwhile,
 * even with the same text, gets a statement of its own.
 */
class DbRows
{
public:
    DbRows(DbRows &&other) noexcept;
    DbRows &operator=(DbRows &&) = delete;
    DbRows(const DbRows &) = delete;
    DbRows &operator=(const DbRows &) = delete;
    ~DbRows();

    bool next() { return m_query->next(); }
    QVariant value(int column) const { return m_query->value(column); }
    QSqlRecord record() const { return m_query->record(); }
    /** Ends the walk before the end of scope. */
    void finish();

private:
    friend class Database;
    DbRows(std::shared_ptr<QSqlQuery> query, const QString &connection, const QString &sql,
           bool cached);

    std::shared_ptr<QSqlQuery> m_query;
    QString m_connection;
    QString m_sql;
    bool m_cached = false;
    bool m_open = true;
};
