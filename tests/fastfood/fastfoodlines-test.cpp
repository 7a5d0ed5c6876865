// Line operations of the fast-food bill: marks with set-meal groups, "全选"/"反选", "删除", the
// line "单品优惠" acts on, taking a gift back and the set-meal swap.
#include "takeawaytest.h"

#include <frontdesk/checkout/lineadjustments.h>
#include <frontdesk/fastfood/fastfoodlines.h>
#include <frontdesk/fastfood/fastfoodordering.h>
#include <frontdesk/tables/linepricing.h>
#include <frontdesk/tables/salelines.h>

using namespace MoneyLiterals;

namespace {

// Fixture over TakeAwayTest that gives each test a bill of six lines and keeps the keys (zj) of
// four of them, so a test can toggle or read a line by the name key() takes. The digit strings the
// tests compare read the lines in bill order: D01, the set meal's header, its three contents, D02.
class FastFoodLinesTest : public TakeAwayTest
{
protected:
    // The bill: D01, set meal T01 (header and three contents), D02.
    void SetUp() override
    {
        // A skipped engine or a fatal failure in the base set-up ends the set-up here, before any
        // line is added.
        TakeAwayTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        dish = addDish("D01").lines.at(0);
        // The add returns its lines header first, so at(0) is the header and at(2) is the second
        // of the three contents, the one the swap test reads as group G2.
        const FastFoodAddOutcome set = FastFoodOrdering::addSetMeal(db(), request(), "T01");
        header = set.lines.at(0);
        content = set.lines.at(2);
        other = addDish("D02").lines.at(0);
    }

    // One IsSelected digit per line, joined with no separator: after marking only the set meal
    // this reads "011110".
    QString marks() { return lines({QStringLiteral("IsSelected")}).join(QString()); }

    /** The key of a line by its name in this fixture. */
    qint64 key(const char *line) const
    {
        // Any name other than "dish", "header" or "content" falls through to the D02 line, so
        // "other" needs no test of its own.
        const QString name = QString::fromLatin1(line);
        return name == QLatin1String("dish")   ? dish
            : name == QLatin1String("header")  ? header
            : name == QLatin1String("content") ? content
                                               : other;
    }

