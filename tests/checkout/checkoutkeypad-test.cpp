// The keypad of both checkouts: what each key does to the amount, and "←┘" adding it.
#include "../support/salelinerow.h"
#include "../support/scriptedmessageboxes.h"
#include "../support/testdatabase.h"
#include "takeawayscreendouble.h"

#include <frontdesk/checkout/forms/kcjzfrm.h>
#include <frontdesk/checkout/forms/wnCheckOut.h>

#include <common/GlobalVal.h>
#include <common/untPublicConst.h>

#include <QDate>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

namespace {

using namespace MoneyLiterals;

// Drives the number keypad of the fast-food and the dine-in checkout by clicking its buttons by
// caption, checks the amount box after each key, then checks that the enter key records the amount
// as a payment in fkd. The fixture seeds one fast-food sale line and two payment methods, sets the
// globals both forms read, and opens one form per screen through open(), which also points
// m_amount at that form's amount box. tap() turns a key string into that screen's captions, so one
// Case table serves both screens, and Case::expected picks the text each screen should show.
const QString fastFoodBill = QStringLiteral("00000013");
const QString dineInBill = QStringLiteral("00011");

/** One checkout as its caller opens it, with its amount box and its keypad captions. */
struct Screen
{
    const char *name;
    CheckoutKind kind;
    // The captions of the decimal point and of "take one back" on this screen's keypad.
    QString point;
    QString back;
    const char *difference; // the box of the change or the amount owed
    const char *changeFrom200; // what it shows while 200 is typed
};

// The fast-food bill is one line of 2 at 28, 56 in all, so 200 typed leaves 144 of change; the
// dine-in figure of 112.5 means 87.5 stands to collect on bill 00011 from the seeded data.
const QList<Screen> screens = {
    {"fast food", CheckoutKind::FastFood, QStringLiteral("·"), QStringLiteral("≮"), "edzl", "144"},
    {"dine-in", CheckoutKind::DineIn, QStringLiteral("."), QStringLiteral("←"), "edtshowPay",
     "112.5"},
};

/** Keys tapped, and the amount box after them on each screen. */
struct Case
{
    const char *keys;
    const char *fastFood;
    const char *dineIn;

    // Chooses by kind alone, so any screen that is not fast food gets the dine-in text.
    QString expected(const Screen &s) const
    {
        return QString::fromUtf8(s.kind == CheckoutKind::FastFood ? fastFood : dineIn);
    }
};

class CheckoutKeypadTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // A skipped or failed database setup leaves nothing to seed, so the rest of the setup is
        // passed over.
        if (IsSkipped() || HasFatalFailure())
            return;
        ensureTestApplication();
        m_database->seed(QStringLiteral("checkout.sql"));
        // One line on the fast-food bill: dish D01, two at 28, dated today at noon.
        SaleLineRow(fastFoodBill)
            .dish("D01", QStringLiteral("宫保鸡丁"))
            .priced(28_yuan, 2)
            .set("StartTime", QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd 12:00:00")))
            .insert(db());
        // Both methods are marked for reception use; the enter key's payment is expected to come
        // out as 现金.
        for (const QString &method : {QStringLiteral("现金"), QStringLiteral("微信")})
            db().exec(QStringLiteral("insert into fkfs (PaymentMethod, ReceptionUse) values (?, "
                                     "'true')"),
                      {method});
        GstrReceptionUse = QStringLiteral("true");
        GintXtcsAccurate = 2;
        GintXtcsCalculationMethod = 0;
        GintJzddy = 1; // no slip
        GstrMachineNo = QStringLiteral("001");
        GstrCashierNo = QStringLiteral("0009");
        GintFastBillWaterNo = 13;
        GstrFastBillOddNumbers = fastFoodBill;
        GboolCheckoutOpen = false;
        // The fast-food keypad shows in debug mode only.
        QDir().mkpath(GstrDebugPath);
        m_boxes = std::make_unique<ScriptedMessageBoxes>();
        m_screen = std::make_unique<TakeAwayScreenDouble>();
        // The take-away double carries the same bill number that open() gives the fast-food form.
        m_screen->txtkcdh->setText(fastFoodBill);
        m_desk.strSerialNumber = QStringLiteral("0001");
        m_desk.strDeskName = QStringLiteral("A1");
        m_desk.strOddNumbers = dineInBill;
        m_desk.intFlag = 1;
    }

    void TearDown() override
    {
        // The forms go first: the fast-food form holds a raw pointer to m_screen, so the screen
        // must outlive it.
        m_fastFood.reset();
        m_dineIn.reset();
        m_screen.reset();
        m_boxes.reset();
        // Removing the debug path takes later tests out of debug mode again.
        QDir(GstrDebugPath).removeRecursively();
        GboolCheckoutOpen = false;
        DbTest::TearDown();
    }

