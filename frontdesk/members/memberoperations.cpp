/*
 * Runs the member-card operations of the front desk. Input texts are read into amounts, a card is
 * checked against the use it is wanted for, and each recharge, give-back, refund, state change or
 * card change is journaled locally before its cloud call and booked in the member log after an
 * accepted answer. Each operation first settles the member's open journal rows through
 * settleBeforeSending, then checks the refreshed record with memberRefusal, builds a
 * MemberJournalRow and passes it with a send lambda to call. call turns the cloud's verdict into a
 * result, and any StorageError from the journal becomes a result rather than escaping.
 */
#include "memberoperations.h"

#include "memberjournal.h"
#include "memberlog.h"

#include <frontdesk/foundation/cloud/cloudjson.h>
#include <frontdesk/foundation/cloud/cloudoperations.h>
#include <frontdesk/foundation/cloud/transferInfoService.h>

#include <common/GlobalVal.h>
#include <common/membercodes.h>
#include <platform/db/storageerror.h>

#include <QStringList>

namespace {

// The state text a card carries after a loss report; unfreeze and card change are allowed only
// from this state.
const QString kStateLost = QStringLiteral("挂失");
// The flag text for "no" in the valueCard and creditsCard fields.
const QString kNo = QStringLiteral("否");

// Puts the card's current state between two UTF-8 fragments, so a refusal names the state that
// blocks the operation.
QString stateText(const MemberRecord &m, const char *before, const char *after)
{
    return QString::fromUtf8(before) + m.state + QString::fromUtf8(after);
}

// Builds a result with the given status and message and no log keys.
MemberOperationResult result(MemberOperationResult::Status status, const QString &message)
{
    MemberOperationResult r;
    r.status = status;
    r.message = message;
    return r;
}

// Refused means nothing was sent to the cloud.
MemberOperationResult refused(const QString &message)
{
    return result(MemberOperationResult::Status::Refused, message);
}

// CloudRefused means the cloud answered and said no.
MemberOperationResult cloudRefused(const QString &message)
{
    return result(MemberOperationResult::Status::CloudRefused, message);
}

// Starts a log entry with both before and after money set to the current balance, so operations
// that do not move money log an unchanged balance; callers overwrite the fields that change.
MemberLogEntry entryFor(const MemberRecord &member, const QString &operate)
{
    MemberLogEntry e;
    e.cardNo = member.cardNo;
    e.vipNo = member.vipNo;
    e.vipName = member.name;
    e.operate = operate;
    e.typeName = member.typeName;
    e.beforeMoney = member.surplusMoney;
    e.afterMoney = member.surplusMoney;
    return e;
}

} // namespace

// The checks for each use run in a fixed order and the first failure wins. A disabled non-value
// card asked to recharge gets the not-value-card text, while give-back checks validity first.
// Recharge, give-back, refund and loss pass only in the normal state; unfreeze and card change
// need the lost state; cancel checks validity only; query refuses nothing.
QString memberRefusal(MemberUse use, const MemberRecord &m)
{
    const QString disabled = QStringLiteral("此卡已经禁用！");
    const QString notValueCard = QStringLiteral("此卡不是储值卡,不能充值!");
    const bool normal = m.state == MemberCodes::kStateNormal;
    switch (use) {
    case MemberUse::Query:
        return QString();
    case MemberUse::Recharge:
        if (m.valueCard == kNo)
            return notValueCard;
        // A valid value of 0 means disabled; any other integer passes this check.
        if (m.valid == 0)
            return disabled;
        return normal ? QString() : stateText(m, "此卡已经 ", " 不能充值!");
    case MemberUse::GiveBack:
        if (m.valid == 0)
            return disabled;
        if (m.creditsCard == kNo)
            return QStringLiteral("此卡不是积分卡,不能返还!");
        return normal ? QString() : stateText(m, "此卡已经", " 不能返还!");
    case MemberUse::Refund:
        if (m.valueCard == kNo)
            return notValueCard;
        if (m.valid == 0)
            return disabled;
        return normal ? QString() : stateText(m, "此卡已经 ", " 不能退款!");
    case MemberUse::Loss:
        if (m.valid == 0)
            return disabled;
        return normal ? QString() : stateText(m, "此卡已经 ", " 不能再挂失!");
    case MemberUse::Unfreeze:
        if (m.valid == 0)
            return disabled;
        return m.state == kStateLost ? QString() : QStringLiteral("此卡未挂失,不能解挂!");
    case MemberUse::Cancel:
        return m.valid == 0 ? disabled : QString();
    case MemberUse::ChangeCard:
        if (m.valid == 0)
            return disabled;
        return m.state == kStateLost ? QString() : QStringLiteral("此卡未挂失,不能换卡!");
    }
    // Reached only for a value outside the enum, which gives no refusal.
    return QString();
}

