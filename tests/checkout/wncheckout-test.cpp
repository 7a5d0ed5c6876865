// The dine-in checkout screen as a cashier uses it: amounts, methods, change, "结账".
#include "../support/scriptedmessageboxes.h"
#include "../support/testdatabase.h"
#include "../support/tillscreens.h"

#include <frontdesk/checkout/forms/discountpage.h>
#include <frontdesk/checkout/forms/khxzfrm.h>
#include <frontdesk/checkout/forms/memberpage.h>
#include <frontdesk/checkout/forms/signingpage.h>
#include <frontdesk/checkout/forms/wnCheckOut.h>

#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/foundation/ui/touchstyle.h>

#include <common/GlobalVal.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProxyStyle>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTabWidget>

#include <functional>
#include <memory>
#include <set>
#include <tuple>

namespace {

// Drives the dine-in checkout dialog as a cashier would, once for each database engine that
// testEngines() gives, and checks what the screen shows, which rows it leaves in fkd, zzgl and
// xsmx, and which texts ScriptedMessageBoxes records. Each test seeds a bill of 87.5 on desk A1
// and sets the globals the form reads. It then opens TfrmCheckOut on m_desk and types through
// keypadPress or clicks the form's own buttons and menu actions. A derived fixture turns on the
// whole-bill discount and reduction page and drives it with key events sent straight to its boxes.
// BevelKeys sits under the touch style to count distinct button bevels across repeated bills.
class TfrmCheckOutTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // The steps after the base set-up run only if it neither skipped nor failed fatally, so
        // nothing is seeded or set on a database that was not made.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The application object must exist before open() builds any widget.
        ensureTestApplication();
        m_database->seed(QStringLiteral("checkout.sql"));
        // Five methods for reception use, one not: two go to the popup.
        const QList<QPair<QString, QString>> methods {
            {QStringLiteral("现金"), QStringLiteral("true")},
            {QStringLiteral("微信"), QStringLiteral("true")},
            {QStringLiteral("外卖平台"), QStringLiteral("false")},
            {QStringLiteral("支付宝"), QStringLiteral("true")},
            {QStringLiteral("会员卡"), QStringLiteral("true")},
            {QStringLiteral("银行卡"), QStringLiteral("true")}};
        // Insertion order is screen order. The first three methods marked true fill buttons 1 to 3
        // (现金, 微信, 支付宝), 外卖平台 is left out, and the rest go to pmPay in the same order, which the
        // first test checks.
        for (const auto &m : methods)
            db().exec(
                QStringLiteral("insert into fkfs (PaymentMethod, ReceptionUse) values (?, ?)"),
                {m.first, m.second});
        GstrReceptionUse = QStringLiteral("true");
        GintXtcsAccurate = 2;
        GintXtcsCalculationMethod = 0;
        GintJzddy = 1; // no slip
        // With 1 a settled desk is freed (Flag 0, 空闲); the multi-method test sets 0 and gets Flag
        // 4, 结账.
        GrecSystemInfo.int_g_sfzjqt = 1;
        // At 0 a short bill is not refused; the refusal test sets 1 to get the shortfall and
        // enter-amount texts.
        GrecSystemInfo.int_g_jzsrje = 0;
        // open() sets this to true and closing the form clears it, which several tests check, so
        // it must start false.
        GboolCheckoutOpen = false;
        m_desk.strSerialNumber = QStringLiteral("0001");
        m_desk.strDeskName = QStringLiteral("A1");
        m_desk.strOddNumbers = QStringLiteral("00011");
        // An occupied desk with Flag 1; tests compare against these values after settling or
        // refusing.
        m_desk.intFlag = 1;
        m_desk.strStatus = QStringLiteral("占用");
        m_desk.intGuestNumber = 4;
        // Each test gets a fresh script, so texts() and queued answers start empty.
        m_boxes = std::make_unique<ScriptedMessageBoxes>();
    }

    // m_form is destroyed before the message-box script is reset, and the open flag is cleared
    // whatever state a test left it in.
    void TearDown() override
    {
        m_form.reset();
        delete khxzfom;
        m_boxes.reset();
        GboolCheckoutOpen = false;
        DbTest::TearDown();
    }

    // The desk pointer must be set before show(), since the labels and amounts checked right after
    // open() come from it. m_desk outlives the form because m_form is declared after it and so is
    // destroyed first; replacing m_form destroys any earlier form.
    TfrmCheckOut &open()
    {
        m_form = std::make_unique<TfrmCheckOut>();
        m_form->FLstvDataCheckOut = &m_desk;
        m_form->show();
        return *m_form;
    }

    // Each character is one keypad press, so "7.5" presses 7, . and 5 in turn, as a cashier
    // tapping the on-screen pad would.
    void type(const QString &keys)
    {
        for (const QChar key : keys)
            m_form->keypadPress(QString(key));
    }

    // The provisional payments are the screen's to add and may stay after a refusal.
    QString snapshot() const
    {
        return DbTest::snapshot({QStringLiteral("xsmx"), QStringLiteral("fkd: where Checkout<>0"),
                                 QStringLiteral("zzgl"), QStringLiteral("sp")});
    }

    // One string per fkd row of bill 00011 in zj order: method, amount and Checkout flag, e.g. "现金
    // -12.5 1". QString::number drops trailing zeros, so 100.0 reads "100".
    QStringList fkdRows()
    {
        QSqlQuery q(db().sql());
        db().run(q,
                 QStringLiteral("select PaymentMethod, PaymentMoney, Checkout from fkd "
                                "where OddNumbers='00011' order by zj"),
                 {});
        QStringList rows;
        while (q.next())
            rows << q.value(0).toString() + QLatin1Char(' ')
                    + QString::number(q.value(1).toDouble()) + QLatin1Char(' ')
                    + q.value(2).toString();
        return rows;
    }

    TLstvData m_desk;
    std::unique_ptr<ScriptedMessageBoxes> m_boxes;
    std::unique_ptr<TfrmCheckOut> m_form;
};

