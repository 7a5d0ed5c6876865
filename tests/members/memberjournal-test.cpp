// Member operations are journaled before the cloud is called: an answer that never came, or a
// till that died between the answer and its log, is decided by the card before anything else
// is sent for the member, and the log row is written exactly once.
#include "membercloudtest.h"

#include <frontdesk/foundation/cloud/cloudoperations.h>
#include <frontdesk/foundation/cloud/transferInfoService.h>
#include <frontdesk/members/memberjournal.h>
#include <frontdesk/members/memberlookup.h>
#include <frontdesk/members/memberoperations.h>
#include <tools/cloudsim/cloudsimserver.h>

#include <common/GlobalVal.h>
#include <common/tillsettings.h>

#include <QProcess>

#include <functional>
#include <memory>

namespace {

using namespace MoneyLiterals;
using Status = MemberOperationResult::Status;

const QDateTime kAt = MemberOperationsTestBase::startTime();

// Fixture adding two read-backs: the simulated cloud's copy of a member, and the till's own log
// table czjl. Each test runs once per database engine, as instantiated at the end of the file.
class MemberJournalTest : public MemberOperationsTestBase
{
protected:
    // Reads one column of the member row held by the simulated cloud, as text. It checks what the
    // cloud ended up with, not what the till's form shows.
    QString stored(int column, const QString &vipNo = QStringLiteral("V0001")) const
    {
        return m_cloud->member(vipNo).value(column);
    }
    // Counts czjl rows whose Operate is the given log word. The tests use it to prove a row is
    // written zero times while the outcome is open and exactly once after it is settled.
    int logCount(const QString &operate)
    {
        return db()
            .scalar(QStringLiteral("select count(*) from czjl where Operate=?"), {operate})
            .toInt();
    }
};

// One state-changing operation: the member it acts on, the cloud operation name used to count and
// fault calls, the log word, a setup step, the action, and the cloud column with its value once
// done.
struct StateCase
{
    const char *name;
    QString vipNo;
    QString operation; // the cloud's
    QString word; // the log's
    std::function<void(TTransferInfoService &)> before; // puts the card where it may be used
    std::function<MemberOperationResult(MemberOperations &, const MemberRecord &)> run;
    int column; // what the cloud changes
    QString after;
};

// Unfreeze and card change need a card already reported lost, so their setup reports V0001 lost
// first. Cancellation uses the second member, V0002. Column 18 holds the card state and column 1
// the card number.
QList<StateCase> stateCases()
{
    // An ASSERT inside a lambda returns only from the lambda, so a failed setup is recorded but
    // the test goes on.
    auto lose = [](TTransferInfoService &client) {
        QString message;
        ASSERT_TRUE(CloudLossCardNo(client, "V0001", "", "", "挂失", "admin", message));
    };
    auto nothing = [](TTransferInfoService &) {};
    return {
        {"loss", "V0001", "lossCardNo", "挂失", nothing,
         [](MemberOperations &o, const MemberRecord &m) {
             return o.changeState(MemberUse::Loss, m);
         },
         18, "挂失"},
        {"unfreeze", "V0001", "lossCardNo", "解挂", lose,
         [](MemberOperations &o, const MemberRecord &m) {
             return o.changeState(MemberUse::Unfreeze, m);
         },
         18, "正常"},
        {"cancellation", "V0002", "lossCardNo", "注销", nothing,
         [](MemberOperations &o, const MemberRecord &m) {
             return o.changeState(MemberUse::Cancel, m);
         },
         18, "注销"},
        {"card change", "V0001", "changeCardNo", "换卡", lose,
         [](MemberOperations &o, const MemberRecord &m) {
             return o.changeCard(m, QStringLiteral("N0001"));
         },
         1, "N0001"},
    };
}

// LostReply means the cloud did the change and only its answer was lost, so the retry sends
// nothing new (1 call in all). LostRequest means the cloud never saw it, so the retry must send
// once more (2 calls).
TEST_P(MemberJournalTest, a_lost_state_change_is_decided_by_the_card_and_logged_once)
{
    const struct
    {
        CloudSimFault fault;
        int callsAfterRetry;
    } faults[] = {{CloudSimFault::LostReply, 1}, {CloudSimFault::LostRequest, 2}};
    for (const auto &f : faults) {
        for (const StateCase &c : stateCases()) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(f.callsAfterRetry);
            // A fresh store each round.
            m_cloud = std::make_unique<CloudSimServer>();
            ASSERT_TRUE(m_cloud->start());
            TillSettings::setOverride(QStringLiteral("Cloud/ServicesBaseUrl"), m_cloud->baseUrl());
            // Empties the log so logCount sees only this round's rows.
            db().exec(QStringLiteral("delete from czjl"));
            c.before(m_client);
            // Read after the setup, so for unfreeze and card change the shown member is already
            // lost, as the form would show it.
            const MemberRecord shown = member(c.vipNo);
            // The setup's own lossCardNo call would otherwise be counted by calls() under the same
            // operation name.
            m_cloud->clearRequests();
            // The fault covers only the next call to this operation; later calls go through
            // normally.
            loseNextCall(c.operation, f.fault);

            const MemberOperationResult lost = c.run(*m_ops, shown);
            EXPECT_EQ(lost.status, Status::Unknown);
            // Never a plain failure for what the cloud may have done.
            EXPECT_FALSE(lost.message.contains(QStringLiteral("失败！")))
                << lost.message.toStdString();
            EXPECT_TRUE(lost.message.contains(QStringLiteral("核对")))
                << lost.message.toStdString();
            // While the outcome is open, no log row may exist; it is written only once the card
            // decides it.
            EXPECT_EQ(logCount(c.word), 0);
            cloudBackToNormal();

            // Pressed again at once: nothing is sent while the cloud may still be at it.
            EXPECT_EQ(c.run(*m_ops, shown).status, Status::Unknown);
            // Still one call: within the quiet period the journal's open booking blocks a second
            // send.
            EXPECT_EQ(calls(c.operation), 1);

            // Moves the test clock past the quiet period, so the journal may now read the card and
            // decide.
            quietPeriodOver();
            // The retry checks the card first. If the card already shows the change, the operation
            // is logged without sending; otherwise it is sent once more.
            const MemberOperationResult retry = c.run(*m_ops, shown);
            EXPECT_EQ(retry.status, Status::Done) << retry.message.toStdString();
            EXPECT_EQ(calls(c.operation), f.callsAfterRetry);
            EXPECT_EQ(stored(c.column, c.vipNo), c.after);
            EXPECT_EQ(logCount(c.word), 1);
            EXPECT_FALSE(m_ops->bookingPending());
            // Once settled, nothing is open and nothing more is written.
            EXPECT_FALSE(m_ops->settlePendingBooking(member(c.vipNo)));
            EXPECT_EQ(logCount(c.word), 1);
        }
    }
}