    // Zero until SetUp stores the keys of the lines it added.
    qint64 dish = 0;
    qint64 header = 0;
    qint64 content = 0;
    qint64 other = 0;
};

// Marking treats the set meal as one unit. A toggle on the header flips the header and its three
// contents together. A toggle on a content is refused with contentNotAlone, and every mark stays
// as it was.
TEST_P(FastFoodLinesTest, a_set_meal_is_marked_as_a_whole_and_its_contents_never_alone)
{
    struct Step
    {
        const char *name;
        const char *line;
        QString refusal;
        const char *marks; // D01, header, 3 contents, D02
    };
    // The steps share one bill, and each starts from the marks the one before left. For example,
    // the header's second toggle turns "111110" into "100000": the whole set meal is unmarked
    // while D01 stays marked.
    const Step steps[] = {
        {"the header", "header", QString(), "011110"},
        {"a dish", "dish", QString(), "111110"},
        {"a content", "content", FastFoodLineText::contentNotAlone, "111110"},
        {"the header again", "header", QString(), "100000"},
        {"the dish again", "dish", QString(), "000000"},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        // An empty refusal means the toggle was accepted.
        EXPECT_EQ(FastFoodLines::toggleSelection(db(), m_bill.oddNumbers, key(s.line)), s.refusal);
        EXPECT_EQ(marks(), QString::fromUtf8(s.marks));
    }
}

// A settled line of the same bill is added unmarked. Marking all and unmarking all must each
// report the six open lines and must leave that line's IsSelected at 0, which the count over
// Checkout=1 rows confirms.
TEST_P(FastFoodLinesTest, select_all_and_invert_touch_the_open_lines_only)
{
    fastFoodLine(m_bill.oddNumbers, 5).settled().set(QStringLiteral("IsSelected"), 0).insert(db());
    EXPECT_EQ(FastFoodLines::selectAll(db(), m_bill.oddNumbers, true), 6);
    EXPECT_EQ(marks(), QStringLiteral("111111"));
    EXPECT_EQ(FastFoodLines::selectAll(db(), m_bill.oddNumbers, false), 6);
    EXPECT_EQ(marks(), QStringLiteral("000000"));
    EXPECT_EQ(count(QStringLiteral("select IsSelected from xsmx where Checkout=1")), 0);
}

// Deleting needs a mark: with none, the refusal is chooseDishes. Marking the header marks four
// lines, so four are deleted and the bill total falls by 35 yuan, the set meal's price, leaving
// D01 and D02.
TEST_P(FastFoodLinesTest, delete_takes_the_marked_lines_and_refuses_without_marks_or_on_a_held_sale)
{
    EXPECT_EQ(FastFoodLines::deleteRefusal(db(), m_bill.oddNumbers),
              FastFoodLineText::chooseDishes);

    FastFoodLines::toggleSelection(db(), m_bill.oddNumbers, header);
    ASSERT_EQ(FastFoodLines::deleteRefusal(db(), m_bill.oddNumbers), QString());
    const Money before = ReadBillTotals(db(), m_bill.oddNumbers).Money;
    EXPECT_EQ(FastFoodLines::deleteSelected(db(), m_bill.oddNumbers), 4);
    EXPECT_EQ(lines({QStringLiteral("ProductNo")}), (QStringList {"D01", "D02"}));
    EXPECT_EQ(before - ReadBillTotals(db(), m_bill.oddNumbers).Money, 35_yuan);

    // Puts D02 on hold (bs3 "挂账") and marks it. The refusal becomes heldNotCleared even though a
    // marked line exists.
    db().exec(QStringLiteral("update xsmx set bs3=?, IsSelected=1 where zj=?"),
              {QStringLiteral("挂账"), other});
    EXPECT_EQ(FastFoodLines::deleteRefusal(db(), m_bill.oddNumbers),
              FastFoodLineText::heldNotCleared);
}

// The line adjustment acts only when exactly one line is marked. A marked set meal counts as one
// line, its header, although four lines carry a mark. A marked return line (Flag 退菜) does not
// count, so a return alone is refused and a return beside one dish gives the dish.
TEST_P(FastFoodLinesTest, the_line_adjustment_takes_exactly_one_marked_line)
{
    struct Case
    {
        const char *name;
        QVector<const char *> marked;
        const char *returnedToo; // a marked return line besides
        const char *chosen; // nullptr: refused
    };
    const Case cases[] = {
        {"none", {}, nullptr, nullptr},
        {"one dish", {"dish"}, nullptr, "dish"},
        {"two dishes", {"dish", "other"}, nullptr, nullptr},
        {"a set meal: its header", {"header"}, nullptr, "header"},
        {"a returned line only", {}, "D03", nullptr},
        {"a dish and a returned line", {"other"}, "D03", "other"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case first clears the previous case's return line and all marks, so a case sees
        // only what it marks itself.
        db().exec(QStringLiteral("delete from xsmx where Flag=?"), {QStringLiteral("退菜")});
        FastFoodLines::selectAll(db(), m_bill.oddNumbers, false);
        for (const char *line : c.marked)
            FastFoodLines::toggleSelection(db(), m_bill.oddNumbers, key(line));
        if (c.returnedToo) {
            // A return-mode add of D03 makes a line of its own, which is then marked.
            const qint64 zj
                = addDish(QString::fromUtf8(c.returnedToo), QStringLiteral("退菜")).lines.at(0);
            FastFoodLines::toggleSelection(db(), m_bill.oddNumbers, zj);
        }
        const AdjustableLine line = FastFoodLines::adjustableLine(db(), m_bill.oddNumbers);
        if (!c.chosen) {
            EXPECT_EQ(line.refusal, FastFoodLineText::chooseOne);
            continue;
        }
        ASSERT_TRUE(line.ok());
        EXPECT_EQ(line.zj, key(c.chosen));
        // No line here is a gift, so gift stays false in every accepted case.
        EXPECT_FALSE(line.gift);
    }
}

// The dish is turned into a gift through its fields: Flag 赠送, the whole Money taken off through
// DiscountYHMoney, and PaidIn 0. Taking the gift back restores Flag 点菜, DiscountYHMoney 0 and
// PaidIn 28. It removes "(赠)" only where it ends the name.
TEST_P(FastFoodLinesTest, a_gift_taken_back_pays_again_and_loses_its_mark)
{
    struct Case
    {
        const char *name;
        const char *productName;
        const char *nameAfter;
    };
    const Case cases[] = {
        {"the mark at the end", "宫保鸡丁(赠)", "宫保鸡丁"},
        {"no mark at the end", "宫保鸡丁(赠)加辣", "宫保鸡丁(赠)加辣"},
    };
    // Both cases rewrite the same D01 line, so the second starts from the line the first one
    // restored.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        db().exec(QStringLiteral("update xsmx set ProductName=?, Flag=?, DiscountYHMoney=Money, "
                                 "PaidIn=0, IsSelected=1 where zj=?"),
                  {QString::fromUtf8(c.productName), QStringLiteral("赠送"), dish});
        const AdjustableLine line = FastFoodLines::adjustableLine(db(), m_bill.oddNumbers);
        ASSERT_TRUE(line.ok());
        EXPECT_TRUE(line.gift);
        EXPECT_EQ(LinePricing(db(), m_bill.oddNumbers, dish).cancelGift(), QString());
        // value(0) is the D01 line, the first on the bill.
        EXPECT_EQ(lines({QStringLiteral("ProductName"), QStringLiteral("Flag"),
                         QStringLiteral("DiscountYHMoney"), QStringLiteral("PaidIn")})
                      .value(0),
                  QString::fromUtf8(c.nameAfter) + QStringLiteral("|点菜|0|28"));
        // No longer a gift: a second cancel is refused and changes nothing.
        EXPECT_EQ(LinePricing(db(), m_bill.oddNumbers, dish).cancelGift(),
                  LineAdjustmentText::lineGone);
    }
}

