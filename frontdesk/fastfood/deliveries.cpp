/*
 * Sends fast-food bills out for delivery and later collects their money, keeping three tables in
 * step: the bill's lines (xsmx), its delivery row (sc) and its payments (fkd). A sending stamps
 * and marks the open lines, writes an sc row as "未收", sends kitchen tickets, lowers stock, clears
 * the adjustment journal and picks the screen's next bill, all in one transaction. While
 * collecting, addPayment adds provisional fkd rows, summary reads them and dropPayments deletes
 * them. collect then completes a shortfall or gives change in cash and settles payments, lines and
 * sc together. A step observer, set by tests, is called inside the transactions between the
 * guarding update and the rest.
 */
#include "deliveries.h"

#include "fastfoodbills.h"

#include <frontdesk/checkout/adjustmentjournal.h>
#include <frontdesk/checkout/checkoutsettlement.h>
#include <frontdesk/checkout/paymententry.h>
#include <frontdesk/checkout/surcharges.h>
#include <frontdesk/main/systemparameters.h>
#include <frontdesk/printing/kitchentickets.h>
#include <frontdesk/tables/salelines.h>
#include <frontdesk/tables/salestock.h>

#include <common/GlobalVal.h>
#include <common/billlines.h>
#include <common/billpayments.h>
#include <platform/db/dbtransaction.h>

namespace DeliveryText {
// Definitions of the texts the header declares.
const QString enterCustomer = QStringLiteral("请先选择或录入订餐客户！");
const QString confirmInfo = QStringLiteral("确定送餐信息正确吗?");
const QString confirmInfoNoDeliverer = QStringLiteral("未选择送餐人,确定送餐信息正确吗?");
const QString confirmSend = QStringLiteral("确定送出吗?");
const QString confirmPutOff = QStringLiteral("确定暂不送出吗?");
const QString confirmCollect = QStringLiteral("确定送餐收款吗?");
const QString confirmCancelCollect = QStringLiteral("确定取消收款吗?");
const QString alreadyCollected = QStringLiteral("此送餐单已经收款！");
const QString notCollected = QStringLiteral("未收");
const QString collected = QStringLiteral("已收");
const QString cash = QStringLiteral("现金");
const QString nothingToSend = QStringLiteral("此单没有可以送出的菜品！");
} // namespace DeliveryText

namespace {

// Paid and due are equal within 0.009.
constexpr Money tolerance = Money::fromUnits(90);
// Appended to texts bound into statements, so that a null QString is bound as an empty string and
// not as NULL.
const QString empty = QStringLiteral("");

// A function-local static, so the observer exists on first use; setStepObserver replaces it and
// step reads it.
std::function<void(const char *)> &stepObserver()
{
    static std::function<void(const char *)> observer;
    return observer;
}

// Does nothing while no observer is set; the calls sit inside the transactions, so a test can act
// between the guard and the commit.
void step(const char *name)
{
    if (stepObserver())
        stepObserver()(name);
}

// Only kind and bill number are set; every other field keeps its default.
CheckoutBill fastFoodBill(const QString &oddNumbers)
{
    CheckoutBill bill;
    bill.kind = CheckoutKind::FastFood;
    bill.oddNumbers = oddNumbers;
    return bill;
}

// Reads the one value the query returns as Money.
Money sumOf(Database db, const QString &sql, const QVariantList &values)
{
    return Money::fromVariant(db.scalar(sql, values));
}

// Settled before the collection, e.g. an online order paid in advance.
Money prepaidOf(Database db, const QString &oddNumbers, const QString &machineNo)
{
    // Checkout>=1 takes only rows already settled, so payments entered during this collection are
    // not counted here.
    return sumOf(db,
                 QStringLiteral("select sum(PaymentMoney) from fkd where OddNumbers=? and "
                                "MachineNo=? and Checkout>=1"),
                 {oddNumbers, machineNo});
}

// The values are bound in placeholder order: the bill number for BillPayments::openSql, then the
// till.
Money enteredOf(Database db, const QString &oddNumbers, const QString &machineNo)
{
    return sumOf(db,
                 QStringLiteral("select sum(PaymentMoney) from fkd where ")
                     + BillPayments::openSql() + QStringLiteral(" and MachineNo=?"),
                 {oddNumbers, machineNo});
}

} // namespace