TEST_P(TfrmCheckOutTest, shows_the_bill_and_the_methods_for_reception_use)
{
    TfrmCheckOut &form = open();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("正餐结账"));
    EXPECT_TRUE(GboolCheckoutOpen);
    EXPECT_EQ(form.RzPanel1->text(), QStringLiteral("0001|A1"));
    EXPECT_EQ(form.RzPanel5->text(), QStringLiteral("00011"));
    EXPECT_EQ(form.edtMoney->text(), QStringLiteral("87.5"));
    EXPECT_EQ(form.edtPaidIn->text(), QStringLiteral("87.5"));
    EXPECT_EQ(form.btnPaymentMethod1->text(), QStringLiteral("现金"));
    EXPECT_EQ(form.btnPaymentMethod2->text(), QStringLiteral("微信"));
    EXPECT_EQ(form.btnPaymentMethod3->text(), QStringLiteral("支付宝"));
    EXPECT_FALSE(form.btnPaymentMethodMore->isHidden());
    QStringList popup;
    for (QAction *a : form.pmPay->actions())
        popup << a->text();
    // Only the methods after the third reception one are listed, in insertion order; 外卖平台 is not
    // for reception and appears nowhere.
    EXPECT_EQ(popup, (QStringList {QStringLiteral("会员卡"), QStringLiteral("银行卡")}));
    EXPECT_EQ(form.selectedMethod(), QStringLiteral("现金"));
    // With nothing typed, edtshowPay shows the whole 87.5 still owed under 欠款.
    EXPECT_EQ(form.rzpnltxtzl->text(), QStringLiteral("欠款"));
    EXPECT_EQ(form.edtshowPay->text(), QStringLiteral("87.5"));
}

TEST_P(TfrmCheckOutTest, fewer_than_three_methods_disable_the_empty_buttons)
{
    db().exec(QStringLiteral("delete from fkfs where PaymentMethod<>'现金'"));
    TfrmCheckOut &form = open();
    EXPECT_TRUE(form.btnPaymentMethod1->isEnabled());
    // Empty buttons stay visible but disabled, while More is hidden because there is nothing for
    // the popup.
    EXPECT_FALSE(form.btnPaymentMethod2->isEnabled());
    EXPECT_FALSE(form.btnPaymentMethod3->isEnabled());
    EXPECT_TRUE(form.btnPaymentMethodMore->isHidden());
}

