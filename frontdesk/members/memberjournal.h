#pragma once

#include "memberbookings.h"
#include "memberlog.h"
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

/** What a member call came to: yes, no, or no answer to go by ("{}" or a broken page may come
 *  after the cloud did it). */
enum class MemberCallVerdict { Accepted, Refused, Unknown };
MemberCallVerdict memberCallVerdict(const CloudCallResult &call);
/** Why a call has no answer to go by, for the cashier. */
QString memberCallUnknownText(const CloudCallResult &call);

/** One member-form operation as journaled in `hyjz` (a row without a bill). */
struct MemberJournalRow
{
    qint64 zj = 0;
    QString vipNo;
    QString cardNo;
    QString operate; // the first log row's word: "充值", "赠送", "返还", "退款", "挂失", ...
    QString newCardNo; // card change: the new card; card issue: the card issued
    QString vipName;
    QString typeName;
    Money moneyChange; // how the balance moves
    double pointsChange = 0; // how the points move (give-back)
    Money checkBalance; // the balance (points for a give-back) just before the call
    QVector<MemberLogEntry> rows; // what czjl gets once the cloud booked it
    MemberBooking::State state = MemberBooking::State::Pending;
    QString createTime;
    QString callTime;
    QString machineNo;
    QString message;
    bool forManager = false; // the balance cannot decide it: a manager writes it off

    bool movesPoints() const;
    bool movesMoney() const;
};

/**
 * The journal of the member forms' cloud operations (recharge, give-back, refund, loss report,
 * unfreeze, cancellation, card change, card issue). The row is written in its own statement
 * before the cloud is called; the member log rows follow in one transaction with the row's
 * end once the cloud said yes. An operation whose answer never came, or a till that died
 * between the answer and the log, leaves the row open: it is settled by the card's balance or
 * state (after the quiet period in which the cloud may still apply it, and two reads that
 * agree) before anything else is sent for that member, and at start-up.
 */
class MemberJournal
{
public:
    MemberJournal(TTransferInfoService &client, Database db);

    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    /** Writes the open row before the call; sets row.zj. Throws StorageError. */
    void open(MemberJournalRow &row);
    /**
     * The cloud booked it: the log rows and the row's end in one transaction; their keys. With
     * the card's balance after it, the rows of an operation that moves money log the balances
     * that lead there (after = before + amount), whatever the balance was at the lookup.
     */
    QVector<qint64> booked(const MemberJournalRow &row,
                           std::optional<Money> cardAfter = std::nullopt);
    /** The cloud refused it. */
    void refused(const MemberJournalRow &row, const QString &message);
    /** Its answer never came. */
    void unknown(const MemberJournalRow &row, const QString &message);

    /** Open rows: of one member, or of every member when vipNo is empty; this till's only
     *  when thisTill. */
    QVector<MemberJournalRow> openRows(const QString &vipNo, bool thisTill = false);

    /** What settling an open row found. */
    struct Outcome
    {
        enum class Kind { Booked, NotBooked, Unknown } kind = Kind::Unknown;
        QString text; // Unknown: why it cannot be decided yet
        bool undecidable = false; // Unknown: the card moved otherwise as well; it never can be
        QVector<qint64> logKeys; // Booked: the log rows written now
        bool freshRead = false;
        MemberRecord fresh; // the member as read while settling
    };
    /** Settles one open row by the member's balance or state; writes its log when booked. One
     *  that the balance can no longer decide goes to a manager and stays open till written off
     *  (MemberBookings::writeOffGiveBacks). */
    Outcome settle(const MemberJournalRow &row);

    /**
     * At start-up: settles this till's open rows; "" when none is left, else one line a row
     * still open (member, operation, what is known).
     */
    QString settleLeftovers();

    /** How an open row is named to the cashier: "充值", "赠送", "换卡", ... */
    static QString word(const MemberJournalRow &row);

private:
    TTransferInfoService &m_client;
    Database m_db;
    std::function<QDateTime()> m_clock = [] { return QDateTime::currentDateTime(); };
};
