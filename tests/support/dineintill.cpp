/*
 * Seeds the tables and bill-screen scripts, adds a desk row named A9 for the given serial number,
 * and sets the global machine, cashier, bill servicer, guest count and kitchen printing values.
 */
#include "dineintill.h"

#include "testdatabase.h"

#include <common/GlobalVal.h>

void SetUpDineInTill(const TestDatabase &database, const QString &desk)
{
    database.seed(QStringLiteral("tables.sql"));
    database.seed(QStringLiteral("billscreen.sql"));
    database.db().exec(QStringLiteral("insert into zzgl (SerialNumber, DeskName, Class, Flag, "
                                      "Status, Conflict, WaterNo) values (?, 'A9', '大厅', 0, "
                                      "'空闲', 0, 0)"),
                       {desk});
    // These globals are process-wide and keep these values until something sets them again.
    GstrMachineNo = QStringLiteral("001");
    GstrCashierNo = QStringLiteral("01");
    GstrCashierName = QStringLiteral("王");
    GstrBillServicerNo = QStringLiteral("0005");
    GstrBillServicerName = QStringLiteral("小张");
    GintBillGuestNumber = 2;
    GintXtcsIsKitchenPrint = 1;
    GintXtcsKitchenMode = 0; // a ticket per dish
    GintXtcsPrintMemuCopy = 0;
}
