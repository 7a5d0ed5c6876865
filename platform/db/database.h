#pragma once

#include "dbconfig.h"
#include "dbdriver.h"
#include "dbrows.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

class QSqlError;
class QSqlQuery;
class StorageError;

/** How many rows a change run later (Database::execLaterCounted) changed. */
class LaterCount
{
public:
    /** Sends the change now when it still waits for its round trip. Throws StorageError when
     *  it cannot run any more (its transaction ended without it). */
    int changed() const;

private:
    friend class Database;
    std::shared_ptr<int> m_changed = std::make_shared<int>(-1);
    std::function<void()> m_send; // what waits on the connection, in a round trip of its own
};

/**
 * A handle to one database for the calling thread. Each thread gets its own connection per
 * database, opened on first use and reused after; handles are cheap to copy but must stay on
 * the thread that made them.
 *
 * A connection the server ended (a restart, the server away for a while) fails the statement
 * and the rest of its transaction with StorageError::Cause::ConnectionLost, which the server
 * rolled back; the next action opens it anew, waiting a little longer after each try the
 * server does not answer. Nothing is sent again on its own, but for one case: a statement the
 * server refuses as it no longer holds it as this connection prepared it (another program
 * changed its table, or freed the connection's statements) is prepared anew and sent once more
 * where nothing else of its transaction ran; elsewhere the action fails once with
 * StorageError::Cause::StalePlan and the next one works. A SQLite file that could not be
 * written is opened anew at the next action too, so the till writes again once it can.
 */
class Database
{
public:
    /** From this many rows on, insertRows sends them to PostgreSQL as COPY data. */
    static constexpr int kCopyFromRows = DbDriver::kCopyFromRows;
    /**
     * Freed memory up to this size stays with a process once it opened a database, and blocks
     * up to half of it come from the heap, instead of going back to the system at each free.
     */
    static constexpr int kFreedHeapKept = 8 * 1024 * 1024;

    /** The connection of the calling thread to the database of the given configuration. */
    static Database forConfig(const DbConfig &config);

    /** The business database of the configured edition. */
    static Database main();
    static void setMainConfig(const DbConfig &config);
    /** Called when no main configuration was set (the edition is read late at start-up). */
    static void setMainConfigProvider(std::function<DbConfig()> provider);
    static DbConfig mainConfig();
    /** Closes this thread's connections to the database of the key (before moving its file). */
    static void closeConnections(const DbConfig &config);
    /** Closes every connection of this thread. */
    static void closeAllConnections();
    /**
     * Gives back the pages this thread's SQLite connections keep between statements; the next
     * statement reads what it needs again. Nothing to give back on PostgreSQL.
     */
    static void releaseCachedPages();
    /**
     * Finalizes the statements this thread's SQLite connections keep prepared, all but those
     * rows are still read from; the next use prepares them again. On PostgreSQL they stay, as
     * preparing there costs a round trip.
     */
    static void releaseStatements();

    /**
     * A second connection of this thread to the same database, for a statement that must commit
     * on its own while this connection's transaction stays open. Opened on first use, closed
     * with this one.
     */
    Database sideConnection() const;

    const DbConfig &config() const { return m_config; }
    const DbDriver &driver() const { return m_driver; }
    /** The connection, opened anew first when it broke and no transaction of it is open. */
    QSqlDatabase sql();

    /**
     * Runs a statement that sets up this connection's session (a lock wait) now and again
     * on every connection opened anew in its place, until the connection is closed.
     */
    void keepSessionStatement(const QString &statement);

