/*
 * Builds, appends and prices the sale lines (xsmx) of a bill. A SaleLine is filled from an order
 * context, a dish row and a LineMoney, then turned into positional values whose order must match
 * the table's columns; every append path checks the quantity first and throws before any statement
 * runs. Ordering a line takes the bill's daily serial and inserts the row, with bz9 and
 * IsSelected, inside one DbTransaction. LineMoney's methods each return a changed copy that keeps
 * PaidIn = Money − DiscountMoney − DiscountYHMoney. The last part sums a bill's open lines, checks
 * those sums against the money range, and formats them for the screens with the till's rounding.
 */
#include "salelines.h"

#include "billnumbers.h"

#include <common/GlobalVal.h>
#include <common/billlines.h>
#include <common/saleflags.h>
#include <common/tillidentity.h>
#include <platform/db/dbtransaction.h>
#include <platform/db/query.h>
#include <platform/db/storageerror.h>
#include <platform/money/money.h>

#include <cmath>

namespace SaleLineText {
// The line-kind texts come from SaleFlags, so the comparisons here match the values that module
// holds.
const QString ordered = SaleFlags::kOrdered;
const QString returned = SaleFlags::kReturned;
const QString gift = SaleFlags::kGift;
const QString surcharge = QStringLiteral("加收");
const QString setMeal = QStringLiteral("套餐");
const QString listPrice = QStringLiteral("售价");
const QString giftMark = QStringLiteral("(赠)");
const QString setContentMark = QStringLiteral("(套)");
const QString quantityRefused = QStringLiteral("数量必须是大于零的数字！");
} // namespace SaleLineText

namespace LineAdjustText {
const QString rateRefused = QStringLiteral("请输入1%到100%的折扣率！");
const QString reductionTooLarge = QStringLiteral("优惠金额太大！");
const QString noDiscountRight = QStringLiteral("当前收款员没有折扣权限！");
const QString noReductionRight = QStringLiteral("当前收款员没有优惠权限！");
const QString noGiftRight = QStringLiteral("当前收款员没有赠送权限！");
const QString confirmDiscount = QStringLiteral("确定单品折扣吗?");
const QString confirmReduction = QStringLiteral("确定单品优惠吗?");
const QString confirmGift = QStringLiteral("确定赠送该单品吗?");
const QString confirmListPrice = QStringLiteral("确定要对本单执行原价吗?");
const QString lineGone = QStringLiteral("此菜品已经结账或被其他前台修改，请重新打开账单！");
} // namespace LineAdjustText

bool IsSetHeaderLine(const Query &line)
{
    return line.asString(QStringLiteral("SmallClass")) == SaleLineText::setMeal;
}

bool IsSetContentLine(const Query &line)
{
    // The header test comes first, so a line whose SmallClass is "套餐" never counts as a content,
    // whatever its PriceMode.
    return !IsSetHeaderLine(line)
        && line.asString(QStringLiteral("PriceMode")) == SaleLineText::setMeal;
}

// A null QString would be bound as NULL; the columns the buffer fills hold "" instead.
static QVariant text(const QString &s)
{
    return s.isNull() ? QVariant(QStringLiteral("")) : QVariant(s);
}

QVariantList SaleLineValues(const SaleLine &l, SaleLineWidth width)
{
    QVariantList v;
    v.reserve(static_cast<int>(width));
    // The insert is by position, so this order must follow the xsmx columns exactly: a NULL first
    // for the key, then OddNumbers through OrderTime, 53 values in all; reserve() only sizes the
    // list.
    v << QVariant() << text(l.OddNumbers) << l.WaterNo << text(l.StartTime) << text(l.CheckoutTime)
      << text(l.SerialNumber) << text(l.DeskName) << text(l.ProductNo) << text(l.BarCode)
      << text(l.ProductName) << text(l.ename) << text(l.Unit) << l.Price.toVariant() << l.Number
      << l.Money.toVariant() << text(l.Flavor) << l.DiscountRate << l.DiscountMoney.toVariant()
      << l.DiscountYHMoney.toVariant() << l.AfterDiscountPrice.toVariant() << l.PaidIn.toVariant()
      << text(l.ServiceMark) << text(l.PriceMode) << text(l.IsDiscount) << text(l.LargeClass)
      << text(l.InClass) << text(l.SmallClass) << text(l.MemberNo) << text(l.MemberCardCode)
      << text(l.CashierNo) << text(l.CashierName) << text(l.ServicerNo) << text(l.ServicerName)
      << l.CostPrice.toVariant() << text(l.MachineNo) << text(l.Flag) << text(l.RetreatReason)
      << l.GuestNumber << text(l.GuestInfo) << text(l.MethodPayment) << text(l.IsCommission)
      << l.CommissionMoney.toVariant() << l.IntegralMulti << l.Checkout << text(l.KitchenPrinting)
      << l.KitchenPrintingTimes << text(l.OrderMachine) << text(l.OrderName) << l.IsOrder
      << text(l.Remarks) << text(l.OrderRemarks) << l.OrderTimes << text(l.OrderTime);
    // Full adds the six columns bs1 .. bf3, for 59 values; Short stops at OrderTime.
    if (width == SaleLineWidth::Full) {
        v << text(l.bs1) << text(l.bs2) << text(l.bs3) << l.bf1 << l.bf2.toVariant()
          << l.bf3.toVariant();
    }
    return v;
}

