// The manager check and the whole-table cancel.
#include "deskoperationstest.h"

#include <frontdesk/main/dispatchrules.h>
#include <frontdesk/tables/forms/zzfjzfrm.h>
#include <frontdesk/tables/forms/zzqxfrm.h>
#include <frontdesk/tables/managercheck.h>
#include <frontdesk/tables/wholetablecancel.h>

#include <tests/support/fingertyping.h>
#include <tests/support/scriptedmessageboxes.h>
#include <tests/support/tillscreens.h>

#include <platform/db/dbtransaction.h>

#include <QLabel>
#include <QLineEdit>
#include <QScreen>

namespace {

// A fixed clock is passed to every run, so the log's OperationTime can be compared as exact text.
const QDateTime kNow(QDate(2024, 5, 2), QTime(14, 0, 0));

class WholeTableCancelTest : public DeskOperationsTest
{
protected:
    void SetUp() override
    {
        DeskOperationsTest::SetUp();
        // The base SetUp can skip an engine that is not available or fail; nothing here may then
        // touch the database.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The lines go in before the cashier is set, so each test starts with the same two bills.
        addLines();
        GstrCashierNo = QStringLiteral("0001");
        GstrCashierName = QStringLiteral("张三");
    }

    // Bill 00015 at desk 0001 gets two open lines, which add up to the 3 units and 84 that the
    // form and the log show, and a settled line D03 at 2 that is never counted or cancelled; bill
    // 00031 at desk 0003 has one line that no cancel of 0001 may touch.
    void addLines()
    {
        line("00015", "0001");
        line("00015", "0001", "D02", 1);
        SaleLineRow("00015")
            .desk("0001")
            .dish("D03")
            .priced(Money::yuan(2), 1)
            .settled()
            .insert(db());
        line("00031", "0003");
    }

    // The default actors are the cashier and manager the log must name after a successful cancel.
    QString cancel(const QString &serial,
                   const CancelActors &actors = {"0001", "张三", "0009", "王经理"})
    {
        TLstvData d = desk(serial);
        // The record is kept in m_desk because run updates it in place, and the tests read the
        // changed fields from there.
        m_desk = d;
        // The sums are taken before run, as the form would show them, and run compares the bill
        // against them.
        const BillSums shown = WholeTableCancel::openBillSums(db(), serial, d.strOddNumbers);
        return WholeTableCancel(db(), thisTill).run(m_desk, d.strOddNumbers, shown, actors, kNow);
    }

    // A snapshot of the desk, line and cancel-log tables, compared before and after to prove a
    // refusal wrote nothing.
    QString state() const { return snapshot({"zzgl", "xsmx", "qxfjzjl"}); }