    /** Runs one statement with bound values; returns the number of rows it changed. */
    int exec(const QString &sql, const QVariantList &values = QVariantList());
    /** Runs a SELECT and returns the first column of its first row, or a null variant. */
    QVariant scalar(const QString &sql, const QVariantList &values = QVariantList());
    /**
     * Runs a change whose answer nobody reads. On the server inside a transaction it goes with
     * the transaction's next statement or its COMMIT, in that round trip, and a failure of it
     * fails that statement; elsewhere it runs at once, as exec().
     */
    void execLater(const QString &sql, const QVariantList &values = QVariantList());
    /**
     * Runs a change as execLater() does, for a caller that decides on its row count only after
     * the transaction's next statement: the count is there once that statement returned.
     */
    LaterCount execLaterCounted(const QString &sql, const QVariantList &values = QVariantList());
    /**
     * Runs a SELECT and returns its rows to walk. The statement is prepared once per connection
     * and text, like those of exec(), and is released when the rows go.
     */
    DbRows rows(const QString &sql, const QVariantList &values = QVariantList());
    /**
     * Runs a SELECT and hands the result to read, which walks it forward. The statement is
     * prepared once per connection and text, like those of exec(); read must not run SQL of
     * its own. The result is released afterwards, also when read throws.
     */
    void select(const QString &sql, const QVariantList &values,
                const std::function<void(QSqlQuery &)> &read);
    /**
     * Runs a SELECT and gives its column names and every row, each value of the type Qt's
     * driver reads it as. On SQLite straight from the engine, through a statement prepared
     * once per connection and text: Qt's driver describes every column again on each run,
     * which for a wide table costs more than the read itself.
     */
    void readAll(const QString &sql, const QVariantList &values, QStringList *fields,
                 QVector<QVector<QVariant>> *rows);
    /**
     * Runs a SELECT and hands read each row in turn, as a view of its values: on SQLite the
     * engine's own bytes, without a QVariant or a QString a value, through the statement
     * readAll() keeps for the text. read must not run SQL of its own. Throws StorageError with
     * the text and values.
     */
    void readRows(const QString &sql, const QVariantList &values,
                  const std::function<void(const DbRowView &)> &read);
    /**
     * Prepares and runs a statement on a query of the caller's, afresh each time (on the server
     * engine a PREPARE and a DEALLOCATE of its own); rows() and exec() reuse theirs. Throws
     * StorageError with the text and values on failure.
     */
    void run(QSqlQuery &query, const QString &sql, const QVariantList &values);
    /** Inserts one row by position in the table's column order; a null first value lets the
     *  key count on. Fewer values than columns leave the rest null. Returns the new key. */
    qint64 insertByPosition(const QString &table, const QVariantList &values);
    /** Inserts the row as insertByPosition, its key unread, as execLater runs a change. */
    void insertByPositionLater(const QString &table, const QVariantList &values);
    /** Inserts one row with values for the named columns (plain identifiers); the others take
     *  their defaults. Returns the new key (the table's first column). */
    qint64 insertColumns(const QString &table, const QStringList &columns,
                         const QVariantList &values);
    /**
     * Inserts rows of values for the named columns (plain identifiers) with as few statements
     * as the engine's limit on bound values allows: each a multi-row INSERT, one round trip to
     * the server. Values are bound like those of exec(). Returns the number of rows inserted.
     * later: each multi-row INSERT runs as execLater runs a change, and the rows given are
     * counted; rows many enough for COPY still go at once.
     */
    int insertRows(const QString &table, const QStringList &columns,
                   const QVector<QVariantList> &rows, bool later = false);

    bool tableExists(const QString &table);
    QStringList tableColumns(const QString &table);

