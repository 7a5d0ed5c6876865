/*
 * Tests member card issuing, both batch and single, once per test database engine, plus the rule
 * checks that need no database. SetUp puts one card type and one salesman in place. run() builds a
 * BatchRun from them, and takeNumbers occupies numbers through issueBatchCard itself, so hy and
 * czjl hold rows as a real issue writes them. The single-issue tests start a CloudSimServer and
 * point the services base URL at it through a settings override. They then check what reaches the
 * cloud, what lands in czjl, and how an issue whose reply or request is lost is settled later.
 */
#include <tests/support/testdatabase.h>

#include <frontdesk/foundation/cloud/transferInfoService.h>
#include <frontdesk/members/cardissue.h>
#include <tools/cloudsim/cloudsimserver.h>

#include <common/GlobalVal.h>
#include <common/tillsettings.h>

#include <memory>

namespace {

using namespace MoneyLiterals;
using Status = MemberOperationResult::Status;

// The fixed issue time. It reappears as hy column 32 and as the date sent to the cloud.
const QDateTime kAt(QDate(2024, 3, 5), QTime(9, 8, 7));

class CardIssueTest : public DbTest
{
protected:
    // Globals are reset before the database is set up, so values left by an earlier test cannot
    // leak in. When the engine is skipped, nothing touches the database. The ka row is the card
    // type run() reads, and the ywy row is salesman 01.
    void SetUp() override
    {
        ResetGlobalVal();
        DbTest::SetUp();
        if (IsSkipped())
            return;
        GstrMachineNo = QStringLiteral("001");
        GstrOperatePerson = QStringLiteral("admin");
        GstrFdBranchNo = QStringLiteral("0001");
        db().insertByPosition(QStringLiteral("ka"),
                              {"金卡", "是", "是", 10.0, "固定折扣", 0.9, "否", 0, "是", ""});
        db().insertByPosition(QStringLiteral("ywy"), {QVariant(), "01", "张三", ""});
    }

    // The cloud server is stopped before the globals and the database are torn down.
    void TearDown() override
    {
        m_cloud.reset();
        ResetGlobalVal();
        DbTest::TearDown();
    }

    CardIssue::BatchRun run(const QString &start, const QString &end)
    {
        CardIssue::BatchRun r;
        r.startText = start;
        r.endText = end;
        r.type = CardTypeInfo::read(db(), QStringLiteral("金卡")).value();
        // The prepaid 50 yuan and 5 points set here are the amounts later expected in hy and czjl.
        r.prepaid = 50_yuan;
        r.points = 5;
        r.salesmanNo = QStringLiteral("01");
        r.salesmanName = QStringLiteral("张三");
        r.validUntil = QDate(2025, 3, 5);
        return r;
    }
    // Issues through a wide 0000-9999 run so each number is accepted, with "K" plus the number as
    // card. An ASSERT failure in this helper only returns from the helper, not from the test.
    void takeNumbers(const QStringList &numbers)
    {
        const CardIssue::BatchRun r = run("0000", "9999");
        for (const QString &n : numbers)
            ASSERT_EQ(CardIssue::issueBatchCard(db(), r, n, QStringLiteral("K") + n, kAt).status,
                      Status::Done);
    }
    int count(const QString &sql) { return db().scalar(sql).toInt(); }

