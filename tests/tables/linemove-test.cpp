// Moving one sent line to the open bill of another desk.
#include "billlinestest.h"

#include <tests/support/meanwhile.h>

#include <frontdesk/foundation/untDataBase.h>
#include <frontdesk/tables/linemove.h>
#include <frontdesk/tables/salelines.h>

#include <common/printtasksql.h>
#include <platform/db/dbtransaction.h>
#include <platform/db/storageerror.h>

#include <thread>

namespace {

// Adds an open target desk 0004 and a slip printer for the source desk to the BillLinesTest data,
// with source and target helpers shared by the tests below.
class LineMoveTest : public BillLinesTest
{
protected:
    void SetUp() override
    {
        BillLinesTest::SetUp();
        // Stops before inserting when the base setup skipped this engine or failed.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Desk 0004 open with bill 00041; desk 0001 prints its move slips at the front desk.
        db().exec(QStringLiteral(
            "insert into zzgl (SerialNumber, DeskName, Flag, Status, OddNumbers, GuestNumber, "
            "StartTime, ServicerNo, ServicerName, GuestInfo, WaterNo, Conflict) values ('0004', "
            "'A4', 1, '占用', '00041', 3, '2024-05-02 11:30:00', '0009', '小李', '生日', 1, 0)"));
        // This zzdyj row sends the move slip to printer 收银, which the slip check in the logging
        // test looks for.
        db().exec(QStringLiteral("insert into zzdyj (DeskNo, Bill, Printer, width) values "
                                 "('0001', '换并台', '收银', '80')"));
    }

