/*
 * Tests the member desk operations against the cloud simulator and reads back the local czjl log
 * each one writes. The operations are recharge, gift, refund, points give-back, card state changes
 * and card change. The base fixture supplies m_cloud, m_ops, m_client, member() and the helpers
 * that lose a call, restore the cloud and end the quiet period. Every TEST_P runs once per
 * database engine. The plain TESTs check the refusal and input-reading functions without any
 * server. The lost-answer tests show that a booking stays Unknown until the quiet period ends, is
 * then settled by reading the cloud's balance or points, and is sent again only if the cloud never
 * applied it.
 */
#include "membercloudtest.h"

#include <frontdesk/foundation/cloud/cloudoperations.h>
#include <frontdesk/foundation/cloud/transferInfoService.h>
#include <frontdesk/members/memberbookings.h>
#include <frontdesk/members/memberlookup.h>
#include <frontdesk/members/memberoperations.h>
#include <tools/cloudsim/cloudsimserver.h>

#include <common/GlobalVal.h>
#include <common/tillsettings.h>

#include <QSqlQuery>

#include <memory>

namespace {

using namespace MoneyLiterals;
using Status = MemberOperationResult::Status;

// The write-off time given to writeOffGiveBacks, taken from the base fixture's start time.
const QDateTime kAt = MemberOperationsTestBase::startTime();

class MemberOperationsTest : public MemberOperationsTestBase
{
protected:
    Money balance(const QString &vipNo = QStringLiteral("V0001")) const
    {
        // Parses column 4 of the simulator's stored member, the balance, as Money, so each test
        // checks the cloud's figure rather than the shown record.
        return Money::fromText(m_cloud->member(vipNo).value(4)).value();
    }
    // The values after the account (app name, password, enterprise number).
    QStringList sent(const char *operation) const
    {
        // Uses the parameters of the first recorded request for that operation. If no request was
        // made, value(0) yields an empty request and so an empty list.
        return m_cloud->requests(QString::fromLatin1(operation)).value(0).parameters.mid(3);
    }

