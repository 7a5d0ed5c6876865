#include "onlineorderdelivery.h"

#include "fastfoodbills.h"

#include <common/GlobalVal.h>
#include <common/saleflags.h>
#include <common/timetext.h>
#include <frontdesk/printing/kitchentickets.h>
#include <frontdesk/tables/billnumbers.h>
#include <frontdesk/tables/salelines.h>
#include <platform/db/dbtransaction.h>
#include <platform/db/query.h>

#include <QSqlQuery>

#include <algorithm>

namespace OnlineOrderDelivery {

const QString noLines = QStringLiteral("此订单没有菜品,不能送餐!");

namespace {

/** The buffer's columns every line of the bill shares. */
void putBillInBuffer(const QString &bill, int waterNo, const QString &startTime,
                     const OrderConverter &by, const QString &orderTime)
{
    GstrLineOddNumbers = bill;
    GintLineWaterNo = waterNo;
    GstrLineStartTime = startTime;
    GstrLineCheckoutTime = QStringLiteral("");
    GstrLineSerialNumber = QStringLiteral("");
    GstrLineDeskName = QStringLiteral("");
    GstrLineFlavor = QStringLiteral("");
    GstrLineServiceMark = QStringLiteral("正常");
    GstrLinePriceMode = QStringLiteral("网络订单");
    GstrLineMemberNo = QStringLiteral("");
    GstrLineMemberCardCode = QStringLiteral("");
    GstrLineCashierNo = by.cashierNo;
    GstrLineCashierName = by.cashierName;
    GstrLineMachineNo = by.machineNo;
    GstrLineFlag = SaleFlags::kOnline;
    GstrLineRetreatReason = QStringLiteral("");
    GdouLineGuestNumber = 1;
    GstrLineMethodPayment = QStringLiteral("");
    GintLineCheckout = 0;
    GintLineKitchenPrintingTimes = 0;
    GstrLineOrderMachine = by.machineNo + QStringLiteral("前台");
    GstrLineOrderName = by.cashierNo + QLatin1Char('|') + by.cashierName;
    GstrLineRemarks = FastFoodText::remark;
    GstrLineOrderRemarks = QStringLiteral("");
    GintLineOrderTimes = 1;
    GstrLineOrderTime = orderTime;
    GstrLineBs1 = QStringLiteral("");
}

/**
 * The till's next fast-food water number on which no line stands: a sale left open on this
 * till (the screen closed or another window over it) keeps its number, and the delivery must
 * not join it.
 */
int freeFastFoodWaterNo(Database &db, const QString &machineNo)
{
    const QVariant open = db.scalar(QStringLiteral("select max(WaterNo) from xsmx where "
                                                   "Checkout=0 and MachineNo=? and Remarks=?"),
                                    {machineNo, FastFoodText::remark});
    return std::max(NextFastFoodWaterNo(db, machineNo), open.isNull() ? 0 : open.toInt() + 1);
}

} // namespace

static OnlineDeliveryOutcome deliverOrder(Database db, const QString &orderNum,
                                          const Deliverer &deliverer, const OrderConverter &by,
                                          const QDateTime &now)
{
    OnlineDeliveryOutcome out;
    const QString deliveredBy = deliverer.name.trimmed().isEmpty() ? by.cashierName
                                                                    : deliverer.name.trimmed();
    DbTransaction tx(db);
    Query order(db);
    order.setSql(QStringLiteral("select * from t_wm_order_records where orderNum=? order by id"),
                 {orderNum});
    order.open();
    QVector<QVariantList> lines;
    db.select(QStringLiteral("select materialCode,materialName,materialUnit,materialPrice,"
                             "materialNum,remark from t_wm_order_info where orderNum=? order by id"),
              {orderNum}, [&](QSqlQuery &q) {
                  while (q.next())
                      lines.append({q.value(0), q.value(1), q.value(2), q.value(3), q.value(4),
                                    q.value(5)});
              });
    if (order.isEmpty()) {
        out.refusal = OnlineOrderText::alreadyHandled;
        return out;
    }
    if (lines.isEmpty()) {
        out.refusal = noLines;
        return out;
    }
    if (!OnlineOrderList::claim(db, OnlineOrderKind::Takeaway, orderNum, QString(),
                                OnlineOrderText::delivered)) {
        out.refusal = OnlineOrderText::alreadyHandled;
        return out;
    }
    const QString customer = order.asString(QStringLiteral("customerName")).trimmed();
    const QString phone = order.asString(QStringLiteral("customerPhone")).trimmed();
    const QString orderTime = order.asString(QStringLiteral("orderTime")).trimmed();
    const Money total = order.asMoney(QStringLiteral("totalPrice"));
    const Money fee = order.asMoney(QStringLiteral("freight"));
    const bool paid = order.asString(QStringLiteral("payOff")).trimmed() == QStringLiteral("已支付");

    const int waterNo = freeFastFoodWaterNo(db, by.machineNo);
    out.bill = FastFoodBillNumber(by.machineNo, waterNo);
    const QString serial = TakeDailySerial(db, out.bill, now.date());
    const QString nowText = now.toString(TimeText::format);
    SaleLineTail marked;
    marked.bs3 = FastFoodText::deliveryMark;
    Query sp(db);
    for (const QVariantList &l : lines) {
        const QString code = l[0].toString();
        sp.setSql(QStringLiteral("select * from sp where ProductNo=?"), {code});
        sp.open();
        const bool known = !sp.isEmpty();
        auto spText = [&](const char *f) {
            return known ? sp.asString(QString::fromLatin1(f)) : QStringLiteral("");
        };
        putBillInBuffer(out.bill, waterNo, nowText, by, orderTime);
        GstrLineProductNo = code;
        GstrLineBarCode = spText("BarCode");
        GstrLineProductName = l[1].toString();
        GstrLineEname = spText("Ename");
        GstrLineUnit = l[2].toString();
        PutNewLineMoneyInBuffer(Money::fromVariant(l[3]), l[4].toDouble());
        GstrLineFlavor = l[5].toString();
        GstrLineIsDiscount = spText("IsDiscount");
        GstrLineLargeClass = spText("LargeClass").trimmed().isEmpty() ? QStringLiteral("临时菜")
                                                                      : spText("LargeClass");
        GstrLineInClass = spText("InClass");
        GstrLineSmallClass = spText("SmallClass");
        GstrLineServicerNo = deliverer.jobNo.trimmed();
        GstrLineServicerName = deliveredBy;
        GdouLineCostPrice = known ? sp.asMoney(QStringLiteral("CostPrice")) : Money();
        GstrLineGuestInfo = customer + QLatin1Char(' ') + phone;
        GstrLineIsCommission = spText("IsCommission");
        GdouLineCommissionMoney = known ? sp.asMoney(QStringLiteral("CommissionMoney")) : Money();
        GdouLineIntegralMulti = known ? sp.asFloat(QStringLiteral("IntegralMulti")) : 0.0;
        GstrLineKitchenPrinting = spText("KitchenPrinting");
        const qint64 key = AppendSaleLineWithSerial(db, serial, marked);
        db.exec(QStringLiteral("update xsmx set bz8=? where zj=?"), {orderNum, key});
    }
    if (fee.isPositive()) {
        // Marked like the dishes, so the delivery list and the water numbers count it.
        putBillInBuffer(out.bill, waterNo, QStringLiteral(""), by, orderTime);
        GstrLineProductNo = QStringLiteral("99900");
        GstrLineBarCode = QStringLiteral("");
        GstrLineProductName = QStringLiteral("送餐费");
        GstrLineEname = QStringLiteral("");
        GstrLineUnit = QStringLiteral("");
        PutNewLineMoneyInBuffer(fee, 1);
        GstrLineIsDiscount = QStringLiteral("否");
        GstrLineLargeClass = QStringLiteral("加收");
        GstrLineInClass = QStringLiteral("加收");
        GstrLineSmallClass = FastFoodText::remark;
        GstrLineServicerNo = QStringLiteral("");
        GstrLineServicerName = QStringLiteral("");
        GdouLineCostPrice = Money();
        GstrLineGuestInfo = QStringLiteral("");
        GstrLineIsCommission = QStringLiteral("否");
        GdouLineCommissionMoney = Money();
        GdouLineIntegralMulti = 1;
        GstrLineKitchenPrinting = QStringLiteral("");
        SaleLineTail feeTail = marked;
        feeTail.IsOrder = 1;
        const qint64 key = AppendSaleLineWithSerial(db, serial, feeTail);
        db.exec(QStringLiteral("update xsmx set bz8=? where zj=?"), {orderNum, key});
    }
    RequireBillWithinRange(db, out.bill);
    const QString empty = QStringLiteral("");
    if (paid) {
        db.insertByPosition(QStringLiteral("fkd"),
                            {QVariant(), empty, out.bill,
                             order.asString(QStringLiteral("payment")).trimmed(),
                             total.toVariant(), orderTime, QStringLiteral("付款"), 1, customer,
                             empty, empty, 1.0, 0.0, nowText, by.cashierNo, by.cashierName,
                             by.machineNo, empty, empty, empty, empty});
    }
    db.insertColumns(QStringLiteral("sc"),
                     {QStringLiteral("DateTime"), QStringLiteral("OddNumbers"),
                      QStringLiteral("MachineNo"), QStringLiteral("Money"), QStringLiteral("PaidIn"),
                      QStringLiteral("PaymentStatus"), QStringLiteral("CashierNo"),
                      QStringLiteral("CashierName"), QStringLiteral("ServiceNo"),
                      QStringLiteral("ServiceName"), QStringLiteral("Customer"),
                      QStringLiteral("Tel"), QStringLiteral("phone"), QStringLiteral("Address"),
                      QStringLiteral("Remarks")},
                     {nowText, out.bill, by.machineNo, total.toVariant(), total.toVariant(),
                      DeliveryText::notCollected, by.cashierNo, by.cashierName,
                      deliverer.jobNo.trimmed() + empty, deliveredBy + empty, customer + empty,
                      phone + empty, phone + empty,
                      order.asString(QStringLiteral("deliveryAddress")).trimmed() + empty,
                      QStringLiteral("网络订单号:") + orderNum});
    OrderStateQueue::append(db, orderNum, QStringLiteral("4"), deliveredBy, QStringLiteral("dd"),
                            QStringLiteral("0"), now);
    out.next = FastFoodBills::nextBill(db, by.machineNo, now.date());
    tx.commit();
    return out;
}

OnlineDeliveryOutcome deliver(Database db, const QString &orderNum, const Deliverer &deliverer,
                              const OrderConverter &by, const QDateTime &now)
{
    try {
        return deliverOrder(db, orderNum, deliverer, by, now);
    } catch (const MoneyRangeError &) {
        // The transaction went back as the error left it.
        OnlineDeliveryOutcome out;
        out.refusal = OnlineOrderText::amountOutOfRange;
        return out;
    }
}

void printTickets(const OnlineDeliveryOutcome &outcome)
{
    if (GintXtcsIsKitchenPrint != 1)
        return;
    KitchenSend send;
    send.bill = outcome.bill;
    send.mode = GintXtcsKitchenMode;
    KitchenTickets::send(send);
}

} // namespace OnlineOrderDelivery