// Every member operation, each with every answer that is no clear yes or no: what the cloud may
// have done is never refused, never sent again blindly, and is logged once.
TEST_P(MemberJournalTest, a_garbled_answer_is_an_unknown_outcome_settled_by_the_card)
{
    // Shared by reference with the lambdas below, which need a place for the cloud's message.
    QString message;
    auto lose = [&message](TTransferInfoService &client) {
        ASSERT_TRUE(CloudLossCardNo(client, "V0001", "", "", "挂失", "admin", message));
    };
    auto nothing = [](TTransferInfoService &) {};
    using Run = std::function<MemberOperationResult(MemberOperations &, const MemberRecord &)>;
    using Apply = std::function<void(TTransferInfoService &)>;
    struct Operation
    {
        const char *name;
        QString vipNo;
        QString cloudOperation;
        QString word;
        Apply before;
        Run run;
        // For answers where the cloud did the operation, the test applies it directly through the
        // client after the fault is lifted. The card then shows the change before the retry.
        Apply byTheCloud; // what the cloud does for the operation
        int column;
        QString after;
    };
    // Worked numbers from a balance of 500: a recharge of 100 is sent as 500 to 600 and stored as
    // 600.00. A refund of 30 leaves 470.00.
    const Operation operations[] = {
        {"recharge", "V0001", "vipMemberRechargeAndDonate", "充值", nothing,
         [](MemberOperations &o, const MemberRecord &m) {
             return o.recharge(m, {100_yuan, false, Money()});
         },
         [](TTransferInfoService &c) {
             ASSERT_TRUE(CloudVipMemberRechargeAndDonate(c, "V0001", "C0001", "金卡", "王小明", "0",
                                                         "100", "500", "600", "充值", "admin",
                                                         "0001"));
         },
         4, "600.00"},
        {"refund", "V0001", "Refund", "退款", nothing,
         [](MemberOperations &o, const MemberRecord &m) { return o.refund(m, 30_yuan); },
         [&message](TTransferInfoService &c) {
             ASSERT_TRUE(CloudRefund(c, "V0001", "C0001", "30", "admin", message));
         },
         4, "470.00"},
        {"give-back", "V0001", "vipMemberRestore", "返还", nothing,
         [](MemberOperations &o, const MemberRecord &m) { return o.giveBack(m, 30); },
         [](TTransferInfoService &c) {
             ASSERT_TRUE(CloudVipMemberRestore(c, "V0001", "C0001", "金卡", "王小明", "-30", "返还",
                                               "admin"));
         },
         5, "90.00"},
        {"loss", "V0001", "lossCardNo", "挂失", nothing,
         [](MemberOperations &o, const MemberRecord &m) {
             return o.changeState(MemberUse::Loss, m);
         },
         lose, 18, "挂失"},
        {"unfreeze", "V0001", "lossCardNo", "解挂", lose,
         [](MemberOperations &o, const MemberRecord &m) {
             return o.changeState(MemberUse::Unfreeze, m);
         },
         [&message](TTransferInfoService &c) {
             ASSERT_TRUE(CloudLossCardNo(c, "V0001", "", "", "解挂", "admin", message));
         },
         18, "正常"},
        {"cancellation", "V0002", "lossCardNo", "注销", nothing,
         [](MemberOperations &o, const MemberRecord &m) {
             return o.changeState(MemberUse::Cancel, m);
         },
         [&message](TTransferInfoService &c) {
             ASSERT_TRUE(CloudLossCardNo(c, "V0002", "C0002", "", "注销", "admin", message));
         },
         18, "注销"},
        {"card change", "V0001", "changeCardNo", "换卡", lose,
         [](MemberOperations &o, const MemberRecord &m) {
             return o.changeCard(m, QStringLiteral("N0001"));
         },
         [&message](TTransferInfoService &c) {
             ASSERT_TRUE(CloudChangeCardNo(c, "V0001", "N0001", "", "admin", message));
         },
         1, "N0001"},
    };
    // DidIt: the cloud applied the operation but its answer is unusable. DoesIt: the answer is
    // late or lost while the cloud applies it. DidNothing: the request never arrived. Refused: a
    // clear no.
    enum class Cloud { DidIt, DoesIt, DidNothing, Refused };
    const struct
    {
        const char *name;
        CloudSimFault fault;
        Cloud cloud;
        QString told; // what the cashier is told happened
    } answers[] = {
        // "{}" or a page that is no reply of the service, after the cloud did the operation.
        {"empty object", CloudSimFault::EmptyObject, Cloud::DidIt, "云端的回复无法识别"},
        {"not json", CloudSimFault::NotJson, Cloud::DidIt, "云端的回复无法识别"},
        {"soap fault", CloudSimFault::SoapFault, Cloud::DidIt, "云端服务器报错：数据库忙"},
        {"slow", CloudSimFault::Slow, Cloud::DoesIt, "超时"},
        {"lost reply", CloudSimFault::LostReply, Cloud::DoesIt, "超时"},
        {"lost request", CloudSimFault::LostRequest, Cloud::DidNothing, "超时"},
        {"result error", CloudSimFault::ResultError, Cloud::Refused, QString()},
    };
    // Each answer is tried against every operation, on a fresh simulator and an empty log.
    for (const auto &a : answers) {
        for (const Operation &op : operations) {
            SCOPED_TRACE(op.name);
            SCOPED_TRACE(a.name);
            m_cloud = std::make_unique<CloudSimServer>();
            ASSERT_TRUE(m_cloud->start());
            TillSettings::setOverride(QStringLiteral("Cloud/ServicesBaseUrl"), m_cloud->baseUrl());
            db().exec(QStringLiteral("delete from czjl"));
            op.before(m_client);
            const MemberRecord shown = member(op.vipNo);
            // Kept so a refusal can be checked to leave the cloud's column as it was.
            const QString untouched = stored(op.column, op.vipNo);
            m_cloud->clearRequests();
            // Lost or late calls use the one-shot loseNextCall. The others install a standing
            // fault whose text 数据库忙 is what the SOAP fault answer echoes into the message.
            if (a.cloud == Cloud::DoesIt || a.cloud == Cloud::DidNothing)
                loseNextCall(op.cloudOperation, a.fault);
            else
                m_cloud->setFault(op.cloudOperation, a.fault, QStringLiteral("数据库忙"));

            const MemberOperationResult first = op.run(*m_ops, shown);
            const std::string text = first.message.toStdString();
            // A clear refusal is the one plain failure: nothing stays open, the card is unchanged
            // and nothing is logged, so the rest of the round is skipped.
            if (a.cloud == Cloud::Refused) {
                EXPECT_EQ(first.status, Status::CloudRefused) << text;
                EXPECT_TRUE(first.message.endsWith(QStringLiteral("失败！"))) << text;
                EXPECT_FALSE(m_ops->bookingPending());
                EXPECT_EQ(stored(op.column, op.vipNo), untouched);
                EXPECT_EQ(logCount(op.word), 0);
                cloudBackToNormal();
                continue;
            }
            // Any other answer is reported as an unknown result that names its cause, and never as
            // the cloud being unreachable.
            EXPECT_EQ(first.status, Status::Unknown) << text;
            EXPECT_TRUE(first.message.contains(QStringLiteral("结果未知"))) << text;
            EXPECT_TRUE(first.message.contains(a.told)) << text;
            EXPECT_FALSE(first.message.contains(cloudUnreachableText)) << text;
            EXPECT_EQ(logCount(op.word), 0);
            // The open booking is what blocks a resend and drives the later settlement.
            EXPECT_TRUE(m_ops->bookingPending());
            cloudBackToNormal();
            if (a.cloud == Cloud::DidIt)
                op.byTheCloud(m_client);
            // Baseline for checking whether the next two presses send anything.
            const int sent = calls(op.cloudOperation);

            // Pressed again at once: nothing goes out while the cloud may still be at it.
            EXPECT_EQ(op.run(*m_ops, shown).status, Status::Unknown);
            EXPECT_EQ(calls(op.cloudOperation), sent);

            quietPeriodOver();
            const MemberOperationResult retry = op.run(*m_ops, shown);
            EXPECT_EQ(retry.status, Status::Done) << retry.message.toStdString();
            // Only when the cloud did nothing does the card still show the old value, so the retry
            // sends one call. In every other case the card already shows the change and it is
            // logged without a call.
            EXPECT_EQ(calls(op.cloudOperation), a.cloud == Cloud::DidNothing ? sent + 1 : sent);
            EXPECT_EQ(stored(op.column, op.vipNo), op.after);
            EXPECT_EQ(logCount(op.word), 1);
            EXPECT_FALSE(m_ops->bookingPending());
        }
    }
}

