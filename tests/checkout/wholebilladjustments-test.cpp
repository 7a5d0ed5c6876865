// The whole-bill discount and reduction of both checkouts: the lines they go to, the cents, the
// cashier's limits over the whole bill, the checks of what was typed, and the journal that the
// settlement clears.
#include "../support/salelinerow.h"
#include "../support/testdatabase.h"

#include <frontdesk/checkout/checkoutsettlement.h>
#include <frontdesk/checkout/lineadjustments.h>
#include <frontdesk/checkout/wholebilladjustments.h>

#include <common/GlobalVal.h>
#include <common/adjustmentcodes.h>

#include <QSqlQuery>

namespace {

using namespace MoneyLiterals;

// Both bills and the desk are shared by all tests. Only the dine-in bill has a desk row.
const QString dineInBill = QStringLiteral("00011");
const QString fastFoodBill = QStringLiteral("00000013");
const QString desk = QStringLiteral("0001");

// Labels each loop pass in SCOPED_TRACE.
std::string kindName(CheckoutKind kind)
{
    return kind == CheckoutKind::DineIn ? "dine-in" : "fast food";
}

/** The money columns of a line that the adjustments write. */
struct LineAmounts
{
    // DiscountRate, read as a double and compared exactly.
    double rate;
    Money discount, reduction, afterDiscountPrice, paidIn;

    // Every column must match. Money compares exact amounts, so 26.9973 differs from 27.
    bool operator==(const LineAmounts &o) const
    {
        return rate == o.rate && discount == o.discount && reduction == o.reduction
            && afterDiscountPrice == o.afterDiscountPrice && paidIn == o.paidIn;
    }
};

// Prints all five columns when an EXPECT_EQ on LineAmounts fails.
void PrintTo(const LineAmounts &m, std::ostream *os)
{
    *os << "rate " << m.rate << ", discount " << m.discount << ", reduction " << m.reduction
        << ", after discount " << m.afterDiscountPrice << ", paid in " << m.paidIn;
}

// The desk row holds CurDiscounted 1 and CurDiscountYHed 0. Later tests read back 0.81 and 5 from
// these columns after dine-in adjustments.
class WholeBillAdjustmentsTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The occupied desk for the dine-in bill, with a fixed start time.
        db().exec(QStringLiteral("insert into zzgl (SerialNumber, DeskName, Flag, Status, "
                                 "OddNumbers, StartTime, Conflict, CurDiscounted, "
                                 "CurDiscountYHed) values (?, 'A1', 1, '占用', ?, "
                                 "'2024-05-02 11:00:00', 0, 1, 0)"),
                  {desk, dineInBill});
        GintXtcsAccurate = 2;
        GintXtcsCalculationMethod = 0;
        GstrCashierNo = QStringLiteral("0009");
        GstrMachineNo = QStringLiteral("01");
    }

    static CheckoutBill billOf(CheckoutKind kind)
    {
        CheckoutBill b;
        b.kind = kind;
        b.oddNumbers = kind == CheckoutKind::DineIn ? dineInBill : fastFoodBill;
        b.deskNo = kind == CheckoutKind::DineIn ? desk : QString();
        return b;
    }

    // Grants both rights. By default the whole bill may go down to 50 % and take at most 50 of
    // reductions.
    static WholeBillRights rights(double lowestFactor = 0.5, Money highestReduction = 50_yuan)
    {
        WholeBillRights r;
        r.discount = true;
        r.reduction = true;
        r.lowestFactor = lowestFactor;
        r.highestReduction = highestReduction;
        return r;
    }

    // Starts a sale line on the kind's bill. Only a dine-in line gets the desk.
    SaleLineRow line(CheckoutKind kind, const QString &product) const
    {
        SaleLineRow row(billOf(kind).oddNumbers);
        if (kind == CheckoutKind::DineIn)
            row.desk(desk);
        return row.dish(product);
    }

    // Empties lines, payments and the jztz journal so each loop pass starts clean. The desk row in
    // zzgl stays.
    void clearBills()
    {
        for (const char *table : {"xsmx", "fkd", "jztz"})
            db().exec(QStringLiteral("delete from %1").arg(table));
    }

    // Returns an all-zero LineAmounts when no line has this zj.
    LineAmounts moneyOf(qint64 zj)
    {
        QSqlQuery q(db().sql());
        db().run(q,
                 QStringLiteral("select DiscountRate, DiscountMoney, DiscountYHMoney, "
                                "AfterDiscountPrice, PaidIn from xsmx where zj=?"),
                 {zj});
        LineAmounts m {};
        if (q.next())
            m = {q.value(0).toDouble(), Money::fromVariant(q.value(1)),
                 Money::fromVariant(q.value(2)), Money::fromVariant(q.value(3)),
                 Money::fromVariant(q.value(4))};
        return m;
    }

    Money reductionOf(qint64 zj) { return moneyOf(zj).reduction; }

    // Lines and desk rows, compared whole to show that a refusal changed nothing.
    QString bills() const { return snapshot({QStringLiteral("xsmx"), QStringLiteral("zzgl")}); }
};