// Each flag is on only when its global is exactly 1; any other value leaves it off.
DeliverySettings DeliverySettings::fromGlobals()
{
    DeliverySettings s;
    s.machineNo = GstrMachineNo;
    s.cashierNo = GstrCashierNo;
    s.cashierName = GstrCashierName;
    s.kitchenPrint = GintXtcsIsKitchenPrint == 1;
    s.kitchenMode = GintXtcsKitchenMode;
    s.warehouses = GintXtcsIsWarehouses == 1;
    s.warehouse = GstrGzzOutboundWarehouse;
    s.mustPayInFull = GintXtcsCheckInputAmount == 1;
    return s;
}

// Sorted by job number, then by zj; both values are trimmed.
QVector<Deliverer> Deliveries::deliverers(Database db)
{
    QVector<Deliverer> found;
    DbRows rows = db.rows(QStringLiteral("select JobNo, UserName from fwy order by JobNo, zj"));
    while (rows.next())
        found.append({rows.value(0).toString().trimmed(), rows.value(1).toString().trimmed()});
    return found;
}

// When several sc rows match, the newest by zj is used; with none, every field stays empty.
DeliveryInfo Deliveries::info(Database db, const QString &oddNumbers, const QString &machineNo)
{
    DeliveryInfo info;
    DbRows q = db.rows(QStringLiteral("select Customer, Tel, phone, Address, ServiceNo, "
                                      "ServiceName from sc where OddNumbers=? and MachineNo=? "
                                      "order by zj desc"),
                       {oddNumbers, machineNo});
    if (!q.next())
        return info;
    info.customer.name = q.value(0).toString();
    info.customer.tel = q.value(1).toString();
    info.customer.mobileTel = q.value(2).toString();
    info.customer.address = q.value(3).toString();
    info.deliverer.jobNo = q.value(4).toString();
    info.deliverer.name = q.value(5).toString();
    return info;
}

// columns and values are parallel lists and must stay the same length and in the same order.
// PaymentStatus is always written as not collected.
void DeliveryRow::append(Database db) const
{
    QStringList columns {QStringLiteral("DateTime"),  QStringLiteral("OddNumbers"),
                         QStringLiteral("MachineNo"), QStringLiteral("Money"),
                         QStringLiteral("PaidIn"),    QStringLiteral("PaymentStatus"),
                         QStringLiteral("CashierNo"), QStringLiteral("CashierName"),
                         QStringLiteral("ServiceNo"), QStringLiteral("ServiceName"),
                         QStringLiteral("Customer"),  QStringLiteral("Tel"),
                         QStringLiteral("phone"),     QStringLiteral("Address")};
    QVariantList values {time + empty,          oddNumbers + empty,  machineNo + empty,
                         money.toVariant(),     paidIn.toVariant(),  DeliveryText::notCollected,
                         cashierNo + empty,     cashierName + empty, delivererNo + empty,
                         delivererName + empty, customer + empty,    tel + empty,
                         phone + empty,         address + empty};
    // Remarks is added only when it has text, so that an empty one leaves the column to the table.
    if (!remarks.isEmpty()) {
        columns << QStringLiteral("Remarks");
        values << remarks;
    }
    db.insertColumns(QStringLiteral("sc"), columns, values);
}

