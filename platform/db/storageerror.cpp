#include "storageerror.h"

static std::string describe(const QString &message, const QString &sql)
{
    return (sql.isEmpty() ? message : message + QStringLiteral(" [") + sql + QLatin1Char(']'))
        .toStdString();
}

StorageError::StorageError(const QString &message, const QString &sql, const QVariantList &values)
    : std::runtime_error(describe(message, sql))
    , m_message(message)
    , m_sql(sql)
    , m_values(values)
{
}

QString StorageError::logText() const
{
    return QString::fromStdString(what());
}
