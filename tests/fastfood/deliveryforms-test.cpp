// The delivery road through its forms: information, confirmation (a discount given and put
// off, then the sending) and the collection, with scripted message boxes.
#include "../checkout/takeawayscreendouble.h"
#include "../support/fingertyping.h"
#include "../support/scriptedmessageboxes.h"
#include "../support/tillscreens.h"
#include "takeawaytest.h"

#include <frontdesk/checkout/paymententry.h>
#include <frontdesk/checkout/wholebilladjustments.h>
#include <frontdesk/fastfood/deliveries.h>
#include <frontdesk/fastfood/forms/scjzfrm.h>
#include <frontdesk/fastfood/forms/scqrfrm.h>
#include <frontdesk/fastfood/forms/scxxfrm.h>
#include <frontdesk/fastfood/forms/wmscfrm.h>
#include <frontdesk/foundation/ui/fieldkeyboards.h>
#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/foundation/ui/untKeyBoardForNum.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>

#include <memory>

using namespace MoneyLiterals;

namespace {

// A fixture and tests that drive the take-away delivery forms against a real database: the
// information form, the confirmation form, the list of sent bills and the collection form. SetUp
// puts a bill of two discountable lines (28 × 2 and 2, so 58 yuan) in the hand of a take-away
// screen double and sets the discount and reduction globals the forms read. Forms a test creates
// with new are stored in the global form pointers, and TearDown deletes them. ScriptedMessageBoxes
// records each box's text and gives queued answers. A ScopedShowModalHook catches each dialog
// shown modally, so a test can work a nested form and return its result; each test runs once per
// database engine.
class DeliveryFormsTest : public TakeAwayTest
{
protected:
    // Stops early when the base fixture skipped or failed, so nothing is inserted into a database
    // that is not there.
    void SetUp() override
    {
        TakeAwayTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_screenOwned = std::make_unique<TakeAwayScreenDouble>();
        // Both lines are marked discountable, so a whole-bill discount reaches them; their total
        // of 28 × 2 + 2 = 58 is the 58 the forms show as the amount to collect.
        fastFoodLine(bill(), 5)
            .dish(QStringLiteral("D01"), QStringLiteral("宫保鸡丁"))
            .priced(28_yuan, 2)
            .set(QStringLiteral("IsDiscount"), QStringLiteral("是"))
            .insert(db());
        fastFoodLine(bill(), 5)
            .dish(QStringLiteral("D03"), QStringLiteral("米饭"))
            .priced(2_yuan)
            .set(QStringLiteral("IsDiscount"), QStringLiteral("是"))
            .insert(db());
        // The screen double holds the bill number and the same "00003" the confirmation tests pass
        // to prepare().
        screen().txtkcdh->setText(bill());
        screen().txtrls->setText(QStringLiteral("00003"));
        // Discounts are allowed with 0.5 as the lowest factor, so a 90 rate passes and a 40 rate
        // is refused.
        GintSkyDiscount = 1;
        GdouSkyMaxDiscount = 0.5;
        GintXtcsReceiptNumber = 0;
        GintXtcsISServiceFunction = 1;
        GstrReceptionUse = QStringLiteral("1");
        // One payment method whose ReceptionUse matches GstrReceptionUse set above.
        db().exec(QStringLiteral("insert into fkfs (PaymentMethod, ReceptionUse) values "
                                 "('现金', '1')"));
    }

    // The forms are deleted before the screen double is released, because they keep a pointer to
    // it.
    void TearDown() override
    {
        delete scxxfom;
        delete scqrfom;
        delete scjzfom;
        delete wmscfom;
        m_screenOwned.reset();
        TakeAwayTest::TearDown();
    }

    QString bill() const { return m_bill.oddNumbers; }

    // Sums PaidIn over every line of the bill, so a discount written to the lines shows here and a
    // discount taken back shows as 58 again.
    Money paidIn()
    {
        return Money::fromVariant(db().scalar(
            QStringLiteral("select sum(PaidIn) from xsmx where OddNumbers=?"), {bill()}));
    }

