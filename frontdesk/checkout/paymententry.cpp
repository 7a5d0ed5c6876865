/*
 * Keeps a bill's list of payments in fkd: it reads typed amounts, adds a payment by method,
 * deletes one, lists rows and sums what has been paid. addPayment reads and bounds the typed text,
 * then in one transaction either adds to an open row of the same method or appends a new row.
 * deletePayment refuses settled or card-booked rows. It gives a member discount back to the sale
 * lines, through the journal or by dividing the rate, before removing the row. summary and
 * paidSoFar turn rows and bill totals into what the screen shows, and trimMemberPayments lowers
 * unbooked card rows by an excess.
 */
#include "paymententry.h"

#include "adjustmentjournal.h"
#include "membercardpayment.h"

#include <frontdesk/members/memberbookings.h>
#include <frontdesk/tables/salelines.h>

#include <common/GlobalVal.h>
#include <common/adjustmentcodes.h>
#include <common/billpayments.h>
#include <common/membercodes.h>
#include <platform/db/dbtransaction.h>
#include <platform/db/query.h>

#include <cmath>
#include <iterator>

namespace PaymentText {
const QString payFlag = QStringLiteral("付款");
const QString changeFlag = QStringLiteral("找零");
const QString partPayFlag = QStringLiteral("部分付款");
const QString singleLineFlag = QStringLiteral("单品结账");
const QString chooseMethod = QStringLiteral("请选择付款方式！");
const QString tooLargeFastFood = QStringLiteral("付款金额过大!");
const QString tooLargeDineIn = QStringLiteral("付款金额过大，无法完成！");
const QString notAnAmount = QStringLiteral("付款金额有误，请重新输入！");
const QString confirmedRow = QStringLiteral("已经结算项目，不能清除！");
const QString confirmDelete = QStringLiteral("确定清除该付款方式吗?");
const QString changeCaption = QStringLiteral("找零");
const QString owedCaption = QStringLiteral("欠款");
const QString bookedRow = QStringLiteral("此会员卡付款已从卡上扣除，不能清除！");
const QString confirmTakeOffUnknown
    = QStringLiteral("此会员卡付款的扣款结果还不能确定，确定从本单清除吗?"
                     "\n如云端已经扣款，系统核对后会退回会员卡。");
const QString cardOnMemberPage
    = QStringLiteral("会员卡只能在结账的“会员消费[F2]”刷卡付款，请选择其他付款方式！");
} // namespace PaymentText

namespace {

const QString empty = QStringLiteral("");

// The fast-food box holds at most seven characters; the dine-in screen has a ceiling instead.
constexpr int fastFoodAmountChars = 7;
constexpr Money fastFoodLimit = Money::yuan(99999);
constexpr Money dineInLimit = Money::yuan(9999999);

} // namespace

PaymentRow PaymentRowOf(const DbRows &q)
{
    // Reads columns by position in the order the selects list them; a NULL MemberDiscount reads as
    // 1, no discount.
    PaymentRow r;
    r.zj = q.value(0).toLongLong();
    r.method = q.value(1).toString();
    r.amount = Money::fromVariant(q.value(2));
    r.checkout = q.value(3).toInt();
    r.flag = q.value(4).toString();
    r.memberNo = q.value(5).toString();
    r.memberDiscount = q.value(6).isNull() ? 1.0 : q.value(6).toDouble();
    return r;
}

PaymentCashier PaymentCashier::fromGlobals(CheckoutKind kind)
{
    // Dine-in takes the cashier from GrecSystemInfo; any other kind takes the fast-food globals.
    if (kind == CheckoutKind::DineIn)
        return {GrecSystemInfo.strCashierNo, GrecSystemInfo.strCashierName,
                GrecSystemInfo.strgcode};
    return {GstrCashierNo, GstrCashierName, GstrMachineNo};
}

QString PaymentSummary::differenceCaption() const
{
    // A negative difference means the guest still owes; zero or more is shown as change.
    return difference.isNegative() ? PaymentText::owedCaption : PaymentText::changeCaption;
}

