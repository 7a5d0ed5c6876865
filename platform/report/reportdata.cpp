/*
 * Holds what a report is filled with. ReportName keys the hashes without regard to case. Its qHash
 * folds case the way operator==, a case-insensitive compare, does, so names that compare equal
 * hash equal. ReportDataSet copies its rows and builds a map from field name to column once, which
 * value and sum look up. ReportData keeps data sets and variables in two such hashes and strips
 * quotes from quoted variable texts when storing them.
 */
#include "reportdata.h"

#include <platform/db/query.h>

size_t qHash(const ReportName &name, size_t seed) noexcept
{
    // Folded as QString::compare(Qt::CaseInsensitive) folds: by code point.
    const QString &text = name.text;
    size_t hash = seed;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        // A surrogate pair is folded as one code point; an unpaired surrogate is hashed as it
        // stands.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), text.at(++i).unicode());
        // ASCII is lower-cased directly; other characters take the full Unicode case folding.
        if (c < 0x80)
            c = c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
        else
            c = QChar::toCaseFolded(c);
        // Each folded code point is mixed into the running hash, so the order of characters
        // matters.
        hash ^= c + 0x9e3779b9 + (hash << 6) + (hash >> 2);
    }
    return hash;
}

ReportDataSet::ReportDataSet(const QStringList &fields, const QVector<QVector<QVariant>> &rows)
    : m_fields(fields)
    , m_rows(rows)
{
    // Backwards, so the first of columns named alike wins with one hashing per column.
    m_index.reserve(fields.size());
    // An equal key replaces the value, so for fields "Qty" and "qty" index 1 goes in first and is
    // then replaced by 0.
    for (int i = int(fields.size()) - 1; i >= 0; --i)
        m_index.insert(fields.at(i), i);
}

ReportDataSet ReportDataSet::fromQuery(const Query &query)
{
    const QStringList fields = query.fieldNames();
    QVector<QVector<QVariant>> rows;
    // Every row and column is copied now, so the set does not depend on the query afterwards.
    rows.reserve(query.recordCount());
    for (int r = 0; r < query.recordCount(); ++r) {
        QVector<QVariant> row;
        row.reserve(fields.size());
        for (int c = 0; c < fields.size(); ++c)
            row.append(query.valueAt(r, c));
        rows.append(row);
    }
    return ReportDataSet(fields, rows);
}

int ReportDataSet::fieldIndex(const QString &field) const
{
    return m_index.value(field, -1);
}

QVariant ReportDataSet::value(int row, const QString &field) const
{
    const int column = fieldIndex(field);
    // An unknown field, a negative row or a row past the end all give a null variant.
    if (column < 0 || row < 0 || row >= m_rows.size())
        return QVariant();
    const QVector<QVariant> &values = m_rows.at(row);
    // A row shorter than the field list reads its missing columns as null.
    return column < values.size() ? values.at(column) : QVariant();
}

Money ReportDataSet::sum(const QString &field) const
{
    const int column = fieldIndex(field);
    if (column < 0)
        return Money();
    // Slip columns are amounts and quantities: summed exactly to the ten-thousandth, so a
    // column of 0.1s never prints as 0.30000000000000004. A figure past the largest amount
    // throws rather than count as 0.
    Money total;
    for (const QVector<QVariant> &row : m_rows) {
        // Rows too short to have the column are skipped, not counted as zero.
        if (column < row.size())
            total += Money::fromVariant(row.at(column));
    }
    return total;
}

void ReportData::bind(const QString &name, const ReportDataSet &set)
{
    m_sets.insert(name, set);
}

const ReportDataSet *ReportData::dataSet(const QString &name) const
{
    auto it = m_sets.constFind(name);
    return it == m_sets.constEnd() ? nullptr : &it.value();
}

void ReportData::setVariable(const QString &name, const QVariant &value)
{
    QVariant stored = value;
    // Only string variants are unquoted. For example, "'It''s'" is stored as It's, while a lone
    // "'" is too short and is kept as is.
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        if (text.size() >= 2 && text.startsWith(QLatin1Char('\''))
            && text.endsWith(QLatin1Char('\''))) {
            stored
                = text.mid(1, text.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
        }
    }
    m_variables.insert(name, stored);
}

bool ReportData::hasVariable(const QString &name) const
{
    return m_variables.contains(name);
}

QVariant ReportData::variable(const QString &name) const
{
    return m_variables.value(name);
}

void ReportData::clear()
{
    // Clears both sets and variables, so the object can be filled again for another report.
    m_sets.clear();
    m_variables.clear();
}
