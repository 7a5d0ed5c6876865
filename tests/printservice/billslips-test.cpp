/*
 * Checks that each bill slip stamps the sale lines it covers with a fresh batch stamp and queues
 * dyrw tasks whose stored SQL, run back through runTaskSql, lists those lines. Check-off lists
 * stamp bz3, order batches bz2, pre-bills bz4 and payment slips bz5. A slip's SQL selects by its
 * stamp and its bill, so lines added later or lines of another bill stay out. Tcfdyfom drives the
 * same slips from the till's buttons, and refused input and the caller's transaction are covered
 * last.
 */
#include "printservicetest.h"

#include "../support/salelinerow.h"

#include <frontdesk/printing/batchstamp.h>
#include <frontdesk/printing/billslips.h>
#include <frontdesk/printing/forms/cfdyfrm.h>
#include <frontdesk/printing/kitchentickets.h>

#include <platform/db/dbtransaction.h>

#include <QSet>

namespace {

using namespace MoneyLiterals;

// kBill is unsettled with seven lines, kSettled is settled with three, and kDesk has check-off,
// pre-bill and payment printers.
const QString kBill = QStringLiteral("00011");
const QString kSettled = QStringLiteral("00041");
const QString kDesk = QStringLiteral("0001");

class BillSlipsTest : public PrintServiceTest
{
protected:
    // Sends all of kBill's lines to the kitchen, so they count as sent for the check-off list.
    void sendAll() { KitchenTickets::send({kBill, 7, {}, true}); }
    // Counts lines on all bills whose given stamp column holds stamp; column is pasted into the
    // SQL text, so it must be a column name.
    int stampedWith(const QString &column, const QString &stamp) const
    {
        return db()
            .scalar(QStringLiteral("select count(*) from xsmx where %1=?").arg(column), {stamp})
            .toInt();
    }
};

TEST_P(BillSlipsTest, check_off_list_stamps_sent_lines_and_leaves_out_hidden_classes)
{
    sendAll();
    // P07 is made unsent again, leaving six sent lines.
    db().exec(QStringLiteral("update xsmx set IsOrder=0 where OddNumbers=? and ProductNo='P07'"),
              {kBill});
    // The desk number with spaces around it still finds kDesk's check-off printer.
    const PrintOutcome outcome = BillSlips::checkOffList(kBill, QStringLiteral(" 0001 "));
    EXPECT_EQ(outcome.lines, 6);
    EXPECT_EQ(stampedWith(QStringLiteral("bz3"), outcome.stamp), 6);
    // Six lines are stamped but the SQL lists five: the single drink line is stamped yet left out
    // because its class is listed in xl.
    const QVector<QueuedTask> all = tasks();
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all.at(0).printType, QStringLiteral("划菜单"));
    EXPECT_EQ(all.at(0).printer, QStringLiteral("收银"));
    EXPECT_EQ(all.at(0).reportFile, templatePath(QStringLiteral("dc80.fr3")));
    // By category order, then first line; drinks (listed in xl) and unsent P07 left out.
    EXPECT_EQ(runTaskSql(all.at(0).search1, QStringLiteral("ProductNo")),
              (QStringList {QStringLiteral("P01"), QStringLiteral("P05"), QStringLiteral("P06"),
                            QStringLiteral("P04"), QStringLiteral("P02")}));
}

TEST_P(BillSlipsTest, check_off_list_edges)
{
    // A desk without check-off printers: nothing stamped.
    sendAll();
    // 0101 has no check-off printer, so no stamp is returned and no line is stamped.
    EXPECT_EQ(BillSlips::checkOffList(kBill, QStringLiteral("0101")).stamp, QString());
    EXPECT_EQ(
        db().scalar(QStringLiteral("select count(*) from xsmx where bz3 is not null")).toInt(), 0);
    // Only hidden classes: stamped, nothing queued.
    db().exec(QStringLiteral("update xsmx set LargeClass='酒水类' where OddNumbers=?"), {kBill});
    // With every line in a hidden class, all seven are stamped but no task is queued.
    const PrintOutcome hidden = BillSlips::checkOffList(kBill, kDesk);
    EXPECT_EQ(stampedWith(QStringLiteral("bz3"), hidden.stamp), 7);
    EXPECT_TRUE(tasks().isEmpty());
}

