#include "tillschema_p.h"

namespace TillSchemaParts {

// Tables of the start-up and the login: cashier shifts, password changes, the update stamp,
// and the payment rows that the archive moves with the sale lines.
void appendStartupTables(QVector<TableDef> &tables)
{
    // One row per login; the handover fills ShiftTime (empty while the shift is open).
    tables.append({QStringLiteral("skyjb"),
                   {key("zj"), text("CashierNo"), text("CashierName"), text("OverTime"),
                    text("ShiftTime"), text("MachineNo"), text("Remarks")},
                   {{QStringLiteral("CashierNo"), QStringLiteral("MachineNo")}}});

    // "OpereteTime" as the column has always been spelt.
    tables.append({QStringLiteral("SkyPwdChange"),
                   {key("zj"), text("CashierNo"), text("CashierName"), text("OrgPwd"),
                    text("NewPwd"), text("OpereteTime")},
                   {}});

    // The stamp of the newest update-manifest section already brought in.
    tables.append(
        {QStringLiteral("SysParament"), {integer("ID"), text("updateTilloraExeTime")}, {}});

    // Payment rows: appended by position as 18 or 21 values, so the order is a contract.
    tables.append({QStringLiteral("fkd"),
                   {key("zj"),
                    text("DeskNo"),
                    text("OddNumbers"),
                    text("PaymentMethod"),
                    money("PaymentMoney"),
                    text("PaymentTime"),
                    text("Flag"),
                    integer("Checkout"),
                    text("Customer"),
                    text("MemberNo"),
                    text("MemberCardNo"),
                    real("MemberDiscount"),
                    real("MemberIntegral"),
                    text("StartTime"),
                    text("CashierNo"),
                    text("CashierName"),
                    text("MachineNo"),
                    text("Remarks"),
                    text("BranchNo"),
                    text("BranchName"),
                    text("BranchPwd"),
                    text("ReturnPut")},
                   // As for the sale lines: a bill's payments, settled payments by their time.
                   {{QStringLiteral("OddNumbers")},
                    {QStringLiteral("Checkout"), QStringLiteral("PaymentTime"),
                     QStringLiteral("ReturnPut"), QStringLiteral("OddNumbers")}}});
    tables.last().partialIndexes = {uploadedRows(), sendAgainRows("PaymentTime"),
                                    notUploadedRows("PaymentTime"), markedRows()};

    // The archive of uploaded rows that a till has begun and not finished: its file holds the
    // rows it copied, whether or not their delete here was done (UploadArchive).
    tables.append({QStringLiteral("archivejournal"),
                   {key("zj"), text("MachineNo"), text("FileName"), text("StartTime")},
                   {}});
}

} // namespace TillSchemaParts
