#include "servervalues.h"

#include "dbdriver.h"

#include <platform/money/money.h>

#include <QDateTime>
#include <QLocale>
#include <QSqlDriver>

#include <poll.h>

#include <cmath>
#include <cstdlib>

namespace {

// Type identifiers of the server's built-in types, as its catalogue numbers them.
enum ServerType : Oid {
    BoolType = 16,
    ByteaType = 17,
    Int8Type = 20,
    Int2Type = 21,
    Int4Type = 23,
    RegprocType = 24,
    OidType = 26,
    XidType = 28,
    CidType = 29,
    Float4Type = 700,
    Float8Type = 701,
    AbstimeType = 702,
    ReltimeType = 703,
    DateType = 1082,
    TimeType = 1083,
    TimestampType = 1114,
    TimestampTzType = 1184,
    TimeTzType = 1266,
    NumericType = 1700,
};

} // namespace

namespace DbAccess {

PGconn *postgresHandleOf(const QSqlDatabase &db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // Qt's driver names the handle by the structure PGconn stands for.
    if (!handle.isValid()
        || (qstrcmp(handle.typeName(), "pg_conn*") != 0
            && qstrcmp(handle.typeName(), "PGconn*") != 0))
        return nullptr;
    return *static_cast<PGconn *const *>(handle.constData());
}

// Between actions the server may have ended the connection (a restart, an administrator): its
// last words and the end of the stream are already waiting on the socket, and reading them
// costs no round trip. An action is started on a new connection then, and nothing is ever sent
// twice. Only a socket with something to read is read, once for the words and once for the end.
void readFarewell(PGconn *conn)
{
    if (PQtransactionStatus(conn) != PQTRANS_IDLE)
        return;
    pollfd waiting {PQsocket(conn), POLLIN, 0};
    if (poll(&waiting, 1, 0) <= 0)
        return;
    for (int i = 0; i < 2 && PQstatus(conn) == CONNECTION_OK; ++i)
        PQconsumeInput(conn);
}

// Many rows through the server's COPY on the connection's own handle: the server reads them
// in a third of the time it takes to unpack one array a column. Nothing while the connection
// is busy with another statement.
std::optional<int> copyRowsPostgres(PGconn *conn, const QString &sqlText,
                                    const QVector<QVariantList> &rows)
{
    if (PQtransactionStatus(conn) == PQTRANS_ACTIVE)
        return std::nullopt;
    if (sqlTraceEnabled()) {
        for (const QVariantList &row : rows)
            traceSql(sqlText, row);
    }
    const QByteArray data = DbDriver::copyRowsData(rows);
    const QByteArray statement = sqlText.toUtf8();
    QString error;
    PGresult *started = PQexec(conn, statement.constData());
    if (PQresultStatus(started) == PGRES_COPY_IN) {
        if (PQputCopyData(conn, data.constData(), int(data.size())) != 1
            || PQputCopyEnd(conn, nullptr) != 1)
            error = QString::fromUtf8(PQerrorMessage(conn));
    } else {
        error = QString::fromUtf8(PQresultErrorMessage(started));
    }
    PQclear(started);
    int inserted = 0;
    while (PGresult *result = PQgetResult(conn)) {
        if (PQresultStatus(result) == PGRES_COMMAND_OK)
            inserted = std::atoi(PQcmdTuples(result));
        else if (error.isEmpty())
            error = QString::fromUtf8(PQresultErrorMessage(result));
        PQclear(result);
    }
    if (!error.isEmpty())
        throw StorageError(PQstatus(conn) == CONNECTION_OK ? StorageError::Cause::Statement
                                                           : StorageError::Cause::ConnectionLost,
                           error.trimmed(), sqlText);
    return inserted;
}

namespace {

// A date, time or stamp as the text the server reads; false for an invalid one (NULL).
bool timeParameter(const QVariant &v, QByteArray *text)
{
    switch (v.userType()) {
    case QMetaType::QDate: {
        const QDate date = v.toDate();
        if (!date.isValid())
            return false;
        *text = date.toString(Qt::ISODate).toLatin1();
        return true;
    }
    case QMetaType::QTime: {
        const QTime time = v.toTime();
        if (!time.isValid())
            return false;
        *text = QLocale::c().toString(time, u"hh:mm:ss.zzz").toLatin1();
        return true;
    }
    case QMetaType::QDateTime: {
        // With its offset, so that the server's time zone changes nothing.
        const QDateTime at = v.toDateTime();
        if (!at.isValid())
            return false;
        *text = at.toOffsetFromUtc(at.offsetFromUtc()).toString(Qt::ISODateWithMs).toLatin1();
        return true;
    }
    default:
        return false;
    }
}

} // namespace

// A bound value as the text the server reads for its parameter; false for NULL. Worded as Qt's
// driver words the value in a statement, so that both read the same.
bool serverParameter(const QVariant &bound, QByteArray *text)
{
    const QVariant v = SqlBindValue(bound);
    if (v.isNull())
        return false;
    switch (v.userType()) {
    case QMetaType::QString: {
        const QString *s = static_cast<const QString *>(v.constData());
        if (s->isNull())
            return false;
        *text = s->toUtf8();
        return true;
    }
    case QMetaType::Bool:
        *text = v.toBool() ? QByteArrayLiteral("1") : QByteArrayLiteral("0");
        return true;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
        *text = QByteArray::number(v.toLongLong());
        return true;
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        *text = QByteArray::number(v.toULongLong());
        return true;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        if (std::isnan(d))
            *text = QByteArrayLiteral("NaN");
        else if (std::isinf(d))
            *text = d < 0 ? QByteArrayLiteral("-Infinity") : QByteArrayLiteral("Infinity");
        else
            *text = QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
        return true;
    }
    case QMetaType::QByteArray: {
        const QByteArray *bytes = static_cast<const QByteArray *>(v.constData());
        if (bytes->isNull())
            return false;
        *text = QByteArrayLiteral("\\x") + bytes->toHex();
        return true;
    }
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime:
        return timeParameter(v, text);
    default:
        *text = v.toString().toUtf8();
        return true;
    }
}