TEST_P(TfrmCheckOutTest, every_page_is_finger_sized_on_each_screen)
{
    TfrmCheckOut &form = open();
    for (QScreen *screen : tillScreens()) {
        placeOnScreen(&form, screen);
        for (int page = 0; page < form.pcjz->count(); ++page) {
            form.pcjz->setCurrentIndex(page);
            // Lets the page switch lay out before its widgets are measured.
            QCoreApplication::processEvents();
            // An empty join means no widget on this page was flagged; the screen name and page
            // index tag any failure.
            EXPECT_EQ(tooSmallForFinger(&form).join(QStringLiteral(", ")).toStdString(), "")
                << screen->name().toStdString() << " " << page;
        }
        // Back to the paying page before moving the form to the next screen.
        form.pcjz->setCurrentIndex(0);
    }
}

TEST_P(TfrmCheckOutTest, cash_with_change_settles_and_frees_the_desk)
{
    TfrmCheckOut &form = open();
    // 100 against 87.5: the label turns to 找零 and shows 100 − 87.5 = 12.5.
    type(QStringLiteral("100"));
    EXPECT_EQ(form.rzpnltxtzl->text(), QStringLiteral("找零"));
    EXPECT_EQ(form.edtshowPay->text(), QStringLiteral("12.5"));

    form.btnCheckout->click();

    EXPECT_EQ(m_boxes->texts(), QStringList {SettlementText::confirm});
    EXPECT_TRUE(form.FboolCheckOutOk);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(GboolCheckoutOpen);
    EXPECT_EQ(m_desk.intFlag, 0);
    EXPECT_EQ(m_desk.strStatus, QStringLiteral("空闲"));
    EXPECT_EQ(
        db().scalar(QStringLiteral("select Flag from zzgl where SerialNumber='0001'")).toInt(), 0);
    // The tendered 100 and the −12.5 change are both stored as settled, netting the bill's 87.5.
    EXPECT_EQ(fkdRows(),
              (QStringList {QStringLiteral("现金 100 1"), QStringLiteral("现金 -12.5 1")}));
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from xsmx where OddNumbers='00011' "
                                         "and Checkout=0"))
                  .toInt(),
              0);
}

TEST_P(TfrmCheckOutTest, several_methods_are_paid_in_turn)
{
    GrecSystemInfo.int_g_sfzjqt = 0; // the desk waits for clearing
    TfrmCheckOut &form = open();
    type(QStringLiteral("50"));
    // Adds the typed 50 as a payment: the paid-so-far box shows it and the amount box is cleared
    // for the next method.
    form.btnIncMoneyClick();
    EXPECT_EQ(form.edtyfje->text(), QStringLiteral("50"));
    EXPECT_TRUE(form.edtPay->text().isEmpty());
    form.btnPaymentMethod2->click();
    type(QStringLiteral("30"));
    form.btnIncMoneyClick();
    // Action 1 is 银行卡, after 会员卡 at 0; the More button then takes its caption.
    form.pmPay->actions().at(1)->trigger();
    EXPECT_EQ(form.selectedMethod(), QStringLiteral("银行卡"));
    EXPECT_EQ(form.btnPaymentMethodMore->text(), QStringLiteral("银行卡"));
    // 50 + 30 + 7.5 = 87.5, so nothing remains; this last amount is settled at checkout without
    // being added first.
    type(QStringLiteral("7.5"));
    EXPECT_EQ(form.edtshowPay->text(), QStringLiteral("0"));

    form.btnCheckout->click();

    EXPECT_EQ(m_boxes->texts(), QStringList {SettlementText::confirm});
    EXPECT_TRUE(form.FboolCheckOutOk);
    // With int_g_sfzjqt at 0 the desk is left at Flag 4, 结账, rather than freed.
    EXPECT_EQ(m_desk.intFlag, 4);
    EXPECT_EQ(m_desk.strStatus, QStringLiteral("结账"));
    EXPECT_EQ(fkdRows(),
              (QStringList {QStringLiteral("现金 50 1"), QStringLiteral("微信 30 1"),
                            QStringLiteral("银行卡 7.5 1")}));
}

