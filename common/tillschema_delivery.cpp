#include "tillschema_p.h"

namespace TillSchemaParts {

void appendDeliveryTables(QVector<TableDef> &tables)
{
    // One row per fast-food bill sent out for delivery: who ordered it, where it goes, who
    // carries it and whether its money is back ("未收" / "已收"). Found by bill and till.
    tables.append({QStringLiteral("sc"),
                   {key("zj"), text("DateTime"), text("OddNumbers"), text("MachineNo"),
                    money("Money"), money("PaidIn"), text("PaymentStatus"), text("CashierNo"),
                    text("CashierName"), text("ServiceNo"), text("ServiceName"), text("Customer"),
                    text("Tel"), text("phone"), text("Address"), text("Remarks")},
                   {on({"OddNumbers", "MachineNo"})}});

    // The customers of deliveries and of credit: appended by position in this order, looked up
    // by name.
    tables.append({QStringLiteral("kh"),
                   {key("zj"), text("SerialNumber"), text("khNames"), text("Tel"),
                    text("MobileTel"), text("Address"), text("remarks")},
                   {on({"khNames"})}});
}

} // namespace TillSchemaParts