// 10 shared over 60 to collect: 20 takes 3.33 and 30 takes 5. The first line takes what is left,
// 1.67, so the shares add up to exactly 10.
TEST_P(WholeBillAdjustmentsTest, reduction_shares_follow_paid_in_and_sum_exactly)
{
    for (const CheckoutKind kind : {CheckoutKind::DineIn, CheckoutKind::FastFood}) {
        SCOPED_TRACE(kindName(kind));
        clearBills();
        // Three lines of 10, 20 and 30: the first takes the remainder of 10.
        const qint64 a = line(kind, "D1").priced(10_yuan).insert(db());
        const qint64 b = line(kind, "D2").priced(20_yuan).insert(db());
        const qint64 c = line(kind, "D3").priced(30_yuan).insert(db());
        WholeBillAdjustments rules(billOf(kind), rights());
        const WholeBillResult r = rules.reduce(db(), QStringLiteral("10"));
        ASSERT_TRUE(r.given()) << r.refusal.toStdString();
        EXPECT_EQ(r.lines, 3);
        EXPECT_EQ(reductionOf(a), 1.67_yuan);
        EXPECT_EQ(reductionOf(b), 3.33_yuan);
        EXPECT_EQ(reductionOf(c), 5_yuan);
        // 10 less its 1.67.
        EXPECT_EQ(moneyOf(a).paidIn, 8.33_yuan);
        EXPECT_EQ(r.totals.toCollect, 50_yuan);
        EXPECT_EQ(r.reductions, 10_yuan);
        // The journal records the reduction just given.
        EXPECT_EQ(rules.journal().reductions(db()), 10_yuan);
    }
}

TEST_P(WholeBillAdjustmentsTest, gifts_and_returns_take_no_share_but_count_in_the_whole)
{
    for (const CheckoutKind kind : {CheckoutKind::DineIn, CheckoutKind::FastFood}) {
        SCOPED_TRACE(kindName(kind));
        clearBills();
        // Not discountable, still reduced; a gift; a partly returned 30; a returned -5; 25.
        const qint64 first
            = line(kind, "D1").priced(10_yuan).set("IsDiscount", QStringLiteral("否")).insert(db());
        // A gift whose own reduction of 8 leaves nothing to pay. It keeps that 8 and gets no
        // share.
        const qint64 gift = line(kind, "D2")
                                .priced(8_yuan, 1, 100, 8_yuan)
                                .set("Flag", QStringLiteral("赠送"))
                                .insert(db());
        // Two at 15, marked by bf1 as partly returned.
        const qint64 partly = line(kind, "D3").priced(15_yuan, 2).set("bf1", 1).insert(db());
        const qint64 back = line(kind, "D4").returned(5_yuan, -1).insert(db());
        const qint64 last = line(kind, "D5").priced(25_yuan).insert(db());
        WholeBillAdjustments rules(billOf(kind), rights());
        const WholeBillResult r = rules.reduce(db(), QStringLiteral("6"));
        ASSERT_TRUE(r.given()) << r.refusal.toStdString();
        // 25 of the 60 to collect take 2.50; the first line takes the other 3.50.
        EXPECT_EQ(reductionOf(last), 2.5_yuan);
        EXPECT_EQ(reductionOf(first), 3.5_yuan);
        // A gift keeps its own reduction of 8.
        EXPECT_EQ(reductionOf(gift), 8_yuan);
        EXPECT_EQ(reductionOf(partly), 0_yuan);
        EXPECT_EQ(reductionOf(back), 0_yuan);
        // 60 to collect less the 6 given.
        EXPECT_EQ(r.totals.toCollect, 54_yuan);
    }
}