// The set-meal count comes from this bill's header alone. Another bill's header with the same bs1
// key and Number 5 is added, yet sets reads 2, the Number given to this bill's header. Only a
// content line gives a valid swap; D01 and the header do not.
TEST_P(FastFoodLinesTest, the_swap_reads_the_set_meal_of_its_own_bill)
{
    db().exec(QStringLiteral("update xsmx set Number=2 where zj=?"), {header});
    // The header's bs1 holds the key its contents share.
    const QString key
        = db().scalar(QStringLiteral("select bs1 from xsmx where zj=?"), {header}).toString();
    // The same key on another bill, with another count.
    fastFoodLine(QStringLiteral("00000016"), 6)
        .set(QStringLiteral("SmallClass"), QStringLiteral("套餐"))
        .set(QStringLiteral("Number"), 5)
        .set(QStringLiteral("bs1"), key)
        .insert(db());
    const SetMealSwapLine swap = FastFoodLines::setMealSwap(db(), m_bill.oddNumbers, content);
    ASSERT_TRUE(swap.valid);
    EXPECT_EQ(swap.packageNo, QStringLiteral("T01"));
    EXPECT_EQ(swap.foodGroupNo, QStringLiteral("G2"));
    EXPECT_EQ(swap.groupKey, key);
    EXPECT_EQ(swap.sets, 2);
    for (qint64 notContent : {dish, header})
        EXPECT_FALSE(FastFoodLines::setMealSwap(db(), m_bill.oddNumbers, notContent).valid);
}

// Runs every test of the fixture once for each engine testEngines() lists, with names from
// engineName.
INSTANTIATE_TEST_SUITE_P(Engines, FastFoodLinesTest, ::testing::ValuesIn(testEngines()),
                         engineName);

} // namespace
