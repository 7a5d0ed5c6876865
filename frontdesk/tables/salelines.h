#pragma once

#include <platform/db/database.h>
#include <platform/money/money.h>

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariantList>

class Query;

/*
 * Sale lines (xsmx): one row per item of every bill. A writer builds a new line as a SaleLine
 * value, column by column, and appends it by position, the key first as NULL.
 *
 * Typical use by an ordering screen:
 *
 *     SaleLine line = SaleLine::ordered(context);       // the bill's and the order's columns
 *     line.setDish(sp);                                 // ProductNo .. KitchenPrinting
 *     line.setMoney(LineMoney::newLine(price, quantity));
 *     OrderedLine ordered = OrderSaleLine(db, line);    // 59 values, bz9 and IsSelected in one go
 *     lblCurDateWater->setText(ordered.serial);
 */

struct SaleLine;

/** Texts of the line kinds and price modes that the rules below test. */
namespace SaleLineText {
extern const QString ordered; // "点菜"  Flag of an ordered line
extern const QString returned; // "退菜"  Flag of a return line (negative Number)
extern const QString gift; // "赠送"
extern const QString surcharge; // "加收"
extern const QString setMeal; // "套餐"  PriceMode of set lines, SmallClass of a set header
extern const QString listPrice; // "售价"
extern const QString giftMark; // "(赠)" appended to a gift's ProductName
extern const QString setContentMark; // "(套)" appended to a set content's ProductName
/** Our refusal of a quantity that is no number greater than zero. */
extern const QString quantityRefused; // "数量必须是大于零的数字！"
} // namespace SaleLineText

/** Texts of the single-line price, discount, reduction and gift, on the bill screen and at
 *  checkout. */
namespace LineAdjustText {
extern const QString rateRefused; // "请输入1%到100%的折扣率！"
extern const QString reductionTooLarge; // "优惠金额太大！"
extern const QString noDiscountRight; // "当前收款员没有折扣权限！"
extern const QString noReductionRight; // "当前收款员没有优惠权限！"
extern const QString noGiftRight; // "当前收款员没有赠送权限！"
extern const QString confirmDiscount; // "确定单品折扣吗?"
extern const QString confirmReduction; // "确定单品优惠吗?"
extern const QString confirmGift; // "确定赠送该单品吗?"
extern const QString confirmListPrice; // "确定要对本单执行原价吗?"
/** Ours: the line was settled, moved, removed or changed by another till meanwhile. */
extern const QString lineGone; // "此菜品已经结账或被其他前台修改，请重新打开账单！"
} // namespace LineAdjustText

/** A set header: SmallClass "套餐". Reads the query's current xsmx row. */
bool IsSetHeaderLine(const Query &line);
/** A set content: price mode "套餐" on a line that is no set header. */
bool IsSetContentLine(const Query &line);

/** How many values an append takes: 59 (OddNumbers .. bf3) or 53 (OddNumbers .. OrderTime). */
enum class SaleLineWidth { Full = 59, Short = 53 };

/** The line as positional values: NULL key, then 52 or 58 columns. Null texts become "". */
QVariantList SaleLineValues(const SaleLine &line, SaleLineWidth width = SaleLineWidth::Full);

/**
 * True when the quantity may be stored on a line of the kind: a finite number greater than
 * zero, or less than zero for a return line (Flag "退菜").
 */
bool IsValidLineQuantity(double number, const QString &flag);
/** Reads a typed quantity: true and the value when it is a number greater than zero. */
bool ParseLineQuantity(const QString &typed, double *number);

/**
 * Appends the line as a new xsmx line and returns its key. Throws StorageError when the
 * line's quantity is refused (IsValidLineQuantity; nothing is written) or the insert fails.
 * The Query form appends on an open query of xsmx (e.g. "select * from xsmx where zj=0" or a
 * bill's lines) and moves onto the new row.
 */
qint64 AppendSaleLine(Database db, const SaleLine &line, SaleLineWidth width = SaleLineWidth::Full);
qint64 AppendSaleLine(Query &lines, const SaleLine &line,
                      SaleLineWidth width = SaleLineWidth::Full);

/** A line ordered with its daily serial. */
struct OrderedLine
{
    qint64 zj = 0;
    QString serial; // bz9
};

/**
 * Orders one line the way the bill screen does: in one write transaction (joining the
 * caller's, e.g. around a whole set meal) it takes the bill's daily serial (TakeDailySerial
 * for the line's OddNumbers), appends the line with 59 values and sets the new row's bz9 and
 * IsSelected 0. Throws StorageError; nothing stays written then.
 */
OrderedLine OrderSaleLine(Database db, const SaleLine &line,
                          const QDate &today = QDate::currentDate());
/** The same for a bill this transaction has just read without a serial: it is not read again
 *  before the serial is taken. */
OrderedLine OrderFirstSaleLine(Database db, const SaleLine &line, const QDate &today);

