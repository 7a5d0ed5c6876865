#pragma once

#include <QByteArrayView>
#include <QList>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

#include <memory>

struct sqlite3_stmt;
struct pg_result;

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

/**
 * One row of Database::readRows(), good until the next: its values without a QVariant or a
 * QString each, for a read of many rows. Straight from the engine's own result, with the same
 * results as Qt's driver.
 */
class DbRowView
{
public:
    DbRowView(const DbRowView &) = delete;
    DbRowView &operator=(const DbRowView &) = delete;

    int count() const;
    bool isNull(int column) const;
    /**
     * The value as UTF-8 text, as value(column).toString() gives it ("" for NULL); the bytes
     * stay good until the next row.
     */
    QByteArrayView text(int column) const;
    /** The value as Qt's driver reads it. */
    QVariant value(int column) const;

private:
    friend class Database;
    explicit DbRowView(sqlite3_stmt *stmt)
        : m_stmt(stmt)
    { }
    explicit DbRowView(QSqlQuery *query)
        : m_query(query)
    { }
    explicit DbRowView(const pg_result *result)
        : m_server(result)
    { }
    void nextRow()
    {
        m_texts.clear();
        ++m_row;
    }

    sqlite3_stmt *m_stmt = nullptr;
    QSqlQuery *m_query = nullptr;
    const pg_result *m_server = nullptr;
    int m_row = -1; // of m_server
    mutable QList<QByteArray> m_texts; // texts made from other values of the row, by column
};