bool IsValidLineQuantity(double number, const QString &flag)
{
    // An infinite quantity would pass the sign test below; NaN fails both comparisons anyway.
    if (!std::isfinite(number))
        return false;
    // Zero is never valid. For example, −2 passes with Flag "退菜" and fails with "点菜"; 2 passes
    // with any flag other than "退菜".
    return flag == SaleLineText::returned ? number < 0.0 : number > 0.0;
}

bool ParseLineQuantity(const QString &typed, double *number)
{
    bool ok = false;
    const double value = typed.trimmed().toDouble(&ok);
    if (!ok || !IsValidLineQuantity(value, SaleLineText::ordered))
        return false;
    // A null pointer is allowed when only the check is wanted.
    if (number)
        *number = value;
    return true;
}

static void requireValidQuantity(const SaleLine &line)
{
    if (!IsValidLineQuantity(line.Number, line.Flag))
        throw StorageError(SaleLineText::quantityRefused);
}

qint64 AppendSaleLine(Database db, const SaleLine &line, SaleLineWidth width)
{
    // Because the check throws first, a refused line leaves the table untouched.
    requireValidQuantity(line);
    return db.insertByPosition(QStringLiteral("xsmx"), SaleLineValues(line, width));
}

qint64 AppendSaleLine(Query &lines, const SaleLine &line, SaleLineWidth width)
{
    requireValidQuantity(line);
    return lines.append(SaleLineValues(line, width));
}

static OrderedLine orderSaleLine(Database db, const SaleLine &line, const QDate &today,
                                 bool readWithout)
{
    requireValidQuantity(line);
    // The serial and the insert share one transaction. If either throws, tx leaves scope without
    // commit(), so a serial taken for a line that was never written is not kept.
    DbTransaction tx(db);
    OrderedLine ordered;
    // Only OrderFirstSaleLine passes true; OrderSaleLine passes false and goes through
    // TakeDailySerial.
    ordered.serial = readWithout ? TakeNewDailySerial(db, line.OddNumbers, today)
                                 : TakeDailySerial(db, line.OddNumbers, today);
    ordered.zj = AppendSaleLineWithSerial(db, line, ordered.serial);
    tx.commit();
    return ordered;
}

OrderedLine OrderSaleLine(Database db, const SaleLine &line, const QDate &today)
{
    return orderSaleLine(db, line, today, false);
}

OrderedLine OrderFirstSaleLine(Database db, const SaleLine &line, const QDate &today)
{
    return orderSaleLine(db, line, today, true);
}

// The appended positions by name, with bz9 and IsSelected in the same statement.
static QVariantList valuesWithSerial(const SaleLine &line, const QString &serial)
{
    // The key's NULL is dropped because this insert names its columns; the serial and IsSelected 0
    // go at the end, so a full line gives 58 + 2 = 60 values.
    requireValidQuantity(line);
    QVariantList values = SaleLineValues(line, SaleLineWidth::Full);
    values.removeFirst();
    values << serial << 0;
    return values;
}

static QStringList columnsWithSerial(Database &db, int width)
{
    // The names are taken from the table itself: skip the key column, then take width − 2 names.
    // For 60 values that is mid(1, 58), OddNumbers .. bf3, followed by bz9 and IsSelected. This
    // works only while the table's column order matches SaleLineValues.
    QStringList columns = db.tableColumns(QStringLiteral("xsmx")).mid(1, width - 2);
    columns << QStringLiteral("bz9") << QStringLiteral("IsSelected");
    return columns;
}