Money PaymentSummary::differenceShown() const
{
    return RoundTillMoney(difference.abs());
}

PaymentEntry::PaymentEntry(CheckoutBill bill, PaymentCashier cashier)
    : m_bill(std::move(bill))
    , m_cashier(std::move(cashier))
{
    // Only a cashier with neither machine number nor cashier number is filled from the globals;
    // one with either set is kept as given.
    if (m_cashier.machineNo.isEmpty() && m_cashier.cashierNo.isEmpty())
        m_cashier = PaymentCashier::fromGlobals(m_bill.kind);
}

bool PaymentEntry::isCardMethod(const QString &method)
{
    return MemberBookings::isCardMethod(method);
}

PaymentEntry::TypedAmount PaymentEntry::readTyped(const QString &text) const
{
    QString t = text.trimmed();
    for (QChar &c : t) {
        // Full-width digits, "+", "-" and ".": U+FEE0 above their plain forms.
        const char16_t u = c.unicode();
        // Full-width '５' at U+FF15 becomes the plain '5' at U+0035, and likewise for the other
        // listed characters.
        if ((u >= 0xFF10 && u <= 0xFF19) || u == 0xFF0B || u == 0xFF0D || u == 0xFF0E)
            c = QChar(char16_t(u - 0xFEE0));
    }
    TypedAmount typed;
    // Empty text gives amount 0 with no refusal, and addPayment then adds nothing.
    if (t.isEmpty())
        return typed;
    // Too long for the fast-food box, the text reads as 0; the cashier is told, so that no bill
    // is paid or settled without the amount the cashier meant.
    if (!m_bill.isDineIn() && t.size() > fastFoodAmountChars) {
        typed.refusal = PaymentText::tooLargeFastFood;
        return typed;
    }
    const std::optional<Money> amount = Money::fromText(t);
    bool number = false;
    const double value = t.toDouble(&number);
    if (!amount && (!number || !std::isfinite(value))) {
        typed.refusal = PaymentText::notAnAmount;
        return typed;
    }
    // Past what the till takes from outside no box takes it: the box says so, as for any amount
    // too large.
    if (!amount || amount->abs() > Money::outsideLimit()) {
        typed.refusal
            = m_bill.isDineIn() ? PaymentText::tooLargeDineIn : PaymentText::tooLargeFastFood;
        return typed;
    }
    typed.amount = *amount;
    return typed;
}

QString PaymentEntry::tooLargeRefusal(Money amount) const
{
    // A refund has no lower limit of its own, but no typed amount goes past what the till
    // takes from outside.
    if (m_bill.isDineIn())
        return amount > dineInLimit || amount < -Money::outsideLimit() ? PaymentText::tooLargeDineIn
                                                                       : QString();
    // Fast food refuses 99999 and above, or -99999 and below, so 99998.99 still passes.
    return amount >= fastFoodLimit || amount <= -fastFoodLimit ? PaymentText::tooLargeFastFood
                                                               : QString();
}

