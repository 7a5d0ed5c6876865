// A timed promotion on a newly ordered line's money.
#include <frontdesk/tables/timedpromotion.h>

#include <gtest/gtest.h>

namespace {

using namespace MoneyLiterals;

TEST(TimedPromotionTest, each_kind_prices_the_line_and_never_below_zero)
{
    // One promotion kind and the line money it must produce: price is the unit price after it,
    // paidIn goes to both Money and PaidIn, the two discount fields take the money taken off, and
    // rate is the DiscountRate.
    struct Case
    {
        const char *name;
        TimedPromotion promotion;
        Money surcharge; // a flavour's, each unit
        Money price; // each unit after the promotion
        Money paidIn;
        Money discountMoney;
        Money discountYHMoney;
        double rate;
    };
    // Two units at 50. A promoted line's money leaves a flavour surcharge out.
    const Case cases[] = {
        {"special price",
         {"限时特价", 42_yuan, 0, Money()},
         Money(),
         42_yuan,
         84_yuan,
         Money(),
         16_yuan,
         100},
        {"special price, flavoured",
         {"限时特价", 42_yuan, 0, Money()},
         3_yuan,
         42_yuan,
         84_yuan,
         Money(),
         16_yuan,
         100},
        {"rate",
         {"限时打折", Money(), 85, Money()},
         Money(),
         42.5_yuan,
         85_yuan,
         15_yuan,
         Money(),
         85},
        {"amount off",
         {"定值优惠", Money(), 0, 8.3_yuan},
         Money(),
         41.7_yuan,
         83.4_yuan,
         Money(),
         16.6_yuan,
         100},
        {"amount off past the price",
         {"定值优惠", Money(), 0, 60_yuan},
         Money(),
         Money(),
         Money(),
         Money(),
         120_yuan,
         100},
        {"kind of no rule",
         {"买一送一", 10_yuan, 50, 5_yuan},
         Money(),
         50_yuan,
         100_yuan,
         Money(),
         Money(),
         100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same fresh line, two units at 50 with the case's flavour
        // surcharge added, before the promotion is applied.
        const LineMoney line
            = c.promotion.appliedTo(LineMoney::newLine(50_yuan, 2).withSurcharge(c.surcharge));
        EXPECT_EQ(line.Price, c.price);
        EXPECT_EQ(line.AfterDiscountPrice, c.price);
        // Price, AfterDiscountPrice and bf3 all carry the promoted unit price.
        EXPECT_EQ(line.bf3, c.price);
        // The surcharge stays in bf2 but is not added to the money: the flavoured special price
        // still pays 84.
        EXPECT_EQ(line.bf2, c.surcharge);
        EXPECT_EQ(line.Money, c.paidIn);
        EXPECT_EQ(line.PaidIn, c.paidIn);
        EXPECT_EQ(line.DiscountMoney, c.discountMoney);
        EXPECT_EQ(line.DiscountYHMoney, c.discountYHMoney);
        EXPECT_EQ(line.DiscountRate, c.rate);
        // No kind may change the quantity.
        EXPECT_EQ(line.Number, 2.0);
    }
}

} // namespace