// NotFound and Refused both show the lookup's own message. An unreadable reply follows the
// caller's prefix, and a failed call follows cloudUnreachableText, each with the raw reply
// appended.
QString lookupFailureText(const MemberLookup &lookup, const QString &unreadablePrefix)
{
    switch (lookup.status) {
    case MemberLookup::Status::Found:
        return QString();
    case MemberLookup::Status::NotFound:
    case MemberLookup::Status::Refused:
        return lookup.message;
    case MemberLookup::Status::Unreadable:
        return unreadablePrefix + lookup.reply;
    case MemberLookup::Status::CallFailed:
        return cloudUnreachableText + lookup.reply;
    }
    return QString();
}

void clearMemberGlobals()
{
    // A default-constructed record written with NameAndHolder resets the holder name along with
    // the other member globals. The query result is cleared separately because applyToGlobals does
    // not write it.
    MemberRecord().applyToGlobals(MemberRecord::Names::NameAndHolder);
    GstrVipQueryResult.clear();
}

QString memberNumberRefusal(const QString &text, int maxLength)
{
    // Trims first, so leading and trailing blanks are accepted and only inner whitespace or
    // control characters refuse. The length limit applies to the trimmed text: 33 characters
    // against the default 32 is refused.
    const QString t = text.trimmed();
    for (const QChar c : t) {
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return QStringLiteral("卡号或编号不能含有空格或控制字符！");
    }
    if (t.size() > maxLength)
        return QStringLiteral("卡号或编号不能超过%1位！").arg(maxLength);
    return QString();
}

QString MemberOperationResult::slipKeys() const
{
    // Joins the keys in row order with commas: {12, 13} gives "12,13", and no keys give an empty
    // text.
    QStringList keys;
    for (qint64 k : logKeys)
        keys << QString::number(k);
    return keys.join(QLatin1Char(','));
}

// The client is held by reference and must outlive this object; the database handle is stored by
// value.
MemberOperations::MemberOperations(TTransferInfoService &client, Database db)
    : m_client(client)
    , m_db(db)
{ }

// --- Input -----------------------------------------------------------------------------------

static std::optional<Money> amountOrZero(const QString &text)
{
    // Blank text counts as zero rather than as missing, so each caller decides whether zero is
    // acceptable.
    const QString t = text.trimmed();
    if (t.isEmpty())
        return Money();
    // Under this rule "1.5" passes, but "1.505" is refused because rounding to two places changes
    // it.
    const std::optional<Money> m = Money::fromOutside(t);
    // Cents at most: the cloud and the slips keep two decimals.
    if (!m || m->isNegative() || m->rounded(2) != *m)
        return std::nullopt;
    return m;
}

// When no gift is chosen the gift is zero whatever its box holds, because Money() converts to an
// optional that holds zero. A bad amount and two zero amounts get the same prompt. A recharge of
// "" with a chosen gift of "20" passes, while a recharge of "0" with no gift is refused.
std::optional<RechargeAmounts> MemberOperations::readRecharge(const QString &rechargeText,
                                                              bool giftChosen,
                                                              const QString &giftText,
                                                              QString *refusal)
{
    const QString text = QStringLiteral("请输入充值金额！");
    const std::optional<Money> recharge = amountOrZero(rechargeText);
    const std::optional<Money> gift = giftChosen ? amountOrZero(giftText) : Money();
    if (!recharge || !gift || (recharge->isZero() && gift->isZero())) {
        if (refusal)
            *refusal = text;
        return std::nullopt;
    }
    return RechargeAmounts {*recharge, giftChosen, *gift};
}

