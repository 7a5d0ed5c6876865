/*
 * Qt widget tests of the member forms, run once per database engine on the offscreen platform
 * against the cloud double set up by MemberCloudTest. Each test drives a form directly: it sets
 * box text and emits the signals typing would emit, calls click handlers, and scripts message
 * boxes through ScriptedMessageBoxes so that their texts can be compared in order. Results are
 * read from three places: the double's request log and member records, rows in czjl, and the slip
 * requests that the fixture's memberSlipPrinter hook collects. The layout tests repeat the same
 * check for each screen from tillScreens, covering widget sizes, spacing and the on-screen
 * keyboards.
 */
#include "membercloudtest.h"

#include <tests/support/fingertyping.h>
#include <tests/support/scriptedmessageboxes.h>
#include <tests/support/testdatabase.h>
#include <tests/support/tillscreens.h>

#include <frontdesk/foundation/ui/fieldkeyboards.h>
#include <frontdesk/foundation/ui/onscreenkeyboard.h>
#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/members/forms/cardstateforms.h>
#include <frontdesk/members/forms/hkfrm.h>
#include <frontdesk/members/forms/hyczfrm.h>
#include <frontdesk/members/forms/memberform.h>
#include <frontdesk/members/forms/qtbkfrm.h>
#include <frontdesk/members/forms/qtckfrm.h>
#include <frontdesk/members/forms/qtczfrm.h>
#include <frontdesk/members/forms/qtfhfrm.h>
#include <frontdesk/members/forms/tkfrm.h>
#include <tools/cloudsim/cloudsimserver.h>

#include <common/GlobalVal.h>
#include <common/tillsettings.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QValidator>

#include <functional>
#include <memory>

namespace {

using namespace MoneyLiterals;

/** The member forms on the offscreen platform against the cloud double (V0001: card C0001,
 *  500 on the card; V0002: card C0002, a count card). */
class MemberFormsTest : public MemberCloudTest
{
protected:
    // Order matters: the base fixture starts the cloud double before the slip hook goes in, and
    // TearDown undoes both in reverse.
    void SetUp() override
    {
        // A failed ASSERT in the base SetUp only leaves that function, so the fatal-failure check
        // below is what stops this SetUp from carrying on without a running double.
        MemberCloudTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Forms print nothing here. Each slip request is recorded as "button:keys", for example
        // "bcz:41,42" for a recharge whose two rows got those keys.
        memberSlipPrinter() = [this](const QString &button, const QString &keys) {
            m_slips << button + QLatin1Char(':') + keys;
        };
    }

    void TearDown() override
    {
        // The hook captures this, so it is cleared before the fixture goes away; a later form call
        // then finds no hook instead of a dangling lambda.
        memberSlipPrinter() = nullptr;
        MemberCloudTest::TearDown();
    }

    // Stands in for a scan or a typed number followed by Enter. setText bypasses the box's
    // validator and emits no textEdited, so this tests what the form does on returnPressed alone.
    static void enter(QLineEdit *box, const QString &text)
    {
        box->setText(text);
        emit box->returnPressed();
    }
    // The number of rows in czjl, which the recharge, refund and issue tests book into.
    int logRows() { return db().scalar(QStringLiteral("select count(*) from czjl")).toInt(); }
    // The largest zj in czjl. The slip expectations are built from it on the assumption that the
    // rows of one operation got consecutive values.
    qint64 lastKey()
    {
        return db().scalar(QStringLiteral("select max(zj) from czjl")).toLongLong();
    }

