#pragma once

#include "memberlog.h"
#include "memberlookup.h"
#include "memberrecord.h"

#include <common/money/money.h>
#include <platform/db/database.h>

#include <QDateTime>
#include <QString>
#include <QVector>

#include <functional>
#include <optional>

class TTransferInfoService;

/** The operation a member was looked up for; each refuses other cards. */
enum class MemberUse { Query, Recharge, GiveBack, Refund, Loss, Unfreeze, Cancel, ChangeCard };

/**
 * Why the card may not be used for the operation, first failure first ("此卡已经禁用！", ...),
 * or an empty text.
 */
QString memberRefusal(MemberUse use, const MemberRecord &member);

/**
 * The box a lookup ends with: "" when a member was found, the cloud's message when it refused,
 * the prefix ("查询失败:" or "查询失败：") and the reply when the reply could not be read, the
 * till's own text when the cloud answered without a member or could not be reached.
 */
QString lookupFailureText(const MemberLookup &lookup, const QString &unreadablePrefix);

/** Empties every member global, the card password and GstrVipQueryResult included. */
void clearMemberGlobals();

/**
 * A number or card number typed or swiped: refused (the text to show) when it holds blanks or
 * control characters inside or is longer than maxLength; "" when it may go to the cloud.
 */
QString memberNumberRefusal(const QString &text, int maxLength = 32);

/** How a member operation ended. */
struct MemberOperationResult
{
    enum class Status {
        Done, // booked at the cloud and logged; message is the completion text
        Refused, // nothing sent: bad input or a card that may not be used
        CloudRefused, // the cloud said no: nothing changed
        Unknown, // the answer never came: the card may have been booked
        LogFailed, // booked at the cloud, but the log row could not be written
    };

    Status status = Status::Refused;
    QString message;
    QVector<qint64> logKeys; // czjl.zj of the rows written, in row order

    bool done() const { return status == Status::Done; }
    /** The keys as the print service takes them: "12" or "12,13". */
    QString slipKeys() const;
};

/** The amounts of a recharge, read from the recharge form's boxes. */
struct RechargeAmounts
{
    Money recharge;
    bool giftChosen = false;
    Money gift;

    /** What the balance becomes: recharge and, when chosen, the gift. */
    Money total() const { return recharge + (giftChosen ? gift : Money()); }
};

/**
 * The recharge, give-back, refund, state and card-change operations of the member forms: each
 * books at the cloud first, then appends its row to the member log `czjl` (memberlog.h). The
 * member is always the one the form shows (its record from the lookup), never the text left in
 * a search box. A form keeps one object for its lifetime, so a recharge whose answer was lost
 * is settled before it can be sent again.
 */
class MemberOperations
{
public:
    MemberOperations(TTransferInfoService &client, Database db);

    // --- Input -----------------------------------------------------------------------------

    /** Recharge and gift texts (empty counts 0); "请输入充值金额！" unless one is above 0. */
    static std::optional<RechargeAmounts> readRecharge(const QString &rechargeText,
                                                       bool giftChosen, const QString &giftText,
                                                       QString *refusal);
    /** Whole points above 0 ("请输入扣除积分数"); more than the card holds: "积分不够!". */
    static std::optional<int> readGiveBack(const QString &pointsText, double cardPoints,
                                           QString *refusal);
    /** An amount above 0 ("请输入退款金额！") and not above the balance. */
    static std::optional<Money> readRefund(const QString &amountText, Money balance,
                                           QString *refusal);

    // --- Operations ------------------------------------------------------------------------

    /**
     * One vipMemberRechargeAndDonate call: "充值" without a gift, "赠送" carrying both amounts
     * with a gift; then the "充值" and "赠送" rows in one transaction. An answer that never
     * came leaves the booking pending (Unknown): it is settled by the card's balance before
     * anything is sent again (settlePendingBooking).
     */
    MemberOperationResult recharge(const MemberRecord &member, const RechargeAmounts &amounts);
    /**
     * A member looked up again while a recharge, refund or give-back of theirs is pending: when the
     * balance moved by it its rows are written (Done with "上次…已经完成"), when it did not the
     * pending booking is dropped (Refused with the text that it was not booked); nullopt when
     * nothing was pending for the member.
     */
    std::optional<MemberOperationResult> settlePendingBooking(const MemberRecord &fresh);
    bool bookingPending() const { return m_pending.has_value(); }

    /** Refund and give-back, pending like a recharge when their answer never came. */
    MemberOperationResult refund(const MemberRecord &member, Money amount);
    MemberOperationResult giveBack(const MemberRecord &member, int points);
    /** Loss report, unfreeze or cancellation (lossCardNo with "挂失", "解挂", "注销"). */
    MemberOperationResult changeState(MemberUse use, const MemberRecord &member);
    /** Whether no member holds the card (the query answers "result" "1"); why not in error. */
    bool cardIsFree(const QString &cardNo, QString *error = nullptr);
    MemberOperationResult changeCard(const MemberRecord &member, const QString &newCardNo);

    /** The log writes' clock (tests fix it). */
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

private:
    /** A recharge, refund or give-back whose answer never came. */
    struct PendingBooking
    {
        MemberUse use = MemberUse::Recharge;
        MemberRecord member; // as it was shown: its balance is the balance before
        RechargeAmounts amounts;
        Money refund;
        int points = 0; // a give-back's points taken off

        /** How the card moves: its money, or for a give-back its points. */
        Money change() const;
        Money balance(const MemberRecord &record) const;
        QString word() const;
    };

    MemberOperationResult logAfterBooking(const QVector<MemberLogEntry> &entries,
                                          const QString &doneText, const QString &what);
    MemberOperationResult logBooking(const PendingBooking &booking, const QString &doneText);
    /** Before anything is sent: settles a pending booking; a result when nothing may be sent,
     *  else the balance now on the card in balanceNow. */
    std::optional<MemberOperationResult> settleBeforeSending(const MemberRecord &member,
                                                             Money *balanceNow);
    MemberOperationResult unknown(const PendingBooking &booking, const QString &why);

    TTransferInfoService &m_client;
    Database m_db;
    std::optional<PendingBooking> m_pending;
    std::optional<double> m_freshPoints; // the card's points read while settling
    std::function<QDateTime()> m_clock = [] { return QDateTime::currentDateTime(); };
};
