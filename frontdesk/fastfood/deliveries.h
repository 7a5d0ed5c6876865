#pragma once

#include <frontdesk/checkout/customers.h>
#include <frontdesk/checkout/paymententry.h>
#include <frontdesk/printing/printoutcome.h>
#include <frontdesk/tables/takeawayscreen.h>

#include <platform/db/database.h>
#include <platform/money/money.h>

#include <QDateTime>
#include <QString>
#include <QVector>

#include <functional>

/** Texts of the delivery forms. */
namespace DeliveryText {
extern const QString enterCustomer; // "请先选择或录入订餐客户！"
extern const QString confirmInfo; // "确定送餐信息正确吗?"
extern const QString confirmInfoNoDeliverer; // "未选择送餐人,确定送餐信息正确吗?"
extern const QString confirmSend; // "确定送出吗?"
extern const QString confirmPutOff; // "确定暂不送出吗?"
extern const QString confirmCollect; // "确定送餐收款吗?"
extern const QString confirmCancelCollect; // "确定取消收款吗?"
extern const QString alreadyCollected; // "此送餐单已经收款！"
extern const QString notCollected; // "未收": sc.PaymentStatus of a bill out
extern const QString collected; // "已收"
extern const QString cash; // "现金": completion and change of a collection
/** Ours: the bill has no open line that is not out already (another till sent it). */
extern const QString nothingToSend; // "此单没有可以送出的菜品！"
} // namespace DeliveryText

/** A servicer (fwy) who can carry a delivery. */
struct Deliverer
{
    QString jobNo; // fwy.JobNo
    QString name; // fwy.UserName
};

/** Who ordered a delivery and who carries it. */
struct DeliveryInfo
{
    Customer customer; // name, tel, mobileTel, address
    Deliverer deliverer;
};

/** What the till writes with a sending. */
struct DeliverySettings
{
    QString machineNo;
    QString cashierNo;
    QString cashierName;
    bool kitchenPrint = false; // xtcs.IsKitchenPrint
    int kitchenMode = 0; // xtcs.KitchenMode
    bool warehouses = false; // xtcs.IsWarehouses
    QString warehouse; // the till's stock room; empty is "01"
    bool mustPayInFull = false; // xtcs.CheckInputAmount (collection)
    bool invoice = false; // collection: "发票已开", the payments settled carry "(发票已开)"

    static DeliverySettings fromGlobals();
};

/** A bill out with its deliverer, not yet collected: its row in sc. Texts are stored as given,
 *  a null one as ''; a row without remarks leaves the column as the table has it. */
struct DeliveryRow
{
    QString time;
    QString oddNumbers;
    QString machineNo;
    Money money;
    Money paidIn;
    QString cashierNo;
    QString cashierName;
    QString delivererNo;
    QString delivererName;
    QString customer;
    QString tel;
    QString phone;
    QString address;
    QString remarks;

    void append(Database db) const;
};

/** What a sending did. */
struct SendResult
{
    QString refusal; // empty when sent
    int lines = 0; // lines marked "送餐"
    Money money; // sc.Money: the bill's rounded amount
    Money paidIn; // sc.PaidIn: the rounded amount to collect
    PrintOutcome tickets;
    FastFoodBill next; // the screen's next bill

    bool sent() const { return refusal.isEmpty(); }
};

/** One bill out for delivery, as the delivery list shows it. */
struct PendingDelivery
{
    QString sentAt; // 送出时间
    QString oddNumbers; // 单号
    double number = 0; // 点餐数量
    Money money; // 金额合计
    Money paidIn; // 实收合计
    QString customer; // 客人信息
    QString deliverer; // 送餐人
    QString serial; // 日流水
};

/** The money of a delivery bill at collection on this till. */
struct CollectionSummary
{
    Money due; // "应收金额": rounded sum of Money of the open lines
    Money paidIn; // "实收金额": rounded sum of PaidIn, as the delivery list shows it
    Money toCollect; // paidIn less what was settled before
    Money prepaid; // settled before collection (an online prepayment)
    Money paid; // the payments entered now
    Money difference; // paid − toCollect: "找零" when ≥ 0, else "欠款"

    /** "已付": the prepayment counts, so that it stands beside the bill's full 实收金额. */
    Money paidSoFar() const { return prepaid + paid; }
};

/** What a collection did. */
struct CollectResult
{
    QString refusal; // empty when collected
    Money paid; // every payment of the bill, prepayments included
    Money change; // positive
    QString methodList; // "method;" per payment row in row order
    int linesClosed = 0;
    QString labfk; // "上笔 付款:<paid> 找零:<change>"

    bool collected() const { return refusal.isEmpty(); }
};

/**
 * Deliveries of fast-food bills: a bill in hand is sent out (its lines stamped with customer,
 * deliverer and time and marked bs3 "送餐", a delivery row sc "未收", kitchen tickets, stock
 * lowered) and the screen moves to its next bill; later the money is collected (payments fkd
 * and lines xsmx closed, sc "已收"). Each change runs in one transaction; every method throws
 * StorageError after rolling back.
 */
class Deliveries
{
public:
    /** Every servicer by job number, for the deliverer picker. */
    static QVector<Deliverer> deliverers(Database db);

    /** The delivery information of a bill sent from this till (sc), empty without a row. */
    static DeliveryInfo info(Database db, const QString &oddNumbers, const QString &machineNo);

    /**
     * Sends the bill out. Refused with nothingToSend when no open line of the bill is left to
     * send (a second till sending it meanwhile finds them marked). The delivery slips are the
     * caller's, after this returns (they print at once).
     */
    static SendResult send(Database db, const QString &oddNumbers, const DeliveryInfo &info,
                           const DeliverySettings &settings,
                           const QDateTime &now = QDateTime::currentDateTime());

    /**
     * Corrects customer and deliverer of a bill already sent from this till: its lines, its
     * delivery row and the customer's telephone, mobile and address, in one transaction.
     */
    static void updateInfo(Database db, const QString &oddNumbers, const QString &machineNo,
                           const DeliveryInfo &info);

    /** This till's bills out for delivery and not collected, the newest last. */
    static QVector<PendingDelivery> pending(Database db, const QString &machineNo);

    /** Adds a payment of the collection as a row of its own (never merged); "" or why not. */
    static QString addPayment(Database db, const QString &oddNumbers, const QString &machineNo,
                              const QString &method, const QString &amountText,
                              const DeliverySettings &settings);
    /**
     * The bill's payment rows of this till (fkd), in the order they were made: what was paid
     * before (an online prepayment, settled) and what is entered now.
     */
    static QVector<PaymentRow> payments(Database db, const QString &oddNumbers,
                                        const QString &machineNo);
    /** The money of the collection as the form shows it. */
    static CollectionSummary summary(Database db, const QString &oddNumbers,
                                     const QString &machineNo);
    /** Drops the payments entered and not settled (put off, or the form closes). */
    static int dropPayments(Database db, const QString &oddNumbers, const QString &machineNo);

    /**
     * Collects the bill: while its lines are open and its delivery row reads "未收" (else
     * alreadyCollected); the shortfall completed or the change given in "现金" (with full
     * payment required a shortfall is refused, "付款金额不足!"); payments, lines and the
     * delivery row closed together.
     */
    static CollectResult collect(Database db, const QString &oddNumbers,
                                 const DeliverySettings &settings,
                                 const QDateTime &now = QDateTime::currentDateTime());

    /** Called inside the transactions at "marked" (send) and "checked" (collect); tests only. */
    static void setStepObserver(std::function<void(const char *)> observer);
};