std::optional<int> MemberOperations::readGiveBack(const QString &pointsText, double cardPoints,
                                                  QString *refusal)
{
    // The text must be a whole positive integer with no plus sign: "5" passes, while "+5", "0" and
    // "2.5" get the prompt. A request for 5 points against 3.5 card points is refused as too few
    // points.
    const QString t = pointsText.trimmed();
    bool ok = false;
    const int points = t.toInt(&ok);
    if (!ok || points <= 0 || t.startsWith(QLatin1Char('+'))) {
        if (refusal)
            *refusal = QStringLiteral("请输入扣除积分数");
        return std::nullopt;
    }
    if (points > cardPoints) {
        if (refusal)
            *refusal = QStringLiteral("积分不够!");
        return std::nullopt;
    }
    return points;
}

std::optional<Money> MemberOperations::readRefund(const QString &amountText, Money balance,
                                                  QString *refusal)
{
    // Zero, blank and malformed amounts share one prompt. An amount equal to the balance is
    // allowed: 50 against a balance of 50 passes, and 50.01 is refused.
    const std::optional<Money> amount = amountOrZero(amountText);
    if (!amount || amount->isZero()) {
        if (refusal)
            *refusal = QStringLiteral("请输入退款金额！");
        return std::nullopt;
    }
    if (*amount > balance) {
        if (refusal)
            *refusal = QStringLiteral("退款金额不能大于卡内余额！");
        return std::nullopt;
    }
    return amount;
}

// --- Operations ------------------------------------------------------------------------------

namespace {

// Logs the points as a negative integral change with the till's machine number; money stays
// unchanged.
MemberLogEntry giveBackEntry(const MemberRecord &member, int points)
{
    MemberLogEntry e = entryFor(member, MemberCodes::kOperateGiveBack);
    e.integral = -points;
    e.machineNo = GstrMachineNo;
    return e;
}

// Money leaves as a negative amount, and afterMoney is the balance less the amount. Refunding 80
// from 100 logs -80, with 100 before and 20 after. The machine number gets an "h" prefix and the
// payment is cash.
MemberLogEntry refundEntry(const MemberRecord &member, Money amount)
{
    MemberLogEntry e = entryFor(member, MemberCodes::kOperateRefund);
    e.money = -amount;
    e.afterMoney = member.surplusMoney - amount;
    e.machineNo = QStringLiteral("h") + GstrMachineNo;
    e.paymentMethod = MemberCodes::kPaidCash;
    return e;
}

} // namespace

// checkBalance starts as the member's balance; callers replace it with a fresh cloud reading, or
// with points for a give-back.
MemberJournalRow MemberOperations::journalRow(const MemberRecord &member, const QString &operate,
                                              const QVector<MemberLogEntry> &rows) const
{
    MemberJournalRow row;
    row.vipNo = member.vipNo;
    row.cardNo = member.cardNo;
    row.operate = operate;
    row.vipName = member.name;
    row.typeName = member.typeName;
    row.checkBalance = member.surplusMoney;
    row.rows = rows;
    return row;
}

