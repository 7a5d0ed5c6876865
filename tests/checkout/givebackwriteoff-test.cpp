// A give-back a checkout reversal owes and the cloud refused for good must not lock the bill:
// a manager writes it off, recorded in the member log.
#include <tests/support/fingertyping.h>
#include <tests/support/scriptedmessageboxes.h>
#include <tests/support/testdatabase.h>
#include <tests/support/tillscreens.h>

#include <frontdesk/checkout/forms/givebackwriteoff.h>
#include <frontdesk/members/memberbookings.h>

#include <common/GlobalVal.h>

#include <QLabel>
#include <QLineEdit>
#include <QScreen>

namespace {

// SetUp resets the globals, lets DbTest open the engine's database and seeds the desk data. It
// then adds one settled member-card row on bill 00072 whose Message holds the cloud's refusal
// text, and every test reads that row.
class GiveBackWriteOffTest : public DbTest
{
protected:
    void SetUp() override
    {
        ResetGlobalVal();
        DbTest::SetUp();
        // If the engine was skipped or DbTest failed, there is no database to seed, so the rest of
        // SetUp is left out.
        if (IsSkipped() || HasFatalFailure())
            return;
        ensureTestApplication();
        m_database->seed(QStringLiteral("deskoperations.sql"));
        // Matches the MachineNo '001' of the row inserted below.
        GstrMachineNo = QStringLiteral("001");
        // Owed back by a reversal of 00072; the cloud refused it when last asked.
        db().exec(
            QStringLiteral("insert into hyjz (PaymentZj, OddNumbers, MemberNo, MemberCardNo, "
                           "PaymentMethod, Operate, PaymentMoney, MemberIntegral, State, Settled, "
                           "VipName, MachineNo, Message, GiveBack) values (0, '00072', 'V0001', "
                           "'C0001', '会员卡', '消费', 36.7, 0, 1, 1, '王小明', '001', ?, 2)"),
            {QStringLiteral("no member V0001 with card C0001")});
    }
    void TearDown() override
    {
        // ResetGlobalVal runs on both sides of each test, around the GstrMachineNo that SetUp
        // assigns.
        ResetGlobalVal();
        DbTest::TearDown();
    }
};

// A wrong password must leave the give-back owed. The right one accepts the dialog, clears what
// bill 00072 owes and writes exactly one czjl row.
TEST_P(GiveBackWriteOffTest, a_manager_writes_off_what_the_cloud_refused_and_it_is_logged)
{
    ScriptedMessageBoxes boxes;
    TGiveBackWriteOffForm form(db(), QStringLiteral("00072"));
    // The 36.7 comes from the seeded row's PaymentMoney.
    EXPECT_TRUE(form.labowed->text().contains(QStringLiteral("36.7元")))
        << form.labowed->text().toStdString();

    form.edczybh->setText(QStringLiteral("wang"));
    form.edczymm->setText(QStringLiteral("12"));
    // "12" is refused for login "wang": the first box shows the login-or-password error, and the
    // bill still owes.
    form.bhxClick();
    EXPECT_EQ(boxes.texts().value(0), QStringLiteral("管理员登录名或口令错误！"));
    EXPECT_TRUE(MemberBookings::owesGiveBacks(db(), QStringLiteral("00072")));

    // On the same form, "123" passes for "wang" with the seeded data.
    form.edczymm->setText(QStringLiteral("123"));
    form.bhxClick();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_FALSE(MemberBookings::owesGiveBacks(db(), QStringLiteral("00072")));
    // The log row keeps the operation 退回核销, the amount 36.7 and the bill, and its SerialNumber
    // holds the member number V0001.
    DbRows log = db().rows(QStringLiteral("select Operate, AmountConsumpt, OddNumbers, "
                                          "SerialNumber from czjl"));
    ASSERT_TRUE(log.next());
    EXPECT_EQ(log.value(0).toString(), QStringLiteral("退回核销"));
    EXPECT_EQ(Money::fromVariant(log.value(1)), Money::fromText("36.7").value());
    EXPECT_EQ(log.value(2).toString(), QStringLiteral("00072"));
    EXPECT_EQ(log.value(3).toString(), QStringLiteral("V0001"));
    // PaymentMethod carries the manager's name, 王经理, for login "wang".
    EXPECT_EQ(db().scalar("select PaymentMethod from czjl").toString(), QStringLiteral("王经理"));
    EXPECT_FALSE(log.next());
}

// There are three cases: the refused 00072 row, a card deduction on 00073 and a recharge with no
// bill. The offer's question and the form's label must both name each case's bill or member, its
// amount and its reason.
TEST_P(GiveBackWriteOffTest, the_question_and_the_screen_say_what_each_case_is)
{
    // Taken off bill 00073, and a member-desk recharge: neither balance can tell any more.
    const QString undecided = QStringLiteral(
        "insert into hyjz (PaymentZj, OddNumbers, MemberNo, MemberCardNo, PaymentMethod, "
        "Operate, PaymentMoney, MemberIntegral, State, Settled, VipName, MachineNo, Message, "
        "GiveBack) values (0, ?, 'V0001', 'C0001', ?, ?, ?, 0, 0, 0, '王小明', '001', ?, 4)");
    db().exec(undecided,
              {QStringLiteral("00073"), QStringLiteral("会员卡"), QStringLiteral("消费"), 12.5,
               QStringLiteral("会员卡C0001的余额另有变动")});
    db().exec(undecided,
              {QStringLiteral(""), QStringLiteral(""), QStringLiteral("充值"), 100,
               QStringLiteral("上次充值的结果无法确认")});
    const struct
    {
        QString bill;
        QStringList said;
    } cases[] = {
        {"00072", {"00072", "36.7元", "no member V0001"}},
        {"00073", {"00073", "12.5元", "扣款结果待核对", "余额另有变动"}},
        {"", {"V0001", "充值100", "结果无法确认", "上次充值的结果无法确认"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bill.toStdString());
        // Every box answers 0, so the offer is expected to return false, and nothing is written
        // off before the form for the same case is built.
        ScriptedMessageBoxes boxes(0);
        EXPECT_FALSE(OfferGiveBackWriteOff(db(), c.bill));
        const QString question = boxes.texts().value(0);
        TGiveBackWriteOffForm form(db(), c.bill);
        // Both the question and the label must hold every fragment of the case, plus the shared
        // phrase 云端拒绝或无法确认.
        for (const QString &text : {question, form.labowed->text()}) {
            for (const QString &said : c.said)
                EXPECT_TRUE(text.contains(said))
                    << text.toStdString() << " / " << said.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("云端拒绝或无法确认"))) << text.toStdString();
        }
        // Only the question has to end by asking whether a manager writes it off.
        EXPECT_TRUE(question.endsWith(QStringLiteral("是否由经理核销（另行与顾客核对处理）？")))
            << question.toStdString();
    }
}

