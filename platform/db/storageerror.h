#pragma once

#include <QString>
#include <QVariantList>

#include <stdexcept>

/**
 * The one exception of the database layer: the SQL text, its bound values and the driver's
 * message. A form handler or a background loop catches it; nothing else does.
 */
class StorageError : public std::runtime_error
{
public:
    /** What stopped the statement, where the cashier can do something about it. */
    enum class Cause {
        Statement, // the statement itself, or a cause the layer does not name
        ConnectionLost, // the server went away; the connection is opened again at the next use
        Unreachable, // no connection could be made at all (server down, address or login wrong)
        ReadOnly, // the database file cannot be written (or opened)
        DiskFull,
        DiskError, // reading or writing the file failed (a full disk too, in WAL mode)
        Damaged, // the database file is damaged or no database
        // The server dropped what this connection kept prepared (another program changed a
        // table, or freed the statements); the next use prepares it anew.
        StalePlan,
        // A COMMIT whose answer was lost: the change may be stored or not; only what is stored
        // can tell.
        InDoubt,
        // Another connection held what the statement needed for longer than it waits (a lock,
        // SQLite's write lock), or the two waited on each other: nothing was changed.
        Busy,
    };

    StorageError(const QString &message, const QString &sql = QString(),
                 const QVariantList &values = QVariantList());
    StorageError(Cause cause, const QString &driverText, const QString &sql = QString(),
                 const QVariantList &values = QVariantList(), const QString &sqlState = QString());

    Cause cause() const { return m_cause; }
    /** The server's SQLSTATE of the failure ("0A000", "40001", ...); empty where there is none. */
    QString sqlState() const { return m_sqlState; }
    /** The same failure with another cause (a lost COMMIT answer becomes InDoubt). */
    StorageError withCause(Cause cause) const;
    /** What the cashier is shown: the cause in Chinese where it is named, else the driver's or
     *  the layer's text. */
    QString message() const;
    /** The driver's (or the layer's) own text, which logText() holds too. */
    QString driverText() const { return m_message; }
    QString sql() const { return m_sql; }
    QVariantList values() const { return m_values; }
    /** Message and SQL without the bound values, safe for a log that must not hold secrets. */
    QString logText() const;

private:
    Cause m_cause = Cause::Statement;
    QString m_message;
    QString m_sql;
    QVariantList m_values;
    QString m_sqlState;
};
