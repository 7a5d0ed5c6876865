#pragma once

#include <platform/db/database.h>
#include <platform/money/money.h>

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <optional>

class TTransferInfoService;
struct MemberRecord;

/** One member-card payment row (fkd) as booked with the cloud: a row of the journal `hyjz`. */
struct MemberBooking
{
    enum class State {
        Pending = 0, // the booking call went out and its answer never came
        Booked = 1,
        NotBooked = 2, // refused, or found not booked by the card's balance
        ReversePending = 3, // the give-back call went out and its answer never came
        Reversed = 4,
    };

    qint64 zj = 0;
    qint64 paymentZj = 0; // fkd.zj
    QString oddNumbers;
    QString vipNo;
    QString cardNo;
    QString method; // fkd.PaymentMethod
    QString operate; // "消费" or "积分抵现"
    Money money; // fkd.PaymentMoney
    double integral = 0; // fkd.MemberIntegral: minus the points of a points-to-cash row
    QString sentMoney; // what vipConsume was given
    QString sentIntegral;
    State state = State::Pending;
    bool settled = false;
    Money beforeMoney;
    double beforeCredits = 0;
    Money afterMoney;
    double afterCredits = 0;
    // The moved balance as read just before the call in flight: yuan, or points for points to
    // cash, both to the ten-thousandth so that a balance is compared exactly.
    Money checkBalance;
    QString vipName;
    QString typeName;
    QString machineNo;
    QString operatorName;
    QString createTime;
    QString bookTime;
    QString settleTime;
    QString reverseTime;
    QString message; // the cloud's last word on it
    QString callTime; // the last call to the cloud went out, "yyyy-MM-dd hh:mm:ss.zzz"
    QString unknownSince; // its answer was given up, or empty
    bool giveBack = false; // a settled booking a checkout reversal owes back to the card
    // Taken off its bill while its outcome was unknown: whatever the cloud charged goes back.
    bool takenOff = false;
    // Taken off, and the balance moved by something else as well: only a manager can settle it.
    bool forManager = false;

    bool pointsToCash() const;
    /** What the booking moves: the card's money, or its points for points to cash. */
    Money delta() const;
    /** Booked, or possibly booked: the card may have been charged. */
    bool mayBeBooked() const;
};

/**
 * Books the settlement's member-card payments with the cloud member service, which cannot take
 * part in the local transaction. Each booking is journaled in `hyjz` before the cloud is
 * called, so no payment is ever booked twice or lost: an answer that never came is settled by
 * the card's balance before the payment may be sent again, and bookings that the settlement
 * did not finish are found at the next start.
 *
 *     MemberBookings bookings(client);
 *     const QString refusal = bookings.bookBill(db, bill);   // before the transaction
 *     if (!refusal.isEmpty()) { show(refusal); return; }
 *     DbTransaction tx(db);
 *     ...
 *     MemberBookings::settleBill(db, bill, now);              // czjl rows, inside it
 *     tx.commit();
 */
class MemberBookings
{
public:
    explicit MemberBookings(TTransferInfoService &client);

    /** The clock the quiet period after a lost answer is measured with (tests move it). */
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    /**
     * Books with the cloud every provisional member-card payment row of the bill (fkd rows
     * with Checkout 0, a member number and a card number or member method) that is not booked
     * yet. Per row: look the member up for the balance before, journal the booking, call
     * vipConsume, record the outcome and the balance after. Returns "" when every such row is
     * booked, else the text to show the cashier (the cloud's message when it refused); rows
     * booked before a failure stay booked and are never booked again. A card with a member
     * operation or a charge taken off a bill still undecided is charged nothing until its
     * balance decided it. Cloud failures never throw; journal writes throw StorageError.
     */
    QString bookBill(Database db, const QString &oddNumbers);

    /**
     * Inside the caller's settlement transaction: appends the czjl row of each booked,
     * unsettled booking of the bill and marks them settled. Throws StorageError (the caller
     * rolls back, the bookings stay booked and unsettled).
     */
    static void settleBill(Database db, const QString &oddNumbers, const QDateTime &at);

    /** Booked (or possibly booked) bookings not settled: of one bill, or of every bill. */
    static QVector<MemberBooking> unsettled(Database db, const QString &oddNumbers = QString());
    /** This till's unsettled bookings and owed give-backs (GstrMachineNo), for the start-up. */
    static QVector<MemberBooking> leftovers(Database db);
    /** The start-up's message on leftovers: which bills, which cards, how much. */
    static QString leftoversMessage(const QVector<MemberBooking> &bookings);

