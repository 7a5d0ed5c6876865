// Ordering on the bill screen: dishes, set meals, add by code, refusals, guest count, search.
#include "../support/meanwhile.h"
#include "../support/serverrelay.h"
#include "../support/testdatabase.h"

#include <frontdesk/main/dispatchrules.h>
#include <frontdesk/tables/billscreen.h>
#include <frontdesk/tables/salelines.h>
#include <frontdesk/tables/soldout.h>

#include <common/GlobalVal.h>
#include <platform/db/query.h>

#include <QSqlDriver>

#include <sqlite3.h>

#include <atomic>
#include <memory>

namespace {

using namespace MoneyLiterals;

// The business day every request carries. The sold-out checks compare against it, so D04 is
// refused as sold out today, while D02, sold out only the day before, still goes through.
const QDate today(2024, 5, 2);

// Each test runs once per engine from testEngines() (see the instantiation at the end), on the
// bill-screen seed with desk 0001 holding open bill 00011.
class BillOrderingTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // A skipped or failed base setup leaves no database, so seeding and the globals are not
        // touched then.
        if (IsSkipped() || HasFatalFailure())
            return;
        m_database->seed(QStringLiteral("billscreen.sql"));
        // The touches read these globals: machine "001" becomes OrderMachine "001前台", and cashier
        // "01" with name "王" becomes OrderName "01|王".
        GstrMachineNo = QStringLiteral("001");
        GstrCashierNo = QStringLiteral("01");
        GstrCashierName = QStringLiteral("王");
        GstrBillServicerNo = QStringLiteral("0005");
        GstrBillServicerName = QStringLiteral("小张");
        GintBillGuestNumber = 4;
    }

    // Defaults to one portion on desk 0001 and its bill 00011. OrderTimes 2 is what a new line
    // stores, and nextOrderTimes later answers 3 after it.
    static OrderRequest request(const QString &quantity = QStringLiteral("1"),
                                const QString &desk = QStringLiteral("0001"),
                                const QString &bill = QStringLiteral("00011"))
    {
        OrderRequest r;
        r.desk = desk;
        r.bill = bill;
        r.quantityText = quantity;
        r.orderTimes = 2;
        r.orderTime = QStringLiteral("2024-05-02 11:30:00");
        r.today = today;
        return r;
    }

    // The column name is pasted into the SQL text and only the key is bound, so callers pass fixed
    // column names only.
    QVariant column(qint64 zj, const QString &name)
    {
        return db().scalar(QStringLiteral("select %1 from xsmx where zj=?").arg(name), {zj});
    }
    // Counts the lines of every bill, not just 00011. The refusal tests use it to prove that
    // nothing was appended anywhere.
    int lineCount() { return db().scalar(QStringLiteral("select count(*) from xsmx")).toInt(); }
};

TEST_P(BillOrderingTest, a_dish_becomes_a_full_unsent_line_of_the_bill)
{
    // Quantity text "2" of D01: Money and PaidIn are 2 × 28 = 56, bf3 keeps the unit price 28, and
    // the line starts unsent (IsOrder 0).
    const OrderOutcome out
        = BillOrdering::orderDish(db(), request(QStringLiteral("2")), QStringLiteral("D01"));
    ASSERT_TRUE(out.ok()) << out.refusal.toStdString();
    ASSERT_EQ(out.lines.size(), 1);
    const qint64 zj = out.lines.first();
    EXPECT_EQ(column(zj, "OddNumbers").toString(), "00011");
    EXPECT_EQ(column(zj, "SerialNumber").toString(), "0001");
    EXPECT_EQ(column(zj, "DeskName").toString(), "A1");
    EXPECT_EQ(column(zj, "ProductName").toString(), QStringLiteral("宫保鸡丁"));
    EXPECT_EQ(column(zj, "Number").toDouble(), 2);
    EXPECT_EQ(Money::fromVariant(column(zj, "Money")), 56_yuan);
    EXPECT_EQ(Money::fromVariant(column(zj, "PaidIn")), 56_yuan);
    EXPECT_EQ(Money::fromVariant(column(zj, "bf3")), 28_yuan);
    EXPECT_EQ(column(zj, "IsOrder").toInt(), 0);
    EXPECT_EQ(column(zj, "OrderTimes").toInt(), 2);
    EXPECT_EQ(column(zj, "Flag").toString(), QStringLiteral("点菜"));
    EXPECT_EQ(column(zj, "PriceMode").toString(), QStringLiteral("售价"));
    EXPECT_EQ(column(zj, "ServiceMark").toString(), QStringLiteral("正常"));
    EXPECT_EQ(column(zj, "KitchenPrinting").toString(), QStringLiteral("热菜"));
    EXPECT_EQ(column(zj, "OrderMachine").toString(), QStringLiteral("001前台"));
    EXPECT_EQ(column(zj, "OrderName").toString(), QStringLiteral("01|王"));
    EXPECT_EQ(column(zj, "bz9").toString(), out.serial);
    // The first line of the day takes daily serial 00001, and the line's bz9 carries the same
    // serial the outcome reports.
    EXPECT_EQ(out.serial, "00001");
}