    // Made once the application is there.
    std::unique_ptr<TakeAwayScreenDouble> m_screenOwned;
    // Valid only between SetUp and TearDown, while m_screenOwned holds the double.
    TakeAwayScreenDouble &screen() { return *m_screenOwned; }
    ScriptedMessageBoxes m_boxes;
};

TEST_P(DeliveryFormsTest, a_discount_put_off_is_taken_back_and_the_bill_stays_in_hand)
{
    // Kept in the global pointer so that TearDown deletes it even when an expectation fails.
    auto *info = new Tscxxfom;
    scxxfom = info;
    info->txtdh->setText(bill());
    info->txtbz->setText(QStringLiteral("送餐"));
    info->FfrmTakeAwayForSCXX = &screen();
    info->FormShow();
    EXPECT_EQ(info->txtys->text(), QStringLiteral("58"));

    // With no customer entered, confirming stops at a single box and opens no confirmation form.
    info->bqdClick();
    EXPECT_EQ(m_boxes.texts(), QStringList {DeliveryText::enterCustomer});

    // The apostrophe in the name checks that it is saved as typed: the query at the end finds
    // exactly one customer row with this name.
    info->edkh->setText(QStringLiteral("王'先生"));
    info->eddz->setText(QStringLiteral("幸福路8号"));
    m_boxes.clear();
    int confirmations = 0;
    // Only the confirmation dialog is worked; any other dialog returns 0 without being run. Inside
    // it, a 90 rate gives 58 × 0.9 = 52.2 on the lines, and putting the confirmation off must take
    // that back.
    ScopedShowModalHook hook([&](QDialog *dialog) {
        auto *confirm = qobject_cast<Tscqrfom *>(dialog);
        if (!confirm)
            return 0;
        ++confirmations;
        confirm->FormShow();
        confirm->edzkl->setText(QStringLiteral("90"));
        confirm->bzdzkClick();
        EXPECT_EQ(paidIn(), 52.2_yuan);
        confirm->bqxClick();
        return confirm->result();
    });
    info->bqdClick();
    // After the put-off, the lines are back at 58, no delivery row exists and the screen still
    // holds the bill, while the customer stays saved.
    EXPECT_EQ(confirmations, 1);
    EXPECT_EQ(m_boxes.texts(),
              (QStringList {DeliveryText::confirmInfoNoDeliverer, WholeBillText::confirmDiscount,
                            DeliveryText::confirmPutOff}));
    EXPECT_EQ(paidIn(), 58_yuan);
    EXPECT_EQ(count(QStringLiteral("select count(*) from sc")), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from kh where khNames=?"),
                    {QStringLiteral("王'先生")}),
              1);
    EXPECT_EQ(screen().txtkcdh->text(), bill());
}

// A till without a keyboard: every box of the delivery information opens its keyboard, the
// number pad for the telephones, and what a finger typed goes with the bill.
TEST_P(DeliveryFormsTest, the_delivery_information_is_typed_by_finger_on_each_screen)
{
    // A member pointer to one of the form's boxes, the Latin text a finger types into it, and
    // whether the number pad rather than the full keyboard must open over the form.
    struct Box
    {
        QLineEdit *Tscxxfom::*box;
        const char *text;
        bool numberPad;
    };
    const Box boxes[] = {
        {&Tscxxfom::edkh, "zhao", false},
        {&Tscxxfom::eddh, "83005678", true},
        {&Tscxxfom::edsj, "13900002222", true},
        {&Tscxxfom::eddz, "renmin16", false},
    };
    auto *info = new Tscxxfom;
    scxxfom = info;
    info->txtdh->setText(bill());
    info->txtbz->setText(QStringLiteral("送餐"));
    info->FfrmTakeAwayForSCXX = &screen();
    // Each box is checked on every till screen, because where the form is placed decides where its
    // keyboard opens.
    for (QScreen *screen : tillScreens()) {
        SCOPED_TRACE(screen->name().toStdString());
        placeOnScreen(info, screen);
        for (const Box &b : boxes) {
            QLineEdit *box = info->*(b.box);
            // Cleared first, so the text comparison sees only what the finger typed.
            box->clear();
            // typeByFinger returns an empty string when the typing worked and a description of
            // what went wrong otherwise.
            EXPECT_EQ(typeByFinger(box, QString::fromLatin1(b.text)).toStdString(), "") << b.text;
            EXPECT_EQ(box->text(), QString::fromLatin1(b.text));
            EXPECT_EQ(qobject_cast<TfrmKeyBoardForNum *>(FieldKeyboards::shownOver(info))
                          != nullptr,
                      b.numberPad)
                << b.text;
        }
        // Hidden so that the next screen's placement starts from a closed form.
        info->hide();
    }
    // The boxes were cleared on each pass, so all four are typed once more on the first screen
    // before the information is confirmed.
    placeOnScreen(info, tillScreens().first());
    for (const Box &b : boxes)
        ASSERT_EQ(typeByFinger(info->*(b.box), QString::fromLatin1(b.text)).toStdString(), "");
    QStringList shown;
    // Records each modal dialog's object name and returns 0 without showing it, so the
    // confirmation is only seen to open.
    ScopedShowModalHook hook([&](QDialog *dialog) {
        shown << dialog->objectName();
        return 0;
    });
    tapWidget(info->bqd);
    EXPECT_EQ(m_boxes.texts(), QStringList {DeliveryText::confirmInfoNoDeliverer});
    EXPECT_EQ(shown, QStringList {QStringLiteral("scqrfom")});
    EXPECT_EQ(count(QStringLiteral("select count(*) from kh where khNames=? and Tel=? and "
                                   "MobileTel=? and Address=?"),
                    {QStringLiteral("zhao"), QStringLiteral("83005678"),
                     QStringLiteral("13900002222"), QStringLiteral("renmin16")}),
              1);
}

