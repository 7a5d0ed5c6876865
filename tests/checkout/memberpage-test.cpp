// The member page "会员消费[F2]" as a cashier uses it on either checkout screen.
#include "../support/fingertyping.h"
#include "../support/tillscreens.h"
#include "memberpayfixture.h"

#include <frontdesk/checkout/forms/memberpage.h>
#include <frontdesk/foundation/lstvdata.h>
#include <frontdesk/foundation/ui/fieldkeyboards.h>
#include <frontdesk/foundation/ui/onscreenkeyboard.h>

#include <common/untPublicConst.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace {

// Fixture for the member page. Each test builds a fresh MemberPage through open(), which records
// the page's signals into the fields below. The tests then drive the page with key events sent
// straight to its boxes, with button clicks, or with finger taps, and read the outcome from the
// page's widgets and from m_boxes.
class MemberPageTest : public MemberPayFixture
{
protected:
    // The page is destroyed before the base fixture's own teardown runs, so the page never
    // outlives the state that the fixture tears down.
    void TearDown() override
    {
        m_page.reset();
        MemberPayFixture::TearDown();
    }

    // Assigning m_page destroys any page from an earlier call, along with its signal connections.
    // The paid source is a lambda that reads m_paid only when it is called, so a test may set
    // m_paid after open() and before it clicks. pageChanged(1) puts the page in the state of being
    // shown as page 1, the same index that F2 requests in
    // keys_in_the_card_box_switch_pages_or_leave.
    MemberPage &open(CheckoutKind kind)
    {
        m_page = std::make_unique<MemberPage>(billOf(kind));
        m_page->setPaidSource([this] { return m_paid; });
        QObject::connect(m_page.get(), &MemberPage::pageRequested,
                         [this](int index) { m_pages << index; });
        QObject::connect(m_page.get(), &MemberPage::leaveRequested, [this] { ++m_leaves; });
        QObject::connect(m_page.get(), &MemberPage::paymentAdded, [this] { ++m_added; });
        m_page->show();
        m_page->pageChanged(1);
        return *m_page;
    }

    // Sends only a key press, with no release. sendEvent delivers it synchronously to the target,
    // whether or not that widget has the focus.
    void press(QWidget *target, int key)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    }

    // Sets the whole card number at once and then presses Enter. Unlike read(), it sends no
    // per-character key events.
    void swipe(const QString &cardNo)
    {
        m_page->Edsk->setText(cardNo);
        press(m_page->Edsk, Qt::Key_Return);
    }

    // isHidden reflects only the widget's own hide/show state, so the check holds even when the
    // page's parent is not visible.
    static bool shown(const QWidget *w) { return !w->isHidden(); }

    // The keyboard over the page, when it types into that box.
    OnScreenKeyboard *keyboardOn(const QLineEdit *box) const
    {
        // Returns null both when no keyboard is shown and when the keyboard that is shown types
        // into a different box. Tests therefore use it to check which box the keyboard serves.
        OnScreenKeyboard *keyboard = FieldKeyboards::shownOver(m_page.get());
        return keyboard && keyboard->FHandleParentFocusDef == box ? keyboard : nullptr;
    }

    // A finger on the keyboard's Enter ("←┘") for that box.
    void tapEnter(const QLineEdit *box)
    {
        OnScreenKeyboard *keyboard = keyboardOn(box);
        ASSERT_TRUE(keyboard) << box->objectName().toStdString();
        // The Enter key is found by its visible label. processEvents lets the effects of the click
        // settle before the caller checks anything.
        for (QPushButton *key : keyboard->findChildren<QPushButton *>()) {
            if (key->isVisible() && key->text() == QStringLiteral("←┘")) {
                key->click();
                QCoreApplication::processEvents();
                return;
            }
        }
        FAIL() << "no key ←┘";
    }

    // A card reader: the card number's keys and Enter into the box that has the focus.
    static void read(QLineEdit *box, const QString &cardNo)
    {
        // Each character becomes a key code taken from its upper-case form, while the event text
        // keeps the character itself. For "C1" this sends key C with text "C", then key 1 with
        // text "1".
        for (const QChar c : cardNo) {
            QKeyEvent key(QEvent::KeyPress, c.toUpper().unicode(), Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(box, &key);
        }
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(box, &enter);
    }

    // Lists the kinds of the message boxes, in the order they were shown.
    QList<MessageBoxKind> boxKinds() const
    {
        QList<MessageBoxKind> kinds;
        for (const ScriptedMessageBoxes::Shown &s : m_boxes->shown())
            kinds << s.kind;
        return kinds;
    }

    std::unique_ptr<MemberPage> m_page;
    // Read lazily through the paid source. It stays at its default until a test sets it.
    Money m_paid;
    // Page indices, in the order pageRequested emitted them.
    QList<int> m_pages;
    // open() does not reset these counters, so tests that reuse the fixture reset them or count
    // across pages.
    int m_leaves = 0;
    int m_added = 0;
};

