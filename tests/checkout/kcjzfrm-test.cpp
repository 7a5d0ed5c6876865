// The fast-food checkout as a cashier uses it: payments, change, "结账确认" and the next sale
// handed to the fast-food screen.
#include "../support/salelinerow.h"
#include "../support/scriptedmessageboxes.h"
#include "../support/testdatabase.h"
#include "../support/tillscreens.h"
#include "takeawayscreendouble.h"

#include <frontdesk/checkout/forms/discountpage.h>
#include <frontdesk/checkout/forms/kcjzfrm.h>
#include <frontdesk/checkout/forms/memberpage.h>

#include <common/GlobalVal.h>
#include <common/untPublicConst.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>

#include <functional>
#include <memory>

namespace {

// This is the bill the seeded sale lines carry. A settled sale hands the screen the next number,
// 00000014, which comes from water number 3 becoming 4.
const QString bill = QStringLiteral("00000013");
const QString cash = QStringLiteral("现金");
const QString wechat = QStringLiteral("微信");

// Gives today's date as yyyy-MM-dd. The seeded lines and the other till's lines are dated with it,
// so checks that look at the current day see them.
QString today()
{
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

// SetUp seeds a four-line fast-food sale, six payment methods, a receipt printer and the globals
// the checkout reads. open() builds the form once and reuses it, and m_screen receives whatever
// the form hands back after a sale.
class TkcjzfomTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ensureTestApplication();
        m_database->seed(QStringLiteral("fastfood.sql"));
        // Seed lines with an empty StartTime become today at noon. That lets the serial test
        // compare this sale against another till's sale from today or from yesterday.
        db().exec(QStringLiteral("update xsmx set StartTime=? where StartTime=''"),
                  {today() + QStringLiteral(" 12:00:00")});
        // Five methods for reception use, one not: two go to the popup.
        for (const auto &[method, use] : {QPair<QString, QString> {cash, QStringLiteral("true")},
                                          {wechat, QStringLiteral("true")},
                                          {QStringLiteral("外卖平台"), QStringLiteral("false")},
                                          {QStringLiteral("支付宝"), QStringLiteral("true")},
                                          {QStringLiteral("会员卡"), QStringLiteral("true")},
                                          {QStringLiteral("银行卡"), QStringLiteral("true")}})
            db().exec(
                QStringLiteral("insert into fkfs (PaymentMethod, ReceptionUse) values (?, ?)"),
                {method, use});
        // printers.ini maps the POS80 printer to a file in the test folder. Receipt tasks named
        // POS80 therefore point at pos80.bin.
        m_folder->writeFile(
            QStringLiteral("printers.ini"),
            "[POS80]\nDevice=" + m_folder->file(QStringLiteral("pos80.bin")).toUtf8() + "\n");
        GstrReceptionUse = QStringLiteral("true");
        // Two decimals; the refund test drops this to 1 to see -12.37 rounded to -12.4.
        GintXtcsAccurate = 2;
        GintSkyBrushCard = 1; // the member page reads cards without a box
        GintXtcsCalculationMethod = 0;
        GintJzddy = 1; // no receipt
        GintXtcsReceiptNumber = 1;
        GstrGzzAccountPrinter = QStringLiteral("POS80");
        GstrMachineNo = QStringLiteral("001");
        GstrCashierNo = QStringLiteral("0009");
        GstrCashierName = QStringLiteral("张三");
        // The current sale is water number 3 on bill 00000013. Settling is expected to move these
        // to 4 and 00000014, so tests that settle more than once set the water number back to 3.
        GintFastBillWaterNo = 3;
        GstrFastBillOddNumbers = bill;
        // open() is expected to set this and closing to clear it, so each test starts from false.
        GboolCheckoutOpen = false;
        // Made before any form exists, so every message box the form shows is recorded. The
        // settling tests get past the confirmation without queuing an answer, while a queued 0
        // means no.
        m_boxes = std::make_unique<ScriptedMessageBoxes>();
        m_screen = std::make_unique<TakeAwayScreenDouble>();
        // m_screen starts on the same bill and serial that open() writes into the form.
        m_screen->txtkcdh->setText(bill);
        m_screen->txtrls->setText(QStringLiteral("00007"));
    }

    void TearDown() override
    {
        // The form goes first because its FfrmTakeAway points at m_screen, which is destroyed
        // next.
        m_form.reset();
        m_screen.reset();
        m_boxes.reset();
        GboolCheckoutOpen = false;
        DbTest::TearDown();
    }

    // As the fast-food screen opens it.
    Tkcjzfom &open()
    {
        // The form is created once and then shown again for each later call, as one window serves
        // every sale. Tests that need a new window reset m_form first.
        if (!m_form)
            m_form = std::make_unique<Tkcjzfom>();
        m_form->txtjzdh->setText(bill);
        m_form->txtrls->setText(QStringLiteral("00007"));
        // Each open clears txtjzdqzz and rewrites the bill and the serial, as the fast-food screen
        // does before showing the form.
        m_form->txtjzdqzz->setText(QString());
        // The form writes its totals, the next bill and the last payment back into m_screen
        // through this pointer.
        m_form->FfrmTakeAway = m_screen.get();
        m_form->FboolIsTakeAway = true;
        m_form->show();
        return *m_form;
    }

    void key(int code, const QString &text = QString(), QWidget *to = nullptr)
    {
        QKeyEvent event(QEvent::KeyPress, code, Qt::NoModifier, text);
        // Without a target the key goes to edje, the amount box.
        QCoreApplication::sendEvent(to ? to : m_form->edje, &event);
    }

    // Keys typed into the amount box, one by one.
    void type(const QString &keys)
    {
        for (const QChar c : keys) {
            // Digits map to Key_0 onward and letters to Key_A onward as upper case. Any other
            // character is sent as its own code; for example '.' is 0x2E, which is Qt::Key_Period,
            // and '\\' is 0x5C, which is Qt::Key_Backslash.
            const int code = c.isDigit()
                ? Qt::Key_0 + c.digitValue()
                : (c.isLetter() ? Qt::Key_A + (c.toUpper().unicode() - 'A') : c.unicode());
            key(code, QString(c));
        }
    }

    void enter() { key(Qt::Key_Return, QStringLiteral("\r")); }

    void pay(const QString &amount)
    {
        // Cleared first, so the typed amount replaces whatever the box held instead of being
        // appended to it.
        m_form->edje->clear();
        type(amount);
        enter();
    }

    // Lists each fkd row of the bill in zj order as "method money flag checkout". The money goes
    // through QString::number, so 80.0 reads "80" and -14.5 reads "-14.5".
    QStringList fkdRows()
    {
        QSqlQuery q(db().sql());
        db().run(q,
                 QStringLiteral("select PaymentMethod, PaymentMoney, Flag, Checkout from fkd "
                                "where OddNumbers=? order by zj"),
                 {bill});
        QStringList rows;
        while (q.next())
            rows << QStringList {q.value(0).toString(), QString::number(q.value(1).toDouble()),
                                 q.value(2).toString(), q.value(3).toString()}
                        .join(QLatin1Char(' '));
        return rows;
    }

    int count(const QString &sql, const QVariantList &values = {})
    {
        return db().scalar(sql, values).toInt();
    }

    // Counts the bill's unsettled lines. The seed has four, so 4 means nothing was settled and 0
    // means all were.
    int openLines()
    {
        return count(QStringLiteral("select count(*) from xsmx where OddNumbers=? and Checkout=0"),
                     {bill});
    }

