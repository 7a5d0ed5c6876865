// One line's discount, reduction, gift and list price, and the dialog that offers them.
#include "../support/scriptedmessageboxes.h"
#include "../support/testdatabase.h"
#include "../support/tillscreens.h"

#include <frontdesk/checkout/checkoutmoney.h>
#include <frontdesk/checkout/forms/kczkyhfrm.h>
#include <frontdesk/checkout/lineadjustments.h>

#include <common/GlobalVal.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSqlQuery>
#include <QTabWidget>

namespace {

const QString caption = QStringLiteral("[D01] 宫保鸡丁");

// Each case gets one unsettled xsmx line keyed by m_zj, and runs once per database engine through
// the instantiation at the end of the file.
class LineAdjustmentsTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // When the base fixture skips or fails, no row is inserted and m_zj stays 0.
        if (IsSkipped() || HasFatalFailure())
            return;
        // 2 × 28 with a flavour surcharge of 1 per dish, list price 30, a reduction of 4.
        m_zj
            = db().insertByPosition(QStringLiteral("xsmx"), {QVariant(), QStringLiteral("00011"),
                                                             1,          QString(),
                                                             QString(),  QStringLiteral("0001"),
                                                             QString(),  QStringLiteral("D01"),
                                                             QString(),  QStringLiteral("宫保鸡丁"),
                                                             QString(),  QString(),
                                                             28,         2,
                                                             58,         QString(),
                                                             100,        0,
                                                             4,          28,
                                                             54});
        // The inserted row is Price 28, count 2, Money 58 (2 × 28 + 2 × 1), rate 100, reduction 4,
        // PaidIn 54 (58 − 4). The update then makes it unsettled and discountable, with bf2 the
        // per-dish surcharge and bf3 the list price.
        db().exec(QStringLiteral("update xsmx set Checkout=0, IsDiscount='是', Flag='点菜', "
                                 "bf2=1, bf3=30 where zj=?"),
                  {m_zj});
    }

    // All three rights take the same flag, so line(false) builds a line with no right at all,
    // which the refusal checks use.
    LineAdjustments line(bool rights = true) const
    {
        return LineAdjustments(db(), m_zj, {rights, rights, rights});
    }

    // Reads the columns in the order of Case::after. The first eight go through Money::toString,
    // so they compare as strings like "11.6". The last two are compared as text.
    QVariantList money()
    {
        QSqlQuery q(db().sql());
        db().run(q,
                 QStringLiteral("select Price, Money, DiscountRate, DiscountMoney, "
                                "DiscountYHMoney, AfterDiscountPrice, PaidIn, bf2, Flag, "
                                "ProductName from xsmx where zj=?"),
                 {m_zj});
        q.next();
        QVariantList v;
        for (int i = 0; i < 8; ++i)
            v << Money::fromVariant(q.value(i)).toString();
        v << q.value(8).toString() << q.value(9).toString();
        return v;
    }

    qint64 m_zj = 0;
};

// The right is checked before the dish flag: line(false) is refused for the missing right even
// though IsDiscount is still '是'. checkGift is tested only for the right.
TEST_P(LineAdjustmentsTest, each_check_refuses_without_the_right_or_a_discountable_dish)
{
    double v = 0;
    Money a;
    EXPECT_EQ(line(false).checkDiscount(caption, "90", &v), LineAdjustmentText::noDiscountRight);
    EXPECT_EQ(line(false).checkReduction(caption, "1", &a), LineAdjustmentText::noReductionRight);
    EXPECT_EQ(line(false).checkGift(), LineAdjustmentText::noGiftRight);
    db().exec(QStringLiteral("update xsmx set IsDiscount='否'"));
    EXPECT_EQ(line().checkDiscount(caption, "90", &v), caption + LineAdjustmentText::noDiscount);
    EXPECT_EQ(line().checkReduction(caption, "1", &a), caption + LineAdjustmentText::noReduction);
    // Anything but "否" takes discounts, an empty flag too.
    db().exec(QStringLiteral("update xsmx set IsDiscount=''"));
    EXPECT_EQ(line().checkDiscount(caption, "90", &v), QString());
}

