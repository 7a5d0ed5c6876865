/*
 * Cancels every open line of an occupied desk's bill. It refuses bills with unsettled member-card
 * payments, claims the desk through DeskClaims, rechecks that the bill still matches what the form
 * showed, frees the desk row in zzgl, deletes the lines from xsmx and appends a row to qxfjzjl.
 * Each check that finds the bill changed returns billChanged instead of going on. An empty result
 * means success and the caller's desk row is updated to the freed state; any other text is a
 * message for the user.
 */
#include "wholetablecancel.h"

#include "billnumbers.h"
#include "deskclaims.h"

#include <frontdesk/main/deskroom.h>
#include <frontdesk/main/dispatchrules.h>
#include <frontdesk/members/memberbookings.h>

#include <common/billlines.h>
#include <common/deskstate.h>
#include <common/timetext.h>
#include <platform/db/dbtransaction.h>

#include <QSqlQuery>

const QString WholeTableCancel::operationWord = QStringLiteral("整桌取消");
const QString WholeTableCancel::noDesk = QStringLiteral("请选择一个已经开台的桌帐!");
const QString WholeTableCancel::question = QStringLiteral("确定要将此桌帐已点菜品全部取消吗?");
const QString WholeTableCancel::done = QStringLiteral("整桌取消完成！");
const QString WholeTableCancel::cardCharged
    = QStringLiteral("此单的会员卡付款已经扣款，请先结账或退回扣款后再取消！");
const QString WholeTableCancel::billChanged
    = QStringLiteral("此桌帐的账单已经变化，请重新选择桌帐！");
const QString WholeTableCancel::nothingToCancel = QStringLiteral("此桌帐没有可以取消的菜品！");

void AppendCancelLog(Database db, const QString &operation, const TLstvData &desk,
                     const QString &oddNumbers, const BillSums &sums, const CancelActors &actors,
                     const QDateTime &at)
{
    const QString empty = QStringLiteral("");
    // Values go by qxfjzjl's column position: a null first value, time text, operation, desk
    // serial and name, bill, quantity, amount, cashier and manager numbers and names, and an empty
    // last field; appending "" passes a null QString as an empty text rather than null.
    db.insertByPosition(QStringLiteral("qxfjzjl"),
                        {QVariant(), at.toString(TimeText::format), operation, desk.strSerialNumber,
                         desk.strDeskName + empty, oddNumbers + empty, sums.quantity,
                         sums.amount.toVariant(), actors.cashierNo + empty,
                         actors.cashierName + empty, actors.managerNo + empty,
                         actors.managerName + empty, empty});
}

WholeTableCancel::WholeTableCancel(Database db, int machine)
    : m_db(db)
    , m_machine(machine)
{ }

BillSums WholeTableCancel::openBillSums(Database db, const QString &serialNumber,
                                        const QString &oddNumbers)
{
    BillSums sums;
    // The serial and bill bind in that order, the bill going to the open-lines condition; keys
    // come in zj order so two reads compare key by key.
    db.select(QStringLiteral("select zj, Number, PaidIn from xsmx where SerialNumber=? and ")
                  + BillLines::openSql() + QStringLiteral(" order by zj"),
              {serialNumber, oddNumbers}, [&](QSqlQuery &q) {
                  while (q.next()) {
                      sums.lines << q.value(0).toLongLong();
                      sums.quantity += q.value(1).toDouble();
                      sums.amount += Money::fromVariant(q.value(2));
                  }
              });
    return sums;
}

static bool sameLines(const BillSums &a, const BillSums &b)
{
    // Exact equality, quantity included, holds only when both sides were summed over the same rows
    // in the same order.
    return a.lines == b.lines && a.quantity == b.quantity && a.amount == b.amount;
}

QString WholeTableCancel::run(TLstvData &desk, const QString &oddNumbers, const BillSums &shown,
                              const CancelActors &actors, const QDateTime &now)
{
    // Checked before any desk is claimed.
    if (!MemberBookings::unsettled(m_db, oddNumbers).isEmpty())
        return cardCharged;
    DeskOperation how;
    how.reload = true;
    // A desk DeskClaims reports as gone yields noDesk.
    how.gone = [](int) { return noDesk; };
    // One desk is passed, so rows[0] is its claimed row; cancelClaimed's text becomes run's
    // result.
    return DeskClaims::operate(m_db, m_machine, {&desk}, how, [&](QVector<TLstvData> &rows) {
        return cancelClaimed(rows[0], oddNumbers, shown, actors, now);
    });
}

QString WholeTableCancel::cancelClaimed(TLstvData &row, const QString &oddNumbers,
                                        const BillSums &shown, const CancelActors &actors,
                                        const QDateTime &now)
{
    const QString serial = row.strSerialNumber;
    // Another till may have moved, settled or added to the bill since the form showed it.
    if (row.intFlag != DeskState::Occupied || row.strOddNumbers != oddNumbers)
        return billChanged;
    // Summed again under the claim, so lines added or removed since the form read them show up as
    // a difference.
    const BillSums deleting = openBillSums(m_db, serial, oddNumbers);
    if (!sameLines(deleting, shown))
        return billChanged;
    // Comes after the comparison: an empty bill that still matches what was shown gets
    // nothingToCancel, not billChanged.
    if (deleting.lines.isEmpty())
        return nothingToCancel;
    // The hook sees "read" after every check and before the first write.
    if (m_observer)
        m_observer("read");
    // The desk takes the number BillNumber builds from its serial and water number in place of the
    // cancelled bill's.
    const QString freed = BillNumber(serial, row.intWaterNo);
    const QString empty = QStringLiteral("");
    // Matches only while the desk is still occupied by this bill; any count but 1 means another
    // till changed it.
    if (m_db.exec(QStringLiteral("update zzgl set OddNumbers=?, Flag=?, Status=?, StartTime=?, "
                                 "ServicerNo=?, ServicerName=?, GuestInfo=?, GuestNumber=0 "
                                 "where SerialNumber=? and OddNumbers=? and Flag=?"),
                  {freed, DeskState::Free, DeskState::statusText(DeskState::Free), empty, empty,
                   empty, empty, serial, oddNumbers, DeskState::Occupied})
        != 1)
        return billChanged;
    // The deleted count must equal the lines read; a difference means the bill's lines changed in
    // between.
    if (m_db.exec(QStringLiteral("delete from xsmx where SerialNumber=? and ")
                      + BillLines::openSql(),
                  {serial, oddNumbers})
        != deleting.lines.size())
        return billChanged;
    AppendCancelLog(m_db, operationWord, row, oddNumbers, deleting, actors, now);

    // Mirrors the zzgl update on the caller's row so it shows the desk free without a reread.
    row.strOddNumbers = freed;
    row.intFlag = DeskState::Free;
    row.strStatus = DeskState::statusText(DeskState::Free);
    row.strStartTime.clear();
    row.strServicerNo.clear();
    row.strServicerName.clear();
    row.strGuestInfo.clear();
    row.intGuestNumber = 0;
    return QString();
}
