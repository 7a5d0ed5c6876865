#pragma once

#include <QString>
#include <QVariantList>

/** An SQL condition with its bound values, to follow a WHERE. */
struct SqlCondition
{
    QString sql;
    QVariantList values;
};

/**
 * "This bill's open lines" in xsmx (Checkout 0), written once for every statement that works on
 * them: the bill screen, the table operations, the kitchen send, the checkouts and fast food.
 */
namespace BillLines {

/**
 * The condition's text, with one placeholder: the bill number (OddNumbers). alias, when given
 * ("x."), prefixes its columns for a statement that joins xsmx.
 */
QString openSql(const QString &alias = QString());
/** The bill's open lines, its number bound. */
SqlCondition open(const QString &oddNumbers);
/** The bill's lines an earlier checkout settled (Checkout 1). */
SqlCondition settled(const QString &oddNumbers);

} // namespace BillLines