    // The source is this desk, named A1, with its bill; every move below starts from it.
    MoveSource source() const { return {desk, QStringLiteral("A1"), bill}; }
    QString refusalFor(const QString &typed) const
    {
        // Only the refusal is kept; an empty string means the typed desk is a valid target.
        return LineMove::checkTarget(db(), desk, typed).refusal;
    }
};

// Refusals come in order: blank input gives noDesk; non-numbers, over-long and unknown numbers
// give noSuchDesk; a number is padded to four digits before the own-desk test, so 1 and 0001 both
// give sameDesk and 04 finds 0004. Desks 2 and 3 are refused on their state, while lookUp still
// captions desk 2 as desk|name.
TEST_P(LineMoveTest, a_target_is_refused_in_order_and_found_otherwise)
{
    const struct
    {
        const char *typed;
        QString refusal;
    } cases[] = {
        {"", LineMoveText::noDesk},         {"  ", LineMoveText::noDesk},
        {"1.2", LineMoveText::noSuchDesk},  {"12345", LineMoveText::noSuchDesk},
        {"1", LineMoveText::sameDesk},      {"0001", LineMoveText::sameDesk},
        {"9999", LineMoveText::noSuchDesk}, {"2", LineMoveText::notOpen},
        {"3", LineMoveText::held},          {"4", QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(refusalFor(QLatin1String(c.typed)), c.refusal) << c.typed;
    const MoveTarget found = LineMove::checkTarget(db(), desk, QStringLiteral("04"));
    EXPECT_EQ(found.desk, QStringLiteral("0004"));
    EXPECT_EQ(found.caption, QStringLiteral("0004|A4"));
    EXPECT_EQ(LineMove::lookUp(db(), QStringLiteral("2")).caption, QStringLiteral("0002|A2"));
    // Held by this till counts too: its screen may be open here.
    db().exec(QStringLiteral("update zzgl set Conflict=1 where SerialNumber='0004'"));
    EXPECT_EQ(refusalFor(QStringLiteral("4")), LineMoveText::held);
}

// A fully returned line gives returnLine, one with 1 of 2 returned gives partlyReturned, and once
// the bill has any unsent line even the plain sent line gives unsentFirst, with move refusing the
// same way and writing nothing.
TEST_P(LineMoveTest, only_a_sent_line_not_returned_of_a_bill_without_unsent_lines_moves)
{
    const qint64 sent = line(QStringLiteral("D01"), 10_yuan, 1, true).insert(db());
    const qint64 back
        = line(QStringLiteral("D01"), 10_yuan, 1, true).returned(10_yuan, 1).insert(db());
    const qint64 partly = line(QStringLiteral("D02"), 12_yuan, 2, true).set("bf1", 1).insert(db());
    EXPECT_EQ(LineMove::checkLine(db(), source(), sent), QString());
    EXPECT_EQ(LineMove::checkLine(db(), source(), back), LineMoveText::returnLine);
    EXPECT_EQ(LineMove::checkLine(db(), source(), partly), LineMoveText::partlyReturned);
    line(QStringLiteral("D03"), 2_yuan, 1, false).insert(db());
    EXPECT_EQ(LineMove::checkLine(db(), source(), sent), LineMoveText::unsentFirst);
    const QString before = bills();
    EXPECT_EQ(LineMove::move(db(), source(), sent, QStringLiteral("0004")),
              LineMoveText::unsentFirst);
    EXPECT_EQ(bills(), before);
}

TEST_P(LineMoveTest, the_line_takes_the_target_bill_and_the_move_is_logged_and_slipped)
{
    const qint64 zj = line(QStringLiteral("D01"), 28_yuan, 2, true)
                          .set("ProductName", QStringLiteral("宫保鸡丁"))
                          .set("ServicerNo", QStringLiteral("0005"))
                          .insert(db());
    // Columns the move must leave alone, read in this order by keptColumns before and after.
    const QString kept = QStringLiteral("ProductNo, Number, Money, PaidIn, ServicerNo, "
                                        "OrderName, IsOrder, bz9, bs2");
    const auto keptColumns = [&] {
        QStringList values;
        for (const QString &c : kept.split(QStringLiteral(", ")))
            values << value(zj, c).toString();
        return values;
    };
    const QStringList unchanged = keptColumns();

    ASSERT_EQ(LineMove::move(db(), source(), zj, QStringLiteral("0004")), QString());

    // The line takes over the target desk's bill, water number, start time, desk and guest details
    // from its zzgl row.
    const struct
    {
        const char *column;
        QString expected;
    } moved[] = {
        {"OddNumbers", QStringLiteral("00041")},
        {"WaterNo", QStringLiteral("1")},
        {"StartTime", QStringLiteral("2024-05-02 11:30:00")},
        {"SerialNumber", QStringLiteral("0004")},
        {"DeskName", QStringLiteral("A4")},
        {"GuestNumber", QStringLiteral("3")},
        {"GuestInfo", QStringLiteral("生日")},
    };
    for (const auto &c : moved)
        EXPECT_EQ(value(zj, QLatin1String(c.column)).toString(), c.expected) << c.column;
    EXPECT_EQ(keptColumns(), unchanged);
    // No line is left on the source bill.
    EXPECT_EQ(count(QStringLiteral("OddNumbers=?"), {bill}), 0);

    QSqlQuery log(db().sql());
    db().run(log,
             QStringLiteral("select zj, Operation, OlddeskNo, OlddeskName, OldOddNumbers, "
                            "GuestNumber, Servicer, NewdeskNo, NewOddNumbers, ProductName, "
                            "Number, Money, MachineNo from zzczjl"),
             {});
    ASSERT_TRUE(log.next());
    const qint64 logKey = log.value(0).toLongLong();
    // Logged with the source desk, name and bill, then the target's guest number, its servicer
    // 0009|小李 rather than the line's 0005, and the target desk and bill.
    const QStringList logged {QStringLiteral("单品转台"), desk,
                              QStringLiteral("A1"),       bill,
                              QStringLiteral("3"),        QStringLiteral("0009|小李"),
                              QStringLiteral("0004"),     QStringLiteral("00041"),
                              QStringLiteral("宫保鸡丁")};
    for (int i = 0; i < logged.size(); ++i)
        EXPECT_EQ(log.value(i + 1).toString(), logged[i]) << i;
    // Number is 2 and Money 28 × 2 = 56, from the line as it was.
    EXPECT_EQ(log.value(10).toDouble(), 2);
    EXPECT_EQ(Money::fromVariant(log.value(11)), 56_yuan);
    EXPECT_EQ(log.value(12).toString(), QStringLiteral("001"));
    EXPECT_FALSE(log.next());
    // Releases the query before the following statements reuse the connection.
    log.finish();

    // Exactly one slip task goes to 收银 under the source bill, found by the text PrintTaskSql
    // builds from the log key.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from dyrw where PrintType='单品转台' "
                                         "and Printer='收银' and OddNumbers=? and Search1=?"),
                          {bill, PrintTaskSql::text(PrintTaskSql::Shape::DeskMoveLog, {logKey})})
                  .toInt(),
              1);
    // The target was held for the move only; the source stays open with an empty bill.
    EXPECT_EQ(
        db().scalar(QStringLiteral("select Conflict from zzgl where SerialNumber='0004'")).toInt(),
        0);
    EXPECT_EQ(
        db().scalar(QStringLiteral("select Flag from zzgl where SerialNumber=?"), {desk}).toInt(),
        1);
}

