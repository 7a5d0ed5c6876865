/*
 * Reads the bill-payment methods offered at this reception point, in table order, for the checkout
 * screens' method list.
 */
#include "paymentmethods.h"

#include <common/GlobalVal.h>

QStringList ReceptionPaymentMethods(Database db)
{
    DbRows q
        = db.rows(QStringLiteral("select PaymentMethod from fkfs where ReceptionUse=? order by zj"),
                  {GstrReceptionUse});
    QStringList methods;
    // Each name is trimmed so padding stored in the column never reaches the list.
    while (q.next())
        methods << q.value(0).toString().trimmed();
    return methods;
}