// The touch takes the bill from the desk row it reads, not from the bill globals of whatever
// screen set them last, and leaves those as they were.
TEST_P(BillOrderingTest, a_dish_takes_its_bill_from_the_desk_row_and_leaves_the_bill_globals)
{
    // Every bill global gets a value that differs from desk 0001's row. A line built from them
    // would show 99999, water 7 or desk Z9 instead of the desk row's values.
    GstrBillOddNumbers = QStringLiteral("99999");
    GintBillWaterNo = 7;
    GstrBillStartTime = QStringLiteral("2024-05-01 08:00:00");
    GstrBillDeskNo = QStringLiteral("0009");
    GstrBillDeskName = QStringLiteral("Z9");
    const OrderOutcome out = BillOrdering::orderDish(db(), request(), QStringLiteral("D01"));
    ASSERT_TRUE(out.ok()) << out.refusal.toStdString();
    ASSERT_EQ(out.lines.size(), 1);
    const qint64 zj = out.lines.first();
    EXPECT_EQ(column(zj, "OddNumbers").toString(), "00011");
    EXPECT_EQ(column(zj, "WaterNo").toInt(), 1);
    EXPECT_EQ(column(zj, "StartTime").toString(), "2024-05-02 11:00:00");
    EXPECT_EQ(column(zj, "SerialNumber").toString(), "0001");
    EXPECT_EQ(column(zj, "DeskName").toString(), "A1");
    EXPECT_EQ(GstrBillOddNumbers, QStringLiteral("99999"));
    EXPECT_EQ(GintBillWaterNo, 7);
    EXPECT_EQ(GstrBillStartTime, QStringLiteral("2024-05-01 08:00:00"));
    EXPECT_EQ(GstrBillDeskNo, QStringLiteral("0009"));
    EXPECT_EQ(GstrBillDeskName, QStringLiteral("Z9"));
}

// Used as a SQLite WAL hook, which runs once a commit has been written. exchange(false) disarms it
// on its first call, so exactly one commit per arming reports SQLITE_IOERR even though its data is
// stored.
int failOnceAfterCommit(void *armed, sqlite3 *, const char *, int)
{
    return static_cast<std::atomic<bool> *>(armed)->exchange(false) ? SQLITE_IOERR : SQLITE_OK;
}

