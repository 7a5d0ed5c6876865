#pragma once

#include "memberjournal.h"
#include "memberlog.h"
#include "memberlookup.h"
#include "memberrecord.h"

#include <platform/db/database.h>
#include <platform/money/money.h>

#include <QDateTime>
#include <QString>
#include <QVector>

#include <functional>
#include <optional>

class TTransferInfoService;
struct CloudCallResult;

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
        Unknown, // no answer to go by (none, late, a fault, unreadable): it may be booked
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
 * is journaled (memberjournal.h) before the cloud is called, then its rows are appended to the
 * member log `czjl` (memberlog.h) with the journal row's end. The member is always the one the
 * form shows (its record from the lookup), never the text left in a search box. An operation
 * whose answer was lost or cannot be read, or whose till died before its log, is settled by
 * the card's balance or state before anything else is sent for that member; one that moves
 * the balance also waits for the member's card charges whose answer never came.
 */
class MemberOperations
{
public:
    MemberOperations(TTransferInfoService &client, Database db);

    // --- Input -----------------------------------------------------------------------------

    /** Recharge and gift texts (empty counts 0); "请输入充值金额！" unless one is above 0. */
    static std::optional<RechargeAmounts> readRecharge(const QString &rechargeText, bool giftChosen,
                                                       const QString &giftText, QString *refusal);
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
     * came leaves the operation open (Unknown): it is settled by the card's balance before
     * anything is sent again for the member.
     */
    MemberOperationResult recharge(const MemberRecord &member, const RechargeAmounts &amounts);
    /**
     * A member looked up again while an operation of theirs is open: when the card shows it
     * done its rows are written (Done with "上次…已经完成"), when not it is closed (Refused with
     * the text that it can be done again), when it cannot be told yet Unknown; nullopt when
     * nothing was open for the member.
     */
    std::optional<MemberOperationResult> settlePendingBooking(const MemberRecord &fresh);
    /** Whether an operation of this till is open in the journal. */
    bool bookingPending() const;

    /** Refund and give-back, open like a recharge when their answer never came. */
    MemberOperationResult refund(const MemberRecord &member, Money amount);
    MemberOperationResult giveBack(const MemberRecord &member, int points);
    /** Loss report, unfreeze or cancellation (lossCardNo with "挂失", "解挂", "注销"). */
    MemberOperationResult changeState(MemberUse use, const MemberRecord &member);
    /** Whether no member holds the card (the query answers "result" "1"); why not in error. */
    bool cardIsFree(const QString &cardNo, QString *error = nullptr);
    MemberOperationResult changeCard(const MemberRecord &member, const QString &newCardNo);

    /** The journal's and the log's clock (tests move it). */
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    /** Called with "answered" between the cloud's answer and the log (a crash test's hook). */
    void setStepObserver(std::function<void(const char *)> observer)
    {
        m_step = std::move(observer);
    }

private:
    MemberJournalRow journalRow(const MemberRecord &member, const QString &operate,
                                const QVector<MemberLogEntry> &rows) const;
    /** Journals the row, sends it and ends it by the answer. */
    MemberOperationResult call(MemberJournalRow row, const std::function<CloudCallResult()> &send,
                               const QString &doneText, const QString &failedText,
                               const QString &what);
    /** Settles the member's open operations; a result when nothing may be sent now. */
    std::optional<MemberOperationResult> settleOpen(const QString &vipNo, MemberRecord *fresh);
    /**
     * As settleOpen, and for an operation that moves the balance also the member's card
     * charges whose answer never came (memberbookings.h); else the member with the card as it
     * is now in current.
     */
    std::optional<MemberOperationResult> settleBeforeSending(const MemberRecord &member,
                                                             MemberRecord *current,
                                                             bool movesBalance = false);
    /** The member's card as the cloud has it now; nothing when it cannot tell. */
    std::optional<MemberRecord> cardNow(const QString &vipNo);
    void step(const char *name)
    {
        if (m_step)
            m_step(name);
    }

    TTransferInfoService &m_client;
    Database m_db;
    std::function<QDateTime()> m_clock = [] { return QDateTime::currentDateTime(); };
    std::function<void(const char *)> m_step;
};
