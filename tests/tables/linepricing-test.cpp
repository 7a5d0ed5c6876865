// The single-line price, discount, amount off and gift of the bill screen, and list prices.
#include "billlinestest.h"

#include <frontdesk/tables/linepricing.h>
#include <frontdesk/tables/salelines.h>

#include <platform/db/storageerror.h>

namespace {

// Drives LinePricing, the single-line price, discount, amount-off and gift logic, against rows
// built with the BillLinesTest helpers and stored in the engine the suite is instantiated for.
// Each test inserts lines with line(), priced() and set(), runs the menu check (checkMenu), the
// typed-entry check (checkEntry) or a write (apply, cancelGift, billAtListPrice), and then reads
// single columns back with money() and value(). Where a call must refuse or fail, the test
// compares the bills() text before and after to show that nothing was written. The pricing()
// helper builds a new LinePricing for every call, so no object state carries from one step of a
// test to the next.
class LinePricingTest : public BillLinesTest
{
protected:
    // All four rights granted; tests that check refusals for missing rights pass a
    // value-initialised Rights instead, whose bools are all false.
    static LinePricing::Rights allRights() { return {true, true, true, true}; }
    LinePricing pricing(qint64 zj, LinePricing::Rights rights = allRights()) const
    {
        return LinePricing(db(), bill, zj, rights);
    }
};

// The table pins the order of the checks. Rights come first, so the plain line is refused for
// every mode. The line's no-discount flag then blocks discount and amount off, but not price or
// gift. A returned line is refused for each mode, and a gift line is refused for everything except
// Gift, where checkMenu gives no refusal and offers to cancel the gift.
TEST_P(LinePricingTest, each_menu_item_refuses_in_its_order)
{
    using M = LinePriceMode;
    const qint64 plain = line(QStringLiteral("D01"), 10_yuan, 2, true).insert(db());
    const qint64 noDiscount = line(QStringLiteral("D01"), 10_yuan, 2, true)
                                  .set("IsDiscount", QStringLiteral("否"))
                                  .insert(db());
    // The returned line also carries the no-discount flag, which is why its Discount case expects
    // noDiscountAllowed rather than a text about returns.
    const qint64 returned = line(QStringLiteral("D01"), 10_yuan, 2, true)
                                .set("IsDiscount", QStringLiteral("否"))
                                .set("RetreatReason", QStringLiteral("太咸"))
                                .insert(db());
    const qint64 gift = line(QStringLiteral("D01"), 10_yuan, 2, true)
                            .set("Flag", QStringLiteral("赠送"))
                            .insert(db());
    // Brace-initialising the aggregate sets every right to false.
    const LinePricing::Rights none {};
    const struct
    {
        const char *name;
        qint64 zj;
        M mode;
        LinePricing::Rights rights;
        QString refusal;
        bool offerGiftCancel;
    } cases[] = {
        {"price, no right", plain, M::Price, none, LinePricingText::noPriceRight, false},
        {"discount, no right", plain, M::Discount, none, LineAdjustText::noDiscountRight, false},
        {"amount, no right", plain, M::Reduction, none, LineAdjustText::noReductionRight, false},
        {"gift, no right", plain, M::Gift, none, LineAdjustText::noGiftRight, false},
        {"discount, no discounts", noDiscount, M::Discount, allRights(),
         LinePricingText::noDiscountAllowed, false},
        {"amount, no discounts", noDiscount, M::Reduction, allRights(),
         LinePricingText::noReductionAllowed, false},
        {"price, no discounts", noDiscount, M::Price, allRights(), QString(), false},
        {"gift, no discounts", noDiscount, M::Gift, allRights(), QString(), false},
        {"discount, returned", returned, M::Discount, allRights(),
         LinePricingText::noDiscountAllowed, false},
        {"price, returned", returned, M::Price, allRights(), LinePricingText::returnedPrice, false},
        {"gift, returned", returned, M::Gift, allRights(), LinePricingText::returnedGift, false},
        {"price, gift", gift, M::Price, allRights(), LinePricingText::giftPrice, false},
        {"discount, gift", gift, M::Discount, allRights(), LinePricingText::giftDiscount, false},
        {"amount, gift", gift, M::Reduction, allRights(), LinePricingText::giftReduction, false},
        {"gift, gift", gift, M::Gift, allRights(), QString(), true},
    };
    for (const auto &c : cases) {
        const LinePricingCheck check = pricing(c.zj, c.rights).checkMenu(c.mode);
        EXPECT_EQ(check.refusal, c.refusal) << c.name;
        EXPECT_EQ(check.offerGiftCancel, c.offerGiftCancel) << c.name;
    }
}

// Worked numbers: Money is 2 × 10 = 20, the 90 % rate leaves 18, and the 1 taken off leaves PaidIn
// 17. A discount of 4 % gives 20 × 0.04 = 0.8, which is less than the 1 already taken off, so it
// is refused. At 5 % the amount is 20 × 0.05 = 1, exactly the amount off, so it is accepted. In
// Reduction mode 16.99 passes and 17 is refused, while an empty entry is accepted.
TEST_P(LinePricingTest, typed_entries_out_of_range_or_malformed_are_refused)
{
    using M = LinePriceMode;
    // 2 × 10 at 90 %, 1 taken off: PaidIn 17.
    const qint64 zj
        = line(QStringLiteral("D01"), Money(), 1, true).priced(10_yuan, 2, 90, 1_yuan).insert(db());
    const struct
    {
        M mode;
        const char *typed;
        QString refusal;
    } cases[] = {
        {M::Price, "", LinePricingText::priceZero},
        {M::Price, "0", LinePricingText::priceZero},
        {M::Price, "1..2", LinePricingText::priceZero},
        {M::Price, "99999999999999999", LinePricingText::priceZero},
        // 2 × 0.5 at 90 % is 0.9, less than the 1 taken off.
        {M::Price, "0.5", LineAdjustText::reductionTooLarge},
        {M::Price, "12.5", QString()},
        {M::Discount, "", LineAdjustText::rateRefused},
        {M::Discount, "0", LineAdjustText::rateRefused},
        {M::Discount, "0.5", LineAdjustText::rateRefused},
        {M::Discount, "100.5", LineAdjustText::rateRefused},
        {M::Discount, "1..2", LineAdjustText::rateRefused},
        {M::Discount, "4", LineAdjustText::reductionTooLarge},
        {M::Discount, "5", QString()},
        {M::Discount, "100", QString()},
        {M::Reduction, "17", LineAdjustText::reductionTooLarge},
        {M::Reduction, "1..2", LineAdjustText::reductionTooLarge},
        {M::Reduction, "16.99", QString()},
        {M::Reduction, "", QString()},
    };
    // Taken once, before the loop, so that every refused apply() below can be shown to have
    // written nothing.
    const QString before = bills();
    for (const auto &c : cases) {
        EXPECT_EQ(pricing(zj).checkEntry(c.mode, QLatin1String(c.typed)), c.refusal) << c.typed;
        // Only refused entries go through apply(). An accepted one would change the line and move
        // the basis that the later cases are worked out from.
        if (!c.refusal.isEmpty()) {
            EXPECT_EQ(pricing(zj).apply(c.mode, QLatin1String(c.typed)), c.refusal) << c.typed;
        }
    }
    EXPECT_EQ(bills(), before);
}

// Worked from the line set up in each iteration: Money = 2 × (10 + 1) = 22, the 90 % rate takes
// 2.2, the price after the rate is 9, and PaidIn = 22 − 2.2 − 1 = 18.8. A 50 % discount takes 11,
// so PaidIn = 22 − 11 − 1 = 10. An amount off of 3 replaces the 1, so PaidIn = 22 − 2.2 − 3 =
// 16.8. A gift clears the rate discount, puts the whole 22 into DiscountYHMoney so PaidIn is 0,
// switches the flag and adds the suffix to the name.
TEST_P(LinePricingTest, each_mode_keeps_the_line_money_in_step)
{
    using M = LinePriceMode;
    const struct
    {
        const char *name;
        M mode;
        const char *typed;
        Money price, money, discount, reduction, afterRate, paidIn;
        const char *flag;
        const char *name_;
    } cases[] = {
        // The line: 2 × 10 with a surcharge of 1, at 90 %, 1 taken off.
        {"new price keeps the surcharge", M::Price, "10", 10_yuan, 22_yuan, 2.2_yuan, 1_yuan,
         9_yuan, 18.8_yuan, "点菜", "宫保鸡丁"},
        {"discount", M::Discount, "50", 10_yuan, 22_yuan, 11_yuan, 1_yuan, 5_yuan, 10_yuan, "点菜",
         "宫保鸡丁"},
        {"amount off replaces", M::Reduction, "3", 10_yuan, 22_yuan, 2.2_yuan, 3_yuan, 9_yuan,
         16.8_yuan, "点菜", "宫保鸡丁"},
        {"gift", M::Gift, "0", 10_yuan, 22_yuan, 0_yuan, 22_yuan, 9_yuan, 0_yuan, "赠送",
         "宫保鸡丁(赠)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new line is inserted for every case, so the expected values never build on an earlier
        // mode's write.
        const qint64 zj = line(QStringLiteral("D01"), Money(), 1, true)
                              .priced(10_yuan, 2, 90, 1_yuan, 1_yuan)
                              .set("ProductName", QStringLiteral("宫保鸡丁"))
                              .insert(db());
        ASSERT_EQ(pricing(zj).apply(c.mode, QLatin1String(c.typed)), QString());
        EXPECT_EQ(money(zj, QStringLiteral("Price")), c.price);
        EXPECT_EQ(money(zj, QStringLiteral("Money")), c.money);
        EXPECT_EQ(money(zj, QStringLiteral("DiscountMoney")), c.discount);
        EXPECT_EQ(money(zj, QStringLiteral("DiscountYHMoney")), c.reduction);
        EXPECT_EQ(money(zj, QStringLiteral("AfterDiscountPrice")), c.afterRate);
        EXPECT_EQ(money(zj, QStringLiteral("PaidIn")), c.paidIn);
        EXPECT_EQ(value(zj, QStringLiteral("Flag")).toString(), QString::fromUtf8(c.flag));
        EXPECT_EQ(value(zj, QStringLiteral("ProductName")).toString(), QString::fromUtf8(c.name_));
    }
}

// Priced at 2 × 10 with an 80 % rate. The gift zeroed DiscountMoney, and the cancel does not
// restore the rate discount, so PaidIn comes back as the full 20 rather than 16.
TEST_P(LinePricingTest, a_cancelled_gift_gets_its_name_back_and_pays_after_its_rate)
{
    const qint64 zj = line(QStringLiteral("D01"), Money(), 1, true)
                          .priced(10_yuan, 2, 80)
                          .set("ProductName", QStringLiteral("宫保鸡丁"))
                          .insert(db());
    ASSERT_EQ(pricing(zj).apply(LinePriceMode::Gift, QString()), QString());
    // Once the line is a gift, the Gift menu entry offers to cancel the gift rather than refusing.
    EXPECT_TRUE(pricing(zj).checkMenu(LinePriceMode::Gift).offerGiftCancel);
    ASSERT_EQ(pricing(zj).cancelGift(), QString());
    EXPECT_EQ(value(zj, QStringLiteral("ProductName")).toString(), QStringLiteral("宫保鸡丁"));
    EXPECT_EQ(value(zj, QStringLiteral("Flag")).toString(), QStringLiteral("点菜"));
    EXPECT_EQ(money(zj, QStringLiteral("DiscountYHMoney")), Money());
    EXPECT_EQ(money(zj, QStringLiteral("PaidIn")), 20_yuan); // no rate discount left by the gift
    // A second cancel on a line that is no longer a gift is refused with lineGone.
    EXPECT_EQ(pricing(zj).cancelGift(), LineAdjustText::lineGone);
}

// The discounted line has bf3 30, so at list price it becomes Price 30 and Money = 2 × (30 + 1
// surcharge) = 62. The rate and the amount off are cleared, so PaidIn equals Money, the rate goes
// back to 100 and the price mode is reset. The gift line, the surcharge line and the set header
// are expected to be left exactly as they were.
TEST_P(LinePricingTest, list_prices_skip_gifts_surcharges_and_sets_and_clear_the_rate)
{
    const qint64 discounted = line(QStringLiteral("D01"), Money(), 1, true)
                                  .priced(25_yuan, 2, 80, 2_yuan, 1_yuan)
                                  .set("bf3", (30_yuan).toVariant())
                                  .set("PriceMode", QStringLiteral("会员价"))
                                  .insert(db());
    const qint64 gift = line(QStringLiteral("D02"), Money(), 1, true)
                            .priced(12_yuan, 1, 100, 12_yuan)
                            .set("Flag", QStringLiteral("赠送"))
                            .set("bf3", (15_yuan).toVariant())
                            .insert(db());
    const qint64 surcharge = line(QStringLiteral("J01"), 5_yuan, 1, true)
                                 .set("Flag", QStringLiteral("加收"))
                                 .insert(db());
    const qint64 header = setHeader(bill, 60_yuan, 1, true);
    // The header's Price is set to 50, so any repricing of the header would show up as a
    // difference in the snapshot.
    db().exec(QStringLiteral("update xsmx set Price=50 where zj=?"), {header});
    const QString untouched = snapshot(
        {QStringLiteral("xsmx: where zj in (%1, %2, %3)").arg(gift).arg(surcharge).arg(header)});

    EXPECT_EQ(LinePricing::billAtListPrice(db(), bill), QString());

    EXPECT_EQ(money(discounted, QStringLiteral("Price")), 30_yuan);
    EXPECT_EQ(money(discounted, QStringLiteral("Money")), 62_yuan); // surcharge kept
    EXPECT_EQ(money(discounted, QStringLiteral("PaidIn")), 62_yuan);
    EXPECT_EQ(money(discounted, QStringLiteral("DiscountMoney")), Money());
    EXPECT_EQ(money(discounted, QStringLiteral("DiscountYHMoney")), Money());
    EXPECT_EQ(value(discounted, QStringLiteral("DiscountRate")).toDouble(), 100);
    EXPECT_EQ(value(discounted, QStringLiteral("PriceMode")).toString(), QStringLiteral("售价"));
    EXPECT_EQ(snapshot({QStringLiteral("xsmx: where zj in (%1, %2, %3)")
                            .arg(gift)
                            .arg(surcharge)
                            .arg(header)}),
              untouched);
}

// Both lines would be repriced from their bf3, but any update of the D02 row is made to fail. An
// unchanged bills() after the StorageError shows that no part of the call's work survives,
// whichever line it wrote first.
TEST_P(LinePricingTest, a_failure_inside_list_prices_leaves_the_bill_as_it_was)
{
    line(QStringLiteral("D01"), 10_yuan, 1, true).set("bf3", (12_yuan).toVariant()).insert(db());
    line(QStringLiteral("D02"), 10_yuan, 1, true).set("bf3", (12_yuan).toVariant()).insert(db());
    failOn(QStringLiteral("update"), QStringLiteral("xsmx"),
           QStringLiteral("NEW.ProductNo = 'D02'"));
    const QString before = bills();
    EXPECT_THROW(LinePricing::billAtListPrice(db(), bill), StorageError);
    EXPECT_EQ(bills(), before);
}

// singleTicked refuses with pickOne both when no line is ticked and when two are. With exactly one
// ticked line it returns that line's key, its gift state and its product name.
TEST_P(LinePricingTest, the_per_line_discount_takes_exactly_one_ticked_line)
{
    EXPECT_EQ(LinePricing::singleTicked(db(), bill).refusal, LinePricingText::pickOne);
    const qint64 a = line(QStringLiteral("D01"), 10_yuan, 1, true)
                         .set("IsSelected", 1)
                         .set("ProductName", QStringLiteral("宫保鸡丁"))
                         .insert(db());
    const TickedLine one = LinePricing::singleTicked(db(), bill);
    EXPECT_EQ(one.refusal, QString());
    EXPECT_EQ(one.zj, a);
    EXPECT_FALSE(one.gift);
    EXPECT_EQ(one.productName, QStringLiteral("宫保鸡丁"));
    line(QStringLiteral("D02"), 12_yuan, 1, true).set("IsSelected", 1).insert(db());
    EXPECT_EQ(LinePricing::singleTicked(db(), bill).refusal, LinePricingText::pickOne);
}

// Marking the line settled stands in for another till acting on it. apply() refuses with lineGone
// and writes nothing.
TEST_P(LinePricingTest, a_line_changed_by_another_till_is_refused)
{
    const qint64 zj = line(QStringLiteral("D01"), 10_yuan, 1, true).insert(db());
    db().exec(QStringLiteral("update xsmx set Checkout=1"));
    const QString before = bills();
    EXPECT_EQ(pricing(zj).apply(LinePriceMode::Discount, QStringLiteral("50")),
              LineAdjustText::lineGone);
    EXPECT_EQ(bills(), before);
    // Given away by another till between the menu and the dialog.
    db().exec(QStringLiteral("update xsmx set Checkout=0, Flag='赠送'"));
    EXPECT_EQ(pricing(zj).apply(LinePriceMode::Discount, QStringLiteral("50")),
              LinePricingText::giftDiscount);
}

} // namespace

// Runs every test in this file once for each engine that testEngines() lists, with the test names
// taken from engineName.
INSTANTIATE_TEST_SUITE_P(Engines, LinePricingTest, ::testing::ValuesIn(testEngines()), engineName);
