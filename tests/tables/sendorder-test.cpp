// Sending a bill to the kitchen and the line services of the bill screen.
#include "../support/salelinerow.h"
#include "../support/testdatabase.h"

#include <frontdesk/tables/lineservices.h>
#include <frontdesk/tables/sendorder.h>

#include <common/GlobalVal.h>
#include <common/printtasksql.h>
#include <platform/db/query.h>

#include <QMap>

#include <algorithm>

namespace {

using namespace MoneyLiterals;

// Bill number that every line of the fixture is written under; lines under any other bill number
// stand for lines the send must leave alone.
const QString bill = QStringLiteral("00011");
// A fixed send time keeps batch names predictable: batchA below carries 2024-05-02 12:00:00, and
// batchB a second 86 s later (12:01:26).
const QDateTime sentAt(QDate(2024, 5, 2), QTime(12, 0, 0));

class SendOrderTest : public DbTest
{
protected:
    // Returns early when the engine is skipped or the base setup failed, since there is then no
    // database to seed. Otherwise it seeds the bill-screen data and sets machine 001 with kitchen
    // tickets on, dish-list copies off and kitchen mode 0; single tests change these globals
    // before sending.
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_database->seed(QStringLiteral("billscreen.sql"));
        GintXtcsIsKitchenPrint = 1;
        GintXtcsPrintMemuCopy = 0;
        GintXtcsKitchenMode = 0;
        GstrMachineNo = QStringLiteral("001");
    }

    // Inserts one line of desk 0001 on the fixture's bill and returns its key zj. By default the
    // line is unsent (IsOrder 0), printed on 热菜, marked 正常 and of small class 素菜, priced at price
    // for number units.
    qint64 addLine(const QString &dish, const QString &flag, double number, double price,
                   int isOrder = 0, const QString &printer = QStringLiteral("热菜"),
                   const QString &mark = QStringLiteral("正常"))
    {
        return SaleLineRow(bill)
            .desk(QStringLiteral("0001"))
            .dish(dish)
            .priced(Money::fromDouble(price), number)
            .set(QStringLiteral("Flag"), flag)
            .set(QStringLiteral("IsOrder"), isOrder)
            .set(QStringLiteral("KitchenPrinting"), printer)
            .set(QStringLiteral("ServiceMark"), mark)
            .set(QStringLiteral("SmallClass"), QStringLiteral("素菜"))
            .insert(db());
    }
    // The column name is spliced into the SQL, so only names written in the tests belong there;
    // the key is bound as a value.
    QVariant column(qint64 zj, const QString &name)
    {
        return db().scalar(QStringLiteral("select %1 from xsmx where zj=?").arg(name), {zj});
    }
    // An empty type counts every queued task in dyrw; any other type counts only tasks of that
    // PrintType.
    int tasks(const QString &type = QString())
    {
        if (type.isEmpty())
            return db().scalar(QStringLiteral("select count(*) from dyrw")).toInt();
        return db()
            .scalar(QStringLiteral("select count(*) from dyrw where PrintType=?"), {type})
            .toInt();
    }
};

TEST_P(SendOrderTest, dishes_gifts_and_returns_get_their_batches_tickets_and_marks)
{
    // The same bill runs once with kitchen tickets on and once off. Both tables are emptied at the
    // start of each pass so the second pass sees nothing from the first.
    for (int kitchenPrint : {1, 0}) {
        SCOPED_TRACE(kitchenPrint);
        db().exec(QStringLiteral("delete from xsmx"));
        db().exec(QStringLiteral("delete from dyrw"));
        GintXtcsIsKitchenPrint = kitchenPrint;
        const qint64 a = addLine("D01", QStringLiteral("点菜"), 1, 28);
        const qint64 b = addLine("D02", QStringLiteral("点菜"), 2, 12, 0, QStringLiteral("凉菜"));
        const qint64 g = addLine("D03", QStringLiteral("赠送"), 1, 0, 0, QString());
        // A return carries a negative quantity and is stamped with batchB, while dishes and gifts
        // get batchA.
        const qint64 r = addLine("D01", QStringLiteral("退菜"), -1, 28);
        // Already sent (IsOrder 1), so the send must leave its batch empty and not count it.
        const qint64 old = addLine("D01", QStringLiteral("点菜"), 1, 28, 1);
        const SendOutcome out = SendOrder::send(bill, "0001", sentAt);
        EXPECT_EQ(out.batchA, "0001120240502120000");
        EXPECT_EQ(out.batchB, "0001120240502120126");
        for (qint64 zj : {a, b, g})
            EXPECT_EQ(column(zj, "bs2").toString(), out.batchA);
        EXPECT_EQ(column(r, "bs2").toString(), out.batchB);
        for (qint64 zj : {a, b, g, r})
            EXPECT_EQ(column(zj, "IsOrder").toInt(), 1);
        EXPECT_TRUE(column(old, "bs2").toString().isEmpty());
        // The four lines a, b, g and r; old is not counted.
        EXPECT_EQ(out.lines, 4);
        // One ticket per line with a kitchen printer (D03 has none); 凉菜 lacks a dyj row.
        EXPECT_EQ(tasks(), kitchenPrint ? 3 : 0);
        EXPECT_EQ(out.kitchenTasks, kitchenPrint ? 3 : 0);
    }
}