    // Slip requests in the order the forms made them; empty after SetUp for each test.
    QStringList m_slips;
};

// Recharge of 100 with a gift of 20 on V0001, whose card holds 500.
TEST_P(MemberFormsTest, recharge_form_books_logs_and_asks_for_the_slip_with_both_keys)
{
    ScriptedMessageBoxes boxes;
    Tqtczfom form;
    form.FormShow();
    // The test needs slip requests, so it sets Combdyxp to index 1, as the issue and refund tests
    // do.
    form.Combdyxp->setCurrentIndex(1);
    enter(form.search->box(1), QStringLiteral("C0001"));
    ASSERT_EQ(form.info->edbhxx->text(), "V0001");
    EXPECT_EQ(form.edyye->text(), "500");
    EXPECT_TRUE(form.b1->isEnabled());

    form.edczje->setText(QStringLiteral("100"));
    // setChecked emits no clicked signal, so the form's handler is called by hand to open the gift
    // box.
    form.chekzs->setChecked(true);
    form.chekzsClick();
    form.edzsje->setText(QStringLiteral("20"));
    boxes.clear();
    // Every scripted message box is answered the same way, so the press goes through both
    // confirmations before the cloud call.
    form.b1Click();
    // Three boxes in order: confirm the amounts, confirm that the gift takes no cash, then done. A
    // missing confirmation would shift this list.
    EXPECT_EQ(boxes.texts(),
              (QStringList {"确定要充值<100元>,赠送<20元>吗?", "赠送金额不收取现金，确定吗?",
                            "充值完成！"}));
    EXPECT_EQ(calls("vipMemberRechargeAndDonate"), 1);
    // One recharge with a gift writes two rows; the recharge without a gift in the busy test
    // writes one.
    ASSERT_EQ(logRows(), 2);
    // A single slip request names both rows, the earlier key first.
    EXPECT_EQ(m_slips,
              (QStringList {QStringLiteral("bcz:%1,%2").arg(lastKey() - 1).arg(lastKey())}));
    // The form is ready for the next member.
    EXPECT_TRUE(form.info->edbhxx->text().isEmpty());
    EXPECT_FALSE(form.b1->isEnabled());
}

// Each amount must be refused with the same prompt as an empty one, before any cloud call or row.
TEST_P(MemberFormsTest, recharge_amounts_beyond_the_till_are_asked_for_again)
{
    ScriptedMessageBoxes boxes;
    Tqtczfom form;
    form.FormShow();
    enter(form.search->box(1), QStringLiteral("C0001"));
    ASSERT_EQ(form.edyye->text(), "500");

    struct Case
    {
        QString recharge;
        QString gift; // empty: no gift chosen
    };
    // In order: one hundred million, twelve nines, a valid recharge with a gift far too large, and
    // a negative amount.
    const Case cases[] = {{"100000000", ""},
                          {"999999999999", ""},
                          {"100", "999999999999.9999"},
                          {"-999999999999", ""}};
    for (const Case &c : cases) {
        // The gift checkbox is set for every case, so an unused gift is unticked again and no
        // earlier gift carries into the next case.
        form.chekzs->setChecked(!c.gift.isEmpty());
        form.chekzsClick();
        form.edczje->setText(c.recharge);
        // setText emits no textEdited, so the signal is sent by hand and any handler tied to
        // editing runs as if a cashier had typed.
        emit form.edczje->textEdited(c.recharge);
        if (!c.gift.isEmpty()) {
            form.edzsje->setText(c.gift);
            emit form.edzsje->textEdited(c.gift);
        }
        boxes.clear();
        form.b1Click();
        // The streamed amount names the failing case in the test output.
        EXPECT_EQ(boxes.texts(), (QStringList {"请输入充值金额！"})) << c.recharge.toStdString();
    }
    // Checked after the loop, so none of the four cases may have reached the cloud or czjl.
    EXPECT_EQ(calls("vipMemberRechargeAndDonate"), 0);
    EXPECT_EQ(logRows(), 0);
}

// First find V0001, so that the form holds a member that a later press could book by mistake.
TEST_P(MemberFormsTest, a_member_not_found_leaves_nothing_to_book)
{
    ScriptedMessageBoxes boxes;
    Tqtczfom form;
    form.FormShow();
    enter(form.search->box(1), QStringLiteral("C0001"));
    ASSERT_TRUE(form.b1->isEnabled());

    // The next swipe finds nobody: the previous member must not be booked.
    m_cloud->setReply(QStringLiteral("queryOnevipMember"),
                      QStringLiteral("{\"message\":\"ok\",\"result\":\"0\",\"data\":[]}"));
    boxes.clear();
    // The canned reply has an empty data array for any query, so C0009 stands for any card that
    // finds nobody.
    enter(form.search->box(1), QStringLiteral("C0009"));
    EXPECT_EQ(boxes.texts(), (QStringList {"没有找到此会员！"}));
    // The failed lookup must clear the previous member, not keep it on screen.
    EXPECT_TRUE(form.info->edbhxx->text().isEmpty());
    EXPECT_FALSE(form.b1->isEnabled());

    form.edczje->setText(QStringLiteral("100"));
    boxes.clear();
    form.b1Click();
    // With an amount entered but no member, the press only prompts for a lookup.
    EXPECT_EQ(boxes.texts(), (QStringList {"请先输入编号或刷卡查询会员！"}));
    EXPECT_EQ(calls("vipMemberRechargeAndDonate"), 0);
}

// A double press while the recharge is still waiting on the cloud must send one request and write
// one row.
TEST_P(MemberFormsTest, a_second_press_during_the_call_sends_nothing_more)
{
    ScriptedMessageBoxes boxes;
    Tqtczfom form;
    form.FormShow();
    enter(form.search->box(1), QStringLiteral("C0001"));
    form.edczje->setText(QStringLiteral("100"));
    // The reply is held back 300 ms. The timer fires at 100 ms, during that wait, which works only
    // because the call keeps processing events while it waits.
    m_cloud->setSlowDelay(300);
    m_cloud->setFault(QStringLiteral("vipMemberRechargeAndDonate"), CloudSimFault::Slow);
    bool pressedDuringCall = false;
    // Timers keep running while the call waits: a second press arrives mid-call.
    QTimer::singleShot(100, &form, [&] {
        // Records whether the form reported itself busy when the second press arrived; the
        // assertion below shows that the timer really fired mid-call.
        pressedDuringCall = form.busy();
        form.b1Click();
    });
    form.b1Click();
    // Runs anything still queued after the first call returns, so a late second request would be
    // counted too.
    QCoreApplication::processEvents();
    EXPECT_TRUE(pressedDuringCall);
    EXPECT_EQ(calls("vipMemberRechargeAndDonate"), 1);
    EXPECT_EQ(logRows(), 1);
}

// Refund by member number; the card comes from the found record.
TEST_P(MemberFormsTest, refund_form_refunds_the_member_shown_with_its_slip)
{
    ScriptedMessageBoxes boxes;
    Ttkfom form;
    form.FormShow();
    form.Combdyxp->setCurrentIndex(1);
    // Found by number: the card comes from the member's record, not from a box.
    form.search->choose(0);
    form.search->box(1)->setText(QStringLiteral("C0002"));
    enter(form.search->box(0), QStringLiteral("V0001"));
    ASSERT_EQ(form.panel->edye->text(), "500");

    struct Case
    {
        QString amount;
        QString message;
    };
    // Empty and zero get the amount prompt. 600 is more than the 500 on the card and gets the
    // balance message. One hundred million is out of range and is treated like no amount.
    const Case refusals[] = {{"", "请输入退款金额！"},
                             {"0", "请输入退款金额！"},
                             {"600", "退款金额不能大于卡内余额！"},
                             {"100000000", "请输入退款金额！"}};
    for (const Case &c : refusals) {
        boxes.clear();
        form.edtk->setText(c.amount);
        form.b1Click();
        EXPECT_EQ(boxes.texts(), (QStringList {c.message})) << c.amount.toStdString();
    }
    // None of the refusals may reach the cloud.
    EXPECT_EQ(calls("Refund"), 0);

    form.edtk->setText(QStringLiteral("100"));
    boxes.clear();
    form.b1Click();
    EXPECT_EQ(boxes.texts(), (QStringList {"确定退款吗?", "退款完成！"}));
    // Parameters 3 and 4 of the first Refund request are the member number and the card. value(0)
    // gives an empty request instead of a crash if no request was sent.
    EXPECT_EQ(m_cloud->requests(QStringLiteral("Refund")).value(0).parameters.mid(3, 2),
              (QStringList {"V0001", "C0001"}));
    // One slip request with the key of the refund's row.
    EXPECT_EQ(m_slips, (QStringList {QStringLiteral("btk:%1").arg(lastKey())}));
}

// Three state forms in turn: unfreeze, report lost, then cancel, each checking the card before the
// cloud is asked.
TEST_P(MemberFormsTest, state_forms_check_the_card_before_enabling_their_button)
{
    ScriptedMessageBoxes boxes;
    Tjgfom unfreeze;
    unfreeze.FormShow();
    // V0001 is not reported lost, so unfreeze refuses on lookup and keeps b1 disabled.
    enter(unfreeze.search->box(0), QStringLiteral("V0001"));
    EXPECT_EQ(boxes.texts(), (QStringList {"此卡未挂失,不能解挂!"}));
    EXPECT_FALSE(unfreeze.b1->isEnabled());

    Tgsfom loss;
    loss.FormShow();
    // The loss form is searched through box(1) with the string the double stores for V0001; the
    // confirmation names that member.
    enter(loss.search->box(1), QStringLiteral("110101199001011234"));
    ASSERT_TRUE(loss.b1->isEnabled());
    boxes.clear();
    loss.b1Click();
    EXPECT_EQ(boxes.texts(), (QStringList {"确定要挂失<王小明>的卡吗?", "挂失成功！"}));
    // Field 18 of the double's record shows the new state.
    EXPECT_EQ(m_cloud->member("V0001").value(18), "挂失");

    Tzxfom cancel;
    cancel.FormShow();
    enter(cancel.search->box(1), QStringLiteral("C0001"));
    // Edit9 shows the 500 left on the card, which blocks cancelling.
    EXPECT_EQ(cancel.Edit9->text(), "500");
    boxes.clear();
    cancel.b1Click();
    EXPECT_EQ(boxes.texts(), (QStringList {"卡内还有存款，不能注销！"}));
    // Still one lossCardNo call, the loss form's own: the refused cancel sent nothing.
    EXPECT_EQ(calls("lossCardNo"), 1);
}

// Card change on V0001 after it is reported lost, through the loss form driven first.
TEST_P(MemberFormsTest, card_change_waits_for_a_card_no_member_holds)
{
    ScriptedMessageBoxes boxes;
    Tgsfom loss;
    loss.FormShow();
    enter(loss.search->box(0), QStringLiteral("V0001"));
    loss.b1Click();

    Thkfom form;
    form.FormShow();
    enter(form.search->box(0), QStringLiteral("V0001"));
    ASSERT_FALSE(form.edxkh->isHidden());
    boxes.clear();
    // C0002 belongs to V0002. It is refused silently: no message box, and b1 stays disabled.
    enter(form.edxkh, QStringLiteral("C0002"));
    EXPECT_TRUE(boxes.texts().isEmpty());
    EXPECT_FALSE(form.b1->isEnabled());
    enter(form.edxkh, QStringLiteral("N0001"));
    ASSERT_TRUE(form.b1->isEnabled());
    form.b1Click();
    // Field 1 of the double's V0001 record is the card, now N0001.
    EXPECT_EQ(m_cloud->member("V0001").value(1), "N0001");
}

// Closing the form must clear the global member state that the lookup filled, so the next form
// starts with no member.
TEST_P(MemberFormsTest, a_closed_member_form_leaves_no_member_behind)
{
    ScriptedMessageBoxes boxes;
    Tqtczfom form;
    form.FormShow();
    enter(form.search->box(1), QStringLiteral("C0001"));
    ASSERT_EQ(GstrVipNo, "V0001");
    form.reject();
    EXPECT_TRUE(GstrVipNo.isEmpty());
    EXPECT_TRUE(GstrVipCardPassword.isEmpty());
    EXPECT_TRUE(GstrVipQueryResult.isEmpty());
}

// Checks the menu as it opens: Panel1 hidden and the combk and combg values it shows.
TEST_P(MemberFormsTest, member_menu_keeps_the_customer_screen_size_hidden)
{
    Thyczfom menu;
    menu.FormShow();
    EXPECT_TRUE(menu.Panel1->isHidden());
    EXPECT_EQ(menu.combk->currentText(), "800");
    EXPECT_EQ(menu.combg->currentText(), "600");
}

// Each of the nine menu buttons opens a form, placed on the same screen; the form must cover the
// whole menu and fit the screen.
TEST_P(MemberFormsTest, each_operation_form_covers_the_member_menu_on_each_screen)
{
    // The 金卡 row in ka, inserted by position, which the issue forms need.
    db().insertByPosition(QStringLiteral("ka"),
                          {"金卡", "是", "是", 10.0, "固定折扣", 0.9, "否", 0, "是", ""});
    ScriptedMessageBoxes boxes;
    const std::function<void(Thyczfom &)> buttons[] = {
        &Thyczfom::bhyczClick,      &Thyczfom::bhycxClick,      &Thyczfom::bhybkClick,
        &Thyczfom::bjffhClick,      &Thyczfom::suiButton3Click, &Thyczfom::suiButton4Click,
        &Thyczfom::suiButton5Click, &Thyczfom::suiButton6Click, &Thyczfom::suiButton7Click,
    };
    for (QScreen *screen : tillScreens()) {
        Thyczfom menu;
        placeOnScreen(&menu, screen);
        // Where the main window shows it: a little above the screen's middle.
        QRect shown = menu.frameGeometry();
        // Places the menu's centre 10 px left of and 40 px above the middle of the available area,
        // the way the main window shows it.
        shown.moveCenter(screen->availableGeometry().center() - QPoint(10, 40));
        menu.move(shown.topLeft());
        QCoreApplication::processEvents();
        for (const auto &button : buttons) {
            std::string name = screen->name().toStdString();
            // Replaces the modal loop: each opened form is checked and rejected at once, and
            // Rejected is returned so the button's handler ends without blocking. name collects
            // the titles of the forms opened for this screen.
            ScopedShowModalHook hook([&](QDialog *form) {
                name += " " + form->windowTitle().toStdString();
                placeOnScreen(form, screen);
                QCoreApplication::processEvents();
                EXPECT_TRUE(form->frameGeometry().contains(menu.frameGeometry()))
                    << name << ": the menu shows around the form";
                EXPECT_TRUE(fitsScreen(form, screen)) << name;
                form->reject();
                return int(QDialog::Rejected);
            });
            button(menu);
        }
    }
    FreeMemberForms();
}

// Batch issue with no card swiped, over numbers 0008 to 0012, where 0009 and 0010 are already
// taken.
TEST_P(MemberFormsTest, batch_issue_without_swiping_runs_past_taken_numbers_to_the_end)
{
    ScriptedMessageBoxes boxes;
    db().insertByPosition(QStringLiteral("ka"),
                          {"金卡", "是", "是", 10.0, "固定折扣", 0.9, "否", 0, "是", ""});
    Tqtbkfom form;
    form.FormShow();
    CardIssue::BatchRun taken;
    taken.startText = QStringLiteral("0000");
    taken.endText = QStringLiteral("9999");
    taken.type = CardTypeInfo::read(db(), QStringLiteral("金卡")).value();
    // Issues 0009 and 0010 directly with cards X9 and X10, so the form's run must step over them.
    ASSERT_TRUE(CardIssue::issueBatchCard(db(), taken, "0009", "X9").done());
    ASSERT_TRUE(CardIssue::issueBatchCard(db(), taken, "0010", "X10").done());

    form.PageControl1->setCurrentIndex(1);
    form.ComboBox14->setCurrentIndex(0);
    form.ComboBox14Change();
    form.Czjbk->setChecked(true);
    form.CzjbkClick();
    // The issued card is edqh + number + edhh: 88, 0008 and 1 give 8800081.
    form.edqh->setText(QStringLiteral("88"));
    form.edhh->setText(QStringLiteral("1"));
    form.Edit18->setText(QStringLiteral("0008"));
    form.Edit19->setText(QStringLiteral("0012"));
    boxes.clear();
    form.bksbkClick();
    // Waits for the run to end while Panel3 is shown. The bound of 20 rounds keeps a stuck run
    // from hanging the test.
    for (int i = 0; i < 20 && form.Panel3->isVisibleTo(&form); ++i)
        QCoreApplication::processEvents();

    // Three cards: 0008, 0011 and 0012. The two taken numbers are skipped, not counted, and do not
    // stop the run before 0012.
    EXPECT_EQ(boxes.texts(), (QStringList {"连续办卡完成，共办卡3张!"}));
    QStringList cards;
    DbRows rows = db().rows(QStringLiteral("select CardNo from hy order by SerialNumber"));
    while (rows.next())
        cards << rows.value(0).toString();
    // Adjacent literals join, so "880008" "1" is the single string 8800081; the split keeps
    // prefix, number and suffix visible. Ordered by SerialNumber, the pre-issued X9 and X10 sit
    // between.
    EXPECT_EQ(cards,
              (QStringList {"880008"
                            "1",
                            "X9", "X10",
                            "880011"
                            "1",
                            "880012"
                            "1"}));
    // No OneVipMemberCardAdd request is sent for the batch.
    EXPECT_EQ(calls("OneVipMemberCardAdd"), 0);
}

// Single issue: the number is checked first, then the card, each against the cloud, before the
// other fields open.
TEST_P(MemberFormsTest, single_issue_checks_number_and_card_at_the_cloud_then_issues)
{
    ScriptedMessageBoxes boxes;
    db().insertByPosition(QStringLiteral("ka"),
                          {"金卡", "是", "是", 10.0, "固定折扣", 0.9, "否", 0, "是", ""});
    Tqtbkfom form;
    form.FormShow();
    form.Combdyxp->setCurrentIndex(1);
    boxes.clear();
    enter(form.edbh, QStringLiteral("V0001"));
    // A taken number is refused and the card box stays hidden.
    EXPECT_EQ(boxes.texts(), (QStringList {"此编号已经存在"}));
    EXPECT_TRUE(form.edkh->isHidden());

    enter(form.edbh, QStringLiteral("V0100"));
    ASSERT_FALSE(form.edkh->isHidden());
    boxes.clear();
    enter(form.edkh, QStringLiteral("C0002"));
    // C0002 is held by V0002, so it is refused.
    EXPECT_EQ(boxes.texts(), (QStringList {"此卡已经被注册,请换卡!"}));
    enter(form.edkh, QStringLiteral("C0100"));
    ASSERT_TRUE(form.combkl->isEnabled());

    boxes.clear();
    form.bbkClick();
    // Issuing before a name is given only prompts for it.
    EXPECT_EQ(boxes.texts(), (QStringList {"请输入姓名"}));
    form.edxm->setText(QStringLiteral("赵六"));
    form.combkl->setCurrentIndex(0);
    // The type combo's handler is called by hand after the index is set, so the form takes up the
    // 金卡 settings.
    form.combklChange();
    form.Edycje->setText(QStringLiteral("100.50"));
    boxes.clear();
    form.bbkClick();
    EXPECT_EQ(boxes.texts(), (QStringList {"办卡完成"}));
    // The double now holds V0100 with card C0100, and one slip request names the new row.
    EXPECT_EQ(m_cloud->member("V0100").value(1), "C0100");
    EXPECT_EQ(m_slips, (QStringList {QStringLiteral("bbk:%1").arg(lastKey())}));
    // The form clears for the next issue.
    EXPECT_TRUE(form.edbh->text().isEmpty());
}

// The query form shows any member found and reports a reply it cannot parse.
TEST_P(MemberFormsTest, query_form_shows_any_card_and_names_unreadable_replies)
{
    ScriptedMessageBoxes boxes;
    // A card that takes no money is shown like any other: the query checks nothing.
    Tqtckfom form;
    form.FormShow();
    enter(form.edkh, QStringLiteral("C0002"));
    EXPECT_TRUE(boxes.texts().isEmpty());
    EXPECT_EQ(form.panel->edbhxx->text(), "V0002");
    EXPECT_EQ(form.panel->combsfcz->currentText(), "否");
    // The card box is cleared after a lookup, ready for the next swipe.
    EXPECT_TRUE(form.edkh->text().isEmpty());

    // The rate on the same percent scale as card issue shows the card type: 0.9 is 90 %.
    enter(form.edkh, QStringLiteral("C0001"));
    // The rate 0.9 stored as a fraction shows as 90.
    EXPECT_EQ(form.panel->edzkl->text(), "90");

    // The double now answers the query with a body that is not JSON.
    m_cloud->setFault(QStringLiteral("queryOnevipMember"), CloudSimFault::NotJson);
    enter(form.edkh, QStringLiteral("C0001"));
    ASSERT_EQ(boxes.texts().size(), 1);
    // Only the prefix is fixed; the rest of the message is printed if it differs.
    EXPECT_TRUE(boxes.texts()[0].startsWith("查询失败：")) << boxes.texts()[0].toStdString();
    // The failed lookup leaves the member shown before.
    EXPECT_EQ(form.panel->edbhxx->text(), "V0001");
}

// Checks every page of the issue form and the recharge form on each screen for controls below
// finger size.
TEST_P(MemberFormsTest, card_issue_and_recharge_controls_are_finger_sized_on_each_screen)
{
    db().insertByPosition(QStringLiteral("ka"),
                          {"金卡", "是", "是", 10.0, "固定折扣", 0.9, "否", 0, "是", ""});
    Tqtbkfom issue;
    issue.FormShow();
    Tqtczfom recharge;
    recharge.FormShow();
    for (QScreen *screen : tillScreens()) {
        for (int page = 0; page < issue.PageControl1->count(); ++page) {
            issue.PageControl1->setCurrentIndex(page);
            placeOnScreen(&issue, screen);
            // Comparing the joined list with "" puts the names of the small controls into the
            // failure message.
            EXPECT_EQ(tooSmallForFinger(&issue).join(QStringLiteral(", ")).toStdString(), "")
                << screen->name().toStdString() << " page " << page;
        }
        placeOnScreen(&recharge, screen);
        EXPECT_EQ(tooSmallForFinger(&recharge).join(QStringLiteral(", ")).toStdString(), "")
            << screen->name().toStdString();
    }
}

// The labels whose text runs into the box beside it ("预存金额: 0 px"), so that a cashier cannot
// tell where the name ends and the box begins.
QStringList labelsTouchingTheirBoxes(const QWidget *window)
{
    // Labels closer than this many pixels to their box are reported.
    constexpr int gap = 6;
    QList<QWidget *> boxes;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        // Boxes are combo boxes, spin boxes (date edits included) and line edits. A line edit
        // inside a spin box or combo box is skipped, so each box is measured by its outer widget
        // only once.
        const bool box = qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractSpinBox *>(w)
            || (qobject_cast<QLineEdit *>(w) && !qobject_cast<QAbstractSpinBox *>(w->parentWidget())
                && !qobject_cast<QComboBox *>(w->parentWidget()));
        if (box && w->isVisible())
            boxes << w;
    }
    QStringList touching;
    for (const QLabel *label : window->findChildren<QLabel *>()) {
        if (!label->isVisible() || label->text().trimmed().isEmpty())
            continue;
        // The label's area in window coordinates, so that labels and boxes in different parents
        // can be compared.
        const QRect area(label->mapTo(window, QPoint()), label->size());
        // Just past the text's last pixel.
        const int textRight = label->alignment() & Qt::AlignRight
            ? area.right() + 1
            : area.left() + label->contentsRect().left()
                + label->fontMetrics().horizontalAdvance(label->text());
        const QWidget *nearest = nullptr;
        int nearestLeft = 0;
        for (const QWidget *box : boxes) {
            const QRect boxArea(box->mapTo(window, QPoint()), box->size());
            // Only boxes starting at or right of the label's left edge, whose height spans the
            // label's vertical centre, count as beside it.
            if (boxArea.left() < area.left() || boxArea.top() > area.center().y()
                || boxArea.bottom() < area.center().y())
                continue;
            if (!nearest || boxArea.left() < nearestLeft) {
                nearest = box;
                nearestLeft = boxArea.left();
            }
        }
        // With textRight 72 and the nearest box at 76, the gap of 4 is under 6 and "name: 4 px" is
        // reported. A box that overlaps the text gives a negative gap and is reported too.
        if (nearest && nearestLeft - textRight < gap)
            touching << QStringLiteral("%1: %2 px").arg(label->text()).arg(nearestLeft - textRight);
    }
    return touching;
}