TEST_P(GiveBackWriteOffTest, the_manager_types_login_and_password_by_finger_on_each_screen)
{
    ScriptedMessageBoxes boxes;
    // On each till screen the form must have no control too small for a finger. Finger typing into
    // both boxes must report no problem and leave exactly the typed text; "12.a" mixes digits, a
    // dot and a letter.
    for (QScreen *screen : tillScreens()) {
        const std::string name = screen->name().toStdString();
        TGiveBackWriteOffForm form(db(), QStringLiteral("00072"));
        placeOnScreen(&form, screen);
        EXPECT_EQ(tooSmallForFinger(&form).join(QStringLiteral(", ")).toStdString(), "") << name;
        EXPECT_EQ(typeByFinger(form.edczybh, QStringLiteral("wang")).toStdString(), "") << name;
        EXPECT_EQ(typeByFinger(form.edczymm, QStringLiteral("12.a")).toStdString(), "") << name;
        EXPECT_EQ(form.edczybh->text(), QStringLiteral("wang")) << name;
        EXPECT_EQ(form.edczymm->text(), QStringLiteral("12.a")) << name;
        form.close();
    }
}

// Every test runs once for each engine that testEngines lists, named by engineName.
INSTANTIATE_TEST_SUITE_P(Engines, GiveBackWriteOffTest, ::testing::ValuesIn(testEngines()),
                         engineName);

} // namespace