TEST_P(MemberPageTest, a_read_card_is_shown_and_its_payment_handed_to_the_host)
{
    addCard(QStringLiteral("C1"));
    MemberPage &page = open(CheckoutKind::DineIn);
    EXPECT_TRUE(shown(page.pask));
    // The card number is swiped with no password set, so no message box is expected.
    swipe(QStringLiteral("C1"));
    EXPECT_TRUE(m_boxes->texts().isEmpty()) << m_boxes->texts().join(' ').toStdString();
    EXPECT_EQ(page.Edhybh->text(), QStringLiteral("MC1"));
    EXPECT_EQ(page.Edhyxm->text(), QStringLiteral("赵会员"));
    EXPECT_EQ(page.Edhyye->text(), QStringLiteral("500"));
    EXPECT_EQ(page.Edhyzkl->text(), QStringLiteral("90"));
    EXPECT_EQ(page.Combzkxs->currentText(), QStringLiteral("固定折扣"));
    EXPECT_EQ(page.Edhyjfjs->text(), QStringLiteral("10"));
    EXPECT_EQ(page.combsfhyj->currentText(), QStringLiteral("是"));
    EXPECT_FALSE(shown(page.pask));
    EXPECT_FALSE(shown(page.panljfdx)); // points to cash are off

    // Set after open(); the page reads it through the paid source when the confirm button is
    // clicked.
    m_paid = Money::yuan(10);
    page.bskqr->click();
    EXPECT_EQ(m_boxes->texts(), QStringList {QStringLiteral("确定会员刷卡结账吗?")});
    EXPECT_EQ(m_added, 1);
    // The card covers what is left after the 10 yuan already paid. For example, with 50 to collect
    // the card pays 40.
    EXPECT_EQ(page.lastPayment().cardPay, page.lastPayment().totals.toCollect - Money::yuan(10));
    EXPECT_EQ(payments().size(), 1);
    EXPECT_TRUE(page.Edhybh->text().isEmpty());
    EXPECT_TRUE(page.Edhyye->text().isEmpty());
    EXPECT_EQ(page.combsfhyj->currentText(), QStringLiteral("是"));

    // The card was used up by that payment: another needs a new swipe.
    m_boxes->clear();
    // With the member fields cleared, the same confirm click is refused and adds no second
    // payment.
    page.bskqr->click();
    EXPECT_EQ(m_boxes->texts(), QStringList {QStringLiteral("请先刷卡！")});
    EXPECT_EQ(m_added, 1);
    EXPECT_EQ(payments().size(), 1);
}

