/*
 * Reverses a desk's last checkout. The caller reads the last settled bill and its sums beforehand.
 * run then claims the desk and checks that it is neither open nor reserved and that the bill is
 * still its last settled one. It restores stock, reopens the desk and the bill's lines at list
 * prices, deletes the bill's payments, logs the reversal, and queues member give-backs and cloud
 * withdrawals. finishWithCloud afterwards makes the member and cloud calls for the bill, and
 * storeConsumption writes the bill's total onto the desk row.
 */
#include "reversecheckout.h"

#include "deskclaims.h"
#include "salelines.h"
#include "salestock.h"

#include <frontdesk/main/cloudwithdrawals.h>
#include <frontdesk/main/deskroom.h>
#include <frontdesk/main/dispatchrules.h>
#include <frontdesk/members/memberbookings.h>

#include <common/GlobalVal.h>
#include <common/deskstate.h>
#include <common/membercodes.h>
#include <platform/db/dbtransaction.h>

#include <QSqlQuery>

const QString ReverseCheckout::operationWord = QStringLiteral("整桌反结账");
const QString ReverseCheckout::noDesk = QStringLiteral("请选择一个空闲桌帐!");
const QString ReverseCheckout::cannotConnect
    = QStringLiteral("连接服务器失败，无法对当前订单进行反结账:");
const QString ReverseCheckout::cardQuestion
    = QStringLiteral("上笔交易已经使用会员卡,确定要反结账吗?");
const QString ReverseCheckout::question = QStringLiteral("确定要对此桌帐进行反结账操作吗?");
const QString ReverseCheckout::failed = QStringLiteral("整桌反结账失败！");
const QString ReverseCheckout::serverFailed = QStringLiteral("服务器整桌反结账失败！");
const QString ReverseCheckout::done = QStringLiteral("整桌反结账完成！");
const QString ReverseCheckout::nothingSettled = QStringLiteral("此桌帐没有消费记录！");
const QString ReverseCheckout::deskOpen = QStringLiteral("此桌帐已经开台,不能反结账!");
const QString ReverseCheckout::deskReserved = QStringLiteral("此桌帐已经预订,不能反结账!");
const QString ReverseCheckout::unknownWarehouse
    = QStringLiteral("出库仓库编号无效，无法恢复库存！");

namespace {

// Collects the first column of every row as a key, in the query's order.
QVector<qint64> keys(Database db, const QString &sql, const QVariantList &values)
{
    QVector<qint64> list;
    db.select(sql, values, [&](QSqlQuery &q) {
        while (q.next())
            list << q.value(0).toLongLong();
    });
    return list;
}

} // namespace

StockRoom StockRoom::fromGlobals()
{
    // Warehouse mode is on only when the setting is 1.
    return {GintXtcsIsWarehouses == 1, GstrGzzOutboundWarehouse};
}

ReverseCheckout::ReverseCheckout(Database db, int machine)
    : m_db(db)
    , m_machine(machine)
{ }

ReversalBill ReverseCheckout::lastSettledBill(Database db, const QString &serialNumber)
{
    ReversalBill bill;
    // The highest water number wins, then the highest zj, so the desk's most recent settled bill
    // is taken.
    bill.oddNumbers = db.scalar(QStringLiteral("select OddNumbers from xsmx where Checkout=1 and "
                                               "SerialNumber=? order by WaterNo desc, zj desc "
                                               "limit 1"),
                                {serialNumber})
                          .toString();
    // With no settled line, the bill comes back with an empty number and default sums.
    if (bill.oddNumbers.isEmpty())
        return bill;
    db.select(QStringLiteral("select sum(Number), sum(PaidIn) from xsmx where SerialNumber=? "
                             "and OddNumbers=? and Checkout=1"),
              {serialNumber, bill.oddNumbers}, [&](QSqlQuery &q) {
                  if (q.next()) {
                      bill.sums.quantity = q.value(0).toDouble();
                      bill.sums.amount = Money::fromVariant(q.value(1));
                  }
              });
    return bill;
}

