#pragma once

#include "checkoutbill.h"
#include "checkoutmoney.h"

#include <frontdesk/printing/printoutcome.h>

#include <platform/db/database.h>

#include <QDateTime>
#include <QString>
#include <QVector>

#include <functional>

class PaymentEntry;
struct PaymentRow;

/** Texts of the settlement's refusals. */
namespace SettlementText {
extern const QString confirm; // "确定要结账吗?"
extern const QString enterAmount; // "请先输入付款金额！"
extern const QString shortfall; // "付款金额不足!"
extern const QString typedTooLarge; // "输入的金额过大!"
extern const QString invoiceMark; // "(发票已开)"
/** Ours: member-card payments need the cloud booking, which this till cannot reach. */
extern const QString memberNotYet;
/** Ours: nothing open on the bill, e.g. another till settled it meanwhile. */
extern const QString nothingOpen;
/** Ours: the till's stock room has no stock column. */
extern const QString unknownWarehouse;
/** Ours: the desk row is missing. */
extern const QString unknownDesk;
extern const QString debtMethod; // "欠款": the method of a signed bill's debt row
extern const QString paidEnough; // "付款金额已经足够，不需再签单结账！"
/** Ours: the bill's lines sum past the largest amount the till holds. */
extern const QString pastRange; // "此单金额超出范围，无法结账！"
} // namespace SettlementText

/** The store and till settings a settlement reads. */
struct SettlementSettings
{
    bool mustPayInFull = false; // xtcs.CheckInputAmount
    bool clearDesk = false; // xtcs.IsClearDesk: free the desk at once (dine-in)
    bool warehouses = false; // xtcs.IsWarehouses
    QString warehouse; // the till's stock room; empty means "01"
    bool printSlip = true; // "打印付款单"
    int slipFormat = 0; // sn.ini jzdgs (dine-in payment slip)
    int slipCopies = 1; // xtcs.ReceiptNumber
    QString cashierNo;
    QString cashierName;
    QString machineNo;
    // Fast food
    bool invoice = false; // "发票已开"
    bool kitchenPrint = false; // xtcs.IsKitchenPrint: tickets at checkout
    int kitchenMode = 0; // xtcs.KitchenMode
    QString accountPrinter; // gzz account printer for the receipt
    std::function<bool(const QString &)> printerInstalled;

    /**
     * From the globals of the screen's kind. Fast food with stock rooms on and no room set
     * stores "01" back into GstrGzzOutboundWarehouse; its receipts go to the account printer
     * when printers.ini or CUPS knows it.
     */
    static SettlementSettings fromGlobals(CheckoutKind kind);
};

/**
 * The cloud side of member-card payments (MemberBookings; MemberBookingStepsFor() below). book()
 * books the bill's provisional member rows that are not booked yet and answers "" or the text to
 * show; it runs after every check and before the settlement's transaction. settle() runs inside
 * that transaction (member log, bookings marked settled). Without them a bill with a member-card
 * row is refused.
 */
struct MemberBookingSteps
{
    std::function<QString(Database, const QString &oddNumbers)> book;
    std::function<void(Database, const QString &oddNumbers, const QDateTime &at)> settle;
    /** After a settlement: card charges taken off a bill meanwhile are decided and given back
     *  once the cloud can no longer apply them. Optional; never undoes the settlement. */
    std::function<void(Database)> afterSettled;
};

class TTransferInfoService;
/** The steps through MemberBookings with the screen's cloud client; clock, when given, is the
 *  one MemberBookings measures the quiet period after a lost answer with (tests move it). */
MemberBookingSteps MemberBookingStepsFor(TTransferInfoService &client,
                                         std::function<QDateTime()> clock = {});

/** The fast-food sale in hand as the settlement needs it. */
struct FastFoodSale
{
    QString serial; // txtrls: the sale's daily serial
    int waterNo = 0; // GintFastBillWaterNo
};

/** What a settlement did, or why it did nothing. */
struct SettlementResult
{
    QString refusal; // empty when settled
    bool settled() const { return refusal.isEmpty(); }

    Money due; // rounded amount to collect
    Money paid; // this settlement's payments
    Money change; // change handed out (positive)
    QString methodList; // "method;" per confirmed row
    RoundingBooking rounding;
    int linesClosed = 0;
    PrintOutcome slip; // payment slip (dine-in) or the receipts (fast food)

    // Dine-in
    int deskFlag = 0; // DeskState::Free or DeskState::Paid
    QString deskStatus; // "空闲" or "结账"
    QString pnlBeforeBill; // "上笔[desk号桌] 付款:paid 找零:change"

    // Fast food
    QString serial; // the sale's serial after the day's check
    int nextWaterNo = 0;
    QString nextOddNumbers; // "0000" + machine + next water number
    QString nextSerial; // the next sale's serial
    bool nextBillEmpty = false; // no line stands on the next number yet
    QString labfk; // "上笔 付款:paid 找零:change"
};