// The type Qt's driver gives a column of the server's type.
QMetaType serverColumnType(Oid type)
{
    switch (type) {
    case BoolType:
        return QMetaType::fromType<bool>();
    case Int8Type:
        return QMetaType::fromType<qlonglong>();
    case Int2Type:
    case Int4Type:
    case OidType:
    case RegprocType:
    case XidType:
    case CidType:
        return QMetaType::fromType<int>();
    case NumericType:
    case Float4Type:
    case Float8Type:
        return QMetaType::fromType<double>();
    case AbstimeType:
    case ReltimeType:
    case DateType:
        return QMetaType::fromType<QDate>();
    case TimeType:
    case TimeTzType:
        return QMetaType::fromType<QTime>();
    case TimestampType:
    case TimestampTzType:
        return QMetaType::fromType<QDateTime>();
    case ByteaType:
        return QMetaType::fromType<QByteArray>();
    default:
        return QMetaType::fromType<QString>();
    }
}

// A value of a result as Qt's driver reads it: the type by the column's, NULL a null of it.
QVariant serverValue(const PGresult *result, int row, int column)
{
    const Oid type = PQftype(result, column);
    const QMetaType meta = serverColumnType(type);
    if (PQgetisnull(result, row, column))
        return QVariant(meta, nullptr);
    const char *text = PQgetvalue(result, row, column);
    const int length = PQgetlength(result, row, column);
    switch (meta.id()) {
    case QMetaType::Bool:
        return QVariant(text[0] == 't');
    case QMetaType::QString:
        return QVariant(QString::fromUtf8(text, length));
    case QMetaType::LongLong:
        // As Qt's driver reads it: a count or a key comes as an unsigned number.
        if (text[0] == '-')
            return QVariant(QByteArray::fromRawData(text, length).toLongLong());
        return QVariant(QByteArray::fromRawData(text, length).toULongLong());
    case QMetaType::Int:
        return QVariant(std::atoi(text));
    case QMetaType::Double: {
        bool ok = false;
        const double d = QByteArray::fromRawData(text, length).toDouble(&ok);
        if (ok)
            return QVariant(d);
        if (qstricmp(text, "NaN") == 0)
            return QVariant(qQNaN());
        if (qstricmp(text, "Infinity") == 0)
            return QVariant(qInf());
        if (qstricmp(text, "-Infinity") == 0)
            return QVariant(-qInf());
        return QVariant();
    }
    case QMetaType::QDate:
        return QVariant(QDate::fromString(QString::fromLatin1(text, length), Qt::ISODate));
    case QMetaType::QTime:
        return QVariant(QTime::fromString(QString::fromLatin1(text, length), Qt::ISODate));
    case QMetaType::QDateTime: {
        const QString stamp = QString::fromLatin1(text, length);
        const QStringView time = QStringView(stamp).mid(11);
        if (time.contains(QLatin1Char('-')) || time.contains(QLatin1Char('+'))
            || time.endsWith(QLatin1Char('Z')))
            return QVariant(QDateTime::fromString(stamp, Qt::ISODate));
        return QVariant(QDateTime::fromString(stamp + QLatin1Char('Z'), Qt::ISODate));
    }
    case QMetaType::QByteArray: {
        size_t size = 0;
        unsigned char *bytes
            = PQunescapeBytea(reinterpret_cast<const unsigned char *>(text), &size);
        const QByteArray value(reinterpret_cast<const char *>(bytes), qsizetype(size));
        PQfreemem(bytes);
        return QVariant(value);
    }
    default:
        return QVariant();
    }
}

// The server keeps no U+0000 in a text, and would cut the text there: refused whole instead.
void requireNoNulInText(const QVariantList &values, const QString &sql)
{
    for (const QVariant &v : values) {
        if (v.userType() == QMetaType::QString
            && static_cast<const QString *>(v.constData())->contains(QChar(0)))
            throw StorageError(QStringLiteral("文字中含有空字符（U+0000），数据库不能保存，"
                                              "请删除该字符后再试！"),
                               sql, values);
    }
}

} // namespace DbAccess