// A rate passes only from 1 to 100, so 0.5, 100.5 and an empty rate fail. A reduction must stay
// below PaidIn 54, so 53.9 passes and 54 fails. An empty reduction passes and "abc" fails.
TEST_P(LineAdjustmentsTest, rates_from_1_to_100_and_reductions_below_paid_in_pass)
{
    const struct
    {
        bool rate;
        const char *typed;
        bool ok;
    } cases[]
        = {{true, "1", true}, {true, "100", true},  {true, "0.5", false},  {true, "100.5", false},
           {true, "", false}, {false, "0", true},   {false, "53.9", true}, {false, "54", false},
           {false, "", true}, {false, "abc", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        double v = 0;
        Money a;
        const QString refusal = c.rate ? line().checkDiscount(caption, c.typed, &v)
                                       : line().checkReduction(caption, c.typed, &a);
        EXPECT_EQ(refusal.isEmpty(), c.ok) << refusal.toStdString();
    }
}

// Worked numbers from the seeded row. A rate of 80 takes 58 × 0.2 = 11.6 and prices at 28 × 0.8 =
// 22.4, giving PaidIn 58 − 11.6 − 4 = 42.4. A gift reduces by the whole 58, zeroes bf2 and renames
// the dish. List price gives 2 × 30 + 2 × 1 = 62.
TEST_P(LineAdjustmentsTest, each_change_keeps_the_line_money_in_step)
{
    struct Case
    {
        const char *name;
        std::function<QString(LineAdjustments &)> change;
        QVariantList after; // Price, Money, rate, DiscountMoney, reduction, after-rate price,
                            // PaidIn, bf2, Flag, ProductName
    };
    const QList<Case> cases {
        {"discount keeps the reduction",
         [](LineAdjustments &l) { return l.discount(80); },
         {"28", "58", "80", "11.6", "4", "22.4", "42.4", "1", "点菜", "宫保鸡丁"}},
        {"reduction replaces the earlier one",
         [](LineAdjustments &l) { return l.reduce(Money::yuan(10)); },
         {"28", "58", "100", "0", "10", "28", "48", "1", "点菜", "宫保鸡丁"}},
        {"gift",
         [](LineAdjustments &l) { return l.give(); },
         {"28", "58", "100", "0", "58", "28", "0", "0", "赠送", "宫保鸡丁(赠)"}},
        {"list price drops the money taken off and keeps the surcharge",
         [](LineAdjustments &l) { return l.listPrice(); },
         {"30", "62", "100", "0", "0", "30", "62", "1", "点菜", "宫保鸡丁"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one row, so it is reset to the seeded money before each change.
        db().exec(QStringLiteral("update xsmx set Price=28, Money=58, DiscountRate=100, "
                                 "DiscountMoney=0, DiscountYHMoney=4, AfterDiscountPrice=28, "
                                 "PaidIn=54, bf2=1, Flag='点菜', ProductName='宫保鸡丁'"));
        LineAdjustments l = line();
        EXPECT_EQ(c.change(l), QString());
        EXPECT_EQ(money(), c.after);
    }
}

// The line is marked settled before the LineAdjustments is built. Both changes must then return
// lineGone and leave every column as it was.
TEST_P(LineAdjustmentsTest, a_settled_line_is_left_as_it_was_paid)
{
    db().exec(QStringLiteral("update xsmx set Checkout=1"));
    const QVariantList before = money();
    LineAdjustments l = line();
    EXPECT_EQ(l.discount(50), LineAdjustmentText::lineGone);
    EXPECT_EQ(l.give(), LineAdjustmentText::lineGone);
    EXPECT_EQ(money(), before);
}

// 150 is over 100 and is refused with a box, leaving the form open. With 90, the queued answer 0
// declines the change, so the form stays open. The third click has no answer queued, goes through,
// and accepts the dialog with rate 90.
TEST_P(LineAdjustmentsTest, the_dialog_stays_open_on_a_refusal_or_a_no_and_closes_after_a_change)
{
    ensureTestApplication();
    GintSkyDiscount = 1;
    ScriptedMessageBoxes boxes;
    Tkczkyhfom form;
    form.FintZjforzk = m_zj;
    form.show();
    form.edzk->setText(QStringLiteral("150"));
    form.bzk->click();
    EXPECT_EQ(boxes.texts(), QStringList {LineAdjustText::rateRefused});
    EXPECT_TRUE(form.isVisible());

    form.edzk->setText(QStringLiteral("90"));
    boxes.queueAnswer(0);
    form.bzk->click();
    EXPECT_TRUE(form.isVisible());

    form.bzk->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(money().value(2), QVariant("90"));
}

// processEvents lets each page lay itself out on the screen before its widgets are measured. An
// empty join means no widget was too small.
TEST_P(LineAdjustmentsTest, every_page_is_finger_sized_on_each_screen)
{
    ensureTestApplication();
    Tkczkyhfom form;
    form.FintZjforzk = m_zj;
    for (QScreen *screen : tillScreens()) {
        placeOnScreen(&form, screen);
        for (int page = 0; page < form.RzPageControl1->count(); ++page) {
            form.RzPageControl1->setCurrentIndex(page);
            QCoreApplication::processEvents();
            EXPECT_EQ(tooSmallForFinger(&form).join(QStringLiteral(", ")).toStdString(), "")
                << screen->name().toStdString() << " " << page;
        }
    }
}

// Runs every test once per engine that testEngines() returns, named by engineName.
INSTANTIATE_TEST_SUITE_P(Engines, LineAdjustmentsTest, ::testing::ValuesIn(testEngines()),
                         engineName);

} // namespace