// The answer to a dish's COMMIT is lost (the network broke right after it reached the server;
// on a file, an error after the commit): the touch finds its own line and answers as ordered,
// with that line, instead of the reconnect message that invites a second tap. The same dish
// touched again in the round is told apart by its newer line.
TEST_P(BillOrderingTest, a_dish_whose_commit_answer_was_lost_is_answered_by_its_own_line)
{
    DbConfig config = m_database->config();
    // On a server engine the touch goes through a relay that can drop the connection. On a file
    // the WAL hook fakes the lost answer instead.
    const std::unique_ptr<ServerRelay> relay = relayIfServer(config);
    Database d = Database::forConfig(config);
    // Starts disarmed, so installing the hook does nothing until the flag is set just before the
    // touch.
    std::atomic<bool> armed {false};
    // The bill's first line takes the day's serial, which commits on its own first.
    ASSERT_TRUE(BillOrdering::orderDish(d, request(), QStringLiteral("D02")).ok());
    // Two touches of the same dish: the second must be answered with its own newer line, not with
    // the first touch's line, which matches it in every field the dish sets.
    for (int touch = 1; touch <= 2; ++touch) {
        SCOPED_TRACE(touch);
        if (relay) {
            relay->cutAfter("COMMIT");
        } else {
            // The Qt SQLite driver hands out its sqlite3 pointer inside a QVariant. The hook is
            // installed on this connection d only, not on the fixture's db().
            const QVariant handle = d.sql().driver()->handle();
            sqlite3_wal_hook(*static_cast<sqlite3 *const *>(handle.constData()),
                             failOnceAfterCommit, &armed);
            armed = true;
        }
        const int before = lineCount();
        const OrderOutcome out = BillOrdering::orderDish(d, request(), QStringLiteral("D01"));
        // Proves the fault really happened: the relay reports the cut, or the hook has cleared the
        // flag.
        EXPECT_TRUE(relay ? relay->cut() : !armed);
        ASSERT_TRUE(out.ok()) << out.refusal.toStdString();
        // Exactly one line more, so recovering from the lost answer neither drops the line nor
        // writes it twice.
        EXPECT_EQ(lineCount(), before + 1);
        ASSERT_EQ(out.lines.size(), 1);
        // The answered line is the newest row, which on the second touch tells it apart from the
        // first touch's line.
        EXPECT_EQ(out.lines.first(),
                  db().scalar(QStringLiteral("select max(zj) from xsmx")).toLongLong());
        // The serial was taken by the D02 line before the loop, so both touches reuse 00001
        // instead of drawing a new one.
        EXPECT_EQ(out.serial, QStringLiteral("00001"));
        // No transaction may stay open on the connection after the failed commit answer.
        EXPECT_EQ(d.transactionDepth(), 0);
    }
    // Closes every connection made for this config, including d and any relay-side connection,
    // before the test ends.
    Database::closeConnections(config);
}

TEST_P(BillOrderingTest, refusals_append_nothing)
{
    struct Case
    {
        const char *name;
        OrderRequest request;
        QString dish;
        QString refusal;
    };
    OrderRequest moved = request();
    moved.bill = QStringLiteral("00012"); // the desk now carries another bill
    // Each case changes one thing against the default request. The desk cases use 0003 with bill
    // 00031 and 0002 with bill 00021 from the seed.
    const Case cases[] = {
        {"empty quantity", request(QString()), "D01", BillScreenText::noQuantity},
        {"quantity not a number", request("1.2.3"), "D01", SaleLineText::quantityRefused},
        {"quantity zero", request("0"), "D01", SaleLineText::quantityRefused},
        {"quantity negative", request("-2"), "D01", SaleLineText::quantityRefused},
        {"desk held by another till", request("1", "0003", "00031"), "D01",
         BillScreenText::heldByOtherTill},
        {"desk paid meanwhile", request("1", "0002", "00021"), "D01",
         BillScreenText::deskNoLongerOpen},
        {"bill changed meanwhile", moved, "D01", BillScreenText::deskNoLongerOpen},
        {"sold out today", request(), "D04", SoldOut::refusal},
        {"unknown dish", request(), "X99", BillScreenText::noSuchDish},
    };
    for (const Case &c : cases) {
        const OrderOutcome out = BillOrdering::orderDish(db(), c.request, c.dish);
        EXPECT_EQ(out.refusal, c.refusal) << c.name;
        EXPECT_TRUE(out.lines.isEmpty()) << c.name;
    }
    // Checked after all cases, so no refusal may leave a line behind, even one a later case would
    // not notice.
    EXPECT_EQ(lineCount(), 0);
}