// Checks label spacing on both pages of the issue form, and the gap between its two buttons, on
// each screen.
TEST_P(MemberFormsTest, card_issue_labels_and_buttons_stand_apart_on_each_screen)
{
    db().insertByPosition(QStringLiteral("ka"),
                          {"金卡", "是", "是", 10.0, "固定折扣", 0.9, "否", 0, "是", ""});
    for (QScreen *screen : tillScreens()) {
        Tqtbkfom issue;
        issue.FormShow();
        placeOnScreen(&issue, screen);
        for (int page : {0, 1}) {
            issue.PageControl1->setCurrentIndex(page);
            QCoreApplication::processEvents();
            EXPECT_EQ(labelsTouchingTheirBoxes(&issue).join(QStringLiteral(", ")).toStdString(), "")
                << screen->name().toStdString() << " page " << page;
        }
        // Nor do the buttons touch: a finger meant for one would press the other.
        issue.PageControl1->setCurrentIndex(0);
        QCoreApplication::processEvents();
        // right() is the last pixel, so the free space is x - right - 1: bbk ending at 199 and btc
        // at 206 leave 6.
        EXPECT_GE(issue.btc->x() - issue.bbk->geometry().right() - 1, 6)
            << screen->name().toStdString();
    }
}

TEST_P(MemberFormsTest, card_issue_boxes_are_finger_high_and_show_what_they_hold_on_each_screen)
{
    // Each listed box must be wide enough for a long value of its kind plus 12 px for frame and
    // margins.
    const auto heldWhole = [](Tqtbkfom &issue, const std::string &name) {
        const QList<QPair<QLineEdit *, QString>> held = {
            {issue.edsfz, QStringLiteral("11010519491231002X")},
            {issue.edyddh, QStringLiteral("13912345678")},
            {issue.edgddh, QStringLiteral("010-12345678")},
            {issue.edbh, QStringLiteral("V000000001")},
            {issue.Edycje, QStringLiteral("100000.00")},
        };
        for (const auto &[box, text] : held) {
            // The text and the box's frame and margins.
            const int needed = box->fontMetrics().horizontalAdvance(text) + 12;
            EXPECT_GE(box->width(), needed) << name << " " << box->objectName().toStdString();
        }
    };
    // Checks the whole form: it fits the screen, is no smaller than its layout's minimum, and
    // every visible box outside a date editor is finger high and reachable on screen.
    const auto fingerSized = [](Tqtbkfom &issue, QScreen *screen, const std::string &name) {
        EXPECT_TRUE(fitsScreen(&issue, screen)) << name;
        // Smaller, its layout would squeeze the boxes below a finger.
        EXPECT_GE(issue.width(), issue.minimumSizeHint().width()) << name;
        EXPECT_GE(issue.height(), issue.minimumSizeHint().height()) << name;
        for (QLineEdit *box : issue.findChildren<QLineEdit *>()) {
            // A date box is measured whole, by the finger-size check.
            if (!box->isVisible() || qobject_cast<QAbstractSpinBox *>(box->parentWidget()))
                continue;
            EXPECT_GE(box->height(), fingerHeight)
                << name << " " << box->objectName().toStdString();
            EXPECT_TRUE(reachableOnScreen(box)) << name << " " << box->objectName().toStdString();
        }
        EXPECT_EQ(tooSmallForFinger(&issue).join(QStringLiteral(", ")).toStdString(), "") << name;
    };
    for (QScreen *screen : tillScreens()) {
        // As the member menu shows it, then put on this screen.
        Tqtbkfom issue;
        // Shown with show() rather than FormShow, as the menu shows it.
        issue.show();
        placeOnScreen(&issue, screen);
        const std::string name = screen->name().toStdString();
        // Page 1 is checked first, so the form stands on page 0 when the widths and the password
        // boxes are checked.
        for (int page : {1, 0}) {
            issue.PageControl1->setCurrentIndex(page);
            QCoreApplication::processEvents();
            fingerSized(issue, screen, name + " page " + std::to_string(page));
        }
        heldWhole(issue, name);
        // "设置密码" shows the password boxes in the form as it stands (enabled once the
        // number and the card are taken).
        issue.baseGroup->setEnabled(true);
        issue.CheckBox1->setEnabled(true);
        issue.CheckBox1->click();
        // Two rounds of events pass before the password box is required to be visible.
        for (int pass = 0; pass < 2; ++pass)
            QCoreApplication::processEvents();
        ASSERT_TRUE(issue.edmm->isVisible()) << name;
        // The shown password boxes must not push the form off the screen or squeeze other boxes.
        fingerSized(issue, screen, name + " with a password");
    }
}

