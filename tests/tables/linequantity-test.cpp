// Quantity changes of the bill screen's and the fast-food screen's quantity dialogs.
#include "billlinestest.h"

#include <frontdesk/tables/lineservices.h>
#include <frontdesk/tables/salelines.h>

#include <platform/db/storageerror.h>

namespace {

// Exercises the LineServices quantity operations (minusOne, plusOne, setQuantity, clearFlavours
// and quantityDialogRefusal) on rows built by the BillLinesTest helpers. The tests cover how the
// fast-food screen and the bill screen differ on return lines and sent lines, how the line money
// follows a new quantity, and the parsing and range limits for typed quantities and bill totals.
// They also cover how a set header scales only the contents of its own bill, and how a failed
// write or a line changed by another till leaves the bill unchanged. Each operation returns an
// outcome with changed, refusal and question fields, and the tests compare bills() snapshots to
// prove that refusals write nothing.
class LineQuantityTest : public BillLinesTest
{
};

// A return line holds a negative quantity. On the fast-food screen, minus moves it toward zero (−3
// to −2 to −1, with Money following at −20 for −2) and refuses the step to 0. Plus moves it back
// away from zero (−1 to −2).
TEST_P(LineQuantityTest, the_fast_food_screen_grows_and_shrinks_return_lines_but_never_to_zero)
{
    const qint64 zj
        = line(QStringLiteral("D01"), 10_yuan, 1, false).returned(10_yuan, -3).insert(db());
    // Passes the right as granted, so only the screen and the line's state decide the outcome.
    const auto minus
        = [&] { return LineServices::minusOne(db(), bill, zj, true, LineScreen::FastFood); };
    EXPECT_TRUE(minus().changed);
    EXPECT_EQ(number(zj), -2);
    EXPECT_EQ(money(zj, QStringLiteral("Money")), -20_yuan);
    EXPECT_TRUE(minus().changed);
    EXPECT_EQ(minus().refusal, LineServiceText::returnNotZero);
    EXPECT_EQ(number(zj), -1);
    EXPECT_TRUE(LineServices::plusOne(db(), bill, zj, LineScreen::FastFood).changed);
    EXPECT_EQ(number(zj), -2);
    // The bill screen does not touch a return line's quantity.
    EXPECT_EQ(LineServices::plusOne(db(), bill, zj).refusal, LineServiceText::returnLineQuantity);
}

// The same sent line gets three different answers. The fast-food screen refuses outright, the bill
// screen refuses when the right is missing, and the bill screen with the right asks whether to
// return the dish rather than changing the quantity.
TEST_P(LineQuantityTest, minus_on_a_sent_line_differs_by_screen)
{
    const qint64 zj = line(QStringLiteral("D01"), 10_yuan, 2, true).insert(db());
    const struct
    {
        const char *name;
        LineScreen screen;
        bool right;
        QString refusal;
        QString question;
    } cases[] = {
        {"fast food", LineScreen::FastFood, true, LineServiceText::sentNoQuantity, {}},
        {"bill screen, no right", LineScreen::Bill, false, LineServiceText::noReturnRight, {}},
        {"bill screen", LineScreen::Bill, true, {}, LineServiceText::sentAskReturn},
    };
    for (const auto &c : cases) {
        const LineServiceOutcome out = LineServices::minusOne(db(), bill, zj, c.right, c.screen);
        EXPECT_EQ(out.refusal, c.refusal) << c.name;
        EXPECT_EQ(out.question, c.question) << c.name;
    }
    // None of the three answers changes the stored quantity.
    EXPECT_EQ(number(zj), 2);
}

// The line has price 10, surcharge 2, rate 80 % and 1 taken off. At quantity 3, Money = 3 × 12 =
// 36, the rate takes 36 × 0.2 = 7.2, and the amount off stays at 1, so PaidIn is 27.8.
TEST_P(LineQuantityTest, a_typed_quantity_keeps_the_line_money_and_turns_negative_on_returns)
{
    const qint64 zj = line(QStringLiteral("D01"), Money(), 1, false)
                          .priced(10_yuan, 2, 80, 1_yuan, 2_yuan)
                          .insert(db());
    ASSERT_TRUE(LineServices::setQuantity(db(), bill, zj, QStringLiteral("3")).changed);
    EXPECT_EQ(number(zj), 3);
    EXPECT_EQ(money(zj, QStringLiteral("Money")), 36_yuan); // 3 × (10 + 2)
    EXPECT_EQ(money(zj, QStringLiteral("DiscountMoney")), 7.2_yuan);
    EXPECT_EQ(money(zj, QStringLiteral("PaidIn")), 27.8_yuan); // 28.8 − the 1 taken off

    const qint64 back
        = line(QStringLiteral("D02"), Money(), 1, false).returned(12_yuan, -1).insert(db());
    // The quantity typed for a return line is positive, and it is stored negated, with Money = −2
    // × 12 = −24.
    ASSERT_TRUE(LineServices::setQuantity(db(), bill, back, QStringLiteral("2")).changed);
    EXPECT_EQ(number(back), -2);
    EXPECT_EQ(money(back, QStringLiteral("Money")), -24_yuan);
}

// Anything that fails to parse, and anything from 100000 up, gets enterQuantity. A value that
// parses to zero, written either as 0 or as 0.0, gets the separate quantityNotZero text.
TEST_P(LineQuantityTest, a_typed_quantity_is_refused_when_empty_malformed_zero_or_too_large)
{
    const qint64 zj = line(QStringLiteral("D01"), 10_yuan, 2, false).insert(db());
    const struct
    {
        const char *typed;
        QString refusal;
    } cases[] = {
        {"", LineServiceText::enterQuantity},    {"1..2", LineServiceText::enterQuantity},
        {".", LineServiceText::enterQuantity},   {"100000", LineServiceText::enterQuantity},
        {"0", LineServiceText::quantityNotZero}, {"0.0", LineServiceText::quantityNotZero},
    };
    const QString before = bills();
    for (const auto &c : cases)
        EXPECT_EQ(LineServices::setQuantity(db(), bill, zj, QLatin1String(c.typed)).refusal,
                  c.refusal)
            << c.typed;
    // The line is briefly marked sent to get the sentNoQuantity refusal, then set back before the
    // snapshot comparison so that the flag change itself does not count as a difference.
    db().exec(QStringLiteral("update xsmx set IsOrder=1"));
    EXPECT_EQ(LineServices::setQuantity(db(), bill, zj, QStringLiteral("3")).refusal,
              LineServiceText::sentNoQuantity);
    db().exec(QStringLiteral("update xsmx set IsOrder=0"));
    EXPECT_EQ(bills(), before);
}

// 99,999,999.99 is the largest price a download takes, 99,999 the largest typed quantity.
TEST_P(LineQuantityTest, a_quantity_that_takes_the_line_or_the_bill_past_the_range_is_refused)
{
    // Worked limit: the first line at 6000 × the largest price is accepted. Adding another 6000,
    // or 99999, to the second line is refused. A total of 6000 + 4000 = 10000 times the largest
    // price is accepted, and the extra dish from plusOne is refused. ReadBillTotals confirms that
    // the bill total is that 10000 ×.
    const Money largestPrice = Money::outsideLimit();
    const qint64 first = line(QStringLiteral("D01"), largestPrice, 1, false).insert(db());
    const qint64 second = line(QStringLiteral("D02"), largestPrice, 1, false).insert(db());
    ASSERT_TRUE(LineServices::setQuantity(db(), bill, first, QStringLiteral("6000")).changed);

    const QString before = bills();
    for (const char *typed : {"6000", "99999"}) {
        EXPECT_EQ(LineServices::setQuantity(db(), bill, second, QLatin1String(typed)).refusal,
                  LineServiceText::quantityPastRange)
            << typed;
    }
    EXPECT_EQ(bills(), before);

    // Up to the largest amount, not one dish further.
    ASSERT_TRUE(LineServices::setQuantity(db(), bill, second, QStringLiteral("4000")).changed);
    const QString full = bills();
    EXPECT_EQ(LineServices::plusOne(db(), bill, second, LineScreen::FastFood).refusal,
              LineServiceText::quantityPastRange);
    EXPECT_EQ(bills(), full);
    EXPECT_EQ(ReadBillTotals(db(), bill).Money, largestPrice.times(10000));
}

// A flavour may lower the price; clearing it grows the bill, which must stay readable.
TEST_P(LineQuantityTest, clearing_a_flavour_that_takes_the_bill_past_the_range_is_refused)
{
    // The bill starts at 10000 times the largest price. The cheaper line is 100 with a flavour
    // surcharge of −50, so clearing its flavour would raise it from 50 to 100 and push the bill
    // further out. That clear is refused, and the totals must stay readable.
    const qint64 full = line(QStringLiteral("D01"), Money::outsideLimit(), 1, false).insert(db());
    ASSERT_TRUE(LineServices::setQuantity(db(), bill, full, QStringLiteral("10000")).changed);
    const qint64 cheaper = line(QStringLiteral("D02"), Money(), 1, false)
                               .priced(100_yuan, 1, 100, Money(), -50_yuan)
                               .set(QStringLiteral("Flavor"), QStringLiteral("少料"))
                               .insert(db());
    const qint64 dearer = line(QStringLiteral("D03"), Money(), 1, false)
                              .priced(10_yuan, 1, 100, Money(), 2_yuan)
                              .set(QStringLiteral("Flavor"), QStringLiteral("加辣"))
                              .insert(db());

    const QString before = bills();
    EXPECT_EQ(LineServices::clearFlavours(db(), cheaper).refusal,
              LineServiceText::flavourClearPastRange);
    EXPECT_EQ(bills(), before);
    EXPECT_NO_THROW(ReadBillTotals(db(), bill));
    // One that lowers the bill is cleared at the edge of the range too.
    EXPECT_TRUE(LineServices::clearFlavours(db(), dearer).changed);
    EXPECT_EQ(money(dearer, QStringLiteral("Money")), 10_yuan);
}

// The header's quantity is 2 and the contents are 2 and 4, that is 1 and 2 per set. Going to 3
// sets gives 3 and 6, and going to 1 set gives 1 and 2. The row with the same mark on another
// bill, and the row whose mark only ends with this mark, keep their quantities. A content line
// cannot take a typed quantity of its own.
TEST_P(LineQuantityTest, a_set_scales_only_its_own_lines_in_this_bill)
{
    const qint64 header = setHeader(bill, 60_yuan, 2, false);
    const qint64 a = setContent(bill, QStringLiteral("D01"), QStringLiteral("G1"), 2, false);
    const qint64 b = setContent(bill, QStringLiteral("D02"), QStringLiteral("G2"), 4, false);
    const qint64 copied = setContent(QStringLiteral("00021"), QStringLiteral("D02"),
                                     QStringLiteral("G2"), 4, false);
    // A mark that merely ends like this one belongs to another set.
    const qint64 lookalike = setContent(bill, QStringLiteral("D03"), QStringLiteral("G3"), 1, false,
                                        QStringLiteral("x") + mark);

    ASSERT_TRUE(LineServices::plusOne(db(), bill, header).changed);
    EXPECT_EQ(number(header), 3);
    EXPECT_EQ(number(a), 3);
    EXPECT_EQ(number(b), 6);
    EXPECT_EQ(number(copied), 4);
    EXPECT_EQ(number(lookalike), 1);
    ASSERT_TRUE(LineServices::setQuantity(db(), bill, header, QStringLiteral("1")).changed);
    EXPECT_EQ(number(a), 1);
    EXPECT_EQ(number(b), 2);
    EXPECT_EQ(money(header, QStringLiteral("Money")), 60_yuan);
    EXPECT_EQ(LineServices::setQuantity(db(), bill, a, QStringLiteral("5")).refusal,
              LineServiceText::setContentQuantity);
}

// Updates are made to fail for rows whose SmallClass differs from the value in the condition, so
// scaling fails partway through. Both plusOne and setQuantity throw StorageError, and the snapshot
// shows the header unchanged as well.
TEST_P(LineQuantityTest, a_failure_while_scaling_the_set_leaves_the_header_as_it_was)
{
    const qint64 header = setHeader(bill, 60_yuan, 2, false);
    setContent(bill, QStringLiteral("D02"), QStringLiteral("G2"), 4, false);
    failOn(QStringLiteral("update"), QStringLiteral("xsmx"),
           QStringLiteral("NEW.SmallClass <> '套餐'"));
    const QString before = bills();
    EXPECT_THROW(LineServices::plusOne(db(), bill, header), StorageError);
    EXPECT_THROW(LineServices::setQuantity(db(), bill, header, QStringLiteral("5")), StorageError);
    EXPECT_EQ(bills(), before);
}

// Each change stands in for another till settling the line or moving it to another bill. All three
// operations refuse with lineGone and write nothing, and the row is restored afterwards for the
// next iteration.
TEST_P(LineQuantityTest, a_line_settled_or_moved_by_another_till_is_refused)
{
    const qint64 zj = line(QStringLiteral("D01"), 10_yuan, 2, false).insert(db());
    for (const char *change :
         {"update xsmx set Checkout=1", "update xsmx set OddNumbers='00021'"}) {
        SCOPED_TRACE(change);
        db().exec(QLatin1String(change));
        const QString before = bills();
        EXPECT_EQ(LineServices::plusOne(db(), bill, zj).refusal, LineAdjustText::lineGone);
        EXPECT_EQ(LineServices::minusOne(db(), bill, zj, true).refusal, LineAdjustText::lineGone);
        EXPECT_EQ(LineServices::setQuantity(db(), bill, zj, QStringLiteral("3")).refusal,
                  LineAdjustText::lineGone);
        EXPECT_EQ(bills(), before);
        db().exec(QStringLiteral("update xsmx set Checkout=0, OddNumbers=?"), {bill});
    }
}

// bf1 acts as the quantity already returned. Returning 1 of 2 keeps the dialog open, returning 2
// of 2 closes it, and a return line is treated as returned as well.
TEST_P(LineQuantityTest, the_quantity_column_opens_only_for_what_is_not_returned)
{
    const struct
    {
        const char *name;
        SaleLineRow row;
        QString refusal;
    } cases[] = {
        {"ordered", line("D01", 10_yuan, 2, true), QString()},
        {"partly returned", line("D01", 10_yuan, 2, true).set("bf1", 1), QString()},
        {"all returned", line("D01", 10_yuan, 2, true).set("bf1", 2),
         LineServiceText::quantityReturned},
        {"a return line", line("D01", 10_yuan, 1, true).returned(10_yuan, 1),
         LineServiceText::quantityReturned},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LineServices::quantityDialogRefusal(db(), bill, c.row.insert(db())), c.refusal)
            << c.name;
}

} // namespace

// Runs each test in this file once for each engine from testEngines(), with the test names taken
// from engineName.
INSTANTIATE_TEST_SUITE_P(Engines, LineQuantityTest, ::testing::ValuesIn(testEngines()), engineName);
