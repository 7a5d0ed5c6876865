#pragma once

#include "dbconfig.h"
#include "storageerror.h"

#include <QHash>
#include <QSqlDatabase>
#include <QStringList>
#include <QVariantList>
#include <QVector>

#include <optional>

class QSqlError;

/** Column types of the schema, mapped to each engine by DbDriver. */
enum class ColumnType { AutoKey, Integer, Float, Money, Text };

/**
 * Everything that differs between SQLite and PostgreSQL: how a connection is opened and set
 * up, whether it can be lost, how statements travel and many rows go in, how a write
 * transaction begins, the column types, and how the schema is read back.
 * Nothing else in the code asks which engine it runs on.
 */
class DbDriver
{
public:
    explicit DbDriver(DbConfig::Engine engine)
        : m_engine(engine)
    { }

    /**
     * How long a connection to the server goes without a sign of life from the other side (an
     * acknowledgement, an answer to a keepalive probe) before it counts as lost: an action
     * caught in a network gone silent fails within this time instead of the kernel's minutes.
     * A statement that is only slow (a held lock, a big report) goes on, as the server's
     * machine answers the probes meanwhile. The server watches the till's side the same way,
     * so the locks of a till gone silent are freed.
     */
    static constexpr int kSilentPeerMs = 5000;

    DbConfig::Engine engine() const { return m_engine; }
    QString qtDriverName() const;
    /** Opens the connection and applies the session settings; throws StorageError. */
    void open(QSqlDatabase &db, const DbConfig &config) const;
    /**
     * The layer's error for a failure Qt's driver reported on the connection, naming its cause
     * where the cashier can do something about it: the server gone (the connection is no
     * longer open), a file that cannot be written, a full disk.
     */
    StorageError failure(const QSqlDatabase &db, const QSqlError &error,
                         const QString &sql = QString(),
                         const QVariantList &values = QVariantList()) const;
    /** The cause an SQLite result code (extended or not) names. */
    static StorageError::Cause sqliteCause(int code);
    /** The cause a server's SQLSTATE names. */
    static StorageError::Cause serverCause(const QString &sqlState);
    /**
     * Whether a COMMIT that failed with the error, its transaction not yet rolled back, may
     * have saved the change all the same (its answer was lost, or the file failed after the
     * commit), as against a refusal that saved nothing.
     */
    bool commitMayHaveSaved(const QSqlDatabase &db, const StorageError &error) const;
    /** Whether the connection is still open to the server (SQLite's always is). */
    bool isConnected(const QSqlDatabase &db) const;
    /**
     * Whether a connection can be lost and come back: one to a server over the network is
     * checked before use, and one that cannot be opened again counts as still lost, the next
     * try waiting a little longer. A SQLite file's connection stays; a file that cannot be
     * opened is an error of its own.
     */
    bool losesConnections() const { return m_engine == DbConfig::Engine::Postgres; }
    /**
     * Whether statements travel in round trips of the layer's own (serverpipeline.h): what a
     * connection owes (its BEGIN, the changes run later) waits for the next statement's trip,
     * and a transaction's COMMIT may travel with its last statement. SQLite, a file of this
     * machine, has no round trip to save and runs each statement at once.
     */
    bool pipelinesStatements() const { return m_engine == DbConfig::Engine::Postgres; }

