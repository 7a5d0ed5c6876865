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
    StorageError(const QString &message, const QString &sql = QString(),
                 const QVariantList &values = QVariantList());

    QString message() const { return m_message; }
    QString sql() const { return m_sql; }
    QVariantList values() const { return m_values; }
    /** Message and SQL without the bound values, safe for a log that must not hold secrets. */
    QString logText() const;

private:
    QString m_message;
    QString m_sql;
    QVariantList m_values;
};
