/*
 * Turns an online reservation or a self-service turn into a bill on a desk. check validates the
 * desk for the confirmation form. seat repeats that check inside the transaction, claims the
 * order, then takes or joins the desk. It copies each order line into xsmx with product columns
 * from sp, adds the prepaid payment row and the table log, stamps the send batches and queues
 * state row "4". printTickets runs after the commit and acts on the two batches that seat stamped.
 */
#include "onlineorderseating.h"

#include <common/GlobalVal.h>
#include <common/deskstate.h>
#include <common/saleflags.h>
#include <common/tablelog.h>
#include <common/timetext.h>
#include <frontdesk/checkout/newpaymentrow.h>
#include <frontdesk/checkout/paymententry.h>
#include <frontdesk/printing/batchstamp.h>
#include <frontdesk/printing/billslips.h>
#include <frontdesk/printing/kitchentickets.h>
#include <frontdesk/tables/billnumbers.h>
#include <frontdesk/tables/salelines.h>
#include <platform/db/dbtransaction.h>
#include <platform/db/query.h>
#include <platform/db/sqltext.h>

#include <QSqlQuery>

namespace OnlineOrderSeating {

const QString noTable = QStringLiteral("请输入或选择就餐桌号！");
const QString noDesk = QStringLiteral("就餐桌帐编号不存在!");
const QString deskLocked = QStringLiteral("就餐桌帐正在被其他前台使用!");
const QString deskNotFree = QStringLiteral("就餐桌帐不是空闲状态!");

namespace {

// An optional hook, empty unless a test sets it; seatOrder calls it once, right after the order is
// claimed.
std::function<void(const char *)> g_stepObserver;

// One zzgl row as readDesk returns it. found stays false when no row matched, and the other fields
// keep their defaults.
struct Desk
{
    bool found = false;
    QString name;
    QString status;
    QString oddNumbers;
    int waterNo = 0;
    int conflict = 0;
};

// The desk must be open to this till. A null or empty Extension means any till; otherwise
// Extension must contain the machine number followed by ";". E.g. machine "3" matches an Extension
// of "3;5;" through the pattern "%3;%".
Desk readDesk(Database &db, const QString &table, const QString &machineNo)
{
    Desk d;
    DbRows r = db.rows(QStringLiteral("select DeskName,Status,OddNumbers,WaterNo,Conflict from "
                                      "zzgl where SerialNumber=? and (Extension is null or "
                                      "Extension='' or Extension like ?)"),
                       {table, QLatin1Char('%') + machineNo + QStringLiteral(";%")});
    if (r.next()) {
        d.found = true;
        d.name = r.value(0).toString();
        d.status = r.value(1).toString();
        d.oddNumbers = r.value(2).toString();
        d.waterNo = r.value(3).toInt();
        d.conflict = r.value(4).toInt();
    }
    return d;
}

/** The order's own values, read by name from its record. */
struct Order
{
    // Stays false when no record matched the order number (and, for self-service, the turn).
    bool found = false;
    QString guestName;
    QString phone;
    int people = 0;
    QString orderTime;
    Money total;
    bool paid = false;
    QString paymentMethod;
};

// Values are read by column name from the records ordered by id. Self-service and online records
// keep the guest, the paid flag and the method in different columns. A turn is paid when
// whetherPay is "1"; its method is the WeChat name only when payments is "4", and empty otherwise.
// An online order is paid when payOff holds the paid text.
Order readOrder(Database &db, const SeatingRequest &request)
{
    Order o;
    const bool self = request.kind == OnlineOrderKind::SelfService;
    Query q(db);
    if (self)
        q.setSql(QStringLiteral("select * from t_zz_order_records where orderNum=? and "
                                "orderType=? order by id"),
                 {request.orderNum, request.turn});
    else
        q.setSql(QStringLiteral("select * from t_wm_order_records where orderNum=? order by id"),
                 {request.orderNum});
    q.open();
    if (q.isEmpty())
        return o;
    o.found = true;
    o.guestName = q.asString(self ? QStringLiteral("loginName") : QStringLiteral("customerName"));
    o.phone = self ? QString() : q.asString(QStringLiteral("customerPhone"));
    o.people = q.asInteger(QStringLiteral("peopleNum"));
    o.orderTime = q.asString(QStringLiteral("orderTime")).trimmed();
    o.total = q.asMoney(QStringLiteral("totalPrice"));
    if (self) {
        o.paid = q.asString(QStringLiteral("whetherPay")).trimmed() == QLatin1String("1");
        o.paymentMethod = q.asString(QStringLiteral("payments")).trimmed() == QLatin1String("4")
            ? QStringLiteral("微信支付")
            : QString();
    } else {
        o.paid = q.asString(QStringLiteral("payOff")).trimmed() == QStringLiteral("已支付");
        o.paymentMethod = q.asString(QStringLiteral("payment")).trimmed();
    }
    return o;
}

} // namespace

void setStepObserver(std::function<void(const char *)> observer)
{
    g_stepObserver = std::move(observer);
}

// Worked examples: a typed "12" becomes "0012"; a picked "0012|大厅12" has five or more characters
// and is cut to "0012"; a typed "12345" is cut to "1234".
QString tableNumber(const QString &typed)
{
    const QString t = typed.trimmed();
    if (t.size() < 5)
        return t.rightJustified(4, QLatin1Char('0'));
    return t.left(4);
}

bool deskExists(Database db, const QString &table)
{
    return db.scalar(QStringLiteral("select count(*) from zzgl where SerialNumber=?"), {table})
               .toInt()
        > 0;
}

// Only desks with Flag 0 that this till may use are listed, by the same Extension rule as
// readDesk. Each entry is "number|name", so tableNumber can cut the number back out.
QStringList freeDesks(Database db, const QString &machineNo)
{
    QStringList desks;
    db.select(QStringLiteral("select SerialNumber,DeskName from zzgl where Flag=0 and (Extension "
                             "is null or Extension='' or Extension like ?) order by SerialNumber"),
              {QLatin1Char('%') + machineNo + QStringLiteral(";%")}, [&desks](QSqlQuery &q) {
                  while (q.next())
                      desks << q.value(0).toString() + QLatin1Char('|') + q.value(1).toString();
              });
    return desks;
}

// Refusals come in this order: no table, a desk unknown to this till, a desk locked by another
// till, then a reservation on a desk that is not free. A turn is never refused for an occupied
// desk. Instead occupied is set, so the form can ask about joining the open bill. A reservation's
// number is normalised with tableNumber; a turn's number is used as trimmed.
SeatingCheck check(Database db, const SeatingRequest &request)
{
    SeatingCheck c;
    const bool self = request.kind == OnlineOrderKind::SelfService;
    c.table = self ? request.table.trimmed() : request.table.trimmed();
    if (c.table.isEmpty()) {
        c.refusal = self ? noDesk : noTable;
        return c;
    }
    if (!self)
        c.table = tableNumber(c.table);
    const Desk desk = readDesk(db, c.table, request.by.machineNo);
    if (!desk.found) {
        c.refusal = noDesk;
        return c;
    }
    // Conflict is compared with this till's machine number; 0 or this till's own number lets it
    // through. E.g. Conflict 5 with machineNo "3" is refused.
    if (desk.conflict != 0 && desk.conflict != request.by.machineNo.toInt()) {
        c.refusal = deskLocked;
        return c;
    }
    const QString occupied = DeskState::statusText(DeskState::Occupied);
    if (!self && desk.status != DeskState::statusText(DeskState::Free))
        c.refusal = deskNotFree;
    c.occupied = self && desk.status == occupied;
    return c;
}

// All writes share one transaction, and every early return comes before commit, so a refusal
// writes nothing. The check runs again here because the desk may have changed since the form
// asked.
static SeatingOutcome seatOrder(Database db, const SeatingRequest &request, const QDateTime &now)
{
    SeatingOutcome out;
    const bool self = request.kind == OnlineOrderKind::SelfService;
    DbTransaction tx(db);
    const SeatingCheck c = check(db, request);
    if (!c.refusal.isEmpty()) {
        out.refusal = c.refusal;
        return out;
    }
    // The desk became occupied after the question about a free one: ask again.
    if (c.occupied && !request.joinOpenBill) {
        out.refusal = deskNotFree;
        return out;
    }
    // The order is claimed before any desk or line write, so a second till seating the same order
    // gets alreadyHandled. A missing record gives the same refusal.
    const Order order = readOrder(db, request);
    if (!order.found
        || !OnlineOrderList::claim(db, request.kind, request.orderNum, request.turn,
                                   OnlineOrderText::seated)) {
        out.refusal = OnlineOrderText::alreadyHandled;
        return out;
    }
    if (g_stepObserver)
        g_stepObserver("checked");
    out.table = c.table;
    const Desk desk = readDesk(db, c.table, request.by.machineNo);
    const QString guestInfo
        = self ? order.guestName : order.guestName + QLatin1Char(' ') + order.phone;
    const QString nowText = now.toString(TimeText::format);
    // A turn's bill starts at the order's time; a reservation's starts at the seating time.
    // deskStart goes to the payment row, and for an occupied desk it is the desk's own StartTime.
    const QString startTime = self ? order.orderTime : nowText;
    int waterNo = desk.waterNo;
    QString deskStart = startTime;
    if (c.occupied) {
        out.bill = desk.oddNumbers;
        deskStart = db.scalar(QStringLiteral("select StartTime from zzgl where SerialNumber=?"),
                              {c.table})
                        .toString();
    } else {
        // For a new bill, the next water number gives the bill number. The update succeeds only if
        // the desk is unlocked or locked by this till, and is still free for a reservation or not
        // occupied for a turn. If another till took it meanwhile, no row changes and the whole
        // seating is refused. RecordWaterNo follows only after the desk is taken.
        waterNo = NextWaterNo(db, c.table);
        out.bill = BillNumber(c.table, waterNo);
        const QString occupied = DeskState::statusText(DeskState::Occupied);
        // Taken only if still as checked: free for a reservation, not occupied for a turn.
        QString sql = QStringLiteral("update zzgl set Flag=?,Status=?,WaterNo=?,OddNumbers=?,"
                                     "StartTime=?,GuestNumber=?");
        QVariantList values {DeskState::Occupied, occupied,    waterNo, out.bill,
                             startTime,           order.people};
        if (!self) {
            sql += QStringLiteral(",GuestInfo=?");
            values << guestInfo;
        }
        sql += QStringLiteral(" where SerialNumber=? and (Conflict is null or Conflict=0 or "
                              "Conflict=?) and ");
        values << c.table << request.by.machineNo.toInt();
        if (self) {
            sql += QStringLiteral("Status<>?");
            values << occupied;
        } else {
            sql += QStringLiteral("Status=?");
            values << DeskState::statusText(DeskState::Free);
        }
        if (db.exec(sql, values) != 1) {
            out.refusal = deskNotFree;
            return out;
        }
        RecordWaterNo(db, c.table, waterNo);
    }

    // One daily serial for the bill, shared by every line added below.
    const QString serial = TakeDailySerial(db, out.bill, now.date());
    QVector<QVariantList> lines;
    db.select(self ? QStringLiteral("select materialCode,materialName,materialUnit,materialPrice,"
                                    "materialNum,remark from t_zz_order_info where orderNum=? and "
                                    "orderType=? order by id")
                   : QStringLiteral("select materialCode,materialName,materialUnit,materialPrice,"
                                    "materialNum,remark from t_wm_order_info where orderNum=? "
                                    "order by id"),
              self ? QVariantList {request.orderNum, request.turn}
                   : QVariantList {request.orderNum},
              [&](QSqlQuery &q) {
                  while (q.next())
                      lines.append(
                          {q.value(0), q.value(1), q.value(2), q.value(3), q.value(4), q.value(5)});
              });
    // The total of line quantities, written into the table log.
    double quantitySum = 0;
    Query sp(db);
    for (const QVariantList &l : lines) {
        const QString code = l[0].toString();
        const Money price = Money::fromVariant(l[3]);
        const double number = l[4].toDouble();
        // Each line's product is looked up in sp by code. When the code is missing, every sp
        // column is empty or zero: e.g. LargeClass becomes "临时菜", CostPrice is zero, and ename is
        // set to null after the insert.
        sp.setSql(QStringLiteral("select * from sp where ProductNo=?"), {code});
        sp.open();
        const bool known = !sp.isEmpty();
        auto spText = [&](const char *f) {
            return known ? sp.asString(QString::fromLatin1(f)) : QString();
        };
        SaleLine line;
        line.OddNumbers = out.bill;
        line.WaterNo = waterNo;
        line.StartTime = nowText;
        line.SerialNumber = c.table;
        line.DeskName = desk.name;
        line.ProductNo = code;
        line.BarCode = spText("BarCode");
        line.ProductName = l[1].toString();
        line.ename = spText("Ename");
        line.Unit = l[2].toString();
        line.setMoney(LineMoney::newLine(price, number));
        line.Flavor = l[5].toString();
        line.ServiceMark = QStringLiteral("正常");
        line.PriceMode = self ? QStringLiteral("自助订单") : QStringLiteral("网络订单");
        line.IsDiscount = spText("IsDiscount");
        line.LargeClass = spText("LargeClass").trimmed().isEmpty() ? QStringLiteral("临时菜")
                                                                   : spText("LargeClass");
        line.InClass = spText("InClass");
        line.SmallClass = spText("SmallClass");
        line.CashierNo = request.by.cashierNo;
        line.CashierName = request.by.cashierName;
        line.CostPrice = known ? sp.asMoney(QStringLiteral("CostPrice")) : Money();
        line.MachineNo = request.by.machineNo;
        line.Flag = self ? SaleFlags::kSelfService : SaleFlags::kOnline;
        line.GuestNumber = order.people;
        line.GuestInfo = guestInfo;
        line.IsCommission = spText("IsCommission");
        line.CommissionMoney = known ? sp.asMoney(QStringLiteral("CommissionMoney")) : Money();
        line.IntegralMulti = known ? sp.asFloat(QStringLiteral("IntegralMulti")) : 0.0;
        line.KitchenPrinting = spText("KitchenPrinting");
        line.OrderMachine = request.by.machineNo + QStringLiteral("前台");
        line.OrderName = request.by.cashierNo + QLatin1Char('|') + request.by.cashierName;
        line.OrderTimes = 1;
        line.OrderTime = order.orderTime;
        // The inserted row's key zj is used to null ename for unknown products and to store the
        // order number in bz8, which ties each line back to the order.
        const qint64 key = AppendSaleLineWithSerial(db, line, serial);
        if (!known)
            db.exec(QStringLiteral("update xsmx set ename=null where zj=?"), {key});
        db.exec(QStringLiteral("update xsmx set bz8=? where zj=?"), {request.orderNum, key});
        quantitySum += number;
    }
    // An occupied desk's bill takes the order's lines on top of its own.
    RequireBillWithinRange(db, out.bill);

    // A turn's payment time stays empty; an online order's payment carries its order time.
    const QString empty = QStringLiteral("");
    // Only a prepaid order gets a payment row. It covers the order's whole total and is marked
    // checked out.
    if (order.paid) {
        NewPaymentRow row;
        row.deskNo = c.table;
        row.oddNumbers = out.bill;
        row.method = order.paymentMethod;
        row.amount = order.total;
        row.paymentTime = self ? empty : order.orderTime;
        row.flag = PaymentText::payFlag;
        row.checkout = 1;
        row.customer = guestInfo;
        row.startTime = deskStart;
        row.cashierNo = request.by.cashierNo;
        row.cashierName = request.by.cashierName;
        row.machineNo = request.by.machineNo;
        row.withBranchColumns = true;
        row.append(db);
    }
    // One log row records the seating, with the quantity total and the order total.
    TableLogRow log;
    log.operation = self ? QStringLiteral("自助订单就餐") : QStringLiteral("网络订单就餐");
    log.time = nowText;
    log.oldDeskNo = c.table;
    log.oldDeskName = desk.name;
    log.oldOddNumbers = out.bill;
    log.guestNumber = order.people;
    log.guestInfo = guestInfo;
    log.number = quantitySum;
    log.money = order.total;
    log.machineNo = request.by.machineNo;
    appendTableLog(db, log);
    // Two new stamps are taken. Every unsent line of the bill with a dish flag gets batch,
    // including lines already on an occupied desk's bill; unsent returned lines get returnBatch.
    // printTickets acts on exactly these stamps.
    out.batch = BatchStamp::next();
    out.returnBatch = BatchStamp::next();
    // The batches of the bill screen's send: an unsent gift of an occupied desk goes with the
    // order's dishes.
    QVariantList dishBatch {out.batch, out.bill};
    for (const QString &flag : SaleFlags::kDishBatch)
        dishBatch << flag;
    db.exec(
        QStringLiteral("update xsmx set bs2=? where OddNumbers=? and IsOrder=0 and Flag in (%1)")
            .arg(sqlPlaceholders(int(SaleFlags::kDishBatch.size()))),
        dishBatch);
    db.exec(QStringLiteral("update xsmx set bs2=? where OddNumbers=? and IsOrder=0 and Flag=?"),
            {out.returnBatch, out.bill, SaleFlags::kReturned});
    // State row "4" with the cashier's name: "dd" with turn "0" for a reservation, "zz" with its
    // turn for self-service.
    OrderStateQueue::append(db, request.orderNum, QStringLiteral("4"), request.by.cashierName,
                            self ? QStringLiteral("zz") : QStringLiteral("dd"),
                            self ? request.turn : QStringLiteral("0"), now);
    tx.commit();
    return out;
}

// MoneyRangeError can come from a line amount or from the bill range check. It is caught outside
// seatOrder, so the transaction object has already left scope uncommitted; other errors pass
// through.
SeatingOutcome seat(Database db, const SeatingRequest &request, const QDateTime &now)
{
    try {
        return seatOrder(db, request, now);
    } catch (const MoneyRangeError &) {
        // The transaction went back as the error left it.
        SeatingOutcome out;
        out.refusal = OnlineOrderText::amountOutOfRange;
        return out;
    }
}

// Must run after seat's commit, and works on Database::main(). Only batch gets a check-off list.
// Each of the two batches is either sent to the kitchen, or, with kitchen printing off, its unsent
// lines are marked IsOrder 1 directly.
void printTickets(const SeatingOutcome &outcome)
{
    if (GintXtcsPrintMemuCopy == 1)
        BillSlips::checkOffBatch(outcome.bill, outcome.table, outcome.batch);
    for (const QString &batch : {outcome.batch, outcome.returnBatch}) {
        if (GintXtcsIsKitchenPrint == 1)
            KitchenTickets::sendBatch(outcome.bill, GintXtcsKitchenMode, batch);
        else
            Database::main().exec(QStringLiteral("update xsmx set IsOrder=1 where IsOrder=0 and "
                                                 "OddNumbers=? and bs2=?"),
                                  {outcome.bill, batch});
    }
}

} // namespace OnlineOrderSeating