// The stock room is resolved before the transaction begins, so an unknown warehouse refuses
// without writing anything.
SendResult Deliveries::send(Database db, const QString &oddNumbers, const DeliveryInfo &info,
                            const DeliverySettings &settings, const QDateTime &now)
{
    SendResult result;
    bool unknownRoom = false;
    const QString stockColumn
        = SaleStock::roomColumn(settings.warehouses, settings.warehouse, &unknownRoom);
    if (unknownRoom) {
        result.refusal = SettlementText::unknownWarehouse;
        return result;
    }
    // The same stored time stamps the lines and the sc row.
    const QString time = SystemParameters::storedTime(now);
    const QString customer = info.customer.name.trimmed();
    const QString deliverer = info.deliverer.name.trimmed();

    DbTransaction tx(db);
    // The marks go first: a second till sending the same bill waits here and then finds no
    // line left to send.
    result.lines = db.exec(
        QStringLiteral("update xsmx set GuestInfo=?, ServicerNo=?, ServicerName=?, StartTime=?, "
                       "bs3=? where ")
            + BillLines::openSql() + QStringLiteral(" and coalesce(bs3,'')=''"),
        {customer, info.deliverer.jobNo + empty, deliverer, time, FastFoodText::deliveryMark,
         oddNumbers});
    // No line matched, so nothing was written; the function returns before the commit.
    if (result.lines == 0) {
        result.refusal = DeliveryText::nothingToSend;
        return result;
    }
    // The lines are marked at this point; the totals and the sc row follow.
    step("marked");
    // The totals are read after marking; the sc row records the bill's due amount and the amount
    // to collect.
    const CheckoutTotals totals = ReadCheckoutTotals(db, oddNumbers);
    result.money = totals.due;
    result.paidIn = totals.toCollect;
    DeliveryRow row;
    row.time = time;
    row.oddNumbers = oddNumbers;
    row.machineNo = settings.machineNo;
    row.money = result.money;
    row.paidIn = result.paidIn;
    row.cashierNo = settings.cashierNo;
    row.cashierName = settings.cashierName;
    row.delivererNo = info.deliverer.jobNo;
    row.delivererName = deliverer;
    row.customer = customer;
    row.tel = info.customer.tel.trimmed();
    row.phone = info.customer.mobileTel.trimmed();
    row.address = info.customer.address.trimmed();
    row.append(db);
    // Tickets are sent only when the till prints to the kitchen; marksLines lets the printing mark
    // the lines it sends.
    if (settings.kitchenPrint) {
        KitchenSend tickets;
        tickets.bill = oddNumbers;
        tickets.mode = settings.kitchenMode;
        tickets.marksLines = true;
        result.tickets = KitchenTickets::send(tickets);
    }
    // The lines are still open (marked, not checked out), so openSql selects exactly the lines
    // just sent.
    SaleStock::lower(db, BillLines::openSql(), {oddNumbers}, stockColumn);
    // What the confirmation gave is the bill's now.
    AdjustmentJournal(fastFoodBill(oddNumbers)).clear(db);
    // The next bill is chosen inside the same transaction, after this bill's lines are marked.
    result.next = FastFoodBills::nextBill(db, settings.machineNo, now.date());
    tx.commit();
    return result;
}

// Lines are matched by bill and till whatever their state, so lines already collected are updated
// as well.
void Deliveries::updateInfo(Database db, const QString &oddNumbers, const QString &machineNo,
                            const DeliveryInfo &info)
{
    const QString customer = info.customer.name.trimmed();
    const QString deliverer = info.deliverer.name.trimmed();
    DbTransaction tx(db);
    db.exec(QStringLiteral("update xsmx set GuestInfo=?, ServicerNo=?, ServicerName=? "
                           "where OddNumbers=? and MachineNo=?"),
            {customer, info.deliverer.jobNo + empty, deliverer, oddNumbers, machineNo});
    db.exec(QStringLiteral("update sc set ServiceNo=?, ServiceName=?, Customer=?, Tel=?, "
                           "phone=?, Address=? where OddNumbers=? and MachineNo=?"),
            {info.deliverer.jobNo + empty, deliverer, customer, info.customer.tel.trimmed(),
             info.customer.mobileTel.trimmed(), info.customer.address, oddNumbers, machineNo});
    // The customer's contact details are saved in the same transaction as the bill's changes.
    Customers::updateContacts(db, info.customer);
    tx.commit();
}

// Sums are taken per bill over its open delivery lines; number is the summed quantity as a double.
QVector<PendingDelivery> Deliveries::pending(Database db, const QString &machineNo)
{
    QVector<PendingDelivery> found;
    DbRows q = db.rows(
        // Only the open lines, off their index: grouped by the bill column or matched on the
        // till's column, SQLite walks the whole history instead (every line is the till's).
        QStringLiteral("select max(StartTime), OddNumbers||'' as b, sum(Number), sum(Money), "
                       "sum(PaidIn), max(GuestInfo), max(ServicerName), max(bz9) from xsmx "
                       "where MachineNo||''=? and bs3=? and Checkout=0 group by OddNumbers||'' "
                       "order by max(StartTime), b"),
        {machineNo, FastFoodText::deliveryMark});
    // Rows come oldest first by send time, with ties broken by bill number.
    while (q.next()) {
        PendingDelivery d;
        d.sentAt = q.value(0).toString();
        d.oddNumbers = q.value(1).toString();
        d.number = q.value(2).toDouble();
        d.money = Money::fromVariant(q.value(3));
        d.paidIn = Money::fromVariant(q.value(4));
        d.customer = q.value(5).toString();
        d.deliverer = q.value(6).toString();
        d.serial = q.value(7).toString();
        found.append(d);
    }
    return found;
}

