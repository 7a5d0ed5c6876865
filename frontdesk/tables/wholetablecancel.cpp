#include "wholetablecancel.h"

#include "billnumbers.h"
#include "deskclaims.h"

#include <frontdesk/main/deskroom.h>
#include <frontdesk/main/dispatchrules.h>
#include <frontdesk/members/memberbookings.h>

#include <common/deskstate.h>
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

void AppendCancelLog(Database db, const QString &operation, const TLstvData &desk,
                     const QString &oddNumbers, const BillSums &sums, const CancelActors &actors,
                     const QDateTime &at)
{
    const QString empty = QStringLiteral("");
    db.insertByPosition(QStringLiteral("qxfjzjl"),
                        {QVariant(), at.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                         operation, desk.strSerialNumber, desk.strDeskName + empty,
                         oddNumbers + empty, sums.quantity, sums.amount.toVariant(),
                         actors.cashierNo + empty, actors.cashierName + empty,
                         actors.managerNo + empty, actors.managerName + empty, empty});
}

WholeTableCancel::WholeTableCancel(Database db, int machine)
    : m_db(db)
    , m_machine(machine)
{ }

BillSums WholeTableCancel::openBillSums(Database db, const QString &serialNumber,
                                        const QString &oddNumbers)
{
    BillSums sums;
    db.select(QStringLiteral("select sum(Number), sum(PaidIn) from xsmx where SerialNumber=? "
                             "and OddNumbers=? and Checkout=0"),
              {serialNumber, oddNumbers}, [&](QSqlQuery &q) {
                  if (q.next()) {
                      sums.quantity = q.value(0).toDouble();
                      sums.amount = Money::fromVariant(q.value(1));
                  }
              });
    return sums;
}

QString WholeTableCancel::run(TLstvData &desk, const QString &oddNumbers, const BillSums &shown,
                              const CancelActors &actors, const QDateTime &now)
{
    const QString serial = desk.strSerialNumber;
    if (!MemberBookings::unsettled(m_db, oddNumbers).isEmpty())
        return cardCharged;
    DeskClaims claims(m_db, m_machine);
    if (!claims.claim({serial}).isEmpty())
        return DispatchRules::lockedByOtherTill;

    TLstvData row = desk;
    DbTransaction tx(m_db);
    if (!DeskRoom(m_db).reload(&row))
        return noDesk;
    // Another till may have given the desk another bill since the form showed this one.
    if (row.intFlag == DeskState::Occupied && row.strOddNumbers != oddNumbers)
        return billChanged;
    const QString freed = BillNumber(serial, row.intWaterNo);
    const QString empty = QStringLiteral("");
    m_db.exec(QStringLiteral("update zzgl set OddNumbers=?, Flag=?, Status=?, StartTime=?, "
                             "ServicerNo=?, ServicerName=?, GuestInfo=?, GuestNumber=0 "
                             "where SerialNumber=?"),
              {freed, DeskState::Free, DeskState::statusText(DeskState::Free), empty, empty,
               empty, empty, serial});
    m_db.exec(QStringLiteral("delete from xsmx where SerialNumber=? and OddNumbers=? and "
                             "Checkout=0"),
              {serial, oddNumbers});
    AppendCancelLog(m_db, operationWord, row, oddNumbers, shown, actors, now);
    tx.commit();

    const int conflict = desk.intConflict; // the claim ends with the operation
    desk = row;
    desk.intConflict = conflict;
    desk.strOddNumbers = freed;
    desk.intFlag = DeskState::Free;
    desk.strStatus = DeskState::statusText(DeskState::Free);
    desk.strStartTime.clear();
    desk.strServicerNo.clear();
    desk.strServicerName.clear();
    desk.strGuestInfo.clear();
    desk.intGuestNumber = 0;
    return QString();
}