TEST_P(TfrmCheckOutTest, signing_leaves_what_is_not_paid_as_the_chosen_customers_debt)
{
    // The apostrophe in the name lets the final check show that the Customer column stores it
    // unchanged.
    Customer known;
    known.name = QStringLiteral("李'女士");
    ASSERT_TRUE(Customers::add(db(), known).isEmpty());
    GintSkySigning = 1;
    TfrmCheckOut &form = open();
    type(QStringLiteral("30"));
    form.btnIncMoneyClick();
    form.pcjz->setCurrentWidget(form.TabSheet4);
    EXPECT_FALSE(form.TabSheet4->edqdkh->isEnabled()); // only the picker fills it
    {
        // Replaces the modal run of the customer picker: it is shown, bxzClick chooses, and its
        // result is returned as the dialog's outcome. The hook ends with the block, so later
        // dialogs run as usual.
        ScopedShowModalHook hook([](QDialog *dialog) {
            auto *picker = qobject_cast<Tkhxzfom *>(dialog);
            picker->FormShow();
            picker->bxzClick();
            return picker->result();
        });
        form.TabSheet4->bqdkh->click();
    }
    // The chosen customer's name reaches the signing page's box.
    EXPECT_EQ(form.TabSheet4->edqdkh->text(), QStringLiteral("李'女士"));
    const QString before = snapshot();
    // The queued 0 answers the signing confirmation; the snapshots must then match and the form
    // stay open.
    m_boxes->queueAnswers({0});
    form.TabSheet4->bqdqr->click(); // "取消": nothing signed
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(form.isVisible());

    // With no answer queued, this confirmation is accepted, as the settled result below shows.
    form.TabSheet4->bqdqr->click();
    EXPECT_EQ(
        m_boxes->texts(),
        (QStringList {CustomerText::confirmChoice, SigningText::confirm, SigningText::confirm}));
    EXPECT_TRUE(form.FboolCheckOutOk);
    EXPECT_FALSE(form.isVisible());
    // The unpaid 87.5 − 30 = 57.5 is written as 欠款 under the chosen customer.
    EXPECT_EQ(fkdRows(),
              (QStringList {QStringLiteral("现金 30 1"), QStringLiteral("欠款 57.5 1")}));
    EXPECT_EQ(db().scalar(QStringLiteral("select Customer from fkd where PaymentMethod='欠款'"))
                  .toString(),
              QStringLiteral("李'女士"));
    // Freed as after cash, since int_g_sfzjqt is 1 here.
    EXPECT_EQ(m_desk.intFlag, 0);
}

TEST_P(TfrmCheckOutTest, a_cashier_without_a_keyboard_pays_in_two_methods_on_every_screen)
{
    // Each till size must have a screen, or the loop would test fewer sizes without saying so.
    ASSERT_EQ(tillScreens().size(), tillScreenSizes().size());
    for (QScreen *screen : tillScreens()) {
        SCOPED_TRACE(screen->name().toStdString());
        m_form = std::make_unique<TfrmCheckOut>();
        m_form->FLstvDataCheckOut = &m_desk;
        TfrmCheckOut &form = *m_form;
        placeOnScreen(&form, screen);
        EXPECT_TRUE(fitsScreen(&form, screen));
        // Finds each space-separated caption among panlsz's buttons, the last match winning. It
        // checks that the button is on screen and finger high, then clicks it as a touch would.
        const auto touchKeys = [&](const QString &keys) {
            for (const QString &key : keys.split(QLatin1Char(' '))) {
                QPushButton *pressed = nullptr;
                for (QPushButton *b : form.panlsz->findChildren<QPushButton *>())
                    if (b->text() == key)
                        pressed = b;
                ASSERT_NE(pressed, nullptr) << key.toStdString();
                EXPECT_TRUE(reachableOnScreen(pressed));
                EXPECT_GE(pressed->height(), fingerHeight);
                pressed->click();
            }
        };
        for (QPushButton *method :
             {form.btnPaymentMethod1, form.btnPaymentMethod2, form.btnPaymentMethodMore}) {
            EXPECT_TRUE(reachableOnScreen(method));
            EXPECT_GE(method->height(), fingerHeight);
        }

        form.btnPaymentMethod1->click();
        // ←┘ is the pad's enter key, which adds the typed amount as a provisional payment: rows
        // with Checkout 0 and 50 + 30 = 80 paid so far.
        touchKeys(QStringLiteral("5 0 ←┘"));
        form.btnPaymentMethod2->click();
        touchKeys(QStringLiteral("3 0 ←┘"));
        EXPECT_EQ(fkdRows(),
                  (QStringList {QStringLiteral("现金 50 0"), QStringLiteral("微信 30 0")}));
        EXPECT_EQ(form.edtyfje->text(), QStringLiteral("80"));

        // The further methods are as easy to touch as the buttons.
        for (QAction *method : form.pmPay->actions())
            EXPECT_GE(form.pmPay->actionGeometry(method).height(), fingerHeight);
        // Clears the provisional rows so the next screen's form starts from an empty fkd; the next
        // make_unique destroys this form.
        db().exec(QStringLiteral("delete from fkd"));
    }
}

