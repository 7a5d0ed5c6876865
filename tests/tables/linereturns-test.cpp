// Returns of sent lines, deletes of unsent ones and the ticks they act on.
#include "billlinestest.h"

#include <frontdesk/tables/linereturns.h>
#include <frontdesk/tables/lineticks.h>
#include <frontdesk/tables/salelines.h>

#include <platform/db/storageerror.h>

namespace {

// Exercises LineReturns, which returns sent lines as new negative return lines, removes unsent
// lines, deletes ticked lines and lists return reasons, together with LineTicks, which manages the
// IsSelected ticks that those deletes act on. A return writes a row flagged as a return with the
// negated quantity and the matching share of Money, discounts and amount off, and adds the
// returned quantity to the source line's bf1 while the source keeps its own money. Sets are
// handled through their header: returning, removing or ticking the header acts on the contents
// that share its mark in the same bill, and never on a copied bill that shares the mark. The
// returnLines() helper collects the return rows in key order so that each new return can be picked
// out. Failure tests compare bills() snapshots and the transaction depth to show that a failed
// call leaves nothing behind.
class LineReturnsTest : public BillLinesTest
{
protected:
    /** The return lines of the bill, in order. */
    QVector<qint64> returnLines(const QString &oddNumbers = bill) const
    {
        QVector<qint64> keys;
        // Ascending zj gives the return rows in the order they were written, so the last element
        // is the newest.
        db().select(QStringLiteral("select zj from xsmx where OddNumbers=? and Flag=? order by zj"),
                    {oddNumbers, QStringLiteral("退菜")}, [&keys](QSqlQuery &q) {
                        while (q.next())
                            keys << q.value(0).toLongLong();
                    });
        return keys;
    }
};

// Worked examples: 3 × 28 gives −84. With a surcharge, 3 × (10 + 2) gives −36. At 80 %, 2 × 10
// gives −20 with −4 of discount, so PaidIn is −16. Returning 1 of 4 with 8 taken off gives back 8
// / 4 = 2 of it, so PaidIn is −10 + 2 = −8. A gift returns its whole 20 of amount off, leaving
// PaidIn at 0.
TEST_P(LineReturnsTest, a_returned_dish_cancels_its_share_of_the_money)
{
    const struct
    {
        const char *name;
        Money price;
        double number;
        double rate;
        Money reduction;
        Money surcharge;
        double returned;
        Money money, discount, reductionBack, paidIn;
    } cases[] = {
        {"plain", 28_yuan, 3, 100, 0_yuan, 0_yuan, 3, -84_yuan, 0_yuan, 0_yuan, -84_yuan},
        {"surcharge", 10_yuan, 3, 100, 0_yuan, 2_yuan, 3, -36_yuan, 0_yuan, 0_yuan, -36_yuan},
        {"rate 80", 10_yuan, 2, 80, 0_yuan, 0_yuan, 2, -20_yuan, -4_yuan, 0_yuan, -16_yuan},
        {"amount off", 10_yuan, 2, 100, 5_yuan, 0_yuan, 2, -20_yuan, 0_yuan, -5_yuan, -15_yuan},
        {"a gift", 10_yuan, 2, 100, 20_yuan, 0_yuan, 2, -20_yuan, 0_yuan, -20_yuan, 0_yuan},
        {"one of four", 10_yuan, 4, 100, 8_yuan, 0_yuan, 1, -10_yuan, 0_yuan, -2_yuan, -8_yuan},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty table, so returnLines() holds exactly the one row this
        // case wrote.
        db().exec(QStringLiteral("delete from xsmx"));
        const qint64 zj = line(QStringLiteral("D01"), Money(), 1, true)
                              .priced(c.price, c.number, c.rate, c.reduction, c.surcharge)
                              .insert(db());
        // Read before the return, to show afterwards that the source line's PaidIn is left as it
        // was.
        const Money paidIn = money(zj, QStringLiteral("PaidIn"));
        ASSERT_EQ(LineReturns::returnLine(db(), bill, zj, c.returned, QStringLiteral("上错菜")),
                  QString());
        const QVector<qint64> back = returnLines();
        ASSERT_EQ(back.size(), 1);
        const qint64 r = back.first();
        EXPECT_EQ(number(r), -c.returned);
        EXPECT_EQ(money(r, QStringLiteral("Money")), c.money);
        EXPECT_EQ(money(r, QStringLiteral("DiscountMoney")), c.discount);
        EXPECT_EQ(money(r, QStringLiteral("DiscountYHMoney")), c.reductionBack);
        EXPECT_EQ(money(r, QStringLiteral("PaidIn")), c.paidIn);
        // The money rule holds on the return line too: Money = Number × (Price + bf2).
        EXPECT_EQ(money(r, QStringLiteral("bf2")), c.surcharge);
        EXPECT_EQ(money(r, QStringLiteral("bf3")), c.price);
        EXPECT_EQ(value(zj, QStringLiteral("bf1")).toDouble(), c.returned);
        EXPECT_EQ(money(zj, QStringLiteral("PaidIn")), paidIn); // the source keeps its money
    }
}

// After the parts are returned, each money column summed over the bill must be exactly zero.
// Amounts such as 1 taken off over 3 dishes do not split evenly, so the return lines between them
// must account for all of it. In binary floating point, three steps of 0.1 do not add to exactly
// 0.3, yet the last part must still be accepted as fitting within the line.
TEST_P(LineReturnsTest, returns_of_one_line_in_parts_add_up_to_the_whole_line)
{
    const struct
    {
        const char *name;
        Money price;
        double number;
        double rate;
        Money reduction;
        std::vector<double> parts;
    } cases[] = {
        {"thirds with an amount off", Money::fromUnits(88000), 3, 100, 1_yuan, {1, 1, 1}},
        {"thirds at a rate", Money::fromUnits(33300), 3, 87, Money::fromUnits(10000), {1, 1, 1}},
        {"two then one", Money::fromUnits(88000), 3, 100, 1_yuan, {2, 1}},
        {"sevenths", Money::fromUnits(10000), 7, 93, Money::fromUnits(10000), {1, 2, 1, 1, 1, 1}},
        {"decimal quantities",
         Money::fromUnits(100000),
         0.3,
         100,
         Money::fromUnits(10000),
         {0.1, 0.1, 0.1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        db().exec(QStringLiteral("delete from xsmx"));
        const qint64 zj = line(QStringLiteral("D01"), Money(), 1, true)
                              .priced(c.price, c.number, c.rate, c.reduction)
                              .insert(db());
        for (double part : c.parts)
            ASSERT_EQ(LineReturns::returnLine(db(), bill, zj, part, QStringLiteral("上错菜")),
                      QString());
        for (const char *column : {"PaidIn", "DiscountMoney", "DiscountYHMoney", "Money"}) {
            SCOPED_TRACE(column);
            EXPECT_EQ(Money::fromVariant(
                          db().scalar(QStringLiteral("select sum(%1) from xsmx where OddNumbers=?")
                                          .arg(QLatin1String(column)),
                                      {bill})),
                      Money());
        }
    }
}

// The reason contains a quote and a percent sign and must come back unchanged on both the return
// row and the source row. The other columns check that a plain return is written as already sent
// and unticked, and that it keeps the bill's identifying and ordering columns.
TEST_P(LineReturnsTest, a_return_line_is_sent_and_carries_reason_serial_and_the_bill_round)
{
    const qint64 zj = line(QStringLiteral("D01"), 28_yuan, 3, true).insert(db());
    ASSERT_EQ(LineReturns::returnLine(db(), bill, zj, 3, QStringLiteral("客人'不要%了")),
              QString());
    const qint64 r = returnLines().value(0);
    const struct
    {
        const char *column;
        QVariant expected;
    } columns[] = {
        {"Flag", QStringLiteral("退菜")},
        {"RetreatReason", QStringLiteral("客人'不要%了")},
        {"IsOrder", 1},
        {"IsSelected", 0},
        {"bz9", QStringLiteral("00007")},
        {"OddNumbers", bill},
        {"ProductNo", QStringLiteral("D01")},
        {"GuestNumber", 4},
        {"GuestInfo", QStringLiteral("靠窗")},
        {"OrderTimes", 3},
        {"OrderTime", QStringLiteral("2024-05-02 12:30:00")},
        {"OrderMachine", QStringLiteral("001前台")},
        {"OrderName", QStringLiteral("01|王")},
        {"Checkout", 0},
        {"bf1", 0},
    };
    for (const auto &c : columns)
        EXPECT_EQ(value(r, QLatin1String(c.column)).toString(), c.expected.toString()) << c.column;
    EXPECT_EQ(value(zj, QStringLiteral("RetreatReason")).toString(),
              QStringLiteral("客人'不要%了"));
}

// With 1 of 3 already returned, 2 remain. Text that fails to parse, or that parses to zero, gets
// noQuantity, and anything above 2 gets tooMany. returnLine() repeats the quantity check itself,
// so calling it directly with 2.5 is also refused.
TEST_P(LineReturnsTest, the_quantity_is_what_is_left_of_the_line_at_most)
{
    const qint64 zj = line(QStringLiteral("D01"), 10_yuan, 3, true).set("bf1", 1).insert(db());
    const struct
    {
        const char *typed;
        QString refusal;
    } cases[] = {
        {"", LineReturnText::noQuantity},
        {"abc", LineReturnText::noQuantity},
        {"0", LineReturnText::noQuantity},
        {"1..2", LineReturnText::noQuantity},
        {"2.5", LineReturnText::tooMany},
        {"3", LineReturnText::tooMany},
        {"2", QString()},
    };
    for (const auto &c : cases) {
        double quantity = 0;
        EXPECT_EQ(LineReturns::checkQuantity(db(), bill, zj, QLatin1String(c.typed), &quantity),
                  c.refusal)
            << c.typed;
    }
    EXPECT_EQ(LineReturns::returnLine(db(), bill, zj, 2.5, QString()), LineReturnText::tooMany);
    ASSERT_EQ(LineReturns::returnLine(db(), bill, zj, 2, QString()), QString());
    EXPECT_EQ(value(zj, QStringLiteral("bf1")).toDouble(), 3);
    EXPECT_EQ(money(returnLines().value(0), QStringLiteral("PaidIn")), -20_yuan);
}

// Returning 2 of the set writes one return row each for the header and its two contents (−2, −2
// and −4), all carrying the set's mark. Unlike a plain return, these rows are left unsent and have
// no bf3. The header's row carries the set's money, 2 × 60 = 120.
TEST_P(LineReturnsTest, a_set_returns_each_of_its_lines_and_leaves_a_copied_bill_alone)
{
    const qint64 header = setHeader(bill, 60_yuan, 2, true);
    const qint64 a = setContent(bill, QStringLiteral("D01"), QStringLiteral("G1"), 2, true);
    const qint64 b = setContent(bill, QStringLiteral("D02"), QStringLiteral("G2"), 4, true);
    // A copy of the bill shares its marks.
    setHeader(QStringLiteral("00021"), 60_yuan, 2, true);
    setContent(QStringLiteral("00021"), QStringLiteral("D01"), QStringLiteral("G1"), 2, true);
    const QString other = snapshot({QStringLiteral("xsmx: where OddNumbers='00021'")});

    ASSERT_EQ(LineReturns::returnLine(db(), bill, header, 2, QStringLiteral("太咸")), QString());

    const QVector<qint64> back = returnLines();
    ASSERT_EQ(back.size(), 3);
    const double expected[] = {-2, -2, -4};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(number(back[i]), expected[i]);
        EXPECT_EQ(value(back[i], QStringLiteral("bs1")).toString(), mark);
        EXPECT_EQ(value(back[i], QStringLiteral("IsOrder")).toInt(), 0);
        EXPECT_EQ(money(back[i], QStringLiteral("bf3")), Money());
        EXPECT_EQ(value(back[i], QStringLiteral("bz9")).toString(), QStringLiteral("00007"));
        EXPECT_EQ(value(back[i], QStringLiteral("RetreatReason")).toString(),
                  QStringLiteral("太咸"));
    }
    EXPECT_EQ(money(back[0], QStringLiteral("PaidIn")), -120_yuan); // the header pays for the set
    // Each source line's bf1 now records the quantity returned from it.
    const std::pair<qint64, double> returned[] = {{header, 2}, {a, 2}, {b, 4}};
    for (const auto &[zj, bf1] : returned)
        EXPECT_EQ(value(zj, QStringLiteral("bf1")).toDouble(), bf1);
    EXPECT_EQ(snapshot({QStringLiteral("xsmx: where OddNumbers='00021'")}), other);
}

// Cases that are refused never reach the right check, and an unsent line needs no right: it goes
// to deletion with a confirmation. With 0.5 of 2 already returned, the suggested quantity is 2 −
// 0.5 = 1.5.
TEST_P(LineReturnsTest, the_return_button_checks_the_line_and_the_right)
{
    using Step = ReturnButtonCheck::Step;
    const struct
    {
        const char *name;
        SaleLineRow row;
        bool right;
        Step step;
        QString text;
    } cases[] = {
        {"return line", line("D01", 10_yuan, 1, true).returned(10_yuan, 1), true, Step::Nothing,
         QString()},
        {"all returned", line("D01", 10_yuan, 2, true).set("bf1", 2), true, Step::Refused,
         LineReturnText::alreadyReturned},
        {"set content", line("D01", Money(), 1, true).set("PriceMode", QStringLiteral("套餐")),
         true, Step::Refused, LineReturnText::setContent},
        {"sent, no right", line("D01", 10_yuan, 2, true), false, Step::Refused,
         LineReturnText::noRight},
        {"sent", line("D01", 10_yuan, 2, true).set("bf1", 0.5), true, Step::ReturnSent,
         LineReturnText::sentQuestion},
        {"unsent", line("D01", 10_yuan, 2, false), false, Step::DeleteUnsent,
         LineReturnText::confirm},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 zj = c.row.insert(db());
        const ReturnButtonCheck check = LineReturns::checkReturnButton(db(), bill, zj, c.right);
        EXPECT_EQ(check.step, c.step);
        EXPECT_EQ(check.text, c.text);
        if (c.step == Step::ReturnSent) {
            EXPECT_EQ(check.quantity, 1.5);
        }
    }
}

// Removing the unsent header takes the header and its content, leaving the single dish. Both rows
// of the other bill stay.
TEST_P(LineReturnsTest, removing_an_unsent_set_takes_only_this_bills_set)
{
    const qint64 header = setHeader(bill, 60_yuan, 1, false);
    setContent(bill, QStringLiteral("D01"), QStringLiteral("G1"), 1, false);
    const qint64 single = line(QStringLiteral("D03"), 2_yuan, 1, false).insert(db());
    setHeader(QStringLiteral("00021"), 60_yuan, 1, false);
    setContent(QStringLiteral("00021"), QStringLiteral("D01"), QStringLiteral("G1"), 1, false);

    EXPECT_EQ(LineReturns::removeUnsent(db(), bill, header), QString());
    EXPECT_EQ(count(QStringLiteral("OddNumbers=?"), {bill}), 1);
    EXPECT_EQ(count(QStringLiteral("OddNumbers='00021'")), 2);
    EXPECT_EQ(LineReturns::removeUnsent(db(), bill, single), QString());
    EXPECT_EQ(count(QStringLiteral("OddNumbers=?"), {bill}), 0);
}

// A line settled, or moved to another bill, after the screen read it is refused with lineGone by
// returnLine() and by removeUnsent(), and the bill stays as it was.
TEST_P(LineReturnsTest, a_line_settled_or_moved_meanwhile_is_refused_and_nothing_changes)
{
    const qint64 zj = line(QStringLiteral("D01"), 10_yuan, 2, true).insert(db());
    for (const char *change :
         {"update xsmx set Checkout=1", "update xsmx set OddNumbers='00021'"}) {
        SCOPED_TRACE(change);
        db().exec(QLatin1String(change));
        const QString before = bills();
        EXPECT_EQ(LineReturns::returnLine(db(), bill, zj, 2, QString()), LineAdjustText::lineGone);
        EXPECT_EQ(LineReturns::removeUnsent(db(), bill, zj), LineAdjustText::lineGone);
        EXPECT_EQ(bills(), before);
        db().exec(QStringLiteral("update xsmx set Checkout=0, OddNumbers=?"), {bill});
    }
}

// Every insert into xsmx fails, so the return rows can never be written after the source rows are
// updated. The unchanged snapshot shows those updates rolled back, for a single line and for a set
// alike. A transaction depth of 0 shows that the exception left no transaction open.
TEST_P(LineReturnsTest, a_failure_inside_a_return_leaves_the_bill_as_it_was)
{
    const qint64 single = line(QStringLiteral("D01"), 10_yuan, 2, true).insert(db());
    const qint64 header = setHeader(bill, 60_yuan, 2, true);
    setContent(bill, QStringLiteral("D02"), QStringLiteral("G2"), 4, true);
    // The source lines are marked first; the return lines cannot be written.
    failOn(QStringLiteral("insert"), QStringLiteral("xsmx"));
    const QString before = bills();
    for (const qint64 zj : {single, header}) {
        EXPECT_THROW(LineReturns::returnLine(db(), bill, zj, 2, QString()), StorageError);
        EXPECT_EQ(bills(), before);
    }
    EXPECT_EQ(db().transactionDepth(), 0);
}

// The unsent ticked line is deleted. The sent one, 2 × 10 at 80 %, is returned whole with Money
// −20, DiscountMoney −4 and PaidIn −16. The unticked line is not touched, and every tick is
// cleared afterwards.
TEST_P(LineReturnsTest, delete_drops_ticked_unsent_lines_and_returns_ticked_sent_ones)
{
    const qint64 unsent
        = line(QStringLiteral("D02"), 12_yuan, 1, false).set("IsSelected", 1).insert(db());
    const qint64 sent = line(QStringLiteral("D01"), 10_yuan, 2, true)
                            .priced(10_yuan, 2, 80)
                            .set("IsSelected", 1)
                            .insert(db());
    const qint64 untouched = line(QStringLiteral("D03"), 2_yuan, 1, true).insert(db());
    EXPECT_EQ(LineReturns::ticked(db(), bill, desk), TickedLines::SomeSent);

    ASSERT_EQ(LineReturns::deleteTicked(db(), bill, QStringLiteral("等太久")), QString());

    EXPECT_EQ(count(QStringLiteral("zj=?"), {unsent}), 0);
    const QVector<qint64> back = returnLines();
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(number(back[0]), -2);
    EXPECT_EQ(money(back[0], QStringLiteral("PaidIn")), -16_yuan);
    EXPECT_EQ(money(back[0], QStringLiteral("DiscountMoney")), -4_yuan);
    EXPECT_EQ(value(back[0], QStringLiteral("IsOrder")).toInt(), 0); // the next send prints it
    EXPECT_EQ(value(back[0], QStringLiteral("RetreatReason")).toString(), QStringLiteral("等太久"));
    EXPECT_EQ(value(back[0], QStringLiteral("bz9")).toString(), QStringLiteral("00007"));
    EXPECT_EQ(value(sent, QStringLiteral("bf1")).toDouble(), 2);
    EXPECT_EQ(value(sent, QStringLiteral("RetreatReason")).toString(), QStringLiteral("等太久"));
    EXPECT_EQ(value(untouched, QStringLiteral("bf1")).toDouble(), 0);
    EXPECT_EQ(count(QStringLiteral("IsSelected=1")), 0);
    EXPECT_EQ(LineReturns::ticked(db(), bill, desk), TickedLines::None);
}

// The partly returned line gives back only the 2 that are left. The ticked, unsent return line is
// kept, so back holds that row first and the new return second.
TEST_P(LineReturnsTest, delete_returns_only_what_is_left_and_keeps_unsent_return_lines)
{
    const qint64 partly = line(QStringLiteral("D01"), 10_yuan, 3, true)
                              .set("bf1", 1)
                              .set("IsSelected", 1)
                              .insert(db());
    // An unsent return line: deleting it would leave its source marked returned yet charged.
    const qint64 returnLine = line(QStringLiteral("D01"), 10_yuan, 1, false)
                                  .returned(10_yuan, 1)
                                  .set("IsSelected", 1)
                                  .insert(db());
    EXPECT_EQ(LineReturns::ticked(db(), bill, desk), TickedLines::SomeSent);

    ASSERT_EQ(LineReturns::deleteTicked(db(), bill, QString()), QString());

    EXPECT_EQ(count(QStringLiteral("zj=?"), {returnLine}), 1);
    EXPECT_EQ(value(partly, QStringLiteral("bf1")).toDouble(), 3);
    const QVector<qint64> back = returnLines();
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(number(back[1]), -2);
    EXPECT_EQ(money(back[1], QStringLiteral("PaidIn")), -20_yuan);
}

// When a set is deleted this way, its return rows get a new mark that the test checks has the
// expected prefix and differs from the original mark with that same prefix. After the delete, no
// positive line in the bill has bf1 short of its quantity.
TEST_P(LineReturnsTest, delete_returns_a_ticked_set_under_a_new_mark_in_this_bill_only)
{
    const qint64 header = setHeader(bill, 60_yuan, 2, true);
    setContent(bill, QStringLiteral("D01"), QStringLiteral("G1"), 2, true);
    setContent(bill, QStringLiteral("D02"), QStringLiteral("G2"), 4, true);
    setHeader(QStringLiteral("00021"), 60_yuan, 2, true);
    setContent(QStringLiteral("00021"), QStringLiteral("D01"), QStringLiteral("G1"), 2, true);
    db().exec(QStringLiteral("update xsmx set IsSelected=1"));
    const QString other = snapshot({QStringLiteral("xsmx: where OddNumbers='00021'")});

    ASSERT_EQ(LineReturns::deleteTicked(db(), bill, QStringLiteral("太咸")), QString());

    const QVector<qint64> back = returnLines();
    ASSERT_EQ(back.size(), 3);
    const QString newMark = value(back[0], QStringLiteral("bs1")).toString();
    EXPECT_TRUE(newMark.startsWith(QStringLiteral("||套"))) << newMark.toStdString();
    EXPECT_NE(newMark, QStringLiteral("||") + mark);
    const double expected[] = {-2, -2, -4};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(number(back[i]), expected[i]);
        EXPECT_EQ(value(back[i], QStringLiteral("bs1")).toString(), newMark);
    }
    EXPECT_EQ(money(back[0], QStringLiteral("PaidIn")), -120_yuan); // the header pays for the set
    EXPECT_EQ(count(QStringLiteral("OddNumbers=? and Number>0 and bf1<>Number"), {bill}), 0);
    EXPECT_EQ(value(header, QStringLiteral("RetreatReason")).toString(), QStringLiteral("太咸"));
    // The other bill's ticks are its own business; only this bill's are cleared.
    EXPECT_EQ(snapshot({QStringLiteral("xsmx: where OddNumbers='00021'")}), other);
}

// A ticked line whose bf1 is null still counts as unsent, and deleteTicked() removes it, so a
// missing bf1 blocks neither the check nor the delete.
TEST_P(LineReturnsTest, ticked_tells_whether_some_ticked_line_was_sent)
{
    EXPECT_EQ(LineReturns::ticked(db(), bill, desk), TickedLines::None);
    // A line added by code has no bf1 and still counts once ticked.
    const qint64 byCode = line(QStringLiteral("D03"), 2_yuan, 1, false)
                              .set("bf1", QVariant())
                              .set("IsSelected", 1)
                              .insert(db());
    EXPECT_EQ(LineReturns::ticked(db(), bill, desk), TickedLines::UnsentOnly);
    line(QStringLiteral("D01"), 10_yuan, 1, true).set("IsSelected", 1).insert(db());
    EXPECT_EQ(LineReturns::ticked(db(), bill, desk), TickedLines::SomeSent);
    ASSERT_EQ(LineReturns::deleteTicked(db(), bill, QString()), QString());
    EXPECT_EQ(count(QStringLiteral("zj=?"), {byCode}), 0);
}

// The sent line's return insert fails, and the unsent line's delete must not survive that failure.
TEST_P(LineReturnsTest, a_failure_inside_a_delete_leaves_the_bill_as_it_was)
{
    line(QStringLiteral("D02"), 12_yuan, 1, false).set("IsSelected", 1).insert(db());
    line(QStringLiteral("D01"), 10_yuan, 2, true).set("IsSelected", 1).insert(db());
    failOn(QStringLiteral("insert"), QStringLiteral("xsmx"));
    const QString before = bills();
    EXPECT_THROW(LineReturns::deleteTicked(db(), bill, QString()), StorageError);
    EXPECT_EQ(bills(), before);
}

// Rows are inserted with serial 02 before 01, yet the reasons come back in serial order.
TEST_P(LineReturnsTest, reasons_come_in_their_order_as_stored)
{
    db().exec(QStringLiteral("insert into tcly (SerialNumber, RetreatReason) values ('02', ?)"),
              {QStringLiteral("太咸")});
    db().exec(QStringLiteral("insert into tcly (SerialNumber, RetreatReason) values ('01', ?)"),
              {QStringLiteral("客人'不要%")});
    EXPECT_EQ(LineReturns::reasons(db()),
              (QStringList {QStringLiteral("客人'不要%"), QStringLiteral("太咸")}));
}

// Checks LineTicks on its own: a set is ticked through its header, and ticking or clearing all
// lines is limited to one bill.
class LineTicksTest : public BillLinesTest
{
protected:
    // Reads IsSelected as an int, so an unticked row reads as 0.
    int ticked(qint64 zj) const { return value(zj, QStringLiteral("IsSelected")).toInt(); }
};

// Toggling the header ticks and unticks the header and its content together, while the copied
// content stays unticked. setAll ticks the 3 rows of this bill. Toggling the dish under another
// bill's number is refused with lineGone.
TEST_P(LineTicksTest, a_set_header_ticks_its_set_in_this_bill_and_a_content_alone_is_refused)
{
    const qint64 header = setHeader(bill, 60_yuan, 1, false);
    const qint64 content = setContent(bill, QStringLiteral("D01"), QStringLiteral("G1"), 1, false);
    const qint64 copied = setContent(QStringLiteral("00021"), QStringLiteral("D01"),
                                     QStringLiteral("G1"), 1, false);
    const qint64 dish = line(QStringLiteral("D03"), 2_yuan, 1, false).insert(db());

    EXPECT_EQ(LineTicks::toggle(db(), bill, content), LineTickText::setContent);
    EXPECT_EQ(ticked(content), 0);
    EXPECT_EQ(LineTicks::toggle(db(), bill, header), QString());
    EXPECT_EQ(ticked(header) + ticked(content), 2);
    EXPECT_EQ(ticked(copied), 0);
    EXPECT_EQ(LineTicks::toggle(db(), bill, header), QString());
    EXPECT_EQ(ticked(header) + ticked(content), 0);

    EXPECT_EQ(LineTicks::toggle(db(), bill, dish), QString());
    EXPECT_EQ(ticked(dish), 1);
    LineTicks::setAll(db(), bill, true);
    EXPECT_EQ(count(QStringLiteral("OddNumbers=? and IsSelected=1"), {bill}), 3);
    LineTicks::setAll(db(), bill, false);
    EXPECT_EQ(count(QStringLiteral("IsSelected=1")), 0);
    EXPECT_EQ(LineTicks::toggle(db(), QStringLiteral("00021"), dish), LineAdjustText::lineGone);
}

} // namespace

// Runs each test in this file once for each engine from testEngines(), with the test names taken
// from engineName.
INSTANTIATE_TEST_SUITE_P(Engines, LineReturnsTest, ::testing::ValuesIn(testEngines()), engineName);
// Runs the LineTicks tests in this file once for each engine from testEngines(), with the test
// names taken from engineName.
INSTANTIATE_TEST_SUITE_P(Engines, LineTicksTest, ::testing::ValuesIn(testEngines()), engineName);
