/*
 * Tests KitchenTickets, the kitchen tickets of bill 00011, as tasks queued in dyrw and marks
 * written on xsmx lines. It covers sending every unsent line, chosen lines or a stamped batch, and
 * rushing and releasing held lines for a bill or a single dish. The tests check task counts per
 * kitchen mode, template choice by a printer's dyj width, refusal of unfit bill numbers, that a
 * concurrent send or release on another connection never tickets a line twice, and that only a
 * committed send writes "wake" to the monitor's local socket. unsentLines counts a bill's lines
 * whose IsOrder is not 1.
 */
#include "printservicetest.h"

#include "../support/meanwhile.h"
#include "../support/salelinerow.h"

#include <frontdesk/printing/forms/cfdyfrm.h>
#include <frontdesk/printing/kitchentickets.h>
#include <frontdesk/printing/printtaskqueue.h>

#include <common/untPublicConst.h>
#include <platform/db/dbtransaction.h>
#include <platform/process/singleinstance.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSet>
#include <QTemporaryDir>

#include <functional>

namespace {

const QString kBill = QStringLiteral("00011");

class KitchenTicketsTest : public PrintServiceTest
{
protected:
    // The bill number is bound as a parameter, so the unfit bill numbers used below can be counted
    // too.
    int unsentLines(const QString &bill) const
    {
        return db()
            .scalar(QStringLiteral("select count(*) from xsmx where OddNumbers=? "
                                   "and IsOrder<>1"),
                    {bill})
            .toInt();
    }
};

// Unsent lines of 00011: P01 and P07 (热菜, 58), P02 (凉菜, 80), P03 (酒水, no dyj row), P04
// (blank printer).
TEST_P(KitchenTicketsTest, tickets_per_mode_and_every_unsent_line_marked)
{
    struct Case
    {
        int mode;
        int perLine;
        int perPrinter;
    };
    // There are four lines with a printer (P01, P07, P02, P03) on three printers; P04 has none.
    // Mode 0 gives 4 per-line tickets, mode 1 gives 3 per-printer, mode 2 gives 8 (twice per
    // line), mode 3 gives 6 (twice per printer), mode 4 gives 4 + 3 and mode 7 gives none.
    const Case cases[] = {{0, 4, 0}, {1, 0, 3}, {2, 8, 0}, {3, 0, 6}, {4, 4, 3}, {7, 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        // Tasks and marks are reset before each case, so the counts of one case never carry into
        // the next.
        db().exec(QStringLiteral("delete from dyrw"));
        db().exec(QStringLiteral("update xsmx set IsOrder=0, KitchenPrintingTimes=0 where "
                                 "OddNumbers=? and ProductNo in ('P01','P02','P03','P04','P07')"),
                  {kBill});
        const PrintOutcome outcome = KitchenTickets::send({kBill, c.mode, {}, true});
        EXPECT_FALSE(outcome.refused());
        // lines counts all five lines, including P04, which gets no ticket.
        EXPECT_EQ(outcome.lines, 5);
        EXPECT_EQ(tasks(QStringLiteral("厨打一菜一单")).size(), c.perLine);
        EXPECT_EQ(tasks(QStringLiteral("厨打一桌一单")).size(), c.perPrinter);
        EXPECT_EQ(outcome.tasks, c.perLine + c.perPrinter);
        EXPECT_EQ(unsentLines(kBill), 0);
        // P04 is marked sent and counted once even though it has no printer.
        EXPECT_EQ(
            lineValue(kBill, QStringLiteral("P04"), QStringLiteral("KitchenPrintingTimes")).toInt(),
            1);
        // Lines sent before keep their count; another bill is not touched.
        EXPECT_EQ(
            lineValue(kBill, QStringLiteral("P05"), QStringLiteral("KitchenPrintingTimes")).toInt(),
            1);
        // Bill 00021's one unsent line stays untouched.
        EXPECT_EQ(unsentLines(QStringLiteral("00021")), 1);
    }
}

TEST_P(KitchenTicketsTest, per_line_ticket_row_and_printer_without_width)
{
    KitchenTickets::send({kBill, 0, {}, true});
    const QVector<QueuedTask> all = tasks();
    ASSERT_EQ(all.size(), 4);
    const QueuedTask &first = all.at(0);
    EXPECT_EQ(first.printMark, 0);
    EXPECT_EQ(first.printType, QStringLiteral("厨打一菜一单"));
    EXPECT_EQ(first.printer, QStringLiteral("热菜"));
    // "热菜" has dyj width 58, so its template is cf58.fr3.
    EXPECT_EQ(first.reportFile, templatePath(QStringLiteral("cf58.fr3")));
    // A per-line task selects its single xsmx row by key and leaves search2, the parameters and
    // printTime empty.
    EXPECT_EQ(first.search1,
              QStringLiteral("select * from xsmx where zj=%1").arg(keyOf(kBill, "P01")));
    EXPECT_TRUE(first.search2.isEmpty());
    EXPECT_TRUE(first.parameters.isEmpty());
    EXPECT_TRUE(first.printTime.isEmpty());
    EXPECT_EQ(first.oddNumbers, kBill);
    EXPECT_EQ(first.machineNo, QStringLiteral("01"));
    // Only the length of startTime is checked.
    EXPECT_EQ(first.startTime.size(), 19);
    // 酒水 has no dyj row: its ticket still comes, with the template without width.
    const auto drinks = std::find_if(all.begin(), all.end(), [](const QueuedTask &t) {
        return t.printer == QStringLiteral("酒水");
    });
    ASSERT_NE(drinks, all.end());
    // A printer without a dyj row gets the template name with no width.
    EXPECT_EQ(drinks->reportFile, templatePath(QStringLiteral("cf.fr3")));
}

TEST_P(KitchenTicketsTest, per_printer_ticket_prints_exactly_the_lines_of_this_send)
{
    // P05 was sent earlier and its key lies between P01 and P07.
    KitchenTickets::send({kBill, 1, {}, true});
    QStringList printers;
    for (const QueuedTask &t : tasks()) {
        printers << t.printer;
        // runTaskSql runs the task's query and collects its OddNumbers values. Every row must
        // belong to kBill.
        const QStringList bills = runTaskSql(t.search1, QStringLiteral("OddNumbers"));
        EXPECT_EQ(QSet<QString>(bills.begin(), bills.end()), QSet<QString> {kBill});
    }
    // One per-printer task is queued for each printer, in this order.
    EXPECT_EQ(
        printers,
        (QStringList {QStringLiteral("热菜"), QStringLiteral("凉菜"), QStringLiteral("酒水")}));
    const QVector<QueuedTask> hot = tasks();
    EXPECT_EQ(hot.at(0).reportFile, templatePath(QStringLiteral("cfyzyd58.fr3")));
    // Only P01 and P07 appear, not P05, which was sent earlier even though its key lies between
    // theirs.
    EXPECT_EQ(runTaskSql(hot.at(0).search1, QStringLiteral("ProductNo")),
              (QStringList {QStringLiteral("P01"), QStringLiteral("P07")}));
    // The third task, "酒水", has no dyj row, so it uses cfyzyd.fr3.
    EXPECT_EQ(hot.at(2).reportFile, templatePath(QStringLiteral("cfyzyd.fr3")));
}

TEST_P(KitchenTicketsTest, send_of_chosen_lines_leaves_the_others_unsent)
{
    const PrintOutcome outcome
        = KitchenTickets::send({kBill, 0, {keyOf(kBill, "P02"), keyOf(kBill, "P05")}, true});
    // Of the two chosen keys only P02 is still unsent, so one line and one task.
    EXPECT_EQ(outcome.lines, 1); // P05 is sent already
    EXPECT_EQ(tasks().size(), 1);
    // Five unsent lines minus P02 leaves 4.
    EXPECT_EQ(unsentLines(kBill), 4);
}

TEST_P(KitchenTicketsTest, a_printers_first_dyj_row_gives_its_width)
{
    // A second "热菜" row of width 80 is added after the existing one of 58. All three tickets still
    // end in 58.fr3.
    db().exec(QStringLiteral("insert into dyj (Printer, width) values (?, '80')"),
              {QStringLiteral("热菜")});
    KitchenTickets::send({kBill, 4, {}, true});
    int hot = 0;
    for (const QueuedTask &t : tasks()) {
        if (t.printer != QStringLiteral("热菜"))
            continue;
        ++hot;
        EXPECT_TRUE(t.reportFile.endsWith(QStringLiteral("58.fr3"))) << t.reportFile.toStdString();
    }
    EXPECT_EQ(hot, 3); // P01, P07 and their printer's ticket
}

TEST_P(KitchenTicketsTest, a_batch_send_covers_only_its_unsent_stamped_lines)
{
    // The B1 stamp goes on P01, P02 and P05; P05 is already sent.
    db().exec(QStringLiteral("update xsmx set bs2='B1' where OddNumbers=? and "
                             "ProductNo in ('P01','P02','P05')"),
              {kBill});
    const PrintOutcome outcome = KitchenTickets::sendBatch(kBill, 0, QStringLiteral("B1"));
    EXPECT_FALSE(outcome.refused());
    EXPECT_EQ(outcome.lines, 2); // P05 is sent already
    EXPECT_EQ(tasks().size(), 2);
    // Sending P01 and P02 leaves 3 of the 5 unsent.
    EXPECT_EQ(unsentLines(kBill), 3);

    // An unfit bill number is refused only when its batch has lines to send.
    const QString unfit = QStringLiteral("0001 1");
    // Batch B2 of this bill has no lines yet, so there is nothing to refuse.
    EXPECT_FALSE(KitchenTickets::sendBatch(unfit, 0, QStringLiteral("B2")).refused());
    SaleLineRow(unfit)
        .dish(QStringLiteral("P01"))
        .set(QStringLiteral("KitchenPrinting"), QStringLiteral("热菜"))
        .set(QStringLiteral("bs2"), QStringLiteral("B2"))
        .insert(db());
    // Now that B2 has a line, the unfit number is refused, no task is added and the line stays
    // unsent.
    EXPECT_TRUE(KitchenTickets::sendBatch(unfit, 0, QStringLiteral("B2")).refused());
    EXPECT_EQ(tasks().size(), 2);
    EXPECT_EQ(unsentLines(unfit), 1);
}

// A send of this till has marked and ticketed the bill's lines but not committed yet when
// another till sends the same bill: the other send waits for the lines, finds them sent and
// tickets none of them again, whichever of its roads it takes.
TEST_P(KitchenTicketsTest, a_send_beside_an_uncommitted_send_never_tickets_a_line_twice)
{
    struct Road
    {
        const char *name;
        std::function<PrintOutcome()> send;
    };
    const qint64 p01 = lineValue(kBill, QStringLiteral("P01"), QStringLiteral("zj")).toLongLong();
    const Road roads[] = {
        {"every unsent line",
         [] {
             return KitchenTickets::send({kBill, 0, {}, true});
         }},
        {"a batch", [] { return KitchenTickets::sendBatch(kBill, 0, QStringLiteral("B1")); }},
        {"chosen lines",
         [p01] {
             return KitchenTickets::send({kBill, 0, {p01}, true});
         }},
    };
    for (const Road &road : roads) {
        SCOPED_TRACE(road.name);
        db().exec(QStringLiteral("delete from dyrw"));
        // All five lines are reset and stamped B1, so each road has the same lines to cover.
        db().exec(QStringLiteral("update xsmx set IsOrder=0, KitchenPrintingTimes=0, bs2='B1' "
                                 "where OddNumbers=? and ProductNo in "
                                 "('P01','P02','P03','P04','P07')"),
                  {kBill});
        PrintOutcome other;
        {
            // The first send runs inside this open transaction and queues 4 tasks.
            DbTransaction tx(db());
            ASSERT_EQ(KitchenTickets::send({kBill, 0, {}, true}).tasks, 4);
            // Meanwhile runs the road on another connection built from db().config(). till is
            // declared after tx, so at the block's end it is destroyed before tx and after the
            // commit.
            Meanwhile till(db().config(), [&](Database) { other = road.send(); });
            tx.commit();
        }
        // The other till's send queues no task on any road.
        EXPECT_EQ(other.tasks, 0);
        QSet<QString> lines;
        for (const QueuedTask &task : tasks())
            lines.insert(task.search1);
        EXPECT_EQ(tasks().size(), 4);
        // Four tasks with four different queries mean no line was ticketed twice.
        EXPECT_EQ(lines.size(), 4);
        EXPECT_EQ(
            lineValue(kBill, QStringLiteral("P01"), QStringLiteral("KitchenPrintingTimes")).toInt(),
            1);
    }
}

// A hold release of this till has released and ticketed the bill's held line but not committed
// yet when another till releases it too: the other waits for the line, finds it released and
// tickets nothing, whichever release it is.
TEST_P(KitchenTicketsTest, a_hold_release_beside_an_uncommitted_one_never_tickets_a_line_twice)
{
    const struct
    {
        const char *name;
        std::function<PrintOutcome()> release;
    } roads[] = {
        {"the bill", [] { return KitchenTickets::holdRelease(kBill); }},
        {"one dish", [] { return KitchenTickets::holdReleaseDish(kBill, QStringLiteral("P05")); }},
    };
    for (const auto &road : roads) {
        SCOPED_TRACE(road.name);
        db().exec(QStringLiteral("delete from dyrw"));
        // P05 is held with ServiceMark "等叫" and has been sent once already.
        db().exec(QStringLiteral("update xsmx set ServiceMark='等叫', KitchenPrintingTimes=1 "
                                 "where OddNumbers=? and ProductNo='P05'"),
                  {kBill});
        PrintOutcome other;
        {
            DbTransaction tx(db());
            ASSERT_EQ(KitchenTickets::holdRelease(kBill).tasks, 1);
            Meanwhile till(db().config(), [&](Database) { other = road.release(); });
            tx.commit();
        }
        EXPECT_EQ(other.tasks, 0);
        EXPECT_EQ(other.lines, 0);
        EXPECT_EQ(tasks().size(), 1);
        EXPECT_EQ(
            lineValue(kBill, QStringLiteral("P05"), QStringLiteral("KitchenPrintingTimes")).toInt(),
            2);
    }
}

TEST_P(KitchenTicketsTest, tickets_and_marks_follow_the_callers_transaction)
{
    {
        // tx is never committed, so leaving the block rolls back the tasks and the marks.
        DbTransaction tx(db());
        KitchenTickets::send({kBill, 4, {}, true});
        // The caller's change fails after the send: nothing of the send stays.
    }
    EXPECT_TRUE(tasks().isEmpty());
    EXPECT_EQ(unsentLines(kBill), 5);
    {
        DbTransaction tx(db());
        KitchenTickets::send({kBill, 4, {}, true});
        tx.commit();
    }
    // Once committed, mode 4 gives 7 tasks and marks all five lines.
    EXPECT_EQ(tasks().size(), 7);
    EXPECT_EQ(unsentLines(kBill), 0);
}

// The monitor on this machine hears of a send once it is saved, so it prints at once; a send
// that is rolled back or refused does not wake it.
TEST_P(KitchenTicketsTest, a_saved_send_wakes_the_monitor_and_an_undone_one_does_not)
{
    ensureTestApplication();
    QTemporaryDir dir;
    // The monitor folder is a temp directory. The server listens there on the socket named by
    // SingleInstance::nameFor for "Prentwatch" and GstrAppPath.
    PrintTaskQueue::setMonitorFolder(dir.path());
    QLocalServer monitor;
    // The monitor of this program folder, not one of another folder's.
    ASSERT_TRUE(monitor.listen(dir.filePath(
        SingleInstance::nameFor(QStringLiteral("Prentwatch"), GstrAppPath) + ".socket")));
    int wakes = 0;
    // Every chunk read from a connection adds the number of "wake\n" lines it contains.
    QObject::connect(&monitor, &QLocalServer::newConnection, [&] {
        while (QLocalSocket *socket = monitor.nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::readyRead,
                             [&wakes, socket] { wakes += socket->readAll().count("wake\n"); });
        }
    });
    // Processes events for up to 5000 ms until count wakes have arrived.
    auto waitForWakes = [&](int count) {
        QElapsedTimer waited;
        waited.start();
        while (wakes < count && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };

    {
        // A rolled-back send must not wake the monitor.
        DbTransaction tx(db());
        KitchenTickets::send({kBill, 4, {}, true});
    }
    // Bill "0'1" is unfit, so no task is queued and no wake is sent.
    EXPECT_EQ(KitchenTickets::send({QStringLiteral("0'1"), 4, {}, true}).tasks, 0);
    {
        DbTransaction tx(db());
        KitchenTickets::send({kBill, 4, {}, true});
        // Even after events are processed, an uncommitted send has sent no wake.
        QCoreApplication::processEvents();
        EXPECT_EQ(wakes, 0);
        tx.commit();
    }
    // Exactly one wake after three sends: only the committed one counted.
    waitForWakes(1);
    EXPECT_EQ(wakes, 1);
    // A send on its own saves and wakes at once.
    db().exec(QStringLiteral("update xsmx set IsOrder=0 where OddNumbers=?"), {kBill});
    KitchenTickets::send({kBill, 0, {}, true});
    waitForWakes(2);
    EXPECT_EQ(wakes, 2);
    // The monitor folder is cleared so that later tests send no wakes here.
    PrintTaskQueue::setMonitorFolder(QString());
}

TEST_P(KitchenTicketsTest, unsafe_bill_number_is_refused_without_change)
{
    // A quote, an empty text, a space and a backslash: send and rush both refuse each one.
    for (const QString &bill : {QStringLiteral("00011' or '1'='1"), QStringLiteral(""),
                                QStringLiteral("0001 1"), QStringLiteral("a\\b")}) {
        const PrintOutcome outcome = KitchenTickets::send({bill, 0, {}, true});
        EXPECT_TRUE(outcome.refused()) << bill.toStdString();
        EXPECT_TRUE(KitchenTickets::rush(bill).refused());
    }
    // The refused calls queued nothing and marked none of the five lines.
    EXPECT_TRUE(tasks().isEmpty());
    EXPECT_EQ(unsentLines(kBill), 5);
}

TEST_P(KitchenTicketsTest, fast_food_tag_skips_marks_once_and_is_then_spent)
{
    Tcfdyfom form;
    form.eddh = kBill;
    // With kitchen mode 0 and caller "kc", the send tickets but does not mark.
    GintXtcsKitchenMode = 0;
    GstrPrintCaller = QStringLiteral("kc");
    form.bcfClick();
    // There are 4 tasks, yet all 5 lines are still unsent, and the caller tag is cleared after one
    // use.
    EXPECT_EQ(form.lastOutcome().tasks, 4);
    EXPECT_EQ(unsentLines(kBill), 5);
    EXPECT_TRUE(GstrPrintCaller.isEmpty());
    // The next send, whoever asks, marks its lines.
    form.bcfClick();
    EXPECT_EQ(unsentLines(kBill), 0);

    db().exec(QStringLiteral("update xsmx set IsOrder=0 where OddNumbers=? and ProductNo='P01'"),
              {kBill});
    // The uppercase "KC" does not skip: P01 ends up marked.
    GstrPrintCaller = QStringLiteral("KC");
    form.bcfClick();
    EXPECT_EQ(unsentLines(kBill), 0);
}

TEST_P(KitchenTicketsTest, rush_covers_open_lines_and_releases_held_ones)
{
    // After a first send the tasks are cleared and every line except P04 and P05 is marked served.
    KitchenTickets::send({kBill, 0, {}, true});
    db().exec(QStringLiteral("delete from dyrw"));
    db().exec(QStringLiteral("update xsmx set ServiceMark='已上' where OddNumbers=? and "
                             "ProductNo in ('P01','P02','P03','P07')"),
              {kBill});
    // Left open: P04 (no printer) and P05 (held).
    const PrintOutcome outcome = KitchenTickets::rush(kBill);
    // Both P04 and P05 count as open.
    EXPECT_EQ(outcome.lines, 2);
    const QVector<QueuedTask> all = tasks();
    // One "催菜" task covers P05 only, because P04 has no printer.
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all.at(0).printType, QStringLiteral("催菜"));
    EXPECT_EQ(all.at(0).reportFile, templatePath(QStringLiteral("cc58.fr3")));
    EXPECT_EQ(all.at(0).search1,
              QStringLiteral("select * from xsmx where zj=%1").arg(keyOf(kBill, "P05")));
    // Rushing releases P05 to "正常". Both open lines, P04 and P05, go to count 2, while P06 keeps
    // 1.
    EXPECT_EQ(lineValue(kBill, "P05", "ServiceMark").toString(), QStringLiteral("正常"));
    EXPECT_EQ(lineValue(kBill, "P05", "KitchenPrintingTimes").toInt(), 2);
    EXPECT_EQ(lineValue(kBill, "P04", "KitchenPrintingTimes").toInt(), 2);
    EXPECT_EQ(lineValue(kBill, "P06", "KitchenPrintingTimes").toInt(), 1);

    db().exec(QStringLiteral("update xsmx set ServiceMark='已上' where OddNumbers=?"), {kBill});
    // When every line is served, a rush queues nothing and the earlier task stays the only one.
    EXPECT_EQ(KitchenTickets::rush(kBill).tasks, 0);
    EXPECT_EQ(tasks().size(), 1);
}

TEST_P(KitchenTicketsTest, single_dish_rush_and_hold_release)
{
    // A partly returned line stays open; a wholly returned one does not.
    db().exec(QStringLiteral("update xsmx set bf1=1 where OddNumbers=? and ProductNo='P06'"),
              {kBill});
    db().exec(QStringLiteral("update xsmx set ServiceMark='正常' where OddNumbers=? and "
                             "ProductNo='P06'"),
              {kBill});
    EXPECT_EQ(KitchenTickets::rushDish(kBill, QStringLiteral("P06")).tasks, 0);
    // An unknown product gives 0 lines.
    EXPECT_EQ(KitchenTickets::rushDish(kBill, QStringLiteral("P99")).lines, 0);
    EXPECT_EQ(KitchenTickets::holdReleaseDish(kBill, QStringLiteral("P06")).lines, 0);

    const PrintOutcome released = KitchenTickets::holdReleaseDish(kBill, QStringLiteral("P05"));
    EXPECT_EQ(released.tasks, 1);
    const QVector<QueuedTask> all = tasks();
    ASSERT_EQ(all.size(), 1);
    // A single-dish release uses type "单品叫起" and jq58.fr3.
    EXPECT_EQ(all.at(0).printType, QStringLiteral("单品叫起"));
    EXPECT_EQ(all.at(0).reportFile, templatePath(QStringLiteral("jq58.fr3")));
    EXPECT_EQ(lineValue(kBill, "P05", "ServiceMark").toString(), QStringLiteral("正常"));
    // Nothing is held any more; the other bill's held line is not this bill's.
    EXPECT_EQ(KitchenTickets::holdRelease(kBill).lines, 0);
    // Marking 00021's lines as sent leaves its held line to release, which queues one "叫起" task.
    db().exec(QStringLiteral("update xsmx set IsOrder=1 where OddNumbers='00021'"));
    EXPECT_EQ(KitchenTickets::holdRelease(QStringLiteral("00021")).tasks, 1);
    EXPECT_EQ(tasks(QStringLiteral("叫起")).size(), 1);
}

TEST_P(KitchenTicketsTest, hold_release_refreshes_the_callers_query_only_when_it_released)
{
    Tcfdyfom form;
    form.eddh = kBill;
    // The query has the form as its parent and is set as the form's QryXsmxOfcfdyfom.
    auto *lines = new Query(db(), &form);
    lines->setSql(QStringLiteral("select * from xsmx where OddNumbers=? order by zj"), {kBill});
    lines->open();
    form.QryXsmxOfcfdyfom = lines;
    // The query's current row is P05, the held line.
    ASSERT_TRUE(lines->locate(QStringLiteral("ProductNo"), QStringLiteral("P05")));
    form.bjqClick();
    EXPECT_EQ(form.lastOutcome().tasks, 1);
    // After the release the query is read again and shows P05 as "正常".
    EXPECT_EQ(lines->asString(QStringLiteral("ServiceMark")), QStringLiteral("正常"));

    // The name is changed in the database. A release that frees nothing must not reread the query,
    // so the old name stays.
    db().exec(QStringLiteral("update xsmx set ProductName='x' where OddNumbers=?"), {kBill});
    form.bjqClick(); // nothing held: the query keeps its rows
    EXPECT_EQ(form.lastOutcome().lines, 0);
    EXPECT_NE(lines->asString(QStringLiteral("ProductName")), QStringLiteral("x"));

    delete lines; // the calling form has gone
    form.bjqClick();
    // After the query is deleted the field reads as null, and the click does not use it.
    EXPECT_TRUE(form.QryXsmxOfcfdyfom.isNull());
}

INSTANTIATE_TEST_SUITE_P(Engines, KitchenTicketsTest, ::testing::ValuesIn(testEngines()),
                         engineName);

} // namespace