// Each line as the send leaves it: its batch, whether it is sent, its print count, its ticket.
TEST_P(SendOrderTest, a_send_marks_exactly_the_bills_unsent_lines_and_counts_them)
{
    // One row per kind of line, giving both what is inserted and what the send must leave in that
    // line.
    struct Line
    {
        const char *name;
        const char *flag;
        int isOrder;
        int checkout;
        const char *printer;
        const char *otherBill; // "" for the bill sent
        const char *batch; // "A", "B" or "" (left alone)
        int printsAfter; // with kitchen tickets; without, the count stays
        bool ticket;
    };
    // Six rows are unsent lines of this bill whose kind the send takes, the settled one included,
    // which is why out.lines is 6. The last three are left out by IsOrder, by bill number and by
    // the kind 销售.
    const Line lines[] = {
        {"unsent dish", "点菜", 0, 0, "热菜", "", "A", 1, true},
        {"unsent gift without printer", "赠送", 0, 0, "", "", "A", 1, false},
        {"unsent return", "退菜", 0, 0, "热菜", "", "B", 1, true},
        // Written by the seating of an online order whose own sending never came
        {"unsent online order's", "网上点菜", 0, 0, "热菜", "", "A", 1, true},
        {"unsent self-service order's", "自助点菜", 0, 0, "热菜", "", "A", 1, true},
        {"unsent but settled", "点菜", 0, 1, "热菜", "", "A", 0, false},
        {"sent before", "点菜", 1, 0, "热菜", "", "", 0, false},
        {"another bill's", "点菜", 0, 0, "热菜", "00012", "", 0, false},
        {"of another kind", "销售", 0, 0, "热菜", "", "", 0, false},
    };
    for (int kitchenPrint : {1, 0}) {
        SCOPED_TRACE(kitchenPrint);
        db().exec(QStringLiteral("delete from xsmx"));
        db().exec(QStringLiteral("delete from dyrw"));
        GintXtcsIsKitchenPrint = kitchenPrint;
        QVector<qint64> keys;
        for (const Line &l : lines) {
            // An empty otherBill means the fixture's bill; testing the first character avoids
            // building a QString for the check.
            const QString of = *l.otherBill ? QString::fromUtf8(l.otherBill) : bill;
            keys << SaleLineRow(of)
                        .desk(QStringLiteral("0001"))
                        .dish(QStringLiteral("D01"))
                        .priced(28_yuan, 1)
                        .set(QStringLiteral("Flag"), QString::fromUtf8(l.flag))
                        .set(QStringLiteral("IsOrder"), l.isOrder)
                        .set(QStringLiteral("Checkout"), l.checkout)
                        .set(QStringLiteral("KitchenPrinting"), QString::fromUtf8(l.printer))
                        .set(QStringLiteral("KitchenPrintingTimes"), 0)
                        .insert(db());
        }
        const SendOutcome out = SendOrder::send(bill, "0001", sentAt);
        EXPECT_EQ(out.lines, 6);
        // Tickets are read in queue order (zj) and compared with a list built in line order, so
        // the send must queue them in the order the lines were inserted, with the return among the
        // dishes.
        QStringList ticketed;
        Query q(db());
        q.setSql(QStringLiteral("select Search1 from dyrw order by zj"));
        q.open();
        for (q.first(); !q.eof(); q.next())
            ticketed << q.asString(QStringLiteral("Search1"));
        QStringList expected;
        for (int i = 0; i < keys.size(); ++i) {
            const Line &l = lines[i];
            SCOPED_TRACE(l.name);
            const QString batch = QString::fromUtf8(l.batch);
            EXPECT_EQ(column(keys[i], "bs2").toString(),
                      batch == "A"       ? out.batchA
                          : batch == "B" ? out.batchB
                                         : QString());
            // A line left alone keeps the IsOrder it was inserted with; every stamped line becomes
            // sent.
            EXPECT_EQ(column(keys[i], "IsOrder").toInt(), batch.isEmpty() ? l.isOrder : 1);
            // With kitchen tickets off no count moves from 0, whatever printsAfter says. The
            // settled line is stamped and marked sent, yet it is neither counted nor ticketed.
            EXPECT_EQ(column(keys[i], "KitchenPrintingTimes").toInt(),
                      kitchenPrint ? l.printsAfter : 0);
            if (l.ticket && kitchenPrint)
                expected << PrintTaskSql::text(PrintTaskSql::Shape::SaleLine, {keys[i]});
        }
        EXPECT_EQ(ticketed, expected);
        EXPECT_EQ(out.kitchenTasks, expected.size());
    }
}