    // Covers the sale lines, payments, stock and print tasks, so a refused action can be shown to
    // have written nothing.
    QString snapshot() const
    {
        return DbTest::snapshot({QStringLiteral("xsmx"), QStringLiteral("fkd"),
                                 QStringLiteral("sp"), QStringLiteral("dyrw")});
    }

    // These tests switch debug mode on by creating the GstrDebugPath folder. No test removes it,
    // so it stays on for the rest of that test.
    void debugMode() { QDir().mkpath(GstrDebugPath); }

    std::unique_ptr<ScriptedMessageBoxes> m_boxes;
    std::unique_ptr<TakeAwayScreenDouble> m_screen;
    std::unique_ptr<Tkcjzfom> m_form;
};

// Returns the popup's action texts in their order.
QStringList popupItems(const Tkcjzfom &form)
{
    QStringList items;
    for (QAction *a : form.pmpay->actions())
        items << a->text();
    return items;
}

// 87.5 is due and 85.5 is to collect, since the seed already carries 2 off. With nothing paid, the
// change label reads 欠款 with the full 85.5. The first three reception-use methods in fkfs order
// fill the buttons, the last two go to the popup, and 外卖平台 appears nowhere.
TEST_P(TkcjzfomTest, shows_the_sale_and_the_methods_for_reception_use)
{
    Tkcjzfom &form = open();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("快餐结账"));
    EXPECT_TRUE(GboolCheckoutOpen);
    EXPECT_EQ(form.edys->text(), QStringLiteral("87.5"));
    EXPECT_EQ(form.edss->text(), QStringLiteral("85.5"));
    EXPECT_EQ(form.edyfje->text(), QStringLiteral("0"));
    EXPECT_EQ(form.txtzl->text(), QStringLiteral("欠款"));
    EXPECT_EQ(form.edzl->text(), QStringLiteral("85.5"));
    EXPECT_EQ(m_screen->txtss->text(), QStringLiteral("85.5"));
    EXPECT_EQ(form.btnPaymentMethod1->text(), cash);
    EXPECT_EQ(form.btnPaymentMethod2->text(), wechat);
    EXPECT_EQ(form.btnPaymentMethod3->text(), QStringLiteral("支付宝"));
    EXPECT_FALSE(form.btnPaymentMethodMore->isHidden());
    EXPECT_EQ(popupItems(form), (QStringList {QStringLiteral("会员卡"), QStringLiteral("银行卡")}));
    // Popup actions are numbered on after the three buttons, so the first is method 4.
    EXPECT_EQ(form.pmpay->actions().at(0)->objectName(), QStringLiteral("miPaymentMethod4mi"));
    EXPECT_EQ(form.selectedMethod(), cash);
    EXPECT_TRUE(form.r1->isChecked());
    EXPECT_EQ(form.pcjz->count(), 4);
    EXPECT_EQ(form.pcjz->tabText(2), QStringLiteral("折扣优惠[F3]"));
    // The serial and the invoice and slip choice are for debug mode only.
    EXPECT_TRUE(form.txtrls->isHidden());
    EXPECT_TRUE(form.checkfp->isHidden());
    EXPECT_TRUE(form.r3->isHidden());
    EXPECT_TRUE(form.r1->isHidden());
    EXPECT_TRUE(form.pal->isHidden());
}

// After the first show the button texts are read again on each open, but the popup is not rebuilt.
// Method 1 follows the rename to 现金券, while the popup still lists the deleted 银行卡.
TEST_P(TkcjzfomTest, the_popup_of_further_methods_is_built_on_the_first_show_only)
{
    Tkcjzfom &form = open();
    form.reject();
    db().exec(QStringLiteral("update fkfs set PaymentMethod='现金券' where PaymentMethod=?"),
              {cash});
    db().exec(QStringLiteral("delete from fkfs where PaymentMethod='银行卡'"));
    open();
    EXPECT_EQ(form.btnPaymentMethod1->text(), QStringLiteral("现金券"));
    EXPECT_EQ(popupItems(form), (QStringList {QStringLiteral("会员卡"), QStringLiteral("银行卡")}));
    // Up and Down still choose among the popup's methods on a later sale.
    ASSERT_EQ(form.Combfkfs->count(), 2);
    EXPECT_TRUE(form.Combfkfs->isEnabled());
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    EXPECT_EQ(form.selectedMethod(), QStringLiteral("银行卡"));
    key(Qt::Key_Up);
    EXPECT_EQ(form.selectedMethod(), QStringLiteral("会员卡"));
}

// The same on the fast-food screen: the card's method asks for the card, and what is typed in
// it is refused before anything is written.
TEST_P(TkcjzfomTest, the_member_cards_method_asks_for_the_card_and_takes_no_typed_amount)
{
    // Renaming 支付宝 makes button 3 a card method, while the popup's first action is the seeded 会员卡,
    // so both kinds of tap are covered.
    db().exec(
        QStringLiteral("update fkfs set PaymentMethod='会员卡' where PaymentMethod='支付宝'"));
    Tkcjzfom &form = open();
    const int lines = openLines();
    const std::function<void()> taps[] = {
        [&] { form.btnPaymentMethod3->click(); },
        [&] { form.pmpay->actions().at(0)->trigger(); },
    };
    for (const auto &tap : taps) {
        form.pcjz->setCurrentIndex(0);
        tap();
        // Each tap switches to the member page with its card box showing. The selection stays on
        // cash and no payment row is written.
        EXPECT_EQ(form.pcjz->currentIndex(), 1);
        EXPECT_TRUE(form.TabSheet2->Edsk->isVisibleTo(&form));
        EXPECT_EQ(form.selectedMethod(), cash);
        EXPECT_TRUE(form.btnPaymentMethod1->isChecked());
        EXPECT_FALSE(form.btnPaymentMethod3->isChecked());
        EXPECT_TRUE(fkdRows().isEmpty());
    }
    form.pcjz->setCurrentIndex(0);
    // Down reaches the card method through Combfkfs, where no tap redirects it, so the typed 50
    // meets the refusal instead.
    key(Qt::Key_Down);
    ASSERT_EQ(form.selectedMethod(), QStringLiteral("会员卡"));
    pay(QStringLiteral("50"));
    // The Enter that pays 50 is refused with cardOnMemberPage.
    EXPECT_EQ(m_boxes->texts(), QStringList {PaymentText::cardOnMemberPage});
    const QString before = snapshot();
    // Settling asks for confirmation and then refuses again with the same text. The four tables,
    // the payments and the open lines all stay as they were.
    form.bjz->click();
    EXPECT_EQ(m_boxes->texts(),
              (QStringList {PaymentText::cardOnMemberPage, SettlementText::confirm,
                            PaymentText::cardOnMemberPage}));
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(fkdRows().isEmpty());
    EXPECT_EQ(openLines(), lines);
}

TEST_P(TkcjzfomTest, fewer_methods_and_a_refund_bill)
{
    // Only cash stays, so buttons 2 and 3 are disabled, the popup button is hidden and Combfkfs is
    // disabled.
    db().exec(QStringLiteral("delete from fkfs where PaymentMethod<>?"), {cash});
    // A refund: only the returned rice, at an amount that needs rounding.
    db().exec(QStringLiteral("delete from xsmx where OddNumbers=? and ProductNo<>'D03'"), {bill});
    db().exec(QStringLiteral("update xsmx set Money=-12.37, PaidIn=-12.37 where OddNumbers=?"),
              {bill});
    GintXtcsAccurate = 1; // one decimal
    Tkcjzfom &form = open();
    EXPECT_EQ(form.edys->text(), QStringLiteral("-12.4"));
    EXPECT_EQ(form.edss->text(), QStringLiteral("-12.4"));
    EXPECT_TRUE(form.btnPaymentMethod1->isEnabled());
    EXPECT_FALSE(form.btnPaymentMethod2->isEnabled());
    EXPECT_FALSE(form.btnPaymentMethod3->isEnabled());
    EXPECT_TRUE(form.btnPaymentMethodMore->isHidden());
    EXPECT_FALSE(form.Combfkfs->isEnabled());
    // Nothing is taken in on a refund bill.
    pay(QStringLiteral("20"));
    EXPECT_TRUE(fkdRows().isEmpty());
}

