#pragma once

// The server's values as the access layer sends and reads them on the connection's own libpq
// handle, worded as Qt's PostgreSQL driver words them, and its rows walked through a QSqlQuery.
// Used by Database only.

#include "database.h"
#include "storageerror.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlResult>
#include <QVariantList>
#include <QVector>

#include <libpq-fe.h>

#include <memory>
#include <optional>

namespace DbAccess {

/** The connection's own handle; null on another engine. */
PGconn *postgresHandleOf(const QSqlDatabase &db);
/**
 * Reads what the server said while the connection was idle (its last words before it ended
 * the connection) without a round trip, so that an action starts on a new connection then.
 */
void readFarewell(PGconn *conn);
/** Many rows through the server's COPY; nothing while the connection is busy. */
std::optional<int> copyRowsPostgres(PGconn *conn, const QString &sqlText,
                                    const QVector<QVariantList> &rows);
/** A bound value as the text the server reads for its parameter; false for NULL. */
bool serverParameter(const QVariant &bound, QByteArray *text);
/** The type Qt's driver gives a column of the server's type. */
QMetaType serverColumnType(Oid type);
/** A value of a result as Qt's driver reads it: the type by the column's, NULL a null of it. */
QVariant serverValue(const PGresult *result, int row, int column);
/** Refuses in words a text holding U+0000, which the server would cut there. */
void requireNoNulInText(const QVariantList &values, const QString &sql);

struct ServerResultFree
{
    void operator()(PGresult *result) const { PQclear(result); }
};
using ServerResult = std::unique_ptr<PGresult, ServerResultFree>;

// A result of the server's walked through a QSqlQuery, as the rows of Qt's own driver are.
class ServerRows final : public QSqlResult
{
public:
    ServerRows(const QSqlDriver *driver, ServerResult result)
        : QSqlResult(driver)
        , m_result(std::move(result))
    {
        setForwardOnly(true);
        setSelect(PQresultStatus(m_result.get()) == PGRES_TUPLES_OK);
        setActive(true);
        setAt(QSql::BeforeFirstRow);
    }

protected:
    QVariant data(int i) override
    {
        return valid(i) ? serverValue(m_result.get(), at(), i) : QVariant();
    }
    bool isNull(int i) override { return !valid(i) || PQgetisnull(m_result.get(), at(), i); }
    bool reset(const QString &) override { return false; }
    bool fetch(int i) override
    {
        if (!m_result || i < 0 || i >= PQntuples(m_result.get()))
            return false;
        setAt(i);
        return true;
    }
    bool fetchFirst() override { return fetch(0); }
    bool fetchLast() override { return m_result && fetch(PQntuples(m_result.get()) - 1); }
    int size() override { return m_result ? PQntuples(m_result.get()) : -1; }
    int numRowsAffected() override
    {
        return m_result ? std::atoi(PQcmdTuples(m_result.get())) : -1;
    }
    QSqlRecord record() const override
    {
        QSqlRecord record;
        if (!m_result)
            return record;
        for (int c = 0; c < PQnfields(m_result.get()); ++c)
            record.append(QSqlField(QString::fromUtf8(PQfname(m_result.get(), c)),
                                    serverColumnType(PQftype(m_result.get(), c))));
        return record;
    }
    void detachFromResultSet() override { m_result.reset(); }

private:
    bool valid(int column) const
    {
        return m_result && at() >= 0 && at() < PQntuples(m_result.get()) && column >= 0
            && column < PQnfields(m_result.get());
    }

    ServerResult m_result;
};

} // namespace DbAccess