    // Opens one form per call; a second call for the same kind replaces the earlier form of that
    // kind.
    CheckoutForm &open(const Screen &s)
    {
        if (s.kind == CheckoutKind::FastFood) {
            m_fastFood = std::make_unique<Tkcjzfom>();
            m_fastFood->txtjzdh->setText(fastFoodBill);
            m_fastFood->txtrls->setText(QStringLiteral("00007"));
            m_fastFood->FfrmTakeAway = m_screen.get();
            m_fastFood->FboolIsTakeAway = true;
            m_fastFood->show();
            m_amount = m_fastFood->edje;
            return *m_fastFood;
        }
        m_dineIn = std::make_unique<TfrmCheckOut>();
        m_dineIn->FLstvDataCheckOut = &m_desk;
        m_dineIn->show();
        m_amount = m_dineIn->edtPay;
        return *m_dineIn;
    }

    /** Taps the keypad: one caption a character, "." and "<" in the screen's own captions. */
    void tap(const Screen &s, CheckoutForm &form, const QString &keys)
    {
        // Example: on dine-in, "12<" becomes the captions 1, 2 and ←, and "=" always maps to the
        // enter key ←┘.
        for (const QChar c : keys) {
            const QString caption = c == QLatin1Char('.') ? s.point
                : c == QLatin1Char('<')                   ? s.back
                : c == QLatin1Char('=')                   ? QStringLiteral("←┘")
                                                          : QString(c);
            QPushButton *key = nullptr;
            // Every button under panlsz is compared, so when several share a caption the last one
            // found is clicked.
            for (QPushButton *b : form.panlsz->findChildren<QPushButton *>())
                if (b->text() == caption)
                    key = b;
            ASSERT_NE(key, nullptr) << caption.toStdString();
            key->click();
        }
    }

    QStringList payments(const QString &bill)
    {
        // One text per payment in zj order, the method and the amount joined by a space.
        DbRows q = db().rows(QStringLiteral("select PaymentMethod, PaymentMoney from fkd where "
                                            "OddNumbers=? order by zj"),
                             {bill});
        QStringList rows;
        while (q.next())
            rows << q.value(0).toString() + QLatin1Char(' ')
                    + Money::fromVariant(q.value(1)).toString();
        return rows;
    }

    std::unique_ptr<ScriptedMessageBoxes> m_boxes;
    std::unique_ptr<TakeAwayScreenDouble> m_screen;
    std::unique_ptr<Tkcjzfom> m_fastFood;
    std::unique_ptr<TfrmCheckOut> m_dineIn;
    TLstvData m_desk;
    QLineEdit *m_amount = nullptr;
};

TEST_P(CheckoutKeypadTest, the_keys_edit_the_amount_and_enter_adds_it)
{
    // The fast-food keypad types into the box as keys would; the dine-in one keeps a number.
    const QList<Case> cases
        = {{"12", "12", "12"}, {"12.5.", "12.5.", "12.5"}, {"12<", "1", "1"}, {".5", ".5", "0.5"}};
    for (const Screen &s : screens) {
        SCOPED_TRACE(s.name);
        CheckoutForm &form = open(s);
        for (const Case &c : cases) {
            SCOPED_TRACE(c.keys);
            m_amount->clear();
            tap(s, form, QString::fromUtf8(c.keys));
            EXPECT_EQ(m_amount->text(), c.expected(s));
        }
        m_amount->clear();
        // 12.5, back, 0 leaves 12.0 on both screens; enter then records it as a single cash
        // payment, which Money prints as 12.
        tap(s, form, QStringLiteral("12.5<0="));
        EXPECT_EQ(payments(s.kind == CheckoutKind::FastFood ? fastFoodBill : dineInBill),
                  QStringList {QStringLiteral("现金 12")});
    }
}

TEST_P(CheckoutKeypadTest, a_key_replaces_the_highlighted_amount)
{
    // With 12.5 all selected, back empties the fast-food box but leaves 0 on dine-in, and a point
    // gives .5 or 0.5.
    const QList<Case> cases = {{"<", "", "0"}, {".5", ".5", "0.5"}, {"7", "7", "7"}};
    for (const Screen &s : screens) {
        SCOPED_TRACE(s.name);
        CheckoutForm &form = open(s);
        const QLabel *hint = form.findChild<QLabel *>(QStringLiteral("lblAmountHint"));
        ASSERT_NE(hint, nullptr);
        EXPECT_FALSE(hint->isHidden());
        m_amount->clear();
        tap(s, form, QStringLiteral("100"));
        // A method button highlights the amount; the next amount typed takes its place.
        form.btnPaymentMethod2->click();
        EXPECT_EQ(m_amount->selectedText(), QStringLiteral("100"));
        tap(s, form, QStringLiteral("200"));
        EXPECT_EQ(m_amount->text(), QStringLiteral("200"));
        const QLineEdit *difference = form.findChild<QLineEdit *>(s.difference);
        ASSERT_NE(difference, nullptr);
        // The change box follows the replaced amount: on fast food, 200 less the bill of 56 gives
        // 144.
        EXPECT_EQ(difference->text(), QString::fromUtf8(s.changeFrom200));
        for (const Case &c : cases) {
            SCOPED_TRACE(c.keys);
            m_amount->setText(QStringLiteral("12.5"));
            m_amount->selectAll();
            tap(s, form, QString::fromUtf8(c.keys));
            EXPECT_EQ(m_amount->text(), c.expected(s));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, CheckoutKeypadTest, ::testing::ValuesIn(testEngines()),
                         engineName);

} // namespace
