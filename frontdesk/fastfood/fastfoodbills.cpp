/*
 * Decides which fast-food bill the screen puts in hand, and reads or writes that bill's number,
 * serial and desk on its xsmx lines. billToShow tries three bills in turn: the bill already in
 * hand, then this till's newest sale still being rung up, then a fresh number from nextBill. The
 * first two are rebuilt by billOfLines, which reads the water number and desk from the open lines
 * and asks serialToShow for the serial. serialToShow keeps a serial already stored on the bill's
 * lines, else it takes the day's next one. setDesk and clearBill change only one bill's open
 * lines, while clockSetBack looks at every line.
 */
#include "fastfoodbills.h"

#include <frontdesk/foundation/untDataBase.h>
#include <frontdesk/tables/billnumbers.h>

#include <common/billlines.h>
#include <common/timetext.h>

#include <QSqlQuery>

namespace FastFoodText {
const QString remark = QStringLiteral("快餐外卖");
const QString heldMark = QStringLiteral("挂账");
const QString deliveryMark = QStringLiteral("送餐");
const QString saleMode = QStringLiteral("销售");
const QString clockSetBack = QStringLiteral("系统时间被恶意修改,请校准系统时间后重新进入!");
const QString enterDesk = QStringLiteral("请输入桌号！");
const QString leaveQuestion = QStringLiteral("当前销售未结束，确定退出并清除已点菜品吗?");
} // namespace FastFoodText

namespace {

// Open lines that are neither held nor out for delivery: a sale still being rung up.
bool inHand(Database db, const QString &oddNumbers)
{
    // An empty number counts as not in hand without running the query. Lines with any non-empty
    // bs3, held or out for delivery, are left out.
    return !oddNumbers.isEmpty()
        && db.scalar(QStringLiteral("select count(*) from xsmx where ") + BillLines::openSql()
                         + QStringLiteral(" and coalesce(bs3,'')=''"),
                     {oddNumbers})
               .toInt()
        > 0;
}

// This till's newest sale being rung up. Read through the index of open lines: down the
// till's own index it would walk every settled line first.
QString newestInHand(Database db, const QString &machineNo)
{
    QString newest;
    // Starting below any water number lets the first qualifying row win. Only a strictly higher
    // number replaces it, so on a tie the row read first stays.
    int highest = -1;
    db.select(QStringLiteral("select OddNumbers, WaterNo, MachineNo, bs3 from xsmx where "
                             "Checkout=0 and Remarks=?"),
              {FastFoodText::remark}, [&](QSqlQuery &q) {
                  while (q.next()) {
                      // Till, bs3 and water number are filtered here in code. A NULL water number
                      // is skipped because toInt would read it as 0. Example: this till's ringing
                      // sales with water numbers 5 and 7 give the bill of 7.
                      if (q.value(2).toString() != machineNo || !q.value(3).toString().isEmpty()
                          || q.value(1).isNull() || q.value(1).toInt() <= highest)
                          continue;
                      highest = q.value(1).toInt();
                      newest = q.value(0).toString();
                  }
              });
    return newest;
}

} // namespace

FastFoodBill FastFoodBills::billOfLines(Database db, const QString &oddNumbers, const QDate &today)
{
    FastFoodBill bill;
    bill.oddNumbers = oddNumbers;
    // max() folds the open lines into one row. With no open lines the aggregates are NULL, so
    // waterNo reads 0 and the desk fields read empty.
    db.select(QStringLiteral("select max(WaterNo), max(SerialNumber), max(DeskName) from xsmx "
                             "where ")
                  + BillLines::openSql(),
              {oddNumbers}, [&bill](QSqlQuery &q) {
                  if (!q.next())
                      return;
                  bill.waterNo = q.value(0).toInt();
                  bill.deskNo = q.value(1).toString();
                  bill.deskName = q.value(2).toString();
              });
    // The serial is read over all of the bill's lines, not only its open ones.
    bill.serial = serialToShow(db, oddNumbers, today);
    return bill;
}

FastFoodBill FastFoodBills::billToShow(Database db, const QString &machineNo,
                                       const FastFoodBill &current, const QDate &today)
{
    // If the bill in hand is left with only held lines, it is not in hand, and the till's newest
    // ringing sale or a new number is shown instead.
    if (inHand(db, current.oddNumbers))
        return billOfLines(db, current.oddNumbers, today);
    const QString newest = newestInHand(db, machineNo);
    if (!newest.isEmpty())
        return billOfLines(db, newest, today);
    return nextBill(db, machineNo, today);
}

FastFoodBill FastFoodBills::nextBill(Database db, const QString &machineNo, const QDate &today)
{
    FastFoodBill bill;
    // The water number must come first, because the bill number is built from it.
    bill.waterNo = NextFastFoodWaterNo(db, machineNo);
    bill.oddNumbers = FastFoodBillNumber(machineNo, bill.waterNo);
    bill.serial = serialToShow(db, bill.oddNumbers, today);
    return bill;
}

QString FastFoodBills::serialToShow(Database db, const QString &oddNumbers, const QDate &today)
{
    const QString own
        = db.scalar(QStringLiteral("select max(bz9) from xsmx where OddNumbers=?"), {oddNumbers})
              .toString();
    // A bill whose lines already carry bz9 keeps that serial. Nothing is written here, so a new
    // bill's serial is only a preview until lines store it.
    return own.isEmpty() ? DailySerialAfter(DaysHighestSerial(db, today)) : own;
}

bool FastFoodBills::clockSetBack(Database db, const QDateTime &now)
{
    // Times are text "yyyy-mm-dd hh:mm:ss", which orders as the times do; an empty one never
    // counts.
    return db.scalar(QStringLiteral("select count(*) from xsmx where StartTime>=?"),
                     {now.addDays(1).toString(TimeText::format)})
               .toInt()
        > 0;
}

int FastFoodBills::clearBill(Database db, const QString &oddNumbers)
{
    // Only the bill's open lines are deleted, and exec's row count is returned.
    return db.exec(QStringLiteral("delete from xsmx where ") + BillLines::openSql(), {oddNumbers});
}

FastFoodBill FastFoodBills::setDesk(Database db, const FastFoodBill &bill, const QString &entry)
{
    // Empty, never NULL: the lines' desk columns are compared as text.
    FastFoodBill b = bill;
    // Both desk fields are reset first, so an empty entry clears the desk.
    b.deskNo = QStringLiteral("");
    b.deskName = QStringLiteral("");
    const QString typed = entry.trimmed();
    if (!typed.isEmpty()) {
        // The trimmed entry is turned into the four-character desk number, written straight into
        // b.deskNo.
        NextNumberText(typed, 4, false, b.deskNo);
        // Appending to the empty string keeps deskName empty, and never null, when zzgl has no
        // such desk.
        b.deskName += db.scalar(QStringLiteral("select DeskName from zzgl where SerialNumber=?"),
                                {b.deskNo})
                          .toString();
    }
    // This runs for an empty entry too; that is how the desk is taken off every open line.
    db.exec(QStringLiteral("update xsmx set SerialNumber=?, DeskName=? where ")
                + BillLines::openSql(),
            {b.deskNo, b.deskName, b.oddNumbers});
    return b;
}