    // Transaction nesting, used by DbTransaction
    int transactionDepth() const;
    void beginTransaction();
    /**
     * Ends the outermost transaction with COMMIT. When COMMIT fails with its answer lost, the
     * server may have saved the change: saved, if given, then tells from what is stored, in a
     * transaction of its own that is rolled back, once the server's process of the lost
     * connection has ended (the COMMIT may still be at work there); the commit counts as done
     * when it says so, and fails with COMMIT's error when it finds nothing. Nobody to tell (no
     * saved, saved cannot read, the process does not end) fails with
     * StorageError::Cause::InDoubt. A COMMIT the engine refused fails with its error, saved
     * unasked.
     */
    void commitTransaction(const std::function<bool()> &saved = {});
    /**
     * Runs last, the transaction's final step, and commits. On the server the COMMIT travels
     * with last's first statement of the outermost transaction, in its round trip; a statement
     * after it fails, as the transaction has ended. Steps of an inner transaction keep their
     * own trips and the COMMIT goes alone after them. A failure rolls back; a COMMIT whose
     * answer was lost is settled by saved as commitTransaction settles it, and what last read
     * is then unknown.
     */
    void commitTransactionWith(const std::function<void()> &last,
                               const std::function<bool()> &saved = {});
    void rollbackTransaction();
    /** Runs `action` once the change under way is saved: at once outside a transaction, after
     *  the outermost commit inside one, never when it rolls back. It must not throw. */
    void whenCommitted(std::function<void()> action);

private:
    friend class DbRows;
    Database(const DbConfig &config, const QString &connectionName);
    static Database opened(const DbConfig &config, const QString &connectionName);
    std::shared_ptr<QSqlQuery> prepared(const QString &sql, const QVariantList &values,
                                        bool *cached, bool compareBindings = true);
    static void releaseStatement(const QString &connectionName, const QString &sql);
    void execPrepared(QSqlQuery &q, const QString &sql, const QVariantList &values);
    bool usable(const QSqlDatabase &db);
    QSqlDatabase connection();
    void payOwedBegin();
    /** The server connection's own handle, checked as connection() checks it; null on SQLite. */
    struct pg_conn *serverHandle();
    [[noreturn]] void fail(const QSqlError &error, const QString &sql, const QVariantList &values);
    void noteFailure(const StorageError &error);
    void endTransaction();
    /** Settles a COMMIT that failed with error: returns when saved finds the change stored;
     *  throws error when it cannot have saved (the engine refused it) or saved finds nothing,
     *  and error as StorageError::Cause::InDoubt when it may have and nothing tells. */
    void settleFailedCommit(const StorageError &error, bool mayHaveSaved,
                            const std::function<bool()> &saved);
    /** Whether the COMMIT armed by commitTransactionWith() went with a statement; disarms it. */
    bool commitWentAlong();
    /** Ends the transaction whose COMMIT went with a statement, without a COMMIT of its own. */
    void endCarriedTransaction();
    /** Settles a COMMIT that went with a statement which failed, as commitTransaction()
     *  settles its own, and runs the actions waiting for the commit once it counts as saved. */
    void settleCarriedCommit(const StorageError &error, const std::function<bool()> &saved);
    /** What saved finds in a transaction of its own; nothing when it cannot read. */
    std::optional<bool> settledAsSaved(const std::function<bool()> &saved);
    QString insertText(const QString &table, const QStringList &columns);
    qint64 runInsert(const QString &sql, const QVariantList &values);
    /** The rows through the engine's own fast road (SQLite's statement, the server's COPY);
     *  nothing when they take the multi-row inserts instead. */
    std::optional<int> insertRowsAtOnce(const QString &table, const QStringList &columns,
                                        const QVector<QVariantList> &rows);
    /** The server's type names of the columns, for their arrays; empty where not bound so. */
    QStringList arrayColumnTypes(const QString &table, const QStringList &columns);
    /** Runs one multi-row insert now; the rows it inserted. */
    int runInsertBatch(const QString &sqlText, const QVariantList &values);
    QString insertByPositionText(const QString &table, const QVariantList &values);
    /** Queues the change for the transaction's next round trip, or false: it runs now. */
    bool queueForNextTrip(const QString &sql, const QVariantList &values,
                          std::shared_ptr<int> changed);
    void forgetSchema();

    DbConfig m_config;
    DbDriver m_driver;
    QString m_connectionName;
};

/**
 * Prints each statement and its bound values to stderr while tracing is on (TILL_SQL_TRACE set
 * at start, or setSqlTraceEnabled); values bound to password and digest columns print as "***".
 */
void traceSql(const QString &sql, const QVariantList &values);
void setSqlTraceEnabled(bool enabled);
bool sqlTraceEnabled();