// The journal row is opened before the cloud is called, so a crash or lost answer leaves a row
// that settleOpen can decide later; if opening throws, nothing is sent. A refused or unknown
// verdict is recorded and returned, and an accepted one is booked and returns its log keys. A
// StorageError while recording the answer becomes LogFailed, naming the member, the first entry's
// card number and the what text.
MemberOperationResult MemberOperations::call(MemberJournalRow row,
                                             const std::function<CloudCallResult()> &send,
                                             const QString &doneText, const QString &failedText,
                                             const QString &what)
{
    // The journal gets this object's clock, so journal and log times follow setClock.
    MemberJournal journal(m_client, m_db);
    journal.setClock(m_clock);
    try {
        journal.open(row);
    } catch (const StorageError &e) {
        return refused(QStringLiteral("本机记录无法写入，没有发往云端：\n") + e.message());
    }
    const CloudCallResult answer = send();
    const MemberCallVerdict verdict = memberCallVerdict(answer);
    // Fires after the answer and before any journal write. A test can stop here at the point where
    // the cloud may have booked but nothing is logged.
    step("answered");
    try {
        switch (verdict) {
        case MemberCallVerdict::Refused:
            journal.refused(row, readCloudReply(answer.reply).message);
            return cloudRefused(failedText);
        case MemberCallVerdict::Unknown:
            journal.unknown(row, memberCallUnknownText(answer));
            return result(
                MemberOperationResult::Status::Unknown,
                QStringLiteral("%1结果未知：%2。\n"
                               "系统正在核对：请稍后重新查询此会员，系统会按会员卡确认这次%1。")
                    .arg(MemberJournal::word(row), memberCallUnknownText(answer)));
        case MemberCallVerdict::Accepted:
            break;
        }
        MemberOperationResult r = result(MemberOperationResult::Status::Done, doneText);
        std::optional<Money> after;
        // For a money-moving row the balance is read again after acceptance and passed to booked;
        // if that lookup fails, booked gets nothing.
        if (row.movesMoney()) {
            if (const std::optional<MemberRecord> card = cardNow(row.vipNo))
                after = card->surplusMoney;
        }
        r.logKeys = journal.booked(row, after);
        return r;
    } catch (const StorageError &e) {
        // value(0) gives a default entry when the row has no log entries, so the message still
        // builds.
        const MemberLogEntry first = row.rows.value(0);
        return result(MemberOperationResult::Status::LogFailed,
                      QStringLiteral("会员卡已经%1，但本机记录没有写入！\n编号:%2 卡号:%3 %4\n%5")
                          .arg(row.operate, row.vipNo, first.cardNo, what, e.message()));
    }
}

// Settles the member's open rows in turn. The first Unknown outcome stops the loop and is
// returned, because nothing more may be sent while it is undecided. Each fresh card read
// overwrites *fresh, so the last read wins. Only the first Booked outcome becomes the Done result
// with its keys. With no booking and nothing unknown, nullopt lets the caller go on, and a
// StorageError is reported as Unknown.
std::optional<MemberOperationResult> MemberOperations::settleOpen(const QString &vipNo,
                                                                  MemberRecord *fresh)
{
    MemberJournal journal(m_client, m_db);
    journal.setClock(m_clock);
    std::optional<MemberOperationResult> done;
    try {
        for (const MemberJournalRow &row : journal.openRows(vipNo)) {
            const MemberJournal::Outcome o = journal.settle(row);
            if (o.kind == MemberJournal::Outcome::Kind::Unknown)
                return result(MemberOperationResult::Status::Unknown, o.text);
            if (o.freshRead && fresh)
                *fresh = o.fresh;
            if (o.kind == MemberJournal::Outcome::Kind::Booked && !done) {
                done = result(
                    MemberOperationResult::Status::Done,
                    QStringLiteral("上次%1已经完成，%1记录已补写。").arg(MemberJournal::word(row)));
                done->logKeys = o.logKeys;
            }
        }
    } catch (const StorageError &e) {
        return result(MemberOperationResult::Status::Unknown, e.message());
    }
    return done;
}

