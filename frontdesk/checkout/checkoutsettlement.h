#pragma once

#include "checkoutmoney.h"

#include <frontdesk/printing/printoutcome.h>

#include <QDateTime>
#include <QString>
#include <QVector>

/** Texts of the settlement's refusals and of the payment rows it writes. */
namespace SettlementText {
extern const QString payFlag;        // "付款"
extern const QString changeFlag;     // "找零"
extern const QString singleLineFlag; // "单品结账": rows the paid sums leave out
extern const QString chooseMethod;   // "请选择付款方式！"
extern const QString enterAmount;    // "请先输入付款金额！"
extern const QString shortfall;      // "付款金额不足!"
extern const QString amountTooLarge; // "付款金额过大，无法完成！"
/** Ours: member-card payments wait for the cloud booking journal. */
extern const QString memberNotYet;
/** Ours: nothing open on the bill, e.g. another till settled it meanwhile. */
extern const QString nothingOpen;
/** Ours: the till's stock room has no stock column. */
extern const QString unknownWarehouse;
/** Ours: the desk row is missing. */
extern const QString unknownDesk;
} // namespace SettlementText

/** One payment handed to the settlement, added to the bill's provisional rows. */
struct CheckoutPayment
{
    QString method;
    double amount = 0.0;
};

/** The store and till settings a dine-in settlement reads. */
struct SettlementSettings
{
    bool mustPayInFull = false;  // xtcs.CheckInputAmount
    bool clearDesk = false;      // xtcs.IsClearDesk: free the desk at once
    bool warehouses = false;     // xtcs.IsWarehouses
    QString warehouse;           // gzz.OutboundWarehouse; empty means "01"
    bool printSlip = true;       // "打印付款单"
    int slipFormat = 0;          // sn.ini jzdgs
    int slipCopies = 1;          // xtcs.ReceiptNumber
    QString cashierNo;
    QString cashierName;
    QString machineNo;

    /** From GrecSystemInfo, GintJzdgs and GintXtcsReceiptNumber. */
    static SettlementSettings fromGlobals();
};

/** What a dine-in settlement did, or why it did nothing. */
struct SettlementResult
{
    QString refusal; // empty when settled
    bool settled() const { return refusal.isEmpty(); }

    double due = 0.0;         // rounded amount to collect
    double paid = 0.0;        // this settlement's payments
    double change = 0.0;      // change handed out (positive)
    QString methodList;       // "method;" per confirmed row
    int deskFlag = 0;         // DeskState::Free or DeskState::Paid
    QString deskStatus;       // "空闲" or "结账"
    RoundingBooking rounding; // for the cancel's undo
    int linesClosed = 0;
    PrintOutcome slip;
    QString pnlBeforeBill;    // "上笔[desk号桌] 付款:paid 找零:change"
};

/**
 * The dine-in settlement ("结账确认"): in one transaction on Database::main() it books the
 * rounding difference, adds the given payments to the bill's provisional rows (merged per
 * method), closes the gap to the amount due with a last payment or a change row in the chosen
 * method, confirms the provisional rows, lowers stock (sp.Stock and the till's stock-room
 * column), closes the desk's open lines of the bill, frees the desk or marks it paid, and queues
 * the payment slip. A refusal or a StorageError leaves nothing of the bill changed.
 *
 * Only this settlement's provisional rows are set against the open lines, so a bill reopened
 * after a checkout is settled for what is still unpaid. Member-card payments are refused until
 * their cloud booking is journaled.
 */
class CheckoutSettlement
{
public:
    explicit CheckoutSettlement(SettlementSettings settings = SettlementSettings::fromGlobals());

    /**
     * Settles the open lines of bill oddNumbers at desk serialNumber. method is the selected
     * method for a closing payment or change row; empty means the last given payment's.
     * Throws StorageError after rolling back.
     */
    SettlementResult settleDineIn(const QString &oddNumbers, const QString &serialNumber,
                                  const QVector<CheckoutPayment> &payments,
                                  const QString &method = QString(),
                                  const QDateTime &now = QDateTime::currentDateTime());

    /** True for a member-card or points-to-cash method, or a row carrying a card number. */
    static bool isMemberPayment(const QString &method, const QString &memberCardNo = QString());
    /** The stock-room column for a code ("kc01" .. "kc04"); empty when there is none. */
    static QString warehouseColumn(const QString &code);

private:
    SettlementSettings m_settings;
};
