/*
 * Turns an online takeaway order into a delivery bill on this till, inside one transaction.
 * deliverOrder reads the order header and its dish lines, then claims the order in the online
 * order list. It then writes one xsmx line per dish plus one for a positive delivery fee, a
 * payment row when the order is marked paid, a delivery slip and an order-state entry. Last it
 * works out the till's next bill and commits. deliver turns a MoneyRangeError from any of these
 * steps into a refusal. printTickets sends kitchen tickets for the delivered bill, but only when
 * kitchen printing is set to 1.
 */
#include "onlineorderdelivery.h"

#include "deliveries.h"
#include "fastfoodbills.h"

#include <common/GlobalVal.h>
#include <common/saleflags.h>
#include <common/timetext.h>
#include <frontdesk/checkout/newpaymentrow.h>
#include <frontdesk/checkout/paymententry.h>
#include <frontdesk/printing/kitchentickets.h>
#include <frontdesk/tables/billnumbers.h>
#include <frontdesk/tables/salelines.h>
#include <platform/db/dbtransaction.h>
#include <platform/db/query.h>

#include <QSqlQuery>

#include <algorithm>

namespace OnlineOrderDelivery {

// Refusal used when the order has no dish lines.
const QString noLines = QStringLiteral("此订单没有菜品,不能送餐!");

namespace {

/** The columns every line of the bill shares, each marked as out for delivery. */
SaleLine billLine(const QString &bill, int waterNo, const QString &startTime,
                  const OrderConverter &by, const QString &orderTime)
{
    SaleLine l;
    l.OddNumbers = bill;
    l.WaterNo = waterNo;
    l.StartTime = startTime;
    l.ServiceMark = QStringLiteral("正常");
    l.PriceMode = QStringLiteral("网络订单");
    l.CashierNo = by.cashierNo;
    l.CashierName = by.cashierName;
    l.MachineNo = by.machineNo;
    l.Flag = SaleFlags::kOnline;
    l.GuestNumber = 1;
    l.OrderMachine = by.machineNo + QStringLiteral("前台");
    // Recorded as "<cashierNo>|<cashierName>".
    l.OrderName = by.cashierNo + QLatin1Char('|') + by.cashierName;
    l.Remarks = FastFoodText::remark;
    l.OrderTimes = 1;
    l.OrderTime = orderTime;
    l.bs3 = FastFoodText::deliveryMark;
    return l;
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
    // For example, if the next number is 7 but an open sale holds water number 9, the result is
    // max(7, 10) = 10. With no open line the query gives null, which counts as 0, so the next
    // number wins.
    return std::max(NextFastFoodWaterNo(db, machineNo), open.isNull() ? 0 : open.toInt() + 1);
}

} // namespace

static OnlineDeliveryOutcome deliverOrder(Database db, const QString &orderNum,
                                          const Deliverer &deliverer, const OrderConverter &by,
                                          const QDateTime &now)
{
    OnlineDeliveryOutcome out;
    // A blank deliverer name falls back to the cashier's name; the job number is still taken from
    // the deliverer as given.
    const QString deliveredBy
        = deliverer.name.trimmed().isEmpty() ? by.cashierName : deliverer.name.trimmed();
    DbTransaction tx(db);
    Query order(db);
    order.setSql(QStringLiteral("select * from t_wm_order_records where orderNum=? order by id"),
                 {orderNum});
    order.open();
    QVector<QVariantList> lines;
    // Each dish line is stored as a list of code, name, unit, price, quantity and remark, in that
    // order; indexes 0 to 5 below rely on it.
    db.select(
        QStringLiteral("select materialCode,materialName,materialUnit,materialPrice,"
                       "materialNum,remark from t_wm_order_info where orderNum=? order by id"),
        {orderNum}, [&](QSqlQuery &q) {
            while (q.next())
                lines.append(
                    {q.value(0), q.value(1), q.value(2), q.value(3), q.value(4), q.value(5)});
        });
    // Refusals return before commit and before any write.
    if (order.isEmpty()) {
        out.refusal = OnlineOrderText::alreadyHandled;
        return out;
    }
    if (lines.isEmpty()) {
        out.refusal = noLines;
        return out;
    }
    // A failed claim gets the same refusal as a missing order header.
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
    // Counts as paid only when payOff, once trimmed, is exactly "已支付".
    const bool paid
        = order.asString(QStringLiteral("payOff")).trimmed() == QStringLiteral("已支付");

    // The water number is chosen so the delivery never joins a sale still open on this till.
    const int waterNo = freeFastFoodWaterNo(db, by.machineNo);
    out.bill = FastFoodBillNumber(by.machineNo, waterNo);
    const QString serial = TakeDailySerial(db, out.bill, now.date());
    const QString nowText = now.toString(TimeText::format);
    Query sp(db);
    for (const QVariantList &l : lines) {
        const QString code = l[0].toString();
        // A code not found in sp still sells: its text fields stay blank and its money fields stay
        // zero.
        sp.setSql(QStringLiteral("select * from sp where ProductNo=?"), {code});
        sp.open();
        const bool known = !sp.isEmpty();
        auto spText = [&](const char *f) {
            return known ? sp.asString(QString::fromLatin1(f)) : QStringLiteral("");
        };
        SaleLine line = billLine(out.bill, waterNo, nowText, by, orderTime);
        line.ProductNo = code;
        line.BarCode = spText("BarCode");
        line.ProductName = l[1].toString();
        line.ename = spText("Ename");
        line.Unit = l[2].toString();
        // Price and quantity come from the online order line, not from sp.
        line.setMoney(LineMoney::newLine(Money::fromVariant(l[3]), l[4].toDouble()));
        line.Flavor = l[5].toString();
        line.IsDiscount = spText("IsDiscount");
        // A blank or missing large class is recorded as "临时菜".
        line.LargeClass = spText("LargeClass").trimmed().isEmpty() ? QStringLiteral("临时菜")
                                                                   : spText("LargeClass");
        line.InClass = spText("InClass");
        line.SmallClass = spText("SmallClass");
        line.ServicerNo = deliverer.jobNo.trimmed();
        line.ServicerName = deliveredBy;
        line.CostPrice = known ? sp.asMoney(QStringLiteral("CostPrice")) : Money();
        line.GuestInfo = customer + QLatin1Char(' ') + phone;
        line.IsCommission = spText("IsCommission");
        line.CommissionMoney = known ? sp.asMoney(QStringLiteral("CommissionMoney")) : Money();
        line.IntegralMulti = known ? sp.asFloat(QStringLiteral("IntegralMulti")) : 0.0;
        line.KitchenPrinting = spText("KitchenPrinting");
        const qint64 key = AppendSaleLineWithSerial(db, line, serial);
        // Each new line's key is used to stamp bz8 with the online order number, which ties every
        // line, the fee included, to its order.
        db.exec(QStringLiteral("update xsmx set bz8=? where zj=?"), {orderNum, key});
    }
    if (fee.isPositive()) {
        // Marked like the dishes, so the delivery list and the water numbers count it.
        SaleLine line = billLine(out.bill, waterNo, QStringLiteral(""), by, orderTime);
        line.ProductNo = QStringLiteral("99900");
        line.ProductName = QStringLiteral("送餐费");
        line.setMoney(LineMoney::newLine(fee, 1));
        line.IsDiscount = QStringLiteral("否");
        line.LargeClass = QStringLiteral("加收");
        line.InClass = QStringLiteral("加收");
        line.SmallClass = FastFoodText::remark;
        line.IsCommission = QStringLiteral("否");
        line.IntegralMulti = 1;
        line.IsOrder = 1;
        const qint64 key = AppendSaleLineWithSerial(db, line, serial);
        db.exec(QStringLiteral("update xsmx set bz8=? where zj=?"), {orderNum, key});
    }
    // Checked once every line, the fee included, has been written.
    RequireBillWithinRange(db, out.bill);
    if (paid) {
        // The payment row covers the order's whole total at the order time, already checked out,
        // using the payment method the order names.
        NewPaymentRow row;
        row.oddNumbers = out.bill;
        row.method = order.asString(QStringLiteral("payment")).trimmed();
        row.amount = total;
        row.paymentTime = orderTime;
        row.flag = PaymentText::payFlag;
        row.checkout = 1;
        row.customer = customer;
        row.startTime = nowText;
        row.cashierNo = by.cashierNo;
        row.cashierName = by.cashierName;
        row.machineNo = by.machineNo;
        row.withBranchColumns = true;
        row.append(db);
    }
    DeliveryRow slip;
    slip.time = nowText;
    slip.oddNumbers = out.bill;
    slip.machineNo = by.machineNo;
    // Both the amount due and the amount paid on the slip are the order total.
    slip.money = total;
    slip.paidIn = total;
    slip.cashierNo = by.cashierNo;
    slip.cashierName = by.cashierName;
    slip.delivererNo = deliverer.jobNo.trimmed();
    slip.delivererName = deliveredBy;
    slip.customer = customer;
    slip.tel = phone;
    slip.phone = phone;
    slip.address = order.asString(QStringLiteral("deliveryAddress")).trimmed();
    // The slip's remarks carry the online order number.
    slip.remarks = QStringLiteral("网络订单号:") + orderNum;
    slip.append(db);
    // The state entry carries the name of whoever delivered.
    OrderStateQueue::append(db, orderNum, QStringLiteral("4"), deliveredBy, QStringLiteral("dd"),
                            QStringLiteral("0"), now);
    // Computed last, after every write of this bill, and in the same transaction.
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
    // Tickets are sent for the delivered bill, using the configured kitchen mode.
    send.bill = outcome.bill;
    send.mode = GintXtcsKitchenMode;
    KitchenTickets::send(send);
}

} // namespace OnlineOrderDelivery