// Each box's keyboard leaves the form's other boxes and buttons to the finger: a tap aimed at
// 手机 or 地址 must reach it, not a key.
TEST_P(DeliveryFormsTest, each_delivery_box_keyboard_leaves_the_other_boxes_in_reach)
{
    // Only the bill number is set: this test confirms nothing and only checks where each keyboard
    // opens.
    auto *info = new Tscxxfom;
    scxxfom = info;
    info->txtdh->setText(bill());
    info->FfrmTakeAwayForSCXX = &screen();
    for (QScreen *screen : tillScreens()) {
        SCOPED_TRACE(screen->name().toStdString());
        placeOnScreen(info, screen);
        QApplication::setActiveWindow(info);
        const QList<QLineEdit *> boxes = typableBoxes(info);
        // Four boxes are expected: name, telephone, mobile and address, the same four the
        // finger-typing test fills.
        EXPECT_EQ(boxes.size(), 4);
        for (QLineEdit *box : boxes)
            EXPECT_EQ(keyboardRuleBreak(box).toStdString(), "") << box->objectName().toStdString();
        info->hide();
    }
}

TEST_P(DeliveryFormsTest, the_cashiers_limits_hold_on_the_confirmation)
{
    Tscqrfom confirm;
    confirm.prepare(bill(), QStringLiteral("00003"), {}, &screen());
    confirm.FormShow();
    // Refused with discountOverLimit; nothing is written.
    confirm.edzkl->setText(QStringLiteral("40")); // below the lowest factor 0.5
    confirm.bzdzkClick();
    // Reductions are allowed up to 5, so the 6 entered next is refused with reductionOverLimit.
    GintSkyDiscountYH = 1;
    GdouSkyMaxDiscountYH = 5;
    confirm.edyhje->setText(QStringLiteral("6"));
    confirm.bzdyhClick();
    EXPECT_EQ(m_boxes.texts(),
              (QStringList {WholeBillText::discountOverLimit, WholeBillText::reductionOverLimit}));
    // Both refusals leave the lines at their 58.
    EXPECT_EQ(paidIn(), 58_yuan);
}

TEST_P(DeliveryFormsTest, the_confirmations_reduction_is_shared_by_every_open_line)
{
    // A partly returned line, which a checkout's reduction passes over.
    const qint64 returned = fastFoodLine(bill(), 5)
                                .dish(QStringLiteral("D04"), QStringLiteral("可乐"))
                                .priced(10_yuan, 2)
                                .set(QStringLiteral("bf1"), 1)
                                .insert(db());
    // A limit of 20 leaves room for the 7.8 entered below.
    GintSkyDiscountYH = 1;
    GdouSkyMaxDiscountYH = 20;
    Tscqrfom confirm;
    confirm.prepare(bill(), QStringLiteral("00003"), {}, &screen());
    confirm.FormShow();
    confirm.edyhje->setText(QStringLiteral("7.8")); // a tenth of the 78 to collect
    confirm.bzdyhClick();
    // The 7.8 is shared in proportion to each line's amount: the returned line's 20 of the 78 gets
    // 7.8 × 20 / 78 = 2, and the lines pay 78 − 7.8 = 70.2.
    EXPECT_EQ(m_boxes.texts(), QStringList {WholeBillText::confirmReduction});
    EXPECT_EQ(Money::fromVariant(db().scalar(
                  QStringLiteral("select DiscountYHMoney from xsmx where zj=?"), {returned})),
              2_yuan);
    EXPECT_EQ(paidIn(), 70.2_yuan);
}