    // Each czjl row as text, the columns after the key.
    QList<QStringList> logRows()
    {
        // Reads columns 1 to 21 of every row in key order, skipping the key column. NULL comes
        // back as "<null>" so a test can tell NULL from empty text. Each index in a returned row
        // is one less than the table column, so row[3] is column 4.
        Database d = db();
        QSqlQuery q(d.sql());
        d.run(q, QStringLiteral("select * from czjl order by zj"), {});
        QList<QStringList> rows;
        while (q.next()) {
            QStringList row;
            for (int i = 1; i < 22; ++i)
                row << (q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString());
            rows << row;
        }
        return rows;
    }
    QVector<qint64> logKeys()
    {
        // Returns the keys in ascending order, for comparison with the keys an operation reports
        // in its result.
        QVector<qint64> keys;
        DbRows rows = db().rows(QStringLiteral("select zj from czjl order by zj"));
        while (rows.next())
            keys << rows.value(0).toLongLong();
        return keys;
    }
};

// memberRefusal is checked with no cloud at all, and empty text means the operation is allowed. A
// disabled card is also lost, and its disabled message wins over the lost one for recharge,
// unfreeze and cancel. A query is allowed even on a disabled card.
TEST(MemberRefusalTest, each_operation_refuses_the_cards_it_may_not_touch)
{
    MemberRecord normal;
    normal.valueCard = normal.creditsCard = QStringLiteral("是");
    normal.valid = 1;
    normal.state = QStringLiteral("正常");
    MemberRecord lost = normal;
    lost.state = QStringLiteral("挂失");
    MemberRecord disabled = lost;
    disabled.valid = 0;
    MemberRecord noMoney = normal;
    noMoney.valueCard = noMoney.creditsCard = QStringLiteral("否");

    struct Case
    {
        MemberUse use;
        const MemberRecord &member;
        QString refusal;
    };
    const Case cases[] = {
        {MemberUse::Recharge, normal, ""},
        {MemberUse::Recharge, lost, "此卡已经 挂失 不能充值!"},
        {MemberUse::Recharge, noMoney, "此卡不是储值卡,不能充值!"},
        {MemberUse::Recharge, disabled, "此卡已经禁用！"},
        {MemberUse::GiveBack, lost, "此卡已经挂失 不能返还!"},
        {MemberUse::GiveBack, noMoney, "此卡不是积分卡,不能返还!"},
        {MemberUse::Refund, lost, "此卡已经 挂失 不能退款!"},
        {MemberUse::Refund, noMoney, "此卡不是储值卡,不能充值!"},
        {MemberUse::Loss, normal, ""},
        {MemberUse::Loss, lost, "此卡已经 挂失 不能再挂失!"},
        {MemberUse::Unfreeze, lost, ""},
        {MemberUse::Unfreeze, normal, "此卡未挂失,不能解挂!"},
        {MemberUse::Unfreeze, disabled, "此卡已经禁用！"},
        {MemberUse::Cancel, lost, ""},
        {MemberUse::Cancel, disabled, "此卡已经禁用！"},
        {MemberUse::ChangeCard, normal, "此卡未挂失,不能换卡!"},
        {MemberUse::ChangeCard, lost, ""},
        {MemberUse::Query, disabled, ""},
    };
    // On failure the output names the use as an int and the card state, because several cases
    // share a use.
    for (const Case &c : cases)
        EXPECT_EQ(memberRefusal(c.use, c.member), c.refusal)
            << int(c.use) << c.member.state.toStdString();
}

TEST(MemberInputTest, amounts_and_points_that_are_no_numbers_above_0_are_refused)
{
    struct Case
    {
        QString recharge;
        bool giftChosen;
        QString gift;
        bool accepted;
    };
    // A recharge is accepted when the amount, or the gift if one was chosen, is a number above 0
    // with at most two decimals and below 100000000. A gift that was not chosen is ignored, so ""
    // with gift 20 unchosen is refused. A chosen gift that is not a number refuses even a good
    // amount. "1.005" and "1e9" are both refused. Every refusal gives the same message.
    const Case cases[] = {
        {"100", false, "", true},
        {"", true, "20", true},
        {"100.5", true, "0", true},
        {"", false, "20", false},
        {"0", false, "", false},
        {"abc", false, "", false},
        {"-5", false, "", false},
        {"1.005", false, "", false},
        {"100", true, "x", false},
        {"0", true, "0", false},
        {"99999999.99", true, "99999999.99", true},
        {"100000000", false, "", false},
        {"100", true, "100000000", false},
        {"1e9", false, "", false},
    };
    for (const Case &c : cases) {
        QString why;
        const auto read = MemberOperations::readRecharge(c.recharge, c.giftChosen, c.gift, &why);
        EXPECT_EQ(read.has_value(), c.accepted)
            << c.recharge.toStdString() << "/" << c.gift.toStdString();
        if (!c.accepted) {
            EXPECT_EQ(why, "请输入充值金额！");
        }
    }

    const struct
    {
        QString text;
        QString refusal;
    } refunds[] = {{"", "请输入退款金额！"},
                   {"0", "请输入退款金额！"},
                   {"abc", "请输入退款金额！"},
                   {"500.01", "退款金额不能大于卡内余额！"},
                   {"100000000", "请输入退款金额！"},
                   {"1e12", "请输入退款金额！"},
                   {"500", ""}};
    for (const auto &c : refunds) {
        QString why;
        MemberOperations::readRefund(c.text, 500_yuan, &why);
        EXPECT_EQ(why, c.refusal) << c.text.toStdString();
    }

    const struct
    {
        QString text;
        QString refusal;
    } points[]
        = {{"", "请输入扣除积分数"},    {"0", "请输入扣除积分数"}, {"-3", "请输入扣除积分数"},
           {"2.5", "请输入扣除积分数"}, {"121", "积分不够!"},      {"120", ""}};
    for (const auto &c : points) {
        QString why;
        MemberOperations::readGiveBack(c.text, 120, &why);
        EXPECT_EQ(why, c.refusal) << c.text.toStdString();
    }
}

TEST(MemberInputTest, swiped_text_with_blanks_or_control_characters_is_refused)
{
    // Blanks at either end are accepted, but a blank inside, a control character or a 33-character
    // number is refused.
    EXPECT_EQ(memberNumberRefusal(QStringLiteral(" C0001 ")), QString());
    EXPECT_FALSE(memberNumberRefusal(QStringLiteral("C00 01")).isEmpty());
    EXPECT_FALSE(memberNumberRefusal(QStringLiteral("C0001\x1b")).isEmpty());
    EXPECT_FALSE(memberNumberRefusal(QString(33, QLatin1Char('9'))).isEmpty());
}

TEST_P(MemberOperationsTest, recharge_makes_one_call_and_logs_its_rows_in_order)
{
    struct Case
    {
        const char *name;
        RechargeAmounts amounts;
        QStringList sentAmounts; // consumMoney, depositMoney, beforeMoney, afterMoney, operate
        QStringList operates;
        Money balanceMove;
    };
    // A recharge with a gift still makes a single call, which carries the gift as consumMoney with
    // the gift operate, yet logs two rows: recharge, then gift. A gift alone sends a deposit of 0
    // with the same before and after. A gift chosen as 0 is sent and logged as a plain recharge.
    const Case cases[] = {
        {"recharge",
         {100_yuan, false, 0_yuan},
         {"0", "100", "500", "600", "充值"},
         {"充值"},
         100_yuan},
        {"recharge with gift",
         {100_yuan, true, 20_yuan},
         {"20", "100", "500", "600", "赠送"},
         {"充值", "赠送"},
         120_yuan},
        {"gift alone",
         {0_yuan, true, 20_yuan},
         {"20", "0", "500", "500", "赠送"},
         {"赠送"},
         20_yuan},
        {"gift chosen as 0",
         {100_yuan, true, 0_yuan},
         {"0", "100", "500", "600", "充值"},
         {"充值"},
         100_yuan},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the log and the recorded requests each round makes the call count and the rows
        // belong to this case alone.
        db().exec(QStringLiteral("delete from czjl"));
        m_cloud->clearRequests();
        MemberRecord m = member();
        m.surplusMoney = 500_yuan; // as the sums above read; the double adds to what it holds
        const Money before = balance();
        const MemberOperationResult r = m_ops->recharge(m, c.amounts);
        ASSERT_EQ(r.status, Status::Done) << r.message.toStdString();
        EXPECT_EQ(r.message, "充值完成！");
        ASSERT_EQ(calls("vipMemberRechargeAndDonate"), 1);
        const QStringList args = sent("vipMemberRechargeAndDonate");
        EXPECT_EQ(args.mid(0, 4), (QStringList {"V0001", "C0001", "金卡", "王小明"}));
        EXPECT_EQ(args.mid(4, 5), c.sentAmounts);
        EXPECT_EQ(args.mid(9), (QStringList {"admin", "0001"}));
        // The cloud balance moves by the recharge plus the gift, for example 100 + 20 = 120.
        EXPECT_EQ(balance(), before + c.balanceMove);
        QStringList operates;
        for (const QStringList &row : logRows())
            operates << row[3];
        EXPECT_EQ(operates, c.operates);
        // The keys the result reports are every key now in czjl, so each row written is reported
        // and none is missed.
        EXPECT_EQ(r.logKeys, logKeys());
    }
}

TEST_P(MemberOperationsTest, the_log_tells_the_balances_the_card_went_through)
{
    struct Case
    {
        const char *name;
        std::function<MemberOperationResult(const MemberRecord &)> run;
        QList<QPair<Money, Money>> balances; // before and after, a log row each
    };
    // The before and after balances in the log come from the cloud's balance, not the shown
    // record. Here the record says 500 but another till has taken 3, so a recharge of 10 logs 497
    // → 507. With a gift, the second row starts where the first ended: 597 → 617.
    const Case cases[] = {
        {"recharge",
         [&](const MemberRecord &m) {
             return m_ops->recharge(m, {10_yuan, false, {}});
         },
         {{497_yuan, 507_yuan}}},
        {"recharge with gift",
         [&](const MemberRecord &m) {
             return m_ops->recharge(m, {100_yuan, true, 20_yuan});
         },
         {{497_yuan, 597_yuan}, {597_yuan, 617_yuan}}},
        {"refund",
         [&](const MemberRecord &m) { return m_ops->refund(m, 30_yuan); },
         {{497_yuan, 467_yuan}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        db().exec(QStringLiteral("delete from czjl"));
        QString message;
        // Refunds whatever lies above 500 so that every round starts at exactly 500. For example,
        // after the first case the cloud holds 507, so 7 is refunded.
        ASSERT_TRUE(CloudRefund(m_client, "V0001", "C0001", (balance() - 500_yuan).toString(),
                                "admin", message));
        const MemberRecord shown = member();
        ASSERT_EQ(shown.surplusMoney, 500_yuan);
        // Another till pays 3 by the card while this one has it on screen.
        ASSERT_TRUE(CloudVipConsume(m_client, "V0001", "C0001", "-3", "0", "消费", "admin"));

        const MemberOperationResult r = c.run(shown);
        ASSERT_EQ(r.status, Status::Done) << r.message.toStdString();
        const QList<QStringList> rows = logRows();
        ASSERT_EQ(rows.size(), c.balances.size());
        for (int i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(Money::fromVariant(rows[i][14]), c.balances[i].first) << i;
            EXPECT_EQ(Money::fromVariant(rows[i][15]), c.balances[i].second) << i;
        }
        EXPECT_EQ(balance(), c.balances.last().second);
    }
}

TEST_P(MemberOperationsTest, refused_operations_change_nothing_locally)
{
    const MemberRecord m = member();
    // The wildcard fault makes every operation answer with a result error. Each case must report
    // CloudRefused with its own failure message, and no log row may be written.
    m_cloud->setFault(QStringLiteral("*"), CloudSimFault::ResultError, QStringLiteral("停用"));
    struct Case
    {
        const char *name;
        std::function<MemberOperationResult()> run;
        QString message;
    };
    const Case cases[] = {
        {"recharge",
         [&] {
             return m_ops->recharge(m, {10_yuan, false, {}});
         },
         "充值失败！"},
        {"gift",
         [&] {
             return m_ops->recharge(m, {10_yuan, true, 5_yuan});
         },
         "赠送失败"},
        {"refund", [&] { return m_ops->refund(m, 10_yuan); }, "退款失败！"},
        {"give-back", [&] { return m_ops->giveBack(m, 5); }, "积分返还失败！"},
        {"loss", [&] { return m_ops->changeState(MemberUse::Loss, m); }, "挂失失败！"},
    };
    for (const Case &c : cases) {
        const MemberOperationResult r = c.run();
        EXPECT_EQ(r.status, Status::CloudRefused) << c.name;
        EXPECT_EQ(r.message, c.message) << c.name;
    }
    EXPECT_TRUE(logRows().isEmpty());
}

TEST_P(MemberOperationsTest, a_lost_booking_answer_is_settled_by_the_balance_and_never_sent_twice)
{
    struct Case
    {
        const char *name;
        const char *operation;
        CloudSimFault fault;
        int callsAfterRetry;
        std::function<MemberOperationResult(const MemberRecord &)> book;
        Money change;
    };
    const auto recharge = [this](const MemberRecord &m) {
        return m_ops->recharge(m, {100_yuan, false, {}});
    };
    const auto refund = [this](const MemberRecord &m) { return m_ops->refund(m, 30_yuan); };
    // LostReply means the cloud applied the booking but the answer was lost, while LostRequest
    // means it never arrived. After the quiet period, the retry compares the cloud balance with
    // the shown one. In the first case it finds the change already made and sends nothing, leaving
    // one call. In the second it sends once more, making two calls. Either way exactly one log row
    // is written, from before to before plus the change.
    const Case cases[] = {
        {"recharge done at the cloud", "vipMemberRechargeAndDonate", CloudSimFault::LostReply, 1,
         recharge, 100_yuan},
        {"recharge never arrived", "vipMemberRechargeAndDonate", CloudSimFault::LostRequest, 2,
         recharge, 100_yuan},
        {"refund done at the cloud", "Refund", CloudSimFault::LostReply, 1, refund, -30_yuan},
        {"refund never arrived", "Refund", CloudSimFault::LostRequest, 2, refund, -30_yuan},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        db().exec(QStringLiteral("delete from czjl"));
        m_cloud->clearRequests();
        const Money before = balance();
        const MemberRecord m = member();
        loseNextCall(c.operation, c.fault);
        const MemberOperationResult lost = c.book(m);
        EXPECT_EQ(lost.status, Status::Unknown);
        EXPECT_TRUE(lost.message.contains("结果未知")) << lost.message.toStdString();
        EXPECT_TRUE(logRows().isEmpty());
        cloudBackToNormal();
        // Until the cloud cannot be applying it any more, nothing is decided or sent.
        EXPECT_EQ(c.book(m).status, Status::Unknown);
        EXPECT_EQ(calls(c.operation), 1);
        quietPeriodOver();

        // The cashier presses the button again on the same screen.
        const MemberOperationResult retry = c.book(m);
        EXPECT_EQ(retry.status, Status::Done) << retry.message.toStdString();
        EXPECT_EQ(calls(c.operation), c.callsAfterRetry);
        EXPECT_EQ(balance(), before + c.change);
        ASSERT_EQ(logRows().size(), 1);
        EXPECT_EQ(Money::fromVariant(logRows()[0][14]), before);
        EXPECT_EQ(Money::fromVariant(logRows()[0][15]), before + c.change);
        EXPECT_FALSE(m_ops->bookingPending());
    }
}

TEST_P(MemberOperationsTest, a_lost_give_back_answer_is_settled_by_the_points)
{
    const struct
    {
        CloudSimFault fault;
        int callsAfterRetry;
    } cases[] = {{CloudSimFault::LostReply, 1}, {CloudSimFault::LostRequest, 2}};
    // Works like the balance case, but the booking is settled by the points: column 5 of the cloud
    // member drops by 10, and log column 13 holds -10.
    for (const auto &c : cases) {
        db().exec(QStringLiteral("delete from czjl"));
        m_cloud->clearRequests();
        const MemberRecord m = member();
        loseNextCall("vipMemberRestore", c.fault);
        EXPECT_EQ(m_ops->giveBack(m, 10).status, Status::Unknown);
        cloudBackToNormal();
        quietPeriodOver();
        const MemberOperationResult retry = m_ops->giveBack(m, 10);
        EXPECT_EQ(retry.status, Status::Done) << retry.message.toStdString();
        EXPECT_EQ(calls("vipMemberRestore"), c.callsAfterRetry);
        EXPECT_EQ(m_cloud->member("V0001").value(5).toDouble(), m.surplusCredists - 10);
        ASSERT_EQ(logRows().size(), 1);
        EXPECT_EQ(logRows()[0][13].toDouble(), -10.0);
    }
}

TEST_P(MemberOperationsTest,
       an_operation_the_card_cannot_decide_goes_to_a_manager_whose_write_off_frees_the_member)
{
    // A charge taken off bill B1 that a manager must settle as well: not the member desk's.
    db().exec(QStringLiteral("insert into hyjz (PaymentZj, OddNumbers, MemberNo, MemberCardNo, "
                             "PaymentMethod, Operate, PaymentMoney, MemberIntegral, State, "
                             "Settled, VipName, MachineNo, Message, GiveBack) values (0, 'B1', "
                             "'V0001', 'C0001', '会员卡', '消费', 36.7, 0, 0, 0, '王小明', '001', "
                             "'', 4)"));
    const MemberRecord m = member();
    loseNextCall("vipMemberRechargeAndDonate", CloudSimFault::LostRequest);
    EXPECT_EQ(m_ops->recharge(m, {100_yuan, false, {}}).status, Status::Unknown);
    cloudBackToNormal();
    // Another till takes 3 meanwhile: no outcome of the recharge explains 497.
    ASSERT_TRUE(CloudVipConsume(m_client, "V0001", "C0001", "-3", "0", "消费", "admin"));
    quietPeriodOver();

    // While that booking is undecided, a refund and a loss both stay Unknown and point to a
    // manager, and no Refund call is made.
    const MemberOperationResult refund = m_ops->refund(member(), 10_yuan);
    EXPECT_EQ(refund.status, Status::Unknown);
    EXPECT_TRUE(refund.message.contains(QStringLiteral("经理"))) << refund.message.toStdString();
    EXPECT_EQ(m_ops->changeState(MemberUse::Loss, member()).status, Status::Unknown);
    EXPECT_EQ(calls("Refund"), 0);

    // The undecided recharge is listed after B1 with an empty bill number.
    EXPECT_EQ(MemberBookings::refusedTakenOffBills(db()), (QStringList {"B1", ""}));
    const QVector<MemberBooking> listed = MemberBookings::refusedGiveBacks(db(), QString());
    ASSERT_EQ(listed.size(), 1);
    const QString line = MemberBookings::owedMessage(listed);
    EXPECT_TRUE(line.contains(QStringLiteral("V0001")) && line.contains(QStringLiteral("充值100")))
        << line.toStdString();

    m_cloud->clearRequests();
    // The write-off sends nothing to the cloud and leaves the balance at 497. It logs one
    // write-off row for 100 under the manager's name, which removes the recharge from the list
    // while B1 stays, and frees the member.
    EXPECT_EQ(MemberBookings::writeOffGiveBacks(db(), QString(), QStringLiteral("经理"), kAt),
              QString());
    EXPECT_TRUE(m_cloud->requests().isEmpty());
    EXPECT_EQ(balance(), 497_yuan);
    ASSERT_EQ(logRows().size(), 1);
    EXPECT_EQ(logRows()[0][1], QStringLiteral("V0001"));
    EXPECT_EQ(logRows()[0][3], QStringLiteral("充值核销"));
    EXPECT_EQ(Money::fromVariant(logRows()[0][4]), 100_yuan);
    EXPECT_EQ(logRows()[0][20], QStringLiteral("经理"));
    EXPECT_EQ(MemberBookings::refusedTakenOffBills(db()), QStringList {"B1"});
    EXPECT_FALSE(m_ops->bookingPending());

    // Once the booking is written off, a refund of 10 goes through: 497 → 487, with a second log
    // row.
    const MemberOperationResult again = m_ops->refund(member(), 10_yuan);
    EXPECT_EQ(again.status, Status::Done) << again.message.toStdString();
    EXPECT_EQ(balance(), 487_yuan);
    EXPECT_EQ(logRows().size(), 2);
}

TEST_P(MemberOperationsTest, looking_the_member_up_again_settles_a_lost_recharge)
{
    const MemberRecord m = member();
    loseNextCall("vipMemberRechargeAndDonate", CloudSimFault::LostReply);
    EXPECT_EQ(m_ops->recharge(m, {50_yuan, true, 10_yuan}).status, Status::Unknown);
    cloudBackToNormal();
    quietPeriodOver();

    // Settling after a lost reply for a recharge with gift returns Done with both log keys. A
    // second call returns no result because nothing is pending any more.
    const std::optional<MemberOperationResult> settled = m_ops->settlePendingBooking(member());
    ASSERT_TRUE(settled);
    EXPECT_EQ(settled->status, Status::Done);
    EXPECT_EQ(settled->logKeys.size(), 2);
    EXPECT_FALSE(m_ops->settlePendingBooking(member()));
}

TEST_P(MemberOperationsTest, refund_sends_the_member_shown_and_logs_with_the_h_machine)
{
    const MemberRecord shown = member();
    // Refunds the whole 500. The log row holds -500 with before 500 and after 0, then "h001", an
    // empty value and the cash payment in its last three columns. slipKeys is the single log key
    // as text.
    const MemberOperationResult r = m_ops->refund(shown, 500_yuan);
    ASSERT_EQ(r.status, Status::Done) << r.message.toStdString();
    EXPECT_EQ(sent("Refund"), (QStringList {"V0001", "C0001", "500", "admin"}));
    EXPECT_EQ(balance(), 0_yuan);
    const QStringList row = logRows().value(0);
    EXPECT_EQ(row.mid(0, 4), (QStringList {"C0001", "V0001", "王小明", "退款"}));
    EXPECT_EQ(Money::fromVariant(row[4]), -500_yuan);
    EXPECT_EQ(Money::fromVariant(row[14]), 500_yuan);
    EXPECT_EQ(Money::fromVariant(row[15]), 0_yuan);
    EXPECT_EQ(row.mid(18), (QStringList {"h001", "", "现金"}));
    EXPECT_EQ(r.slipKeys(), QString::number(logKeys().value(0)));
}

TEST_P(MemberOperationsTest, give_back_sends_negative_points_and_logs_them)
{
    // Gives back 30 of 120 points: the call carries -30 at index 4, and the cloud is left with 90.
    const MemberOperationResult r = m_ops->giveBack(member(), 30);
    ASSERT_EQ(r.status, Status::Done) << r.message.toStdString();
    EXPECT_EQ(sent("vipMemberRestore").value(4), "-30");
    EXPECT_EQ(m_cloud->member("V0001").value(5).toDouble(), 90.0);
    const QStringList row = logRows().value(0);
    EXPECT_EQ(row[3], "返还");
    EXPECT_EQ(row[13].toDouble(), -30.0);
    EXPECT_EQ(row.mid(18), (QStringList {"001", "", ""}));
}

TEST_P(MemberOperationsTest, card_states_change_at_the_cloud_and_log_without_machine)
{
    const MemberRecord m = member();
    // Loss and unfreeze both send an empty card number. A second loss is refused by the card
    // state. Cancel is refused while V0001 still holds money, while V0002 can be cancelled. The
    // three log rows are loss (empty card, balance after 500), unfreeze and cancel, and the cancel
    // row has NULL in its last three columns.
    ASSERT_EQ(m_ops->changeState(MemberUse::Loss, m).status, Status::Done);
    // Loss and unfreeze send and log an empty card number.
    EXPECT_EQ(sent("lossCardNo"),
              (QStringList {"V0001", "", "110101199001011234", "挂失", "admin"}));
    EXPECT_EQ(m_cloud->member("V0001").value(18), "挂失");

    const MemberOperationResult again = m_ops->changeState(MemberUse::Loss, member());
    EXPECT_EQ(again.message, "此卡已经 挂失 不能再挂失!");
    ASSERT_EQ(m_ops->changeState(MemberUse::Unfreeze, member()).status, Status::Done);
    EXPECT_EQ(m_cloud->member("V0001").value(18), "正常");

    EXPECT_EQ(m_ops->changeState(MemberUse::Cancel, member()).message, "卡内还有存款，不能注销！");
    ASSERT_EQ(m_ops->changeState(MemberUse::Cancel, member("V0002")).status, Status::Done);

    const QList<QStringList> rows = logRows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0][0], "");
    EXPECT_EQ(rows[0][3], "挂失");
    EXPECT_EQ(Money::fromVariant(rows[0][15]), 500_yuan);
    EXPECT_EQ(rows[1][3], "解挂");
    EXPECT_EQ(rows[2].mid(0, 4), (QStringList {"C0002", "V0002", "李小红", "注销"}));
    EXPECT_EQ(rows[2].mid(18), (QStringList {"<null>", "<null>", "<null>"}));
}

TEST_P(MemberOperationsTest, card_change_takes_only_a_free_card_and_logs_it_twice)
{
    // Card change needs a lost card, so the card is reported lost first. C0002 belongs to another
    // member and so is not free, while N0001 is free. The last log row carries the new card in
    // columns 0 and 7.
    ASSERT_EQ(m_ops->changeState(MemberUse::Loss, member()).status, Status::Done);
    EXPECT_FALSE(m_ops->cardIsFree(QStringLiteral("C0002")));
    EXPECT_TRUE(m_ops->cardIsFree(QStringLiteral("N0001")));

    const MemberOperationResult r = m_ops->changeCard(member(), QStringLiteral("N0001"));
    ASSERT_EQ(r.status, Status::Done) << r.message.toStdString();
    EXPECT_EQ(sent("changeCardNo"),
              (QStringList {"V0001", "N0001", "110101199001011234", "admin"}));
    EXPECT_EQ(m_cloud->member("V0001").value(1), "N0001");
    const QStringList row = logRows().last();
    EXPECT_EQ(row[0], "N0001");
    EXPECT_EQ(row[7], "N0001");
    EXPECT_EQ(row[3], "换卡");
}

TEST_P(MemberOperationsTest, a_booking_whose_log_cannot_be_written_says_so)
{
    // With the log table dropped, the cloud still applies the recharge (500 + 100 = 600). The
    // status is LogFailed, and the message names the member without claiming the booking was
    // complete.
    db().exec(QStringLiteral("drop table czjl"));
    const MemberOperationResult r = m_ops->recharge(member(), {100_yuan, false, {}});
    EXPECT_EQ(r.status, Status::LogFailed);
    EXPECT_TRUE(r.message.contains("没有写入")) << r.message.toStdString();
    EXPECT_TRUE(r.message.contains("V0001"));
    EXPECT_FALSE(r.message.contains("完成"));
    EXPECT_EQ(balance(), 600_yuan);
}

TEST_P(MemberOperationsTest, a_lookup_without_a_member_empties_nothing_and_finds_nobody)
{
    member();
    // An unknown card gives a non-empty failure text. A successful reply with empty data gives
    // NotFound, whose text is noMemberMessage() rather than the prefix passed in.
    const MemberLookup none = lookUpMember(m_client, QStringLiteral("NOPE"), QString());
    EXPECT_FALSE(none.found());
    EXPECT_FALSE(lookupFailureText(none, "查询失败:").isEmpty());
    m_cloud->setReply(QStringLiteral("queryOnevipMember"),
                      QStringLiteral("{\"message\":\"ok\",\"result\":\"0\",\"data\":[]}"));
    const MemberLookup empty = lookUpMember(m_client, QStringLiteral("C0001"), QString());
    EXPECT_EQ(empty.status, MemberLookup::Status::NotFound);
    EXPECT_EQ(lookupFailureText(empty, "查询失败:"), noMemberMessage());

    // clearMemberGlobals empties the member globals even after the lookups above found nobody.
    clearMemberGlobals();
    EXPECT_TRUE(GstrVipNo.isEmpty());
    EXPECT_TRUE(GstrVipHolderName.isEmpty());
    EXPECT_TRUE(GstrVipQueryResult.isEmpty());
}

// Runs every MemberOperationsTest once per engine from testEngines(), naming each run with
// engineName.
INSTANTIATE_TEST_SUITE_P(Engines, MemberOperationsTest, ::testing::ValuesIn(testEngines()),
                         engineName);

} // namespace
