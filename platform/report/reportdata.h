#pragma once

#include <platform/money/money.h>

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

class Query;

/**
 * A name of a data set, field or variable, equal to another without regard to case. Hashed and
 * compared as it is written, so a look-up makes no lower-case copy.
 */
struct ReportName
{
    ReportName(const QString &name)
        : text(name)
    { }

    friend bool operator==(const ReportName &a, const ReportName &b)
    {
        return a.text.compare(b.text, Qt::CaseInsensitive) == 0;
    }

    QString text;
};

size_t qHash(const ReportName &name, size_t seed = 0) noexcept;

/** Rows of one report data set, fields found by name without regard to case. */
class ReportDataSet
{
public:
    ReportDataSet() = default;
    ReportDataSet(const QStringList &fields, const QVector<QVector<QVariant>> &rows);
    /** A copy of every row of an open query. */
    static ReportDataSet fromQuery(const Query &query);

    QStringList fields() const { return m_fields; }
    int rowCount() const { return m_rows.size(); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    int fieldIndex(const QString &field) const;
    /** The value, or a null variant for a row or field that is not there. */
    QVariant value(int row, const QString &field) const;
    /** Sum of the field over all rows; values that are not numbers count as 0. MoneyRangeError
     *  for a value or a sum past the largest amount. */
    Money sum(const QString &field) const;

private:
    QStringList m_fields;
    QHash<ReportName, int> m_index; // field -> column
    QVector<QVector<QVariant>> m_rows;
};

/**
 * What a template is filled with: data sets under the names the templates use (frxDBmx,
 * frxDBfkd, ...) and report variables (zdss, bbgs, ...). A data set may be bound under several
 * names; an unbound one is empty.
 */
class ReportData
{
public:
    void bind(const QString &name, const ReportDataSet &set);
    /** The data set bound to the name, or nullptr. */
    const ReportDataSet *dataSet(const QString &name) const;

    /**
     * Sets a report variable. A value written as a quoted literal ('(全部收款员报表)'), the way
     * callers pass texts to report variables, prints without its quotes.
     */
    void setVariable(const QString &name, const QVariant &value);
    bool hasVariable(const QString &name) const;
    QVariant variable(const QString &name) const;

    void clear();

private:
    QHash<ReportName, ReportDataSet> m_sets;
    QHash<ReportName, QVariant> m_variables;
};
