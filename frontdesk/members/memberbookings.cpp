#include "memberbookings.h"

#include "memberjournal.h"
#include "memberlog.h"
#include "memberlookup.h"

#include <frontdesk/foundation/cloud/cloudcall.h>
#include <frontdesk/foundation/cloud/cloudjson.h>
#include <frontdesk/foundation/cloud/transferInfoService.h>

#include <common/GlobalVal.h>
#include <common/billpayments.h>
#include <common/membercodes.h>
#include <common/tillsettings.h>
#include <common/timetext.h>
#include <platform/db/dbtransaction.h>
#include <platform/db/storageerror.h>

#include <algorithm>
#include <cmath>

namespace {

using State = MemberBooking::State;

const QString kColumns = QStringLiteral(
    "zj, PaymentZj, OddNumbers, MemberNo, MemberCardNo, PaymentMethod, Operate, PaymentMoney, "
    "MemberIntegral, SentMoney, SentIntegral, State, Settled, BeforeMoney, BeforeCredits, "
    "AfterMoney, AfterCredits, CheckBalance, VipName, TypeName, MachineNo, Operator, "
    "CreateTime, BookTime, SettleTime, ReverseTime, Message, CallTime, UnknownSince, GiveBack");

QString now()
{
    return QDateTime::currentDateTime().toString(TimeText::format);
}

const QString kMsFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz");

// Text columns hold empty texts, never NULL, as every reader of the till's tables expects.
QString orEmpty(const QString &text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

QString numberText(double value)
{
    return QString::number(value + 0.0, 'g', 15); // + 0.0 turns -0 into 0
}

QString cardName(const MemberBooking &b)
{
    return b.cardNo.isEmpty() ? b.vipNo : b.cardNo;
}

// GiveBack 3: taken off its bill while the charge's outcome was unknown.
constexpr int kTakenOffMark = 3;
// GiveBack 4: taken off, and the card's balance moved by something else as well, so that it can
// no longer tell whether the cloud charged: a manager settles it.
constexpr int kForManagerMark = 4;

MemberBooking readBooking(const QVector<QVariant> &q)
{
    MemberBooking b;
    int i = 0;
    auto text = [&] { return q.value(i++).toString(); };
    auto number = [&] { return q.value(i++).toDouble(); };
    auto money = [&] { return Money::fromVariant(q.value(i++)); };
    b.zj = q.value(i++).toLongLong();
    b.paymentZj = q.value(i++).toLongLong();
    b.oddNumbers = text();
    b.vipNo = text();
    b.cardNo = text();
    b.method = text();
    b.operate = text();
    b.money = money();
    b.integral = number();
    b.sentMoney = text();
    b.sentIntegral = text();
    b.state = static_cast<State>(q.value(i++).toInt());
    b.settled = q.value(i++).toInt() != 0;
    b.beforeMoney = money();
    b.beforeCredits = number();
    b.afterMoney = money();
    b.afterCredits = number();
    b.checkBalance = money();
    b.vipName = text();
    b.typeName = text();
    b.machineNo = text();
    b.operatorName = text();
    b.createTime = text();
    b.bookTime = text();
    b.settleTime = text();
    b.reverseTime = text();
    b.message = text();
    b.callTime = text();
    b.unknownSince = text();
    const int giveBack = q.value(i++).toInt();
    b.giveBack = giveBack != 0;
    // A give-back the cloud refused (2) of a charge that was never settled: taken off.
    b.forManager = giveBack == kForManagerMark;
    b.takenOff = giveBack == kTakenOffMark || (giveBack == 2 && !b.settled) || b.forManager;
    return b;
}

QVector<MemberBooking> selectBookings(Database db, const QString &where, const QVariantList &values)
{
    // Read whole: Qt's driver would describe the thirty columns again at every run, which costs
    // more than finding the none or few rows a settlement asks for.
    QStringList fields;
    QVector<QVector<QVariant>> rows;
    db.readAll(QStringLiteral("select ") + kColumns + QStringLiteral(" from hyjz where ") + where
                   + QStringLiteral(" order by zj"),
               values, &fields, &rows);
    QVector<MemberBooking> list;
    list.reserve(rows.size());
    for (const QVector<QVariant> &row : rows)
        list << readBooking(row);
    return list;
}

std::optional<MemberBooking> bookingByKey(Database db, qint64 zj)
{
    const QVector<MemberBooking> found = selectBookings(db, QStringLiteral("zj=?"), {zj});
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

// The states that may have charged the card.
const QString kOpenStates = QStringLiteral("State in (0, 1, 3)");
// Owed back by a reversal: booked, or given back without an answer (always settled before).
// GiveBack 2: owed, and the cloud refused it when last asked (a manager may write it off).
const QString kOwed = QStringLiteral("GiveBack in (1, 2) and State in (1, 3) and Settled=1");
// Refused by the cloud, or taken off and undecidable: a manager may write it off.
const QString kForManager
    = QStringLiteral("((GiveBack=2 and State=1) or (GiveBack=4 and State in (0, 3)))");
const QString kRefusedGiveBack = QStringLiteral("OddNumbers=? and ") + kForManager;
// Charges on the bill as it stands: not those taken off it.
const QString kOnBill = QStringLiteral("coalesce(GiveBack,0)=0");
// Taken off and not yet decided or given back (also what the cloud refused to give back);
// undecided: the card's balance cannot be read against another charge meanwhile.
const QString kTakenOffOpen
    = QStringLiteral("((GiveBack=3 and State in (0, 1, 3)) or (GiveBack=2 and Settled=0 and "
                     "State=1) or (GiveBack=4 and State in (0, 3)))");
const QString kTakenOffRefused = QStringLiteral(
    "((GiveBack=2 and Settled=0 and State=1) or (GiveBack=4 and State in (0, 3)))");
const QString kTakenOffUndecided = QStringLiteral("GiveBack=3 and State in (0, 3)");
// A charge or give-back of a card whose answer never came and that its balance may still tell.
const QString kUndecided
    = QStringLiteral("OddNumbers<>'' and State in (0, 3) and coalesce(GiveBack,0)<>4");

void setState(Database db, const MemberBooking &b, State state, const QString &message,
              const QString &timeColumn = QString())
{
    QString sql = QStringLiteral("update hyjz set State=?, Message=?");
    QVariantList values {int(state), orEmpty(message)};
    if (!timeColumn.isEmpty()) {
        sql += QStringLiteral(", ") + timeColumn + QStringLiteral("=?");
        values << now();
    }
    values << b.zj;
    db.exec(sql + QStringLiteral(" where zj=?"), values);
}

// The member's balance as the cloud has it now, or why it cannot be read.
struct Balance
{
    bool read = false;
    MemberRecord record;
    QString failure;
};

Balance readBalance(TTransferInfoService &client, const QString &vipNo)
{
    Balance out;
    const MemberLookup lookup = lookUpMember(client, QString(), vipNo);
    switch (lookup.status) {
    case MemberLookup::Status::Found:
        out.read = true;
        out.record = lookup.record;
        break;
    case MemberLookup::Status::Refused:
        out.failure = lookup.message.isEmpty() ? QStringLiteral("会员查询失败！") : lookup.message;
        break;
    case MemberLookup::Status::NotFound:
        out.failure = lookup.message;
        break;
    case MemberLookup::Status::Unreadable:
    case MemberLookup::Status::CallFailed:
        // The raw reply may hold the card password, so it is never shown.
        break;
    }
    return out;
}

Money movedBalance(const MemberBooking &b, const MemberRecord &r)
{
    return b.pointsToCash() ? Money::fromDouble(r.surplusCredists) : r.surplusMoney;
}

/** A vipConsume call: accepted, refused with the cloud's message, or no answer to go by. */
struct ConsumeOutcome
{
    enum class Kind { Accepted, Refused, Unknown } kind = Kind::Unknown;
    QString message;
};

ConsumeOutcome consume(TTransferInfoService &client, const MemberBooking &b, const QString &money,
                       const QString &credits, const QString &cardNo)
{
    QString reply;
    const bool completed = CallVipConsume(
        client, TTransferInfoService::serviceLocation(QStringLiteral("vipInfoService")),
        QStringLiteral("vipConsume"), b.vipNo, cardNo, money, credits, b.operate, GstrOperatePerson,
        reply);
    ConsumeOutcome out;
    if (!completed) {
        out.message = reply;
        return out;
    }
    const CloudReply read = readCloudReply(reply);
    // Only a readable verdict counts; "{}" or a broken page may come after the card was charged.
    if (!read.readable || !read.hasResult) {
        out.message = read.readable ? QStringLiteral("reply without result") : read.error;
        return out;
    }
    out.kind = read.succeeded() ? ConsumeOutcome::Kind::Accepted : ConsumeOutcome::Kind::Refused;
    out.message = read.message;
    return out;
}

QString notBookedYet()
{
    return QStringLiteral("会员卡付款还没有向云端扣款，不能结账！");
}

QString lookupBeforeFailed(const QString &vipNo)
{
    return QStringLiteral("无法查询会员%1的卡内余额，未扣款，请检查网络后重新结账！").arg(vipNo);
}

QString unknownOutcome(const MemberBooking &b, const QString &why)
{
    return QStringLiteral(
               "会员卡%1扣款没有得到云端答复（%2），请稍后重新结账，系统会先核对卡内余额！")
        .arg(cardName(b), why);
}

QString cannotCheck(const MemberBooking &b, const QString &why)
{
    QString text
        = QStringLiteral("无法核对会员卡%1上次扣款是否成功，请检查网络后重试！").arg(cardName(b));
    return why.isEmpty() ? text : text + QLatin1Char('\n') + why;
}

QString stillUnknown(const MemberBooking &b)
{
    return b.state == State::ReversePending
        ? QStringLiteral("会员卡%1上次退回的结果还不能确定，请稍后重试！").arg(cardName(b))
        : QStringLiteral("会员卡%1上次扣款的结果还不能确定：云端可能还在处理，请稍后重新结账，"
                         "或清除此会员卡付款改用其他付款方式！")
              .arg(cardName(b));
}

// A member-desk operation (a journal row without a bill) handed to a manager.
QString memberDeskLine(const MemberBooking &b)
{
    QString amount;
    if (b.integral != 0)
        amount = QStringLiteral("积分%1分").arg(numberText(b.integral));
    else if (!b.money.isZero())
        amount = QStringLiteral("%1元").arg(b.money.toString());
    QString line = QStringLiteral("会员%1 会员卡%2 %3%4（结果无法确认）")
                       .arg(b.vipNo, b.cardNo, b.operate, amount);
    if (!b.message.isEmpty())
        line += QStringLiteral("：") + b.message;
    return line;
}

QString takenOffUndecided(const MemberBooking &b)
{
    return QStringLiteral("会员卡%1有一笔已从账单清除的扣款结果还不能确定：云端可能还在处理，"
                          "请稍后再用此卡付款，或改用其他付款方式！")
        .arg(cardName(b));
}

QString balanceMovedOtherwise(const MemberBooking &b)
{
    return QStringLiteral("会员卡%1的余额另有变动，无法确定上次扣款是否成功，请核对会员卡后处理！")
        .arg(cardName(b));
}

// The bill's provisional member-card payment rows, as bookings still to make.
QVector<MemberBooking> cardPaymentRows(Database db, const QString &oddNumbers)
{
    DbRows q = db.rows(QStringLiteral("select zj, PaymentMethod, PaymentMoney, MemberNo, "
                                      "MemberCardNo, MemberIntegral from fkd where ")
                           + BillPayments::openSql() + QStringLiteral(" order by zj"),
                       {oddNumbers});
    QVector<MemberBooking> rows;
    while (q.next()) {
        if (!MemberBookings::isCardPayment(q.value(1).toString(), q.value(3).toString(),
                                           q.value(4).toString()))
            continue;
        MemberBooking b;
        b.paymentZj = q.value(0).toLongLong();
        b.oddNumbers = oddNumbers;
        b.method = q.value(1).toString().trimmed();
        b.money = Money::fromVariant(q.value(2));
        b.vipNo = q.value(3).toString().trimmed();
        b.cardNo = q.value(4).toString().trimmed();
        b.integral = q.value(5).toDouble();
        b.operate = b.method == MemberCodes::kMethodPointsToCash ? MemberCodes::kOperatePointsToCash
                                                                 : MemberCodes::kOperateConsume;
        rows << b;
    }
    return rows;
}

} // namespace

bool MemberBookings::isCardPayment(const QString &method, const QString &memberNo,
                                   const QString &cardNo)
{
    // The desk's member number alone rides on every dine-in payment row, cash included, and
    // is no card payment.
    if (memberNo.trimmed().isEmpty())
        return false;
    return !cardNo.trimmed().isEmpty() || isCardMethod(method);
}

bool MemberBookings::isCardMethod(const QString &method)
{
    const QString m = method.trimmed();
    return m == MemberCodes::kMethodPointsToCash || m.startsWith(MemberCodes::kMethodCardPrefix);
}

// --- MemberBooking ---------------------------------------------------------------------------

bool MemberBooking::pointsToCash() const
{
    return operate == MemberCodes::kOperatePointsToCash;
}

Money MemberBooking::delta() const
{
    return pointsToCash() ? Money::fromDouble(integral) : -money;
}

bool MemberBooking::mayBeBooked() const
{
    return state == State::Pending || state == State::Booked || state == State::ReversePending;
}

// --- MemberBookings --------------------------------------------------------------------------

MemberBookings::MemberBookings(TTransferInfoService &client)
    : m_client(client)
{ }

QString MemberBookings::consumeMoneyText(Money amount)
{
    return (-amount).toString();
}

QString MemberBookings::bookBill(Database db, const QString &oddNumbers)
{
    // Journal rows written inside a transaction would vanish with its rollback, while the
    // cloud keeps the money.
    if (db.transactionDepth() > 0)
        throw StorageError(
            QStringLiteral("member-card bookings must not run inside a transaction"));

    // What an earlier reversal of this bill still owes the cards goes back first: the bill is
    // not settled again while any of it is unresolved.
    const QString owed = giveBackOwed(db, oddNumbers);
    if (!owed.isEmpty()) {
        QString text = QStringLiteral("此单反结账时的会员卡退回还没有完成，不能结账：\n") + owed;
        // What the cloud refused for good is not retried forever: a manager may settle it.
        if (!selectBookings(db, kRefusedGiveBack, {oddNumbers}).isEmpty())
            text += QStringLiteral("\n云端拒绝的退回可由经理核销后另行退还顾客。");
        return text;
    }

    for (const MemberBooking &row : cardPaymentRows(db, oddNumbers)) {
        std::optional<MemberBooking> current = bookingOf(db, row.paymentZj);
        if (current) {
            if (const QString problem = settleLost(db, *current); !problem.isEmpty())
                return problem;
        }
        if (current && current->state == State::Booked)
            continue;
        // A member operation of the card whose answer never came is decided by its balance
        // too: it is decided first, and while it can still be, nothing is charged.
        MemberJournal journal(m_client, db);
        journal.setClock(m_clock);
        for (const MemberJournalRow &open : journal.openRows(row.vipNo)) {
            const MemberJournal::Outcome o = journal.settle(open);
            if (o.kind == MemberJournal::Outcome::Kind::Unknown && !o.undecidable)
                return o.text;
        }
        // A charge taken off a bill is decided by this card's balance, which a new charge
        // would move: it is decided first, and while it cannot be, nothing more is charged.
        settleTakenOff(db, row.vipNo);
        const QVector<MemberBooking> undecided = selectBookings(
            db, QStringLiteral("MemberNo=? and ") + kTakenOffUndecided, {row.vipNo});
        if (!undecided.isEmpty())
            return takenOffUndecided(undecided.first());
        const QString problem = book(db, row);
        if (!problem.isEmpty())
            return problem;
    }
    return QString();
}

QString MemberBookings::book(Database db, MemberBooking b)
{
    const Balance before = readBalance(m_client, b.vipNo);
    if (!before.read)
        return before.failure.isEmpty() ? lookupBeforeFailed(b.vipNo) : before.failure;

    if (b.pointsToCash())
        b.sentIntegral = numberText(b.integral);
    else
        b.sentMoney = consumeMoneyText(b.money);
    b.beforeMoney = before.record.surplusMoney;
    b.beforeCredits = before.record.surplusCredists;
    b.checkBalance = movedBalance(b, before.record);
    b.vipName = before.record.name;
    b.typeName = before.record.typeName;
    b.machineNo = GstrMachineNo;
    b.operatorName = GstrOperatePerson;
    b.createTime = now();

    // On disk before the call: whatever happens to the answer, the attempt is known.
    // clang-format off
    b.zj = db.insertByPosition(
        QStringLiteral("hyjz"),
        {QVariant(), b.paymentZj, b.oddNumbers, b.vipNo, b.cardNo, b.method, b.operate,
         b.money.toVariant(), b.integral, orEmpty(b.sentMoney), orEmpty(b.sentIntegral),
         int(State::Pending), 0, b.beforeMoney.toVariant(), b.beforeCredits,
         b.beforeMoney.toVariant(), b.beforeCredits, b.checkBalance.toVariant(),
         orEmpty(b.vipName), orEmpty(b.typeName), orEmpty(b.machineNo), orEmpty(b.operatorName),
         b.createTime, orEmpty({}), orEmpty({}), orEmpty({}), orEmpty({}),
         m_clock().toString(kMsFormat), orEmpty({})});
    // clang-format on

    const ConsumeOutcome outcome = consume(m_client, b, b.sentMoney, b.sentIntegral, b.cardNo);
    switch (outcome.kind) {
    case ConsumeOutcome::Kind::Refused: {
        const QString text
            = outcome.message.isEmpty() ? QStringLiteral("会员卡扣款失败！") : outcome.message;
        setState(db, b, State::NotBooked, text);
        return text;
    }
    case ConsumeOutcome::Kind::Unknown:
        noteUnknown(db, b, outcome.message);
        return unknownOutcome(b, outcome.message);
    case ConsumeOutcome::Kind::Accepted:
        break;
    }

    // The balance after, name and card type for the log; the booking stands without them.
    Money afterMoney = b.pointsToCash() ? b.beforeMoney : b.beforeMoney + b.delta();
    double afterCredits = b.pointsToCash()
        ? (Money::fromDouble(b.beforeCredits) + b.delta()).toDouble()
        : b.beforeCredits;
    QString name = b.vipName;
    QString type = b.typeName;
    QString card = b.cardNo;
    Money beforeMoney = b.beforeMoney;
    double beforeCredits = b.beforeCredits;
    const Balance after = readBalance(m_client, b.vipNo);
    if (after.read) {
        afterMoney = after.record.surplusMoney;
        afterCredits = after.record.surplusCredists;
        // Another till may have moved the card between the two reads: the log's before is
        // the balance after less this booking, never the older read.
        if (b.pointsToCash()) {
            beforeMoney = afterMoney;
            beforeCredits = (Money::fromDouble(afterCredits) - b.delta()).toDouble();
        } else {
            beforeMoney = afterMoney - b.delta();
            beforeCredits = afterCredits;
        }
        name = after.record.name;
        type = after.record.typeName;
        if (!after.record.cardNo.isEmpty())
            card = after.record.cardNo;
    }
    db.exec(QStringLiteral("update hyjz set State=?, BeforeMoney=?, BeforeCredits=?, "
                           "AfterMoney=?, AfterCredits=?, VipName=?, TypeName=?, MemberCardNo=?, "
                           "BookTime=?, Message=? where zj=?"),
            {int(State::Booked), beforeMoney.toVariant(), beforeCredits, afterMoney.toVariant(),
             afterCredits, orEmpty(name), orEmpty(type), orEmpty(card), now(),
             orEmpty(outcome.message), b.zj});
    return QString();
}

qint64 MemberBookings::quietPeriodMs(const TTransferInfoService &client)
{
    bool ok = false;
    const qint64 seconds
        = TillSettings::value(QStringLiteral("Cloud/LateApplySeconds"), QStringLiteral("120"))
              .trimmed()
              .toLongLong(&ok);
    const qint64 late = ok && seconds >= 0 ? seconds * 1000 : 120000;
    return std::max<qint64>(late, client.receiveTimeout());
}

qint64 MemberBookings::quietLeftMs(const QString &callTime, const QString &createTime,
                                   const QDateTime &now, qint64 quietMs)
{
    // The cloud may still apply a request it took long after the till gave up waiting: the
    // period runs from when the call went out (after a crash: the journal row's time).
    QDateTime from = QDateTime::fromString(callTime, kMsFormat);
    if (!from.isValid())
        from = QDateTime::fromString(createTime, TimeText::format);
    if (!from.isValid())
        return 0;
    return std::max<qint64>(0, quietMs - from.msecsTo(now));
}

bool MemberBookings::quiet(const MemberBooking &b) const
{
    return quietLeftMs(b.callTime, b.createTime, m_clock(), quietPeriodMs(m_client)) == 0;
}

void MemberBookings::noteCall(Database db, MemberBooking &b)
{
    b.callTime = m_clock().toString(kMsFormat);
    b.unknownSince.clear();
    db.exec(QStringLiteral("update hyjz set CallTime=?, UnknownSince='' where zj=?"),
            {b.callTime, b.zj});
}

void MemberBookings::noteUnknown(Database db, MemberBooking &b, const QString &message)
{
    b.unknownSince = m_clock().toString(kMsFormat);
    db.exec(QStringLiteral("update hyjz set Message=?, UnknownSince=? where zj=?"),
            {orEmpty(message), b.unknownSince, b.zj});
}

QString MemberBookings::settleLost(Database db, MemberBooking &b, bool *undecidable)
{
    if (undecidable)
        *undecidable = false;
    const bool charge = b.state == State::Pending;
    if (!charge && b.state != State::ReversePending)
        return QString();
    if (!quiet(b))
        return stillUnknown(b);
    // A cloud that serves calls side by side may still be applying the lost one: two reads
    // that agree, not one.
    const Balance first = readBalance(m_client, b.vipNo);
    if (!first.read)
        return cannotCheck(b, first.failure);
    const Balance second = readBalance(m_client, b.vipNo);
    if (!second.read)
        return cannotCheck(b, second.failure);
    const Money current = movedBalance(b, second.record);
    if (movedBalance(b, first.record) != current)
        return stillUnknown(b);
    // A call of nothing leaves the balance alone either way; it counts as done.
    const Money change = charge ? b.delta() : -b.delta();
    if (current == b.checkBalance + change) {
        if (charge) {
            db.exec(QStringLiteral("update hyjz set State=?, AfterMoney=?, AfterCredits=?, "
                                   "BookTime=?, Message=? where zj=?"),
                    {int(State::Booked), second.record.surplusMoney.toVariant(),
                     second.record.surplusCredists, now(),
                     QStringLiteral("booked, found by the balance"), b.zj});
            b.state = State::Booked;
        } else {
            setState(db, b, State::Reversed, QStringLiteral("given back, found by the balance"),
                     QStringLiteral("ReverseTime"));
            b.state = State::Reversed;
        }
        return QString();
    }
    if (current == b.checkBalance) {
        b.state = charge ? State::NotBooked : State::Booked;
        setState(db, b, b.state,
                 charge ? QStringLiteral("not booked, found by the balance")
                        : QStringLiteral("not given back, found by the balance"));
        return QString();
    }
    if (undecidable)
        *undecidable = true;
    return balanceMovedOtherwise(b);
}

void MemberBookings::settleBill(Database db, const QString &oddNumbers, const QDateTime &at)
{
    // A card payment confirmed without its booking would be money the card never paid.
    for (const MemberBooking &row : cardPaymentRows(db, oddNumbers)) {
        const std::optional<MemberBooking> b = bookingOf(db, row.paymentZj);
        if (!b || b->state != State::Booked)
            throw StorageError(notBookedYet());
    }
    const QVector<MemberBooking> bookings = selectBookings(
        db, QStringLiteral("OddNumbers=? and State=? and Settled=0 and ") + kOnBill,
        {oddNumbers, int(State::Booked)});
    if (bookings.isEmpty())
        return;
    QVector<MemberLogEntry> entries;
    for (const MemberBooking &b : bookings) {
        MemberLogEntry e;
        e.cardNo = b.cardNo;
        e.vipNo = b.vipNo;
        e.vipName = b.vipName;
        e.operate = b.operate;
        e.typeName = b.typeName;
        // The reverse checkout sends these two back as stored to undo the booking: the amount
        // paid goes back onto the card, and the points taken come back as a positive number.
        e.amountConsumpt = b.money;
        e.integral = b.pointsToCash() ? -b.integral : b.integral;
        e.beforeMoney = b.beforeMoney;
        e.afterMoney = b.afterMoney;
        e.machineNo = GstrMachineNo;
        e.oddNumbers = b.oddNumbers;
        entries << e;
    }
    DbTransaction tx(db);
    appendMemberLog(db, entries, at);
    const QString settleTime = at.toString(TimeText::format);
    for (const MemberBooking &b : bookings)
        db.exec(QStringLiteral("update hyjz set Settled=1, SettleTime=? where zj=?"),
                {settleTime, b.zj});
    tx.commit();
}

QVector<MemberBooking> MemberBookings::unsettled(Database db, const QString &oddNumbers)
{
    // The member forms' operations share the journal without a bill.
    if (oddNumbers.isEmpty())
        return selectBookings(
            db, kOpenStates + QStringLiteral(" and Settled=0 and OddNumbers<>'' and ") + kOnBill,
            {});
    return selectBookings(db,
                          QStringLiteral("OddNumbers=? and ") + kOpenStates
                              + QStringLiteral(" and Settled=0 and ") + kOnBill,
                          {oddNumbers});
}

QVector<MemberBooking> MemberBookings::leftovers(Database db)
{
    return selectBookings(db,
                          QStringLiteral("MachineNo=? and OddNumbers<>'' and ((") + kOpenStates
                              + QStringLiteral(" and Settled=0) or (") + kOwed
                              + QStringLiteral("))"),
                          {GstrMachineNo});
}

QString MemberBookings::leftoversMessage(const QVector<MemberBooking> &bookings)
{
    if (bookings.isEmpty())
        return QString();
    QStringList lines {QStringLiteral("以下会员卡付款已向云端扣款，但账单没有结账：")};
    QVector<MemberBooking> owed;
    QVector<MemberBooking> takenOff;
    for (const MemberBooking &b : bookings) {
        if (b.takenOff) {
            takenOff << b;
            continue;
        }
        if (b.giveBack) {
            owed << b;
            continue;
        }
        QString amount = b.pointsToCash()
            ? QStringLiteral("积分抵现%1分").arg(numberText(-b.integral))
            : QStringLiteral("消费%1元").arg(b.money.toString());
        QString line = QStringLiteral("账单%1 卡号%2 会员%3 %4")
                           .arg(b.oddNumbers, b.cardNo, b.vipNo, amount);
        if (b.state == State::Pending)
            line += QStringLiteral("（扣款结果待核对）");
        else if (b.state == State::ReversePending)
            line += QStringLiteral("（退回结果待核对）");
        lines << line;
    }
    if (owed.size() + takenOff.size() == bookings.size())
        lines.clear();
    else
        lines << QStringLiteral("请打开账单重新结账，或在退出结账时退回扣款！");
    if (!owed.isEmpty())
        lines << QStringLiteral("以下反结账的会员卡退回还没有完成，账单再次结账时会先退回：")
              << owedMessage(owed);
    if (!takenOff.isEmpty())
        lines << QStringLiteral("以下从账单清除的会员卡扣款，云端如已扣款将退回会员卡：")
              << owedMessage(takenOff);
    return lines.join(QLatin1Char('\n'));
}

std::optional<MemberBooking> MemberBookings::bookingOf(Database db, qint64 paymentZj)
{
    const QVector<MemberBooking> all
        = selectBookings(db, QStringLiteral("PaymentZj=?"), {paymentZj});
    if (all.isEmpty())
        return std::nullopt;
    return all.last();
}

void MemberBookings::dropUnbookedProvisional(Database db, const QString &oddNumbers)
{
    DbTransaction tx(db);
    DbRows q = db.rows(QStringLiteral("select zj from fkd where ") + BillPayments::openSql(),
                       {oddNumbers});
    QVector<qint64> rows;
    while (q.next())
        rows << q.value(0).toLongLong();
    q.finish();
    for (const qint64 zj : rows) {
        if (!isBooked(db, zj))
            db.exec(QStringLiteral("delete from fkd where zj=?"), {zj});
    }
    tx.commit();
}

bool MemberBookings::isBooked(Database db, qint64 paymentZj)
{
    const std::optional<MemberBooking> b = bookingOf(db, paymentZj);
    return b && b->mayBeBooked();
}

bool MemberBookings::isUnknown(Database db, qint64 paymentZj)
{
    const std::optional<MemberBooking> b = bookingOf(db, paymentZj);
    return b && b->state == State::Pending && !b->settled && !b->takenOff;
}

bool MemberBookings::takeOff(Database db, qint64 paymentZj)
{
    const std::optional<MemberBooking> b = bookingOf(db, paymentZj);
    if (!b || b->state != State::Pending || b->settled || b->takenOff)
        return false;
    // It leaves the bill for this till to decide, whichever till sent it.
    return db.exec(QStringLiteral("update hyjz set GiveBack=?, MachineNo=? where zj=? and "
                                  "State=? and Settled=0 and coalesce(GiveBack,0)=0"),
                   {kTakenOffMark, GstrMachineNo + QStringLiteral(""), b->zj, int(State::Pending)})
        == 1;
}

QVector<MemberBooking> MemberBookings::takenOff(Database db, const QString &vipNo)
{
    // A member-desk operation handed to a manager is no charge of a bill.
    QString where = QStringLiteral("MachineNo=? and OddNumbers<>'' and ") + kTakenOffOpen;
    QVariantList values {GstrMachineNo + QStringLiteral("")};
    if (!vipNo.isEmpty()) {
        where += QStringLiteral(" and MemberNo=?");
        values << vipNo;
    }
    return selectBookings(db, where, values);
}

QString MemberBookings::settleTakenOff(Database db, const QString &vipNo)
{
    if (db.transactionDepth() > 0)
        throw StorageError(QStringLiteral("member-card give-backs must not run inside a "
                                          "transaction"));
    const QVector<MemberBooking> found = takenOff(db, vipNo);
    // Every settlement asks: with none taken off there is nothing to read again.
    if (found.isEmpty())
        return QString();
    for (MemberBooking b : found) {
        if (b.forManager)
            continue;
        // Until the quiet period is over this finds nothing out and calls nothing.
        bool undecidable = false;
        const QString problem = settleLost(db, b, &undecidable);
        if (undecidable) {
            // The card would stay blocked for good: a manager settles it instead.
            handToManager(db, b.zj, problem);
            continue;
        }
        if (problem.isEmpty() && b.state == State::Booked)
            giveBack(db, b);
    }
    return owedMessage(takenOff(db, vipNo));
}

QString MemberBookings::settleUndecided(Database db, const QString &vipNo)
{
    settleTakenOff(db, vipNo);
    const QString where = QStringLiteral("MemberNo=? and ") + kUndecided;
    for (MemberBooking b : selectBookings(db, where, {vipNo})) {
        // Another till's charge taken off its bill is that till's to decide and give back.
        if (b.takenOff)
            continue;
        settleLost(db, b);
    }
    const QVector<MemberBooking> left = selectBookings(db, where, {vipNo});
    if (left.isEmpty())
        return QString();
    return QStringLiteral("会员卡%1在账单%2有一笔扣款或退回的结果还不能确定，要先按卡内余额"
                          "核对，请稍后再操作！")
        .arg(cardName(left.first()), left.first().oddNumbers);
}

QStringList MemberBookings::refusedTakenOffBills(Database db)
{
    QStringList bills;
    for (const MemberBooking &b :
         selectBookings(db, QStringLiteral("MachineNo=? and ") + kTakenOffRefused,
                        {GstrMachineNo + QStringLiteral("")})) {
        if (!bills.contains(b.oddNumbers))
            bills << b.oddNumbers;
    }
    return bills;
}

bool MemberBookings::handToManager(Database db, qint64 zj, const QString &why)
{
    return db.exec(QStringLiteral("update hyjz set GiveBack=?, MachineNo=?, Message=? where zj=? "
                                  "and State in (0, 3) and (GiveBack=? or (OddNumbers='' and "
                                  "coalesce(GiveBack,0)=0))"),
                   {kForManagerMark, GstrMachineNo + QStringLiteral(""), orEmpty(why), zj,
                    kTakenOffMark})
        == 1;
}

QString MemberBookings::reverse(Database db, const MemberBooking &booking)
{
    std::optional<MemberBooking> current = bookingByKey(db, booking.zj);
    if (!current)
        return QString();
    MemberBooking &b = *current;
    if (b.settled)
        return QStringLiteral("此会员卡付款已经结账，不能在这里退回！");
    if (const QString problem = settleLost(db, b); !problem.isEmpty())
        return problem;
    if (b.state != State::Booked)
        return QString();
    return giveBack(db, b);
}

QString MemberBookings::giveBack(Database db, MemberBooking &b)
{
    const Balance before = readBalance(m_client, b.vipNo);
    if (!before.read)
        return before.failure.isEmpty()
            ? QStringLiteral("无法查询会员%1的卡内余额，未退回，请检查网络后重试！").arg(b.vipNo)
            : before.failure;
    db.exec(QStringLiteral("update hyjz set State=?, CheckBalance=?, Message=? where zj=?"),
            {int(State::ReversePending), movedBalance(b, before.record).toVariant(), orEmpty({}),
             b.zj});

    noteCall(db, b);
    // The same operation with the opposite amount gives the booking back.
    const QString money = b.pointsToCash() ? QString() : b.money.toString();
    const QString credits = b.pointsToCash() ? numberText(-b.integral) : QString();
    // Given back by the member number with an empty card number: a card changed since the
    // payment still gets its money back.
    const ConsumeOutcome outcome = consume(m_client, b, money, credits, QString());
    switch (outcome.kind) {
    case ConsumeOutcome::Kind::Accepted:
        setState(db, b, State::Reversed, outcome.message, QStringLiteral("ReverseTime"));
        return QString();
    case ConsumeOutcome::Kind::Refused: {
        const QString text
            = outcome.message.isEmpty() ? QStringLiteral("会员卡退回失败！") : outcome.message;
        setState(db, b, State::Booked, text);
        if (b.giveBack)
            db.exec(QStringLiteral("update hyjz set GiveBack=2 where zj=?"), {b.zj});
        return text;
    }
    case ConsumeOutcome::Kind::Unknown:
        noteUnknown(db, b, outcome.message);
        return QStringLiteral(
                   "会员卡%1退回没有得到云端答复（%2），请稍后重试，系统会先核对卡内余额！")
            .arg(cardName(b), outcome.message);
    }
    return QString();
}

// --- Give-backs of a checkout reversal -------------------------------------------------------

int MemberBookings::queueGiveBacks(Database db, const QString &oddNumbers)
{
    DbTransaction tx(db);
    // The bill's settled bookings that no reversal owes yet, to match the log rows against.
    QVector<MemberBooking> settled = selectBookings(
        db, QStringLiteral("OddNumbers=? and State=? and Settled=1 and coalesce(GiveBack,0)=0"),
        {oddNumbers, int(State::Booked)});
    QVector<bool> matched(settled.size(), false);
    int owed = 0;
    const QString condition = QStringLiteral("OddNumbers=? and (Operate=? or Operate=?)");
    const QVariantList values {oddNumbers, MemberCodes::kOperatePointsToCash,
                               MemberCodes::kOperateConsume};
    QVector<MemberLogEntry> unbooked;
    db.select(QStringLiteral("select CardNo, SerialNumber, VipName, Operate, TypeName, "
                             "AmountConsumpt, Integral, BeforeMoney, AfterMoney, PaymentMethod "
                             "from czjl where ")
                  + condition + QStringLiteral(" order by zj"),
              values, [&](QSqlQuery &q) {
                  while (q.next()) {
                      MemberLogEntry e;
                      e.cardNo = q.value(0).toString().trimmed();
                      e.vipNo = q.value(1).toString().trimmed();
                      e.vipName = q.value(2).toString();
                      e.operate = q.value(3).toString();
                      e.typeName = q.value(4).toString();
                      e.amountConsumpt = Money::fromVariant(q.value(5));
                      e.integral = q.value(6).toDouble();
                      e.beforeMoney = Money::fromVariant(q.value(7));
                      e.afterMoney = Money::fromVariant(q.value(8));
                      e.paymentMethod = q.value(9).toString();
                      unbooked << e;
                  }
              });
    for (const MemberLogEntry &e : unbooked) {
        // The settlement logs a booking with the amount paid and the points taken as positive
        // numbers (settleBill): the same booking has those values.
        int found = -1;
        for (int i = 0; i < settled.size() && found < 0; ++i) {
            const MemberBooking &b = settled.at(i);
            if (matched.at(i) || b.vipNo != e.vipNo || b.operate != e.operate)
                continue;
            const bool same = b.pointsToCash()
                ? Money::fromDouble(-b.integral) == Money::fromDouble(e.integral)
                : b.money == e.amountConsumpt;
            if (same)
                found = i;
        }
        if (found >= 0) {
            matched[found] = true;
            db.exec(QStringLiteral("update hyjz set GiveBack=1, MachineNo=?, Message=? "
                                   "where zj=?"),
                    {GstrMachineNo + QStringLiteral(""), QStringLiteral(""), settled.at(found).zj});
        } else {
            // Sent as stored, the row's values give the booking back: the booking they undo
            // moved the balance by minus the amount, or by minus the points.
            const bool points = e.operate == MemberCodes::kOperatePointsToCash;
            // clang-format off
            db.insertByPosition(
                QStringLiteral("hyjz"),
                {QVariant(), 0, oddNumbers, e.vipNo, e.cardNo, orEmpty(e.paymentMethod),
                 e.operate, (points ? Money() : e.amountConsumpt).toVariant(),
                 points ? -e.integral : 0.0, QStringLiteral(""), QStringLiteral(""),
                 int(State::Booked), 1, e.beforeMoney.toVariant(), 0.0,
                 e.afterMoney.toVariant(), 0.0, 0.0, orEmpty(e.vipName), orEmpty(e.typeName),
                 GstrMachineNo + QStringLiteral(""), GstrOperatePerson + QStringLiteral(""),
                 now(), orEmpty({}), orEmpty({}), orEmpty({}), orEmpty({}), orEmpty({}),
                 orEmpty({}), 1});
            // clang-format on
        }
        ++owed;
    }
    db.exec(QStringLiteral("delete from czjl where ") + condition, values);
    tx.commit();
    return owed;
}

QVector<MemberBooking> MemberBookings::owedGiveBacks(Database db, const QString &oddNumbers)
{
    if (oddNumbers.isEmpty())
        return selectBookings(db, kOwed, {});
    return selectBookings(db, QStringLiteral("OddNumbers=? and ") + kOwed, {oddNumbers});
}

bool MemberBookings::owesGiveBacks(Database db, const QString &oddNumbers)
{
    return db.scalar(QStringLiteral("select ") + owedCountSql(), {oddNumbers}).toInt() > 0;
}

QString MemberBookings::owedCountSql()
{
    return QStringLiteral("(select count(*) from hyjz where OddNumbers=? and ") + kOwed
        + QStringLiteral(")");
}

QString MemberBookings::giveBackOwed(Database db, const QString &oddNumbers)
{
    if (db.transactionDepth() > 0)
        throw StorageError(QStringLiteral("member-card give-backs must not run inside a "
                                          "transaction"));
    for (MemberBooking b : owedGiveBacks(db, oddNumbers)) {
        if (settleLost(db, b).isEmpty() && b.state == State::Booked)
            giveBack(db, b);
    }
    const QVector<MemberBooking> left = owedGiveBacks(db, oddNumbers);
    return owedMessage(left);
}

QString MemberBookings::owedMessage(const QVector<MemberBooking> &bookings)
{
    QStringList lines;
    for (const MemberBooking &b : bookings) {
        if (b.oddNumbers.isEmpty()) {
            lines << memberDeskLine(b);
            continue;
        }
        QString line
            = QStringLiteral("账单%1 会员卡%2 应退回%3")
                  .arg(b.oddNumbers, cardName(b),
                       b.pointsToCash() ? QStringLiteral("积分%1分").arg(numberText(-b.integral))
                                        : QStringLiteral("%1元").arg(b.money.toString()));
        if (b.state == State::ReversePending)
            line += QStringLiteral("（退回结果待核对）");
        else if (b.state == State::Pending)
            line += QStringLiteral("（扣款结果待核对）");
        if (!b.message.isEmpty())
            line += QStringLiteral("：") + b.message;
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

QVector<MemberBooking> MemberBookings::refusedGiveBacks(Database db, const QString &oddNumbers)
{
    return selectBookings(db, kRefusedGiveBack, {orEmpty(oddNumbers)});
}

QString MemberBookings::writeOffGiveBacks(Database db, const QString &oddNumbers,
                                          const QString &manager, const QDateTime &at)
{
    DbTransaction tx(db);
    // Only what the cloud refused: a give-back without an answer may still be done there.
    const QVector<MemberBooking> owed = selectBookings(db, kRefusedGiveBack, {orEmpty(oddNumbers)});
    if (owed.isEmpty())
        return QStringLiteral("没有需要经理核销的会员卡款项！");
    QVector<MemberLogEntry> entries;
    for (const MemberBooking &b : owed) {
        const int ended = db.exec(
            QStringLiteral("update hyjz set State=?, ReverseTime=?, Message=? where zj=? and ")
                + kForManager,
            {int(State::Reversed), at.toString(TimeText::format),
             QStringLiteral("written off by ") + manager, b.zj});
        if (ended != 1)
            throw StorageError(QStringLiteral("会员卡退回已经由其他收银机处理，请重试！"));
        MemberLogEntry e;
        e.cardNo = b.cardNo;
        e.vipNo = b.vipNo;
        e.vipName = b.vipName;
        e.typeName = b.typeName;
        if (b.oddNumbers.isEmpty()) {
            // A member-desk operation: what it would have moved, the card left as it was.
            e.operate = b.operate + MemberCodes::kWrittenOffSuffix;
            e.money = b.money;
            e.integral = b.integral;
            e.beforeMoney = e.afterMoney = b.integral != 0 ? Money() : b.checkBalance;
        } else {
            e.operate = MemberCodes::kOperateGiveBackWrittenOff;
            e.amountConsumpt = b.pointsToCash() ? Money() : b.money;
            e.integral = b.pointsToCash() ? -b.integral : 0;
            e.beforeMoney = b.beforeMoney;
            e.afterMoney = b.afterMoney;
        }
        e.machineNo = GstrMachineNo;
        e.oddNumbers = b.oddNumbers;
        // Who allowed it, where the log keeps the payment text.
        e.paymentMethod = manager;
        entries << e;
    }
    appendMemberLog(db, entries, at);
    tx.commit();
    return QString();
}