    /** Starts a write transaction that takes the write lock at once on SQLite. */
    QString beginStatement() const;
    /**
     * The statements that start a transaction only reading, whose statements the server stops
     * after the time-out (SQLite, a file of this machine, needs neither).
     */
    QStringList readOnlyBeginStatements(int statementTimeoutMs) const;
    /** The statement after which this connection waits at most so long for a lock (the busy
     *  time-out on SQLite, lock_timeout on the server) before its statement fails. */
    QString lockWaitStatement(int milliseconds) const;
    /**
     * Whether a second connection of the program may write while another holds a write
     * transaction open: the server locks rows, a SQLite file has one writer at a time (a second
     * connection of the same thread would wait for the first forever).
     */
    bool writesBesideOpenTransactions() const { return m_engine == DbConfig::Engine::Postgres; }
    /**
     * The statement that, bound with a class number and a text, holds a lock on that key until
     * the transaction ends; another transaction taking the same key waits. Empty on SQLite,
     * whose write transaction holds the whole file already.
     */
    QString keyLockStatement() const;
    /**
     * The statements that start a reading transaction whose statements all see one snapshot:
     * on the server REPEATABLE READ (its default gives each statement its own); SQLite's
     * deferred transaction holds the snapshot of its first read.
     */
    QStringList snapshotBeginStatements() const;
    QString columnDefinition(const QString &name, ColumnType type) const;
    /**
     * Whether statements read their rows forward only, as the engine steps them. Qt's
     * PostgreSQL driver would stream such rows and drop the rest at the connection's next
     * statement, so there a result is taken whole.
     */
    bool readsForwardOnly() const { return m_engine == DbConfig::Engine::Sqlite; }
    /** Whether a connection can attach another database file and move rows between the two
     *  in one statement (SQLite's ATTACH). */
    bool attachesFiles() const { return m_engine == DbConfig::Engine::Sqlite; }
    /**
     * Rows of so many columns that one insert of several rows carries. Qt's SQLite driver
     * names every placeholder, which SQLite looks up one by one while it prepares: past a
     * thousand values that costs more than a statement saves. The server takes each column's
     * values as one array, so one statement carries a table's download.
     */
    int rowsPerInsert(int columns) const;
    /**
     * Whether many rows go in fastest through one single-row insert stepped once a row on the
     * engine's own handle: nothing travels (SQLite), and binding a row costs less than
     * preparing a statement of many.
     */
    bool insertsRowByRow() const { return m_engine == DbConfig::Engine::Sqlite; }
    /** From this many rows on, copiesRows() holds where the engine has COPY. */
    static constexpr int kCopyFromRows = 32;
    /**
     * Whether so many rows go in as COPY data (the server's bulk load) instead of multi-row
     * inserts: COPY takes two round trips where the array insert takes one, so it pays from a
     * few dozen rows on. SQLite has no COPY.
     */
    bool copiesRows(qsizetype rows) const
    {
        return m_engine == DbConfig::Engine::Postgres && rows >= kCopyFromRows;
    }
    /**
     * The insert of several rows for the named columns (checked identifiers) of the given
     * types (columnTypes()); with bindsColumnsAsArrays() it binds one array text per column
     * (arrayText()), else every value of every row in turn.
     */
    QString insertRowsSql(const QString &table, const QStringList &columns,
                          const QStringList &types, int rows) const;
    bool bindsColumnsAsArrays() const { return m_engine == DbConfig::Engine::Postgres; }
    /** Whether a text may hold U+0000 (the server's texts cannot). */
    bool keepsNulInText() const { return m_engine == DbConfig::Engine::Sqlite; }
    /** The engine's type names of the table's columns, by lower-case name; empty on SQLite. */
    QHash<QString, QString> columnTypes(const QSqlDatabase &db, const QString &table) const;
    /** An array text of the server's for values bound as they are (NULL for null ones). */
    static QString arrayText(const QVariantList &values);
    /**
     * The text the server reads a bound value from, as arrayText() and copyRowsData() write
     * it; nothing for a null value (or a null text).
     */
    static std::optional<QString> valueText(const QVariant &value);
    /** The statement that takes the rows of copyRowsData() into the named columns. */
    static QString copyRowsSql(const QString &table, const QStringList &columns);
    /** Rows in the text form of the server's COPY, in UTF-8 (one line a row, NULL as \N). */
    static QByteArray copyRowsData(const QVector<QVariantList> &rows);
    /**
     * The aggregate that gives the rows of a query as one JSON array of arrays of the
     * expressions (one statement, one value, whatever the number of rows); null or "[]" for
     * no rows. SQLite's JSON functions read it back set by set (json_each).
     */
    QString jsonRowsAggregate(const QStringList &expressions) const;
    /** The aggregate that gives the texts of an expression over the rows as one text, joined
     *  by commas in no promised order; null for no rows. */
    QString textListAggregate(const QString &expression) const;
    /** The whole number of an SQL expression as text of at least width digits, zeros in front
     *  (the last width digits of a longer one). */
    QString zeroPadded(const QString &expression, int width) const;
    /** Text appended to an INSERT so that it reports the new key, or empty. */
    QString returningKeyClause(const QString &keyColumn) const;
    /** Text after a new table's columns that fills its pages only to the percent given, or
     *  empty where the engine has no such setting. */
    QString fillFactorClause(int percent) const;
    /** The statement that sets it on an existing table, or empty likewise. */
    QString setFillFactorStatement(const QString &table, int percent) const;
    /** A read of a table's storage settings (one text; the table's name bound), or empty. */
    QString tableOptionsQuery() const;
    /** A read of the indexes of every table, one a row: the table's name and the index's, both
     *  in lower case. */
    QString indexesQuery() const;

    /** Gives free pages back to the file system when a quarter or more of the file is free;
     *  the server engine looks after itself. Returns whether it compacted. */
    bool compactIfWorthwhile(const QSqlDatabase &db) const;
    /** What a quick check of the file's pages and of its length finds wrong, one finding a
     *  line; empty when sound. The server engine looks after its own pages. */
    QString damageFound(const QSqlDatabase &db) const;
    /** Bytes the data takes now: a SQLite file keeps its size after a delete, so its free
     *  pages are left out; on the server, the tables of the current schema with indexes. */
    qint64 liveDataSize(const QSqlDatabase &db) const;

    bool tableExists(const QSqlDatabase &db, const QString &table) const;
    /** Column names of a table in their order; empty when the table does not exist. */
    QStringList tableColumns(const QSqlDatabase &db, const QString &table) const;

private:
    DbConfig::Engine m_engine;
};

/** True for a plain SQL identifier (letters, digits, underscore), the only kind we splice. */
bool isPlainIdentifier(const QString &name);

/**
 * Creates an empty file that only its owner may read and write: a SQLite database (an empty
 * file is an empty database; it will hold the store's sales and password) or a settings file
 * with secrets. An existing file is left as it is. False with the reason in *error when the
 * file cannot be made.
 */
bool createPrivateFile(const QString &path, QString *error = nullptr);

/**
 * Narrows an existing file that others may read to its owner (a database, its WAL files, a
 * data link with a password). Returns whether it was narrowed; a missing file is left alone.
 */
bool restrictToOwner(const QString &path);
