#include "tillschema_p.h"

namespace TillSchemaParts {

void appendCheckoutTables(QVector<TableDef> &tables)
{
    // The journal of what a checkout changed on the open lines of a bill: one row per line and
    // adjustment (AdjustNo counts the bill's adjustments), with the line's money columns
    // before and after. Backing out of the checkout puts the lines back from it; the
    // settlement deletes the bill's rows.
    tables.append({QStringLiteral("jztz"),
                   {key("zj"),
                    text("OddNumbers"),
                    text("DeskNo"),
                    integer("AdjustNo"),
                    text("Kind"),
                    real("Factor"),
                    money("Amount"),
                    integer("PaymentZj"),
                    integer("LineZj"),
                    real("Number"),
                    money("OldPrice"),
                    money("OldMoney"),
                    real("OldDiscountRate"),
                    money("OldDiscountMoney"),
                    money("OldDiscountYHMoney"),
                    money("OldAfterDiscountPrice"),
                    money("OldPaidIn"),
                    text("OldPriceMode"),
                    money("NewPrice"),
                    money("NewMoney"),
                    real("NewDiscountRate"),
                    money("NewDiscountMoney"),
                    money("NewDiscountYHMoney"),
                    money("NewAfterDiscountPrice"),
                    money("NewPaidIn"),
                    text("NewPriceMode"),
                    text("CashierNo"),
                    text("MachineNo"),
                    text("CreateTime")},
                   {on({"OddNumbers", "AdjustNo"}), on({"PaymentZj"})}});
}

} // namespace TillSchemaParts
