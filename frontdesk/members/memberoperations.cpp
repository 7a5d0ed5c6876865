#include "memberoperations.h"

#include "memberlog.h"

#include <frontdesk/foundation/cloud/cloudjson.h>
#include <frontdesk/foundation/cloud/cloudoperations.h>
#include <frontdesk/foundation/cloud/transferInfoService.h>

#include <common/GlobalVal.h>
#include <common/membercodes.h>
#include <platform/db/storageerror.h>

#include <QStringList>

namespace {

const QString kStateLost = QStringLiteral("挂失");
const QString kNo = QStringLiteral("否");

QString stateText(const MemberRecord &m, const char *before, const char *after)
{
    return QString::fromUtf8(before) + m.state + QString::fromUtf8(after);
}

MemberOperationResult result(MemberOperationResult::Status status, const QString &message)
{
    MemberOperationResult r;
    r.status = status;
    r.message = message;
    return r;
}

MemberOperationResult refused(const QString &message)
{
    return result(MemberOperationResult::Status::Refused, message);
}

MemberOperationResult cloudRefused(const QString &message)
{
    return result(MemberOperationResult::Status::CloudRefused, message);
}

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
    return QString();
}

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
    MemberRecord().applyToGlobals(MemberRecord::Names::NameAndHolder);
    GstrVipQueryResult.clear();
}

QString memberNumberRefusal(const QString &text, int maxLength)
{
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
    QStringList keys;
    for (qint64 k : logKeys)
        keys << QString::number(k);
    return keys.join(QLatin1Char(','));
}

MemberOperations::MemberOperations(TTransferInfoService &client, Database db)
    : m_client(client)
    , m_db(db)
{
}

// --- Input -----------------------------------------------------------------------------------

static std::optional<Money> amountOrZero(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return Money();
    const std::optional<Money> m = Money::fromText(t);
    // Cents at most: the cloud and the slips keep two decimals.
    if (!m || m->isNegative() || m->rounded(2) != *m)
        return std::nullopt;
    return m;
}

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

MemberOperationResult MemberOperations::logAfterBooking(const QVector<MemberLogEntry> &entries,
                                                        const QString &doneText,
                                                        const QString &what)
{
    try {
        MemberOperationResult r = result(MemberOperationResult::Status::Done, doneText);
        r.logKeys = appendMemberLog(m_db, entries, m_clock());
        return r;
    } catch (const StorageError &e) {
        const MemberLogEntry &first = entries.value(0);
        return result(MemberOperationResult::Status::LogFailed,
                      QStringLiteral("会员卡已经%1，但本机记录没有写入！\n编号:%2 卡号:%3 %4\n%5")
                          .arg(first.operate, first.vipNo, first.cardNo, what, e.message()));
    }
}

QString MemberOperations::PendingBooking::word() const
{
    switch (use) {
    case MemberUse::Refund:
        return MemberCodes::kOperateRefund;
    case MemberUse::GiveBack:
        return MemberCodes::kOperateGiveBack;
    default:
        return MemberCodes::kOperateRecharge;
    }
}

Money MemberOperations::PendingBooking::change() const
{
    switch (use) {
    case MemberUse::Refund:
        return -refund;
    case MemberUse::GiveBack:
        return Money::yuan(-points);
    default:
        return amounts.total();
    }
}

// Points are compared to the ten-thousandth, like money.
Money MemberOperations::PendingBooking::balance(const MemberRecord &record) const
{
    return use == MemberUse::GiveBack ? Money::fromDouble(record.surplusCredists)
                                      : record.surplusMoney;
}

static MemberLogEntry giveBackEntry(const MemberRecord &member, int points)
{
    MemberLogEntry e = entryFor(member, MemberCodes::kOperateGiveBack);
    e.integral = -points;
    e.machineNo = GstrMachineNo;
    return e;
}

static MemberLogEntry refundEntry(const MemberRecord &member, Money amount)
{
    MemberLogEntry e = entryFor(member, MemberCodes::kOperateRefund);
    e.money = -amount;
    e.afterMoney = member.surplusMoney - amount;
    e.machineNo = QStringLiteral("h") + GstrMachineNo;
    e.paymentMethod = MemberCodes::kPaidCash;
    return e;
}