QString PaymentEntry::addPayment(Database db, const QString &method, const QString &amountText)
{
    const TypedAmount typed = readTyped(amountText);
    if (!typed.refusal.isEmpty())
        return typed.refusal;
    // Rounded to cents before the zero test, so an amount that rounds to 0.00 adds no row and no
    // refusal.
    const Money amount = RoundCents(typed.amount);
    if (amount.isZero())
        return {};
    if (!m_bill.isDineIn()) {
        const BillTotals sums = ReadBillTotals(db, m_bill.oddNumbers);
        // On fast food, a bill whose lines come to a negative sum at till rounding (a refund)
        // takes no typed payment, and the call returns no refusal.
        if (RoundTillMoney(sums.PaidIn).isNegative())
            return {};
    }
    const QString m = method.trimmed();
    if (m.isEmpty())
        return PaymentText::chooseMethod;
    // Card methods are refused here, so every card row comes from the member page with its card
    // number.
    if (isCardMethod(m))
        return PaymentText::cardOnMemberPage;
    const QString tooLarge = tooLargeRefusal(amount);
    if (!tooLarge.isEmpty())
        return tooLarge;

    DbTransaction tx(db);
    // A member-card row is the card's own booking: a typed payment never changes its amount.
    const QVariant merged
        = db.scalar(QStringLiteral("select min(zj) from fkd where ") + BillPayments::openSql()
                        + QStringLiteral(" and PaymentMethod=? and coalesce(MemberCardNo,'')=''"),
                    {m_bill.oddNumbers, m});
    if (!merged.isNull()) {
        const Money before = Money::fromVariant(
            db.scalar(QStringLiteral("select PaymentMoney from fkd where zj=?"), {merged}));
        // Typing 50 onto an open cash row of 30 leaves that row at 80.
        db.exec(QStringLiteral("update fkd set PaymentMoney=? where zj=?"),
                {(before + amount).toVariant(), merged});
    } else if (m_bill.isDineIn()) {
        // A new dine-in row carries the guest, member number and start time, and writes the branch
        // columns empty.
        NewPaymentRow row = newRow(m, amount, PaymentText::payFlag);
        row.customer = m_bill.guestInfo;
        row.memberNo = m_bill.memberNo;
        row.startTime = m_bill.startTime;
        row.withBranchColumns = true;
        row.append(db);
    } else {
        // Fast food writes method, amount and flag with empty payment and start times.
        appendShortRow(db, m, amount, PaymentText::payFlag, empty, empty);
    }
    tx.commit();
    return {};
}

qint64 PaymentEntry::appendShortRow(Database db, const QString &method, Money amount,
                                    const QString &flag, const QString &paymentTime,
                                    const QString &startTime)
{
    // Returns the new row's key from NewPaymentRow::append.
    NewPaymentRow row = newRow(method, amount, flag);
    row.paymentTime = paymentTime;
    row.startTime = startTime;
    return row.append(db);
}

NewPaymentRow PaymentEntry::newRow(const QString &method, Money amount, const QString &flag) const
{
    NewPaymentRow row;
    // Every row gets the cashier fixed when this entry was built, not the globals at call time.
    row.deskNo = m_bill.deskNo;
    row.oddNumbers = m_bill.oddNumbers;
    row.method = method;
    row.amount = amount;
    row.flag = flag;
    row.cashierNo = m_cashier.cashierNo;
    row.cashierName = m_cashier.cashierName;
    row.machineNo = m_cashier.machineNo;
    return row;
}

QString PaymentEntry::deleteRefusal(Database db, qint64 zj) const
{
    DbRows q = db.rows(QStringLiteral("select Checkout from fkd where zj=? and OddNumbers=?"),
                       {zj, m_bill.oddNumbers});
    // A row not on this bill gives no refusal; deletePayment then finds nothing to delete.
    if (!q.next())
        return {};
    // Checkout 1 or more marks a settled row, which is never removed.
    if (q.value(0).toInt() >= 1)
        return PaymentText::confirmedRow;
    q.finish();
    // A charge without an answer may go: the journal keeps it until the cloud's outcome is
    // known, and gives back what it took.
    if (MemberBookings::isBooked(db, zj) && !MemberBookings::isUnknown(db, zj))
        return PaymentText::bookedRow;
    return {};
}

QString PaymentEntry::deleteQuestion(Database db, qint64 zj) const
{
    return MemberBookings::isUnknown(db, zj) ? PaymentText::confirmTakeOffUnknown
                                             : PaymentText::confirmDelete;
}