TEST_P(TkcjzfomTest, only_an_amount_can_be_typed_and_the_keys_act)
{
    Tkcjzfom &form = open();
    form.edje->clear();
    // Letters and the minus sign are dropped, leaving 12.5. The owed amount becomes 85.5 - 12.5 =
    // 73, and txtzl still reads 欠款.
    type(QStringLiteral("1a2-.5x"));
    EXPECT_EQ(form.edje->text(), QStringLiteral("12.5"));
    EXPECT_EQ(form.txtzl->text(), QStringLiteral("欠款"));
    EXPECT_EQ(form.edzl->text(), QStringLiteral("73"));
    // F3 opens the discount page (2), its bjz3 returns to paying (0), F2 opens the member page (1)
    // and F1 returns to paying.
    key(Qt::Key_F3);
    EXPECT_EQ(form.pcjz->currentIndex(), 2);
    form.bjz3->click();
    EXPECT_EQ(form.pcjz->currentIndex(), 0);
    key(Qt::Key_F2);
    EXPECT_EQ(form.pcjz->currentIndex(), 1);
    key(Qt::Key_F1);
    EXPECT_EQ(form.pcjz->currentIndex(), 0);
    // Enter books the 12.5 as an unsettled cash payment (Checkout 0) and empties the box.
    enter();
    EXPECT_EQ(fkdRows(), QStringList {QStringLiteral("现金 12.5 付款 0")});
    EXPECT_TRUE(form.edje->text().isEmpty());
    // g, G and \ settle from the box and from the payment list; here the cashier says no.
    m_boxes->setDefaultAnswer(0);
    type(QStringLiteral("g"));
    type(QStringLiteral("\\"));
    key(Qt::Key_G, QStringLiteral("G"), form.DBGridEh1);
    EXPECT_EQ(m_boxes->texts(), QStringList(3, SettlementText::confirm));
    EXPECT_TRUE(form.edje->text().isEmpty());
    EXPECT_EQ(openLines(), 4);
}

// The keys shown here are covered elsewhere. This test checks that debug mode shows the panels and
// that quick amounts merge with a typed payment.
TEST_P(TkcjzfomTest, debug_mode_shows_the_serial_and_the_invoice_and_slip_choice)
{
    // What its keys do is tested over both checkouts (checkoutkeypad-test).
    debugMode();
    Tkcjzfom &form = open();
    EXPECT_FALSE(form.panlsz->isHidden());
    EXPECT_FALSE(form.txtrls->isHidden());
    EXPECT_FALSE(form.pnlOldSave->isHidden());
    EXPECT_FALSE(form.checkfp->isHidden());
    EXPECT_FALSE(form.r3->isHidden());
    EXPECT_FALSE(form.r1->isHidden());
    pay(QStringLiteral("12"));
    EXPECT_EQ(fkdRows(), QStringList {QStringLiteral("现金 12 付款 0")});
    // b20 adds 20 to the existing cash row, making one row of 32 rather than a second row.
    form.b20->click();
    EXPECT_EQ(fkdRows(), QStringList {QStringLiteral("现金 32 付款 0")});
}

TEST_P(TkcjzfomTest, a_cashier_without_a_keyboard_pays_by_keypad_and_quick_amounts_on_each_screen)
{
    // Each screen is tried with debug mode off and then on; the extra debug panels change the
    // window's size.
    for (const bool debug : {false, true}) {
        if (debug)
            debugMode();
        for (QScreen *screen : tillScreens()) {
            const std::string name = screen->name().toStdString() + (debug ? " debug" : " till");
            // Shown as the fast-food screen shows it (centred on the first screen), then put
            // on this one.
            Tkcjzfom &form = open();
            // Events are processed twice so that work queued by show() has run before the geometry
            // is read.
            for (int pass = 0; pass < 2; ++pass)
                QCoreApplication::processEvents();
            EXPECT_TRUE(fitsScreen(&form, form.screen()))
                << name << " " << form.frameGeometry().x() << "+" << form.frameGeometry().width();
            placeOnScreen(&form, screen);
            EXPECT_TRUE(fitsScreen(&form, screen)) << name;
            // Every keypad button and the four quick amounts must be reachable by a finger on this
            // screen.
            QList<QPushButton *> touched = form.panlsz->findChildren<QPushButton *>();
            touched << form.b100 << form.b50 << form.b20 << form.b10;
            for (QPushButton *key : touched)
                EXPECT_TRUE(reachableOnScreen(key)) << name << " " << key->text().toStdString();

            // With all the text selected, the keypad's first digit replaces the box's content.
            form.edje->selectAll();
            for (const QString &caption :
                 {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("←┘")}) {
                // Every keypad button with the caption is clicked. "1", "2" and "←┘" enter a
                // payment of 12 in cash.
                for (QPushButton *key : form.panlsz->findChildren<QPushButton *>()) {
                    if (key->text() == caption)
                        key->click();
                }
            }
            EXPECT_EQ(fkdRows(), QStringList {QStringLiteral("现金 12 付款 0")}) << name;
            // The quick amounts add 50 and 20 to the same row: 12 + 50 + 20 = 82.
            form.b50->click();
            form.b20->click();
            EXPECT_EQ(fkdRows(), QStringList {QStringLiteral("现金 82 付款 0")}) << name;
            // rejecting drops the unsettled payment, as the closing test shows. The next pass
            // therefore starts again from no rows and the same reused form.
            form.reject();
        }
    }
}

// The keypad and the quick amounts stay under the finger from one sale to the next.
TEST_P(TkcjzfomTest, opens_at_one_size_and_place_for_every_sale_on_each_screen)
{
    // For each screen a new window is placed at that screen's top-left. It then serves three
    // sales, and each opening must give the same frame geometry.
    for (QScreen *screen : tillScreens()) {
        const std::string name = screen->name().toStdString();
        m_form.reset();
        QList<QRect> shown;
        for (int sale = 0; sale < 3; ++sale) {
            if (!m_form) {
                m_form = std::make_unique<Tkcjzfom>();
                m_form->setScreen(screen);
                m_form->move(screen->availableGeometry().topLeft());
            }
            Tkcjzfom &form = open();
            QCoreApplication::processEvents();
            shown << form.frameGeometry();
            EXPECT_TRUE(fitsScreen(&form, screen)) << name << " sale " << sale;
            form.reject();
        }
        // Both later sales are compared with the first.
        EXPECT_EQ(shown.value(1), shown.value(0)) << name;
        EXPECT_EQ(shown.value(2), shown.value(0)) << name;
    }
}

TEST_P(TkcjzfomTest, every_page_is_finger_sized_on_each_screen)
{
    Tkcjzfom &form = open();
    for (QScreen *screen : tillScreens()) {
        placeOnScreen(&form, screen);
        // Every page of pcjz is shown in turn on each screen, and no control on it may be too
        // small for a finger.
        for (int page = 0; page < form.pcjz->count(); ++page) {
            form.pcjz->setCurrentIndex(page);
            QCoreApplication::processEvents();
            EXPECT_EQ(tooSmallForFinger(&form).join(QStringLiteral(", ")).toStdString(), "")
                << screen->name().toStdString() << " " << page;
        }
        form.pcjz->setCurrentIndex(0);
    }
}

