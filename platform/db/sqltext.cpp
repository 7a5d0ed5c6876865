#include "sqltext.h"

QString sqlPlaceholders(int n)
{
    QString marks;
    marks.reserve(2 * n);
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            marks += QLatin1Char(',');
        marks += QLatin1Char('?');
    }
    return marks;
}

QString sqlPlaceholderRows(int rows, int columns)
{
    const QString group = QLatin1Char('(') + sqlPlaceholders(columns) + QLatin1Char(')');
    QString text;
    text.reserve(rows * (group.size() + 1));
    for (int r = 0; r < rows; ++r) {
        if (r > 0)
            text += QLatin1Char(',');
        text += group;
    }
    return text;
}
