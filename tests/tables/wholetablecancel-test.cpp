// The manager check and the whole-table cancel.
#include "deskoperationstest.h"

#include <frontdesk/main/dispatchrules.h>
#include <frontdesk/tables/managercheck.h>
#include <frontdesk/tables/wholetablecancel.h>
#include <frontdesk/tables/zzqxfrm.h>

#include <tests/support/scriptedmessageboxes.h>

#include <QLabel>
#include <QLineEdit>

namespace {

const QDateTime kNow(QDate(2024, 5, 2), QTime(14, 0, 0));

class WholeTableCancelTest : public DeskOperationsTest
{
protected:
    void SetUp() override
    {
        DeskOperationsTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        line("00015", "0001");
        line("00015", "0001", "D02", 1);
        SaleLineRow("00015").desk("0001").dish("D03").priced(Money::yuan(2), 1).settled().insert(
            db());
        line("00031", "0003");
        GstrCashierNo = QStringLiteral("0001");
        GstrCashierName = QStringLiteral("张三");
    }

    QString cancel(const QString &serial, const CancelActors &actors = {"0001", "张三", "0009",
                                                                        "王经理"})
    {
        TLstvData d = desk(serial);
        m_desk = d;
        const BillSums shown = WholeTableCancel::openBillSums(db(), serial, d.strOddNumbers);
        return WholeTableCancel(db(), thisTill).run(m_desk, d.strOddNumbers, shown, actors, kNow);
    }

    QString state() const { return snapshot({"zzgl", "xsmx", "qxfjzjl"}); }

    TLstvData m_desk;
};

TEST_P(WholeTableCancelTest, the_manager_check_takes_exactly_one_manager_with_the_password)
{
    const struct
    {
        const char *name;
        const char *login;
        const char *password;
        const char *manager; // nullptr: refused
    } cases[] = {
        {"lower-case digest", "wang", "123", "0009"},
        {"upper-case digest stored", "li", "456", "0010"},
        {"blanks around", " wang ", " 123 ", "0009"},
        {"wrong password", "wang", "124", nullptr},
        {"no manager", "staff", "1", nullptr},
        {"two rows with the login", "dup", "1", nullptr},
        {"crafted login", "wang' or '1'='1", "", nullptr},
        {"crafted password", "wang", "' or '1'='1", nullptr},
        {"empty login", "", "123", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<ManagerAccount> m
            = ManagerCheck::verify(db(), QString::fromUtf8(c.login), QString::fromUtf8(c.password));
        ASSERT_EQ(m.has_value(), c.manager != nullptr);
        if (m) {
            EXPECT_EQ(m->number, QString::fromUtf8(c.manager));
        }
    }
}

TEST_P(WholeTableCancelTest, a_cancel_deletes_the_open_lines_frees_the_desk_and_logs_it)
{
    ASSERT_EQ(cancel("0001"), QString());
    EXPECT_EQ(row("select Flag, Status, OddNumbers, WaterNo, StartTime, ServicerNo, ServicerName, "
                  "GuestInfo, GuestNumber, Conflict from zzgl where SerialNumber='0001'"),
              (QVariantList {0, "空闲", "00015", 5, "", "", "", "", 0, 0}));
    // The paid line stays; the other desk's bill is untouched.
    EXPECT_EQ(count("select count(*) from xsmx where OddNumbers='00015'"), 1);
    EXPECT_EQ(count("select count(*) from xsmx where OddNumbers='00015' and Checkout=1"), 1);
    EXPECT_EQ(count("select count(*) from xsmx where OddNumbers='00031'"), 1);
    EXPECT_EQ(row("select OperationTime, Operation, DeskNo, DeskName, OddNumbers, Number, Money, "
                  "CashierNo, CashierName, ManagerNo, ManagerName, Remarks from qxfjzjl"),
              (QVariantList {"2024-05-02 14:00:00", "整桌取消", "0001", "A1", "00015", 3.0, 84.0,
                             "0001", "张三", "0009", "王经理", ""}));
    EXPECT_EQ(m_desk.intFlag, 0);
    EXPECT_EQ(m_desk.intGuestNumber, 0);
    EXPECT_EQ(count("select count(*) from ydjl"), 0);
    EXPECT_EQ(count("select count(*) from zzczjl"), 0);
}

TEST_P(WholeTableCancelTest, a_held_desk_or_a_charged_card_is_refused)
{
    const QString before = state();
    EXPECT_EQ(cancel("0006"), DispatchRules::lockedByOtherTill);
    EXPECT_EQ(state(), before);
    // A card charged for the bill and not yet settled.
    db().exec("insert into hyjz (PaymentZj, OddNumbers, MemberNo, State, Settled) values "
              "(1, '00015', 'V0001', 1, 0)");
    EXPECT_EQ(cancel("0001"), WholeTableCancel::cardCharged);
    EXPECT_EQ(state(), before);
}

TEST_P(WholeTableCancelTest, the_form_needs_a_manager_and_a_confirmation)
{
    ScriptedMessageBoxes boxes;
    TLstvData record = desk("0001");
    Tzzqxfom form;
    form.FLstvDataforZzqx = &record;
    form.FormShow();
    EXPECT_EQ(form.txtzz->text(), QStringLiteral("0001|A1"));
    EXPECT_EQ(form.txtdcsl->text(), QStringLiteral("3"));
    EXPECT_EQ(form.txthjje->text(), QStringLiteral("84"));
    const QString before = state();

    form.btzzqxClick();
    form.edczybh->setText("wang");
    form.edczymm->setText("12");
    form.btzzqxClick();
    form.edczymm->setText("123");
    boxes.queueAnswer(0);
    form.btzzqxClick();
    EXPECT_EQ(boxes.texts(),
              (QStringList {"请输入操作员编号!", "管理员登录名或口令错误！",
                            "确定要将此桌帐已点菜品全部取消吗?"}));
    EXPECT_EQ(state(), before);

    boxes.clear();
    boxes.queueAnswer(1);
    form.btzzqxClick();
    EXPECT_EQ(boxes.texts(),
              (QStringList {"确定要将此桌帐已点菜品全部取消吗?", "整桌取消完成！"}));
    EXPECT_EQ(record.intFlag, 0);
    EXPECT_EQ(count("select count(*) from qxfjzjl where ManagerName='王经理'"), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, WholeTableCancelTest, ::testing::ValuesIn(testEngines()),
                         engineName);

} // namespace