// 99,999,999.99 is the largest price a download takes.
TEST_P(BillOrderingTest, an_order_that_takes_the_line_or_the_bill_past_the_range_is_refused)
{
    // At the largest price, 6000 × 99,999,999.99 = 599,999,999,940 is accepted. A second 6000
    // would double the bill past the range, and 99999 alone passes even the line's range.
    db().exec(QStringLiteral("update sp set Price=99999999.99 where ProductNo='D01'"));
    db().exec(QStringLiteral("update tc set PackagePrice=99999999.99 where PackageNo='T01'"));
    ASSERT_TRUE(BillOrdering::orderDish(db(), request("6000"), "D01").ok());
    const int before = lineCount();
    const struct
    {
        const char *name;
        bool setMeal;
        const char *quantity;
    } cases[] = {
        {"the bill past the range", false, "6000"},
        {"the line past the range", false, "99999"},
        {"a set meal taking the bill past", true, "6000"},
        {"a set meal's header past the range", true, "99999"},
    };
    for (const auto &c : cases) {
        const OrderOutcome out = c.setMeal
            ? BillOrdering::orderSetMeal(db(), request(c.quantity), "T01")
            : BillOrdering::orderDish(db(), request(c.quantity), "D01");
        // Each refusal comes back without a row written and with no transaction left open, for
        // dishes and for set meals alike.
        EXPECT_EQ(out.refusal, SaleOrderingText::pastRange) << c.name;
        EXPECT_EQ(lineCount(), before) << c.name;
        EXPECT_EQ(db().transactionDepth(), 0) << c.name;
    }
    // A refused set leaves no mark behind for the next dish.
    const OrderOutcome next = BillOrdering::orderDish(db(), request(), "D02");
    ASSERT_TRUE(next.ok());
    // An empty bs1 shows that the refused set meal's mark is not carried over to the next line.
    EXPECT_EQ(column(next.lines.first(), "bs1").toString(), QString());

    // A bill filled up to 87.9999 short of the largest amount: a small dish still counts.
    ASSERT_TRUE(BillOrdering::orderDish(db(), request("4000"), "D01").ok());
    const int full = lineCount();
    // The bill now holds 599,999,999,940 + 12 + 399,999,999,960 = 999,999,999,912. Eight of D02 at
    // 12 make 96, more than the 87.9999 left, so they are refused, while seven make 84 and fit.
    EXPECT_EQ(BillOrdering::orderDish(db(), request("8"), "D02").refusal,
              SaleOrderingText::pastRange);
    EXPECT_EQ(lineCount(), full);
    EXPECT_TRUE(BillOrdering::orderDish(db(), request("7"), "D02").ok());
}

