#include "tasksqltext.h"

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

} // namespace TaskSqlText