/**
 * Appends the line with 59 values and the given daily serial in bz9, IsSelected 0, in one
 * statement (a return line takes the serial of the line it comes from). Returns the new key;
 * throws StorageError as AppendSaleLine.
 */
qint64 AppendSaleLineWithSerial(Database db, const SaleLine &line, const QString &serial);
/** The lines as AppendSaleLineWithSerial, in one statement; none written when one is refused. */
void AppendSaleLinesWithSerial(Database db, const QVector<SaleLine> &lines, const QString &serial);

/**
 * Money of one line. Rules: Money = Number × Price + Number × bf2; PaidIn = Money −
 * DiscountMoney − DiscountYHMoney; DiscountRate is the percent of the price that is paid.
 * Inside the struct the column Money hides the type, hence ::Money.
 */
struct LineMoney
{
    ::Money Price;
    double Number = 0.0;
    ::Money Money;
    double DiscountRate = 100.0;
    ::Money DiscountMoney;
    ::Money DiscountYHMoney;
    ::Money AfterDiscountPrice;
    ::Money PaidIn;
    ::Money bf2; // flavour surcharge per unit
    ::Money bf3; // list price

    /** A newly ordered dish or set header: no discount, list price = price. */
    static LineMoney newLine(::Money price, double number);
    /** A set content: no money of its own, quantity per set × sets, the dish's list price. */
    static LineMoney setContent(::Money dishListPrice, double perSet, double sets);
    /** Reads the money columns of the query's current xsmx row. */
    static LineMoney fromQuery(const Query &line);

    /** A new quantity; the rate's discount follows it, the amount taken off stays. */
    LineMoney withQuantity(double number) const;
    /** A new unit price ("单品变价"); the rate, the amount taken off and the surcharge stay. */
    LineMoney withPrice(::Money price) const;
    /** A flavour surcharge per unit, kept inside Money. */
    LineMoney withSurcharge(::Money perUnit) const;
    /**
     * Flavours changed on an ordered line: the surcharge per unit becomes perUnit, Money and
     * PaidIn move by Number × the difference, the discounts stay (a surcharge is paid in full).
     */
    LineMoney withFlavourSurcharge(::Money perUnit) const;
    /** A discount rate r percent (the part of the price that is paid). */
    LineMoney withDiscountRate(double rate) const;
    /** The whole line given away. */
    LineMoney asGift() const;
    /** A gift cancelled: the amount taken off goes, the rate's discount stays. */
    LineMoney giftCancelled() const;
    /**
     * The return line of quantity units of this line, of which returnedBefore (its bf1) went
     * back earlier: Number −quantity, Money by the line's price and surcharge, list price the
     * line's price. PaidIn, DiscountMoney and DiscountYHMoney are the line's share up to
     * returnedBefore + quantity less its share up to returnedBefore, so returns in parts add up
     * to the whole line exactly and the return of what is left takes exactly the rest.
     */
    LineMoney returnOf(double quantity, double returnedBefore = 0.0) const;

    /** Writes the money columns into the query's current row (edit; the caller posts). */
    void writeTo(Query &line) const;
};

/**
 * Everything a new line takes beside its dish and money: the bill and its desk, servicer and
 * guests, whose order it is and when. Every ordering rule is passed one.
 */
struct OrderLineContext
{
    QString oddNumbers;
    int waterNo = 0;
    QString startTime;
    QString deskNo; // SerialNumber
    QString deskName;
    QString servicerNo;
    QString servicerName;
    int guestNumber = 0;
    QString guestInfo;
    QString remarks; // "快餐外卖" on fast-food lines
    QString flag; // "点菜", "退菜", or the fast-food screen's mode label
    QString serviceMark; // "正常", "等叫", ...
    QString orderMachine; // null: this till ("001前台"); an ordering terminal its number
    QString orderName; // null: this till's cashier ("0001|张三"); a terminal its servicer
    int orderTimes = 1;
    QString orderTime; // "yyyy-mm-dd hh:mm:ss"
    QDateTime now = QDateTime::currentDateTime(); // sold-out day, serial day, set-meal key
    QString batch; // bs2: a terminal's order carries its batch, a screen's waits for the send
};

/** The bill globals (GstrBill...) as the bill of a new line; the order fields as declared. */
OrderLineContext CurrentLineContext();

/**
 * One new sale line (xsmx), OddNumbers .. bf3, as a writer appends it. Until set, texts are ""
 * and numbers 0, with nothing taken off (DiscountRate 100) and nothing sent (IsOrder 0): no
 * value of an earlier line comes along. Inside the struct the column Money hides the type,
 * hence ::Money.
 */