// Under Checkout only the first and last lines share a reduction, and only the last line is
// discounted. Under Delivery every open line takes a share and a discount, except the gift and the
// line that cannot be discounted, which keep 8 and 10 under the 90 %.
TEST_P(WholeBillAdjustmentsTest, a_delivery_selects_every_open_line_and_discounts_all_but_gifts)
{
    // Not discountable; a gift still to pay 8; a partly returned 30; a returned -5; 25.
    const struct
    {
        const char *name;
        WholeBillSelection selection;
        Money reduced[5]; // of 6, shared over the 68 to collect
        Money paidInAfterDiscount[5]; // at 90 %
    } cases[] = {
        {"checkout",
         WholeBillSelection::Checkout,
         {3.79_yuan, 0_yuan, 0_yuan, 0_yuan, 2.21_yuan},
         {10_yuan, 8_yuan, 30_yuan, -5_yuan, 22.5_yuan}},
        {"delivery",
         WholeBillSelection::Delivery,
         {0.87_yuan, 0.71_yuan, 2.65_yuan, -0.44_yuan, 2.21_yuan},
         {10_yuan, 8_yuan, 27_yuan, -4.5_yuan, 22.5_yuan}},
    };
    const CheckoutKind kind = CheckoutKind::FastFood;
    // Rebuilds the same five lines from empty, so reducing and discounting each start fresh.
    const auto insertLines = [&] {
        clearBills();
        return QVector<qint64> {
            line(kind, "D1").priced(10_yuan).set("IsDiscount", QStringLiteral("否")).insert(db()),
            line(kind, "D2").priced(8_yuan).set("Flag", QStringLiteral("赠送")).insert(db()),
            line(kind, "D3").priced(15_yuan, 2).set("bf1", 1).insert(db()),
            line(kind, "D4").returned(5_yuan, -1).insert(db()),
            line(kind, "D5").priced(25_yuan).insert(db())};
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QVector<qint64> lines = insertLines();
        WholeBillAdjustments reducing(billOf(kind), rights(), c.selection);
        ASSERT_TRUE(reducing.reduce(db(), QStringLiteral("6")).given());
        for (int i = 0; i < lines.size(); ++i)
            EXPECT_EQ(reductionOf(lines[i]), c.reduced[i]) << "line " << i;

        lines = insertLines();
        WholeBillAdjustments discounting(billOf(kind), rights(), c.selection);
        ASSERT_TRUE(discounting.discount(db(), QStringLiteral("90")).given());
        for (int i = 0; i < lines.size(); ++i)
            EXPECT_EQ(moneyOf(lines[i]).paidIn, c.paidInAfterDiscount[i]) << "line " << i;
        // The last discount is taken back from the same journal, whatever the selection.
        ASSERT_TRUE(discounting.journal().takeBackLast(db(), AdjustmentCodes::kDiscount));
        EXPECT_EQ(moneyOf(lines[2]).paidIn, 30_yuan);
        EXPECT_EQ(moneyOf(lines[3]).paidIn, -5_yuan);
    }
}

