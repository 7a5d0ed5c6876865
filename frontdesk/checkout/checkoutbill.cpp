#include "checkoutbill.h"

SqlCondition OpenLines(const CheckoutBill &bill)
{
    SqlCondition c {QStringLiteral("Checkout=0 and OddNumbers=?"), {bill.oddNumbers}};
    if (bill.isDineIn()) {
        c.sql += QStringLiteral(" and SerialNumber=?");
        c.values << bill.deskNo + QStringLiteral("");
    }
    return c;
}