// Each case clears fkd, selects a method by its number (1 cash, 2 WeChat) and pays its amounts. It
// then checks the rows, the boxes and what stays in edje. Two cash amounts merge into one row,
// 99998.9 is the largest accepted, and 99999 is refused and left in the box.
TEST_P(TkcjzfomTest, payments_merge_per_method_and_limits_refuse)
{
    struct Case
    {
        const char *name;
        QStringList amounts;
        int method;
        QStringList rows;
        QStringList boxes;
        const char *left; // what stays in the box
    };
    const Case cases[] = {
        {"one method merges", {"50", "30"}, 1, {"现金 80 付款 0"}, {}, ""},
        {"largest amount", {"99998.9"}, 2, {"微信 99998.9 付款 0"}, {}, ""},
        {"too large", {"99999"}, 1, {}, {PaymentText::tooLargeFastFood}, "99999"},
        {"over seven characters reads as 0 and says so",
         {"99998.99"},
         1,
         {},
         {PaymentText::tooLargeFastFood},
         "99998.99"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_boxes->clear();
        db().exec(QStringLiteral("delete from fkd"));
        Tkcjzfom &form = open();
        form.selectPaymentMethod(c.method);
        for (const QString &amount : c.amounts)
            pay(amount);
        EXPECT_EQ(fkdRows(), c.rows);
        EXPECT_EQ(m_boxes->texts(), c.boxes);
        EXPECT_EQ(form.edje->text(), QString::fromUtf8(c.left));
        // The form is rejected so that the next case's open() shows it fresh on an empty fkd.
        form.reject();
    }
    // No method chosen: the popup was opened but nothing picked.
    m_boxes->clear();
    Tkcjzfom &form = open();
    // Method 4 with an empty name stands for a popup opened but not picked. Paying 10 then asks
    // the cashier to choose, under the caption 系统信息.
    form.selectPaymentMethod(4, QString());
    pay(QStringLiteral("10"));
    EXPECT_TRUE(fkdRows().isEmpty());
    EXPECT_EQ(m_boxes->texts(), QStringList {PaymentText::chooseMethod});
    ASSERT_FALSE(m_boxes->shown().isEmpty());
    EXPECT_EQ(m_boxes->shown().first().caption, QStringLiteral("系统信息"));
}

// 50 in cash and 30 in WeChat give 80 paid. The answers are 0 then 1: the first delete is declined
// and leaves two rows, and the second removes the cash row. Both questions are YesNo, leaving 30
// paid and 85.5 - 30 = 55.5 owed.
TEST_P(TkcjzfomTest, a_payment_is_deleted_after_the_question)
{
    Tkcjzfom &form = open();
    pay(QStringLiteral("50"));
    form.btnPaymentMethod2->click();
    pay(QStringLiteral("30"));
    EXPECT_EQ(form.edyfje->text(), QStringLiteral("80"));

    form.DBGridEh1->selectRow(0);
    m_boxes->queueAnswers({0, 1});
    form.bjsfk->click();
    EXPECT_EQ(fkdRows().size(), 2);
    form.DBGridEh1->selectRow(0);
    form.bjsfk->click();
    EXPECT_EQ(m_boxes->texts(), QStringList(2, PaymentText::confirmDelete));
    EXPECT_EQ(m_boxes->shown().first().kind, MessageBoxKind::YesNo);
    EXPECT_EQ(fkdRows(), QStringList {QStringLiteral("微信 30 付款 0")});
    EXPECT_EQ(form.edyfje->text(), QStringLiteral("30"));
    EXPECT_EQ(form.edzl->text(), QStringLiteral("55.5"));
}

// The 5.6 taken off the chicken lowers the amount to collect from 85.5 to 79.9. Deleting the card
// payment that carried MemberDiscount 0.9 brings it back to 85.5. m_screen shows 87.5 due, 85.5 to
// collect and only the seed's 2 off.
TEST_P(TkcjzfomTest, deleting_a_member_payment_gives_its_discount_back_to_the_screen_totals)
{
    // A card with a 0.9 discount took the chicken down to 50.4.
    db().exec(QStringLiteral("update xsmx set DiscountRate=90, DiscountMoney=5.6, PaidIn=50.4 "
                             "where OddNumbers=? and ProductNo='D01'"),
              {bill});
    db().exec(QStringLiteral("insert into fkd (OddNumbers, PaymentMethod, PaymentMoney, Flag, "
                             "Checkout, MemberNo, MemberCardNo, MemberDiscount) values (?, ?, 20, "
                             "'付款', 0, 'V1', 'C9', 0.9)"),
              {bill, QStringLiteral("会员卡")});
    Tkcjzfom &form = open();
    EXPECT_EQ(form.edss->text(), QStringLiteral("79.9"));
    form.DBGridEh1->selectRow(0);
    form.bjsfk->click();
    EXPECT_TRUE(fkdRows().isEmpty());
    EXPECT_EQ(form.edss->text(), QStringLiteral("85.5"));
    EXPECT_EQ(m_screen->txtys->text(), QStringLiteral("87.5"));
    EXPECT_EQ(m_screen->txtss->text(), QStringLiteral("85.5"));
    EXPECT_EQ(m_screen->txtzkyh->text(), QStringLiteral("2"));
}

TEST_P(TkcjzfomTest, cash_with_change_settles_and_hands_the_next_sale_to_the_screen)
{
    // The drawer-open setting is on here, so settling must open the drawer exactly once.
    GintGzzOpenAccountBox = 1;
    Tkcjzfom &form = open();
    form.edje->clear();
    // 100 against 85.5 switches the label to 找零, with 14.5 change.
    type(QStringLiteral("100"));
    EXPECT_EQ(form.txtzl->text(), QStringLiteral("找零"));
    EXPECT_EQ(form.edzl->text(), QStringLiteral("14.5"));

    form.bjz->click();

    EXPECT_EQ(m_boxes->texts(), QStringList {SettlementText::confirm});
    EXPECT_EQ(m_boxes->shown().first().kind, MessageBoxKind::YesNo);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(form.bjz->isEnabled());
    EXPECT_FALSE(GboolCheckoutOpen);
    // Settling writes the 100 payment and a -14.5 change row, both marked settled. All four lines
    // are settled and marked ordered, with one guest and MethodPayment "现金;现金;".
    EXPECT_EQ(
        fkdRows(),
        (QStringList {QStringLiteral("现金 100 付款 1"), QStringLiteral("现金 -14.5 找零 1")}));
    EXPECT_EQ(count(QStringLiteral("select count(*) from xsmx where OddNumbers=? and Checkout=1 "
                                   "and IsOrder=1 and GuestNumber=1 and MethodPayment=?"),
                    {bill, QStringLiteral("现金;现金;")}),
              4);
    // Only the reduced line is marked discounted; no invoice was ticked.
    QSqlQuery q(db().sql());
    db().run(q,
             QStringLiteral("select ProductNo, PriceMode, Flag from xsmx where OddNumbers=? "
                            "order by zj"),
             {bill});
    QStringList lines;
    while (q.next())
        lines << q.value(0).toString() + QLatin1Char(' ') + q.value(1).toString() + QLatin1Char(' ')
                + q.value(2).toString();
    // Only D02 is priced as discounted. D03 keeps its 退菜 flag, and no invoice suffix appears.
    EXPECT_EQ(lines,
              (QStringList {QStringLiteral("D01 售价 销售"), QStringLiteral("D02 售价(折) 销售"),
                            QStringLiteral("D04 售价 销售"), QStringLiteral("D03 售价 退菜")}));
    // The stock left after settling: D03, the returned line, ends higher than the others.
    for (const auto &[product, left] : {QPair<QString, double> {QStringLiteral("D01"), 8},
                                        {QStringLiteral("D02"), 9},
                                        {QStringLiteral("D03"), 11},
                                        {QStringLiteral("D04"), 9}})
        EXPECT_EQ(db().scalar(QStringLiteral("select Stock from sp where ProductNo=?"), {product})
                      .toDouble(),
                  left)
            << product.toStdString();

    // The next sale is water number 4, bill 00000014. m_screen is reloaded once for it, its totals
    // read 0 and labfk shows this sale's payment and change.
    EXPECT_EQ(GintFastBillWaterNo, 4);
    EXPECT_EQ(GstrFastBillOddNumbers, QStringLiteral("00000014"));
    EXPECT_EQ(m_screen->txtkcdh->text(), QStringLiteral("00000014"));
    EXPECT_EQ(m_screen->reloadedFor, QStringList {QStringLiteral("00000014")});
    EXPECT_EQ(m_screen->txtys->text(), QStringLiteral("0"));
    EXPECT_EQ(m_screen->txtss->text(), QStringLiteral("0"));
    EXPECT_EQ(m_screen->labfk->text(), QStringLiteral("上笔 付款:100 找零:14.5"));
    EXPECT_EQ(m_screen->bxs->text(), QStringLiteral("退菜"));
    EXPECT_EQ(m_screen->txtxs->text(), QStringLiteral("销售"));
    // The serial moves from 00007 to 00008, and the member fields on m_screen are emptied.
    EXPECT_EQ(m_screen->txtrls->text(), QStringLiteral("00008"));
    EXPECT_TRUE(m_screen->labzh->text().isEmpty());
    EXPECT_TRUE(m_screen->labzm->text().isEmpty());
    EXPECT_TRUE(m_screen->edzh->text().isEmpty());
    EXPECT_EQ(m_screen->drawerOpened, 1);
}

// Each case pays in WeChat and settles with or without GintXtcsCheckInputAmount. Nothing typed
// pays the 85.5 due. A typed 80 pays 80 and then the 5.5 gap, unless paying in full is required,
// in which case the shortfall is refused and the 80 stays unsettled. 99999 is refused before any
// question.
TEST_P(TkcjzfomTest, the_gap_to_the_amount_due_is_closed_or_refused)
{
    struct Case
    {
        const char *name;
        int mustPayInFull;
        const char *typed;
        QStringList boxes;
        QStringList rows; // the bill's rows afterwards
        bool settled;
    };
    const Case cases[] = {
        {"nothing typed pays due in the chosen method",
         0,
         "",
         {SettlementText::confirm},
         {"微信 85.5 付款 1"},
         true},
        {"short without must-pay-in-full",
         0,
         "80",
         {SettlementText::confirm},
         {"微信 80 付款 1", "微信 5.5 付款 1"},
         true},
        {"nothing typed with must-pay-in-full",
         1,
         "",
         {SettlementText::confirm, SettlementText::shortfall},
         {},
         false},
        // The typed amount went in as a payment and stays for the next try.
        {"short with must-pay-in-full",
         1,
         "80",
         {SettlementText::confirm, SettlementText::shortfall},
         {"微信 80 付款 0"},
         false},
        {"amount too large: asked nothing", 0, "99999", {SettlementText::typedTooLarge}, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_boxes->clear();
        db().exec(QStringLiteral("delete from fkd"));
        // A case that settled marked all four lines; reopening them lets every case start from the
        // same sale.
        db().exec(QStringLiteral("update xsmx set Checkout=0 where OddNumbers=?"), {bill});
        GintXtcsCheckInputAmount = c.mustPayInFull;
        Tkcjzfom &form = open();
        form.btnPaymentMethod2->click();
        form.edje->setText(QString::fromUtf8(c.typed));

        form.bjz->click();

        EXPECT_EQ(m_boxes->texts(), c.boxes);
        EXPECT_EQ(fkdRows(), c.rows);
        EXPECT_EQ(openLines(), c.settled ? 0 : 4);
        EXPECT_TRUE(form.bjz->isEnabled());
        EXPECT_TRUE(form.pal->isHidden());
        if (!c.settled) {
            EXPECT_EQ(m_boxes->shown().last().caption, QStringLiteral("系统信息"));
            EXPECT_TRUE(form.isVisible());
            // The box keeps what was typed only when no row was written. Once the 80 became a
            // payment, the box is empty.
            EXPECT_EQ(form.edje->text(), QString::fromUtf8(c.rows.isEmpty() ? c.typed : ""));
            EXPECT_EQ(m_screen->txtkcdh->text(), bill);
            EXPECT_EQ(GintFastBillWaterNo, 3);
            form.reject();
        }
        // A settled case moves the water number and m_screen's bill on, so both are put back for
        // the next case.
        GintFastBillWaterNo = 3;
        m_screen->txtkcdh->setText(bill);
    }
}

TEST_P(TkcjzfomTest, no_is_no_settlement)
{
    const QString before = snapshot();
    Tkcjzfom &form = open();
    // A 0 to the confirmation leaves the form open, pal hidden, bjz enabled and the four tables
    // unchanged.
    m_boxes->queueAnswer(0);
    form.bjz->click();
    EXPECT_EQ(m_boxes->texts(), QStringList {SettlementText::confirm});
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.pal->isHidden());
    EXPECT_TRUE(form.bjz->isEnabled());
    EXPECT_EQ(snapshot(), before);
}

TEST_P(TkcjzfomTest, the_invoice_mark_goes_on_payments_and_lines)
{
    Tkcjzfom &form = open();
    // With the invoice box ticked, settling puts 付款(发票已开) on both payments. The WeChat row pays
    // the rest, 85.5 - 50 = 35.5, and all four lines get the invoiced form of their flag.
    form.checkfp->setChecked(true);
    pay(QStringLiteral("50"));
    form.btnPaymentMethod2->click();
    form.bjz->click();
    ASSERT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(fkdRows(),
              (QStringList {QStringLiteral("现金 50 付款(发票已开) 1"),
                            QStringLiteral("微信 35.5 付款(发票已开) 1")}));
    EXPECT_EQ(count(QStringLiteral("select count(*) from xsmx where OddNumbers=? and "
                                   "Flag in ('销售(发票已开)', '退菜(发票已开)')"),
                    {bill}),
              4);
    // No drawer is opened here.
    EXPECT_EQ(m_screen->drawerOpened, 0);
}

// For each mix of settings, this counts the print tasks one settlement writes. Kitchen printing
// gives 3 tickets across the 热菜 and 凉菜 printers. Receipts follow GintXtcsReceiptNumber only when
// "打印付款单" starts ticked (GintJzddy 0), and 0 copies writes none.
TEST_P(TkcjzfomTest, slips_follow_the_settings)
{
    struct Case
    {
        const char *name;
        int kitchenPrint;
        int jzddy; // 0: "打印付款单" starts ticked
        int copies;
        int tickets; // "厨打一菜一单"
        int receipts; // "快餐结账单"
    };
    const Case cases[] = {
        {"nothing switched on", 0, 1, 2, 0, 0},
        {"kitchen tickets", 1, 1, 2, 3, 0},
        {"receipts ticked", 0, 0, 2, 0, 2},
        {"receipts ticked, no copies", 0, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        db().exec(QStringLiteral("delete from fkd"));
        db().exec(QStringLiteral("delete from dyrw"));
        // Settling marks the lines ordered as well as settled, as the change test checks, so each
        // case sets both back.
        db().exec(QStringLiteral("update xsmx set Checkout=0, IsOrder=0 where OddNumbers=?"),
                  {bill});
        GintXtcsIsKitchenPrint = c.kitchenPrint;
        GintJzddy = c.jzddy;
        GintXtcsReceiptNumber = c.copies;
        Tkcjzfom &form = open();
        EXPECT_EQ(form.r3->isChecked(), c.jzddy == 0);
        form.bjz->click();
        ASSERT_EQ(form.result(), QDialog::Accepted);
        const auto tasks = [&](const QString &type, const QString &printer) {
            return count(QStringLiteral("select count(*) from dyrw where PrintType=? and "
                                        "Printer=? and OddNumbers=?"),
                         {type, printer, bill});
        };
        EXPECT_EQ(tasks(QStringLiteral("厨打一菜一单"), QStringLiteral("热菜"))
                      + tasks(QStringLiteral("厨打一菜一单"), QStringLiteral("凉菜")),
                  c.tickets);
        EXPECT_EQ(tasks(QStringLiteral("快餐结账单"), QStringLiteral("POS80")), c.receipts);
        // The check-off list of the sale always goes to the fast-food desk's printer.
        EXPECT_EQ(tasks(QStringLiteral("划菜单"), QStringLiteral("出品")), 1);
        // The tickets leave the print count alone.
        EXPECT_EQ(count(QStringLiteral("select count(*) from xsmx where OddNumbers=? and "
                                       "KitchenPrintingTimes<>0"),
                        {bill}),
                  0);
        // Each case settles, so the water number goes back to 3.
        GintFastBillWaterNo = 3;
    }
}

TEST_P(TkcjzfomTest, stock_rooms_without_a_room_draw_from_room_01)
{
    // With several stock rooms and no outbound room set, settling chooses 01. D01's total stock
    // and kc01 both drop to 8, while kc02 stays at 10.
    GintXtcsIsWarehouses = 1;
    GstrGzzOutboundWarehouse = QString();
    Tkcjzfom &form = open();
    form.bjz->click();
    ASSERT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(GstrGzzOutboundWarehouse, QStringLiteral("01"));
    QSqlQuery q(db().sql());
    db().run(q, QStringLiteral("select Stock, kc01, kc02 from sp where ProductNo='D01'"), {});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toDouble(), 8);
    EXPECT_EQ(q.value(1).toDouble(), 8);
    EXPECT_EQ(q.value(2).toDouble(), 10);
}

// This sale holds serial 00007, and till 002 has a settled sale with another serial, dated today
// or yesterday. A higher or equal serial today moves this sale one past it, a lower one or
// yesterday's leaves 00007, and 99999 wraps to 00001. m_screen gets the serial after the one used.
TEST_P(TkcjzfomTest, a_serial_taken_meanwhile_moves_the_sale_on)
{
    struct Case
    {
        const char *name;
        const char *otherSerial; // another till's sale
        bool otherToday;
        const char *sale; // the settled sale's serial
        const char *next; // the screen's next serial
    };
    const Case cases[] = {
        {"a higher serial today", "00009", true, "00010", "00011"},
        {"the same serial today", "00007", true, "00008", "00009"},
        {"a lower serial today", "00003", true, "00007", "00008"},
        {"yesterday's do not count", "00050", false, "00007", "00008"},
        {"99999 wraps", "99999", true, "00001", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        db().exec(QStringLiteral("delete from fkd"));
        // The other till's line from the last case is removed before this case adds its own.
        db().exec(QStringLiteral("delete from xsmx where MachineNo='002'"));
        // Each case a day of its own: the guard row keeps the day's highest serial handed out.
        db().exec(QStringLiteral("delete from serialguard"));
        db().exec(QStringLiteral("update xsmx set Checkout=0, bz9='00007' where OddNumbers=?"),
                  {bill});
        const QString day = c.otherToday
            ? today()
            : QDate::currentDate().addDays(-1).toString(QStringLiteral("yyyy-MM-dd"));
        // This is till 002's settled fast-food line at 11:00 on the chosen day, carrying the
        // case's serial in bz9.
        SaleLineRow(QStringLiteral("00000021"))
            .dish(QStringLiteral("D03"))
            .priced(Money::fromVariant(2))
            .settled()
            .set(QStringLiteral("WaterNo"), 1)
            .set(QStringLiteral("StartTime"), day + QStringLiteral(" 11:00:00"))
            .set(QStringLiteral("MachineNo"), QStringLiteral("002"))
            .set(QStringLiteral("Remarks"), QStringLiteral("快餐外卖"))
            .set(QStringLiteral("bz9"), QString::fromUtf8(c.otherSerial))
            .insert(db());
        Tkcjzfom &form = open();
        form.bjz->click();
        ASSERT_EQ(form.result(), QDialog::Accepted);
        EXPECT_EQ(form.txtrls->text(), QString::fromUtf8(c.sale));
        // All four lines of the bill carry the serial the sale settled with.
        EXPECT_EQ(count(QStringLiteral("select count(*) from xsmx where OddNumbers=? and bz9=?"),
                        {bill, QString::fromUtf8(c.sale)}),
                  4);
        if (c.next) {
            EXPECT_EQ(m_screen->txtrls->text(), QString::fromUtf8(c.next));
        }
        GintFastBillWaterNo = 3;
    }
}

// A line on water number 7 is added in each case except the first, and settling water number 3
// must give the expected next number. On this till, a fast-food line marked 挂账 or 送餐 pushes it to
// 8 (7 + 1). An unmarked open line, another till's line or a dine-in line leaves it at 4.
TEST_P(TkcjzfomTest, the_next_bill_number_counts_this_tills_finished_sales)
{
    struct Case
    {
        const char *name;
        const char *machine;
        const char *remarks;
        int checkout;
        const char *mark; // bs3
        int next;
    };
    const Case cases[] = {
        {"nothing else", "001", "快餐外卖", 0, "", 4},
        {"a held sale", "001", "快餐外卖", 0, "挂账", 8},
        {"a sale out for delivery", "001", "快餐外卖", 0, "送餐", 8},
        {"an open sale left behind", "001", "快餐外卖", 0, "", 4},
        {"another till's settled sale", "002", "快餐外卖", 1, "", 4},
        {"a settled dine-in bill", "001", "", 1, "", 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        db().exec(QStringLiteral("delete from fkd"));
        // The previous case's water-number-7 line goes before the next is added.
        db().exec(QStringLiteral("delete from xsmx where WaterNo=7"));
        db().exec(QStringLiteral("update xsmx set Checkout=0 where OddNumbers=?"), {bill});
        if (QString::fromUtf8(c.name) != QLatin1String("nothing else"))
            SaleLineRow(QStringLiteral("0000") + QString::fromUtf8(c.machine) + QStringLiteral("7"))
                .dish(QStringLiteral("D03"))
                .priced(Money::fromVariant(2))
                .set(QStringLiteral("WaterNo"), 7)
                .set(QStringLiteral("MachineNo"), QString::fromUtf8(c.machine))
                .set(QStringLiteral("Checkout"), c.checkout)
                .set(QStringLiteral("Remarks"), QString::fromUtf8(c.remarks))
                .set(QStringLiteral("bs3"), QString::fromUtf8(c.mark))
                .insert(db());
        GintFastBillWaterNo = 3;
        Tkcjzfom &form = open();
        form.bjz->click();
        ASSERT_EQ(form.result(), QDialog::Accepted);
        // "0000001" followed by 4 or 8 gives 00000014 or 00000018.
        const QString next = QStringLiteral("0000001") + QString::number(c.next);
        EXPECT_EQ(GintFastBillWaterNo, c.next);
        EXPECT_EQ(GstrFastBillOddNumbers, next);
        EXPECT_EQ(m_screen->txtkcdh->text(), next);
    }
}

// One unsettled 50 cash payment is made, then the sale is left by each page's 暂不结账 or by closing
// the window. Leaving with yes drops the payment and clears GboolCheckoutOpen, and no keeps both.
// The four lines stay open either way.
TEST_P(TkcjzfomTest, closing_without_settling_leaves_no_provisional_payment)
{
    struct Case
    {
        const char *name;
        int page; // the page whose "暂不结账" is pressed; -1: the window is closed
        QList<int> answers;
        bool closes;
    };
    const Case cases[] = {
        {"暂不结账, yes", 0, {1}, true},          {"暂不结账, no", 0, {0}, false},
        {"from the discount page", 2, {1}, true}, {"from the member page", 1, {1}, true},
        {"the window closed", -1, {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_boxes->clear();
        db().exec(QStringLiteral("delete from fkd"));
        Tkcjzfom &form = open();
        pay(QStringLiteral("50"));
        ASSERT_EQ(fkdRows().size(), 1);
        m_boxes->queueAnswers(c.answers);
        if (c.page < 0) {
            form.close();
        } else {
            form.pcjz->setCurrentIndex(c.page);
            // Every button on that page captioned 暂不结账 is clicked.
            const auto leave = form.pcjz->widget(c.page)->findChildren<QPushButton *>();
            for (QPushButton *b : leave) {
                if (b->text() == QStringLiteral("暂不结账"))
                    b->click();
            }
        }
        if (c.page >= 0) {
            // Only the buttons ask; closing the window shows no box.
            EXPECT_EQ(m_boxes->texts(), QStringList {QStringLiteral("确定取消结账吗?")});
        }
        EXPECT_EQ(form.isVisible(), !c.closes);
        EXPECT_EQ(fkdRows().size(), c.closes ? 0 : 1);
        EXPECT_EQ(GboolCheckoutOpen, !c.closes);
        EXPECT_EQ(openLines(), 4);
        if (!c.closes)
            form.reject();
    }
}

// Every test runs once for each engine that testEngines lists.
INSTANTIATE_TEST_SUITE_P(Engines, TkcjzfomTest, ::testing::ValuesIn(testEngines()), engineName);

// The discount page "折扣优惠[F3]": only D01 (56) is discountable; 85.5 to collect.
class TkcjzfomDiscountTest : public TkcjzfomTest
{
protected:
    // Both whole-bill discounts are switched on. The lowest rate the cashier may give is 0.5, so
    // 45 is refused, and the highest reduction is 10, so 10.01 is refused. TearDown puts all four
    // values back.
    void SetUp() override
    {
        TkcjzfomTest::SetUp();
        GintSkyDiscount = 1;
        GintSkyDiscountYH = 1;
        GdouSkyMaxDiscount = 0.5;
        GdouSkyMaxDiscountYH = 10;
    }

    void TearDown() override
    {
        GintSkyDiscount = 0;
        GintSkyDiscountYH = 0;
        GdouSkyMaxDiscount = 0.99;
        GdouSkyMaxDiscountYH = 0.1;
        TkcjzfomTest::TearDown();
    }

    // Types into a box of the discount page, key by key.
    void typeInto(QWidget *box, const QString &keys)
    {
        // Digits map to Key_0 onward, and any other character is sent as its own code with itself
        // as the text.
        for (const QChar c : keys)
            key(c.isDigit() ? Qt::Key_0 + c.digitValue() : c.unicode(), QString(c), box);
    }

    // Only the sale lines are kept, since that is where the discounts are written.
    QString lines() const { return DbTest::snapshot({QStringLiteral("xsmx")}); }
};

TEST_P(TkcjzfomDiscountTest, a_reduction_and_a_discount_reach_the_lines_and_the_screen)
{
    Tkcjzfom &form = open();
    key(Qt::Key_F3);
    ASSERT_EQ(form.pcjz->currentIndex(), 2);
    // The minus sign and the letter are dropped, leaving 5.
    typeInto(form.edyhje, QStringLiteral("5-a"));
    EXPECT_EQ(form.edyhje->text(), QStringLiteral("5"));
    key(Qt::Key_Return, QStringLiteral("\r"), form.edyhje);
    // The first Enter moves to "优惠", the next presses it.
    EXPECT_EQ(form.focusWidget(), form.bzdyh);
    EXPECT_TRUE(m_boxes->texts().isEmpty());
    key(Qt::Key_Return, QStringLiteral("\r"), form.bzdyh);

    EXPECT_EQ(m_boxes->texts(), QStringList {WholeBillText::confirmReduction});
    EXPECT_EQ(form.pcjz->currentIndex(), 0);
    EXPECT_TRUE(form.edyhje->text().isEmpty());
    // The 5 reduction lowers the amount to collect from 85.5 to 80.5 and returns to the paying
    // page. m_screen shows 7 off in all (the seed's 2 plus 5) and is reloaded once for this bill.
    EXPECT_EQ(form.edss->text(), QStringLiteral("80.5"));
    EXPECT_EQ(form.FdouYHje, Money::yuan(5));
    EXPECT_EQ(form.labyh->text(), QStringLiteral("5"));
    EXPECT_EQ(m_screen->txtys->text(), QStringLiteral("87.5"));
    EXPECT_EQ(m_screen->txtss->text(), QStringLiteral("80.5"));
    EXPECT_EQ(m_screen->txtzkyh->text(), QStringLiteral("7"));
    EXPECT_EQ(m_screen->reloadedFor, QStringList {bill});

    m_boxes->clear();
    form.pcjz->setCurrentIndex(2);
    // A 90 rate is confirmed with its own text and lowers the amount to collect from 80.5 to 74.9,
    // 5.6 less, with the rate shown as 0.9.
    typeInto(form.edzkl, QStringLiteral("90"));
    form.bzdzk->click();
    EXPECT_EQ(m_boxes->texts(), QStringList {WholeBillText::confirmDiscount});
    // The chicken's 56 less its share 3.16 of the reduction: 47.24 at 90 %.
    EXPECT_EQ(form.edss->text(), QStringLiteral("74.9"));
    EXPECT_EQ(form.labzk->text(), QStringLiteral("0.9"));
    EXPECT_EQ(m_screen->txtss->text(), QStringLiteral("74.9"));
    EXPECT_EQ(db().scalar(QStringLiteral("select AfterDiscountPrice from xsmx where "
                                         "OddNumbers=? and ProductNo='D01'"),
                          {bill})
                  .toDouble(),
              25.2);
    form.reject();
}

// Each refusal shows exactly one box with its own text and kind: rate refusals are Information and
// reduction refusals are System. The discount page and the focus stay on the box, and no line
// changes. An empty rate counts as 100 and is refused.
TEST_P(TkcjzfomDiscountTest, refusals_keep_the_sale_and_the_discount_answers_in_its_own_box)
{
    struct Case
    {
        const char *name;
        bool discount;
        const char *typed;
        QString refusal;
        MessageBoxKind box;
    };
    const Case cases[] = {
        {"a rate below the cashier's lowest", true, "45", WholeBillText::discountOverLimit,
         MessageBoxKind::Information},
        {"a rate of 100", true, "", WholeBillText::rateRefused, MessageBoxKind::Information},
        {"an amount above the cashier's highest", false, "10.01", WholeBillText::reductionOverLimit,
         MessageBoxKind::System},
        {"no amount", false, "", WholeBillText::reductionNotPositive, MessageBoxKind::System},
    };
    const QString before = lines();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_boxes->clear();
        Tkcjzfom &form = open();
        form.pcjz->setCurrentIndex(2);
        QLineEdit *box = c.discount ? form.edzkl : form.edyhje;
        box->setText(QString::fromLatin1(c.typed));
        (c.discount ? form.bzdzk : form.bzdyh)->click();
        ASSERT_EQ(m_boxes->shown().size(), 1);
        EXPECT_EQ(m_boxes->shown().at(0).text, c.refusal);
        EXPECT_EQ(m_boxes->shown().at(0).kind, c.box);
        EXPECT_EQ(form.pcjz->currentIndex(), 2);
        EXPECT_EQ(form.focusWidget(), box);
        EXPECT_EQ(lines(), before);
        form.reject();
    }
}

TEST_P(TkcjzfomDiscountTest, a_card_that_paid_the_whole_sale_pays_less_after_a_reduction)
{
    // A gold member card has already paid the full 85.5 as an unsettled row.
    db().exec(QStringLiteral("insert into fkd (OddNumbers, PaymentMethod, PaymentMoney, Flag, "
                             "Checkout, MemberNo, MemberCardNo) values (?, '会员卡(金卡)', 85.5, "
                             "'付款', 0, 'V1', 'C1')"),
              {bill});
    Tkcjzfom &form = open();
    EXPECT_EQ(form.edyfje->text(), QStringLiteral("85.5"));
    form.pcjz->setCurrentIndex(2);
    form.edyhje->setText(QStringLiteral("5"));
    form.bzdyh->click();
    // After a 5 reduction the card row shrinks to 80.5, so 80.5 is paid and 0 is owed, instead of
    // showing change.
    EXPECT_EQ(fkdRows(), QStringList {QStringLiteral("会员卡(金卡) 80.5 付款 0")});
    EXPECT_EQ(form.edyfje->text(), QStringLiteral("80.5"));
    EXPECT_EQ(form.edzl->text(), QStringLiteral("0"));
    form.reject();
}

// Two 90 rates make 0.81, then a 2 reduction and 20 in cash follow. Cancelling is answered yes,
// and the take-back question gets 1 to take back or 0 to keep. Either way the payments and
// FdouYHje are cleared. Kept rates survive a reopen, with no reduction, until a later cancel takes
// them back.
TEST_P(TkcjzfomDiscountTest, backing_out_takes_back_every_discount_when_asked)
{
    const QString before = lines();
    for (const int keepDiscounts : {0, 1}) {
        SCOPED_TRACE(keepDiscounts ? "discounts kept" : "discounts taken back");
        Tkcjzfom &form = open();
        for (const char *rate : {"90", "90"}) {
            form.edzkl->setText(QString::fromLatin1(rate));
            form.bzdzk->click();
        }
        form.edyhje->setText(QStringLiteral("2"));
        form.bzdyh->click();
        pay(QStringLiteral("20"));
        EXPECT_EQ(form.labzk->text(), QStringLiteral("0.81"));
        m_boxes->clear();
        // "确定取消结账吗?", then the discounts.
        m_boxes->queueAnswers({1, keepDiscounts ? 0 : 1});

        form.bqxClick();

        EXPECT_EQ(
            m_boxes->texts(),
            (QStringList {QStringLiteral("确定取消结账吗?"), WholeBillText::takeBackDiscount}));
        EXPECT_FALSE(form.isVisible());
        EXPECT_TRUE(fkdRows().isEmpty());
        EXPECT_EQ(form.FdouYHje, Money());
        if (keepDiscounts) {
            EXPECT_NE(lines(), before);
            EXPECT_EQ(form.labzk->text(), QStringLiteral("0.81"));
            // 56 at 81 %.
            EXPECT_EQ(m_screen->txtss->text(), QStringLiteral("74.86"));
            // Shown again, the sale still knows its discounts.
            open();
            EXPECT_EQ(form.labzk->text(), QStringLiteral("0.81"));
            EXPECT_EQ(form.labyh->text(), QStringLiteral("0"));
            m_boxes->queueAnswers({1, 1});
            form.bqxClick();
        }
        // Once everything is taken back, the lines match the start, the rate is 1 and m_screen
        // shows 85.5 with only the seed's 2 off.
        EXPECT_EQ(lines(), before);
        EXPECT_EQ(form.labzk->text(), QStringLiteral("1"));
        EXPECT_EQ(m_screen->txtss->text(), QStringLiteral("85.5"));
        EXPECT_EQ(m_screen->txtzkyh->text(), QStringLiteral("2"));
    }
}

TEST_P(TkcjzfomDiscountTest, the_boxes_take_numbers_and_move_between_pages)
{
    Tkcjzfom &form = open();
    form.pcjz->setCurrentIndex(2);
    // The x is dropped but the second dot stays, giving "8.5.".
    typeInto(form.edzkl, QStringLiteral("8.5.x"));
    EXPECT_EQ(form.edzkl->text(), QStringLiteral("8.5."));
    // Up moves from the rate box to the reduction box. Down moves back and selects the rate's
    // whole text.
    key(Qt::Key_Up, QString(), form.edzkl);
    EXPECT_EQ(form.focusWidget(), form.edyhje);
    key(Qt::Key_Down, QString(), form.edyhje);
    EXPECT_EQ(form.focusWidget(), form.edzkl);
    EXPECT_EQ(form.edzkl->selectedText(), QStringLiteral("8.5."));
    // Esc and an empty box's Backspace do nothing here; F1 goes back to paying.
    key(Qt::Key_Escape, QString(), form.edzkl);
    form.edyhje->clear();
    key(Qt::Key_Backspace, QString(), form.edyhje);
    EXPECT_EQ(form.pcjz->currentIndex(), 2);
    EXPECT_TRUE(m_boxes->texts().isEmpty());
    key(Qt::Key_F2, QString(), form.edyhje);
    EXPECT_EQ(form.pcjz->currentIndex(), 1);
    form.pcjz->setCurrentIndex(2);
    key(Qt::Key_F1, QString(), form.edzkl);
    EXPECT_EQ(form.pcjz->currentIndex(), 0);
    // The keypad types into the box last touched.
    form.pcjz->setCurrentIndex(2);
    form.edyhje->setFocus();
    // Tapping 1, ., 5 and ← types into edyhje, the box last focused. ← removes the last character,
    // so "1.5" becomes "1.".
    for (const QString &caption :
         {QStringLiteral("1"), QStringLiteral("."), QStringLiteral("5"), QStringLiteral("←")}) {
        for (QPushButton *b : form.TabSheet3->findChildren<QPushButton *>()) {
            if (b->text() == caption)
                b->click();
        }
    }
    EXPECT_EQ(form.edyhje->text(), QStringLiteral("1."));
    // The member page's empty card box leads back to paying only while no reduction is typed.
    form.pcjz->setCurrentIndex(1);
    key(Qt::Key_Backspace, QString(), form.TabSheet2->Edsk);
    EXPECT_EQ(form.pcjz->currentIndex(), 1);
    form.edyhje->clear();
    key(Qt::Key_Backspace, QString(), form.TabSheet2->Edsk);
    EXPECT_EQ(form.pcjz->currentIndex(), 0);
    form.reject();
}

// The discount tests run once for each engine that testEngines lists.
INSTANTIATE_TEST_SUITE_P(Engines, TkcjzfomDiscountTest, ::testing::ValuesIn(testEngines()),
                         engineName);

} // namespace