// Two discounts of 90 compound to a factor of 0.81. Each line's paid share is rounded to the cent,
// and the discount column takes the difference.
TEST_P(WholeBillAdjustmentsTest, a_discount_rounds_the_paid_share_and_compounds)
{
    for (const CheckoutKind kind : {CheckoutKind::DineIn, CheckoutKind::FastFood}) {
        SCOPED_TRACE(kindName(kind));
        clearBills();
        const qint64 odd = line(kind, "D1").priced(33.33_yuan).insert(db());
        // Its own 70 % and a reduction of 1 from the bill screen.
        const qint64 own = line(kind, "D2").priced(20_yuan, 1, 70, 1_yuan).insert(db());
        const qint64 fixed
            = line(kind, "D3").priced(12_yuan).set("IsDiscount", QStringLiteral("否")).insert(db());
        const qint64 gift = line(kind, "D4")
                                .priced(8_yuan, 1, 100, 8_yuan)
                                .set("Flag", QStringLiteral("赠送"))
                                .insert(db());
        WholeBillAdjustments rules(billOf(kind), rights());
        ASSERT_TRUE(rules.discount(db(), QStringLiteral("90")).given());
        const WholeBillResult r = rules.discount(db(), QStringLiteral("90"));
        ASSERT_TRUE(r.given()) << r.refusal.toStdString();

        // Fast food writes the unrounded discounted price into AfterDiscountPrice. Dine-in leaves
        // that column at the line's earlier price: 33.33, or 20 × 70 % = 14.
        const bool fastFood = kind == CheckoutKind::FastFood;
        // 33.33 × 81 % = 26.9973: 27 to pay, the discount takes the rest.
        EXPECT_EQ(
            moneyOf(odd),
            (LineAmounts {81, 6.33_yuan, 0_yuan, fastFood ? 26.9973_yuan : 33.33_yuan, 27_yuan}));
        // 20 × 56.7 % = 11.34, less the reduction of 1.
        EXPECT_EQ(
            moneyOf(own),
            (LineAmounts {56.7, 8.66_yuan, 1_yuan, fastFood ? 11.34_yuan : 14_yuan, 10.34_yuan}));
        // A line that cannot be discounted and a gift are left untouched.
        EXPECT_EQ(moneyOf(fixed), (LineAmounts {100, 0_yuan, 0_yuan, 12_yuan, 12_yuan}));
        EXPECT_EQ(moneyOf(gift), (LineAmounts {100, 0_yuan, 8_yuan, 8_yuan, 0_yuan}));
        EXPECT_DOUBLE_EQ(r.discountFactor, 0.81);
        // 27 + 10.34 + 12 + 0.
        EXPECT_EQ(r.totals.toCollect, 49.34_yuan);
    }
    // Only the dine-in bill has a desk, and its row keeps the combined factor.
    EXPECT_DOUBLE_EQ(
        db().scalar(QStringLiteral("select CurDiscounted from zzgl where SerialNumber=?"), {desk})
            .toDouble(),
        0.81);
}

// The limits hold across presses: each discount multiplies into the bill's factor, and each
// reduction adds to its total.
TEST_P(WholeBillAdjustmentsTest, the_limits_count_every_adjustment_of_the_bill)
{
    for (const CheckoutKind kind : {CheckoutKind::DineIn, CheckoutKind::FastFood}) {
        SCOPED_TRACE(kindName(kind));
        clearBills();
        line(kind, "D1").priced(100_yuan).insert(db());
        WholeBillAdjustments rules(billOf(kind), rights(0.85, 5_yuan));
        EXPECT_TRUE(rules.discount(db(), QStringLiteral("90")).given());
        // 0.9 × 0.9 = 0.81 is below the lowest 0.85, though each press alone is not.
        EXPECT_EQ(rules.discount(db(), QStringLiteral("90")).refusal,
                  WholeBillText::discountOverLimit);
        // 0.9 × 0.95 = 0.855 still meets the lowest factor of 0.85.
        EXPECT_TRUE(rules.discount(db(), QStringLiteral("95")).given());
        EXPECT_TRUE(rules.reduce(db(), QStringLiteral("3")).given());
        // 3 + 3 would exceed the 5 allowed. The 2 that follows reaches exactly 5.
        EXPECT_EQ(rules.reduce(db(), QStringLiteral("3")).refusal,
                  WholeBillText::reductionOverLimit);
        const WholeBillResult r = rules.reduce(db(), QStringLiteral("2"));
        EXPECT_TRUE(r.given());
        EXPECT_EQ(r.reductions, 5_yuan);
        EXPECT_DOUBLE_EQ(r.discountFactor, 0.855);
    }
    // The desk row keeps the bill's total reductions.
    EXPECT_EQ(Money::fromVariant(db().scalar(
                  QStringLiteral("select CurDiscountYHed from zzgl where SerialNumber=?"), {desk})),
              5_yuan);
}

