#include "tillschema_p.h"

namespace TillSchemaParts {

// What the front desk reads of the online orders. The order receiver creates its tables with
// their whole layout, appended by position; the till only adds the columns it reads.
void appendOnlineOrderTables(QVector<TableDef> &tables)
{
    // One row per till ("qt" + machine number): Remarks holds when its cashier last looked at
    // the online orders. Appended by position; the third column is never read.
    tables.append({QStringLiteral("zw"),
                   {key("zj"), text("SerialNumber"), text("Names"), text("Remarks")},
                   {on({"SerialNumber"})}});

    TableDef takeoutOrders {QStringLiteral("t_wm_order_records"), {text("orderTime")},
                            {on({"orderTime"})}};
    takeoutOrders.createIfMissing = false;
    tables.append(takeoutOrders);

    // Older databases lack the payment columns that the front desk reads.
    TableDef selfOrders {QStringLiteral("t_zz_order_records"),
                         {text("customerPhone"), text("transactionNumber"), text("payTime"),
                          text("whetherPay"), text("payments"), text("orderTime")},
                         {on({"orderTime"})}};
    selfOrders.createIfMissing = false;
    tables.append(selfOrders);
}

} // namespace TillSchemaParts