/**
 * "结账确认" of both checkout screens. The typed amount goes in as a payment first (it stays
 * even when the settlement is refused); every refusal is decided before a member card is
 * booked; then one transaction closes the gap to the amount due with a last payment or a change
 * row, confirms the bill's provisional payment rows, logs the member bookings, lowers stock,
 * closes the lines and, dine-in, frees the desk or marks it paid, and queues the slips and,
 * fast food, the kitchen tickets and the next bill number. A refusal or a StorageError leaves
 * the bill as it was except for its provisional payment rows (after a StorageError without the
 * typed amount, which the screen then keeps); the bookings made stay booked and are not booked
 * again when the cashier tries once more.
 *
 * Only what the settlement confirms is set against the open lines, so a desk reopened after a
 * checkout is settled for what is still unpaid.
 *
 * Dine-in, the transaction first claims the desk for this till (zzgl.Conflict, as the table
 * rules claim it), which also holds the desk row until the commit: a desk another till holds is
 * refused with DispatchRules::lockedByOtherTill, whether or not the form claimed it first.
 */
class CheckoutSettlement
{
public:
    explicit CheckoutSettlement(CheckoutBill bill, SettlementSettings settings);

    void setMemberBookings(MemberBookingSteps steps) { m_bookings = std::move(steps); }
    /**
     * Signs the bill to a credit customer (kh.khNames): inside the settlement's transaction
     * what is left to pay becomes a debt row ("欠款", the customer's name), which the
     * settlement confirms; refused with paidEnough when nothing is left.
     */
    void setSigning(const QString &customer) { m_signing = customer.trimmed(); }
    /** Called at named steps ("checked", "booked", "lines", "desk", "commit"); tests only. */
    void setStepObserver(std::function<void(const char *)> observer)
    {
        m_observer = std::move(observer);
    }

    /**
     * Settles the open lines. method is the selected method for the typed amount and for a
     * closing payment or change row; a member card's method is refused with
     * PaymentText::cardOnMemberPage when either would be written in it. A bill whose sums lie
     * past the range of Money is refused with pastRange. Throws StorageError after rolling
     * back.
     */
    SettlementResult settle(const QString &method, const QString &typedAmount,
                            const FastFoodSale &sale = FastFoodSale(),
                            const QDateTime &now = QDateTime::currentDateTime());

    /** Why the typed amount is refused before the cashier is asked (no amount, too large), or
     *  "". */
    QString typedAmountRefusal(const QString &typedAmount) const;

    /** Whether a payment row takes money or points from a member card. */
    static bool isMemberPayment(const QString &method, const QString &memberNo,
                                const QString &cardNo);
    /** The stock-room column for a code ("kc01" .. "kc04"); empty when there is none. */
    static QString warehouseColumn(const QString &code);

private:
    struct OpenBill;
    struct LineTexts;

    /** With cardsFound, settles a bill without card payments to book; on finding one it sets
     *  *cardsFound and leaves the bill as it was. Without, books the cards first. */
    SettlementResult settleOnce(const QString &method, const QString &typedAmount,
                                const FastFoodSale &sale, const QDateTime &now,
                                bool &typedTakenBack, bool *cardsFound);
    // The steps of settleOnce(), in order; a QString answer is "" or the refusal.
    QString inputRefusal(const QString &typedAmount, Money typed, const QString &chosen,
                         QString *stockColumn) const;
    bool hasMemberPayments(Database db) const;
    /** A provisional row among them takes money or points from a member card. */
    static bool anyCardPayment(const QVector<PaymentRow> &payments);
    QString memberRefusal(Database db, const PaymentEntry &entry, const QString &chosen) const;
    /** Claims the desk and leaves it settled (the flags into result), as a change whose count
     *  is read after the next statement (claimRefusal). */
    LaterCount claimDesk(Database db, const QString &time, SettlementResult &result) const;
    /** "" when the claim took the desk, else the refusal. */
    QString claimRefusal(Database db, const LaterCount &claimed) const;
    /** The open lines' figures; with payments, every payment row of the bill in key order. */
    OpenBill readOpenBill(Database db, QVector<PaymentRow> *payments = nullptr) const;
    /** Fast food: the sale's daily serial (into result); answers the day's highest. */
    QString takeDailySerial(Database db, const FastFoodSale &sale, const QDateTime &now,
                            SettlementResult &result) const;
    /** The debt row of a signed bill and the row that closes the gap to the amount due. */
    QString writeClosingRows(Database db, PaymentEntry &entry, const QString &chosen,
                             const QString &time, const QString &startTime,
                             SettlementResult &result, QVector<PaymentRow> &payments) const;
    LineTexts sumPayments(const QVector<PaymentRow> &payments, SettlementResult &result) const;
    /** Confirms the bill's provisional rows (anyOpen: there are some) and, fast food, queues
     *  the kitchen tickets and the check-off list. */
    void confirmPayments(Database db, const QString &time, const QString &startTime,
                         const QString &invoice, bool anyOpen) const;
    /** Closes the open lines; their count is there by the commit. */
    LaterCount closeDineIn(Database db, const OpenBill &bill, const QString &time, LineTexts &texts,
                           SettlementResult &result) const;
    void closeFastFood(Database db, const QString &time, const LineTexts &texts,
                       const FastFoodSale &sale, const QString &dayHighest,
                       SettlementResult &result) const;
    void summarize(SettlementResult &result) const;
    void step(const char *name) const;

    CheckoutBill m_bill;
    SettlementSettings m_settings;
    MemberBookingSteps m_bookings;
    QString m_signing;
    std::function<void(const char *)> m_observer;
};