TEST_P(BillSlipsTest, fast_food_check_off_list_covers_unsent_lines)
{
    // Renumbered as a fast-food bill on the 快餐 desk, the list takes all seven lines even though
    // none was sent; six are listed, with the drink line again left out.
    db().exec(QStringLiteral("update xsmx set OddNumbers='K0001' where OddNumbers=?"), {kBill});
    const PrintOutcome outcome
        = BillSlips::checkOffList(QStringLiteral("K0001"), QStringLiteral("快餐"));
    EXPECT_EQ(outcome.lines, 7);
    ASSERT_EQ(tasks().size(), 1);
    EXPECT_EQ(runTaskSql(tasks().at(0).search1, QStringLiteral("ProductNo")).size(), 6);
}

TEST_P(BillSlipsTest, check_off_batch_prints_one_order_batch)
{
    // Batch B1 holds P05 and P06, and both are stamped in bz2 and listed. RetreatReasons is read
    // to show that the SQL returns that column for each line.
    const PrintOutcome outcome = BillSlips::checkOffBatch(kBill, kDesk, QStringLiteral("B1"));
    EXPECT_EQ(outcome.lines, 2);
    EXPECT_EQ(stampedWith(QStringLiteral("bz2"), outcome.stamp), 2);
    ASSERT_EQ(tasks().size(), 1);
    const QString sql = tasks().at(0).search1;
    EXPECT_EQ(runTaskSql(sql, QStringLiteral("ProductNo")),
              (QStringList {QStringLiteral("P05"), QStringLiteral("P06")}));
    EXPECT_EQ(runTaskSql(sql, QStringLiteral("RetreatReasons")).size(), 2);
}

TEST_P(BillSlipsTest, pre_bill_total_rounds_by_the_till_rule_on_every_printer)
{
    // Two lines of 10 and 2.346 give a total of 12.346 to round.
    SaleLineRow(QStringLiteral("00031"))
        .dish(QStringLiteral("P01"), QStringLiteral("宫保鸡丁"))
        .priced(10_yuan)
        .sent()
        .set(QStringLiteral("LargeClass"), QStringLiteral("热菜类"))
        .insert(db());
    SaleLineRow(QStringLiteral("00031"))
        .dish(QStringLiteral("P02"), QStringLiteral("拍黄瓜"))
        .priced(2.346_yuan)
        .sent()
        .set(QStringLiteral("LargeClass"), QStringLiteral("凉菜类"))
        .insert(db());
    // The last preBill argument picks the rounding: 0 gives 12.35 and 2 gives 12.34.
    const std::pair<int, const char *> cases[] = {{0, "12.35"}, {2, "12.34"}};
    for (const auto &c : cases) {
        db().exec(QStringLiteral("delete from dyrw"));
        const PrintOutcome outcome
            = BillSlips::preBill(QStringLiteral("00031"), kDesk, std::nullopt, 2, c.first);
        EXPECT_EQ(outcome.lines, 2);
        const QVector<QueuedTask> all = tasks();
        // Each pre-bill goes to two printers, the second using zd58.fr3, and both share one SQL.
        ASSERT_EQ(all.size(), 2);
        EXPECT_EQ(all.at(0).parameters, QString::fromLatin1(c.second));
        EXPECT_EQ(all.at(1).reportFile, templatePath(QStringLiteral("zd58.fr3")));
        EXPECT_EQ(all.at(0).search1, all.at(1).search1);
        EXPECT_EQ(runTaskSql(all.at(0).search1, QStringLiteral("ProductNo")).size(), 2);
        // The lines keep the stamp of the pre-bill they went out with.
        EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from xsmx where OddNumbers='00031' "
                                             "and bz4=?"),
                              {outcome.stamp})
                      .toInt(),
                  2);
    }
    // Without unsettled lines: no task.
    db().exec(QStringLiteral("delete from dyrw"));
    // kSettled has no unsettled line, so no task is queued.
    EXPECT_EQ(BillSlips::preBill(kSettled, kDesk, std::nullopt, 2, 0).tasks, 0);
    EXPECT_TRUE(tasks().isEmpty());
}

