#include "tillschema_p.h"

namespace TillSchemaParts {

namespace {

// One row per order line of either kind, appended by position by the order receiver.
TableDef orderLines(const char *table)
{
    return {QString::fromLatin1(table),
            {key("id"), text("orderNum"), text("materialCode"), text("materialName"),
             text("materialUnit"), money("materialPrice"), real("materialNum"),
             money("materialCost"), text("orderType"), text("materialClass"), text("remark")},
            {on({"orderNum", "orderType"})}};
}

} // namespace

// The online orders: the order receiver appends them by position, so the column order up to
// receivedTime is a contract with it; the till lists, converts and rejects them.
void appendOnlineOrderTables(QVector<TableDef> &tables)
{
    // One row per till ("qt" + machine number): Remarks holds when its cashier last looked at
    // the online orders. Appended by position; the third column is never read.
    tables.append({QStringLiteral("zw"),
                   {key("zj"), text("SerialNumber"), text("Names"), text("Remarks")},
                   {on({"SerialNumber"})}});

    // receivedTime is the receiver's clock at storing (it runs beside the database): the
    // reminder counts by it, as the platform's orderTime may lie before the last look.
    tables.append({QStringLiteral("t_wm_order_records"),
                   {key("id"),
                    text("orderNum"),
                    text("status"),
                    text("customerName"),
                    text("customerPhone"),
                    text("orderTime"),
                    text("deliveryTime"),
                    text("remark"),
                    text("captcha"),
                    text("deliveryAddress"),
                    text("requirements"),
                    money("totalPrice"),
                    money("freight"),
                    money("boxFee"),
                    text("invoice"),
                    text("extra1"),
                    text("extra2"),
                    text("extra3"),
                    text("extra4"),
                    text("extra5"),
                    text("extra6"),
                    text("payment"),
                    text("payOff"),
                    text("payTime"),
                    text("printFlag"),
                    text("orderType"),
                    integer("peopleNum"),
                    text("orderSource"),
                    text("customerId"),
                    text("platformNote"),
                    text("receivedTime")},
                   {on({"orderNum"}), on({"orderTime"}), on({"receivedTime"}),
                    on({"orderType", "status"})}});
    tables.append(orderLines("t_wm_order_info"));

    tables.append({QStringLiteral("t_zz_order_records"),
                   {key("id"),
                    text("orderNum"),
                    text("status"),
                    text("loginName"),
                    money("totalPrice"),
                    text("orderTime"),
                    text("storeCode"),
                    text("auditTime"),
                    text("remark"),
                    text("extra1"),
                    text("tableNumber"),
                    text("tableName"),
                    text("printFlag"),
                    text("orderType"),
                    integer("peopleNum"),
                    text("orderSource"),
                    text("handled"),
                    text("customerId"),
                    text("customerPhone"),
                    text("transactionNumber"),
                    text("payTime"),
                    text("whetherPay"),
                    text("payments"),
                    text("receivedTime")},
                   {on({"orderNum", "orderType"}), on({"orderTime"}), on({"receivedTime"}),
                    on({"status"})}});
    tables.append(orderLines("t_zz_order_info"));

    // The state changes the till queues for the receiver to send, appended by position; the
    // receiver sends them in key order, one flag at a time.
    tables.append({QStringLiteral("t_wm_order_update"),
                   {key("zj"), text("OddNumbers"), text("Status"), text("Names"),
                    integer("Transmission"), text("UpdateTime"), text("Flag"), text("UpdateType")},
                   {on({"Flag", "Transmission", "zj"})}});
}

} // namespace TillSchemaParts