// A till without a keyboard: "刷卡" opens the keyboard on the card box, the password box has
// one too, and a card reader still types into the card box with the keyboard open.
TEST_P(MemberPageTest, a_card_pays_by_finger_or_by_reader_on_each_screen)
{
    // One way of entering the card. Every case runs on both checkout kinds and on every till
    // screen.
    struct Case
    {
        const char *way;
        bool reader;
        const char *password; // none: no password asked
    };
    const Case cases[] = {
        {"finger", false, nullptr},
        {"finger with a password", false, "123456"},
        {"reader with a password", true, "123456"},
    };
    // Each case gets its own card number (C1, C2, …), because a card that has paid once needs a
    // new swipe.
    int cards = 0;
    for (const CheckoutKind kind : {CheckoutKind::DineIn, CheckoutKind::FastFood}) {
        for (QScreen *screen : tillScreens()) {
            for (const Case &c : cases) {
                SCOPED_TRACE(std::string(kind == CheckoutKind::DineIn ? "dine-in " : "fast food ")
                             + c.way + " " + screen->name().toStdString());
                const QString cardNo = QStringLiteral("C%1").arg(++cards);
                QList<std::pair<int, QString>> changes;
                if (c.password)
                    changes = {{PasswordLimit, "1"}, {Password, QString::fromLatin1(c.password)}};
                addCard(cardNo, changes);
                // The fkd table is emptied before every case, and the single payment expected at
                // the end is counted against this empty start.
                db().exec(QStringLiteral("delete from fkd"));
                MemberPage &page = open(kind);
                placeOnScreen(&page, screen);
                // Reset per case, because open() leaves the counters as they were.
                m_added = 0;
                m_boxes->clear();

                tapWidget(page.btsk);
                // A finger tap on btsk must leave the keyboard typing into Edsk.
                ASSERT_TRUE(keyboardOn(page.Edsk));
                EXPECT_GE(page.Edsk->height(), fingerHeight);
                if (c.reader) {
                    read(page.Edsk, cardNo);
                } else {
                    // typeByFinger must return an empty string here. Enter is then tapped on the
                    // on-screen keyboard rather than sent as a key event.
                    ASSERT_EQ(typeByFinger(page.Edsk, cardNo).toStdString(), "");
                    tapEnter(page.Edsk);
                }
                EXPECT_EQ(page.Edhybh->text(), QStringLiteral("M") + cardNo);
                if (c.password) {
                    // The keyboard must have moved to edmm before the password is typed into it.
                    QCoreApplication::processEvents(); // the keyboard follows the focus
                    EXPECT_GE(page.edmm->height(), fingerHeight);
                    ASSERT_EQ(
                        typeByFinger(page.edmm, QString::fromLatin1(c.password)).toStdString(), "");
                    tapEnter(page.edmm);
                }
                EXPECT_FALSE(shown(page.pask));
                // The keyboard goes with the swipe panel: nothing types into a hidden box.
                EXPECT_FALSE(FieldKeyboards::shownOver(&page));

                tapWidget(page.bskqr);
                EXPECT_EQ(m_boxes->texts(), QStringList {QStringLiteral("确定会员刷卡结账吗?")});
                EXPECT_EQ(m_added, 1);
                EXPECT_EQ(payments().size(), 1);
            }
        }
    }
}

// The two checkout kinds use different box kinds for the same refusals. After a refused btsk, fast
// food keeps pask shown while dine-in does not.
TEST_P(MemberPageTest, each_screen_answers_in_its_own_box)
{
    struct Case
    {
        CheckoutKind kind;
        MessageBoxKind box;
        bool swipePanelAfterRefusal;
    };
    for (const Case &c : {Case {CheckoutKind::FastFood, MessageBoxKind::Information, true},
                          Case {CheckoutKind::DineIn, MessageBoxKind::System, false}}) {
        SCOPED_TRACE(c.kind == CheckoutKind::DineIn ? "dine-in" : "fast food");
        // The global cashier permission is set before open() and cleared before btsk is clicked,
        // so each message comes from a known permission state.
        GintSkyBrushCard = 1;
        MemberPage &page = open(c.kind);
        m_boxes->clear();
        page.bskqr->click();
        EXPECT_EQ(m_boxes->texts(), QStringList {QStringLiteral("请先刷卡！")});
        EXPECT_EQ(boxKinds(), QList<MessageBoxKind> {c.box});

        m_boxes->clear();
        GintSkyBrushCard = 0;
        page.btsk->click();
        EXPECT_EQ(m_boxes->texts(), QStringList {QStringLiteral("当前收款员没有刷卡权限！")});
        EXPECT_EQ(boxKinds(), QList<MessageBoxKind> {c.box});
        EXPECT_EQ(shown(page.pask), c.swipePanelAfterRefusal);
    }
}