// The monitor may print a pre-bill late: it lists the lines its total counts, not lines ordered
// since nor those of a later pre-bill, and a line that is not an unsettled line of the bill
// queues nothing.
TEST_P(BillSlipsTest, a_pre_bill_printed_late_lists_the_lines_it_was_queued_with)
{
    auto addLine = [&](const char *product, Money paidIn) {
        return SaleLineRow(QStringLiteral("00031"))
            .dish(QString::fromLatin1(product))
            .priced(paidIn)
            .sent()
            .set(QStringLiteral("LargeClass"), QStringLiteral("热菜类"))
            .insert(db());
    };
    addLine("P01", 10_yuan);
    // Each pre-bill keeps its own stamp, so the first lists P01 at 10.00 and the second lists P01
    // and P02 at 12.50. P03, added after both, appears in neither.
    const PrintOutcome first
        = BillSlips::preBill(QStringLiteral("00031"), kDesk, std::nullopt, 2, 0);
    EXPECT_EQ(first.lines, 1);
    addLine("P02", 2.5_yuan);
    const PrintOutcome second
        = BillSlips::preBill(QStringLiteral("00031"), kDesk, std::nullopt, 2, 0);
    EXPECT_EQ(second.lines, 2);
    addLine("P03", 4_yuan);

    const QVector<QueuedTask> all = tasks();
    // Tasks 0 and 1 belong to the first pre-bill, tasks 2 and 3 to the second.
    ASSERT_EQ(all.size(), 4); // two printers each
    EXPECT_EQ(all.at(0).parameters, QStringLiteral("10.00"));
    EXPECT_EQ(runTaskSql(all.at(0).search1, QStringLiteral("ProductNo")),
              QStringList {QStringLiteral("P01")});
    EXPECT_EQ(all.at(2).parameters, QStringLiteral("12.50"));
    EXPECT_EQ(runTaskSql(all.at(2).search1, QStringLiteral("ProductNo")),
              (QStringList {QStringLiteral("P01"), QStringLiteral("P02")}));

    db().exec(QStringLiteral("delete from dyrw"));
    const qint64 settled = keyOf(kSettled, QStringLiteral("P01"));
    // The third argument limits the pre-bill to one line key. A line of kSettled is not an
    // unsettled line of 00031, so nothing is stamped or queued.
    const PrintOutcome stray = BillSlips::preBill(QStringLiteral("00031"), kDesk, settled, 2, 0);
    EXPECT_EQ(stray.lines, 0);
    EXPECT_TRUE(tasks().isEmpty());
}

TEST_P(BillSlipsTest, one_line_pre_bill_then_whole_bill_again)
{
    Tcfdyfom form;
    form.eddh = kBill;
    form.edzh = kDesk;
    GintXtcsAccurate = 2;
    const qint64 p02 = keyOf(kBill, QStringLiteral("P02"));
    // A filter of exactly one line key turns the pre-bill into that line's alone: P02 at 8.00.
    // bzdClick then empties the filter, so the next pre-bill covers the whole bill again (176.00).
    GstrPrintLineFilter = QStringLiteral(" and xsmx.zj=%1").arg(p02);
    form.bzdClick();
    EXPECT_TRUE(GstrPrintLineFilter.isEmpty());
    ASSERT_EQ(tasks().size(), 2);
    EXPECT_EQ(tasks().at(0).parameters, QStringLiteral("8.00"));
    EXPECT_EQ(runTaskSql(tasks().at(0).search1, QStringLiteral("ProductNo")),
              QStringList {QStringLiteral("P02")});

    db().exec(QStringLiteral("delete from dyrw"));
    form.bzdClick();
    EXPECT_EQ(tasks().at(0).parameters, QStringLiteral("176.00"));

    // A condition that is not one line key is refused, and still spent.
    db().exec(QStringLiteral("delete from dyrw"));
    // Anything other than a single line-key condition is refused without queuing, and the filter
    // is still emptied.
    GstrPrintLineFilter = QStringLiteral(" or 1=1");
    form.bzdClick();
    EXPECT_TRUE(form.lastOutcome().refused());
    EXPECT_TRUE(GstrPrintLineFilter.isEmpty());
    EXPECT_TRUE(tasks().isEmpty());
}

TEST_P(BillSlipsTest, payment_slip_copies_formats_and_members)
{
    // No set meals in this store: the line-by-line format still lists every settled line.
    const std::pair<int, QStringList> formats[] = {
        {1, {QStringLiteral("P01"), QStringLiteral("P01"), QStringLiteral("P02")}},
        {0, {QStringLiteral("P01"), QStringLiteral("P02")}},
    };
    for (const auto &f : formats) {
        db().exec(QStringLiteral("delete from dyrw"));
        const PrintOutcome outcome = BillSlips::paymentSlip(kSettled, kDesk, f.first, 2);
        EXPECT_EQ(stampedWith(QStringLiteral("bz5"), outcome.stamp), 3);
        const QVector<QueuedTask> all = tasks();
        // Two copies on two printers make four tasks, and the last goes to 吧台.
        ASSERT_EQ(all.size(), 4); // two copies on each of two printers
        EXPECT_EQ(all.at(0).printType, QStringLiteral("付款单"));
        EXPECT_EQ(all.at(0).reportFile, templatePath(QStringLiteral("fkd80.fr3")));
        EXPECT_EQ(all.at(3).printer, QStringLiteral("吧台"));
        EXPECT_EQ(runTaskSql(all.at(0).search1, QStringLiteral("ProductNo")), f.second);
        EXPECT_EQ(runTaskSql(all.at(0).search1, QStringLiteral("StartTime")).value(0),
                  QStringLiteral("2024-05-01 12:00:00"));
        // search2 lists the bill's two payments, and search3 lists its member card.
        EXPECT_EQ(runTaskSql(all.at(0).search2, QStringLiteral("PaymentMethod")).size(), 2);
        EXPECT_EQ(runTaskSql(all.at(0).search3, QStringLiteral("CardNo")),
                  QStringList {QStringLiteral("C9001")});
    }
    db().exec(QStringLiteral("delete from dyrw"));
    // Zero copies queue nothing, and neither does a bill without payment rows in fkd.
    EXPECT_EQ(BillSlips::paymentSlip(kSettled, kDesk, 0, 0).tasks, 0);
    db().exec(QStringLiteral("delete from fkd"));
    EXPECT_EQ(BillSlips::paymentSlip(kSettled, kDesk, 0, 2).tasks, 0);
    EXPECT_TRUE(tasks().isEmpty());
}