MemberOperationResult MemberOperations::logBooking(const PendingBooking &p,
                                                   const QString &doneText)
{
    if (p.use == MemberUse::Refund)
        return logAfterBooking({refundEntry(p.member, p.refund)}, doneText,
                               QStringLiteral("退款%1").arg(p.refund.toString(2)));
    if (p.use == MemberUse::GiveBack)
        return logAfterBooking({giveBackEntry(p.member, p.points)}, doneText,
                               QStringLiteral("扣除积分%1").arg(p.points));
    RechargeMember member {p.member.cardNo, p.member.vipNo, p.member.name, p.member.typeName};
    const RechargeAmounts &a = p.amounts;
    return logAfterBooking(rechargeLogEntries(member, p.member.surplusMoney, a.recharge,
                                              a.giftChosen, a.gift),
                           doneText,
                           QStringLiteral("充值%1 赠送%2")
                               .arg(a.recharge.toString(), a.giftChosen ? a.gift.toString()
                                                                        : QStringLiteral("0")));
}

MemberOperationResult MemberOperations::unknown(const PendingBooking &booking,
                                                const QString &why)
{
    m_pending = booking;
    return result(MemberOperationResult::Status::Unknown,
                  QStringLiteral("%1结果未知：没有收到云端的回复（%2）。\n"
                                 "请重新查询此会员，系统会按卡内余额确认这次%1。")
                      .arg(booking.word(), why));
}

std::optional<MemberOperationResult>
MemberOperations::settleBeforeSending(const MemberRecord &member, Money *balanceNow)
{
    *balanceNow = member.surplusMoney;
    if (!m_pending)
        return std::nullopt;
    // Never sent again before the card's balance says what became of the lost answer.
    const MemberLookup fresh = lookUpMember(m_client, QString(), m_pending->member.vipNo,
                                            MemberRecord::Names::NameAndHolder);
    if (!fresh.found())
        return result(MemberOperationResult::Status::Unknown,
                      QStringLiteral("上次%1的结果还不知道，请稍后再试！").arg(m_pending->word()));
    const bool sameMember = fresh.record.vipNo == member.vipNo;
    const std::optional<MemberOperationResult> settled = settlePendingBooking(fresh.record);
    if (settled && settled->status != MemberOperationResult::Status::Refused)
        return settled;
    // Not booked: the new request goes out against the balance now on the card.
    if (sameMember) {
        *balanceNow = fresh.record.surplusMoney;
        m_freshPoints = fresh.record.surplusCredists;
    }
    return std::nullopt;
}

MemberOperationResult MemberOperations::recharge(const MemberRecord &shown,
                                                 const RechargeAmounts &amounts)
{
    MemberRecord member = shown;
    if (const auto settled = settleBeforeSending(shown, &member.surplusMoney))
        return *settled;
    const QString refusal = memberRefusal(MemberUse::Recharge, member);
    if (!refusal.isEmpty())
        return refused(refusal);

    const Money before = member.surplusMoney;
    const bool withGift = amounts.giftChosen && amounts.gift.isPositive();
    // A gift chosen as 0 is a plain recharge: it must still be booked.
    const QString operate = withGift ? MemberCodes::kOperateGift : MemberCodes::kOperateRecharge;
    const QString consum = withGift ? amounts.gift.toString() : QStringLiteral("0");
    const PendingBooking booking {MemberUse::Recharge, member, amounts, Money()};
    CloudCallResult call;
    if (!CloudVipMemberRechargeAndDonate(m_client, member.vipNo, member.cardNo, member.typeName,
                                         member.name, consum, amounts.recharge.toString(),
                                         before.toString(),
                                         (before + amounts.recharge).toString(), operate,
                                         GstrOperatePerson, GstrFdBranchNo, &call)) {
        if (!call.completed())
            return unknown(booking, call.errorText);
        return cloudRefused(withGift ? QStringLiteral("赠送失败") : QStringLiteral("充值失败！"));
    }
    return logBooking(booking, QStringLiteral("充值完成！"));
}

std::optional<MemberOperationResult>
MemberOperations::settlePendingBooking(const MemberRecord &fresh)
{
    if (!m_pending || m_pending->member.vipNo != fresh.vipNo)
        return std::nullopt;
    const PendingBooking pending = *m_pending;
    const Money before = pending.balance(pending.member);
    const Money now = pending.balance(fresh);
    if (now == before + pending.change()) {
        m_pending.reset();
        return logBooking(pending, QStringLiteral("上次%1已经完成，%1记录已补写。").arg(pending.word()));
    }
    if (now == before) {
        m_pending.reset();
        return refused(QStringLiteral("上次%1没有记账，可以重新%1。").arg(pending.word()));
    }
    // The balance moved otherwise (a payment at another till): the outcome stays unknown.
    return result(MemberOperationResult::Status::Unknown,
                  QStringLiteral("上次%1的结果无法确认：卡内余额（积分）已从%2变为%3，请联系管理员核对！")
                      .arg(pending.word(), before.toString(), now.toString()));
}

