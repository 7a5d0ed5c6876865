// The single-line adjustments the checkout adds to the sale-line money model.
#include <frontdesk/checkout/checkoutmoney.h>

#include <gtest/gtest.h>

namespace {

using namespace MoneyLiterals;

// Checks the per-line money rules the checkout uses: which discount rates and reductions are
// accepted, how a reduction replaces the previous one while a rate stays, how a line goes back to
// its list price, how a rounding amount enters the reduction, and how cents are rounded. Each case
// starts from a fresh line built by this helper from a price and a quantity, then chains the
// with... methods or the free functions on it. The lines are values: each step returns a new
// LineMoney and leaves its input unchanged.
LineMoney line(Money price, double number)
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

// A reduction from 0 up to just under PaidIn passes; PaidIn itself, more, or a negative amount
// fails.
TEST(CheckoutMoney, a_reduction_must_stay_below_paid_in)
{
    const struct
    {
        LineMoney line;
        Money amount;
        bool ok;
    } cases[] = {
        {line(20_yuan, 1), 0_yuan, true},
        {line(20_yuan, 1), 19.99_yuan, true},
        {line(20_yuan, 1), 20_yuan, false},
        {line(20_yuan, 1), 25_yuan, false},
        {line(20_yuan, 1), -1_yuan, false},
        // Binary doubles made 8.80 x 3 a hair above 26.4 and let its whole amount through.
        {line(8.80_yuan, 3), 26.4_yuan, false},
        {line(16.80_yuan, 3), 50.4_yuan, false},
        {line(16.80_yuan, 3), 50.39_yuan, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsValidLineReduction(c.line, c.amount), c.ok) << c.amount;
}

TEST(CheckoutMoney, a_reduction_replaces_the_earlier_one_and_keeps_the_rate)
{
    const LineMoney discounted = line(20_yuan, 2).withDiscountRate(80); // 40, 8 off by rate
    // 40 less 8 by rate less 5 leaves 27.
    const LineMoney once = LineWithReduction(discounted, 5_yuan);
    // The 3 replaces the 5 instead of adding to it: 40 - 8 - 3 = 29, and DiscountMoney stays at 8.
    const LineMoney twice = LineWithReduction(once, 3_yuan);
    EXPECT_EQ(once.PaidIn, 27_yuan);
    EXPECT_EQ(twice.DiscountYHMoney, 3_yuan);
    EXPECT_EQ(twice.PaidIn, 29_yuan);
    EXPECT_EQ(twice.DiscountMoney, 8_yuan);
    // A later discount keeps the reduction in PaidIn.
    EXPECT_EQ(twice.withDiscountRate(50).PaidIn, 17_yuan);
}

TEST(CheckoutMoney, list_price_drops_the_discounts_and_keeps_the_surcharge)
{
    LineMoney m = line(20_yuan, 2).withSurcharge(3_yuan).withDiscountRate(80);
    // bf3 holds the price LineAtListPrice returns to, here 25 instead of 20.
    m.bf3 = 25_yuan;
    m = LineWithReduction(m, 4_yuan);
    const LineMoney back = LineAtListPrice(m);
    EXPECT_EQ(back.Price, 25_yuan);
    // 25 x 2 plus the surcharge of 3 a unit gives 56, with no discount left to take off.
    EXPECT_EQ(back.Money, 56_yuan);
    EXPECT_EQ(back.PaidIn, 56_yuan);
    EXPECT_EQ(back.AfterDiscountPrice, 25_yuan);
    EXPECT_EQ(back.DiscountMoney, 0_yuan);
    EXPECT_EQ(back.DiscountYHMoney, 0_yuan);
    // A rate kept would come back with the next quantity change.
    EXPECT_EQ(back.DiscountRate, 100);
    // Three units: 3 x 25 + 3 x 3 = 84; bf2 still holds the surcharge of 3.
    EXPECT_EQ(back.withQuantity(3).PaidIn, 84_yuan);
    EXPECT_EQ(back.bf2, 3_yuan);
}

TEST(CheckoutMoney, rounding_moves_between_paid_in_and_the_reduction)
{
    // A negative rounding becomes a negative reduction and raises PaidIn: 6.37 + 0.03 = 6.40.
    const LineMoney m = LineWithRoundingOff(line(6.37_yuan, 1), -0.03_yuan);
    EXPECT_EQ(m.PaidIn, 6.40_yuan);
    EXPECT_EQ(m.DiscountYHMoney, -0.03_yuan);
    // The line keeps Money - DiscountMoney - DiscountYHMoney = PaidIn: 6.37 - 0 - (-0.03) = 6.40.
    EXPECT_EQ(m.Money - m.DiscountMoney - m.DiscountYHMoney, m.PaidIn);
}

TEST(CheckoutMoney, cents_round_half_away_from_zero)
{
    EXPECT_EQ(RoundCents(12.505_yuan), 12.51_yuan);
    // Negative amounts mirror positive ones, so half a cent goes away from zero on both sides.
    EXPECT_EQ(RoundCents(-12.505_yuan), -12.51_yuan);
    EXPECT_EQ(RoundCents(1.1_yuan), 1.1_yuan);
    EXPECT_EQ(RoundCents(87.505_yuan), 87.51_yuan);
}

} // namespace