TEST_P(BillSlipsTest, payment_slip_keeps_a_set_meal_header_and_dishes_of_unlisted_classes)
{
    // No "套餐" class in dl, the set meal gone from tc since, and a class gone from dl.
    const struct
    {
        const char *no, *name, *unit;
        Money price;
        const char *largeClass;
    } lines[] = {
        {"T01", "商务套餐", "套", 30_yuan, "套餐"},
        {"P02", "拍黄瓜(套)", "份", 0_yuan, "凉菜类"},
        {"P09", "酸辣汤", "份", 6_yuan, "汤类"},
    };
    // Adds a set-meal header whose class 套餐 is not in dl, one of its dishes at no price, and a
    // soup whose class is not in dl; the slip must still list all three.
    for (const auto &l : lines)
        SaleLineRow(QStringLiteral("00041"))
            .desk(QStringLiteral("0001"), QStringLiteral("A1"))
            .dish(QString::fromUtf8(l.no), QString::fromUtf8(l.name))
            .priced(l.price)
            .sent()
            .settled()
            .set(QStringLiteral("Unit"), QString::fromUtf8(l.unit))
            .set(QStringLiteral("LargeClass"), QString::fromUtf8(l.largeClass))
            .insert(db());
    // Format 1 keeps the two 宫保鸡丁 lines apart and lists the header before its dish. Format 0
    // merges them and lists 拍黄瓜(套) ahead of 商务套餐.
    const std::pair<int, QStringList> formats[] = {
        {1, {"宫保鸡丁", "宫保鸡丁", "拍黄瓜", "商务套餐", "拍黄瓜(套)", "酸辣汤"}},
        {0, {"宫保鸡丁", "拍黄瓜", "拍黄瓜(套)", "商务套餐", "酸辣汤"}},
    };
    for (const auto &f : formats) {
        db().exec(QStringLiteral("delete from dyrw"));
        BillSlips::paymentSlip(kSettled, kDesk, f.first, 1);
        ASSERT_FALSE(tasks().isEmpty());
        EXPECT_EQ(runTaskSql(tasks().at(0).search1, QStringLiteral("ProductName")), f.second)
            << "format " << f.first;
    }
}

TEST_P(BillSlipsTest, split_payment_slip_prints_one_mark)
{
    // Split mark S1 covers P02 and P01, paid in cash, and queues two tasks.
    const PrintOutcome outcome = BillSlips::splitPaymentSlip(kSettled, kDesk, QStringLiteral("S1"));
    const QVector<QueuedTask> all = tasks();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all.at(0).printType, QStringLiteral("分拆付款单"));
    EXPECT_EQ(runTaskSql(all.at(0).search1, QStringLiteral("ProductNo")),
              (QStringList {QStringLiteral("P02"), QStringLiteral("P01")}));
    EXPECT_EQ(runTaskSql(all.at(0).search2, QStringLiteral("PaymentMethod")),
              QStringList {QStringLiteral("现金")});
    EXPECT_FALSE(outcome.stamp.isEmpty());
    // A mark containing a quote and comment dashes is refused.
    EXPECT_TRUE(BillSlips::splitPaymentSlip(kSettled, kDesk, QStringLiteral("S1'--")).refused());
}