    /** Whether the payment row has a booking that is not given back; such a row must stay. */
    static bool isBooked(Database db, qint64 paymentZj);
    /** Whether the payment row's charge went out and its outcome is not known yet. */
    static bool isUnknown(Database db, qint64 paymentZj);
    /**
     * Inside the caller's transaction, which deletes the payment row: the row's charge whose
     * outcome is unknown leaves the bill, its journal row keeping what may be owed; once the
     * outcome is decided (settleTakenOff), what the cloud charged goes back to the card. False
     * when the row has no such charge. Throws StorageError.
     */
    static bool takeOff(Database db, qint64 paymentZj);
    /**
     * Decides this till's charges taken off a bill (of one member, or all) whose quiet period
     * is over, and gives back what the cloud charged; a give-back the cloud refuses, or a charge
     * whose balance moved by something else as well, is owed as a reversal's is (a manager may
     * write it off). Returns what is still open or owed, one line a card, or "". Outside
     * transactions.
     */
    QString settleTakenOff(Database db, const QString &vipNo = QString());
    /**
     * Before the member's balance is moved by anything else: decides the member's card charges
     * and give-backs whose answer never came (this till's taken off a bill are given back when
     * charged). "" when none is left undecided, else the text to show; nothing may move the
     * balance meanwhile, or it could not tell them any more. Outside transactions.
     */
    QString settleUndecided(Database db, const QString &vipNo);
    /** This till's charges taken off a bill and not yet decided or given back. */
    static QVector<MemberBooking> takenOff(Database db, const QString &vipNo = QString());
    /** The bills of this till's taken-off charges whose give-back the cloud refused, or that
     *  the balance cannot decide, and "" when member-desk operations that the balance cannot
     *  decide were found here: a manager may write them off (writeOffGiveBacks). */
    static QStringList refusedTakenOffBills(Database db);
    /**
     * A charge taken off a bill (hyjz key zj) or a member-desk operation that the card's balance
     * can no longer decide goes to a manager, with why, as this till's: it stays undecided, and
     * keeps what it blocks, until written off. False when it is decided or taken already.
     */
    static bool handToManager(Database db, qint64 zj, const QString &why);
    /**
     * Deletes the bill's provisional payment rows (a checkout closed without settling), except
     * those with a booking that may have taken money from a card: they wait for the next
     * settlement of the bill or for being given back. Throws StorageError.
     */
    static void dropUnbookedProvisional(Database db, const QString &oddNumbers);
    /** The latest booking of the payment row, if it ever had one. */
    static std::optional<MemberBooking> bookingOf(Database db, qint64 paymentZj);

    /**
     * Gives one unsettled booking back at the cloud (the same operation with the opposite
     * amount), after settling an unanswered call by the balance. "" when nothing is left
     * booked, else the text to show.
     */
    QString reverse(Database db, const MemberBooking &booking);

    // --- Give-backs of a checkout reversal -------------------------------------------------

    /**
     * Inside the reversal's transaction: every card booking of the bill in its member log
     * (czjl rows "消费" and "积分抵现") is marked as owed back (GiveBack 1, this till's), a log
     * row without a booking becoming one from its stored values, which undo it when sent as
     * stored; then those log rows are deleted. Returns how many are owed. Throws StorageError.
     */
    static int queueGiveBacks(Database db, const QString &oddNumbers);
    /** Give-backs still owed: of one bill, or of every bill. */
    static QVector<MemberBooking> owedGiveBacks(Database db, const QString &oddNumbers = QString());
    /** Whether the bill still owes a give-back. */
    static bool owesGiveBacks(Database db, const QString &oddNumbers);
    /** A sub-select counting the give-backs a bill owes; its one parameter is the bill. */
    static QString owedCountSql();
    /**
     * Gives back what the bill owes, one call per booking; an answer that never came is first
     * settled by the card's balance, so nothing is given back twice. Returns "" when nothing is
     * owed any more, else what still is, one line a card (owedMessage). Outside transactions.
     */
    QString giveBackOwed(Database db, const QString &oddNumbers);
    /** The bill's give-backs that the cloud refused when last asked, and its taken-off charges
     *  that the balance cannot decide; of the bill "": the member-desk operations that the
     *  balance cannot decide, which have no bill. */
    static QVector<MemberBooking> refusedGiveBacks(Database db, const QString &oddNumbers);
    /**
     * What refusedGiveBacks lists is settled another way with the manager's consent: each is
     * closed and recorded in the member log with the manager, a bill's as "退回核销" with the
     * amount or points owed and the bill, a member-desk operation as its word and "核销" (e.g.
     * "充值核销") with its amount or points, which frees the member's desk operations again.
     * "" when done, else why not. Throws StorageError.
     */
    static QString writeOffGiveBacks(Database db, const QString &oddNumbers, const QString &manager,
                                     const QDateTime &at = QDateTime::currentDateTime());
    /** One line per give-back: the bill, the card, what is owed, and the cloud's last word; a
     *  member-desk operation's line: the card, the operation and why it cannot be decided. */
    static QString owedMessage(const QVector<MemberBooking> &bookings);

    /** Whether a payment row takes money or points from a card: a member number with a card
     *  number or a member-card method. */
    static bool isCardPayment(const QString &method, const QString &memberNo,
                              const QString &cardNo);
    /** Whether the method's money or points come off a member card ("会员卡…", "会员积分抵现"). */
    static bool isCardMethod(const QString &method);

    /** The text a card payment is sent with: minus the amount, as a plain number. */
    static QString consumeMoneyText(Money amount);

    /**
     * How long after a call the cloud may still apply it: till.conf Cloud/LateApplySeconds
     * (120), never less than the client's receive time-out.
     */
    static qint64 quietPeriodMs(const TTransferInfoService &client);
    /** What is left of the quiet period of a call made at callTime (else createTime). */
    static qint64 quietLeftMs(const QString &callTime, const QString &createTime,
                              const QDateTime &now, qint64 quietMs);

private:
    QString book(Database db, MemberBooking booking);
    /**
     * Decides by the card's balance a charge (Pending) or give-back (ReversePending) whose
     * answer never came: done moves it on (Booked, Reversed), not done back (NotBooked,
     * Booked); other states are left alone. "" when decided, else why not; undecidable when
     * the balance moved by something else as well, so that it never can be.
     */
    QString settleLost(Database db, MemberBooking &booking, bool *undecidable = nullptr);
    QString giveBack(Database db, MemberBooking &booking);

    /**
     * A call whose answer never came may still be worked on by the cloud: its balance decides
     * only after the quiet period since the call went out and two reads that agree.
     */
    bool quiet(const MemberBooking &booking) const;
    void noteCall(Database db, MemberBooking &booking);
    void noteUnknown(Database db, MemberBooking &booking, const QString &message);

    TTransferInfoService &m_client;
    std::function<QDateTime()> m_clock = [] { return QDateTime::currentDateTime(); };
};