// What a finger types into a box: a member number where letters go, else an amount or a count.
QString fingerText(const QLineEdit *box)
{
    // Tried in order; the first text the validator calls Acceptable wins. A box that takes only
    // whole numbers gets 12, and a box with no validator gets V0001. validate() may change its
    // argument, hence the copy.
    for (QString text : {QStringLiteral("V0001"), QStringLiteral("1.5"), QStringLiteral("12")}) {
        int at = 0;
        if (!box->validator() || box->validator()->validate(text, at) == QValidator::Acceptable)
            return text;
    }
    // No candidate fits: the box is typed with nothing.
    return QString();
}

// Types into every box of the form a cashier can type into now, by finger; the boxes done.
QList<QLineEdit *> typeIntoEveryBox(MemberForm &form, const QList<QLineEdit *> &done,
                                    const std::string &name)
{
    // Starts from the boxes already done, so each call types only boxes that appeared since.
    QList<QLineEdit *> typed = done;
    for (QLineEdit *box : form.findChildren<QLineEdit *>()) {
        // A date box has its calendar.
        if (typed.contains(box) || !box->isVisible() || !box->isEnabled() || box->isReadOnly()
            || qobject_cast<QAbstractSpinBox *>(box->parentWidget()))
            continue;
        // Added before typing, so a failing box is still not typed again on a later page.
        typed << box;
        const QString text = fingerText(box);
        // Cleared first so the box must end up holding exactly the text typed.
        box->clear();
        // typeByFinger returns the problems it met; empty means the text went in by touch.
        EXPECT_EQ(typeByFinger(box, text).toStdString(), "")
            << name << " " << box->objectName().toStdString();
        EXPECT_EQ(box->text(), text) << name << " " << box->objectName().toStdString();
    }
    return typed;
}