struct SaleLine
{
    QString OddNumbers;
    int WaterNo = 0;
    QString StartTime;
    QString CheckoutTime;
    QString SerialNumber; // desk number
    QString DeskName;
    QString ProductNo;
    QString BarCode;
    QString ProductName;
    QString ename;
    QString Unit;
    ::Money Price;
    double Number = 0.0;
    ::Money Money;
    QString Flavor;
    double DiscountRate = 100.0;
    ::Money DiscountMoney;
    ::Money DiscountYHMoney;
    ::Money AfterDiscountPrice;
    ::Money PaidIn;
    QString ServiceMark;
    QString PriceMode;
    QString IsDiscount;
    QString LargeClass;
    QString InClass;
    QString SmallClass;
    QString MemberNo;
    QString MemberCardCode;
    QString CashierNo;
    QString CashierName;
    QString ServicerNo;
    QString ServicerName;
    ::Money CostPrice;
    QString MachineNo;
    QString Flag;
    QString RetreatReason;
    double GuestNumber = 0.0;
    QString GuestInfo;
    QString MethodPayment;
    QString IsCommission;
    ::Money CommissionMoney;
    double IntegralMulti = 0.0;
    int Checkout = 0;
    QString KitchenPrinting;
    int KitchenPrintingTimes = 0;
    QString OrderMachine;
    QString OrderName;
    int IsOrder = 0;
    QString Remarks;
    QString OrderRemarks;
    int OrderTimes = 0;
    QString OrderTime;
    QString bs1; // set-meal mark
    QString bs2; // send batch
    QString bs3;
    double bf1 = 0.0; // quantity already returned
    ::Money bf2; // flavour surcharge per unit
    ::Money bf3; // list price

    /**
     * A line of an order: the context's bill, desk, servicer, guests, remarks, order fields and
     * batch, the till's cashier and machine as this thread sees them (and as the order's machine
     * and name when the context leaves them null); the dish and its money are set apart.
     */
    static SaleLine ordered(const OrderLineContext &context);
    /**
     * The dish columns from the query's current sp row (ProductNo .. KitchenPrinting, the
     * class, cost, commission and kitchen printer), PriceMode "售价". The money is set apart.
     */
    void setDish(const Query &sp);
    /** Price .. PaidIn, Number, bf2 and bf3 from the line's money. */
    void setMoney(const LineMoney &money);
};

/** A line discount rate is accepted from 1 to 100 percent. */
bool IsValidLineDiscountRate(double rate);
/**
 * A line reduction is accepted from 0 up to, not including, the line's current PaidIn. A
 * negative amount would raise the price, so it is refused too.
 */
bool IsValidLineReduction(const LineMoney &line, Money amount);
/** The line's amount taken off replaced by amount; the rate's discount stays. */
LineMoney LineWithReduction(const LineMoney &line, Money amount);
/**
 * Back to the list price bf3 ("执行原价"): no discount and no amount taken off, so the rate is
 * 100 again (a rate kept would come back with the next quantity change); the flavour surcharge
 * stays part of Money, as bf2 still holds it.
 */
LineMoney LineAtListPrice(const LineMoney &line);

/** The sums of a bill's open lines (Checkout 0); an empty bill sums to 0. */
struct BillTotals
{
    ::Money Money;
    ::Money PaidIn;
    double Number = 0.0;

    BillTotals &operator+=(const BillTotals &o);
    BillTotals &operator-=(const BillTotals &o);
};

/**
 * Sums the open lines of the bill; with a desk number only the lines of that desk
 * (RefreshMoneyAndPaidIn), without one every open line of the bill (RefreshMoneyAndpaidInNew).
 * Throws MoneyRangeError when a sum lies past the range of Money.
 */
BillTotals ReadBillTotals(Database db, const QString &oddNumbers,
                          const QString &serialNumber = QString());
/**
 * Throws MoneyRangeError when the bill's open lines sum past the range of Money: a rule that
 * has just written lines calls it in its transaction, which then rolls back. One aggregate on
 * the bill's index that reads no line back.
 */
void RequireBillWithinRange(Database db, const QString &oddNumbers);
/**
 * RequireBillWithinRange() after a line changed from before to after, only when its amounts
 * grew: a line made smaller takes no bill nearer the range, so one past it can be mended so.
 */
void RequireBillWithinRangeAfter(Database db, const QString &oddNumbers, const LineMoney &before,
                                 const LineMoney &after);

/** The four total labels of a bill screen, as text. */
struct BillTotalsText
{
    QString lblMoney; // "金额合计": RoundMoney(Money)
    QString lblPaidIn; // "实收合计": RoundMoney(PaidIn)
    QString lblDishesNum; // "数量合计": Number without decimals
    QString lblYHMoney; // "优惠合计": RoundMoney(Money - PaidIn)
};

/** Rounds with the till's money rule (xtcs.Accurate decimals, xtcs.CalculationMethod). */
Money RoundTillMoney(Money amount);
/** An amount as the till shows it: no trailing zeros ("26.4", "12"). */
QString MoneyText(Money amount);
/** A quantity or a rate as the till shows it: up to 15 significant digits, no trailing zeros. */
QString QuantityText(double number);
BillTotalsText FormatBillTotals(const BillTotals &totals);