TEST_P(SendOrderTest, a_line_another_till_adds_while_sending_stays_unsent)
{
    for (int kitchenPrint : {1, 0}) {
        SCOPED_TRACE(kitchenPrint);
        db().exec(QStringLiteral("delete from xsmx"));
        db().exec(QStringLiteral("delete from dyrw"));
        GintXtcsIsKitchenPrint = kitchenPrint;
        addLine("D01", QStringLiteral("点菜"), 1, 28);
        qint64 late = 0;
        // The callback passed to send inserts a D02 line while the send is under way. That line
        // must stay unsent and uncounted, and tasks() equal to kitchenPrint shows that only D01
        // got a ticket.
        const SendOutcome out = SendOrder::send(
            bill, "0001", sentAt, [&] { late = addLine("D02", QStringLiteral("点菜"), 1, 12); });
        EXPECT_EQ(out.lines, 1);
        EXPECT_EQ(column(late, "IsOrder").toInt(), 0);
        EXPECT_EQ(tasks(), kitchenPrint);
    }
}

// Dishes and returns sent together: each printer gets one ticket of the send (two in mode 3)
// listing its lines of both batches.
TEST_P(SendOrderTest, per_printer_modes_give_each_printer_one_ticket_per_send)
{
    // perPrinter is the expected number of 厨打一桌一单 tickets for a mode, and perLine the number of
    // 厨打一菜一单 tickets.
    struct Case
    {
        int mode;
        int perPrinter;
        int perLine;
    };
    // Two printers take part (热菜 and 凉菜). Mode 1 gives one ticket each and mode 3 two each. Mode 4
    // gives one each plus one per line for the four unsent lines dish, other, cold and back.
    const Case cases[] = {{1, 2, 0}, {3, 4, 0}, {4, 2, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        db().exec(QStringLiteral("delete from xsmx"));
        db().exec(QStringLiteral("delete from dyrw"));
        GintXtcsKitchenMode = c.mode;
        addLine("D01", QStringLiteral("点菜"), 1, 28, 1); // sent before
        const qint64 dish = addLine("D01", QStringLiteral("点菜"), 1, 28);
        const qint64 other = addLine("D04", QStringLiteral("点菜"), 1, 25.8);
        const qint64 cold = addLine("D02", QStringLiteral("点菜"), 1, 12, 0, "凉菜");
        const qint64 back = addLine("D01", QStringLiteral("退菜"), -1, 28);
        const SendOutcome out = SendOrder::send(bill, "0001", sentAt);
        EXPECT_EQ(out.kitchenTasks, c.perPrinter + c.perLine);
        EXPECT_EQ(tasks(QStringLiteral("厨打一菜一单")), c.perLine);
        // Each per-printer ticket's Search1 text is turned back into SQL and values by
        // PrintTaskSql::statement and run, which gives the keys of the lines it lists. The keys
        // are sorted so the comparison ignores the ticket's own order.
        QMap<QString, QList<qint64>> listed;
        Query q(db());
        q.setSql(QStringLiteral("select Printer, Search1 from dyrw where PrintType=? order by zj"),
                 {QStringLiteral("厨打一桌一单")});
        q.open();
        for (q.first(); !q.eof(); q.next()) {
            const auto statement = PrintTaskSql::statement(q.asString(QStringLiteral("Search1")));
            ASSERT_TRUE(statement.has_value());
            Query lines(db());
            lines.setSql(statement->sql, statement->values);
            lines.open();
            QList<qint64> keys;
            for (lines.first(); !lines.eof(); lines.next())
                keys << lines.value(QStringLiteral("zj")).toLongLong();
            std::sort(keys.begin(), keys.end());
            listed[q.asString(QStringLiteral("Printer"))] << keys;
        }
        // In mode 3 each printer's list appears twice, one entry per ticket.
        const int copies = c.mode == 3 ? 2 : 1;
        QMap<QString, QList<qint64>> expected;
        for (int i = 0; i < copies; ++i) {
            // The 热菜 ticket lists the dish and the return together even though they are in
            // different batches, and it leaves out the line sent before. The keys ascend because
            // they were inserted in this order, which matches the sort above.
            expected[QStringLiteral("热菜")] << QList<qint64> {dish, other, back};
            expected[QStringLiteral("凉菜")] << QList<qint64> {cold};
        }
        EXPECT_EQ(listed, expected);
    }
}

// A batch names the second of its send, so sends in one second share one, and a send 86.4 s
// after one with returns takes that send's return batch. Each send's dish-list copy still lists
// its own lines, and a send with nothing unsent queues nothing.
TEST_P(SendOrderTest, each_send_prints_its_own_lines_though_batches_collide)
{
    // Turns dish-list copies on and gives desk 0001 a 划菜单 printer, so sends also queue 划菜单 tasks.
    GintXtcsPrintMemuCopy = 1;
    db().exec(QStringLiteral("insert into zzdyj (DeskNo, Bill, Printer, width) "
                             "values ('0001', '划菜单', '收银', '58')"));
    // Gives one entry per 划菜单 task in queue order: the product numbers of the lines it lists,
    // joined with '+'.
    auto copies = [&] {
        QStringList lists;
        Query q(db());
        q.setSql(QStringLiteral("select Search1 from dyrw where PrintType='划菜单' order by zj"));
        q.open();
        for (q.first(); !q.eof(); q.next()) {
            const auto statement = PrintTaskSql::statement(q.asString(QStringLiteral("Search1")));
            EXPECT_TRUE(statement.has_value());
            Query lines(db());
            lines.setSql(statement->sql, statement->values);
            lines.open();
            QStringList dishes;
            for (lines.first(); !lines.eof(); lines.next())
                dishes << lines.asString(QStringLiteral("ProductNo"));
            lists << dishes.join(QLatin1Char('+'));
        }
        return lists;
    };

    addLine("D01", QStringLiteral("点菜"), 1, 28);
    addLine("D02", QStringLiteral("退菜"), -1, 12);
    // The first send stamps the dish D01 with batch A and the return D02 with batch B.
    SendOrder::send(bill, "0001", sentAt);
    addLine("D04", QStringLiteral("点菜"), 1, 25.8);
    // 400 ms later is still 12:00:00, so this send's dish batch equals the first one. Its copy
    // must still list only D04, which gives the lists D01, D02 and D04, one per copy.
    const SendOutcome second = SendOrder::send(bill, "0001", sentAt.addMSecs(400));
    EXPECT_EQ(second.copyTasks, 1);
    EXPECT_EQ(second.kitchenTasks, 1);
    EXPECT_EQ(copies(),
              QStringList({QStringLiteral("D01"), QStringLiteral("D02"), QStringLiteral("D04")}));

    const int queued = tasks();
    // 800 ms falls in the same second again, and 86400 ms lands at 12:01:26.4, the second of the
    // first send's return batch. With nothing unsent, both sends must still queue nothing.
    for (const QDateTime &at : {sentAt.addMSecs(800), sentAt.addMSecs(86400)}) {
        const SendOutcome empty = SendOrder::send(bill, "0001", at);
        EXPECT_EQ(empty.lines, 0);
        EXPECT_EQ(empty.copyTasks + empty.kitchenTasks, 0);
    }
    EXPECT_EQ(tasks(), queued);
    EXPECT_EQ(copies().size(), 3);
}

TEST_P(SendOrderTest, a_leftover_fast_food_tag_never_skips_the_marks)
{
    // Leaves the print-caller tag kc set before sending. The line must still be marked sent,
    // counted once and ticketed.
    GstrPrintCaller = QStringLiteral("kc");
    const qint64 a = addLine("D01", QStringLiteral("点菜"), 1, 28);
    SendOrder::send(bill, "0001", sentAt);
    EXPECT_EQ(column(a, "IsOrder").toInt(), 1);
    EXPECT_EQ(column(a, "KitchenPrintingTimes").toInt(), 1);
    EXPECT_EQ(tasks(), 1);
}

TEST_P(SendOrderTest, a_failed_send_leaves_neither_stamps_nor_marks_nor_tickets)
{
    const qint64 a = addLine("D01", QStringLiteral("点菜"), 1, 28);
    const qint64 r = addLine("D01", QStringLiteral("退菜"), -1, 28);
    // The tickets fail after both batches were stamped.
    db().exec(QStringLiteral("drop table dyj"));
    // The send throws once the ticket step reaches the dropped dyj table. The checks below require
    // that the batch stamps, IsOrder marks and print counts written before that point are gone and
    // that no task is left queued.
    EXPECT_THROW(SendOrder::send(bill, "0001", sentAt), std::exception);
    EXPECT_TRUE(column(r, "bs2").toString().isEmpty());
    EXPECT_EQ(column(r, "IsOrder").toInt(), 0);
    EXPECT_EQ(column(a, "IsOrder").toInt(), 0);
    EXPECT_TRUE(column(a, "bs2").toString().isEmpty());
    EXPECT_EQ(column(a, "KitchenPrintingTimes").toInt(), 0);
    EXPECT_EQ(tasks(), 0);
}

TEST_P(SendOrderTest, rush_and_hold_release_are_refused_while_lines_are_unsent)
{
    // A line sent before and held with 等叫 sits beside an unsent one; the unsent line alone must
    // block all three bill services.
    const qint64 held = addLine("D01", QStringLiteral("点菜"), 1, 28, 1, "热菜", "等叫");
    const qint64 unsent = addLine("D02", QStringLiteral("点菜"), 1, 12);
    EXPECT_EQ(LineServices::rushBill(db(), bill).refusal, LineServiceText::unsentFirst);
    EXPECT_EQ(LineServices::releaseBill(db(), bill).refusal, LineServiceText::unsentFirst);
    EXPECT_EQ(LineServices::servingList(db(), bill, "0001").refusal, LineServiceText::unsentFirst);
    EXPECT_EQ(tasks(), 0);
    // After the send no line is unsent, so release and rush go through.
    SendOrder::send(bill, "0001", sentAt);
    const int afterSend = tasks();
    EXPECT_TRUE(LineServices::releaseBill(db(), bill).ok());
    // Passes if any 叫起 task exists or the total grew past the count taken after the send.
    EXPECT_EQ(tasks(QStringLiteral("叫起")) + tasks() - afterSend > 0, true);
    // Release puts the held line back to 正常.
    EXPECT_EQ(column(held, "ServiceMark").toString(), QStringLiteral("正常"));
    EXPECT_TRUE(LineServices::rushBill(db(), bill).ok());
    // The total must exceed the count after the send by two or more, counting what release and
    // rush queued together.
    EXPECT_GT(tasks(), afterSend + 1);
    (void)unsent;
}

TEST_P(SendOrderTest, single_line_release_refusals_in_order)
{
    struct Case
    {
        int isOrder;
        const char *mark;
        int checkout;
        QString refusal;
    };
    // Each case adds a fresh line that breaks at most one rule and expects that rule's refusal;
    // the last case breaks none and gets an empty refusal.
    const Case cases[] = {
        {0, "等叫", 0, LineServiceText::lineNotSent},
        {1, "正常", 0, LineServiceText::lineNotHeld},
        {1, "等叫", 1, LineServiceText::lineSettled},
        {1, "等叫", 0, QString()},
    };
    for (const Case &c : cases) {
        const qint64 zj = addLine("D01", QStringLiteral("点菜"), 1, 28, c.isOrder, "热菜",
                                  QString::fromUtf8(c.mark));
        // Checkout is set after the insert because addLine has no parameter for it.
        db().exec(QStringLiteral("update xsmx set Checkout=? where zj=?"), {c.checkout, zj});
        EXPECT_EQ(LineServices::releaseLine(db(), bill, zj).refusal, c.refusal) << c.mark;
    }
}

TEST_P(SendOrderTest, plus_and_minus_follow_the_rules_and_scale_a_set)
{
    // Header of set 套1: 2 sets at 60.
    const qint64 header = addLine("T01", QStringLiteral("点菜"), 2, 60);
    db().exec(QStringLiteral("update xsmx set SmallClass='套餐', PriceMode='套餐', bs1='套1' "
                             "where zj=?"),
              {header});
    const qint64 c1 = addLine("D01", QStringLiteral("点菜"), 2, 0);
    const qint64 c2 = addLine("D02", QStringLiteral("点菜"), 4, 0);
    // The contents point to the header through bs1, which holds the set number, a group and the
    // header's mark. Their price is 0 and they have 1 and 2 units per set.
    db().exec(QStringLiteral("update xsmx set PriceMode='套餐', bs1='T01|G|套1' where zj in (?,?)"),
              {c1, c2});
    // Adding one to the header scales the whole set from 2 sets to 3: Money 3 × 60 = 180, c1 goes
    // 2 → 3 and c2 goes 4 → 6, so each content keeps its quantity per set.
    EXPECT_TRUE(LineServices::plusOne(db(), bill, header).changed);
    EXPECT_EQ(column(header, "Number").toDouble(), 3);
    EXPECT_EQ(Money::fromVariant(column(header, "Money")), 180_yuan);
    EXPECT_EQ(column(c1, "Number").toDouble(), 3);
    EXPECT_EQ(column(c2, "Number").toDouble(), 6);
    // A content's quantity follows its header only, so minus and plus on c1 are refused.
    EXPECT_EQ(LineServices::minusOne(db(), bill, c1, true).refusal,
              LineServiceText::setContentQuantity);
    EXPECT_EQ(LineServices::plusOne(db(), bill, c1).refusal, LineServiceText::setContentQuantity);

    struct Case
    {
        const char *name;
        QString flag;
        double number;
        int isOrder;
        bool plus;
        bool mayReturn;
        QString refusal;
        QString question;
    };
    // In every case the line's Number stays as inserted. Refusals change nothing, and minus on a
    // sent line with the return right only returns a question to ask.
    const Case cases[] = {
        {"plus on return", "退菜", -1, 0, true, true, LineServiceText::returnLineQuantity, {}},
        {"plus on sent", "点菜", 1, 1, true, true, LineServiceText::sentNoMore, {}},
        {"minus to zero", "点菜", 1, 0, false, true, LineServiceText::notBelowZero, {}},
        {"minus on sent, right", "点菜", 2, 1, false, true, {}, LineServiceText::sentAskReturn},
        {"minus on sent, no right", "点菜", 2, 1, false, false, LineServiceText::noReturnRight, {}},
    };
    for (const Case &c : cases) {
        const qint64 zj = addLine("D01", c.flag, c.number, 28, c.isOrder);
        const LineServiceOutcome out = c.plus ? LineServices::plusOne(db(), bill, zj)
                                              : LineServices::minusOne(db(), bill, zj, c.mayReturn);
        EXPECT_EQ(out.refusal, c.refusal) << c.name;
        EXPECT_EQ(out.question, c.question) << c.name;
        EXPECT_EQ(column(zj, "Number").toDouble(), c.number) << c.name;
    }
}

TEST_P(SendOrderTest, plus_and_minus_keep_a_discounted_line_at_its_rate)
{
    // Price 10 for 2 units gives Money 20; a rate of 80 leaves DiscountMoney 4 and PaidIn 16.
    const qint64 zj = addLine("D01", QStringLiteral("点菜"), 2, 10);
    db().exec(QStringLiteral("update xsmx set DiscountRate=80, DiscountMoney=4, PaidIn=16 "
                             "where zj=?"),
              {zj});
    // At 3 units the same rate gives Money 30, DiscountMoney 6 and PaidIn 24; minus then brings
    // back 4 and 16.
    LineServices::plusOne(db(), bill, zj);
    EXPECT_EQ(Money::fromVariant(column(zj, "Money")), 30_yuan);
    EXPECT_EQ(Money::fromVariant(column(zj, "DiscountMoney")), 6_yuan);
    EXPECT_EQ(Money::fromVariant(column(zj, "PaidIn")), 24_yuan);
    LineServices::minusOne(db(), bill, zj, true);
    EXPECT_EQ(Money::fromVariant(column(zj, "DiscountMoney")), 4_yuan);
    EXPECT_EQ(Money::fromVariant(column(zj, "PaidIn")), 16_yuan);
}

TEST_P(SendOrderTest, half_portion_rounds_the_price_and_refuses_sent_and_return_lines)
{
    // Half of 25.8 is 12.9, and the expected Money and PaidIn of 13 show it rounded to a whole
    // yuan.
    const qint64 fish = addLine("D04", QStringLiteral("点菜"), 1, 25.8);
    EXPECT_TRUE(LineServices::halfPortion(db(), bill, fish).changed);
    EXPECT_EQ(column(fish, "Number").toDouble(), 0.5);
    EXPECT_EQ(Money::fromVariant(column(fish, "Money")), 13_yuan);
    EXPECT_EQ(Money::fromVariant(column(fish, "PaidIn")), 13_yuan);
    const qint64 sent = addLine("D01", QStringLiteral("点菜"), 1, 28, 1);
    EXPECT_EQ(LineServices::halfPortion(db(), bill, sent).refusal, LineServiceText::sentNoQuantity);
    const qint64 ret = addLine("D01", QStringLiteral("退菜"), -1, 28);
    EXPECT_EQ(LineServices::halfPortion(db(), bill, ret).refusal,
              LineServiceText::returnLineQuantity);
    EXPECT_EQ(column(ret, "Number").toDouble(), -1);
}

TEST_P(SendOrderTest, serve_mark_flavours_and_amounts_by_ordering)
{
    const qint64 zj = addLine("D01", QStringLiteral("点菜"), 2, 10);
    // The line is 2 × 10 = 20, with flavour extras that bring Money and PaidIn to 22; OrderTimes 1
    // makes it part of the first ordering.
    db().exec(QStringLiteral("update xsmx set Flavor='辣', bf2=1, Money=22, PaidIn=22, "
                             "OrderTimes=1 where zj=?"),
              {zj});
    EXPECT_TRUE(LineServices::setServiceMark(db(), zj, QStringLiteral("等叫")).changed);
    EXPECT_EQ(column(zj, "ServiceMark").toString(), QStringLiteral("等叫"));
    // Clearing flavours zeroes bf2 and takes Money back to 20.
    EXPECT_TRUE(LineServices::clearFlavours(db(), zj).changed);
    EXPECT_EQ(Money::fromVariant(column(zj, "Money")), 20_yuan);
    EXPECT_EQ(Money::fromVariant(column(zj, "bf2")), 0_yuan);
    const qint64 second = addLine("D02", QStringLiteral("点菜"), 1, 45.5, 1);
    db().exec(QStringLiteral("update xsmx set OrderTimes=2 where zj=?"), {second});
    // Raising PaidIn to 100 shows that the summary reads PaidIn, not Money.
    db().exec(QStringLiteral("update xsmx set PaidIn=100 where zj=?"), {zj});
    // The summary sums PaidIn per OrderTimes, 100 for round 1 and 45.5 for round 2, each on its
    // own \r-ended line after the heading.
    EXPECT_EQ(LineServices::amountsByOrdering(db(), bill),
              QStringLiteral("点菜金额分次汇总:\r第1点菜金额:100\r第2点菜金额:45.5\r"));
    // The second line is sent (IsOrder 1), so its mark and flavours can no longer change.
    EXPECT_EQ(LineServices::setServiceMark(db(), second, QStringLiteral("正常")).refusal,
              LineServiceText::sentNoServiceMark);
    EXPECT_EQ(LineServices::clearFlavours(db(), second).refusal,
              LineServiceText::sentNoFlavourClear);
}

// Each test of the suite runs once per engine from testEngines, named by engineName.
INSTANTIATE_TEST_SUITE_P(Engines, SendOrderTest, ::testing::ValuesIn(testEngines()), engineName);

} // namespace