QString PaymentEntry::deletePayment(Database db, qint64 zj)
{
    // The refusal check, the discount give-back, the booking take-off and the delete share one
    // transaction; every early return leaves before commit().
    DbTransaction tx(db);
    const QString refusal = deleteRefusal(db, zj);
    if (!refusal.isEmpty())
        return refusal;
    QString memberNo;
    double factor = 1.0;
    {
        DbRows q = db.rows(QStringLiteral("select MemberNo, MemberDiscount from fkd where ")
                               + BillPayments::openSql() + QStringLiteral(" and zj=?"),
                           {m_bill.oddNumbers, zj});
        if (!q.next())
            return {};
        memberNo = q.value(0).toString().trimmed();
        factor = q.value(1).isNull() ? 1.0 : q.value(1).toDouble();
    }
    // The journal puts back exactly what the card's discount did; a row written before there
    // was a journal has its factor given back by arithmetic.
    if (!memberNo.isEmpty() && factor != 1.0 && factor > 0.0
        && !AdjustmentJournal(m_bill).takeBackPayment(db, zj, AdjustmentCodes::kMemberDiscount)) {
        // Only the lines the card's discount went to: a gift or a returned line was never
        // discounted, and giving the factor back to it would make it cost money.
        const SqlCondition where = MemberDiscountLines(m_bill);
        Query lines(db);
        lines.setSql(QStringLiteral("select * from xsmx where ") + where.sql
                         + QStringLiteral(" order by zj"),
                     where.values);
        lines.open();
        for (lines.first(); !lines.eof(); lines.next()) {
            const LineMoney line = LineMoney::fromQuery(lines);
            // Rates are kept to six decimals, so 88 given back through 0.88 is 100 again.
            const double rate = std::round(line.DiscountRate / factor * 1e6) / 1e6;
            line.withDiscountRate(rate).writeTo(lines);
            lines.post();
        }
    }
    // An unknown card charge must come off the booking first; if it cannot, the row stays and the
    // booked refusal is returned.
    if (MemberBookings::isUnknown(db, zj) && !MemberBookings::takeOff(db, zj))
        return PaymentText::bookedRow;
    // Only a provisional row is deleted; if the delete removes anything but exactly one row,
    // nothing is committed.
    if (db.exec(QStringLiteral("delete from fkd where zj=? and Checkout=0"), {zj}) != 1)
        return {};
    tx.commit();
    return {};
}

QVector<PaymentRow> PaymentEntry::rows(Database db) const
{
    // Dine-in lists the desk's part-pay and pay rows whether settled or not, plus every open row;
    // fast food lists open rows only.
    DbRows q = m_bill.isDineIn()
        ? db.rows(
            QStringLiteral("select zj, PaymentMethod, PaymentMoney, Checkout, Flag, "
                           "MemberNo, MemberDiscount from fkd where DeskNo=? and "
                           "OddNumbers=? and (Flag=? or Flag=? or Checkout=0) order by zj"),
            {m_bill.deskNo, m_bill.oddNumbers, PaymentText::partPayFlag, PaymentText::payFlag})
        : db.rows(QStringLiteral("select zj, PaymentMethod, PaymentMoney, Checkout, Flag, "
                                 "MemberNo, MemberDiscount from fkd where ")
                      + BillPayments::openSql() + QStringLiteral(" order by zj"),
                  {m_bill.oddNumbers});
    QVector<PaymentRow> rows;
    while (q.next())
        rows.append(PaymentRowOf(q));
    return rows;
}

Money PaymentEntry::paidSum(Database db) const
{
    return paidSoFar(db).paid;
}

PaymentEntry::PaidSoFar PaymentEntry::paidSoFar(Database db) const
{
    return paidSoFar(allRows(db));
}

PaymentEntry::PaidSoFar PaymentEntry::paidSoFar(const QVector<PaymentRow> &rows) const
{
    // A desk settled and then given more dishes keeps its earlier payments confirmed: they
    // paid the earlier lines, not these.
    const bool dineIn = m_bill.isDineIn();
    PaidSoFar so;
    for (const PaymentRow &r : rows) {
        // Every open row is counted here, single-line rows included, even though they add nothing
        // to paid.
        if (r.checkout == 0)
            ++so.provisionalRows;
        // With an open row of 50, a settled part-pay row of 30 and an open single-line row of 20,
        // paid is 80 on dine-in and 50 on fast food.
        const bool counts = r.checkout == 0 || (dineIn && r.flag == PaymentText::partPayFlag);
        if (counts && r.flag != PaymentText::singleLineFlag)
            so.paid += r.amount;
    }
    return so;
}