TEST_P(TfrmCheckOutTest, a_refusal_shows_its_text_and_leaves_the_screen_and_bill)
{
    struct Case
    {
        const char *name;
        int mustPayInFull;
        int popupItem; // -1: cash
        const char *keys;
        QString refusal;
    };
    // 80 falls 7.5 short of 87.5 and an empty box pays nothing; with int_g_jzsrje at 1 each is
    // refused after the confirmation.
    const Case cases[] = {
        {"short with must-pay-in-full", 1, -1, "80", SettlementText::shortfall},
        {"nothing typed with must-pay-in-full", 1, -1, "", SettlementText::enterAmount},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GrecSystemInfo.int_g_jzsrje = c.mustPayInFull;
        m_boxes->clear();
        // Taken before open(), so the comparison covers anything the form writes on opening or on
        // the refused checkout.
        const QString before = snapshot();
        TfrmCheckOut &form = open();
        if (c.popupItem >= 0)
            form.pmPay->actions().at(c.popupItem)->trigger();
        type(QString::fromUtf8(c.keys));

        form.btnCheckout->click();

        EXPECT_EQ(m_boxes->texts(), (QStringList {SettlementText::confirm, c.refusal}));
        EXPECT_FALSE(form.FboolCheckOutOk);
        EXPECT_TRUE(form.isVisible());
        EXPECT_TRUE(GboolCheckoutOpen);
        EXPECT_EQ(m_desk.intFlag, 1);
        EXPECT_EQ(snapshot(), before);
        // Closing through cancel clears the open flag, so the next case's open() starts a fresh
        // checkout.
        form.btnCancelA->click();
        EXPECT_FALSE(GboolCheckoutOpen);
    }
}

// The sample store lists 会员卡 among its methods: a tap on it asks for the card, and the keys'
// way to it takes no amount, so no bill is paid with card money no card gave.
TEST_P(TfrmCheckOutTest, the_member_cards_method_asks_for_the_card_and_takes_no_typed_amount)
{
    GintSkyBrushCard = 1;
    // On the third button, as in the sample store, and in the popup.
    db().exec(
        QStringLiteral("update fkfs set PaymentMethod='会员卡' where PaymentMethod='支付宝'"));
    TfrmCheckOut &form = open();
    const std::function<void()> taps[] = {
        [&] { form.btnPaymentMethod3->click(); },
        [&] { form.pmPay->actions().at(0)->trigger(); },
    };
    // Each tap must open page 1 with the card box Edsk, leave 现金 selected and checked, and write
    // no payment.
    for (const auto &tap : taps) {
        // Back to the paying page so each tap starts from the same state.
        form.pcjz->setCurrentIndex(0);
        tap();
        EXPECT_EQ(form.pcjz->currentIndex(), 1);
        EXPECT_TRUE(form.TabSheet2->Edsk->isVisibleTo(&form));
        EXPECT_EQ(form.selectedMethod(), QStringLiteral("现金"));
        EXPECT_TRUE(form.btnPaymentMethod1->isChecked());
        EXPECT_FALSE(form.btnPaymentMethod3->isChecked());
        EXPECT_TRUE(fkdRows().isEmpty());
    }
    form.pcjz->setCurrentIndex(0);
    // Down in the amount box changes the selected method without a tap. The ASSERT stops the test
    // if it does not land on 会员卡, since all that follows relies on that method.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(form.edtPay, &down);
    ASSERT_EQ(form.selectedMethod(), QStringLiteral("会员卡"));
    type(QStringLiteral("50"));
    // Adding the 50 is refused with the member-page text and stores nothing.
    form.btnIncMoneyClick();
    EXPECT_EQ(m_boxes->texts(), QStringList {PaymentText::cardOnMemberPage});
    EXPECT_TRUE(fkdRows().isEmpty());
    const QString before = snapshot();
    // The checkout asks for confirmation, then refuses with the same text; the snapshot shows the
    // bill and desk untouched.
    form.btnCheckout->click();
    EXPECT_EQ(m_boxes->texts(),
              (QStringList {PaymentText::cardOnMemberPage, SettlementText::confirm,
                            PaymentText::cardOnMemberPage}));
    EXPECT_FALSE(form.FboolCheckOutOk);
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(fkdRows().isEmpty());
    EXPECT_EQ(m_desk.intFlag, 1);
}