// For each member form and screen: type every box of every tab page, then find V0001 and type the
// boxes the found member opens.
TEST_P(MemberFormsTest, every_box_of_every_member_form_is_typed_by_finger_on_each_screen)
{
    db().insertByPosition(QStringLiteral("ka"),
                          {"金卡", "是", "是", 10.0, "固定折扣", 0.9, "否", 0, "是", ""});
    ScriptedMessageBoxes boxes;
    const std::function<MemberForm *()> forms[] = {
        [] { return new Tqtbkfom; }, [] { return new Tqtczfom; }, [] { return new Tqtfhfom; },
        [] { return new Ttkfom; },   [] { return new Thkfom; },   [] { return new Tqtckfom; },
        [] { return new Tgsfom; },   [] { return new Tjgfom; },   [] { return new Tzxfom; },
    };
    for (const auto &make : forms) {
        for (QScreen *screen : tillScreens()) {
            // A fresh form for each screen, freed at the end of each pass by unique_ptr.
            std::unique_ptr<MemberForm> form(make());
            const std::string name
                = form->windowTitle().toStdString() + " " + screen->name().toStdString();
            placeOnScreen(form.get(), screen);
            QList<QLineEdit *> typed = typeIntoEveryBox(*form, {}, name);
            // Every form must have at least one box open before a member is found.
            EXPECT_FALSE(typed.isEmpty()) << name;
            for (QTabWidget *pages : form->findChildren<QTabWidget *>()) {
                for (int page = 1; page < pages->count(); ++page) {
                    pages->setCurrentIndex(page);
                    typed = typeIntoEveryBox(*form, typed, name);
                }
                // Back to the first page, so the search box is on the page shown when the member
                // is looked up.
                pages->setCurrentIndex(0);
            }
            // A member found opens the boxes of the operation (amounts, points, a new card).
            if (auto *search = form->findChild<MemberSearch *>()) {
                search->choose(0);
                // box() without an index, after choose(0), is taken as the box the number is
                // entered into.
                enter(search->box(), QStringLiteral("V0001"));
                QCoreApplication::processEvents();
                typeIntoEveryBox(*form, typed, name);
            }
            form->reject();
        }
    }
}