qint64 AppendSaleLineWithSerial(Database db, const SaleLine &line, const QString &serial)
{
    const QVariantList values = valuesWithSerial(line, serial);
    return db.insertColumns(QStringLiteral("xsmx"), columnsWithSerial(db, values.size()), values);
}

void AppendSaleLinesWithSerial(Database db, const QVector<SaleLine> &lines, const QString &serial)
{
    QVector<QVariantList> rows;
    rows.reserve(lines.size());
    for (const SaleLine &line : lines)
        rows << valuesWithSerial(line, serial);
    // Every row is built and checked before the single insert, so one refused line throws with
    // nothing written. An empty vector issues no statement. The column list comes from the first
    // row, since all rows have the same width.
    if (!rows.isEmpty())
        db.insertRows(QStringLiteral("xsmx"), columnsWithSerial(db, rows.first().size()), rows);
}

// With price 12 and number 2: Money 24, PaidIn 24, AfterDiscountPrice 12, list price 12. The rate
// keeps its default of 100.
LineMoney LineMoney::newLine(::Money price, double number)
{
    LineMoney m;
    m.Price = price;
    m.Number = number;
    m.Money = price.times(number);
    m.AfterDiscountPrice = price;
    m.PaidIn = m.Money;
    m.bf3 = price;
    return m;
}

LineMoney LineMoney::setContent(::Money dishListPrice, double perSet, double sets)
{
    LineMoney m;
    // Price, Money and PaidIn stay zero, so the set's amount sits on its header only; 2 per set ×
    // 3 sets gives Number 6.
    m.Number = perSet * sets;
    m.bf3 = dishListPrice;
    return m;
}

LineMoney LineMoney::fromQuery(const Query &line)
{
    LineMoney m;
    m.Price = line.asMoney(QStringLiteral("Price"));
    m.Number = line.asFloat(QStringLiteral("Number"));
    m.Money = line.asMoney(QStringLiteral("Money"));
    // A NULL rate reads as 100, nothing taken off; reading it as 0 would mean nothing paid.
    m.DiscountRate = line.isNull(QStringLiteral("DiscountRate"))
        ? 100.0
        : line.asFloat(QStringLiteral("DiscountRate"));
    m.DiscountMoney = line.asMoney(QStringLiteral("DiscountMoney"));
    m.DiscountYHMoney = line.asMoney(QStringLiteral("DiscountYHMoney"));
    m.AfterDiscountPrice = line.asMoney(QStringLiteral("AfterDiscountPrice"));
    m.PaidIn = line.asMoney(QStringLiteral("PaidIn"));
    m.bf2 = line.asMoney(QStringLiteral("bf2"));
    m.bf3 = line.asMoney(QStringLiteral("bf3"));
    return m;
}

LineMoney LineMoney::withQuantity(double number) const
{
    LineMoney m = *this;
    m.Number = number;
    // The surcharge is inside Money. With price 10, surcharge 2, quantity 3 and rate 80: Money 36,
    // paid share 28.8, DiscountMoney 7.2; a DiscountYHMoney of 5 gives PaidIn 23.8.
    m.Money = Price.times(number) + bf2.times(number);
    // The rate's discount is a share of the money, so it follows the quantity; taken as the
    // rest of the paid share, so that PaidIn + DiscountMoney + DiscountYHMoney stays Money.
    m.DiscountMoney = m.Money - m.Money.percent(DiscountRate);
    m.PaidIn = m.Money - m.DiscountMoney - m.DiscountYHMoney;
    return m;
}

LineMoney LineMoney::withPrice(::Money price) const
{
    LineMoney m = *this;
    m.Price = price;
    // The discounted price follows the new price at the old rate; withQuantity then recomputes
    // Money from the new Price.
    m.AfterDiscountPrice = price.percent(DiscountRate);
    return m.withQuantity(Number);
}

LineMoney LineMoney::withSurcharge(::Money perUnit) const
{
    LineMoney m = *this;
    // Going through withQuantity puts the surcharge under the rate as well. withFlavourSurcharge,
    // by contrast, moves Money and PaidIn only.
    m.bf2 = perUnit;
    return m.withQuantity(Number);
}

LineMoney LineMoney::withFlavourSurcharge(::Money perUnit) const
{
    LineMoney m = *this;
    // Going from a surcharge of 1 to 3 on 2 units gives a change of 4; Money and PaidIn both grow
    // by 4, and DiscountMoney stays as it was.
    const ::Money change = (perUnit - bf2).times(Number);
    m.bf2 = perUnit;
    m.Money = Money + change;
    m.PaidIn = PaidIn + change;
    return m;
}