TEST_P(MemberPageTest, keys_in_the_card_box_switch_pages_or_leave)
{
    for (const CheckoutKind kind : {CheckoutKind::DineIn, CheckoutKind::FastFood}) {
        SCOPED_TRACE(kind == CheckoutKind::DineIn ? "dine-in" : "fast food");
        MemberPage &page = open(kind);
        m_pages.clear();
        m_leaves = 0;
        // Three keys in each of two boxes give six requests, F1 to F3 mapping to 0 to 2 in both
        // boxes.
        for (QWidget *box : {static_cast<QWidget *>(page.Edsk), static_cast<QWidget *>(page.edmm)})
            for (int key : {Qt::Key_F1, Qt::Key_F2, Qt::Key_F3})
                press(box, key);
        EXPECT_EQ(m_pages, (QList<int> {0, 1, 2, 0, 1, 2}));

        // Backspace takes back a typing slip; only in an empty box does it leave the page.
        m_pages.clear();
        page.Edsk->setText(QStringLiteral("C12"));
        press(page.Edsk, Qt::Key_Backspace);
        EXPECT_EQ(page.Edsk->text(), QStringLiteral("C1"));
        EXPECT_TRUE(m_pages.isEmpty());
        // The reduction box is a local, so it is detached with nullptr before it goes out of
        // scope; otherwise the page would keep a pointer to a destroyed widget until the next
        // open().
        QLineEdit reduction(QStringLiteral("5"));
        page.setReductionEdit(&reduction);
        page.Edsk->clear();
        // An empty card box is not enough: while the reduction box holds "5", Backspace requests
        // no page.
        press(page.Edsk, Qt::Key_Backspace);
        EXPECT_TRUE(m_pages.isEmpty());
        reduction.clear();
        press(page.Edsk, Qt::Key_Backspace);
        EXPECT_EQ(m_pages, QList<int> {0});
        page.setReductionEdit(nullptr);

        // Esc leaves the dine-in checkout; fast food only puts the swipe panel away.
        page.Edsk->setText(QStringLiteral("C1"));
        press(page.Edsk, Qt::Key_Escape);
        EXPECT_EQ(m_leaves, kind == CheckoutKind::DineIn ? 1 : 0);
        EXPECT_EQ(shown(page.pask), kind == CheckoutKind::DineIn);
        // bqx2 leaves on both kinds, so the count rises by one from whatever Esc left it at.
        page.bqx2->click();
        EXPECT_EQ(m_leaves, kind == CheckoutKind::DineIn ? 2 : 1);
    }
}