// After a card is found the form focuses its next box itself, having been disabled during the
// look-up: the keys the cashier touches next go into that box, not into the one just left.
TEST_P(MemberFormsTest, the_keyboard_follows_the_box_a_form_focuses_after_the_card)
{
    // The issue form needs the 金卡 row before it opens.
    db().insertByPosition(QStringLiteral("ka"),
                          {"金卡", "是", "是", 10.0, "固定折扣", 0.9, "否", 0, "是", ""});
    ScriptedMessageBoxes boxes;
    struct Case
    {
        const char *name;
        std::function<MemberForm *()> make;
        // Name of the box the card or number is typed into by finger, then confirmed with the
        // keyboard's Enter.
        const char *first; // typed, then the keyboard's Enter
        QString card;
        const char *next; // the box the form focuses
        QString typedNext;
    };
    // For each form: the box typed first, the value that makes the lookup or check succeed, the
    // box the form must focus next, and what is typed there.
    const Case cases[] = {
        {"办卡", [] { return new Tqtbkfom; }, "edbh", "V0100", "edkh", "C0100"},
        {"充值", [] { return new Tqtczfom; }, "edkh", "C0001", "edczje", "200"},
        {"积分返还", [] { return new Tqtfhfom; }, "edkh", "C0001", "edkcjf", "10"},
    };
    for (QScreen *screen : tillScreens()) {
        for (const Case &c : cases) {
            const std::string name = std::string(c.name) + " " + screen->name().toStdString();
            std::unique_ptr<MemberForm> form(c.make());
            placeOnScreen(form.get(), screen);
            // The form is activated before typing, and again after, because typing on the
            // offscreen platform leaves the keyboard active.
            QApplication::setActiveWindow(form.get());
            auto *first = form->findChild<QLineEdit *>(QString::fromLatin1(c.first));
            auto *next = form->findChild<QLineEdit *>(QString::fromLatin1(c.next));
            ASSERT_TRUE(first && next) << name;
            EXPECT_EQ(typeByFinger(first, c.card).toStdString(), "") << name;
            // A till's screen leaves the activation with the form; the offscreen platform gives
            // it to the keyboard.
            QApplication::setActiveWindow(form.get());
            ASSERT_EQ(QApplication::focusWidget(), first) << name;
            // "\r" is touched on the keyboard shown over the form, which confirms the first box as
            // Enter would.
            EXPECT_EQ(touchKeys(FieldKeyboards::shownOver(form.get()), QStringLiteral("\r"))
                          .toStdString(),
                      "")
                << name;
            QCoreApplication::processEvents();
            // After the lookup the form itself has moved focus to the next box.
            ASSERT_EQ(form->focusWidget(), next) << name;
            OnScreenKeyboard *keyboard = FieldKeyboards::shownOver(form.get());
            ASSERT_TRUE(keyboard) << name;
            // The keyboard shown must now target the next box, not the one just left.
            EXPECT_EQ(keyboard->FHandleParentFocusDef, next) << name;
            EXPECT_EQ(touchKeys(keyboard, c.typedNext).toStdString(), "") << name;
            EXPECT_EQ(next->text(), c.typedNext) << name;
            // Nothing typed after the lookup may land in the first box.
            EXPECT_FALSE(first->text().contains(c.typedNext)) << name;
            form->reject();
        }
    }
    // No case may raise any message box, so the lookups and checks all succeed.
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(QLatin1Char('|')).toStdString();
}