// Whole yuan rounded away from zero: 999,999,999,999.01 would show as one past the range.
TEST_P(BillOrderingTest, an_order_whose_rounded_total_passes_the_range_is_refused)
{
    db().exec(QStringLiteral("update sp set Price=99999999.99 where ProductNo='D01'"));
    // 10000 × 99,999,999.99 = 999,999,999,900. Adding D02 at 99.01 brings the bill to
    // 999,999,999,999.01.
    ASSERT_TRUE(BillOrdering::orderDish(db(), request("10000"), "D01").ok());
    db().exec(QStringLiteral("update sp set Price=99.01 where ProductNo='D02'"));
    // Zero decimals: the bill total is rounded to whole yuan by the method each case sets.
    GintXtcsAccurate = 0;
    const struct
    {
        const char *name;
        int method;
        bool ok;
    } cases[] = {
        {"away from zero", Money::AwayFromZero, false},
        {"half away from zero", Money::HalfAwayFromZero, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        GintXtcsCalculationMethod = c.method;
        const int before = lineCount();
        const OrderOutcome out = BillOrdering::orderDish(db(), request("1"), "D02");
        EXPECT_EQ(out.ok(), c.ok);
        EXPECT_EQ(out.refusal, c.ok ? QString() : SaleOrderingText::pastRange);
        EXPECT_EQ(lineCount(), before + (c.ok ? 1 : 0));
        // What was stored the screens can show.
        EXPECT_NO_THROW(FormatBillTotals(ReadBillTotals(db(), QStringLiteral("00011"))));
    }
    // Written back after the loop. The cases use only EXPECT, so these lines are always reached,
    // and later tests do not get whole-yuan rounding.
    GintXtcsAccurate = 2;
    GintXtcsCalculationMethod = 0;
}

TEST_P(BillOrderingTest, own_lock_and_yesterdays_sold_out_let_the_order_through)
{
    // Conflict 1 on desk 0001 stands for this till's own hold, which must not be refused as the
    // hold of another till.
    db().exec(QStringLiteral("update zzgl set Conflict=1 where SerialNumber='0001'"));
    // D02 was sold out yesterday only.
    EXPECT_TRUE(BillOrdering::orderDish(db(), request(), QStringLiteral("D02")).ok());
    EXPECT_EQ(lineCount(), 1);
}

TEST_P(BillOrderingTest, a_set_meal_appends_header_and_selected_contents_with_one_mark)
{
    const OrderOutcome out
        = BillOrdering::orderSetMeal(db(), request(QStringLiteral("2")), QStringLiteral("T01"));
    ASSERT_TRUE(out.ok()) << out.refusal.toStdString();
    ASSERT_EQ(out.lines.size(), 3); // D03 is not selected
    const qint64 header = out.lines[0];
    const QString mark = column(header, "bs1").toString();
    EXPECT_TRUE(mark.startsWith(QStringLiteral("套")));
    EXPECT_EQ(column(header, "SmallClass").toString(), QStringLiteral("套餐"));
    EXPECT_EQ(column(header, "Unit").toString(), QStringLiteral("套"));
    EXPECT_EQ(column(header, "Number").toDouble(), 2);
    EXPECT_EQ(Money::fromVariant(column(header, "Money")), 120_yuan);
    struct Content
    {
        qint64 zj;
        const char *name;
        double number;
        Money listPrice;
        const char *group;
    };
    // Content quantities are per set times the set count: D01 makes 1 × 2 = 2 and D02 makes 2 × 2
    // = 4. They carry no money but keep their list price in bf3.
    for (const Content &c : {Content {out.lines[1], "宫保鸡丁(套)", 2, 28_yuan, "G1"},
                             Content {out.lines[2], "拍黄瓜(套)", 4, 12_yuan, "G2"}}) {
        EXPECT_EQ(column(c.zj, "ProductName").toString(), QString::fromUtf8(c.name));
        EXPECT_EQ(column(c.zj, "Number").toDouble(), c.number);
        EXPECT_EQ(Money::fromVariant(column(c.zj, "Money")), 0_yuan);
        EXPECT_EQ(Money::fromVariant(column(c.zj, "PaidIn")), 0_yuan);
        EXPECT_EQ(Money::fromVariant(column(c.zj, "bf3")), c.listPrice);
        EXPECT_EQ(column(c.zj, "PriceMode").toString(), QStringLiteral("套餐"));
        EXPECT_EQ(column(c.zj, "IsDiscount").toString(), QStringLiteral("是"));
        // A content's bs1 is the set number, its group and the header's mark joined by "|", which
        // ties it to its header.
        EXPECT_EQ(column(c.zj, "bs1").toString(),
                  QStringLiteral("T01|") + QString::fromLatin1(c.group) + "|" + mark);
        EXPECT_EQ(column(c.zj, "bz9").toString(), out.serial);
    }
}

TEST_P(BillOrderingTest, set_meal_refusals)
{
    // A set meal checks the set number, the quantity and whether the desk is still open, in the
    // same way a dish touch does.
    EXPECT_EQ(BillOrdering::orderSetMeal(db(), request(), "T99").refusal,
              BillScreenText::noSuchSetMeal);
    EXPECT_EQ(BillOrdering::orderSetMeal(db(), request(QString()), "T01").refusal,
              BillScreenText::noQuantity);
    EXPECT_EQ(BillOrdering::orderSetMeal(db(), request("1", "0002", "00021"), "T01").refusal,
              BillScreenText::deskNoLongerOpen);
    EXPECT_EQ(lineCount(), 0);
}

// The menu comes from the cloud: a price or content quantity that is no number is refused with
// the dish named, as on the fast-food screen, and no part of a set is left behind.
TEST_P(BillOrderingTest, a_spoilt_menu_number_is_refused_and_leaves_no_part_of_the_set)
{
    struct Case
    {
        const char *name;
        const char *fix;
        bool setMeal;
        const char *item;
        QString refusal;
    };
    const QString bad = SaleOrderingText::badNumber;
    const Case cases[] = {
        {"a dish without price", "update sp set Price=NULL where ProductNo='D01'", false, "D01",
         "[D01] 宫保鸡丁" + bad},
        {"a set meal without price", "update tc set PackagePrice=NULL where PackageNo='T01'", true,
         "T01", "[T01] 双人餐" + bad},
        {"a content of no quantity", "update tcnr set Number=0 where ProductNo='D02'", true, "T01",
         "[D02] 拍黄瓜" + bad},
        {"a content whose dish has no price", "update sp set Price=NULL where ProductNo='D02'",
         true, "T01", "[D02] 拍黄瓜" + bad},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // xsmx is not in the list, because every case must leave it empty. The seed is loaded
        // again after the delete, so each case spoils only its own number.
        for (const char *table : {"dyj", "gqsp", "sp", "tc", "tcnr", "zzgl"})
            db().exec(QStringLiteral("delete from ") + QLatin1String(table));
        m_database->seed(QStringLiteral("billscreen.sql"));
        db().exec(QString::fromUtf8(c.fix));
        const OrderOutcome out = c.setMeal
            ? BillOrdering::orderSetMeal(db(), request(), QString::fromUtf8(c.item))
            : BillOrdering::orderDish(db(), request(), QString::fromUtf8(c.item));
        // The refusal names the spoilt item as "[number] name", so for a set meal it is the
        // content dish and not the set that is named.
        EXPECT_EQ(out.refusal, c.refusal);
        EXPECT_TRUE(out.lines.isEmpty());
        EXPECT_EQ(lineCount(), 0);
        EXPECT_EQ(db().transactionDepth(), 0);
    }
}

TEST_P(BillOrderingTest, add_by_code_orders_one_with_the_checks_of_a_touch)
{
    // Quantity text "7" is ignored and one portion is ordered. The padded code " 690002 " is
    // trimmed and found as D02 by its bar code.
    const OrderOutcome out = BillOrdering::addByCode(db(), request("7"), " 690002 ");
    ASSERT_TRUE(out.ok()) << out.refusal.toStdString();
    const qint64 zj = out.lines.first();
    EXPECT_EQ(column(zj, "ProductNo").toString(), "D02");
    EXPECT_EQ(column(zj, "Number").toDouble(), 1);
    EXPECT_EQ(column(zj, "bz9").toString(), "00001");
    EXPECT_EQ(column(zj, "IsSelected").toInt(), 0);
    EXPECT_FALSE(column(zj, "OrderTime").toString().isEmpty());

    EXPECT_EQ(BillOrdering::addByCode(db(), request(), "D04").refusal, SoldOut::refusal);
    // Found by its bar code, the dish is still looked up on the list by its number.
    db().exec(QStringLiteral("update sp set BarCode='690004' where ProductNo='D04'"));
    EXPECT_EQ(BillOrdering::addByCode(db(), request(), "690004").refusal, SoldOut::refusal);
    EXPECT_EQ(BillOrdering::addByCode(db(), request(), "nope").refusal, BillScreenText::noSuchDish);
    EXPECT_EQ(BillOrdering::addByCode(db(), request("1", "0003", "00031"), "D01").refusal,
              BillScreenText::heldByOtherTill);
    // A blank code answers ok but appends nothing; the final count of 1 is the first add by code
    // alone.
    EXPECT_TRUE(BillOrdering::addByCode(db(), request(), "  ").ok());
    EXPECT_EQ(lineCount(), 1);
}

TEST_P(BillOrderingTest, guest_count_changes_desk_and_lines_together)
{
    ASSERT_TRUE(BillOrdering::orderDish(db(), request(), "D01").ok());
    TLstvData desk;
    desk.strSerialNumber = QStringLiteral("0001");
    desk.strOddNumbers = QStringLiteral("00011");
    desk.intGuestNumber = 4;
    // From 4 guests, +1 writes 5 to the desk row, to the bill's line and to the desk record passed
    // in.
    EXPECT_EQ(BillOrdering::changeGuestCount(db(), desk, +1), "");
    EXPECT_EQ(desk.intGuestNumber, 5);
    EXPECT_EQ(db().scalar("select GuestNumber from zzgl where SerialNumber='0001'").toInt(), 5);
    EXPECT_EQ(db().scalar("select GuestNumber from xsmx").toInt(), 5);
    // The change claimed the desk for itself only.
    EXPECT_EQ(db().scalar("select Conflict from zzgl where SerialNumber='0001'").toInt(), 0);
    desk.intGuestNumber = 1;
    // Going below one guest is declined without a refusal text. Desk row and record keep their
    // values, so the row's 5 is not rewritten from the record's 1.
    EXPECT_EQ(BillOrdering::changeGuestCount(db(), desk, -1), "");
    EXPECT_EQ(desk.intGuestNumber, 1);
    EXPECT_EQ(db().scalar("select GuestNumber from zzgl where SerialNumber='0001'").toInt(), 5);
}

TEST_P(BillOrderingTest, guest_count_changes_only_a_desk_this_till_may_hold_and_its_bill_as_shown)
{
    // Without the bill screen's claim: another till holds the desk, or settles the bill (no
    // claim either) while the change waits for the desk row.
    struct Case
    {
        const char *name;
        int heldBy; // Conflict before
        const char *meanwhile; // in a transaction the change has to wait for, if any
        QString refusal;
        int deskGuests;
    };
    const QList<Case> cases {
        {"held", 2, nullptr, DispatchRules::lockedByOtherTill, 4},
        {"settled", 0,
         "update zzgl set Flag=0, Status='空闲', OddNumbers='', GuestNumber=0 "
         "where SerialNumber='0001'",
         DispatchRules::billChanged, 0},
    };
    const DbConfig config = m_database->config();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        db().exec("delete from xsmx");
        // Each case puts desk 0001 back to open bill 00011 with 4 guests and no hold, and begins
        // with a single line.
        db().exec("update zzgl set Flag=1, Status='占用', OddNumbers='00011', GuestNumber=4, "
                  "Conflict=0 where SerialNumber='0001'");
        ASSERT_TRUE(BillOrdering::orderDish(db(), request(), "D01").ok());
        db().exec("update zzgl set Conflict=? where SerialNumber='0001'", {c.heldBy});
        TLstvData desk;
        desk.strSerialNumber = QStringLiteral("0001");
        desk.strOddNumbers = QStringLiteral("00011");
        desk.intGuestNumber = 4;
        QString refusal;
        // The change runs on its own connection while the meanwhile statement, when there is one,
        // stays uncommitted on db().
        meanwhileUncommitted(db(), c.meanwhile, config, [&](Database tillDb) {
            refusal = BillOrdering::changeGuestCount(tillDb, desk, +1, 1);
        });
        EXPECT_EQ(refusal, c.refusal);
        // A refused change leaves the record and the lines at 4. The desk row shows 4 while it is
        // held, or 0 once the settlement has gone through.
        EXPECT_EQ(desk.intGuestNumber, 4);
        EXPECT_EQ(db().scalar("select GuestNumber from xsmx").toInt(), 4);
        EXPECT_EQ(db().scalar("select GuestNumber from zzgl where SerialNumber='0001'").toInt(),
                  c.deskGuests);
    }
}

