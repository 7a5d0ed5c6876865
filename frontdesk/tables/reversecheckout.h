#pragma once

#include "wholetablecancel.h"

#include <frontdesk/foundation/cloud/cloudcall.h>
#include <frontdesk/foundation/lstvdata.h>

#include <platform/db/database.h>

#include <QDateTime>
#include <QString>

#include <functional>

class TTransferInfoService;

/** The bill a reversal reopens and what its form shows of it. */
struct ReversalBill
{
    QString oddNumbers; // empty when the desk has no settled line
    BillSums sums; // of its settled lines
};

/** The till's stock room, as the dine-in settlement lowers stock. */
struct StockRoom
{
    bool warehouses = false; // xtcs.IsWarehouses
    QString code; // the till's outbound room; empty means "01"

    static StockRoom fromGlobals();
};

/** What the cloud side of a reversal left undone. */
struct ReversalCloudOutcome
{
    QString owed; // card give-backs still owed, one a line (MemberBookings::owedMessage)
    QString withdrawalFailures; // withdrawals still queued, with the cloud's words
};

/**
 * "整桌反结账": a manager reopens the desk's last settled bill. In one transaction, with the
 * desk claimed for this till: the stock its lines took goes back into the columns the
 * settlement lowered, its settled payments (fkd) are deleted, its lines are open again at list
 * price without discounts (gifts stay free), the desk is occupied with the bill, the reversal
 * is logged (qxfjzjl), each card booking of the bill is journaled as owed back (hyjz) and the
 * withdrawal of the bill's line and payment keys from the cloud is queued. After the commit
 * finishWithCloud() gives the cards back and sends the withdrawal; what fails stays owed or
 * queued: the bill's next checkout gives back first, the upload withdraws before it sends the
 * bill again.
 */
class ReverseCheckout
{
public:
    static const QString operationWord; // "整桌反结账"
    static const QString noDesk; // "请选择一个空闲桌帐!"
    static const QString cannotConnect; // "连接服务器失败，无法对当前订单进行反结账:"
    static const QString cardQuestion; // "上笔交易已经使用会员卡,确定要反结账吗?"
    static const QString question; // "确定要对此桌帐进行反结账操作吗?"
    static const QString failed; // "整桌反结账失败！"
    static const QString serverFailed; // "服务器整桌反结账失败！"
    static const QString done; // "整桌反结账完成！"
    static const QString nothingSettled; // "此桌帐没有消费记录！"
    static const QString deskOpen; // ours: "此桌帐已经开台,不能反结账!"
    static const QString deskReserved; // ours: "此桌帐已经预订,不能反结账!"
    static const QString unknownWarehouse; // ours: the room names no stock column

    ReverseCheckout(Database db, int machine);

    /** Tests: called at "read" (the desk and bill read again, inside the transaction). */
    void setStepObserver(std::function<void(const char *)> observer)
    {
        m_observer = std::move(observer);
    }

    /** The desk's settled bill with the highest water number, with its sums. */
    static ReversalBill lastSettledBill(Database db, const QString &serialNumber);
    /** Whether the bill's member log has card bookings ("消费", "积分抵现"). */
    static bool paidByCard(Database db, const QString &oddNumbers);
    /** The member number of the bill's settled lines (empty when none). */
    static QString memberOf(Database db, const QString &serialNumber, const QString &oddNumbers);

    /**
     * The local part, on the bill the form showed. Returns "" or the refusal (nothing written
     * then); the record follows the desk row. Throws StorageError (nothing written).
     */
    QString run(TLstvData &desk, const ReversalBill &bill, const CancelActors &actors,
                const StockRoom &room, const QDateTime &now = QDateTime::currentDateTime());

    /** After the commit: the card give-backs and the withdrawal of the bill. */
    static ReversalCloudOutcome finishWithCloud(Database db, TTransferInfoService &client,
                                                const CloudAccount &account,
                                                const QString &oddNumbers);

    /** The bill's amount before discounts (sum of Money), stored as the desk's consumption. */
    static Money storeConsumption(Database db, const QString &serialNumber,
                                  const QString &oddNumbers);

private:
    /** run() once the desk is claimed, its row held and read again into row. */
    QString reverseClaimed(TLstvData &row, const ReversalBill &bill, const CancelActors &actors,
                           const QString &stockColumn, const QDateTime &now);

    Database m_db;
    int m_machine;
    std::function<void(const char *)> m_observer;
};