TEST_P(MemberPageTest, a_card_with_a_password_pays_after_the_right_one)
{
    addCard(QStringLiteral("C1"), {{PasswordLimit, "1"}, {Password, "123456"}});
    // The cashier's password is also tried as the card password below, and it must be refused like
    // any other wrong one.
    GstrPassword = QStringLiteral("cashier");
    MemberPage &page = open(CheckoutKind::FastFood);
    swipe(QStringLiteral("C1"));
    EXPECT_EQ(page.Edhybh->text(), QStringLiteral("MC1"));
    EXPECT_TRUE(shown(page.pask));
    EXPECT_TRUE(shown(page.pamm));
    EXPECT_TRUE(page.Edsk->text().isEmpty());

    page.bskqr->click();
    EXPECT_EQ(m_boxes->texts(), QStringList {QStringLiteral("请先输入会员卡密码！")});
    for (const QString &wrong : {QStringLiteral("cashier"), QStringLiteral("654321")}) {
        page.edmm->setText(wrong);
        press(page.edmm, Qt::Key_Return);
    }
    // mid(1) skips the message from the earlier confirm click; each wrong password adds one
    // message.
    EXPECT_EQ(m_boxes->texts().mid(1),
              (QStringList {QStringLiteral("密码错误！"), QStringLiteral("密码错误！")}));
    EXPECT_TRUE(shown(page.pamm));
    EXPECT_TRUE(payments().isEmpty());

    page.edmm->setText(QStringLiteral("123456"));
    press(page.edmm, Qt::Key_Return);
    EXPECT_FALSE(shown(page.pask));
    m_boxes->clear();
    page.bskqr->click();
    EXPECT_EQ(m_boxes->texts(), QStringList {QStringLiteral("确定会员刷卡结账吗?")});
    EXPECT_EQ(m_added, 1);
    EXPECT_EQ(payments().size(), 1);
}

TEST_P(MemberPageTest, a_refused_card_is_explained_and_leaves_no_member_on_the_page)
{
    addCard(QStringLiteral("C1"), {{PasswordLimit, "1"}, {Password, "1"}});
    // C2's use time has reached its limit (2 of 2).
    addCard(QStringLiteral("C2"), {{UsetimeCard, "是"}, {LimitTime, "2"}, {UseTime, "2"}});
    // The cloud fault makes the state update fail for the first card, whose message carries
    // GstrProductTitle as its caption.
    m_cloud->setFault("updateVipMemberState", CloudSimFault::ResultError, "busy");
    MemberPage &page = open(CheckoutKind::DineIn);
    // The first card waits for its password while the second is swiped.
    swipe(QStringLiteral("C1"));
    swipe(QStringLiteral("C2"));
    ASSERT_EQ(m_boxes->shown().size(), 2);
    EXPECT_EQ(m_boxes->shown()[0].text, QStringLiteral("状态修改失败"));
    EXPECT_EQ(m_boxes->shown()[0].caption, GstrProductTitle);
    EXPECT_EQ(m_boxes->shown()[1].text, QStringLiteral("此卡已经用尽！"));
    EXPECT_EQ(m_boxes->shown()[1].caption, GstrMsgCaption);
    EXPECT_TRUE(page.Edhybh->text().isEmpty());
    EXPECT_TRUE(page.Edsk->text().isEmpty());

    // Giving C1's password after C2 was refused does not bring C1 back: the page still asks for a
    // swipe.
    page.edmm->setText(QStringLiteral("1"));
    press(page.edmm, Qt::Key_Return);
    m_boxes->clear();
    page.bskqr->click();
    EXPECT_EQ(m_boxes->texts(), QStringList {QStringLiteral("请先刷卡！")});
    EXPECT_TRUE(payments().isEmpty());
}

TEST_P(MemberPageTest, cancelling_the_swipe_asks_first)
{
    addCard(QStringLiteral("C1"), {{PasswordLimit, "1"}, {Password, "1"}});
    MemberPage &page = open(CheckoutKind::DineIn);
    swipe(QStringLiteral("C1"));
    // The first answer, to Esc, keeps the card; the second, to btqx, cancels it. Both questions
    // show the same text.
    m_boxes->queueAnswers({0, 1});
    press(page.edmm, Qt::Key_Escape);
    EXPECT_EQ(page.Edhybh->text(), QStringLiteral("MC1"));
    EXPECT_TRUE(shown(page.pamm));
    page.btqx->click();
    EXPECT_EQ(m_boxes->texts(), (QStringList(2, QStringLiteral("确定取消刷卡吗?"))));
    EXPECT_TRUE(page.Edhybh->text().isEmpty());
    EXPECT_FALSE(page.rules().hasCard());
    EXPECT_TRUE(shown(page.pask));
    EXPECT_FALSE(shown(page.pamm));
}