std::optional<MemberOperationResult>
MemberOperations::settleBeforeSending(const MemberRecord &member, MemberRecord *current,
                                      bool movesBalance)
{
    *current = member;
    // The number is cleared so that a record settlement never filled has an empty number and is
    // not applied below.
    MemberRecord fresh;
    fresh.vipNo.clear();
    if (const auto settled = settleOpen(member.vipNo, &fresh))
        return settled;
    if (movesBalance) {
        // A card charge whose answer never came is decided by the balance, which this
        // operation would move: it is decided first, and while it cannot be, nothing is sent.
        MemberBookings bookings(m_client);
        bookings.setClock(m_clock);
        try {
            // An empty text means no undecided charge remains; otherwise that text is returned as
            // the refusal.
            const QString undecided = bookings.settleUndecided(m_db, member.vipNo);
            if (!undecided.isEmpty())
                return refused(undecided);
        } catch (const StorageError &e) {
            return refused(e.message());
        }
    }
    // The new request goes out against the card as it is now.
    if (!fresh.vipNo.isEmpty() && fresh.vipNo == member.vipNo) {
        // Only balance, points, state, card number and validity are refreshed; every other field
        // stays as the form showed it.
        current->surplusMoney = fresh.surplusMoney;
        current->surplusCredists = fresh.surplusCredists;
        current->state = fresh.state;
        current->cardNo = fresh.cardNo;
        current->valid = fresh.valid;
    }
    return std::nullopt;
}

std::optional<MemberOperationResult>
MemberOperations::settlePendingBooking(const MemberRecord &fresh)
{
    MemberJournal journal(m_client, m_db);
    // Returns nullopt at once when the member has no open journal row, without settling anything.
    if (journal.openRows(fresh.vipNo).isEmpty())
        return std::nullopt;
    MemberRecord ignored;
    // The fresh card read during settlement is not used here.
    const std::optional<MemberOperationResult> settled = settleOpen(fresh.vipNo, &ignored);
    if (settled)
        return settled;
    // Settlement neither booked the open operation nor left it unknown, so it is reported as
    // Refused with the text that it can be done again.
    return refused(QStringLiteral("上次操作没有完成，可以重新操作。"));
}

std::optional<MemberRecord> MemberOperations::cardNow(const QString &vipNo)
{
    // Looks the member up by number only. A failed lookup, or one that returns another member,
    // gives nothing, and callers then keep their existing values.
    const MemberLookup card = lookUpMember(m_client, QString(), vipNo);
    if (!card.found() || card.record.vipNo != vipNo)
        return std::nullopt;
    return card.record;
}

bool MemberOperations::bookingPending() const
{
    MemberJournal journal(m_client, m_db);
    // Passes an empty member number and true to openRows; any row returned counts as pending.
    return !journal.openRows(QString(), true).isEmpty();
}

MemberOperationResult MemberOperations::recharge(const MemberRecord &shown,
                                                 const RechargeAmounts &amounts)
{
    MemberRecord member;
    // Settles with movesBalance set, then checks the refreshed member rather than the shown one.
    if (const auto settled = settleBeforeSending(shown, &member, true))
        return *settled;
    const QString refusal = memberRefusal(MemberUse::Recharge, member);
    if (!refusal.isEmpty())
        return refused(refusal);

    const Money before = member.surplusMoney;
    // A gift counts only when it is chosen and positive, so a chosen gift of 0 is sent as a plain
    // recharge with consum "0". With a balance of 100, a recharge of 50 and a gift of 20, the
    // cloud is sent 100 and 150, while moneyChange is 70.
    const bool withGift = amounts.giftChosen && amounts.gift.isPositive();
    // A gift chosen as 0 is a plain recharge: it must still be booked.
    const QString operate = withGift ? MemberCodes::kOperateGift : MemberCodes::kOperateRecharge;
    const QString consum = withGift ? amounts.gift.toString() : QStringLiteral("0");
    RechargeMember who {member.cardNo, member.vipNo, member.name, member.typeName};
    MemberJournalRow row = journalRow(
        member, operate,
        rechargeLogEntries(who, before, amounts.recharge, amounts.giftChosen, amounts.gift));
    row.moneyChange = amounts.total();
    // A lost answer is checked against the card as it is when the call goes out.
    if (const std::optional<MemberRecord> card = cardNow(member.vipNo))
        row.checkBalance = card->surplusMoney;
    return call(
        row,
        [&] {
            CloudCallResult answer;
            CloudVipMemberRechargeAndDonate(m_client, member.vipNo, member.cardNo, member.typeName,
                                            member.name, consum, amounts.recharge.toString(),
                                            before.toString(),
                                            (before + amounts.recharge).toString(), operate,
                                            GstrOperatePerson, GstrFdBranchNo, &answer);
            return answer;
        },
        QStringLiteral("充值完成！"),
        withGift ? QStringLiteral("赠送失败") : QStringLiteral("充值失败！"),
        QStringLiteral("充值%1 赠送%2")
            .arg(amounts.recharge.toString(),
                 amounts.giftChosen ? amounts.gift.toString() : QStringLiteral("0")));
}