    // The desk record passed to the last cancel, as run left it.
    TLstvData m_desk;
};

TEST_P(WholeTableCancelTest, the_manager_check_takes_exactly_one_manager_with_the_password)
{
    const struct
    {
        const char *name;
        const char *login;
        const char *password;
        // nullptr means the check must return no manager.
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
        // ASSERT makes sure m is only read below when a manager was expected and found.
        ASSERT_EQ(m.has_value(), c.manager != nullptr);
        if (m) {
            EXPECT_EQ(m->number, QString::fromUtf8(c.manager));
        }
    }
}

TEST_P(WholeTableCancelTest, a_cancel_deletes_the_open_lines_frees_the_desk_and_logs_it)
{
    ASSERT_EQ(cancel("0001"), QString());
    // The desk is freed with Flag 0, its times, servicer and guest fields blanked and Conflict
    // released, while OddNumbers keeps the cancelled bill 00015.
    EXPECT_EQ(row("select Flag, Status, OddNumbers, WaterNo, StartTime, ServicerNo, ServicerName, "
                  "GuestInfo, GuestNumber, Conflict from zzgl where SerialNumber='0001'"),
              (QVariantList {0, "空闲", "00015", 5, "", "", "", "", 0, 0}));
    // The paid line stays; the other desk's bill is untouched.
    EXPECT_EQ(count("select count(*) from xsmx where OddNumbers='00015'"), 1);
    // The one line left of bill 00015 is the settled D03.
    EXPECT_EQ(count("select count(*) from xsmx where OddNumbers='00015' and Checkout=1"), 1);
    EXPECT_EQ(count("select count(*) from xsmx where OddNumbers='00031'"), 1);
    // The log holds the 3 units and 84 of the open lines only, the cashier and manager of the
    // actors and an empty Remarks.
    EXPECT_EQ(row("select OperationTime, Operation, DeskNo, DeskName, OddNumbers, Number, Money, "
                  "CashierNo, CashierName, ManagerNo, ManagerName, Remarks from qxfjzjl"),
              (QVariantList {"2024-05-02 14:00:00", "整桌取消", "0001", "A1", "00015", 3.0, 84.0,
                             "0001", "张三", "0009", "王经理", ""}));
    // Checked on m_desk, the record run updated, not on a fresh read.
    EXPECT_EQ(m_desk.intFlag, 0);
    EXPECT_EQ(m_desk.intGuestNumber, 0);
    // A cancel writes no reservation row and no row in the table-operation log.
    EXPECT_EQ(count("select count(*) from ydjl"), 0);
    EXPECT_EQ(count("select count(*) from zzczjl"), 0);
}

TEST_P(WholeTableCancelTest, a_held_desk_or_a_charged_card_is_refused)
{
    const QString before = state();
    // Desk 0006 is held by another till in the seed data, so its cancel is refused before anything
    // is written.
    EXPECT_EQ(cancel("0006"), DispatchRules::lockedByOtherTill);
    EXPECT_EQ(state(), before);
    // A card charged for the bill and not yet settled.
    db().exec("insert into hyjz (PaymentZj, OddNumbers, MemberNo, State, Settled) values "
              "(1, '00015', 'V0001', 1, 0)");
    EXPECT_EQ(cancel("0001"), WholeTableCancel::cardCharged);
    EXPECT_EQ(state(), before);
}

// Each case shows the bill, lets another connection change it, then runs the cancel against what
// was shown; it must be refused with the case's text and write nothing.
TEST_P(WholeTableCancelTest, a_bill_changed_after_the_form_showed_it_is_refused_and_nothing_written)
{
    const struct
    {
        const char *name;
        // Split on ";" below, so no statement may itself hold a semicolon.
        const char *meanwhile; // another till's statements, ";" apart
        QString refusal;
    } cases[] = {
        {"moved to another desk",
         "update xsmx set SerialNumber='0002' where OddNumbers='00015';"
         "update zzgl set Flag=1, Status='占用', OddNumbers='00015' where SerialNumber='0002';"
         "update zzgl set Flag=0, Status='空闲', OddNumbers='00016' where SerialNumber='0001'",
         WholeTableCancel::billChanged},
        {"merged into another bill",
         "update xsmx set SerialNumber='0003', OddNumbers='00031' where OddNumbers='00015';"
         "update zzgl set Flag=0, Status='空闲', OddNumbers='00016' where SerialNumber='0001'",
         WholeTableCancel::billChanged},
        {"settled, the desk paid",
         "update xsmx set Checkout=1 where OddNumbers='00015';"
         "update zzgl set Flag=4, Status='结账' where SerialNumber='0001'",
         WholeTableCancel::billChanged},
        {"settled, cleared and reserved",
         "update xsmx set Checkout=1 where OddNumbers='00015';"
         "update zzgl set Flag=2, Status='预定', OddNumbers='' where SerialNumber='0001'",
         WholeTableCancel::billChanged},
        {"a dish added",
         "insert into xsmx (OddNumbers, SerialNumber, ProductNo, Number, Money, PaidIn, "
         "Checkout) values ('00015', '0001', 'D09', 1, 28, 28, 0)",
         WholeTableCancel::billChanged},
        {"a dish's quantity changed",
         "update xsmx set Number=3, Money=84, PaidIn=84 where OddNumbers='00015' and "
         "ProductNo='D02'",
         WholeTableCancel::billChanged},
        {"held by another till", "update zzgl set Conflict=3 where SerialNumber='0001'",
         DispatchRules::lockedByOtherTill},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Lines and the two desks are put back each time, because the previous case's statements
        // moved, merged or settled them.
        db().exec("delete from xsmx");
        addLines();
        db().exec("update zzgl set Flag=1, Status='占用', OddNumbers='00015', Conflict=0 "
                  "where SerialNumber='0001'");
        db().exec("update zzgl set Flag=0, Status='空闲', OddNumbers='00027' "
                  "where SerialNumber='0002'");
        TLstvData record = desk("0001");
        const BillSums shown = WholeTableCancel::openBillSums(db(), "0001", "00015");
        // The other till works through its own connection, after the sums were taken and before
        // run.
        asOtherTill([&](Database other) {
            for (const QString &sql : QString::fromUtf8(c.meanwhile).split(';'))
                other.exec(sql);
        });
        const QString before = state();
        // Actors are left empty: each case must be refused before anything would be logged.
        EXPECT_EQ(WholeTableCancel(db(), thisTill).run(record, "00015", shown, {}, kNow),
                  c.refusal);
        EXPECT_EQ(state(), before);
    }
}

TEST_P(WholeTableCancelTest, a_bill_without_open_lines_is_refused_and_the_log_holds_what_went)
{
    db().exec(
        "update zzgl set Flag=1, Status='占用', OddNumbers='00027' where SerialNumber='0002'");
    const QString before = state();
    EXPECT_EQ(cancel("0002"), WholeTableCancel::nothingToCancel);
    EXPECT_EQ(state(), before);

    // What the form showed is what goes, and what the log says.
    ASSERT_EQ(cancel("0001"), QString());
    EXPECT_EQ(row("select Number, Money from qxfjzjl"), (QVariantList {3.0, 84.0}));
}

TEST_P(WholeTableCancelTest, the_form_holds_the_desk_from_showing_to_closing)
{
    ScriptedMessageBoxes boxes;
    TLstvData record = desk("0001");
    Tzzqxfom form;
    form.FLstvDataforZzqx = &record;
    form.FormShow();
    EXPECT_EQ(value("select Conflict from zzgl where SerialNumber='0001'").toInt(), thisTill);
    form.btqxClick();
    EXPECT_EQ(value("select Conflict from zzgl where SerialNumber='0001'").toInt(), 0);

    // Another till's desk: refused at once, its mark stays.
    TLstvData held = desk("0006");
    form.FLstvDataforZzqx = &held;
    form.FormShow();
    EXPECT_EQ(boxes.texts(), QStringList {DispatchRules::lockedByOtherTill});
    EXPECT_EQ(value("select Conflict from zzgl where SerialNumber='0006'").toInt(), otherTill);
}

// The other till's work is started while the cancel is between its steps, so either the cancel
// goes first and the other till finds nothing to settle, or it is refused with billChanged and
// writes no log.
TEST_P(WholeTableCancelTest,
       a_till_changing_the_bill_without_a_claim_meanwhile_is_never_cancelled_over)
{
    const struct
    {
        const char *name;
        std::function<void(Database)> work;
    } cases[] = {
        {"a dish added",
         [](Database theirs) {
             SaleLineRow("00015")
                 .desk("0001")
                 .dish("D09")
                 .priced(Money::yuan(28), 1)
                 .insert(theirs);
         }},
        {"settled, the desk row first",
         [](Database theirs) {
             // The settle locks the desk row first with an update that changes nothing, then
             // settles only while the desk still holds bill 00015 as occupied; if the cancel
             // already freed it, it returns before committing.
             DbTransaction tx(theirs);
             theirs.exec("update zzgl set Conflict=Conflict where SerialNumber='0001'");
             if (theirs.exec("update zzgl set Flag=4, Status='结账' where SerialNumber='0001' "
                             "and OddNumbers='00015' and Flag=1")
                 == 0)
                 return;
             theirs.exec("update xsmx set Checkout=1 where OddNumbers='00015' and Checkout=0");
             tx.commit();
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        db().exec("delete from xsmx");
        db().exec("delete from qxfjzjl");
        addLines();
        db().exec("update zzgl set Flag=1, Status='占用', OddNumbers='00015', Conflict=0 "
                  "where SerialNumber='0001'");
        TLstvData record = desk("0001");
        const BillSums shown = WholeTableCancel::openBillSums(db(), "0001", "00015");
        WholeTableCancel cancel(db(), thisTill);
        std::unique_ptr<Meanwhile> other;
        // The observer is called at each step of run; each call replaces other, so the previous
        // Meanwhile is destroyed before the next one starts.
        cancel.setStepObserver([&](const char *) {
            // Meanwhile gets the database config to open a connection of its own for the work.
            other = std::make_unique<Meanwhile>(m_database->config(), c.work);
        });
        const QString refusal = cancel.run(record, "00015", shown, {}, kNow);
        // Resetting ends the last Meanwhile before the outcome is read.
        other.reset();
        if (refusal.isEmpty()) {
            // Cancelled first: exactly what the form showed went, and the other till found
            // nothing to settle.
            EXPECT_EQ(row("select Number, Money from qxfjzjl"), (QVariantList {3.0, 84.0}));
            EXPECT_EQ(value("select Flag from zzgl where SerialNumber='0001'").toInt(), 0);
            // A dish ordered after the cancel is not taken with it.
            EXPECT_EQ(count("select count(*) from xsmx where ProductNo='D09'"),
                      QByteArray(c.name) == "a dish added" ? 1 : 0);
        } else {
            EXPECT_EQ(refusal, WholeTableCancel::billChanged);
            EXPECT_EQ(count("select count(*) from qxfjzjl"), 0);
        }
        // Never a paid desk whose settled bill lost its lines, nor a log of what did not go.
        EXPECT_EQ(count("select count(*) from zzgl where SerialNumber='0001' and Flag=4 and not "
                        "exists (select 1 from xsmx where OddNumbers='00015' and Checkout=1 and "
                        "ProductNo<>'D03')"),
                  0);
    }
}

TEST_P(WholeTableCancelTest, the_form_needs_a_manager_and_a_confirmation)
{
    ScriptedMessageBoxes boxes;
    TLstvData record = desk("0001");
    Tzzqxfom form;
    form.FLstvDataforZzqx = &record;
    form.FormShow();
    // The form shows the desk as "serial|name", the 3 units and 84 of the open lines.
    EXPECT_EQ(form.txtzz->text(), QStringLiteral("0001|A1"));
    EXPECT_EQ(form.txtdcsl->text(), QStringLiteral("3"));
    EXPECT_EQ(form.txthjje->text(), QStringLiteral("84"));
    const QString before = state();

    // First no login, then a wrong password, then the right one with the confirmation declined
    // (answer 0): each stops before anything is written.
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
    // Answer 1 confirms, and the cancel runs with the manager the check found.
    boxes.queueAnswer(1);
    form.btzzqxClick();
    EXPECT_EQ(boxes.texts(), (QStringList {"确定要将此桌帐已点菜品全部取消吗?", "整桌取消完成！"}));
    EXPECT_EQ(record.intFlag, 0);
    EXPECT_EQ(count("select count(*) from qxfjzjl where ManagerName='王经理'"), 1);
}

TEST_P(WholeTableCancelTest, the_manager_types_login_and_password_by_finger_on_each_screen)
{
    ScriptedMessageBoxes boxes;
    TLstvData record = desk("0001");
    Tzzqxfom cancelForm;
    cancelForm.FLstvDataforZzqx = &record;
    Tzzfjzfom reverseForm;
    reverseForm.FLstvDataforZzfjz = &record;
    // Both forms share the login and password boxes of ManagerCheckForm, so one loop covers both.
    for (ManagerCheckForm *form : {static_cast<ManagerCheckForm *>(&cancelForm),
                                   static_cast<ManagerCheckForm *>(&reverseForm)}) {
        for (QScreen *screen : tillScreens()) {
            const std::string name
                = form->objectName().toStdString() + " " + screen->name().toStdString();
            placeOnScreen(form, screen);
            for (QLineEdit *box : {form->edczybh, form->edczymm}) {
                box->clear();
                // typeByFinger returns an empty text when it could type the word, otherwise what
                // went wrong.
                EXPECT_EQ(typeByFinger(box, QStringLiteral("admin")).toStdString(), "")
                    << name << " " << box->objectName().toStdString();
                EXPECT_EQ(box->text(), QStringLiteral("admin")) << name;
            }
            // Closed before the form is placed on the next screen.
            form->reject();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, WholeTableCancelTest, ::testing::ValuesIn(testEngines()),
                         engineName);

} // namespace