TEST_P(DeliveryFormsTest, a_sent_bill_is_listed_collected_and_leaves_the_list)
{
    // Prepared with only a customer name, so the send depends on nothing else from the information
    // form.
    Tscqrfom confirm;
    DeliveryInfo who;
    who.customer.name = QStringLiteral("李女士");
    confirm.prepare(bill(), QStringLiteral("00003"), who, &screen());
    confirm.FormShow();
    m_boxes.queueAnswers({0});
    confirm.bjzClick(); // "取消": nothing sent
    EXPECT_FALSE(confirm.sent());
    // No queued answer is left, and this click sends the bill.
    confirm.bjzClick();
    ASSERT_TRUE(confirm.sent()) << m_boxes.texts().join(QLatin1Char('\n')).toStdString();
    // Once the bill is sent, the screen double moves on to a new bill number.
    EXPECT_EQ(screen().txtkcdh->text(), QStringLiteral("00000016"));

    // The list of sent bills has one row, with the bill number in its second column.
    Twmscfom list;
    list.FfrmTakeAwayForwmsc = &screen();
    list.FormShow();
    ASSERT_EQ(list.DBGridEh1->model()->rowCount(), 1);
    EXPECT_EQ(list.DBGridEh1->model()->index(0, 1).data().toString(), bill());

    int collections = 0;
    // The collection runs inside this hook: 50 and 60 entered against 58 give 110 paid and 52
    // change. The invoice box starts unchecked and is checked before settling.
    ScopedShowModalHook hook([&](QDialog *dialog) {
        auto *collect = qobject_cast<Tscjzfom *>(dialog);
        if (!collect)
            return 0;
        ++collections;
        collect->FormShow();
        EXPECT_EQ(collect->edss->text(), QStringLiteral("58"));
        for (const char *amount : {"50", "60"}) {
            collect->edje->setText(QString::fromLatin1(amount));
            collect->btjfkClick();
        }
        EXPECT_EQ(collect->edyfje->text(), QStringLiteral("110"));
        EXPECT_EQ(collect->txtzl->text(), QStringLiteral("找零"));
        EXPECT_EQ(collect->edzl->text(), QStringLiteral("52"));
        EXPECT_FALSE(collect->checkfp->isChecked());
        collect->checkfp->setChecked(true);
        collect->bjzClick();
        return collect->result();
    });
    // Opens the collection form for the bill in the list.
    list.suiButton1Click();
    EXPECT_EQ(collections, 1);
    // The screen shows the last payment and change, and the list is empty once the bill is
    // collected.
    EXPECT_EQ(screen().labfk->text(), QStringLiteral("上笔 付款:110 找零:52"));
    EXPECT_EQ(list.DBGridEh1->model()->rowCount(), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from fkd where Checkout=1 and Flag like ?"),
                    {QStringLiteral("%(发票已开)")}),
              3);
}

