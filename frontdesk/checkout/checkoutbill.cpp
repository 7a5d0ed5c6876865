#include "checkoutbill.h"

#include <frontdesk/tables/salelines.h>

SqlCondition OpenLines(const CheckoutBill &bill)
{
    // The plus keeps the planner off the index on Checkout. The statistics of a settled history
    // see hardly any open lines, so it would take that index and walk every open line of the
    // restaurant for each statement of a settlement; the bill's own index finds its few.
    SqlCondition c {QStringLiteral("+Checkout=0 and OddNumbers=?"), {bill.oddNumbers}};
    if (bill.isDineIn()) {
        c.sql += QStringLiteral(" and SerialNumber=?");
        c.values << bill.deskNo + QStringLiteral("");
    }
    return c;
}

SqlCondition SettledLines(const CheckoutBill &bill)
{
    // The plus as above: through the index on Checkout every settled line of the store's
    // history would be walked.
    return {QStringLiteral("+Checkout=1 and OddNumbers=?"), {bill.oddNumbers}};
}

SqlCondition OrdinaryOpenLines(const CheckoutBill &bill)
{
    SqlCondition c = OpenLines(bill);
    c.sql += QStringLiteral(" and coalesce(bf1,0)=0 and coalesce(Flag,'') not in (?,?)");
    c.values << SaleLineText::gift << SaleLineText::returned;
    return c;
}
