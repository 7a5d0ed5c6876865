#include "billlines.h"

namespace BillLines {

QString openSql(const QString &alias)
{
    // The plus keeps the planner off the index on Checkout. The statistics of a settled history
    // see hardly any open lines, so it would take that index and walk every open line of the
    // restaurant; the bill's own index finds its few.
    return QStringLiteral("+%1Checkout=0 and %1OddNumbers=?").arg(alias);
}

SqlCondition open(const QString &oddNumbers)
{
    return {openSql(), {oddNumbers}};
}

SqlCondition settled(const QString &oddNumbers)
{
    // The plus as above: through the index on Checkout every settled line of the store's
    // history would be walked.
    return {QStringLiteral("+Checkout=1 and OddNumbers=?"), {oddNumbers}};
}

} // namespace BillLines