// The push-button bevels the base style is asked for, keyed as its pixmap cache keys them: by
// the palette's identity, the size and the state.
class BevelKeys : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        // Only command-button panels are recorded; every element, these included, is then drawn by
        // the base style unchanged.
        if (element == PE_PanelButtonCommand)
            keys.insert({option->palette.cacheKey(), option->rect.width(), option->rect.height(),
                         int(option->state)});
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

    // Mutable because drawPrimitive is const.
    mutable std::set<std::tuple<qint64, int, int, int>> keys;
};

TEST_P(TfrmCheckOutTest, the_screen_of_each_bill_paints_the_bevels_of_the_bills_before)
{
    // The bevels of every screen stay in the style's cache: new ones for each bill grow the
    // till all day.
    auto *bevels = new BevelKeys(QStyleFactory::create(QStringLiteral("Fusion")));
    // Fusion under BevelKeys under TouchStyle; QApplication::setStyle takes ownership of the style
    // it is given.
    QApplication::setStyle(new TouchStyle(bevels));
    // Puts the usual touch style back when the test ends, even after a failed ASSERT.
    const auto restore = qScopeGuard([] { UseTouchStyle(); });
    // grab() paints the whole form offscreen; the form is then destroyed and the open flag
    // cleared, so each call is a new bill.
    const auto paintABill = [this] {
        open().grab();
        m_form.reset();
        GboolCheckoutOpen = false;
    };
    paintABill();
    paintABill();
    // Two bills set the baseline of distinct bevels; five more must add none, so every later bill
    // reuses a palette, size and state already seen.
    const size_t afterTwo = bevels->keys.size();
    ASSERT_GT(afterTwo, 0u);

    for (int bill = 0; bill < 5; ++bill)
        paintABill();

    EXPECT_EQ(bevels->keys.size(), afterTwo);
}

// Each test runs once per engine, named by engineName.
INSTANTIATE_TEST_SUITE_P(Engines, TfrmCheckOutTest, ::testing::ValuesIn(testEngines()), engineName);

// The discount page "折扣优惠[F3]" of the desk's bill 00011 (87.5), every line discountable.
class TfrmCheckOutDiscountTest : public TfrmCheckOutTest
{
protected:
    void SetUp() override
    {
        TfrmCheckOutTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        db().exec(QStringLiteral("update xsmx set IsDiscount='是'"));
        // Turns on discount and reduction; 0.8 is the lowest rate the cashier may give, which the
        // over-limit step relies on.
        GintSkyDiscount = 1;
        GintSkyDiscountYH = 1;
        GdouSkyMaxDiscount = 0.8;
        GdouSkyMaxDiscountYH = 10;
    }

    void TearDown() override
    {
        // Set back before the base tear-down, so later suites do not inherit this fixture's
        // limits.
        GintSkyDiscount = 0;
        GintSkyDiscountYH = 0;
        GdouSkyMaxDiscount = 0.99;
        GdouSkyMaxDiscountYH = 0.1;
        TfrmCheckOutTest::TearDown();
    }

    void press(QWidget *to, int code, const QString &text = QString())
    {
        // Sent straight to the widget, so it reaches the box whatever has focus.
        QKeyEvent event(QEvent::KeyPress, code, Qt::NoModifier, text);
        QCoreApplication::sendEvent(to, &event);
    }

    void typeInto(QWidget *box, const QString &keys)
    {
        // Other characters use their code point as the key code, e.g. '.' is Qt::Key_Period.
        for (const QChar c : keys)
            press(box, c.isDigit() ? Qt::Key_0 + c.digitValue() : c.unicode(), QString(c));
    }

    QString lines() const { return DbTest::snapshot({QStringLiteral("xsmx")}); }

    // Reads desk 0001's rate and reduction from zzgl as "rate reduction": 1 with no reduction
    // gives "1 0", 0.9 with 1.25 gives "0.9 1.25".
    QString deskMirror()
    {
        QSqlQuery q(db().sql());
        db().run(q,
                 QStringLiteral("select CurDiscounted, CurDiscountYHed from zzgl where "
                                "SerialNumber='0001'"),
                 {});
        q.next();
        return QString::number(q.value(0).toDouble()) + QLatin1Char(' ')
            + Money::fromVariant(q.value(1)).toString();
    }
};