// The thread locks the target on its own connection and is joined before move, so the lock is in
// place when move checks again and refuses with held.
TEST_P(LineMoveTest, a_target_taken_by_another_till_after_the_check_is_refused)
{
    const qint64 zj = line(QStringLiteral("D01"), 28_yuan, 2, true).insert(db());
    ASSERT_EQ(refusalFor(QStringLiteral("4")), QString());
    // Meanwhile another till opens the target's screen on a connection of its own.
    const DbConfig config = m_database->config();
    std::thread other([config] {
        lockDeskAs(Database::forConfig(config), QStringLiteral("0004"), 9);
        // Closes the connections opened for this config before the thread ends.
        Database::closeConnections(config);
    });
    other.join();
    const QString before = bills();
    EXPECT_EQ(LineMove::move(db(), source(), zj, QStringLiteral("0004")), LineMoveText::held);
    EXPECT_EQ(bills(), before);
}

// Each change makes the target or line invalid after the check: a settled target gives notOpen, a
// checked-out line lineGone and a returned unit partlyReturned; nothing is written, and the rows
// are reset so the next case starts from a movable line.
TEST_P(LineMoveTest, a_target_settled_or_a_line_changed_after_the_check_is_refused)
{
    const qint64 zj = line(QStringLiteral("D01"), 28_yuan, 2, true).insert(db());
    const struct
    {
        const char *change;
        QString refusal;
    } cases[] = {
        {"update zzgl set Flag=4 where SerialNumber='0004'", LineMoveText::notOpen},
        {"update xsmx set Checkout=1", LineAdjustText::lineGone},
        {"update xsmx set bf1=1", LineMoveText::partlyReturned},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.change);
        db().exec(QLatin1String(c.change));
        const QString before = bills();
        EXPECT_EQ(LineMove::move(db(), source(), zj, QStringLiteral("0004")), c.refusal);
        EXPECT_EQ(bills(), before);
        db().exec(QStringLiteral("update zzgl set Flag=1 where SerialNumber='0004'"));
        db().exec(QStringLiteral("update xsmx set Checkout=0, bf1=0"));
    }
}

// Another till settles the target's bill without claiming the desk, the desk row first as the
// settlement does, while the move is half done: one goes first, and no open line is left on a
// bill its desk no longer has open.
TEST_P(LineMoveTest, a_target_settled_without_a_claim_meanwhile_never_gets_an_open_line)
{
    const qint64 zj = line(QStringLiteral("D01"), 28_yuan, 2, true).insert(db());
    std::unique_ptr<Meanwhile> other;
    // The observer is called at named steps inside move; at checked, a settlement of bill 00041
    // starts on a connection of its own while the move goes on.
    LineMove::setStepObserver([&](const char *step) {
        if (QByteArray(step) != "checked")
            return;
        other = std::make_unique<Meanwhile>(m_database->config(), [](Database theirs) {
            DbTransaction tx(theirs);
            // The lines are settled only when this update found the desk still open; with no row
            // changed the transaction is left uncommitted.
            if (theirs.exec(QStringLiteral("update zzgl set Flag=4, Status='结账' where "
                                           "SerialNumber='0004' and OddNumbers='00041' and Flag=1"))
                == 0)
                return;
            theirs.exec(QStringLiteral("update xsmx set Checkout=1 where OddNumbers='00041' and "
                                       "Checkout=0"));
            tx.commit();
        });
    });
    const QString refusal = LineMove::move(db(), source(), zj, QStringLiteral("0004"));
    // Cleared so no later move calls back into this test's locals.
    LineMove::setStepObserver({});
    other.reset();
    // Either the move came first and the line was then settled under 00041, or the settlement did
    // and the move was refused as notOpen with the line left on the source bill; either way the
    // desk ends settled with no open line on 00041.
    EXPECT_TRUE(refusal.isEmpty() || refusal == LineMoveText::notOpen) << refusal.toStdString();
    EXPECT_EQ(
        db().scalar(QStringLiteral("select Flag from zzgl where SerialNumber='0004'")).toInt(), 4);
    EXPECT_EQ(count(QStringLiteral("OddNumbers='00041' and Checkout=0")), 0);
    EXPECT_EQ(
        count(QStringLiteral("zj=? and OddNumbers=?"), {zj, refusal.isEmpty() ? "00041" : bill}),
        1);
}

// failOn makes the insert into dyrw throw StorageError, so move throws and the bills come back as
// they were, although the line had already been moved and logged.
TEST_P(LineMoveTest, a_failure_inside_the_move_leaves_both_bills_as_they_were)
{
    const qint64 zj = line(QStringLiteral("D01"), 28_yuan, 2, true).insert(db());
    // The line is moved and logged before the slip's task fails.
    failOn(QStringLiteral("insert"), QStringLiteral("dyrw"));
    const QString before = bills();
    EXPECT_THROW(LineMove::move(db(), source(), zj, QStringLiteral("0004")), StorageError);
    EXPECT_EQ(bills(), before);
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Engines, LineMoveTest, ::testing::ValuesIn(testEngines()), engineName);