QString Deliveries::addPayment(Database db, const QString &oddNumbers, const QString &machineNo,
                               const QString &method, const QString &amountText,
                               const DeliverySettings &settings)
{
    // An empty entry counts as "0", so it passes the checks and returns "" without adding a row.
    const QString typed = amountText.trimmed().isEmpty() ? QStringLiteral("0") : amountText;
    const std::optional<Money> typedAmount = Money::fromOutside(typed.trimmed());
    // Text that does not parse, or a negative amount, asks for an amount again.
    if (!typedAmount || typedAmount->isNegative())
        return SurchargeText::enterAmount;
    // What is booked is in cents; what rounds to 0 is an amount of 0.
    const Money amount = RoundCents(*typedAmount);
    // For example, "0.004" rounds to 0 and returns "" with no row. The amount is checked before
    // the method, so a zero amount with no method is accepted silently.
    if (amount.isZero())
        return {};
    // A blank method is refused only once there is an amount to book.
    if (method.trimmed().isEmpty())
        return PaymentText::chooseMethod;
    // No card is read here: a card's method would be card money no card paid.
    if (PaymentEntry::isCardMethod(method))
        return PaymentText::cardOnMemberPage;
    // Rows go in with the pay flag and empty time and remarks; they stay open until collect
    // settles them.
    PaymentEntry entry(fastFoodBill(oddNumbers),
                       {settings.cashierNo, settings.cashierName, machineNo});
    // Each payment a row of its own, as the deliverer hands the money over.
    entry.appendShortRow(db, method.trimmed(), amount, PaymentText::payFlag, empty, empty);
    return {};
}

// Returns every row of the bill on this till, both settled and open, in zj order.
QVector<PaymentRow> Deliveries::payments(Database db, const QString &oddNumbers,
                                         const QString &machineNo)
{
    DbRows q = db.rows(QStringLiteral("select zj, PaymentMethod, PaymentMoney, Checkout, Flag, "
                                      "MemberNo, MemberDiscount from fkd where OddNumbers=? and "
                                      "MachineNo=? order by zj"),
                       {oddNumbers, machineNo});
    QVector<PaymentRow> rows;
    while (q.next())
        rows.append(PaymentRowOf(q));
    return rows;
}

// For example, paidIn 98 with prepaid 30 gives toCollect 68; with payments of 70 entered,
// difference is 2, shown as change.
CollectionSummary Deliveries::summary(Database db, const QString &oddNumbers,
                                      const QString &machineNo)
{
    CollectionSummary s;
    const CheckoutTotals totals = ReadCheckoutTotals(db, oddNumbers);
    s.due = totals.due;
    s.paidIn = totals.toCollect;
    s.prepaid = prepaidOf(db, oddNumbers, machineNo);
    s.toCollect = s.paidIn - s.prepaid;
    s.paid = enteredOf(db, oddNumbers, machineNo);
    s.difference = s.paid - s.toCollect;
    return s;
}

// Deletes only the open rows and returns how many went; settled prepayments stay.
int Deliveries::dropPayments(Database db, const QString &oddNumbers, const QString &machineNo)
{
    return db.exec(QStringLiteral("delete from fkd where ") + BillPayments::openSql()
                       + QStringLiteral(" and MachineNo=?"),
                   {oddNumbers, machineNo});
}

