#pragma once

#include "checkoutbill.h"
#include "checkoutmoney.h"
#include "newpaymentrow.h"

#include <platform/db/database.h>
#include <platform/db/dbrows.h>

#include <QDateTime>
#include <QString>
#include <QVector>

/** Texts of the payment page. */
namespace PaymentText {
extern const QString payFlag; // "付款"
extern const QString changeFlag; // "找零"
extern const QString partPayFlag; // "部分付款": a partial payment confirmed earlier
extern const QString singleLineFlag; // "单品结账": rows the paid sums leave out
extern const QString chooseMethod; // "请选择付款方式！"
extern const QString tooLargeFastFood; // "付款金额过大!"
extern const QString tooLargeDineIn; // "付款金额过大，无法完成！"
/** Ours: a typed text that is no amount ("NaN", "0x10"). */
extern const QString notAnAmount; // "付款金额有误，请重新输入！"
extern const QString confirmedRow; // "已经结算项目，不能清除！"
extern const QString confirmDelete; // "确定清除该付款方式吗?"
extern const QString changeCaption; // "找零"
extern const QString owedCaption; // "欠款"
/** Ours: a member-card payment already taken from the card stays until it is given back. */
extern const QString bookedRow;
/** Ours: the question before a card payment whose charge has no answer yet leaves the bill. */
extern const QString confirmTakeOffUnknown;
/** Ours: a member card's method used with no card read: a typed amount, the rest or the
 *  change of a settlement, a debt or a delivery paid in it. */
extern const QString cardOnMemberPage;
} // namespace PaymentText

/** Who writes payment rows: the fast-food screen uses the cashier globals, dine-in the login. */
struct PaymentCashier
{
    QString cashierNo;
    QString cashierName;
    QString machineNo;

    static PaymentCashier fromGlobals(CheckoutKind kind);
};

/** One payment row of fkd as the payment list shows it. */
struct PaymentRow
{
    qint64 zj = 0;
    QString method;
    Money amount;
    int checkout = 0;
    QString flag;
    QString memberNo;
    double memberDiscount = 1.0;
    QString cardNo; // read by allRows() only
    QString customer; // read by allRows() only
};

/** A payment row (fkd) from a read whose first seven columns are zj, PaymentMethod,
 *  PaymentMoney, Checkout, Flag, MemberNo, MemberDiscount. */
PaymentRow PaymentRowOf(const DbRows &q);

/** What the payment page shows after a refresh. */
struct PaymentSummary
{
    Money due; // "应收金额": rounded sum of Money
    Money toCollect; // "实收金额": rounded sum of PaidIn
    double dishCount = 0.0; // sum of Number
    Money paid; // "已付"
    /** paid − toCollect: "找零" when ≥ 0, else "欠款"; the box shows its rounded magnitude. */
    Money difference;
    QString differenceCaption() const;
    Money differenceShown() const;
};

/**
 * The payment rows (fkd) of a bill on a checkout screen: provisional rows (Checkout 0) are
 * added per method, merged, deleted, and dropped when the screen closes without settling.
 * The 21-value row of the dine-in screen carries the desk's guest, member and start time; the
 * 18-value row of the fast-food screen does not.
 */
class PaymentEntry
{
public:
    explicit PaymentEntry(CheckoutBill bill, PaymentCashier cashier = PaymentCashier());

    const CheckoutBill &bill() const { return m_bill; }

    /**
     * A method whose money or points come off a member card (MemberBookings::isCardMethod): only
     * the member page writes it, after the card was read; as a typed amount or a closing row it
     * would be card money no card paid.
     */
    static bool isCardMethod(const QString &method);

    /** A typed amount, or why the box does not take it. */
    struct TypedAmount
    {
        Money amount;
        QString refusal; // notAnAmount, or the box's too-large text for a number past the range
    };
    /**
     * The amount as the screen reads its box: full-width digits, point and signs (as Chinese
     * input methods give them) read as their plain forms; an empty text is 0. Fast food reads
     * an over-long text (more than seven characters) as 0 and refuses it with its too-large
     * text, so that it is never dropped unseen. A text that is no number is refused with
     * notAnAmount, a number past what any box takes (99,999,999.99) with the box's too-large
     * text.
     */
    TypedAmount readTyped(const QString &text) const;
    /** readTyped()'s amount: 0 for a refused text. */
    Money typedAmount(const QString &text) const { return readTyped(text).amount; }

    /**
     * Adds the typed amount in the method as a provisional payment, merged into the bill's
     * provisional row of the same method when there is one. Returns "" when added or when
     * there is nothing to add (amount 0; fast food also while the amount to collect is
     * negative), else the refusal (readTyped()'s first; cardOnMemberPage for a card's method);
     * a refusal writes nothing. Throws StorageError.
     */
    QString addPayment(Database db, const QString &method, const QString &amountText);

    /** Why the row may not be deleted, or "" (ask "确定清除该付款方式吗?" then). */
    QString deleteRefusal(Database db, qint64 zj) const;
    /** What to ask before deleting the row: confirmDelete, or confirmTakeOffUnknown. */
    QString deleteQuestion(Database db, qint64 zj) const;
    /**
     * Deletes a provisional row; a member payment that discounted the bill's lines gives the
     * discount back to exactly the lines that got it, in the same transaction. Returns the
     * refusal of deleteRefusal, or "". Throws StorageError.
     */
    QString deletePayment(Database db, qint64 zj);

    /** The rows the payment list shows, in order. */
    QVector<PaymentRow> rows(Database db) const;
    /** The totals, the paid sum and the change or amount owed. Reads only. */
    PaymentSummary summary(Database db) const;
    /** The paid sum the screen counts: what is entered now (and, dine-in, partial payments
     *  confirmed earlier); earlier settlements of a reopened desk do not count. */
    Money paidSum(Database db) const;
    /** paidSum() and the number of provisional rows (Checkout 0), in one read. */
    struct PaidSoFar
    {
        Money paid;
        int provisionalRows = 0;
    };
    PaidSoFar paidSoFar(Database db) const;
    /** paidSoFar() of rows read by allRows(), with rows written since added by the caller. */
    PaidSoFar paidSoFar(const QVector<PaymentRow> &rows) const;
    /** Every payment row of the bill, provisional or confirmed, in key order, in one read. */
    QVector<PaymentRow> allRows(Database db) const;
    /** The columns allRows() reads, in its order, each after prefix (a table alias and dot,
     *  or ""); allRowOf() makes a row of them when they lead a read. */
    static QString allRowsColumns(const QString &prefix);
    /** How many columns allRowsColumns() names. */
    static int allRowsColumnCount();
    static PaymentRow allRowOf(const DbRows &q);

    /**
     * Takes the excess of the member-card payments over what is left after a whole-bill
     * adjustment off those payments, in row order. Throws StorageError.
     */
    void trimMemberPayments(Database db, Money excess);

    /** Drops the provisional rows, as the screen closes without settling; a card payment
     *  already taken from the card stays until it is settled or given back. */
    void dropProvisional(Database db);

    /**
     * Appends an 18-value row: a closing payment or change row of a settlement (time given)
     * or a fast-food payment (time empty). startTime is the desk's (dine-in) or empty.
     */
    qint64 appendShortRow(Database db, const QString &method, Money amount, const QString &flag,
                          const QString &paymentTime, const QString &startTime);
    /** A provisional row of this bill and cashier. */
    NewPaymentRow newRow(const QString &method, Money amount, const QString &flag) const;

private:
    QString tooLargeRefusal(Money amount) const;

    CheckoutBill m_bill;
    PaymentCashier m_cashier;
};
