// Swapping a set meal's content for another dish of its choice group.
#include "billlinestest.h"

#include <frontdesk/tables/salelines.h>
#include <frontdesk/tables/setmealswap.h>

#include <platform/db/query.h>

namespace {

TEST(SetContentMarkTest, a_content_mark_splits_into_set_group_and_the_sets_mark)
{
    // bs1 of a set content holds the set number, the choice group and the header's mark, separated
    // by '|'.
    const std::optional<SetContentMark> m = SetContentMark::parse(QStringLiteral("T01|G2|套1"));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->packageNo, QStringLiteral("T01"));
    EXPECT_EQ(m->foodGroupNo, QStringLiteral("G2"));
    EXPECT_EQ(m->mark, QStringLiteral("套1"));
    EXPECT_FALSE(SetContentMark::parse(QStringLiteral("套1"))); // a header
    EXPECT_FALSE(SetContentMark::parse(QString())); // a single dish
}

class SetMealSwapTest : public BillLinesTest
{
protected:
    // Adds D03 米饭 to group G2 of T01 with SelectedFlag '0', so that G2 offers an alternative and
    // G1 none.
    void SetUp() override
    {
        BillLinesTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Group G2 of T01 offers 米饭 (D03) in place of 拍黄瓜.
        db().exec(QStringLiteral("insert into tcnr (PackageNo, ProductNo, ProductName, Number, "
                                 "Unit, FoodGroupNo, SelectedFlag) values ('T01', 'D03', '米饭', "
                                 "1, '碗', 'G2', '0')"));
    }

    // Runs the choice panel's selection for T01 and the group and returns the first row's key zj,
    // or 0 when the group offers nothing.
    qint64 alternative(const QString &group)
    {
        const PanelSelection s = SetMealSwap::alternatives(QStringLiteral("T01"), group);
        Query q(db());
        q.setSql(s.sql, s.values);
        q.open();
        return q.isEmpty() ? 0 : q.value(QStringLiteral("zj")).toLongLong();
    }
};

TEST_P(SetMealSwapTest, the_content_takes_the_alternative_times_the_sets_and_keeps_its_money)
{
    // Two sets under the fixture's mark at 60; the content D02 in G2 has 4 units, 2 per set.
    const qint64 header = setHeader(bill, 60_yuan, 2, false);
    const qint64 content = setContent(bill, QStringLiteral("D02"), QStringLiteral("G2"), 4, false);
    // A copied bill's header with the same mark counts no sets of this bill.
    setHeader(QStringLiteral("00021"), 60_yuan, 5, false);
    // setNumber must read 2 and ignore the 5 sets of the copied bill.
    const double sets = SetMealSwap::setNumber(db(), bill, mark);
    EXPECT_EQ(sets, 2);
    // Snapshot of the header row, compared after the swap to show the header is untouched.
    const QString kept = snapshot({QStringLiteral("xsmx: where zj=%1").arg(header)});

    // An empty string means the swap was made. The alternative has Number 1 in tcnr, so the
    // content gets 1 × 2 sets = 2 units in place of its 4.
    ASSERT_EQ(SetMealSwap::swap(db(), bill, content, alternative(QStringLiteral("G2")), sets),
              QString());
    const struct
    {
        const char *column;
        QString expected;
    } columns[] = {
        {"ProductNo", QStringLiteral("D03")},
        {"ProductName", QStringLiteral("米饭(套)")},
        {"Unit", QStringLiteral("碗")},
        {"Number", QStringLiteral("2")},
        {"bs1", QStringLiteral("T01|G2|") + mark},
    };
    for (const auto &c : columns)
        EXPECT_EQ(value(content, QLatin1String(c.column)).toString(), c.expected) << c.column;
    // The content keeps Money() as its amount; the set's price stays on the header.
    EXPECT_EQ(money(content, QStringLiteral("Money")), Money());
    EXPECT_EQ(snapshot({QStringLiteral("xsmx: where zj=%1").arg(header)}), kept);
}

TEST_P(SetMealSwapTest, a_group_without_alternatives_or_a_foreign_choice_changes_nothing)
{
    setHeader(bill, 60_yuan, 1, false);
    const qint64 content = setContent(bill, QStringLiteral("D01"), QStringLiteral("G1"), 1, false);
    EXPECT_EQ(alternative(QStringLiteral("G1")), 0);
    // Snapshot of all bills before the refused swaps, checked to be unchanged at the end.
    const QString before = bills();
    // G2's alternative is no choice for a G1 line, and a line outside the bill is no line.
    EXPECT_EQ(SetMealSwap::swap(db(), bill, content, alternative(QStringLiteral("G2")), 1),
              LineAdjustText::lineGone);
    EXPECT_EQ(SetMealSwap::swap(db(), QStringLiteral("00021"), content,
                                alternative(QStringLiteral("G2")), 1),
              LineAdjustText::lineGone);
    // Moves the alternative into G1 so the last choice fits the line; with 0 sets the swap is
    // still refused.
    db().exec(QStringLiteral("update tcnr set FoodGroupNo='G1' where SelectedFlag='0'"));
    EXPECT_EQ(SetMealSwap::swap(db(), bill, content, alternative(QStringLiteral("G1")), 0),
              LineAdjustText::lineGone); // no sets
    EXPECT_EQ(bills(), before);
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Engines, SetMealSwapTest, ::testing::ValuesIn(testEngines()), engineName);
