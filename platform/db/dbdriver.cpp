/*
 * Puts into one driver every difference between SQLite and PostgreSQL that the database layer
 * meets. It opens and sets up connections, writes engine-specific SQL text, and sorts native
 * errors into StorageError causes. Callers use these causes to decide, for example, whether a
 * failed COMMIT may still have saved. Where a feature exists on PostgreSQL only, the SQLite branch
 * returns an empty string or an empty result. Rows for bulk loading are turned into PostgreSQL
 * array literals or COPY text, both built on the same value wording. Free helpers create a
 * database file private to its owner and tighten the permissions of an existing one.
 */
#include "dbdriver.h"

#include "servervalues.h"
#include "sqlitestatement.h"
#include "sqltext.h"
#include "storageerror.h"

#include <platform/money/money.h>

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringEncoder>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

// Used before a schema name is spliced into SQL text. "shop_2" passes, while "2shop", "a.b",
// quoted names and the empty string fail.
bool isPlainIdentifier(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

bool createPrivateFile(const QString &path, QString *error)
{
    // Made with its mode at once: created first and narrowed after, it would be readable
    // meanwhile.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    // Because of O_EXCL an existing file is left as it is and still counts as success. Only other
    // open errors fail, with the system's message.
    if (errno == EEXIST)
        return true;
    if (error)
        *error = path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

// Returns false when there is nothing to do: the file is missing, is a symlink, or already has no
// group or other bits. Otherwise the file is set to owner read and write only, which also drops
// the owner's execute bit.
bool restrictToOwner(const QString &path)
{
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
        | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther
        | QFileDevice::ExeOther;
    const QFileInfo info(path);
    if (!info.exists() || info.isSymLink() || !(info.permissions() & others))
        return false;
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QString DbDriver::qtDriverName() const
{
    return m_engine == DbConfig::Engine::Sqlite ? QStringLiteral("QSQLITE")
                                                : QStringLiteral("QPSQL");
}

StorageError::Cause DbDriver::sqliteCause(int code)
{
    // The mask keeps SQLite's primary result code, so an extended code such as
    // SQLITE_IOERR_SHMSIZE lands on SQLITE_IOERR.
    switch (code & 0xff) {
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
        return StorageError::Cause::ReadOnly;
    case SQLITE_FULL:
        return StorageError::Cause::DiskFull;
    // The whole family: a full disk reaches WAL mode's shared memory as SQLITE_IOERR_SHMSIZE.
    case SQLITE_IOERR:
        return StorageError::Cause::DiskError;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return StorageError::Cause::Damaged;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return StorageError::Cause::Busy;
    default:
        return StorageError::Cause::Statement;
    }
}

StorageError::Cause DbDriver::serverCause(const QString &sqlState)
{
    // lock_not_available (the lock wait ran out) and deadlock_detected
    if (sqlState == QLatin1String("55P03") || sqlState == QLatin1String("40P01"))
        return StorageError::Cause::Busy;
    // Every other SQLSTATE, such as constraint or syntax errors, counts as a plain statement
    // failure.
    return StorageError::Cause::Statement;
}

bool DbDriver::commitMayHaveSaved(const QSqlDatabase &db, const StorageError &error) const
{
    if (m_engine == DbConfig::Engine::Sqlite) {
        // A COMMIT SQLite refused leaves its transaction open; one that failed after the
        // pages were written (a hook, the disk) has ended it, saved or not.
        sqlite3 *handle = DbAccess::sqliteHandleOf(db);
        // A non-zero autocommit means no transaction is open any more, so the COMMIT ran to its
        // end. A missing handle is treated the same way.
        return !handle || sqlite3_get_autocommit(handle) != 0;
    }
    // The server answers a refusal, and a session it ends says so in place of the COMMIT's
    // answer; only a COMMIT whose answer never came may have saved.
    return (error.cause() == StorageError::Cause::ConnectionLost && error.sqlState().isEmpty())
        || error.cause() == StorageError::Cause::InDoubt;
}

bool DbDriver::isConnected(const QSqlDatabase &db) const
{
    if (m_engine == DbConfig::Engine::Sqlite)
        return true;
    PGconn *conn = DbAccess::postgresHandleOf(db);
    return conn && PQstatus(conn) == CONNECTION_OK;
}

// The SQLSTATE is kept even when the connection is lost. An empty one then shows that no server
// answer arrived, which commitMayHaveSaved relies on.
StorageError DbDriver::failure(const QSqlDatabase &db, const QSqlError &error, const QString &sql,
                               const QVariantList &values) const
{
    QString text = error.text().trimmed();
    if (m_engine == DbConfig::Engine::Sqlite) {
        bool known = false;
        // A native code that is not a number cannot be classified and becomes a statement failure.
        const int code = error.nativeErrorCode().toInt(&known);
        return StorageError(known ? sqliteCause(code) : StorageError::Cause::Statement, text, sql,
                            values);
    }
    // Qt's driver gives the server's SQLSTATE as the native code.
    const QString sqlState = error.nativeErrorCode();
    // While the connection is still up, the SQLSTATE alone decides the cause.
    if (isConnected(db))
        return StorageError(serverCause(sqlState), text, sql, values, sqlState);
    // A connection Qt's driver no longer holds open words no error of its own.
    if (PGconn *conn = DbAccess::postgresHandleOf(db); conn && text.isEmpty())
        text = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
    if (text.isEmpty())
        text = QStringLiteral("no connection to the server");
    return StorageError(StorageError::Cause::ConnectionLost, text, sql, values, sqlState);
}

// Setup statements run outside any transaction, and a failure aborts the open with the classified
// error.
static void runSetup(const DbDriver &driver, QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw driver.failure(db, q.lastError(), sql);
}

// libpq's options, which Qt's driver passes on separated by ';'. Probes start after a short
// idle time so that a connection waiting for an answer is watched, not only one sending; the
// user time-out bounds both. The session's settings ask the same of the server's side.
static QString postgresConnectOptions()
{
    constexpr int idleSeconds = 2;
    constexpr int intervalSeconds = 1;
    // For a kSilentPeerMs of 10000, this gives (10 - 2) / 1 = 8 probes one second apart, after two
    // idle seconds.
    constexpr int probes = (DbDriver::kSilentPeerMs / 1000 - idleSeconds) / intervalSeconds;
    static_assert(probes >= 1, "time for at least one probe");
    // The same four numbers fill both the client's libpq options and the server session's
    // settings. Only tcp_user_timeout is given in milliseconds.
    const auto watch = [](const QString &form) {
        return form.arg(idleSeconds).arg(intervalSeconds).arg(probes).arg(DbDriver::kSilentPeerMs);
    };
    return QStringLiteral("connect_timeout=10;keepalives=1;")
        + watch(QStringLiteral("keepalives_idle=%1;keepalives_interval=%2;keepalives_count=%3;"
                               "tcp_user_timeout=%4;"))
        + watch(QStringLiteral("options='-c tcp_keepalives_idle=%1 -c tcp_keepalives_interval=%2 "
                               "-c tcp_keepalives_count=%3 -c tcp_user_timeout=%4'"));
}

void DbDriver::open(QSqlDatabase &db, const DbConfig &config) const
{
    if (m_engine == DbConfig::Engine::Sqlite) {
        // QSQLITE would silently create a missing file; a missing database is an error.
        if (!config.createIfMissing && !QFileInfo::exists(config.path))
            throw StorageError(QStringLiteral("数据库文件不存在: %1").arg(config.path));
        QString error;
        // The file is created first with owner-only mode so that QSQLITE opens an existing file. A
        // read-only open never creates one.
        if (config.createIfMissing && !config.readOnly && !createPrivateFile(config.path, &error))
            throw StorageError(error);
        db.setDatabaseName(config.path);
        // A locked database is waited on for up to 15 seconds before the statement fails as busy.
        QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=15000");
        if (config.readOnly)
            options += QStringLiteral(";QSQLITE_OPEN_READONLY");
        db.setConnectOptions(options);
        if (!db.open())
            throw failure(db, db.lastError());
        // Switching the journal mode writes to the file, so read-only connections leave it as the
        // writers set it.
        if (!config.readOnly) {
            // WAL lets the companion programs read while the front desk writes.
            runSetup(*this, db, QStringLiteral("PRAGMA journal_mode=WAL"));
            runSetup(*this, db, QStringLiteral("PRAGMA synchronous=NORMAL"));
        }
        return;
    }
    db.setHostName(config.host);
    db.setPort(config.port);
    db.setDatabaseName(config.database);
    db.setUserName(config.user);
    if (!config.password.isEmpty())
        db.setPassword(config.password);
    db.setConnectOptions(postgresConnectOptions());
    if (!db.open())
        throw StorageError(StorageError::Cause::Unreachable, db.lastError().text().trimmed());
    // "already exists, skipping" and the like are not worth a line on stderr.
    runSetup(*this, db, QStringLiteral("SET client_min_messages TO warning"));
    if (!config.schema.isEmpty()) {
        // The name goes into the statement text unquoted, so only plain identifiers are accepted.
        if (!isPlainIdentifier(config.schema))
            throw StorageError(QStringLiteral("invalid schema name"));
        runSetup(*this, db, QStringLiteral("SET search_path TO ") + config.schema);
    }
    if (config.readOnly)
        runSetup(*this, db, QStringLiteral("SET default_transaction_read_only = on"));
}

QString DbDriver::beginStatement() const
{
    // IMMEDIATE takes SQLite's write lock at BEGIN rather than at the first write. A competing
    // writer therefore waits or fails before any work is done.
    return m_engine == DbConfig::Engine::Sqlite ? QStringLiteral("BEGIN IMMEDIATE")
                                                : QStringLiteral("BEGIN");
}

QStringList DbDriver::readOnlyBeginStatements(int statementTimeoutMs) const
{
    if (m_engine == DbConfig::Engine::Sqlite)
        return {QStringLiteral("BEGIN")};
    // A negative time-out is raised to 0, which on PostgreSQL means no limit. SET LOCAL lasts only
    // until the transaction ends.
    return {QStringLiteral("BEGIN"), QStringLiteral("SET TRANSACTION READ ONLY"),
            QStringLiteral("SET LOCAL statement_timeout = %1").arg(qMax(0, statementTimeoutMs))};
}

QString DbDriver::lockWaitStatement(int milliseconds) const
{
    // On both engines a value of 0 turns the wait bound off (no wait on SQLite, no limit on
    // PostgreSQL), so at least 1 ms is used.
    const int ms = qMax(1, milliseconds);
    return m_engine == DbConfig::Engine::Sqlite ? QStringLiteral("PRAGMA busy_timeout = %1").arg(ms)
                                                : QStringLiteral("SET lock_timeout = %1").arg(ms);
}

QString DbDriver::keyLockStatement() const
{
    return m_engine == DbConfig::Engine::Sqlite
        ? QString()
        : QStringLiteral("select pg_advisory_xact_lock(cast(? as integer), hashtext(?))");
}

QStringList DbDriver::snapshotBeginStatements() const
{
    if (m_engine == DbConfig::Engine::Sqlite)
        return {QStringLiteral("BEGIN")};
    // One snapshot then serves every statement of the transaction, so related reads agree with
    // each other.
    return {QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY")};
}

QString DbDriver::columnDefinition(const QString &name, ColumnType type) const
{
    const bool lite = m_engine == DbConfig::Engine::Sqlite;
    switch (type) {
    case ColumnType::AutoKey:
        return name
            + (lite ? QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT")
                    : QStringLiteral(" INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"));
    case ColumnType::Integer:
        return name + QStringLiteral(" INTEGER");
    case ColumnType::Float:
        return name + (lite ? QStringLiteral(" REAL") : QStringLiteral(" DOUBLE PRECISION"));
    case ColumnType::Money:
        // SQLite stores money as a floating-point REAL, while the server keeps exact decimals with
        // four places.
        return name + (lite ? QStringLiteral(" REAL") : QStringLiteral(" NUMERIC(19,4)"));
    case ColumnType::Text:
        return name + QStringLiteral(" TEXT");
    }
    // Reached only for a value outside the listed types, which gets a bare column name.
    return name;
}

int DbDriver::rowsPerInsert(int columns) const
{
    if (m_engine == DbConfig::Engine::Postgres)
        return 50000;
    // SQLite binds at most 999 parameters per statement: 10 columns give 99 rows, and more than
    // 999 columns still give 1. PostgreSQL binds one array per column, so the row count does not
    // raise the parameter count.
    return std::max(1, 999 / std::max(columns, 1));
}

QString DbDriver::insertRowsSql(const QString &table, const QStringList &columns,
                                const QStringList &types, int rows) const
{
    const QString head = QStringLiteral("INSERT INTO %1 (%2) ").arg(table, columns.join(','));
    // On SQLite the statement holds one placeholder group per row. On PostgreSQL the rows argument
    // is unused.
    if (m_engine != DbConfig::Engine::Postgres)
        return head + QStringLiteral("VALUES ") + sqlPlaceholderRows(rows, columns.size());
    // The types must parallel the columns. Columns a and b with types integer and text give
    // "INSERT INTO t (a,b) SELECT * FROM unnest(?::integer[],?::text[])".
    QStringList arrays;
    for (const QString &type : types)
        arrays << QStringLiteral("?::%1[]").arg(type);
    return head + QStringLiteral("SELECT * FROM unnest(%1)").arg(arrays.join(QLatin1Char(',')));
}

QHash<QString, QString> DbDriver::columnTypes(const QSqlDatabase &db, const QString &table) const
{
    QHash<QString, QString> types;
    // SQLite has no typed arrays to cast to, so it gets an empty map.
    if (m_engine != DbConfig::Engine::Postgres)
        return types;
    QSqlQuery q(db);
    const QString sql = QStringLiteral("SELECT lower(column_name), data_type FROM "
                                       "information_schema.columns WHERE table_schema = "
                                       "current_schema() AND table_name = lower(?)");
    q.prepare(sql);
    q.addBindValue(table);
    if (!q.exec())
        throw failure(db, q.lastError(), sql, {table});
    while (q.next())
        types.insert(q.value(0).toString(), q.value(1).toString());
    return types;
}

std::optional<QString> DbDriver::valueText(const QVariant &v)
{
    const bool isText = v.typeId() == QMetaType::QString;
    // A null variant and a null QString both mean SQL NULL, while an empty but non-null text stays
    // "".
    if (v.isNull() || (isText && static_cast<const QString *>(v.constData())->isNull()))
        return std::nullopt;
    // Doubles take the shortest form that reads back to the same value: 0.1 gives "0.1", not a
    // long digit tail.
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    if (isText)
        return *static_cast<const QString *>(v.constData());
    // As the value bound alone is sent: a flag as 1 or 0, bytes in the server's hex form.
    QByteArray text;
    if (!DbAccess::serverParameter(v, &text))
        return std::nullopt;
    return QString::fromUtf8(text);
}

// Builds a PostgreSQL array literal. Each element is quoted, so commas, braces, blanks and the
// word NULL inside a text stay text. The list [1.5, null, a"b] gives {"1.5",NULL,"a\"b"}.
QString DbDriver::arrayText(const QVariantList &values)
{
    QString text;
    text.reserve(values.size() * 8 + 2);
    text += QLatin1Char('{');
    for (int i = 0; i < values.size(); ++i) {
        if (i > 0)
            text += QLatin1Char(',');
        const std::optional<QString> element = valueText(values.at(i));
        if (!element) {
            text += QLatin1String("NULL");
            continue;
        }
        text += QLatin1Char('"');
        // Most texts have neither character and are appended whole instead of one character at a
        // time.
        if (!element->contains(QLatin1Char('"')) && !element->contains(QLatin1Char('\\'))) {
            text += *element;
        } else {
            for (const QChar c : *element) {
                if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
                    text += QLatin1Char('\\');
                text += c;
            }
        }
        text += QLatin1Char('"');
    }
    return text + QLatin1Char('}');
}

QString DbDriver::copyRowsSql(const QString &table, const QStringList &columns)
{
    // COPY's default text format, which copyRowsData writes: tab-separated values, one row per
    // line, \N for null.
    return QStringLiteral("COPY %1 (%2) FROM STDIN").arg(table, columns.join(QLatin1Char(',')));
}

namespace {

// Where n more bytes go after the first used ones, the buffer grown by doubling.
char *roomFor(QByteArray &data, qsizetype used, qsizetype n)
{
    // The buffer's size is its capacity, while used counts the bytes written so far. Growing to at
    // least double keeps repeated appends linear, and the spare tail is cut at the end.
    if (data.size() - used < n)
        data.resize(std::max(data.size() * 2, used + n));
    return data.data() + used;
}

// A number as valueText() words it: whole numbers below 1e5 have no exponent there, and are
// the most of a table's numbers, so they skip the general conversion.
qsizetype putNumber(QByteArray &data, qsizetype used, double d)
{
    // Whole numbers below 1e5 in size take at most six characters, as in "-99999", and fit the
    // eight-byte buffer: 42.0 gives "42". NaN and infinities fail this test and take the general
    // path.
    if (d == std::trunc(d) && std::fabs(d) < 1e5) {
        char digits[8];
        const auto [end, ec] = std::to_chars(std::begin(digits), std::end(digits), qint64(d));
        Q_UNUSED(ec)
        std::memcpy(roomFor(data, used, end - digits), digits, end - digits);
        return used + (end - digits);
    }
    // Same format and precision as valueText(), so COPY and array loading write numbers alike.
    const QByteArray text = QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
    std::memcpy(roomFor(data, used, text.size()), text.constData(), text.size());
    return used + text.size();
}

qsizetype putBytes(QByteArray &data, qsizetype used, QLatin1StringView bytes)
{
    std::memcpy(roomFor(data, used, bytes.size()), bytes.data(), bytes.size());
    return used + bytes.size();
}

bool isCopyEscaped(QChar c)
{
    return c == QLatin1Char('\\') || c == QLatin1Char('\t') || c == QLatin1Char('\n')
        || c == QLatin1Char('\r');
}

// A text as COPY reads it: backslash, tab, newline and return escaped by a backslash. Most
// texts have none of them and go straight into the buffer.
qsizetype putCopyText(QByteArray &data, qsizetype used, QStringEncoder &utf8, const QString &value)
{
    if (std::none_of(value.cbegin(), value.cend(), isCopyEscaped)) {
        // One UTF-16 unit becomes at most 3 UTF-8 bytes, so size × 3 is enough room. The returned
        // pointer becomes an offset, because later growth may move the buffer.
        char *end = utf8.appendToBuffer(roomFor(data, used, value.size() * 3), value);
        return end - data.constData();
    }
    QString escaped;
    for (const QChar c : value) {
        if (c == QLatin1Char('\t'))
            escaped += QLatin1String("\\t");
        else if (c == QLatin1Char('\n'))
            escaped += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            escaped += QLatin1String("\\r");
        else if (c == QLatin1Char('\\'))
            escaped += QLatin1String("\\\\");
        else
            escaped += c;
    }
    char *end = utf8.appendToBuffer(roomFor(data, used, escaped.size() * 3), escaped);
    return end - data.constData();
}

// A value as COPY reads it, \N for null, the way valueText() words it.
qsizetype putCopyValue(QByteArray &data, qsizetype used, QStringEncoder &utf8, const QVariant &v)
{
    // Texts are tested first, so an empty non-null text is written as an empty field and only a
    // null one becomes \N.
    if (v.typeId() == QMetaType::QString) {
        const QString *text = static_cast<const QString *>(v.constData());
        return text->isNull() ? putBytes(data, used, QLatin1String("\\N"))
                              : putCopyText(data, used, utf8, *text);
    }
    if (v.isNull())
        return putBytes(data, used, QLatin1String("\\N"));
    if (v.typeId() == QMetaType::Double)
        return putNumber(data, used, *static_cast<const double *>(v.constData()));
    // Money is written as its double, in the same number form as other values.
    if (v.metaType() == QMetaType::fromType<Money>())
        return putNumber(data, used, static_cast<const Money *>(v.constData())->toDouble());
    // Every other type is worded as valueText() words it, and a type it cannot word becomes \N.
    const std::optional<QString> text = DbDriver::valueText(v);
    return text ? putCopyText(data, used, utf8, *text) : putBytes(data, used, QLatin1String("\\N"));
}

} // namespace

QByteArray DbDriver::copyRowsData(const QVector<QVariantList> &rows)
{
    // Written in UTF-8 straight into one buffer: a text per value and the whole again in
    // UTF-8 cost more than the server's reading of the rows.
    QByteArray data(rows.size() * (rows.isEmpty() ? 1 : rows.first().size()) * 8,
                    Qt::Uninitialized);
    qsizetype used = 0;
    QStringEncoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    for (const QVariantList &row : rows) {
        for (int i = 0; i < row.size(); ++i) {
            if (i > 0)
                used = putBytes(data, used, QLatin1String("\t"));
            used = putCopyValue(data, used, utf8, row.at(i));
        }
        used = putBytes(data, used, QLatin1String("\n"));
    }
    data.truncate(used);
    return data;
}

QString DbDriver::jsonRowsAggregate(const QStringList &expressions) const
{
    const QString list = expressions.join(QStringLiteral(", "));
    // Each row becomes one JSON array, and the whole group becomes one array of those arrays.
    return m_engine == DbConfig::Engine::Sqlite
        ? QStringLiteral("json_group_array(json_array(%1))").arg(list)
        : QStringLiteral("json_agg(json_build_array(%1))").arg(list);
}

QString DbDriver::textListAggregate(const QString &expression) const
{
    return m_engine == DbConfig::Engine::Sqlite
        ? QStringLiteral("group_concat(%1, ',')").arg(expression)
        : QStringLiteral("string_agg(%1, ',')").arg(expression);
}

// Puts width zeros before the value and keeps the last width characters. Width 4 and value 37 give
// '0000' || '37', which is '000037', and then '0037'. A longer value keeps only its last width
// characters.
QString DbDriver::zeroPadded(const QString &expression, int width) const
{
    const QString zeros(width, QLatin1Char('0'));
    return m_engine == DbConfig::Engine::Sqlite
        ? QStringLiteral("substr('%1' || (%2), -%3)").arg(zeros, expression).arg(width)
        : QStringLiteral("right('%1' || (%2), %3)").arg(zeros, expression).arg(width);
}

QString DbDriver::returningKeyClause(const QString &keyColumn) const
{
    // SQLite gets no clause, so its statement text stays plain.
    return m_engine == DbConfig::Engine::Postgres ? QStringLiteral(" RETURNING ") + keyColumn
                                                  : QString();
}

QString DbDriver::fillFactorClause(int percent) const
{
    // Empty on SQLite, which has no fill factor. The three helpers below follow the same rule: an
    // empty string means nothing to run.
    return m_engine == DbConfig::Engine::Postgres
        ? QStringLiteral(" WITH (fillfactor=%1)").arg(percent)
        : QString();
}

QString DbDriver::setFillFactorStatement(const QString &table, int percent) const
{
    return m_engine == DbConfig::Engine::Postgres
        ? QStringLiteral("ALTER TABLE %1 SET (fillfactor=%2)").arg(table).arg(percent)
        : QString();
}

QString DbDriver::tableOptionsQuery() const
{
    return m_engine == DbConfig::Engine::Postgres
        ? QStringLiteral("select coalesce(array_to_string(reloptions, ','), '') from pg_class "
                         "where oid=to_regclass(?)")
        : QString();
}

QString DbDriver::indexesQuery() const
{
    // Both queries return lower-case table and index names, so callers can compare them without
    // regard to case.
    return m_engine == DbConfig::Engine::Postgres
        ? QStringLiteral("select lower(tablename), lower(indexname) from pg_indexes where "
                         "schemaname=current_schema()")
        : QStringLiteral("select lower(tbl_name), lower(name) from sqlite_master where "
                         "type='index'");
}

bool DbDriver::tableExists(const QSqlDatabase &db, const QString &table) const
{
    // A table is taken to exist when it has at least one column. On PostgreSQL it is looked up in
    // the current schema by its lower-case name.
    return !tableColumns(db, table).isEmpty();
}

QStringList DbDriver::tableColumns(const QSqlDatabase &db, const QString &table) const
{
    QSqlQuery q(db);
    const QString sql = m_engine == DbConfig::Engine::Sqlite
        ? QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid")
        : QStringLiteral("SELECT column_name FROM information_schema.columns "
                         "WHERE table_schema = current_schema() AND table_name = lower(?) "
                         "ORDER BY ordinal_position");
    q.prepare(sql);
    q.addBindValue(table);
    if (!q.exec())
        throw failure(db, q.lastError(), sql, {table});
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    return names;
}

bool DbDriver::compactIfWorthwhile(const QSqlDatabase &db) const
{
    if (m_engine != DbConfig::Engine::Sqlite)
        return false;
    QSqlQuery q(db);
    // The statements run in order on one query, each value read before the next exec replaces it.
    if (!q.exec(QStringLiteral("PRAGMA page_count")) || !q.next())
        throw failure(db, q.lastError(), QStringLiteral("PRAGMA page_count"));
    const qint64 pages = q.value(0).toLongLong();
    if (!q.exec(QStringLiteral("PRAGMA freelist_count")) || !q.next())
        throw failure(db, q.lastError(), QStringLiteral("PRAGMA freelist_count"));
    const qint64 free = q.value(0).toLongLong();
    // A vacuum runs only when at least a quarter of the pages are free: 1000 pages with 250 free
    // qualify, but 249 free do not. An empty file never does.
    if (pages == 0 || free * 4 < pages)
        return false;
    q.finish();
    if (!q.exec(QStringLiteral("VACUUM")))
        throw failure(db, q.lastError(), QStringLiteral("VACUUM"));
    return true;
}

// Returns one finding per line, or an empty string when nothing is found. On the server it always
// returns an empty string.
QString DbDriver::damageFound(const QSqlDatabase &db) const
{
    if (m_engine != DbConfig::Engine::Sqlite)
        return QString();
    QSqlQuery q(db);
    // A damaged first page or schema fails the check itself.
    if (!q.exec(QStringLiteral("PRAGMA quick_check")))
        return q.lastError().text();
    QStringList found;
    while (q.next()) {
        const QString row = q.value(0).toString();
        if (row != QLatin1String("ok"))
            found << row;
    }
    // SQLite reads a last page cut short as if filled up with zeros, which the quick check
    // passes; only a check of every index against its table would find the rows lost, and
    // that takes several times as long on a long history (databasecheck-bench). Every page
    // SQLite writes is whole, so a sound file never ends inside one.
    q.finish();
    if (q.exec(QStringLiteral("PRAGMA page_size")) && q.next()) {
        const qint64 pageSize = q.value(0).toLongLong();
        const qint64 size = QFileInfo(db.databaseName()).size();
        // With 4096-byte pages, a 10000-byte file leaves 1808 bytes over, which is reported.
        if (pageSize > 0 && size % pageSize != 0)
            found << QStringLiteral("file of %1 bytes ends inside a page of %2")
                         .arg(size)
                         .arg(pageSize);
    }
    return found.join(QLatin1Char('\n'));
}

qint64 DbDriver::liveDataSize(const QSqlDatabase &db) const
{
    QSqlQuery q(db);
    const QString sql = m_engine == DbConfig::Engine::Sqlite
        ? QStringLiteral("SELECT (SELECT page_count FROM pragma_page_count())"
                         " - (SELECT freelist_count FROM pragma_freelist_count()),"
                         " (SELECT page_size FROM pragma_page_size())")
        : QStringLiteral("SELECT coalesce(sum(pg_total_relation_size(c.oid)), 0), 1"
                         " FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace"
                         " WHERE c.relkind = 'r' AND n.nspname = current_schema()");
    if (!q.exec(sql) || !q.next())
        throw failure(db, q.lastError(), sql);
    // SQLite gives the pages in use times the page size: (1000 − 200 free) × 4096 = 3,276,800
    // bytes. The server query returns its byte sum with a multiplier of 1, so one product serves
    // both engines.
    return q.value(0).toLongLong() * q.value(1).toLongLong();
}