    std::unique_ptr<CloudSimServer> m_cloud;
};

TEST_P(CardIssueTest, next_free_number_skips_taken_numbers_of_the_run_width)
{
    // "008" has another width, "000A" and "001," are no numbers: none is a number of this run,
    // though the last two sort among its numbers.
    takeNumbers({"0009", "0010", "0012", "008", "000A", "001,"});
    const CardIssue::BatchRun r = run("0008", "0012");
    struct Case
    {
        qint64 from;
        std::optional<qint64> next;
    };
    // Traced against taken 0009, 0010 and 0012 in run 0008-0012. From 8 gives 8. From 9 skips 9
    // and 10 to give 11. From 12 finds it taken at the end, so there is none. 13 lies past the
    // end, so none. 0 lies below the start, so 8.
    const Case cases[]
        = {{8, 8}, {9, 11}, {11, 11}, {12, std::nullopt}, {13, std::nullopt}, {0, 8}};
    for (const Case &c : cases)
        EXPECT_EQ(CardIssue::nextFreeNumber(db(), r, c.from), c.next) << c.from;
    // numberText pads to the width of the run's texts: 8 becomes "0008".
    EXPECT_EQ(r.numberText(8), "0008");
}

TEST_P(CardIssueTest, a_run_whose_numbers_are_all_taken_has_no_free_number)
{
    takeNumbers({"0008", "0009", "0010"});
    EXPECT_EQ(CardIssue::nextFreeNumber(db(), run("0008", "0010"), 8), std::nullopt);
}

TEST_P(CardIssueTest, a_batch_card_writes_its_card_and_log_rows_together)
{
    const CardIssue::BatchRun r = run("0008", "0012");
    // The card text carries a trailing space, and hy expects "88", so the card is stored trimmed.
    const MemberOperationResult done = CardIssue::issueBatchCard(db(), r, "0008", "88 ", kAt);
    ASSERT_EQ(done.status, Status::Done) << done.message.toStdString();
    ASSERT_EQ(done.logKeys.size(), 1);

    // hy columns are read by position, so these indices follow the table's column order.
    DbRows hy = db().rows(QStringLiteral("select * from hy"));
    ASSERT_TRUE(hy.next());
    EXPECT_EQ(hy.value(0).toString(), "0008");
    EXPECT_EQ(hy.value(1).toString(), "88");
    EXPECT_EQ(hy.value(2).toString(), "?");
    EXPECT_EQ(Money::fromVariant(hy.value(4)), 50_yuan);
    EXPECT_EQ(hy.value(9).toString(), "金卡");
    EXPECT_EQ(hy.value(17).toInt(), 1);
    EXPECT_EQ(hy.value(18).toString(), "正常");
    EXPECT_EQ(hy.value(19).toString(), "2025-03-05");
    EXPECT_EQ(hy.value(29).toString(), "01");
    EXPECT_EQ(hy.value(32).toString(), "2024-03-05 09:08:07");

    DbRows log = db().rows(QStringLiteral("select CardNo, SerialNumber, VipName, Operate, Money, "
                                          "Integral, AfterMoney, SalesmanName, MachineNo, "
                                          "PaymentMethod from czjl"));
    ASSERT_TRUE(log.next());
    EXPECT_EQ(log.value(0).toString(), "88");
    EXPECT_EQ(log.value(3).toString(), "办卡");
    EXPECT_EQ(Money::fromVariant(log.value(4)), 50_yuan);
    EXPECT_EQ(log.value(5).toDouble(), 5.0);
    EXPECT_EQ(Money::fromVariant(log.value(6)), 0_yuan);
    EXPECT_EQ(log.value(9).toString(), "现金");
}

TEST_P(CardIssueTest, batch_cards_already_known_or_badly_swiped_write_nothing)
{
    takeNumbers({"0009"});
    const CardIssue::BatchRun r = run("0008", "0012");
    struct Case
    {
        QString number;
        QString card;
        QString refusal;
    };
    // Each case is refused for one reason: a card already held by 0009, a number already taken, a
    // card with a space, or no card at all. The counts stay at the single row takeNumbers wrote.
    const Case cases[] = {
        {"0010", "K0009", "此卡号已经被注册！"},
        {"0009", "NEW", "此编号已经存在！"},
        {"0010", "A B", "卡号或编号不能含有空格或控制字符！"},
        {"0010", "", "请刷卡"},
    };
    for (const Case &c : cases) {
        const MemberOperationResult out = CardIssue::issueBatchCard(db(), r, c.number, c.card, kAt);
        EXPECT_EQ(out.status, Status::Refused);
        EXPECT_EQ(out.message, c.refusal);
    }
    EXPECT_EQ(count("select count(*) from hy"), 1);
    EXPECT_EQ(count("select count(*) from czjl"), 1);
}

TEST_P(CardIssueTest, a_batch_card_whose_log_fails_leaves_no_card_behind)
{
    // With czjl gone, the log write fails. hy must stay empty too, so card and log are written
    // together or not at all.
    db().exec(QStringLiteral("drop table czjl"));
    const MemberOperationResult out
        = CardIssue::issueBatchCard(db(), run("0008", "0012"), "0008", "K8", kAt);
    EXPECT_NE(out.status, Status::Done);
    EXPECT_EQ(count("select count(*) from hy"), 0);
}

TEST(CardIssueRulesTest, batch_start_refusals_come_in_the_form_order)
{
    const struct
    {
        QString start;
        QString end;
        QString refusal;
    } cases[] = {
        {"", "0012", "请输入起止编号！"},
        {"008", "0012", "起止编号位数必须相同！"},
        {"0012", "0008", "开始编号不能大于或等于终止编号！"},
        {"0008", "0008", "开始编号不能大于或等于终止编号！"},
        {"00a8", "0012", "起止编号只能是数字！"},
        {"0000000000000000001", "0000000000000000009", "起止编号不能超过18位！"},
        {"0008", "0012", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CardIssue::batchRefusal(c.start, c.end), c.refusal) << c.start.toStdString();
}

TEST(CardIssueRulesTest, valid_until_defaults_to_the_same_day_a_year_on)
{
    EXPECT_EQ(defaultValidUntil(QDate(2024, 3, 5)), QDate(2025, 3, 5));
    // 2024-02-29 has no twin in 2025, so the result falls back to 2025-02-28.
    EXPECT_EQ(defaultValidUntil(QDate(2024, 2, 29)), QDate(2025, 2, 28));
}

// A single issue that passes every check: the case with no change expects an empty refusal. Each
// other case changes one field of it.
SingleCardIssue singleIssue()
{
    SingleCardIssue i;
    i.vipNo = QStringLiteral("V0100");
    i.cardNo = QStringLiteral("C0100");
    i.name = QStringLiteral("赵六");
    i.sex = QStringLiteral("男");
    i.prepaidText = QStringLiteral("100.50");
    i.pointsText = QStringLiteral("5");
    i.limitTimeText = QStringLiteral("0");
    i.typeName = QStringLiteral("金卡");
    i.valueCard = QStringLiteral("是");
    i.discountCard = QStringLiteral("固定折扣");
    i.ratePercentText = QStringLiteral("90");
    i.creditsCard = QStringLiteral("是");
    i.creditsRateText = QStringLiteral("10");
    i.usetimeCard = QStringLiteral("否");
    i.validUntil = QDate(2025, 3, 5);
    i.birthday = QDate(2000, 1, 1);
    i.birthdayReminder = true;
    i.vipPrice = QStringLiteral("是");
    i.salesmanNo = QStringLiteral("01");
    i.salesmanName = QStringLiteral("张三");
    return i;
}

TEST(CardIssueRulesTest, a_prepaid_amount_is_taken_up_to_what_the_till_takes)
{
    const struct
    {
        QString text;
        std::optional<Money> amount;
    } cases[] = {
        {"", Money()},
        {" 12.5 ", 12.5_yuan},
        {"99999999.99", Money::outsideLimit()},
        {"100000000", std::nullopt},
        {"999999999999", std::nullopt},
        {"-1", std::nullopt},
        {"abc", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CardIssue::readPrepaid(c.text), c.amount) << c.text.toStdString();
}

TEST(CardIssueRulesTest, single_issue_refusals_come_in_the_form_order)
{
    struct Case
    {
        std::function<void(SingleCardIssue &)> change;
        QString refusal;
    };
    const Case cases[] = {
        {[](SingleCardIssue &i) { i.vipNo = " "; }, "请输入编号!"},
        {[](SingleCardIssue &i) { i.name.clear(); }, "请输入姓名"},
        {[](SingleCardIssue &i) { i.typeName.clear(); }, "请选择卡类型"},
        {[](SingleCardIssue &i) { i.setPassword = true; }, "请输入密码"},
        {[](SingleCardIssue &i) {
             i.setPassword = true;
             i.password = "1";
             i.passwordAgain = "2";
         },
         "输入的密码不相同"},
        {[](SingleCardIssue &i) { i.prepaidText = "abc"; }, "预存金额不正确！"},
        {[](SingleCardIssue &i) { i.prepaidText = "100000000"; }, "预存金额不正确！"},
        {[](SingleCardIssue &i) { i.cardNo = "C01\t00"; }, "卡号或编号不能含有空格或控制字符！"},
        {[](SingleCardIssue &) {}, ""},
    };
    for (const Case &c : cases) {
        SingleCardIssue i = singleIssue();
        c.change(i);
        EXPECT_EQ(CardIssue::singleRefusal(i), c.refusal);
    }
}

TEST_P(CardIssueTest, a_single_card_goes_to_the_cloud_as_typed_and_is_logged_as_numbers)
{
    ensureTestApplication();
    m_cloud = std::make_unique<CloudSimServer>();
    ASSERT_TRUE(m_cloud->start());
    TillSettings::setOverride(QStringLiteral("Cloud/ServicesBaseUrl"), m_cloud->baseUrl());
    TTransferInfoService client;

    const MemberOperationResult done = CardIssue::issueSingle(client, db(), singleIssue(), kAt);
    ASSERT_EQ(done.status, Status::Done) << done.message.toStdString();
    const QStringList sent
        = m_cloud->requests(QStringLiteral("OneVipMemberCardAdd")).value(0).parameters.mid(3);
    ASSERT_EQ(sent.size(), 34);
    EXPECT_EQ(sent.mid(0, 8),
              (QStringList {"V0100", "C0100", "赵六", "男", "100.50", "5", "0", ""}));
    EXPECT_EQ(sent[12], "0.9");
    EXPECT_EQ(sent.mid(16, 4), (QStringList {"0", "1", "正常", "2025-03-05"}));
    EXPECT_EQ(sent.mid(30), (QStringList {"01-01", "2024-03-05", "0001", ""}));
    EXPECT_EQ(m_cloud->member("V0100").value(1), "C0100");

    DbRows log = db().rows(QStringLiteral("select Operate, Money, Integral, AfterMoney, "
                                          "SalesmanNo from czjl where zj=?"),
                           {done.logKeys.value(0)});
    ASSERT_TRUE(log.next());
    EXPECT_EQ(log.value(0).toString(), "办卡");
    EXPECT_EQ(Money::fromVariant(log.value(1)), 100.5_yuan);
    EXPECT_EQ(log.value(2).toDouble(), 5.0);
    EXPECT_EQ(Money::fromVariant(log.value(3)), 100.5_yuan);
    EXPECT_EQ(log.value(4).toString(), "01");

    // The same member number again: the cloud refuses, nothing more is logged.
    const MemberOperationResult twice = CardIssue::issueSingle(client, db(), singleIssue(), kAt);
    // The cloud already holds V0100, so the second issue is refused and czjl keeps its one row.
    EXPECT_EQ(twice.status, Status::CloudRefused);
    EXPECT_EQ(twice.message, "办卡失败！");
    EXPECT_EQ(count("select count(*) from czjl"), 1);
}

TEST_P(CardIssueTest, an_issue_without_an_answer_is_decided_by_looking_the_card_up)
{
    ensureTestApplication();
    m_cloud = std::make_unique<CloudSimServer>();
    ASSERT_TRUE(m_cloud->start());
    TillSettings::setOverride(QStringLiteral("Cloud/ServicesBaseUrl"), m_cloud->baseUrl());
    struct Case
    {
        const char *name;
        CloudSimFault fault;
        int callsAfterRetry;
        const char *retryText;
    };
    // LostReply means the cloud made the member but the answer never came: the retry finds it and
    // sends nothing, for 1 call. LostRequest means the cloud never saw it: the retry sends again,
    // for 2 calls.
    const Case cases[] = {
        {"made at the cloud", CloudSimFault::LostReply, 1, "上次办卡已经完成"},
        {"never arrived", CloudSimFault::LostRequest, 2, "办卡完成"},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SingleCardIssue issue = singleIssue();
        // Each round uses its own member and card numbers and a time an hour later, so the rounds
        // do not see each other's issues.
        issue.vipNo = QStringLiteral("V020%1").arg(round);
        issue.cardNo = QStringLiteral("C020%1").arg(round);
        const QDateTime at = kAt.addSecs(3600 * round++);
        db().exec(QStringLiteral("delete from czjl"));
        m_cloud->clearRequests();
        TTransferInfoService client;
        // A 200 ms receive timeout against a 600 ms slow delay makes the first call time out.
        client.setReceiveTimeout(200);
        m_cloud->setSlowDelay(600);
        m_cloud->setFault(QStringLiteral("OneVipMemberCardAdd"), c.fault);

        // The outcome is Unknown, the message asks for a check, and nothing is logged yet.
        const MemberOperationResult lost = CardIssue::issueSingle(client, db(), issue, at);
        EXPECT_EQ(lost.status, Status::Unknown);
        EXPECT_TRUE(lost.message.contains(QStringLiteral("核对"))) << lost.message.toStdString();
        EXPECT_EQ(count("select count(*) from czjl"), 0);
        m_cloud->clearFaults();
        client.setReceiveTimeout(10000);

        // While the cloud may still be at it, the number is neither sent nor refused.
        const std::optional<MemberOperationResult> early
            = CardIssue::settleOpenIssue(client, db(), issue.vipNo, at);
        ASSERT_TRUE(early.has_value());
        EXPECT_EQ(early->status, Status::Unknown);

        // The retry ten minutes later settles the issue and logs it once, with the typed amount.
        const MemberOperationResult retry
            = CardIssue::issueSingle(client, db(), issue, at.addSecs(600));
        EXPECT_EQ(retry.status, Status::Done) << retry.message.toStdString();
        EXPECT_TRUE(retry.message.startsWith(QString::fromUtf8(c.retryText)))
            << retry.message.toStdString();
        EXPECT_EQ(retry.logKeys.size(), 1);
        EXPECT_EQ(m_cloud->requests(QStringLiteral("OneVipMemberCardAdd")).size(),
                  c.callsAfterRetry);
        EXPECT_EQ(count("select count(*) from czjl where Operate='办卡'"), 1);
        EXPECT_EQ(Money::fromVariant(db().scalar(QStringLiteral("select Money from czjl"))),
                  100.5_yuan);
        // Once settled, a later settleOpenIssue finds nothing open and returns no result.
        EXPECT_FALSE(CardIssue::settleOpenIssue(client, db(), issue.vipNo, at.addSecs(900)));
    }
}

// Runs each CardIssueTest once per engine from testEngines(), named by engineName.
INSTANTIATE_TEST_SUITE_P(Engines, CardIssueTest, ::testing::ValuesIn(testEngines()), engineName);

} // namespace