LineMoney LineMoney::withDiscountRate(double rate) const
{
    LineMoney m = *this;
    m.DiscountRate = rate;
    // The rate applies to the line's current Money, which is not recomputed, and the reduction
    // already taken stays subtracted. With Money 50, rate 90 and a reduction of 3: DiscountMoney
    // 5, PaidIn 42.
    const ::Money paidShare = Money.percent(rate);
    m.DiscountMoney = Money - paidShare;
    m.AfterDiscountPrice = Price.percent(rate);
    m.PaidIn = paidShare - DiscountYHMoney;
    return m;
}

LineMoney LineMoney::asGift() const
{
    LineMoney m = *this;
    // The whole Money moves into DiscountYHMoney and DiscountMoney is cleared, so PaidIn 0 still
    // satisfies the money rule; DiscountRate itself is left unchanged.
    m.PaidIn = ::Money();
    m.DiscountYHMoney = Money;
    m.DiscountMoney = ::Money();
    return m;
}

LineMoney LineMoney::giftCancelled() const
{
    LineMoney m = *this;
    m.DiscountYHMoney = ::Money();
    // PaidIn is rebuilt from Money less whatever DiscountMoney the line holds. After asGift that
    // is zero, so PaidIn goes back to the full Money.
    m.PaidIn = Money - DiscountMoney;
    return m;
}

// The part of a line's amount that the first `upTo` of its units carry; all of it at the end.
static Money shareUpTo(Money whole, double upTo, double number)
{
    // Quantities are decimals: 0.1 + 0.2 of 0.3 is the whole line.
    if (number == 0 || upTo >= number - 1e-9)
        return number == 0 ? Money() : whole;
    // Between the ends the share is proportional: the first unit of a 4-unit line of 10.00 carries
    // 2.50. A quantity of 0 yields nothing, which avoids dividing by zero.
    return whole.times(upTo / number);
}

LineMoney LineMoney::returnOf(double quantity, double returnedBefore) const
{
    LineMoney m = *this;
    const double upTo = returnedBefore + quantity;
    // Shares up to a point, less the shares already returned: rounding never adds up.
    const auto part = [&](::Money whole) {
        // The difference is negative, as a return's amounts are. For 3 units that paid 10.00,
        // returning 1 and then 2 gives 0 − 3.33 = −3.33 and then 3.33 − 10.00 = −6.67, which
        // together are exactly −10.00.
        return shareUpTo(whole, returnedBefore, Number) - shareUpTo(whole, upTo, Number);
    };
    m.Number = -quantity;
    // Money of the return takes the price and surcharge at face value; the discounts come through
    // the shares below.
    m.Money = (Price + bf2).times(-quantity);
    m.DiscountMoney = part(DiscountMoney);
    m.DiscountYHMoney = part(DiscountYHMoney);
    m.PaidIn = part(PaidIn);
    m.bf3 = Price;
    return m;
}

void LineMoney::writeTo(Query &line) const
{
    // Edit mode is entered only when the row is not already being edited, so other columns set on
    // the same row before this call stay pending for the caller's post.
    if (!line.isEditing())
        line.edit();
    line.setValue(QStringLiteral("Price"), Price.toVariant());
    line.setValue(QStringLiteral("Number"), Number);
    line.setValue(QStringLiteral("Money"), Money.toVariant());
    line.setValue(QStringLiteral("DiscountRate"), DiscountRate);
    line.setValue(QStringLiteral("DiscountMoney"), DiscountMoney.toVariant());
    line.setValue(QStringLiteral("DiscountYHMoney"), DiscountYHMoney.toVariant());
    line.setValue(QStringLiteral("AfterDiscountPrice"), AfterDiscountPrice.toVariant());
    line.setValue(QStringLiteral("PaidIn"), PaidIn.toVariant());
    line.setValue(QStringLiteral("bf2"), bf2.toVariant());
    line.setValue(QStringLiteral("bf3"), bf3.toVariant());
}

