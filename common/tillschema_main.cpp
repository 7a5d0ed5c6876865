#include "tillschema_p.h"

namespace TillSchemaParts {

// Tables of the main window and of the bills it lists: the branch row, the online-order
// switches, the sale lines and the table-operation log.
void appendMainWindowTables(QVector<TableDef> &tables)
{
    // Row zj=1 is the store's branch; the store login writes the account into it.
    tables.append({QStringLiteral("fd"),
                   {key("zj"), text("EnterpriseNo"), text("BranchNo"), text("BranchName"),
                    text("BranchPwd"), text("htcode"), text("strMachineId"), text("AppName"),
                    text("AppPwd"), integer("ChainMembers")},
                   {}});

    tables.append({QStringLiteral("webserv"),
                   {key("zj"), text("WebshopSerialNumber"), text("WebshopName"), text("Pwd"),
                    integer("Schedule"), integer("TakeAway"), integer("Selfhelp")},
                   {}});

    // Sale lines. Lines are appended by position up to bf3, so the order up to there is a
    // contract with every writer; IsSelected comes last, out of reach of those appends.
    tables.append(
        {QStringLiteral("xsmx"),
         {key("zj"),
          text("OddNumbers"),
          integer("WaterNo"),
          text("StartTime"),
          text("CheckoutTime"),
          text("SerialNumber"),
          text("DeskName"),
          text("ProductNo"),
          text("BarCode"),
          text("ProductName"),
          text("ename"),
          text("Unit"),
          money("Price"),
          real("Number"),
          money("Money"),
          text("Flavor"),
          real("DiscountRate"),
          money("DiscountMoney"),
          money("DiscountYHMoney"),
          money("AfterDiscountPrice"),
          money("PaidIn"),
          text("ServiceMark"),
          text("PriceMode"),
          text("IsDiscount"),
          text("LargeClass"),
          text("InClass"),
          text("SmallClass"),
          text("MemberNo"),
          text("MemberCardCode"),
          text("CashierNo"),
          text("CashierName"),
          text("ServicerNo"),
          text("ServicerName"),
          money("CostPrice"),
          text("MachineNo"),
          text("Flag"),
          text("RetreatReason"),
          real("GuestNumber"),
          text("GuestInfo"),
          text("MethodPayment"),
          text("IsCommission"),
          money("CommissionMoney"),
          real("IntegralMulti"),
          integer("Checkout"),
          text("KitchenPrinting"),
          integer("KitchenPrintingTimes"),
          text("OrderMachine"),
          text("OrderName"),
          integer("IsOrder"),
          text("Remarks"),
          text("OrderRemarks"),
          integer("OrderTimes"),
          text("OrderTime"),
          text("bs1"),
          text("bs2"),
          text("bs3"),
          real("bf1"),
          money("bf2"),
          money("bf3"),
          text("WarehouseNo"),
          text("BranchName"),
          text("BranchPwd"),
          text("ReturnPut"),
          text("MaterialCalculation"),
          text("bz1"),
          text("bz2"),
          text("bz3"),
          text("bz4"),
          text("bz5"),
          text("bz6"),
          text("bz7"),
          text("bz8"),
          text("bz9"),
          text("bz10"),
          integer("IsSelected")},
         // The dining room sums each desk's current bill from the index alone, and a bill's
         // own lines (its serial among them) are found through it; a desk's highest settled
         // water number is the last entry of its settled lines; the day's lines give the
         // fast-food count and the day's first serial; the next fast-food bill number is the
         // first finished line down the last one. Each index costs every line an entry when it
         // is ordered and again when it is settled: none does another's work.
         {on({"OddNumbers", "SerialNumber", "Checkout", "PaidIn"}),
          on({"SerialNumber", "Checkout", "WaterNo"}), on({"StartTime", "bz9"}),
          on({"MachineNo", "Remarks", "WaterNo"}),
          // Settled lines by their time, from the index alone.
          on({"Checkout", "CheckoutTime", "ReturnPut", "OddNumbers"})}});
    // The day's first serial asks for the highest among the open lines: with a long settled
    // history a plain index on Checkout can still be passed over for a scan of every line.
    tables.last().partialIndexes = {uploadedRows(),
                                    {{QStringLiteral("bz9")}, QStringLiteral("Checkout=0")},
                                    sendAgainRows("CheckoutTime"),
                                    notUploadedRows("CheckoutTime"),
                                    markedRows()};
    // An open bill's lines are written again when sent and printed: room on their page keeps
    // those writes beside the line instead of adding an entry to every index above.
    tables.last().fillFactor = 80;

    // Table-operation log, appended by position (18 values) by every desk operation.
    tables.append({QStringLiteral("zzczjl"),
                   {key("zj"), text("Operation"), text("OperationTime"), text("OlddeskNo"),
                    text("OlddeskName"), text("OldOddNumbers"), integer("GuestNumber"),
                    text("Servicer"), text("GuestInfo"), text("NewdeskNo"), text("NewdeskName"),
                    text("NewOddNumbers"), text("ProductNo"), text("ProductName"), real("Number"),
                    money("Money"), text("MachineNo"), text("Remarks")},
                   {on({"Operation", "OlddeskNo"})}});

    // Requests of the ordering terminals as the till received them (Receive with a login's
    // password masked; Digest of the whole request for the repeat check) and the back office's
    // notices they may read.
    tables.append({QStringLiteral("t1"),
                   {key("zj"), text("Receive"), text("Time"), text("ip"), text("Processing"),
                    text("machineNo"), text("Digest")},
                   // The repeat check looks a request up by its digest within the last seconds:
                   // through Time alone it would read every request of those seconds.
                   {on({"machineNo", "Processing"}), on({"Time"}), on({"Digest", "Time"})}});
    tables.append({QStringLiteral("tz"),
                   {key("zj"), text("DateTime"), text("NoticeContent")},
                   {on({"DateTime"})}});

    // Withdrawals of a reversed bill's lines or payments that the cloud has not yet confirmed:
    // one row per bill and operation, Keys the comma list of zj. The upload sends them before
    // it sends that bill again.
    tables.append({QStringLiteral("withdrawalqueue"),
                   {key("zj"), text("OddNumbers"), text("Operation"), text("Keys"),
                    text("QueuedTime"), integer("Tries"), text("LastTry"), text("Message")},
                   {on({"OddNumbers"})}});
}

} // namespace TillSchemaParts
