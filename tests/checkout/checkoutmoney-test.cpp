// The single-line adjustments the checkout adds to the sale-line money model.
#include <frontdesk/checkout/checkoutmoney.h>

#include <gtest/gtest.h>

namespace {

LineMoney line(double price, double number)
{
    return LineMoney::newLine(price, number);
}

TEST(CheckoutMoney, discount_rates_from_1_to_100_are_accepted)
{
    const struct
    {
        double rate;
        bool ok;
    } cases[] = {{1, true}, {100, true}, {80, true}, {0, false}, {0.5, false}, {100.5, false}};
    for (const auto &c : cases)
        EXPECT_EQ(IsValidLineDiscountRate(c.rate), c.ok) << c.rate;
}

TEST(CheckoutMoney, a_reduction_must_stay_below_paid_in)
{
    const LineMoney m = line(20, 1);
    const struct
    {
        double amount;
        bool ok;
    } cases[] = {{0, true}, {19.99, true}, {20, false}, {25, false}, {-1, false}};
    for (const auto &c : cases)
        EXPECT_EQ(IsValidLineReduction(m, c.amount), c.ok) << c.amount;
}

TEST(CheckoutMoney, a_reduction_replaces_the_earlier_one_and_keeps_the_rate)
{
    const LineMoney discounted = line(20, 2).withDiscountRate(80); // 40, 8 off by rate
    const LineMoney once = LineWithReduction(discounted, 5);
    const LineMoney twice = LineWithReduction(once, 3);
    EXPECT_DOUBLE_EQ(once.PaidIn, 27);
    EXPECT_DOUBLE_EQ(twice.DiscountYHMoney, 3);
    EXPECT_DOUBLE_EQ(twice.PaidIn, 29);
    EXPECT_DOUBLE_EQ(twice.DiscountMoney, 8);
    // A later discount keeps the reduction in PaidIn.
    EXPECT_DOUBLE_EQ(twice.withDiscountRate(50).PaidIn, 17);
}

TEST(CheckoutMoney, list_price_drops_discounts_and_surcharge_but_keeps_the_rate)
{
    LineMoney m = line(20, 2).withSurcharge(3).withDiscountRate(80);
    m.bf3 = 25;
    m = LineWithReduction(m, 4);
    const LineMoney back = LineAtListPrice(m);
    EXPECT_DOUBLE_EQ(back.Price, 25);
    EXPECT_DOUBLE_EQ(back.Money, 50);
    EXPECT_DOUBLE_EQ(back.PaidIn, 50);
    EXPECT_DOUBLE_EQ(back.AfterDiscountPrice, 25);
    EXPECT_DOUBLE_EQ(back.DiscountMoney, 0);
    EXPECT_DOUBLE_EQ(back.DiscountYHMoney, 0);
    EXPECT_DOUBLE_EQ(back.DiscountRate, 80);
    EXPECT_DOUBLE_EQ(back.bf2, 3);
}

TEST(CheckoutMoney, rounding_moves_between_paid_in_and_the_reduction)
{
    const LineMoney m = LineWithRoundingOff(line(6.37, 1), -0.03);
    EXPECT_NEAR(m.PaidIn, 6.40, 1e-12);
    EXPECT_NEAR(m.DiscountYHMoney, -0.03, 1e-12);
    EXPECT_NEAR(m.Money - m.DiscountMoney - m.DiscountYHMoney, m.PaidIn, 1e-12);
}

TEST(CheckoutMoney, cents_round_half_away_from_zero)
{
    EXPECT_DOUBLE_EQ(RoundCents(12.505), 12.51);
    EXPECT_DOUBLE_EQ(RoundCents(-12.505), -12.51);
    EXPECT_DOUBLE_EQ(RoundCents(1.1), 1.1);
}

} // namespace