MemberOperationResult MemberOperations::giveBack(const MemberRecord &shown, int points)
{
    MemberRecord member;
    if (const auto settled = settleBeforeSending(shown, &member, true))
        return *settled;
    const QString refusal = memberRefusal(MemberUse::GiveBack, member);
    if (!refusal.isEmpty())
        return refused(refusal);
    // Checked again against the refreshed card, because the shown record may be stale.
    if (points > member.surplusCredists)
        return refused(QStringLiteral("积分不够!"));
    MemberJournalRow row
        = journalRow(member, MemberCodes::kOperateGiveBack, {giveBackEntry(member, points)});
    // The points go to the cloud as a negative number: 30 points sends "-30". checkBalance holds
    // the card's points as Money, read fresh when the cloud can tell and otherwise taken from the
    // settled record.
    row.pointsChange = -points;
    // Points are compared to the ten-thousandth, like money.
    const std::optional<MemberRecord> card = cardNow(member.vipNo);
    row.checkBalance = Money::fromDouble(card ? card->surplusCredists : member.surplusCredists);
    return call(
        row,
        [&] {
            CloudCallResult answer;
            CloudVipMemberRestore(m_client, member.vipNo, member.cardNo, member.typeName,
                                  member.name, QString::number(-points),
                                  MemberCodes::kOperateGiveBack, GstrOperatePerson, &answer);
            return answer;
        },
        QStringLiteral("返还完成！"), QStringLiteral("积分返还失败！"),
        QStringLiteral("扣除积分%1").arg(points));
}

MemberOperationResult MemberOperations::refund(const MemberRecord &shown, Money amount)
{
    MemberRecord member;
    if (const auto settled = settleBeforeSending(shown, &member, true))
        return *settled;
    const QString refusal = memberRefusal(MemberUse::Refund, member);
    if (!refusal.isEmpty())
        return refused(refusal);
    // The amount is checked again against the refreshed balance. moneyChange is negative (a refund
    // of 30 records -30), while the cloud gets the amount as a positive text.
    if (amount > member.surplusMoney)
        return refused(QStringLiteral("退款金额不能大于卡内余额！"));
    MemberJournalRow row
        = journalRow(member, MemberCodes::kOperateRefund, {refundEntry(member, amount)});
    row.moneyChange = -amount;
    if (const std::optional<MemberRecord> card = cardNow(member.vipNo))
        row.checkBalance = card->surplusMoney;
    return call(
        row,
        [&] {
            QString message;
            CloudCallResult answer;
            CloudRefund(m_client, member.vipNo, member.cardNo, amount.toString(), GstrOperatePerson,
                        message, &answer);
            return answer;
        },
        QStringLiteral("退款完成！"), QStringLiteral("退款失败！"),
        QStringLiteral("退款%1").arg(amount.toString(2)));
}