TEST_P(TfrmCheckOutDiscountTest, adjustments_are_given_and_backing_out_puts_the_bill_back)
{
    const QString before = lines();
    TfrmCheckOut &form = open();
    // F3 in the amount box opens page 2, the discount page.
    press(form.edtPay, Qt::Key_F3);
    ASSERT_EQ(form.pcjz->currentIndex(), 2);
    // A second point is dropped; Enter presses "优惠" at once.
    typeInto(form.edtDiscountYHMoney, QStringLiteral("1.2.5"));
    EXPECT_EQ(form.edtDiscountYHMoney->text(), QStringLiteral("1.25"));
    // Enter confirms the reduction: 87.5 − 1.25 = 86.25 to pay, back on page 0.
    press(form.edtDiscountYHMoney, Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_EQ(m_boxes->texts(),
              (QStringList {WholeBillText::confirmReduction, WholeBillText::reductionDone}));
    EXPECT_EQ(form.pcjz->currentIndex(), 0);
    EXPECT_EQ(form.edtPaidIn->text(), QStringLiteral("86.25"));
    // 12500 units is the 1.25 given, as deskMirror reads it back.
    EXPECT_EQ(m_desk.douCurDiscountYHed, Money::fromUnits(12500));
    EXPECT_EQ(deskMirror(), QStringLiteral("1 1.25"));

    m_boxes->clear();
    form.pcjz->setCurrentIndex(2);
    typeInto(form.edtDiscountMoney, QStringLiteral("90"));
    press(form.edtDiscountMoney, Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_EQ(m_boxes->texts(),
              (QStringList {WholeBillText::confirmDiscount, WholeBillText::discountDone}));
    // 90 becomes a rate of 0.9 on the desk and in zzgl, alongside the earlier reduction.
    EXPECT_DOUBLE_EQ(m_desk.douCurDiscounted, 0.9);
    EXPECT_EQ(deskMirror(), QStringLiteral("0.9 1.25"));
    // 90 % of a bill already at 90 % goes below the cashier's 0.8.
    m_boxes->clear();
    form.pcjz->setCurrentIndex(2);
    // 88 alone is above 0.8; on top of the 0.9 given it is 0.9 × 0.88 = 0.792, under the limit,
    // and the refusal comes as a System box.
    typeInto(form.edtDiscountMoney, QStringLiteral("88"));
    press(form.edtDiscountMoney, Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_EQ(m_boxes->texts(), QStringList {WholeBillText::discountOverLimit});
    EXPECT_EQ(m_boxes->shown().at(0).kind, MessageBoxKind::System);

    // Esc in a box of the page is "暂不结账".
    m_boxes->clear();
    // Answer 1 accepts cancelling; the bill lines, zzgl and the desk all go back to no discount.
    m_boxes->queueAnswer(1);
    press(form.edtDiscountMoney, Qt::Key_Escape);
    EXPECT_EQ(m_boxes->texts(), QStringList {QStringLiteral("确定取消结账吗?")});
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(lines(), before);
    EXPECT_EQ(deskMirror(), QStringLiteral("1 0"));
    EXPECT_DOUBLE_EQ(m_desk.douCurDiscounted, 1.0);
    EXPECT_EQ(m_desk.douCurDiscountYHed, Money());
}

TEST_P(TfrmCheckOutDiscountTest, the_boxes_take_numbers_and_lead_back_to_paying)
{
    TfrmCheckOut &form = open();
    form.pcjz->setCurrentIndex(2);
    // x and - are dropped, leaving 90.
    typeInto(form.edtDiscountMoney, QStringLiteral("9x-0"));
    EXPECT_EQ(form.edtDiscountMoney->text(), QStringLiteral("90"));
    // Up and Down move focus between the two boxes.
    press(form.edtDiscountMoney, Qt::Key_Up);
    EXPECT_EQ(form.focusWidget(), form.edtDiscountYHMoney);
    press(form.edtDiscountYHMoney, Qt::Key_Down);
    EXPECT_EQ(form.focusWidget(), form.edtDiscountMoney);
    // Backspace in an empty box is "返回付款".
    press(form.edtDiscountYHMoney, Qt::Key_Backspace);
    EXPECT_EQ(form.pcjz->currentIndex(), 0);
    form.pcjz->setCurrentIndex(2);
    // btnBack does the same without asking anything.
    form.btnBack->click();
    EXPECT_EQ(form.pcjz->currentIndex(), 0);
    EXPECT_TRUE(m_boxes->texts().isEmpty());
    // Said no, the checkout stays with the bill as it is.
    form.pcjz->setCurrentIndex(2);
    // Answer 0 declines; the form stays and returns to the paying page.
    m_boxes->queueAnswer(0);
    form.btnCancel->click();
    EXPECT_EQ(m_boxes->texts(), QStringList {QStringLiteral("确定取消结账吗?")});
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.pcjz->currentIndex(), 0);
    // Closes the form without settling.
    form.reject();
}

TEST_P(TfrmCheckOutDiscountTest, a_settled_bill_leaves_no_discount_on_the_desk)
{
    TfrmCheckOut &form = open();
    // Text is set directly and the buttons clicked, skipping the key path.
    form.edtDiscountMoney->setText(QStringLiteral("90"));
    form.btnZdzk->click();
    form.edtDiscountYHMoney->setText(QStringLiteral("2"));
    form.btnZdyh->click();
    m_boxes->clear();
    // Settling must clear the desk's discount and reduction in both zzgl and m_desk.
    form.btnCheckout->click();
    ASSERT_TRUE(form.FboolCheckOutOk);
    EXPECT_EQ(deskMirror(), QStringLiteral("1 0"));
    EXPECT_DOUBLE_EQ(m_desk.douCurDiscounted, 1.0);
    EXPECT_EQ(m_desk.douCurDiscountYHed, Money());
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from jztz")).toInt(), 0);
    // 89.5 of dishes at 90 %, less the returned rice (2) and the reduction (2).
    EXPECT_EQ(fkdRows(), QStringList {QStringLiteral("现金 76.55 1")});
}

TEST_P(TfrmCheckOutDiscountTest, a_cashier_without_a_keyboard_gives_a_reduction_on_every_screen)
{
    for (QScreen *screen : tillScreens()) {
        SCOPED_TRACE(screen->name().toStdString());
        // jztz and the boxes are cleared so each screen starts alike.
        db().exec(QStringLiteral("delete from jztz"));
        m_boxes->clear();
        m_form = std::make_unique<TfrmCheckOut>();
        m_form->FLstvDataCheckOut = &m_desk;
        TfrmCheckOut &form = *m_form;
        placeOnScreen(&form, screen);
        form.pcjz->setCurrentIndex(2);
        EXPECT_TRUE(fitsScreen(&form, screen));
        const QList<QWidget *> controls {form.edtDiscountYHMoney,
                                         form.edtDiscountMoney,
                                         form.btnZdyh,
                                         form.btnZdzk,
                                         form.btnBack,
                                         form.btnCancel};
        for (QWidget *control : controls) {
            EXPECT_TRUE(reachableOnScreen(control)) << control->objectName().toStdString();
            EXPECT_GE(control->height(), fingerHeight) << control->objectName().toStdString();
        }
        // Taps 1, . and 5 on the discount page's own pad, giving 1.5.
        for (const QString &caption :
             {QStringLiteral("1"), QStringLiteral("."), QStringLiteral("5")}) {
            QPushButton *pressed = nullptr;
            for (QPushButton *b : form.TabSheet3->findChildren<QPushButton *>())
                if (b->text() == caption)
                    pressed = b;
            ASSERT_NE(pressed, nullptr) << caption.toStdString();
            EXPECT_TRUE(reachableOnScreen(pressed));
            EXPECT_GE(pressed->height(), fingerHeight);
            pressed->click();
        }
        form.btnZdyh->click();
        EXPECT_EQ(m_boxes->texts(),
                  (QStringList {WholeBillText::confirmReduction, WholeBillText::reductionDone}));
        // 87.5 − 1.5 = 86.
        EXPECT_EQ(form.edtPaidIn->text(), QStringLiteral("86"));
        // Answer 1 confirms the cancel, which puts the bill back, so the next screen starts from
        // 87.5 again.
        m_boxes->queueAnswer(1);
        form.btnCancelA->click();
    }
}

// The discount suite runs on the same engines.
INSTANTIATE_TEST_SUITE_P(Engines, TfrmCheckOutDiscountTest, ::testing::ValuesIn(testEngines()),
                         engineName);

} // namespace