// Guards first, then rounding and amounts, then a cash row if one is needed, a tally of the rows,
// and finally closing payments, lines and sc in that order, all before one commit.
CollectResult Deliveries::collect(Database db, const QString &oddNumbers,
                                  const DeliverySettings &settings, const QDateTime &now)
{
    CollectResult result;
    const QString &machineNo = settings.machineNo;
    const QString time = SystemParameters::storedTime(now);
    DbTransaction tx(db);
    // The delivery row first: a second collection of the bill waits here and then finds it
    // collected.
    const int out = db.exec(QStringLiteral("update sc set PaymentStatus=PaymentStatus where "
                                           "OddNumbers=? and MachineNo=? and PaymentStatus=?"),
                            {oddNumbers, machineNo, DeliveryText::notCollected});
    // The update assigns PaymentStatus to itself, so it changes nothing; it only counts sc rows
    // still not collected.
    const int open = db.scalar(QStringLiteral("select count(*) from xsmx where ")
                                   + BillLines::openSql() + QStringLiteral(" and MachineNo=?"),
                               {oddNumbers, machineNo})
                         .toInt();
    // A bill with no open line, or whose sc row is not "未收", is reported as already collected.
    if (out == 0 || open == 0) {
        result.refusal = DeliveryText::alreadyCollected;
        return result;
    }
    step("checked");
    const CheckoutTotals totals = ReadCheckoutTotals(db, oddNumbers);
    // Rounding is booked before any amount is compared.
    BookRounding(db, oddNumbers, QString(), totals);
    // Prepayments are taken off, so that only money the deliverer brings back is due.
    const Money due = totals.toCollect - prepaidOf(db, oddNumbers, machineNo);
    const int entered
        = db.scalar(QStringLiteral("select count(*) from fkd where ") + BillPayments::openSql()
                        + QStringLiteral(" and MachineNo=?"),
                    {oddNumbers, machineNo})
              .toInt();
    // The entered sum is rounded to cents before the comparisons that follow.
    const Money paid = RoundCents(enteredOf(db, oddNumbers, machineNo));
    Money closing;
    // For example, with due 68: nothing entered books 68 cash; 70 entered books −2 as change; 60
    // entered books 8 cash, or is refused when full payment is required. Within the tolerance, no
    // branch runs and closing is left as constructed.
    if (entered == 0) {
        // Nothing entered: the whole amount due in cash, unless the cashier must enter it.
        if (settings.mustPayInFull && due > tolerance) {
            result.refusal = SettlementText::shortfall;
            return result;
        }
        closing = due;
    } else if (paid - due > tolerance) {
        closing = due - paid;
    } else if (due - paid > tolerance) {
        if (settings.mustPayInFull) {
            result.refusal = SettlementText::shortfall;
            return result;
        }
        closing = due - paid;
    }
    // A negative closing is written with the change flag, a positive one with the pay flag.
    if (!closing.isZero()) {
        PaymentEntry entry(fastFoodBill(oddNumbers),
                           {settings.cashierNo, settings.cashierName, machineNo});
        entry.appendShortRow(db, DeliveryText::cash, closing,
                             closing.isNegative() ? PaymentText::changeFlag : PaymentText::payFlag,
                             time, empty);
    }
    {
        // The tally covers every row of the bill, prepaid and new alike, including the cash row
        // just added. Change rows hold negative amounts, so subtracting them makes change
        // positive.
        DbRows q = db.rows(QStringLiteral("select PaymentMethod, PaymentMoney, Flag from fkd "
                                          "where OddNumbers=? and MachineNo=? order by zj"),
                           {oddNumbers, machineNo});
        while (q.next()) {
            result.methodList += q.value(0).toString() + QStringLiteral(";");
            const Money amount = Money::fromVariant(q.value(1));
            if (q.value(2).toString().startsWith(PaymentText::changeFlag))
                result.change -= amount;
            else
                result.paid += amount;
        }
    }
    // Only open rows are settled. The invoice mark is appended to the flag only when
    // settings.invoice is set; otherwise an empty text is appended.
    db.exec(QStringLiteral("update fkd set Checkout=1, PaymentTime=?, StartTime=?, Remarks=?, "
                           "Flag=coalesce(Flag,'')||? where ")
                + BillPayments::openSql() + QStringLiteral(" and MachineNo=?"),
            {time, time, FastFoodText::remark,
             settings.invoice ? SettlementText::invoiceMark : empty, oddNumbers, machineNo});
    // Each closed line records the method list and a guest count of 1.
    result.linesClosed
        = db.exec(QStringLiteral("update xsmx set Checkout=1, IsOrder=1, CheckoutTime=?, "
                                 "MethodPayment=?, GuestNumber=1 where ")
                      + BillLines::openSql() + QStringLiteral(" and MachineNo=?"),
                  {time, result.methodList, oddNumbers, machineNo});
    // The delivery row is marked collected last, still inside the transaction.
    db.exec(QStringLiteral("update sc set PaymentStatus=? where OddNumbers=? and MachineNo=?"),
            {DeliveryText::collected, oddNumbers, machineNo});
    tx.commit();
    // The label is built after the commit from the rounded paid and change totals.
    result.labfk = QStringLiteral("上笔 付款:") + MoneyText(RoundCents(result.paid))
        + QStringLiteral(" 找零:") + MoneyText(RoundCents(result.change));
    return result;
}

// Replaces the observer for every later step; an empty function turns the calls off.
void Deliveries::setStepObserver(std::function<void(const char *)> observer)
{
    stepObserver() = std::move(observer);
}