bool ReverseCheckout::paidByCard(Database db, const QString &oddNumbers)
{
    // True when czjl holds any points-to-cash or consume operation for the bill.
    return db.scalar(QStringLiteral("select count(*) from czjl where OddNumbers=? and "
                                    "(Operate=? or Operate=?)"),
                     {oddNumbers, MemberCodes::kOperatePointsToCash, MemberCodes::kOperateConsume})
               .toInt()
        > 0;
}

QString ReverseCheckout::memberOf(Database db, const QString &serialNumber,
                                  const QString &oddNumbers)
{
    // max folds the bill's settled lines into one member number, which is empty when no line has
    // one.
    return db
        .scalar(QStringLiteral("select max(MemberNo) from xsmx where Checkout=1 and "
                               "SerialNumber=? and OddNumbers=?"),
                {serialNumber, oddNumbers})
        .toString()
        .trimmed();
}

QString ReverseCheckout::run(TLstvData &desk, const ReversalBill &bill, const CancelActors &actors,
                             const StockRoom &room, const QDateTime &now)
{
    bool unknownRoom = false;
    // The warehouse is resolved before the claim, so an unknown warehouse code refuses without
    // touching the desk.
    const QString stockColumn = SaleStock::roomColumn(room.warehouses, room.code, &unknownRoom);
    if (unknownRoom)
        return unknownWarehouse;
    // The desk row stays locked to the end: read again, it is what the reversal changes.
    DeskOperation how;
    how.reload = true;
    // When the desk is gone, the result is the noDesk text.
    how.gone = [](int) { return noDesk; };
    return DeskClaims::operate(m_db, m_machine, {&desk}, how, [&](QVector<TLstvData> &rows) {
        return reverseClaimed(rows[0], bill, actors, stockColumn, now);
    });
}

