/*
 * Checks how MemberRecord::fromReplyRow reads one cloud member row, a JSON array of kFieldCount
 * values with some numbers sent as texts, into typed fields. It also checks how the reader refuses
 * rows it cannot read, with an error that names the position, and how applyToGlobals then copies a
 * record into the member globals. The fixture resets the globals before and after every test.
 */
#include <frontdesk/members/memberrecord.h>

#include <common/GlobalVal.h>

#include <gtest/gtest.h>

#include <QJsonArray>

namespace {

using namespace MoneyLiterals;

// A member row as the cloud sends it, numbers partly as texts.
QJsonArray memberRow()
{
    // Every position starts as the text t<i>, so a text field read from position i shows up as
    // t<i> in the expectations, for example cardNo as t1 and typeName as t9. The assignments below
    // then put numbers, number texts, an empty text and a null at chosen positions.
    QJsonArray row;
    for (int i = 0; i < MemberRecord::kFieldCount; ++i)
        row.append(QStringLiteral("t%1").arg(i));
    // Padded with spaces so the trimming shows: the record must hold V0009.
    row[0] = QStringLiteral(" V0009 ");
    row[2] = QStringLiteral("王小明");
    row[4] = QStringLiteral("12.5");
    row[5] = 120;
    row[6] = 10;
    row[7] = QStringLiteral("1");
    row[8] = QStringLiteral("654321");
    row[12] = 0.9;
    row[14] = QStringLiteral("");
    row[16] = 3.7;
    // A null at the position the refusal test names for valid; the record reads it as 0.
    row[17] = QJsonValue::Null;
    return row;
}

class MemberRecordTest : public ::testing::Test
{
protected:
    // Both hooks reset the globals, so values that applyToGlobals writes in one test never reach
    // the next, and each test starts from the same state.
    void SetUp() override { ResetGlobalVal(); }
    void TearDown() override { ResetGlobalVal(); }
};

TEST_F(MemberRecordTest, reads_texts_trimmed_and_numbers_from_numbers_or_texts)
{
    QString error;
    const auto r = MemberRecord::fromReplyRow(memberRow(), &error);
    // The error text is printed only when reading fails, to show why.
    ASSERT_TRUE(r) << error.toStdString();
    EXPECT_EQ(r->vipNo, "V0009");
    EXPECT_EQ(r->cardNo, "t1");
    EXPECT_EQ(r->name, "王小明");
    EXPECT_EQ(r->surplusMoney, 12.5_yuan);
    EXPECT_DOUBLE_EQ(r->surplusCredists, 120);
    EXPECT_EQ(r->limitTime, 10);
    EXPECT_EQ(r->passwordLimit, 1);
    EXPECT_EQ(r->cardPassword, "654321");
    EXPECT_EQ(r->typeName, "t9");
    EXPECT_DOUBLE_EQ(r->discountRate, 0.9);
    EXPECT_DOUBLE_EQ(r->creditsRate, 0);
    EXPECT_EQ(r->useTime, 3);
    EXPECT_EQ(r->valid, 0);
    EXPECT_EQ(r->state, "t18");
    EXPECT_EQ(r->remark, "t33");
    EXPECT_EQ(r->field34, "t34");
}

TEST_F(MemberRecordTest, refuses_rows_it_cannot_read_without_quoting_the_password)
{
    struct Case
    {
        const char *name;
        QJsonValue row;
        const char *errorPart;
    };
    // One value short of kFieldCount; the error must quote the count it received, 34.
    QJsonArray shortRow = memberRow();
    shortRow.removeLast();
    QJsonArray textBalance = memberRow();
    textBalance[4] = QStringLiteral("十二");
    QJsonArray boolPoints = memberRow();
    boolPoints[5] = true;
    QJsonArray textValid = memberRow();
    textValid[17] = QStringLiteral("yes");
    // One cent past the outside limit, once as a number and once as a negative text. The boundary
    // test below shows that -99999999.99 is still taken, so 100000000 is the first size refused
    // either way.
    QJsonArray hugeBalance = memberRow();
    hugeBalance[4] = 100000000;
    QJsonArray hugeBalanceText = memberRow();
    hugeBalanceText[4] = QStringLiteral("-100000000.00");
    QJsonArray endlessBalance = memberRow();
    endlessBalance[4] = QStringLiteral("inf");
    // Points have the same limit as the balance: 1e15 and -1e9 both lie outside ±99999999.99.
    QJsonArray hugePoints = memberRow();
    hugePoints[5] = 1e15;
    QJsonArray hugePointsText = memberRow();
    hugePointsText[5] = QStringLiteral("-1e9");
    const Case cases[] = {
        {"no array", QJsonValue(QStringLiteral("V0009")), "no array"},
        {"34 values", shortRow, "34 values"},
        {"balance in words", textBalance, "position 4"},
        {"points true", boolPoints, "position 5"},
        {"valid as a word", textValid, "position 17"},
        {"balance beyond any till", hugeBalance, "position 4"},
        {"balance beyond any till as text", hugeBalanceText, "position 4"},
        {"balance endless", endlessBalance, "position 4"},
        {"points beyond any till", hugePoints, "position 5"},
        {"points beyond any till as text", hugePointsText, "position 5"},
    };
    // Every case must fail and name its position or reason. Its error must also never repeat
    // 654321, the card password that memberRow puts at position 8 and reading copies into
    // cardPassword.
    for (const Case &c : cases) {
        QString error;
        EXPECT_FALSE(MemberRecord::fromReplyRow(c.row, &error)) << c.name;
        EXPECT_TRUE(error.contains(QLatin1String(c.errorPart)))
            << c.name << ": " << error.toStdString();
        EXPECT_FALSE(error.contains(QLatin1String("654321"))) << c.name;
    }
}

TEST_F(MemberRecordTest, takes_a_balance_and_points_up_to_the_outside_limit)
{
    // Exactly the outside limit is still accepted: negative for the balance given as text,
    // positive for the points given as a number.
    QJsonArray row = memberRow();
    row[4] = QStringLiteral("-99999999.99");
    row[5] = 99999999.99;
    const auto r = MemberRecord::fromReplyRow(row);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->surplusMoney, -Money::outsideLimit());
    EXPECT_DOUBLE_EQ(r->surplusCredists, 99999999.99);
}

TEST_F(MemberRecordTest, fills_the_member_globals_and_keeps_the_cashier_password)
{
    // applyToGlobals without an argument must leave these two as they were; only
    // Names::NameAndHolder also writes the member name into GstrVipHolderName.
    GstrPassword = QStringLiteral("cashier");
    GstrVipHolderName = QStringLiteral("earlier");
    const auto r = MemberRecord::fromReplyRow(memberRow());
    ASSERT_TRUE(r);

    r->applyToGlobals();
    EXPECT_EQ(GstrVipNo, "V0009");
    EXPECT_EQ(GstrVipName, "王小明");
    EXPECT_EQ(GdouVipSurplusMoney, 12.5_yuan);
    EXPECT_EQ(GintVipPasswordLimit, 1);
    EXPECT_EQ(GstrVipCardPassword, "654321");
    EXPECT_EQ(GstrVipTypeName, "t9");
    EXPECT_EQ(GstrVipField34, "t34");
    EXPECT_EQ(GstrPassword, "cashier");
    EXPECT_EQ(GstrVipHolderName, "earlier");

    r->applyToGlobals(MemberRecord::Names::NameAndHolder);
    EXPECT_EQ(GstrVipHolderName, "王小明");
}

} // namespace