OrderLineContext CurrentLineContext()
{
    // Only the bill fields are copied from the globals. flag, serviceMark, remarks and batch stay
    // empty; orderMachine and orderName stay null, so SaleLine::ordered fills in this till.
    OrderLineContext c;
    c.oddNumbers = GstrBillOddNumbers;
    c.waterNo = GintBillWaterNo;
    c.startTime = GstrBillStartTime;
    c.deskNo = GstrBillDeskNo;
    c.deskName = GstrBillDeskName;
    c.servicerNo = GstrBillServicerNo;
    c.servicerName = GstrBillServicerName;
    c.guestNumber = GintBillGuestNumber;
    c.guestInfo = GstrBillGuestInfo;
    return c;
}

SaleLine SaleLine::ordered(const OrderLineContext &context)
{
    SaleLine l;
    l.OddNumbers = context.oddNumbers;
    l.WaterNo = context.waterNo;
    l.StartTime = context.startTime;
    l.SerialNumber = context.deskNo;
    l.DeskName = context.deskName;
    l.ServiceMark = context.serviceMark;
    // The cashier and machine are those this thread's till identity holds, not values taken from
    // the context.
    const TillIdentity till = ThreadTillIdentity();
    l.CashierNo = till.cashierNo;
    l.CashierName = till.cashierName;
    l.ServicerNo = context.servicerNo;
    l.ServicerName = context.servicerName;
    l.MachineNo = till.machineNo;
    l.Flag = context.flag;
    l.GuestNumber = context.guestNumber;
    l.GuestInfo = context.guestInfo;
    // Only a null orderMachine falls back to this till: machine "001" gives "001前台", while an
    // empty but non-null text is stored as it stands. orderName works the same way, as cashier
    // number, '|', cashier name.
    l.OrderMachine = context.orderMachine.isNull() ? till.machineNo + QStringLiteral("前台")
                                                   : context.orderMachine;
    l.OrderName = context.orderName.isNull() ? till.cashierNo + QLatin1Char('|') + till.cashierName
                                             : context.orderName;
    l.Remarks = context.remarks;
    l.OrderTimes = context.orderTimes;
    l.OrderTime = context.orderTime;
    l.bs2 = context.batch;
    return l;
}

void SaleLine::setDish(const Query &sp)
{
    ProductNo = sp.asString(QStringLiteral("ProductNo"));
    BarCode = sp.asString(QStringLiteral("BarCode"));
    ProductName = sp.asString(QStringLiteral("ProductName"));
    ename = sp.asString(QStringLiteral("Ename"));
    Unit = sp.asString(QStringLiteral("Unit"));
    IsDiscount = sp.asString(QStringLiteral("IsDiscount"));
    LargeClass = sp.asString(QStringLiteral("LargeClass"));
    InClass = sp.asString(QStringLiteral("InClass"));
    SmallClass = sp.asString(QStringLiteral("SmallClass"));
    CostPrice = sp.asMoney(QStringLiteral("CostPrice"));
    IsCommission = sp.asString(QStringLiteral("IsCommission"));
    CommissionMoney = sp.asMoney(QStringLiteral("CommissionMoney"));
    IntegralMulti = sp.asFloat(QStringLiteral("IntegralMulti"));
    KitchenPrinting = sp.asString(QStringLiteral("KitchenPrinting"));
    // Every dish starts in list-price mode; no price is read from the dish row, because the money
    // comes through setMoney.
    PriceMode = SaleLineText::listPrice;
}

void SaleLine::setMoney(const LineMoney &m)
{
    Price = m.Price;
    Number = m.Number;
    Money = m.Money;
    DiscountRate = m.DiscountRate;
    DiscountMoney = m.DiscountMoney;
    DiscountYHMoney = m.DiscountYHMoney;
    AfterDiscountPrice = m.AfterDiscountPrice;
    PaidIn = m.PaidIn;
    bf2 = m.bf2;
    bf3 = m.bf3;
}

bool IsValidLineDiscountRate(double rate)
{
    // For example, 0.5 is refused and 100 is accepted.
    return std::isfinite(rate) && rate >= 1.0 && rate <= 100.0;
}

bool IsValidLineReduction(const LineMoney &line, Money amount)
{
    // The bound is strict: with PaidIn 20, a reduction of 19.99 passes and 20 is refused, so a
    // reduction never makes the line free.
    return !amount.isNegative() && line.PaidIn > amount;
}

LineMoney LineWithReduction(const LineMoney &line, Money amount)
{
    LineMoney m = line;
    m.DiscountYHMoney = amount;
    // The new amount replaces the old reduction rather than adding to it. With Money 30,
    // DiscountMoney 3 and an amount of 5, PaidIn becomes 22.
    m.PaidIn = line.Money - amount - line.DiscountMoney;
    return m;
}