QVector<PaymentRow> PaymentEntry::allRows(Database db) const
{
    // Takes every row of the bill, whatever its desk or Checkout.
    DbRows q = db.rows(QStringLiteral("select ") + allRowsColumns(QString())
                           + QStringLiteral(" from fkd where OddNumbers=? order by zj"),
                       {m_bill.oddNumbers});
    QVector<PaymentRow> rows;
    while (q.next())
        rows.append(allRowOf(q));
    return rows;
}

namespace {

// In the order allRowOf() reads them.
const char *const kAllRowsColumns[]
    = {"zj",       "PaymentMethod",  "PaymentMoney", "Checkout", "Flag",
       "MemberNo", "MemberDiscount", "MemberCardNo", "Customer"};

} // namespace

QString PaymentEntry::allRowsColumns(const QString &prefix)
{
    QStringList columns;
    // The prefix goes before each name, so "f." gives "f.zj, f.PaymentMethod, …" for a query where
    // the table has an alias.
    for (const char *c : kAllRowsColumns)
        columns << prefix + QLatin1String(c);
    return columns.join(QStringLiteral(", "));
}

int PaymentEntry::allRowsColumnCount()
{
    return int(std::size(kAllRowsColumns));
}

PaymentRow PaymentEntry::allRowOf(const DbRows &q)
{
    // Extends PaymentRowOf with positions 7 and 8, which only the full column list selects.
    PaymentRow r = PaymentRowOf(q);
    r.cardNo = q.value(7).toString();
    r.customer = q.value(8).toString();
    return r;
}

PaymentSummary PaymentEntry::summary(Database db) const
{
    const BillTotals sums
        = ReadBillTotals(db, m_bill.oddNumbers, m_bill.isDineIn() ? m_bill.deskNo : QString());
    PaymentSummary s;
    s.due = RoundTillMoney(sums.Money);
    s.toCollect = RoundTillMoney(sums.PaidIn);
    s.dishCount = sums.Number;
    s.paid = RoundCents(paidSum(db));
    // With toCollect 100, paid 120 gives +20, shown as change; paid 80 gives -20, shown as 20
    // owed.
    s.difference = s.paid - s.toCollect;
    return s;
}

void PaymentEntry::trimMemberPayments(Database db, Money excess)
{
    DbTransaction tx(db);
    DbRows q = db.rows(QStringLiteral("select zj, PaymentMoney from fkd where ")
                           + BillPayments::openSql()
                           + QStringLiteral(" and PaymentMethod like ? order by zj"),
                       {m_bill.oddNumbers, MemberCodes::kMethodCardPrefix + QStringLiteral("%")});
    QVector<QPair<qint64, Money>> cards;
    while (q.next())
        cards.append({q.value(0).toLongLong(), Money::fromVariant(q.value(1))});
    q.finish();
    // Takes the excess off card rows in key order: rows of 30 and 50 with an excess of 40 become 0
    // and 40.
    for (const auto &[zj, amount] : cards) {
        if (!excess.isPositive())
            break;
        // A refund's card row has nothing to give up; a row already taken from the card is
        // what the card paid.
        if (!amount.isPositive() || MemberBookings::isBooked(db, zj))
            continue;
        const Money taken = std::min(amount, excess);
        db.exec(QStringLiteral("update fkd set PaymentMoney=? where zj=?"),
                {(amount - taken).toVariant(), zj});
        // The loop ends once the excess is used up, leaving later card rows untouched.
        excess -= taken;
    }
    tx.commit();
}

void PaymentEntry::dropProvisional(Database db)
{
    // Delegates to MemberBookings, which removes this bill's provisional rows not yet booked.
    MemberBookings::dropUnbookedProvisional(db, m_bill.oddNumbers);
}