// --- A till killed between the cloud's answer and its log ------------------------------------

class MemberKillTest : public MemberJournalTest
{
protected:
    // Runs the child till, which must die between the answer and the log.
    void runKilledChild(const QString &operation, const QString &vipNo, const QString &value)
    {
        // The child gets the simulator URL, the operation, member and value, and the database
        // settings, so it works against the same cloud and log.
        const DbConfig &c = m_database->config();
        QStringList args {m_cloud->baseUrl(), operation, vipNo, value};
        if (c.engine == DbConfig::Engine::Sqlite)
            args << QStringLiteral("sqlite") << c.path;
        else
            args << QStringLiteral("postgres") << c.host << QString::number(c.port) << c.database
                 << c.user << c.schema;
        // This process's connections to that database are closed before the child opens it.
        Database::closeConnections(c);
        QProcess child;
        child.start(QStringLiteral(TILL_MEMBER_CHILD), args);
        // Waits up to 60 seconds. The child must end by crashing, after the cloud answered but
        // before its log row.
        ASSERT_TRUE(child.waitForFinished(60000)) << operation.toStdString();
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit)
            << child.readAllStandardError().toStdString();
    }

    // The till starts again: what it left open is settled once the cloud cannot be at it.
    QString restart()
    {
        // A new journal whose clock runs ten minutes ahead, so the quiet period counts as over. An
        // empty return string means everything open was settled.
        MemberJournal journal(m_client, db());
        journal.setClock([] { return QDateTime::currentDateTime().addSecs(600); });
        return journal.settleLeftovers();
    }
};