// Rates and amounts are refused before any line, desk row or journal row is written. Some texts
// differ by kind: an empty or zero dine-in amount gives reductionZero, and fast food gives
// reductionNotPositive.
TEST_P(WholeBillAdjustmentsTest, what_was_typed_is_checked_before_anything_changes)
{
    struct Case
    {
        const char *typed;
        bool discount;
        CheckoutKind kind;
        QString refusal;
    };
    const auto dineIn = CheckoutKind::DineIn;
    const auto fastFood = CheckoutKind::FastFood;
    const QList<Case> cases {
        {"", true, dineIn, WholeBillText::rateRefused}, // 100
        {"100", true, fastFood, WholeBillText::rateRefused},
        {"9.5", true, dineIn, WholeBillText::rateRefused},
        {"99.5", true, fastFood, WholeBillText::rateRefused},
        {"abc", true, dineIn, WholeBillText::rateRefused},
        {"-90", true, fastFood, WholeBillText::rateRefused},
        {"9.0.", true, dineIn, WholeBillText::rateRefused},
        {"", false, dineIn, WholeBillText::reductionZero},
        {"0", false, dineIn, WholeBillText::reductionZero},
        {"", false, fastFood, WholeBillText::reductionNotPositive},
        {"0.004", false, fastFood, WholeBillText::reductionNotPositive},
        {"-3", false, dineIn, WholeBillText::reductionNotPositive},
        {"abc", false, fastFood, WholeBillText::reductionNotPositive},
        {"1.2.", false, dineIn, WholeBillText::reductionNotPositive},
        {"1e1", false, fastFood, WholeBillText::reductionNotPositive},
        // 0.9 × 50 to collect is refused, 0.01 less given.
        {"45", false, dineIn, WholeBillText::reductionTooLarge},
        {"45", false, fastFood, WholeBillText::reductionTooLarge},
    };
    for (const CheckoutKind kind : {dineIn, fastFood})
        line(kind, "D1").priced(50_yuan).insert(db());
    const QString before = bills();
    for (const Case &c : cases) {
        SCOPED_TRACE(kindName(c.kind) + " " + (c.discount ? "rate " : "amount ") + c.typed);
        // Wide limits, so only the typed text decides the outcome.
        WholeBillAdjustments rules(billOf(c.kind), rights(0.01, 100_yuan));
        const QString typed = QString::fromUtf8(c.typed);
        const WholeBillResult r
            = c.discount ? rules.discount(db(), typed) : rules.reduce(db(), typed);
        EXPECT_EQ(r.refusal, c.refusal);
        EXPECT_EQ(bills(), before);
        EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from jztz")).toInt(), 0);
    }
    // Inputs just inside the rules are given, including a rate with a trailing dot.
    for (const CheckoutKind kind : {dineIn, fastFood}) {
        SCOPED_TRACE(kindName(kind));
        WholeBillAdjustments rules(billOf(kind), rights(0.01, 100_yuan));
        EXPECT_TRUE(rules.reduce(db(), QStringLiteral("44.99")).given());
        EXPECT_TRUE(rules.discount(db(), QStringLiteral("99")).given());
        EXPECT_TRUE(rules.discount(db(), QStringLiteral("10.")).given());
    }
}

// Without either right, LineAdjustmentText's refusals apply. With both rights but only partly
// returned and returned lines, there is no line to take a share.
TEST_P(WholeBillAdjustmentsTest, refusals_without_the_right_or_a_line_to_take_it)
{
    line(CheckoutKind::DineIn, "D1").priced(20_yuan, 2).set("bf1", 1).insert(db());
    line(CheckoutKind::DineIn, "D2").returned(20_yuan, -1).insert(db());
    const QString before = bills();
    WholeBillRights none = rights();
    none.discount = none.reduction = false;
    WholeBillAdjustments without(billOf(CheckoutKind::DineIn), none);
    EXPECT_EQ(without.discount(db(), QStringLiteral("90")).refusal,
              LineAdjustmentText::noDiscountRight);
    EXPECT_EQ(without.reduce(db(), QStringLiteral("1")).refusal,
              LineAdjustmentText::noReductionRight);
    // Only a partly returned line and a returned one: no line may take the remainder.
    WholeBillAdjustments rules(billOf(CheckoutKind::DineIn), rights());
    EXPECT_EQ(rules.reduce(db(), QStringLiteral("1")).refusal, WholeBillText::nothingToReduce);
    EXPECT_EQ(rules.discount(db(), QStringLiteral("90")).refusal, WholeBillText::nothingToDiscount);
    EXPECT_EQ(bills(), before);
}

// checkReduction passes for 4 of 5. reduce checks again against the journal, which by then holds
// another 3, so 7 is refused.
TEST_P(WholeBillAdjustmentsTest, a_reduction_given_meanwhile_counts_when_the_cashier_agrees)
{
    line(CheckoutKind::DineIn, "D1").priced(100_yuan).insert(db());
    WholeBillAdjustments here(billOf(CheckoutKind::DineIn), rights(0.5, 5_yuan));
    ASSERT_TRUE(here.checkReduction(db(), QStringLiteral("4")).ok());
    // While the question is up, another till gives 3 on the same desk.
    WholeBillAdjustments(billOf(CheckoutKind::DineIn), rights(0.5, 5_yuan))
        .reduce(db(), QStringLiteral("3"));
    EXPECT_EQ(here.reduce(db(), QStringLiteral("4")).refusal, WholeBillText::reductionOverLimit);
    EXPECT_EQ(here.journal().reductions(db()), 3_yuan);
}

