// The rows of a statement: walked through a QSqlQuery (DbRows) or viewed in place (DbRowView).
#include "dbrows.h"
#include "database.h"

#include "connectionstate.h"
#include "serverpipeline.h"
#include "servervalues.h"
#include "sqlitestatement.h"
#include "storageerror.h"

#include <QSqlQuery>
#include <QSqlRecord>

using namespace DbAccess;

int DbRowView::count() const
{
    // The server result comes first, then the SQLite statement, then the QSqlQuery; each accessor
    // below keeps this order.
    if (m_server)
        return PQnfields(m_server);
    return m_stmt ? sqlite3_column_count(m_stmt) : m_query->record().count();
}

bool DbRowView::isNull(int column) const
{
    if (m_server)
        return PQgetisnull(m_server, m_row, column);
    return m_stmt ? sqlite3_column_type(m_stmt, column) == SQLITE_NULL : m_query->isNull(column);
}

QByteArrayView DbRowView::text(int column) const
{
    // A text column's bytes are its text already; other types are worded as Qt words them.
    if (m_server && serverColumnType(PQftype(m_server, column)).id() == QMetaType::QString) {
        // A NULL gives an empty view, as toString() of a null value gives an empty text.
        if (PQgetisnull(m_server, m_row, column))
            return {};
        return QByteArrayView(PQgetvalue(m_server, m_row, column),
                              PQgetlength(m_server, m_row, column));
    }
    if (m_stmt) {
        switch (sqlite3_column_type(m_stmt, column)) {
        case SQLITE_TEXT:
            return QByteArrayView(
                reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column)),
                sqlite3_column_bytes(m_stmt, column));
        case SQLITE_NULL:
            return {};
        // Numbers and blobs fall through, to be worded from value() below as Qt's driver would
        // word them.
        default:
            break;
        }
    }
    // Texts are kept by column until nextRow() clears them, so the returned view stays valid until
    // the next row and repeat calls reuse the bytes.
    if (column >= m_texts.size())
        m_texts.resize(column + 1);
    QByteArray &text = m_texts[column];
    if (text.isNull())
        text = value(column).toString().toUtf8();
    return text;
}

QVariant DbRowView::value(int column) const
{
    if (m_server)
        return serverValue(m_server, m_row, column);
    return m_stmt ? sqliteValue(m_stmt, column) : m_query->value(column);
}

DbRows::DbRows(std::shared_ptr<QSqlQuery> query, const QString &connection, const QString &sql,
               bool cached)
    : m_query(std::move(query))
    , m_connection(connection)
    , m_sql(sql)
    , m_cached(cached)
{ }

// The moved-from object is marked closed, so its destructor's finish() neither finishes nor
// releases the statement a second time.
DbRows::DbRows(DbRows &&other) noexcept
    : m_query(std::move(other.m_query))
    , m_connection(std::move(other.m_connection))
    , m_sql(std::move(other.m_sql))
    , m_cached(other.m_cached)
    , m_open(std::exchange(other.m_open, false))
{ }

DbRows::~DbRows()
{
    finish();
}

void DbRows::finish()
{
    if (!m_open)
        return;
    // This is cleared before the work, so a finish() after an explicit one returns at once.
    m_open = false;
    // An unfinished statement would keep SQLite's read snapshot open.
    m_query->finish();
    // Only a statement taken from the connection's cache goes back, looked up by connection name
    // and SQL text.
    if (m_cached)
        Database::releaseStatement(m_connection, m_sql);
}