QString ReverseCheckout::reverseClaimed(TLstvData &row, const ReversalBill &bill,
                                        const CancelActors &actors, const QString &stockColumn,
                                        const QDateTime &now)
{
    const QString serial = row.strSerialNumber;
    const QString odd = bill.oddNumbers;
    // An occupied desk has a bill of its own, which reopening this one would orphan.
    if (row.intFlag == DeskState::Occupied)
        return deskOpen;
    if (row.intFlag == DeskState::Reserved)
        return deskReserved;
    // Another till may have reversed it meanwhile.
    if (odd.isEmpty() || lastSettledBill(m_db, serial).oddNumbers != odd)
        return nothingSettled;
    // This hook is called with "read" after every check passes and before anything is written.
    if (m_observer)
        m_observer("read");

    QString memberNo;
    QString startTime;
    QString servicerNo;
    QString servicerName;
    int guests = 0;
    // max gives one value per column across the settled lines. GuestNumber is read as a number and
    // cut to int, so 4.0 gives 4.
    m_db.select(QStringLiteral("select max(MemberNo), max(StartTime), max(GuestNumber), "
                               "max(ServicerNo), max(ServicerName) from xsmx where Checkout=1 "
                               "and SerialNumber=? and OddNumbers=?"),
                {serial, odd}, [&](QSqlQuery &q) {
                    if (q.next()) {
                        memberNo = q.value(0).toString();
                        startTime = q.value(1).toString();
                        guests = int(q.value(2).toDouble());
                        servicerNo = q.value(3).toString();
                        servicerName = q.value(4).toString();
                    }
                });
    Q_UNUSED(memberNo)
    const QString settled = QStringLiteral("SerialNumber=? and OddNumbers=? and Checkout=1");
    const QVariantList billValues {serial, odd};
    // This must run while the lines are still settled: its filter needs Checkout=1, which the line
    // update below clears.
    SaleStock::restore(m_db, settled, billValues, stockColumn);

    // This also resets the desk's discount fields to 1 and 0, as opening a desk does.
    m_db.exec(QStringLiteral("update zzgl set OddNumbers=?, Flag=?, Status=?, StartTime=?, "
                             "ServicerNo=?, ServicerName=?, GuestNumber=?, CurDiscounted=1, "
                             "CurDiscountYHed=0 where SerialNumber=?"),
              {odd, DeskState::Occupied, DeskState::statusText(DeskState::Occupied),
               startTime + QStringLiteral(""), servicerNo + QStringLiteral(""),
               servicerName + QStringLiteral(""), guests, serial});

    // The keys are read before the delete, because the rows are gone afterwards. They are passed
    // to CloudWithdrawals::queue.
    const QVector<qint64> paymentKeys
        = keys(m_db,
               QStringLiteral("select zj from fkd where DeskNo=? and OddNumbers=? and Checkout=1 "
                              "order by zj"),
               billValues);
    m_db.exec(QStringLiteral("delete from fkd where DeskNo=? and OddNumbers=? and Checkout=1"),
              billValues);
    // These are every line of the bill, settled or not, ordered by zj.
    const QVector<qint64> lineKeys = keys(
        m_db,
        QStringLiteral("select zj from xsmx where SerialNumber=? and OddNumbers=? order by zj"),
        billValues);
    // List prices again: each column takes another column's stored value, nothing is computed.
    m_db.exec(QStringLiteral("update xsmx set ReturnPut='0', Checkout=0, CheckoutTime='', "
                             "DiscountRate=100, DiscountMoney=0, DiscountYHMoney=0, "
                             "AfterDiscountPrice=Price, PaidIn=Money, MethodPayment='' where ")
                  + settled,
              billValues);
    // This must follow the previous update, which set PaidIn=Money for all settled lines, gift
    // lines included.
    m_db.exec(QStringLiteral("update xsmx set PaidIn=0 where SerialNumber=? and OddNumbers=? and "
                             "Flag=?"),
              {serial, odd, SaleLineText::gift});

    // The log gets the sums the caller read before the claim, not a fresh total.
    AppendCancelLog(m_db, operationWord, row, odd, bill.sums, actors, now);
    // These are only queued here; finishWithCloud is where the member and cloud calls take place.
    MemberBookings::queueGiveBacks(m_db, odd);
    CloudWithdrawals::queue(m_db, odd, lineKeys, paymentKeys);

    // The record is written last, so any refusal above leaves it as it was.
    row.strOddNumbers = odd;
    row.intFlag = DeskState::Occupied;
    row.strStatus = DeskState::statusText(DeskState::Occupied);
    row.strStartTime = startTime;
    row.strServicerNo = servicerNo;
    row.strServicerName = servicerName;
    row.intGuestNumber = guests;
    row.douCurDiscounted = 1.0;
    row.douCurDiscountYHed = Money();
    return QString();
}

ReversalCloudOutcome ReverseCheckout::finishWithCloud(Database db, TTransferInfoService &client,
                                                      const CloudAccount &account,
                                                      const QString &oddNumbers)
{
    ReversalCloudOutcome outcome;
    // The two calls do not depend on each other: withdrawals are sent whatever the give-back
    // returns.
    outcome.owed = MemberBookings(client).giveBackOwed(db, oddNumbers);
    outcome.withdrawalFailures = CloudWithdrawals::send(db, client, account, oddNumbers);
    return outcome;
}

Money ReverseCheckout::storeConsumption(Database db, const QString &serialNumber,
                                        const QString &oddNumbers)
{
    // Sums Money over every line carrying the bill number, on any desk. The stored value is
    // rounded to two places (12.3456 is stored as 12.35), while the unrounded sum is returned.
    const Money consumption = Money::fromVariant(
        db.scalar(QStringLiteral("select sum(Money) from xsmx where OddNumbers=?"), {oddNumbers}));
    db.exec(QStringLiteral("update zzgl set Consumption=? where SerialNumber=?"),
            {consumption.rounded(2).toVariant(), serialNumber});
    return consumption;
}