// Each case runs a child that crashes after one cloud call, then restarts twice. The first restart
// must write the row without calling the cloud again, and the second must find nothing open.
TEST_P(MemberKillTest, every_operation_booked_before_a_crash_is_logged_once_at_the_restart)
{
    struct Case
    {
        QString operation;
        QString vipNo;
        QString value;
        QString cloudOperation;
        QString word;
        int column;
        QString after;
    };
    // In this order, each from where the one before left the card.
    const Case cases[] = {
        {"recharge", "V0001", "110", "vipMemberRechargeAndDonate", "充值", 4, "610.00"},
        {"refund", "V0001", "80", "Refund", "退款", 4, "530.00"},
        {"giveback", "V0001", "20", "vipMemberRestore", "返还", 5, "100.00"},
        {"loss", "V0001", "", "lossCardNo", "挂失", 18, "挂失"},
        {"change", "V0001", "N0009", "changeCardNo", "换卡", 1, "N0009"},
        {"unfreeze", "V0002", "", "lossCardNo", "解挂", 18, "正常"},
        {"cancel", "V0002", "", "lossCardNo", "注销", 18, "注销"},
        {"issue", "V0300", "C0300", "OneVipMemberCardAdd", "办卡", 4, "100.50"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.operation.toStdString());
        if (c.operation == QLatin1String("unfreeze")) {
            QString message;
            ASSERT_TRUE(CloudLossCardNo(m_client, "V0002", "", "", "挂失", "admin", message));
        }
        m_cloud->clearRequests();
        runKilledChild(c.operation, c.vipNo, c.value);
        // Exactly one call went out before the crash, and the cloud kept the change, but the till
        // wrote no row.
        ASSERT_EQ(calls(c.cloudOperation), 1);
        EXPECT_EQ(stored(c.column, c.vipNo), c.after);
        EXPECT_EQ(logCount(c.word), 0);

        EXPECT_EQ(restart(), QString());
        EXPECT_EQ(logCount(c.word), 1);
        EXPECT_EQ(calls(c.cloudOperation), 1);
        // A second start finds nothing open.
        EXPECT_EQ(restart(), QString());
        EXPECT_EQ(logCount(c.word), 1);
    }

    // The recharge's row says what the card did: 500 -> 610.
    DbRows q = db().rows(QStringLiteral("select BeforeMoney, AfterMoney from czjl where "
                                        "Operate='充值'"));
    // Only one recharge row exists, so the first row is the one written at the restart.
    ASSERT_TRUE(q.next());
    EXPECT_EQ(Money::fromVariant(q.value(0)), 500_yuan);
    EXPECT_EQ(Money::fromVariant(q.value(1)), 610_yuan);
}