// 办卡 by finger alone: the card box goes once the card is accepted and its keyboard with it, so
// the card stored is the one typed; "办卡完成" comes above every keyboard, none opening under it.
TEST_P(MemberFormsTest, a_card_issued_by_finger_stores_the_card_typed_and_its_message_is_on_top)
{
    // The issue form needs the 金卡 row before it opens.
    db().insertByPosition(QStringLiteral("ka"),
                          {"金卡", "是", "是", 10.0, "固定折扣", 0.9, "否", 0, "是", ""});
    int issued = 0;
    for (QScreen *screen : tillScreens()) {
        const std::string name = screen->name().toStdString();
        // Each screen issues a new number and card (V8801 and C8801, then V8802 and so on), since
        // a reused number would be refused as existing.
        const QString vipNo = QStringLiteral("V880%1").arg(++issued);
        const QString cardNo = QStringLiteral("C880%1").arg(issued);
        // Held by pointer so it can be dropped before the final press, letting the form's real
        // message box reach the modal hook.
        auto boxes = std::make_unique<ScriptedMessageBoxes>();
        Tqtbkfom form;
        placeOnScreen(&form, screen);
        QApplication::setActiveWindow(&form);
        const auto enterByFinger = [&form, &name](QLineEdit *box, const QString &text) {
            EXPECT_EQ(typeByFinger(box, text).toStdString(), "") << name;
            QApplication::setActiveWindow(&form);
            EXPECT_EQ(
                touchKeys(FieldKeyboards::shownOver(&form), QStringLiteral("\r")).toStdString(), "")
                << name;
            QCoreApplication::processEvents();
        };
        enterByFinger(form.edbh, vipNo);
        enterByFinger(form.edkh, cardNo);
        // An accepted card hides the card box.
        ASSERT_TRUE(form.edkh->isHidden()) << name;
        // Whatever the cashier touches next on a keyboard left open went into the hidden box.
        if (OnScreenKeyboard *keyboard = FieldKeyboards::shownOver(&form)) {
            ADD_FAILURE() << name << ": a keyboard still types into "
                          << keyboard->FHandleParentFocusDef->objectName().toStdString();
            touchKeys(keyboard, QStringLiteral("9"));
        }
        EXPECT_EQ(typeByFinger(form.edxm, QStringLiteral("ZL")).toStdString(), "") << name;
        form.combkl->setCurrentIndex(0);
        form.combklChange();
        EXPECT_EQ(typeByFinger(form.Edycje, QStringLiteral("100")).toStdString(), "") << name;
        // A keyboard is left open over the amount box, so the message raised by the press has a
        // keyboard it could appear under.
        ASSERT_TRUE(FieldKeyboards::shownOver(&form)) << name;

        // The till's own box this time, shown as its loop would show it.
        boxes.reset();
        QStringList shown;
        QStringList underBox;
        ScopedShowModalHook hook([&](QDialog *dialog) {
            // Only message boxes are checked here; any other dialog returns 0 at once.
            auto *box = qobject_cast<QMessageBox *>(dialog);
            if (!box)
                return 0;
            shown << box->text();
            EXPECT_TRUE(box->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) << name;
            // Shown as the till's loop would show it, so any keyboard still over the form is there
            // while the message is up.
            box->setWindowModality(Qt::ApplicationModal);
            box->show();
            QCoreApplication::processEvents();
            // Each keyboard still shown over the form while the message is up is recorded by the
            // name of the box it targets.
            if (OnScreenKeyboard *keyboard = FieldKeyboards::shownOver(&form))
                underBox << keyboard->FHandleParentFocusDef->objectName();
            box->hide();
            return int(QMessageBox::Ok);
        });
        tapWidget(form.bbk);
        EXPECT_EQ(shown, QStringList {QStringLiteral("办卡完成")}) << name;
        EXPECT_EQ(underBox, QStringList {}) << name;
        // The double stores the card typed, with no stray key added.
        EXPECT_EQ(m_cloud->member(vipNo).value(1), cardNo) << name;
        form.reject();
    }
}

// One instance per engine from testEngines, named by engineName.
INSTANTIATE_TEST_SUITE_P(Engines, MemberFormsTest, ::testing::ValuesIn(testEngines()), engineName);

} // namespace