TEST_P(BillOrderingTest, search_is_bound_case_blind_and_escapes_wildcards)
{
    struct Case
    {
        QString text;
        QStringList dishes;
    };
    const Case cases[] = {
        {"GBJ", {"D01"}}, {"6900", {"D01", "D02"}}, {"%", {"D04"}},
        {"_", {"D04"}},   {"' or 1=1 --", {}},
    };
    for (const Case &c : cases) {
        const PanelSelection s = BillOrdering::searchDishes(c.text);
        Query q(db());
        // The sql and values of the selection are run as given, the same way a panel runs them.
        q.setSql(s.sql, s.values);
        q.open();
        QStringList found;
        for (q.first(); !q.eof(); q.next())
            found << q.asString("ProductNo");
        EXPECT_EQ(found, c.dishes) << c.text.toStdString();
    }
    const PanelSelection sets = BillOrdering::searchSetMeals("duo");
    Query q(db());
    q.setSql(sets.sql, sets.values);
    q.open();
    EXPECT_EQ(q.recordCount(), 1);
}

TEST_P(BillOrderingTest, order_times_and_counts_of_a_bill)
{
    // An empty bill starts at order round 1. After a line stored with OrderTimes 2 the next round
    // is 3.
    EXPECT_EQ(BillOrdering::nextOrderTimes(db(), "00011"), 1);
    ASSERT_TRUE(BillOrdering::orderDish(db(), request(), "D01").ok());
    EXPECT_EQ(BillOrdering::nextOrderTimes(db(), "00011"), 3);
    EXPECT_EQ(BillOrdering::unsentLineCount(db(), "00011"), 1);
    // The bill's only line lies on desk 0001, so asking for desk 0002 counts none.
    EXPECT_EQ(BillOrdering::unsentLineCount(db(), "00011", "0002"), 0);
    EXPECT_EQ(BillOrdering::openLineCount(db(), "00011"), 1);
}

// Runs the whole suite once for each engine that testEngines() returns, named by engineName.
INSTANTIATE_TEST_SUITE_P(Engines, BillOrderingTest, ::testing::ValuesIn(testEngines()), engineName);

} // namespace