MemberOperationResult MemberOperations::changeState(MemberUse use, const MemberRecord &shown)
{
    // Only Loss, Unfreeze and Cancel are accepted; any other use is refused before anything is
    // read or sent.
    QString operate;
    QString failed;
    QString done;
    switch (use) {
    case MemberUse::Loss:
        operate = MemberCodes::kOperateLoss;
        failed = QStringLiteral("挂失失败！");
        done = QStringLiteral("挂失成功！");
        break;
    case MemberUse::Unfreeze:
        operate = MemberCodes::kOperateUnfreeze;
        failed = QStringLiteral("解挂失败！");
        done = QStringLiteral("解挂成功！");
        break;
    case MemberUse::Cancel:
        operate = MemberCodes::kOperateCancel;
        failed = QStringLiteral("注销失败！");
        done = QStringLiteral("注销成功！");
        break;
    default:
        return refused(QStringLiteral("operation is no card state"));
    }
    // A lost answer is decided by the card's state first: a retry is neither refused for the
    // state the cloud already set nor sent twice.
    MemberRecord member;
    // Settles without movesBalance, so undecided card charges do not hold back a state change.
    if (const auto settled = settleBeforeSending(shown, &member))
        return *settled;
    const QString refusal = memberRefusal(use, member);
    if (!refusal.isEmpty())
        return refused(refusal);
    // Cancellation also needs a balance that is not positive, and its log entry records zero money
    // before and after.
    if (use == MemberUse::Cancel && member.surplusMoney.isPositive())
        return refused(QStringLiteral("卡内还有存款，不能注销！"));
    // The cloud finds a lost or unfrozen card by its member number; the card stays unsent.
    const QString cardNo = use == MemberUse::Cancel ? member.cardNo : QString();
    MemberLogEntry e = entryFor(member, operate);
    e.cardNo = cardNo;
    if (use == MemberUse::Cancel)
        e.beforeMoney = e.afterMoney = Money();
    MemberJournalRow row = journalRow(member, operate, {e});
    return call(
        row,
        [&] {
            QString message;
            CloudCallResult answer;
            // All three state changes use this one cloud call; operate tells the cloud which
            // change it is.
            CloudLossCardNo(m_client, member.vipNo, cardNo, member.identityNo, operate,
                            GstrOperatePerson, message, &answer);
            return answer;
        },
        done, failed, QString());
}

bool MemberOperations::cardIsFree(const QString &cardNo, QString *error)
{
    // Returns false, with error filled, when the cloud cannot be reached or the reply cannot be
    // read. A readable reply clears error, and the card is free only when result is exactly "1",
    // so a readable reply without a result returns false with an empty error.
    QString reply;
    if (!CloudQueryOneVipMemberNew(m_client, cardNo, QString(), QString(), reply)) {
        if (error)
            *error = cloudUnreachableText + reply;
        return false;
    }
    const CloudReply read = readCloudReply(reply);
    if (!read.readable) {
        if (error)
            *error = QStringLiteral("查询失败:") + reply;
        return false;
    }
    if (error)
        error->clear();
    return read.hasResult && read.result == QLatin1String("1");
}

MemberOperationResult MemberOperations::changeCard(const MemberRecord &shown,
                                                   const QString &newCardNo)
{
    MemberRecord member;
    if (const auto settled = settleBeforeSending(shown, &member))
        return *settled;
    const QString refusal = memberRefusal(MemberUse::ChangeCard, member);
    if (!refusal.isEmpty())
        return refused(refusal);
    // The new card is trimmed and checked against the default length; an empty card gets the swipe
    // prompt, a bad one its own refusal.
    const QString card = newCardNo.trimmed();
    const QString bad = memberNumberRefusal(card);
    if (card.isEmpty() || !bad.isEmpty())
        return refused(bad.isEmpty() ? QStringLiteral("请刷新卡") : bad);
    // The entry and the row carry the new card, while the what text names the old one for a
    // LogFailed message.
    MemberLogEntry e = entryFor(member, MemberCodes::kOperateChangeCard);
    e.cardNo = card;
    e.newCardNo = card;
    MemberJournalRow row = journalRow(member, MemberCodes::kOperateChangeCard, {e});
    row.newCardNo = card;
    return call(
        row,
        [&] {
            QString message;
            CloudCallResult answer;
            CloudChangeCardNo(m_client, member.vipNo, card, member.identityNo, GstrOperatePerson,
                              message, &answer);
            return answer;
        },
        QStringLiteral("换卡成功！"), QStringLiteral("换卡失败！"),
        QStringLiteral("旧卡:%1").arg(member.cardNo));
}