LineMoney LineAtListPrice(const LineMoney &line)
{
    LineMoney m = line;
    // With the price back at bf3 and the rate at 100, withQuantity recomputes Money as bf3 ×
    // Number + bf2 × Number and makes DiscountMoney zero, so PaidIn equals Money.
    m.Price = line.bf3;
    m.DiscountRate = 100.0;
    m.AfterDiscountPrice = line.bf3;
    m.DiscountYHMoney = Money();
    return m.withQuantity(line.Number);
}

BillTotals &BillTotals::operator+=(const BillTotals &o)
{
    Money += o.Money;
    PaidIn += o.PaidIn;
    Number += o.Number;
    return *this;
}

BillTotals &BillTotals::operator-=(const BillTotals &o)
{
    Money -= o.Money;
    PaidIn -= o.PaidIn;
    Number -= o.Number;
    return *this;
}

BillTotals ReadBillTotals(Database db, const QString &oddNumbers, const QString &serialNumber)
{
    // Every screen reads these after each change of a line: the texts are made once, and the
    // sums read straight off the engine's row.
    static const QString ofBill
        = QStringLiteral("select sum(Money), sum(PaidIn), sum(Number) from xsmx where ")
        + BillLines::openSql();
    static const QString ofDesk = ofBill + QStringLiteral(" and SerialNumber=?");
    BillTotals t;
    // Only a null desk number picks the whole-bill query; an empty but non-null one still filters
    // on SerialNumber = ''.
    db.readRows(serialNumber.isNull() ? ofBill : ofDesk,
                serialNumber.isNull() ? QVariantList {oddNumbers}
                                      : QVariantList {oddNumbers, serialNumber},
                [&t](const DbRowView &row) {
                    // An empty bill sums to NULL, which reads as 0.
                    t.Money = Money::fromVariant(row.value(0));
                    t.PaidIn = Money::fromVariant(row.value(1));
                    // A NULL sum of quantities converts to 0.
                    t.Number = row.value(2).toDouble();
                });
    return t;
}

void RequireBillWithinRange(Database db, const QString &oddNumbers)
{
    // The sums a settlement adds up, and the totals the screens show of them: rounded to the
    // till's decimals away from zero, a sum just short of the range passes it.
    DbRows q = db.rows(QStringLiteral("select sum(Money), sum(PaidIn) from xsmx where ")
                           + BillLines::openSql(),
                       {oddNumbers});
    if (q.next()) {
        const Money money = Money::fromVariant(q.value(0));
        const Money paidIn = Money::fromVariant(q.value(1));
        // The labels are discarded. The sums are read and rounded as the screens would show them,
        // so any range error raised by these steps propagates to the caller's transaction.
        FormatBillTotals({money, paidIn, 0});
    }
}

void RequireBillWithinRangeAfter(Database db, const QString &oddNumbers, const LineMoney &before,
                                 const LineMoney &after)
{
    // Absolute values are compared because return lines are negative: going from 20 to −30 counts
    // as growth and is checked.
    if (after.Money.abs() > before.Money.abs() || after.PaidIn.abs() > before.PaidIn.abs())
        RequireBillWithinRange(db, oddNumbers);
}

Money RoundTillMoney(Money amount)
{
    return RoundMoney(GintXtcsAccurate - 1, GintXtcsCalculationMethod, amount);
}

QString MoneyText(Money amount)
{
    return amount.toString();
}

QString QuantityText(double number)
{
    // 0.1 + 0.2 is shown as "0.3", since 15 significant digits hide the binary remainder.
    return QString::number(number + 0.0, 'g', 15); // + 0.0 turns -0 into 0
}

BillTotalsText FormatBillTotals(const BillTotals &totals)
{
    BillTotalsText t;
    t.lblMoney = MoneyText(RoundTillMoney(totals.Money));
    t.lblPaidIn = MoneyText(RoundTillMoney(totals.PaidIn));
    // The quantity is rounded to a whole number, and + 0.0 turns a −0 from std::round(−0.4) into
    // "0".
    t.lblDishesNum = QString::number(std::round(totals.Number) + 0.0, 'f', 0);
    // The difference is rounded once, after subtracting, so it can differ from the difference
    // between the two rounded labels above.
    t.lblYHMoney = MoneyText(RoundTillMoney(totals.Money - totals.PaidIn));
    return t;
}