TEST_P(BillSlipsTest, fast_food_slip_only_on_an_installed_account_printer)
{
    Tcfdyfom form;
    form.eddh = kSettled;
    // The printer that must pass the check is the one set in GstrGzzAccountPrinter.
    GstrGzzAccountPrinter = QStringLiteral("收银");
    QStringList asked;
    // The injected check is asked about that printer; a false answer queues nothing.
    form.setPrinterCheck([&](const QString &printer) {
        asked << printer;
        return false;
    });
    form.bkcjzdClick();
    EXPECT_EQ(asked, QStringList {QStringLiteral("收银")});
    EXPECT_TRUE(tasks().isEmpty());

    form.setPrinterCheck([](const QString &) { return true; });
    form.bkcjzdClick();
    const QVector<QueuedTask> all = tasks();
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all.at(0).printType, QStringLiteral("快餐结账单"));
    EXPECT_EQ(all.at(0).reportFile, templatePath(QStringLiteral("kcjzd80.fr3")));
    // One task on kcjzd80.fr3 lists three line rows, two payment rows (zj) and the member card.
    EXPECT_EQ(runTaskSql(all.at(0).search1, QStringLiteral("ProductNo")).size(), 3);
    EXPECT_EQ(runTaskSql(all.at(0).search2, QStringLiteral("zj")).size(), 2);
    EXPECT_EQ(runTaskSql(all.at(0).search3, QStringLiteral("CardNo")),
              QStringList {QStringLiteral("C9001")});
}

TEST_P(BillSlipsTest, desk_move_slips_print_the_log_row)
{
    Tcfdyfom form;
    // Takes the latest desk-move log row in zzczjl; its key, not the bill, picks what both slips
    // print.
    const qint64 logKey = db().scalar(QStringLiteral("select max(zj) from zzczjl")).toLongLong();
    form.edzj = QString::number(logKey);
    form.edzh = kDesk;
    form.eddh = QStringLiteral("whatever");
    form.bhtbtdClick();
    form.bdpztdClick();
    const QVector<QueuedTask> all = tasks();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all.at(0).printType, QStringLiteral("换台并台"));
    EXPECT_EQ(all.at(0).reportFile, templatePath(QStringLiteral("htbtd80.fr3")));
    EXPECT_EQ(all.at(1).printType, QStringLiteral("单品转台"));
    // The single-dish slip carries eddh as its bill number, even when that text names no bill.
    EXPECT_EQ(all.at(1).oddNumbers, QStringLiteral("whatever"));
    EXPECT_EQ(runTaskSql(all.at(0).search1, QStringLiteral("NewdeskNo")),
              QStringList {QStringLiteral("0101")});
    // A key with extra SQL text after it is refused.
    form.edzj = QStringLiteral("1 or 1=1");
    form.bhtbtdClick();
    EXPECT_TRUE(form.lastOutcome().refused());
}

TEST_P(BillSlipsTest, stamps_never_repeat_and_slips_select_by_stamp_and_bill)
{
    QSet<QString> seen;
    // A thousand stamps in a row are all different, and a stamp carries the machine number between
    // dots.
    for (int i = 0; i < 1000; ++i)
        seen.insert(BatchStamp::next());
    EXPECT_EQ(seen.size(), 1000);
    GstrMachineNo = QStringLiteral("02");
    EXPECT_TRUE(BatchStamp::next().contains(QStringLiteral(".02.")));

    // Another bill's lines carrying the same stamp (another till, same instant) stay out.
    sendAll();
    const PrintOutcome outcome = BillSlips::checkOffList(kBill, kDesk);
    // Bill 00021 gets the same stamp and is marked sent, yet the queued SQL still returns only
    // kBill's lines because it also selects by bill.
    db().exec(QStringLiteral("update xsmx set bz3=?, IsOrder=1 where OddNumbers='00021'"),
              {outcome.stamp});
    ASSERT_EQ(tasks().size(), 1);
    const QStringList bills = runTaskSql(tasks().at(0).search1, QStringLiteral("OddNumbers"));
    EXPECT_EQ(QSet<QString>(bills.begin(), bills.end()), QSet<QString> {kBill});
}

TEST_P(BillSlipsTest, slips_join_the_callers_transaction)
{
    sendAll();
    {
        // The transaction is left without a commit, and afterwards neither slip's tasks nor its
        // stamps remain, so both slips wrote within it.
        DbTransaction tx(db());
        BillSlips::checkOffList(kBill, kDesk);
        BillSlips::paymentSlip(kSettled, kDesk, 0, 1);
    }
    EXPECT_TRUE(tasks().isEmpty());
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from xsmx where bz3 is not null "
                                         "or bz5 is not null"))
                  .toInt(),
              0);
}

INSTANTIATE_TEST_SUITE_P(Engines, BillSlipsTest, ::testing::ValuesIn(testEngines()), engineName);

} // namespace