TEST_P(DeliveryFormsTest, closing_the_collection_drops_the_payments_entered)
{
    // Sent straight through Deliveries, without the forms, so the test starts at the collection.
    ASSERT_TRUE(Deliveries::send(db(), bill(), {}, DeliverySettings::fromGlobals(), noon()).sent());
    Tscjzfom collect;
    collect.txtjzdh->setText(bill());
    collect.FormShow();
    collect.edje->setText(QStringLiteral("20"));
    collect.btjfkClick();
    // An entered payment is stored at once as an unsettled fkd row.
    EXPECT_EQ(count(QStringLiteral("select count(*) from fkd where Checkout=0")), 1);
    // Closing without settling deletes the entered payment and leaves the delivery unpaid.
    collect.reject();
    EXPECT_EQ(count(QStringLiteral("select count(*) from fkd")), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from sc where PaymentStatus='未收'")), 1);
}

// An online order paid in advance: nothing is left to collect, and the list says why.
TEST_P(DeliveryFormsTest, the_collection_lists_the_prepayment_of_an_online_order)
{
    // A settled online payment of the whole 58, stored before the bill is sent.
    db().insertColumns(QStringLiteral("fkd"),
                       {QStringLiteral("OddNumbers"), QStringLiteral("PaymentMethod"),
                        QStringLiteral("PaymentMoney"), QStringLiteral("Flag"),
                        QStringLiteral("Checkout"), QStringLiteral("MachineNo")},
                       {bill(), QStringLiteral("网络支付"), (58_yuan).toVariant(),
                        QStringLiteral("付款"), 1, GstrMachineNo});
    ASSERT_TRUE(Deliveries::send(db(), bill(), {}, DeliverySettings::fromGlobals(), noon()).sent());
    // The form is opened on every till screen; each pass rejects it, so the next pass starts over
    // from the same database.
    for (QScreen *screen : tillScreens()) {
        SCOPED_TRACE(screen->name().toStdString());
        Tscjzfom collect;
        collect.txtjzdh->setText(bill());
        placeOnScreen(&collect, screen);
        collect.FormShow();
        // The bill's 实收 as the delivery list shows it, and the online payment as paid.
        EXPECT_EQ(collect.edys->text(), QStringLiteral("58"));
        EXPECT_EQ(collect.edss->text(), QStringLiteral("58"));
        EXPECT_EQ(collect.edyfje->text(), QStringLiteral("58"));
        EXPECT_EQ(collect.txtzl->text(), QStringLiteral("找零"));
        EXPECT_EQ(collect.edzl->text(), QStringLiteral("0"));
        const QAbstractItemModel *rows = collect.DBGridEh1->model();
        ASSERT_EQ(rows->rowCount(), 1);
        // The grid columns are the method, the amount and the settled flag.
        EXPECT_EQ(rows->index(0, 0).data().toString(), QStringLiteral("网络支付"));
        EXPECT_EQ(rows->index(0, 1).data().toString(), QStringLiteral("58"));
        EXPECT_EQ(rows->index(0, 2).data().toString(), QStringLiteral("1"));
        EXPECT_TRUE(fitsScreen(&collect, screen));
        // The prepayment stays: it is settled.
        collect.DBGridEh1->setCurrentIndex(rows->index(0, 0));
        m_boxes.clear();
        // The settled prepayment cannot be removed: only the confirmedRow box appears.
        collect.bjsfkClick();
        EXPECT_EQ(m_boxes.texts(), QStringList {PaymentText::confirmedRow});
        collect.reject();
    }
    // One settled row is left after every screen's attempt, so no pass removed the prepayment.
    EXPECT_EQ(count(QStringLiteral("select count(*) from fkd where Checkout=1")), 1);
}

// Part paid online: what the cashier enters counts with the prepayment, and only the rest
// is collected in cash.
TEST_P(DeliveryFormsTest, a_part_prepaid_bill_shows_the_prepayment_with_the_payments_entered)
{
    // A settled online payment of 50, leaving 8 of the 58 to collect.
    db().insertColumns(QStringLiteral("fkd"),
                       {QStringLiteral("OddNumbers"), QStringLiteral("PaymentMethod"),
                        QStringLiteral("PaymentMoney"), QStringLiteral("Flag"),
                        QStringLiteral("Checkout"), QStringLiteral("MachineNo")},
                       {bill(), QStringLiteral("网络支付"), (50_yuan).toVariant(),
                        QStringLiteral("付款"), 1, GstrMachineNo});
    ASSERT_TRUE(Deliveries::send(db(), bill(), {}, DeliverySettings::fromGlobals(), noon()).sent());
    Tscjzfom collect;
    collect.txtjzdh->setText(bill());
    collect.FormShow();
    // Each step gives what is entered, then the paid total, caption and difference expected: 50
    // prepaid owes 8, +5 owes 3, +5 pays 60 with 2 change.
    const struct
    {
        const char *entered;
        const char *paid;
        const char *caption;
        const char *difference;
    } steps[] = {
        {"", "50", "欠款", "8"},
        {"5", "55", "欠款", "3"},
        {"5", "60", "找零", "2"},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.paid);
        // An empty entry checks the form as FormShow left it, with only the prepayment counted.
        if (*step.entered) {
            collect.edje->setText(QString::fromLatin1(step.entered));
            collect.btjfkClick();
        }
        EXPECT_EQ(collect.edss->text(), QStringLiteral("58"));
        EXPECT_EQ(collect.edyfje->text(), QString::fromLatin1(step.paid));
        EXPECT_EQ(collect.txtzl->text(), QString::fromUtf8(step.caption));
        EXPECT_EQ(collect.edzl->text(), QString::fromLatin1(step.difference));
    }
    collect.bjzClick();
    // The boxes' texts are printed on failure to show why settling was refused.
    EXPECT_EQ(collect.result(), QDialog::Accepted)
        << m_boxes.texts().join(QLatin1Char('\n')).toStdString();
    // 50 online, 5 and 5 entered, 2 change: nothing collected twice.
    EXPECT_EQ(
        Money::fromVariant(db().scalar(
            QStringLiteral("select sum(PaymentMoney) from fkd where OddNumbers=?"), {bill()})),
        58_yuan);
}

// Runs every test once for each database engine testEngines() lists.
INSTANTIATE_TEST_SUITE_P(Engines, DeliveryFormsTest, ::testing::ValuesIn(testEngines()),
                         engineName);

} // namespace
