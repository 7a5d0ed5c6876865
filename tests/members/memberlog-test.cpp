/*
 * Checks how member operations become rows of the log table czjl. rechargeLogEntries decides from
 * the amounts and the gift choice whether a recharge row, a gift row, both or neither are made,
 * chaining before and after balances from the old balance. appendMemberLog writes the entries at a
 * fixed time and returns their keys in ascending order. The rows vanish with a transaction that is
 * never committed. The member table hy also accepts a row given by position.
 */
#include <tests/support/testdatabase.h>

#include <frontdesk/members/memberlog.h>

#include <common/GlobalVal.h>
#include <platform/db/dbtransaction.h>
#include <platform/db/storageerror.h>

#include <QSqlQuery>

namespace {

using namespace MoneyLiterals;

// A fixed time, so the date and time columns can be compared exactly.
const QDateTime kAt(QDate(2024, 3, 5), QTime(9, 8, 7));
const RechargeMember kMember {"C0001", "V0001", "王小明", "金卡"};

class MemberLogTest : public DbTest
{
protected:
    // The machine number and operator are globals the log rows read, so they are set before each
    // test.
    void SetUp() override
    {
        DbTest::SetUp();
        GstrMachineNo = QStringLiteral("003");
        GstrOperatePerson = QStringLiteral("admin");
    }

    // Each row of czjl by key, as text, in column order after the key.
    QList<QStringList> logRows()
    {
        Database d = db();
        QSqlQuery q(d.sql());
        d.run(q, QStringLiteral("select * from czjl order by zj"), {});
        QList<QStringList> rows;
        while (q.next()) {
            QStringList row;
            for (int i = 1; i < 22; ++i)
                row << (q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString());
            rows << row;
        }
        return rows;
    }
};

// Old balance 50, recharge 100 and gift 20: the recharge row goes 50 to 150, and the gift row
// continues from 150 to 170.
TEST_P(MemberLogTest, recharge_with_gift_logs_both_rows_on_from_the_old_balance)
{
    const QVector<qint64> keys
        = appendMemberLog(db(), rechargeLogEntries(kMember, 50_yuan, 100_yuan, true, 20_yuan), kAt);
    ASSERT_EQ(keys.size(), 2);
    EXPECT_LT(keys[0], keys[1]);

    const QList<QStringList> rows = logRows();
    ASSERT_EQ(rows.size(), 2);
    const QStringList recharge = rows[0];
    EXPECT_EQ(recharge.mid(0, 4), (QStringList {"C0001", "V0001", "王小明", "充值"}));
    EXPECT_EQ(Money::fromVariant(recharge[4]), 100_yuan);
    EXPECT_EQ(recharge.mid(5, 7),
              (QStringList {"2024-03-05", "09:08:07", "", "", "", "admin", "金卡"}));
    EXPECT_EQ(Money::fromVariant(recharge[12]), 0_yuan);
    EXPECT_EQ(recharge[13].toDouble(), 0);
    EXPECT_EQ(Money::fromVariant(recharge[14]), 50_yuan);
    EXPECT_EQ(Money::fromVariant(recharge[15]), 150_yuan);
    EXPECT_EQ(recharge.mid(16), (QStringList {"", "", "003", "", "现金"}));

    const QStringList gift = rows[1];
    EXPECT_EQ(gift[3], "赠送");
    EXPECT_EQ(Money::fromVariant(gift[4]), 20_yuan);
    EXPECT_EQ(Money::fromVariant(gift[14]), 150_yuan);
    EXPECT_EQ(Money::fromVariant(gift[15]), 170_yuan);
    EXPECT_EQ(gift[20], "赠送");
}

// A gift row appears only when the gift is chosen and non-zero, and a recharge row only when its
// amount is non-zero. A gift alone goes from 50 to 70.
TEST_P(MemberLogTest, recharge_rows_follow_the_amounts_and_the_gift_choice)
{
    struct Case
    {
        const char *name;
        Money recharge;
        bool giftChosen;
        Money gift;
        QStringList operates;
    };
    const Case cases[] = {
        {"recharge only", 100_yuan, false, 0_yuan, {"充值"}},
        {"gift only", 0_yuan, true, 20_yuan, {"赠送"}},
        {"gift typed but not chosen", 100_yuan, false, 20_yuan, {"充值"}},
        {"gift chosen as 0", 100_yuan, true, 0_yuan, {"充值"}},
        {"nothing", 0_yuan, true, 0_yuan, {}},
    };
    for (const Case &c : cases) {
        QStringList operates;
        for (const MemberLogEntry &e :
             rechargeLogEntries(kMember, 50_yuan, c.recharge, c.giftChosen, c.gift))
            operates << e.operate;
        EXPECT_EQ(operates, c.operates) << c.name;
    }
    const QVector<MemberLogEntry> giftOnly
        = rechargeLogEntries(kMember, 50_yuan, 0_yuan, true, 20_yuan);
    EXPECT_EQ(giftOnly[0].beforeMoney, 50_yuan);
    EXPECT_EQ(giftOnly[0].afterMoney, 70_yuan);
}

// An entry built by hand leaves the last three columns NULL, machine number included, although the
// global machine number is set.
TEST_P(MemberLogTest, a_row_without_machine_stops_after_the_salesman)
{
    MemberLogEntry change;
    change.cardNo = QStringLiteral("C0009");
    change.vipNo = QStringLiteral("V0001");
    change.operate = QStringLiteral("换卡");
    change.newCardNo = QStringLiteral("C0009");
    change.beforeMoney = change.afterMoney = 12.5_yuan;
    appendMemberLog(db(), {change}, kAt);

    const QStringList row = logRows().value(0);
    EXPECT_EQ(row[7], "C0009");
    EXPECT_EQ(Money::fromVariant(row[15]), 12.5_yuan);
    EXPECT_EQ(row.mid(18), (QStringList {"<null>", "<null>", "<null>"}));
}

// The rows are rolled back when the uncommitted transaction leaves scope.
TEST_P(MemberLogTest, rows_appended_inside_a_failed_change_are_all_gone)
{
    {
        DbTransaction outer(db());
        appendMemberLog(db(), rechargeLogEntries(kMember, 50_yuan, 100_yuan, true, 20_yuan), kAt);
        // outer is never committed: the caller's change failed after the log rows.
    }
    EXPECT_TRUE(logRows().isEmpty());
}

// The card row is padded to the table's 33 columns. The create is a no-op because hy already
// exists, and the insert by two named columns adds a second row.
TEST_P(MemberLogTest, member_cards_take_a_row_by_position_and_the_two_column_reads)
{
    QVariantList card = {"0008", "C8", "?", "男", 0.0, 0, 0, 0, "", "金卡"};
    while (card.size() < 33)
        card << QString();
    db().insertByPosition(QStringLiteral("hy"), card);
    EXPECT_EQ(db().tableColumns(QStringLiteral("hy")).size(), 33);
    // The form that prints slips reads members by these two columns only.
    db().exec(QStringLiteral("create table if not exists hy (SerialNumber varchar(40), "
                             "CardNo varchar(40))"));
    db().exec(QStringLiteral("insert into hy (SerialNumber, CardNo) values (?, ?)"),
              {"M001", "C9001"});
    EXPECT_EQ(db().scalar(QStringLiteral("select CardNo from hy where SerialNumber=?"), {"0008"})
                  .toString(),
              "C8");
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from hy")).toInt(), 2);
}

INSTANTIATE_TEST_SUITE_P(Engines, MemberLogTest, ::testing::ValuesIn(testEngines()), engineName);

} // namespace