TEST_P(MemberPageTest, the_points_box_shows_when_the_store_and_the_card_allow_points)
{
    addCard(QStringLiteral("C1"));
    addCard(QStringLiteral("C2"), {{CreditsCard, "否"}});
    struct Case
    {
        int integralToMoney;
        const char *card;
        bool shown;
    };
    // Points need both the store setting (GintXtcsIntegralToMoney of 1) and a card whose
    // CreditsCard is not "否". C2 fails the second condition.
    for (const Case &c : {Case {1, "C1", true}, Case {0, "C1", false}, Case {1, "C2", false}}) {
        SCOPED_TRACE(c.card);
        GintXtcsIntegralToMoney = c.integralToMoney;
        MemberPage &page = open(CheckoutKind::FastFood);
        swipe(QString::fromLatin1(c.card));
        EXPECT_EQ(shown(page.panljfdx), c.shown);
        EXPECT_TRUE(page.edjfdx->text().isEmpty());
        if (c.shown) {
            // Typed by finger too.
            EXPECT_GE(page.edjfdx->height(), fingerHeight);
            EXPECT_EQ(typeByFinger(page.edjfdx, QStringLiteral("20")).toStdString(), "");
            EXPECT_EQ(page.edjfdx->text(), QStringLiteral("20"));
        }
    }

    // More points than left to pay: refused, the points box gets the cashier back.
    GintXtcsIntegralToMoney = 1;
    MemberPage &page = open(CheckoutKind::FastFood);
    swipe(QStringLiteral("C1"));
    m_paid = Money::yuan(100);
    page.edjfdx->setText(QStringLiteral("20"));
    m_boxes->clear();
    // The refused payment leaves the payment list empty.
    page.bskqr->click();
    EXPECT_EQ(m_boxes->texts(), QStringList {QStringLiteral("积分抵现金额不能大于实收金额！")});
    EXPECT_TRUE(payments().isEmpty());
}

// The points pad goes with the card's payment at both checkouts: it would stand over the
// checkout's own keypad and type into nothing the cashier sees.
TEST_P(MemberPageTest, the_points_pad_closes_with_the_card_payment)
{
    // Each kind gets a new card number, because a card is used up once it pays.
    GintXtcsIntegralToMoney = 1;
    int cards = 0;
    for (const CheckoutKind kind : {CheckoutKind::DineIn, CheckoutKind::FastFood}) {
        SCOPED_TRACE(kind == CheckoutKind::DineIn ? "dine-in" : "fast food");
        const QString cardNo = QStringLiteral("C%1").arg(++cards);
        addCard(cardNo);
        db().exec(QStringLiteral("delete from fkd"));
        MemberPage &page = open(kind);
        placeOnScreen(&page, tillScreens().value(0));
        swipe(cardNo);
        ASSERT_TRUE(shown(page.panljfdx));
        m_paid = Money::yuan(10);
        ASSERT_EQ(typeByFinger(page.edjfdx, QStringLiteral("2")).toStdString(), "");
        ASSERT_TRUE(keyboardOn(page.edjfdx));
        m_boxes->clear();
        tapWidget(page.bskqr);
        ASSERT_EQ(m_boxes->texts(), QStringList {QStringLiteral("确定会员刷卡结账吗?")});
        // m_added is not reset between kinds, so it reads 1 after dine-in and 2 after fast food.
        EXPECT_EQ(m_added, cards);
        // Closing the keyboard may come through queued events, so they are processed before the
        // check.
        QCoreApplication::processEvents();
        EXPECT_EQ(FieldKeyboards::shownOver(&page), nullptr);
    }
}

// Runs every test once for each engine that testEngines() returns, naming each run with
// engineName.
INSTANTIATE_TEST_SUITE_P(Engines, MemberPageTest, ::testing::ValuesIn(testEngines()), engineName);

} // namespace