MemberOperationResult MemberOperations::giveBack(const MemberRecord &shown, int points)
{
    MemberRecord member = shown;
    m_freshPoints.reset();
    if (const auto settled = settleBeforeSending(shown, &member.surplusMoney))
        return *settled;
    if (m_freshPoints)
        member.surplusCredists = *m_freshPoints;
    const QString refusal = memberRefusal(MemberUse::GiveBack, member);
    if (!refusal.isEmpty())
        return refused(refusal);
    if (points > member.surplusCredists)
        return refused(QStringLiteral("积分不够!"));
    PendingBooking booking {MemberUse::GiveBack, member, RechargeAmounts(), Money()};
    booking.points = points;
    bool completed = false;
    if (!CloudVipMemberRestore(m_client, member.vipNo, member.cardNo, member.typeName,
                               member.name, QString::number(-points),
                               MemberCodes::kOperateGiveBack, GstrOperatePerson, &completed)) {
        if (!completed)
            return unknown(booking, cloudUnreachableText);
        return cloudRefused(QStringLiteral("积分返还失败！"));
    }
    return logBooking(booking, QStringLiteral("返还完成！"));
}

MemberOperationResult MemberOperations::refund(const MemberRecord &shown, Money amount)
{
    MemberRecord member = shown;
    if (const auto settled = settleBeforeSending(shown, &member.surplusMoney))
        return *settled;
    const QString refusal = memberRefusal(MemberUse::Refund, member);
    if (!refusal.isEmpty())
        return refused(refusal);
    if (amount > member.surplusMoney)
        return refused(QStringLiteral("退款金额不能大于卡内余额！"));
    const PendingBooking booking {MemberUse::Refund, member, RechargeAmounts(), amount};
    QString message;
    CloudCallResult call;
    if (!CloudRefund(m_client, member.vipNo, member.cardNo, amount.toString(), GstrOperatePerson,
                     message, &call)) {
        if (!call.completed())
            return unknown(booking, call.errorText);
        return cloudRefused(QStringLiteral("退款失败！"));
    }
    return logBooking(booking, QStringLiteral("退款完成！"));
}

MemberOperationResult MemberOperations::changeState(MemberUse use, const MemberRecord &member)
{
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
    const QString refusal = memberRefusal(use, member);
    if (!refusal.isEmpty())
        return refused(refusal);
    if (use == MemberUse::Cancel && member.surplusMoney.isPositive())
        return refused(QStringLiteral("卡内还有存款，不能注销！"));
    // The cloud finds a lost or unfrozen card by its member number; the card stays unsent.
    const QString cardNo = use == MemberUse::Cancel ? member.cardNo : QString();
    QString message;
    if (!CloudLossCardNo(m_client, member.vipNo, cardNo, member.identityNo, operate,
                         GstrOperatePerson, message))
        return cloudRefused(failed);
    MemberLogEntry e = entryFor(member, operate);
    e.cardNo = cardNo;
    if (use == MemberUse::Cancel)
        e.beforeMoney = e.afterMoney = Money();
    return logAfterBooking({e}, done, QString());
}

bool MemberOperations::cardIsFree(const QString &cardNo, QString *error)
{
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

MemberOperationResult MemberOperations::changeCard(const MemberRecord &member,
                                                   const QString &newCardNo)
{
    const QString refusal = memberRefusal(MemberUse::ChangeCard, member);
    if (!refusal.isEmpty())
        return refused(refusal);
    const QString card = newCardNo.trimmed();
    const QString bad = memberNumberRefusal(card);
    if (card.isEmpty() || !bad.isEmpty())
        return refused(bad.isEmpty() ? QStringLiteral("请刷新卡") : bad);
    QString message;
    if (!CloudChangeCardNo(m_client, member.vipNo, card, member.identityNo, GstrOperatePerson,
                           message))
        return cloudRefused(QStringLiteral("换卡失败！"));
    MemberLogEntry e = entryFor(member, MemberCodes::kOperateChangeCard);
    e.cardNo = card;
    e.newCardNo = card;
    return logAfterBooking({e}, QStringLiteral("换卡成功！"),
                           QStringLiteral("旧卡:%1").arg(member.cardNo));
}
