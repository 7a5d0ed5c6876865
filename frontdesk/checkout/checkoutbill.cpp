/*
 * Builds the SQL conditions that select a checkout bill's sale lines, narrowing the shared open
 * and settled conditions by desk and by line kind.
 */
#include "checkoutbill.h"

#include <frontdesk/tables/salelines.h>

SqlCondition OpenLines(const CheckoutBill &bill)
{
    SqlCondition c = BillLines::open(bill.oddNumbers);
    if (bill.isDineIn()) {
        c.sql += QStringLiteral(" and SerialNumber=?");
        c.values << bill.deskNo + QStringLiteral("");
    }
    return c;
}

SqlCondition SettledLines(const CheckoutBill &bill)
{
    return BillLines::settled(bill.oddNumbers);
}

SqlCondition OrdinaryOpenLines(const CheckoutBill &bill)
{
    SqlCondition c = OpenLines(bill);
    // coalesce makes a null bf1 count as 0 and a null Flag as empty, so rows lacking those values
    // still pass as ordinary.
    c.sql += QStringLiteral(" and coalesce(bf1,0)=0 and coalesce(Flag,'') not in (?,?)");
    c.values << SaleLineText::gift << SaleLineText::returned;
    return c;
}
