/*
 * Builds the database layer's single exception type. The constructors keep the driver's text, the
 * SQL, the bound values and the SQLSTATE, while what() gets only the message followed by the SQL
 * in brackets, so logText() leaves the values out. message() turns each named cause into a fixed
 * Chinese text for the cashier. withCause() copies everything except the cause.
 */
#include "storageerror.h"

static std::string describe(const QString &message, const QString &sql)
{
    // With no SQL, the message stands alone; otherwise the SQL follows it, e.g. "locked [UPDATE t
    // SET a=?]".
    return (sql.isEmpty() ? message : message + QStringLiteral(" [") + sql + QLatin1Char(']'))
        .toStdString();
}

// The short form has the Statement cause and an empty SQLSTATE.
StorageError::StorageError(const QString &message, const QString &sql, const QVariantList &values)
    : StorageError(Cause::Statement, message, sql, values)
{ }

StorageError::StorageError(Cause cause, const QString &driverText, const QString &sql,
                           const QVariantList &values, const QString &sqlState)
    : std::runtime_error(describe(driverText, sql))
    , m_cause(cause)
    , m_message(driverText)
    , m_sql(sql)
    , m_values(values)
    , m_sqlState(sqlState)
{ }

StorageError StorageError::withCause(Cause cause) const
{
    return StorageError(cause, m_message, m_sql, m_values, m_sqlState);
}

QString StorageError::message() const
{
    switch (m_cause) {
    case Cause::ConnectionLost:
        return QStringLiteral("与数据库的连接已断开，正在重新连接，请稍后再试！");
    case Cause::Unreachable:
        // The driver's reason stays: a wrong password and a stopped server need different hands.
        return QStringLiteral("无法连接数据库服务器，请检查网络、数据库服务器及连接设置！\n")
            + m_message;
    case Cause::ReadOnly:
        return QStringLiteral(
            "数据库文件只读或无法打开，数据不能保存，请检查数据库文件及其文件夹的权限！");
    case Cause::DiskFull:
        return QStringLiteral("磁盘已满，数据不能保存，请清理磁盘空间后再试！");
    case Cause::DiskError:
        return QStringLiteral(
            "读写数据库文件时磁盘出错，数据不能保存，请检查磁盘是否已满或损坏后再试！");
    case Cause::Damaged:
        return QStringLiteral(
            "数据库文件已损坏，数据不能读取或保存，请从备份恢复此文件，或联系技术支持！");
    case Cause::StalePlan:
        return QStringLiteral("数据库结构已被其他程序更新，此次操作未能完成，请再试一次！");
    case Cause::InDoubt:
        return QStringLiteral(
            "保存时与数据库的连接断开，不能确定是否已经保存，请先查看是否已保存再操作！");
    case Cause::Busy:
        return QStringLiteral("数据正在被其他收款台或程序使用，此次操作未能完成，请稍后再试！");
    case Cause::Statement:
        break;
    }
    // Statement, and any cause the switch does not return for, shows the driver's own text.
    return m_message;
}

QString StorageError::logText() const
{
    return QString::fromStdString(what());
}
