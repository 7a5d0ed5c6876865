#include "billpayments.h"

namespace BillPayments {

QString openSql()
{
    // The plus keeps the planner off the index on Checkout, which would walk every open payment
    // of the restaurant; the bill's own index finds its few.
    return QStringLiteral("+Checkout=0 and OddNumbers=?");
}

SqlCondition open(const QString &oddNumbers)
{
    return {openSql(), {oddNumbers}};
}

} // namespace BillPayments
