#include "tasksqltext.h"

#include <QStringList>

namespace TaskSqlText {

bool isSafeId(const QString &id)
{
    if (id.isEmpty() || id.size() > 64)
        return false;
    for (const QChar c : id) {
        // Letters include CJK: a quote, a backslash, a blank or a control character never is.
        if (!c.isLetterOrNumber() && c != QLatin1Char('-') && c != QLatin1Char('_')
            && c != QLatin1Char('.'))
            return false;
    }
    return true;
}

QString quoted(const QString &id)
{
    return QLatin1Char('\'') + id + QLatin1Char('\'');
}

QString keyList(const QVector<qint64> &keys)
{
    QStringList parts;
    parts.reserve(keys.size());
    for (qint64 k : keys)
        parts << QString::number(k);
    return parts.join(QLatin1Char(','));
}

} // namespace TaskSqlText