// After a crashed recharge of 110 the cloud holds 610. A new recharge from a form still showing
// 500 must first settle the old one and must not be sent against the stale balance.
TEST_P(MemberKillTest, a_new_recharge_after_a_crash_goes_out_against_the_moved_balance)
{
    runKilledChild(QStringLiteral("recharge"), QStringLiteral("V0001"), QStringLiteral("110"));
    ASSERT_EQ(stored(4), QStringLiteral("610.00"));
    m_cloud->clearRequests();

    // The restarted till's form still shows 500, and the quiet period is not over: nothing
    // goes out.
    const MemberRecord shown = [this] {
        MemberRecord m = member();
        m.surplusMoney = 500_yuan;
        return m;
    }();
    // The clock is set to the real time, just after the child's booking, so its quiet period is
    // still running.
    m_now = QDateTime::currentDateTime();
    EXPECT_EQ(m_ops->recharge(shown, {10_yuan, false, Money()}).status, Status::Unknown);
    EXPECT_EQ(calls(QStringLiteral("vipMemberRechargeAndDonate")), 0);

    // Once it is, the lost recharge is logged first and the new one is not sent blindly.
    m_now = m_now.addSecs(600);
    // Ten minutes on, the journal finds the card moved from 500 to 610 as booked. It logs that
    // recharge and reports it done instead of sending the new 10.
    const MemberOperationResult settled = m_ops->recharge(shown, {10_yuan, false, Money()});
    EXPECT_EQ(settled.status, Status::Done);
    EXPECT_TRUE(settled.message.contains(QStringLiteral("上次充值已经完成")))
        << settled.message.toStdString();
    EXPECT_EQ(calls(QStringLiteral("vipMemberRechargeAndDonate")), 0);
    EXPECT_EQ(logCount(QStringLiteral("充值")), 1);

    // A freshly read member shows 610. The recharge that follows is sent, with before and after
    // balances of 610 and 620 in parameters 9 and 10.
    const MemberOperationResult next = m_ops->recharge(member(), {10_yuan, false, Money()});
    ASSERT_EQ(next.status, Status::Done) << next.message.toStdString();
    const QStringList sent
        = m_cloud->requests(QStringLiteral("vipMemberRechargeAndDonate")).value(0).parameters;
    EXPECT_EQ(sent.mid(9, 2), (QStringList {"610", "620"}));
    EXPECT_EQ(stored(4), QStringLiteral("620.00"));
}

// Both fixtures run once for each engine from testEngines(), with the engine's name in the test
// name.
INSTANTIATE_TEST_SUITE_P(Engines, MemberJournalTest, ::testing::ValuesIn(testEngines()),
                         engineName);
INSTANTIATE_TEST_SUITE_P(Engines, MemberKillTest, ::testing::ValuesIn(testEngines()), engineName);

} // namespace
