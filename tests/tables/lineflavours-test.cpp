// Flavours with their surcharge, and the request texts that flavours and remarks build.
#include "billlinestest.h"

#include <frontdesk/tables/billremark.h>
#include <frontdesk/tables/lineflavours.h>
#include <frontdesk/tables/salelines.h>

#include <platform/db/storageerror.h>

namespace {

// appendRequest edits the text in place and returns whether it changed: a request is appended with
// a trailing blank, unless it is empty or the text already ends with it, even as the tail of a
// longer request such as 特别不要辣.
TEST(LineFlavoursTextTest, a_request_is_added_once_each_followed_by_a_blank)
{
    // Each case gives the text before, the request, the text expected after, and whether the call
    // should report an append; the last case checks that quotes and percent signs are kept as
    // typed.
    const struct
    {
        const char *text;
        const char *request;
        const char *after;
        bool added;
    } cases[] = {
        {"", "不要辣", "不要辣 ", true},
        {"不要辣 ", "少盐", "不要辣 少盐 ", true},
        {"不要辣 ", "不要辣", "不要辣 ", false},
        // Already there at the end of a longer request.
        {"特别不要辣 ", "不要辣", "特别不要辣 ", false},
        {"不要辣 ", "", "不要辣 ", false},
        {"", "5'%\"", "5'%\" ", true},
    };
    for (const auto &c : cases) {
        QString text = QString::fromUtf8(c.text);
        // Streaming the request names the failing case, since this loop has no SCOPED_TRACE.
        EXPECT_EQ(LineFlavours::appendRequest(text, QString::fromUtf8(c.request)), c.added)
            << c.request;
        EXPECT_EQ(text, QString::fromUtf8(c.after)) << c.request;
    }
}

// Runs once per database engine, on the line and bill helpers of BillLinesTest.
class LineFlavoursTest : public BillLinesTest
{
};

// Each line is 10 yuan × 2 at the given rate, and Money works out as (price + bf2) × number: in
// adds up, 2 + 1 gives bf2 3 and (10 + 3) × 2 = 26; at a rate, Money is 30 while the 80 percent
// discount stays at 4, so PaidIn is 26.
TEST_P(LineFlavoursTest, surcharges_are_part_of_the_money_per_unit)
{
    const struct
    {
        const char *name;
        Money surcharge; // on the line before
        double rate;
        const char *flavours;
        // Surcharge of the flavours picked in this call; cleared drops the line's earlier
        // surcharge before this one is added.
        Money added;
        bool cleared;
        Money bf2, money, paidIn;
    } cases[] = {
        {"two picks", 0_yuan, 100, "辣 香 ", 5_yuan, false, 5_yuan, 30_yuan, 30_yuan},
        {"typed only", 0_yuan, 100, "少盐 ", 0_yuan, false, 0_yuan, 20_yuan, 20_yuan},
        {"adds up", 2_yuan, 100, "辣 香 ", 1_yuan, false, 3_yuan, 26_yuan, 26_yuan},
        {"cleared", 2_yuan, 100, "", 0_yuan, true, 0_yuan, 20_yuan, 20_yuan},
        // Only what was picked after a clear is charged.
        {"cleared then one", 2_yuan, 100, "香 ", 1_yuan, true, 1_yuan, 22_yuan, 22_yuan},
        // A surcharge is paid in full: the discount stays as it was.
        {"at a rate", 0_yuan, 80, "辣 ", 5_yuan, false, 5_yuan, 30_yuan, 26_yuan},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 zj = line(QStringLiteral("D01"), Money(), 1, false)
                              .priced(10_yuan, 2, c.rate, Money(), c.surcharge)
                              .insert(db());
        // Read before apply so the last check proves the surcharge itself was not discounted.
        const Money before = money(zj, QStringLiteral("DiscountMoney"));
        // apply returns an empty string on success and a refusal text otherwise; the last argument
        // true marks the call as made from the bill screen.
        ASSERT_EQ(LineFlavours::apply(db(), bill, zj, QString::fromUtf8(c.flavours), c.added,
                                      c.cleared, true),
                  QString());
        EXPECT_EQ(value(zj, QStringLiteral("Flavor")).toString(), QString::fromUtf8(c.flavours));
        EXPECT_EQ(money(zj, QStringLiteral("bf2")), c.bf2);
        EXPECT_EQ(money(zj, QStringLiteral("Money")), c.money);
        EXPECT_EQ(money(zj, QStringLiteral("PaidIn")), c.paidIn);
        EXPECT_EQ(money(zj, QStringLiteral("DiscountMoney")), before);
    }
}

// At 80 percent the line starts at Money 20, discount 4, PaidIn 16; the 5 yuan flavour adds 10 to
// Money and PaidIn only, and the clear must bring every bill row back to the snapshot.
TEST_P(LineFlavoursTest, a_clear_takes_off_exactly_what_the_flavours_added_on_a_discounted_line)
{
    const qint64 zj
        = line(QStringLiteral("D01"), Money(), 1, false).priced(10_yuan, 2, 80).insert(db());
    const QString before = bills();
    ASSERT_EQ(LineFlavours::apply(db(), bill, zj, QStringLiteral("辣 "), 5_yuan, false, true),
              QString());
    EXPECT_EQ(money(zj, QStringLiteral("Money")), 30_yuan);
    EXPECT_EQ(money(zj, QStringLiteral("DiscountMoney")), 4_yuan);
    EXPECT_EQ(money(zj, QStringLiteral("PaidIn")), 26_yuan);
    ASSERT_EQ(LineFlavours::apply(db(), bill, zj, QString(), Money(), true, true), QString());
    EXPECT_EQ(bills(), before);
}

// checkLine and apply refuse a sent line only when the last argument is true; with false the same
// flavours go on, and a bill number that is not the line's gives lineGone.
TEST_P(LineFlavoursTest, a_sent_line_is_refused_on_the_bill_screen_only)
{
    const qint64 zj = line(QStringLiteral("D01"), 10_yuan, 1, true).insert(db());
    EXPECT_EQ(LineFlavours::checkLine(db(), bill, zj), LineFlavourText::sentLine);
    const QString before = bills();
    EXPECT_EQ(LineFlavours::apply(db(), bill, zj, QStringLiteral("辣 "), 1_yuan, false, true),
              LineFlavourText::sentLine);
    EXPECT_EQ(bills(), before);
    EXPECT_EQ(LineFlavours::apply(db(), bill, zj, QStringLiteral("辣 "), 1_yuan, false, false),
              QString());
    EXPECT_EQ(
        LineFlavours::apply(db(), QStringLiteral("00021"), zj, QString(), Money(), true, false),
        LineAdjustText::lineGone);
}

class BillRemarkTest : public BillLinesTest
{
};

// Unsettled lines of the bill get the remark verbatim, quotes and percent signs included, while
// the settled line keeps an empty remark; writing an empty string clears it again.
TEST_P(BillRemarkTest, the_remark_goes_on_every_open_line_as_typed)
{
    const qint64 a = line(QStringLiteral("D01"), 10_yuan, 1, false).insert(db());
    const qint64 b = line(QStringLiteral("D02"), 12_yuan, 1, false).insert(db());
    const qint64 settled = line(QStringLiteral("D03"), 2_yuan, 1, true).settled().insert(db());
    const QString remark = QStringLiteral("不要葱 它's 100% ");
    ASSERT_EQ(BillRemark::write(db(), bill, remark, true), QString());
    for (const qint64 zj : {a, b})
        EXPECT_EQ(value(zj, QStringLiteral("OrderRemarks")).toString(), remark);
    EXPECT_TRUE(value(settled, QStringLiteral("OrderRemarks")).toString().isEmpty());
    ASSERT_EQ(BillRemark::write(db(), bill, QString(), true), QString());
    EXPECT_EQ(value(a, QStringLiteral("OrderRemarks")).toString(), QString());
}

// checkBill passes while all lines are unsent and returns sentLines once one is sent; write
// refuses the same way on the bill screen and, with false, writes the sent line too.
TEST_P(BillRemarkTest, a_bill_with_a_sent_line_is_refused_on_the_bill_screen_only)
{
    line(QStringLiteral("D01"), 10_yuan, 1, false).insert(db());
    EXPECT_EQ(BillRemark::checkBill(db(), bill, desk), QString());
    const qint64 sent = line(QStringLiteral("D02"), 12_yuan, 1, true).insert(db());
    EXPECT_EQ(BillRemark::checkBill(db(), bill, desk), BillRemarkText::sentLines);
    const QString before = bills();
    EXPECT_EQ(BillRemark::write(db(), bill, QStringLiteral("快 "), true),
              BillRemarkText::sentLines);
    EXPECT_EQ(bills(), before);
    EXPECT_EQ(BillRemark::write(db(), bill, QStringLiteral("快 "), false), QString());
    EXPECT_EQ(value(sent, QStringLiteral("OrderRemarks")).toString(), QStringLiteral("快 "));
}

} // namespace

// Each suite runs once per engine from testEngines, named by engineName.
INSTANTIATE_TEST_SUITE_P(Engines, LineFlavoursTest, ::testing::ValuesIn(testEngines()), engineName);
INSTANTIATE_TEST_SUITE_P(Engines, BillRemarkTest, ::testing::ValuesIn(testEngines()), engineName);