// The member card paid 100 on a bill of 100. Reducing by 5 leaves the card 5 over what is to pay,
// and the overage is reported, not refused.
TEST_P(WholeBillAdjustmentsTest, member_card_payments_above_what_is_left_are_reported)
{
    const CheckoutKind kind = CheckoutKind::FastFood;
    line(kind, "D1").priced(60_yuan).insert(db());
    line(kind, "D2").priced(40_yuan).insert(db());
    db().exec(QStringLiteral("insert into fkd (OddNumbers, PaymentMethod, PaymentMoney, Flag, "
                             "Checkout, MemberNo) values (?, '会员卡(金卡)', 100, '付款', 0, "
                             "'V1')"),
              {fastFoodBill});
    WholeBillAdjustments rules(billOf(kind), rights());
    EXPECT_EQ(rules.reduce(db(), QStringLiteral("5")).memberExcess, 5_yuan);
    // 90 % of the money less the reductions leaves 85 of 95: what the discount took off.
    EXPECT_EQ(rules.discount(db(), QStringLiteral("90")).memberExcess, 10_yuan);
    db().exec(QStringLiteral("update fkd set PaymentMoney=50"));
    // With 50 paid there is no overage.
    EXPECT_EQ(rules.reduce(db(), QStringLiteral("1")).memberExcess, 0_yuan);
}

// Both bills get a journal row of 5. Settling the dine-in bill for cash, with nothing typed,
// clears only that bill's rows.
TEST_P(WholeBillAdjustmentsTest, the_settlement_clears_the_journal_of_its_bill_only)
{
    for (const CheckoutKind kind : {CheckoutKind::DineIn, CheckoutKind::FastFood}) {
        line(kind, "D1").priced(50_yuan).insert(db());
        WholeBillAdjustments(billOf(kind), rights()).reduce(db(), QStringLiteral("5"));
    }
    SettlementSettings settings;
    settings.printSlip = false;
    settings.cashierNo = QStringLiteral("0009");
    settings.machineNo = QStringLiteral("01");
    const SettlementResult r = CheckoutSettlement(billOf(CheckoutKind::DineIn), settings)
                                   .settle(QStringLiteral("现金"), QString());
    ASSERT_TRUE(r.settled()) << r.refusal.toStdString();
    // 50 less the reduction of 5.
    EXPECT_EQ(r.due, 45_yuan);
    EXPECT_EQ(
        db().scalar(QStringLiteral("select count(*) from jztz where OddNumbers=?"), {dineInBill})
            .toInt(),
        0);
    EXPECT_EQ(
        db().scalar(QStringLiteral("select count(*) from jztz where OddNumbers=?"), {fastFoodBill})
            .toInt(),
        1);
}

// shareOf returns amount × part / whole, rounded half away from zero to the cent.
TEST(WholeBillShares, a_share_is_rounded_half_away_from_zero_to_the_cent)
{
    const struct
    {
        Money amount, part, whole, share;
    } cases[] = {
        {10_yuan, 20_yuan, 60_yuan, 3.33_yuan},
        {10_yuan, 30_yuan, 60_yuan, 5_yuan},
        {1_yuan, 1_yuan, 8_yuan, 0.13_yuan}, // 0.125
        {-1_yuan, 1_yuan, 8_yuan, -0.13_yuan},
        {1_yuan, -1_yuan, 8_yuan, -0.13_yuan},
        {999999_yuan, 999999_yuan, 1999998_yuan, 499999.5_yuan}, // beyond 64 bits
        {10_yuan, 5_yuan, 0_yuan, 0_yuan},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WholeBillAdjustments::shareOf(c.amount, c.part, c.whole), c.share)
            << c.amount << " " << c.part << " " << c.whole;
}

// Runs every WholeBillAdjustmentsTest once per engine. The plain TEST above runs once.
INSTANTIATE_TEST_SUITE_P(Engines, WholeBillAdjustmentsTest, ::testing::ValuesIn(testEngines()),
                         engineName);

} // namespace
