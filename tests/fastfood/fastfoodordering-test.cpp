// Adding dishes and set meals to the fast-food bill: the values of every kind of line, merging,
// return mode, sold-out dishes, set meals with their contents, refusals and the search.
#include "takeawaytest.h"

#include <frontdesk/fastfood/fastfoodordering.h>
#include <frontdesk/tables/billnumbers.h>
#include <frontdesk/tables/salelines.h>
#include <frontdesk/tables/soldout.h>

#include <platform/db/query.h>
#include <platform/db/storageerror.h>

#include <thread>

using namespace MoneyLiterals;

namespace {

// Fixture for adding dishes and set meals to the fast-food bill. Its snapshot covers xsmx and
// serialguard, so a test can check that a refused add leaves both the lines and the serial counter
// untouched.
class FastFoodOrderingTest : public TakeAwayTest
{
protected:
    void SetUp() override
    {
        // Stops after a skipped engine or a fatal base failure, before the globals below are
        // changed.
        TakeAwayTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Another screen's bill globals: a fast-food line takes none of them.
        GstrBillServicerNo = QStringLiteral("0005");
        GstrBillServicerName = QStringLiteral("小张");
        GintBillGuestNumber = 4;
        GstrBillGuestInfo = QStringLiteral("靠窗");
        // The desk number and name on the request's bill do reach the line, as SerialNumber and
        // DeskName in the first test's common values.
        m_bill.deskNo = QStringLiteral("0005");
        m_bill.deskName = QStringLiteral("外卖台");
    }

    QStringList names() { return lines({QStringLiteral("ProductName")}); }

    // Comparing this before and after an add catches a serial handed out as well as a line
    // written.
    QString snapshot() const
    {
        return DbTest::snapshot({QStringLiteral("xsmx"), QStringLiteral("serialguard")});
    }
};

// Each case adds to an emptied bill and reads one of the added lines column by column: first the
// common values every line must hold, then the kind's own. A return keeps Price,
// AfterDiscountPrice and bf3 positive while Number, Money and PaidIn turn negative. A set meal's
// content is priced 0 and takes its Number 2 from the set meal's contents rather than from the
// add's quantity.
TEST_P(FastFoodOrderingTest, every_kind_of_line_takes_its_values)
{
    // Values a line gets whatever its kind: the request's bill, till and cashier, noon today for
    // both StartTime and OrderTime, and serial 00001 in bz9, because every case clears
    // serialguard.
    const QStringList common = {"OddNumbers=00000015",
                                "WaterNo=5",
                                "StartTime=" + todayAt("12:00:00"),
                                "CheckoutTime=",
                                "SerialNumber=0005",
                                "DeskName=外卖台",
                                "Flavor=",
                                "DiscountRate=100",
                                "DiscountMoney=0",
                                "DiscountYHMoney=0",
                                "ServiceMark=正常",
                                "MemberNo=",
                                "MemberCardCode=",
                                "CashierNo=0009",
                                "CashierName=张三",
                                "ServicerNo=",
                                "ServicerName=",
                                "MachineNo=001",
                                "RetreatReason=",
                                "GuestNumber=0",
                                "GuestInfo=",
                                "MethodPayment=",
                                "Checkout=0",
                                "KitchenPrintingTimes=0",
                                "OrderMachine=001前台",
                                "OrderName=0009|张三",
                                "IsOrder=0",
                                "Remarks=快餐外卖",
                                "OrderRemarks=",
                                "OrderTimes=1",
                                "OrderTime=" + todayAt("12:00:00"),
                                "bs2=",
                                "bs3=",
                                "bf1=0",
                                "bf2=0",
                                "bz9=00001",
                                "IsSelected=0"};
    // flag is the mode the request carries. line picks which of the add's lines is read, 0 being
    // the dish or the set meal's header.
    struct Case
    {
        const char *name;
        bool setMeal;
        const char *item;
        const char *flag;
        int line; // which line of the add
        QStringList values;
    };
    const Case cases[] = {
        {"a dish",
         false,
         "D01",
         "销售",
         0,
         {"ProductNo=D01",
          "BarCode=6901001",
          "ProductName=宫保鸡丁",
          "ename=Kung Pao Chicken",
          "Unit=份",
          "Price=28",
          "Number=1",
          "Money=28",
          "AfterDiscountPrice=28",
          "PaidIn=28",
          "PriceMode=售价",
          "IsDiscount=是",
          "LargeClass=热菜",
          "InClass=炒菜",
          "SmallClass=川菜",
          "CostPrice=10",
          "Flag=销售",
          "IsCommission=是",
          "CommissionMoney=1.5",
          "IntegralMulti=1",
          "KitchenPrinting=热菜",
          "bs1=",
          "bf3=28"}},
        {"a dish after return mode",
         false,
         "D02",
         "点菜",
         0,
         {"ProductNo=D02", "Price=12", "Number=1", "Money=12", "PaidIn=12", "Flag=点菜",
          "IsDiscount=否", "bf3=12"}},
        {"a return",
         false,
         "D01",
         "退菜",
         0,
         {"ProductNo=D01", "Price=28", "Number=-1", "Money=-28", "AfterDiscountPrice=28",
          "PaidIn=-28", "Flag=退菜", "bf3=28"}},
        {"a set meal's header",
         true,
         "T01",
         "销售",
         0,
         {"ProductNo=T01",
          "BarCode=",
          "ProductName=午餐套餐",
          "ename=Lunch Set",
          "Unit=套",
          "Price=35",
          "Number=1",
          "Money=35",
          "AfterDiscountPrice=35",
          "PaidIn=35",
          "PriceMode=套餐",
          "IsDiscount=是",
          "LargeClass=套餐",
          "InClass=套餐",
          "SmallClass=套餐",
          "CostPrice=0",
          "Flag=销售",
          "IsCommission=否",
          "CommissionMoney=0",
          "IntegralMulti=2",
          "KitchenPrinting=",
          "bf3=35"}},
        {"a set meal's content",
         true,
         "T01",
         "销售",
         2,
         {"ProductNo=D03",
          "BarCode=6901003",
          "ProductName=米饭(套)",
          "ename=Rice",
          "Unit=碗",
          "Price=0",
          "Number=2",
          "Money=0",
          "AfterDiscountPrice=0",
          "PaidIn=0",
          "PriceMode=套餐",
          "IsDiscount=是",
          "LargeClass=热菜",
          "InClass=主食",
          "SmallClass=主食",
          "CostPrice=0.5",
          "Flag=销售",
          "IsCommission=否",
          "CommissionMoney=0",
          "IntegralMulti=0",
          "KitchenPrinting=",
          "bf3=2"}},
        {"a set meal returned",
         true,
         "T01",
         "退菜",
         2,
         {"ProductNo=D03", "Price=0", "Number=-2", "Money=0", "PaidIn=0", "Flag=退菜"}},
    };
    // Clearing xsmx and serialguard makes each add the day's first, so its serial is always 00001.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        db().exec(QStringLiteral("delete from xsmx"));
        db().exec(QStringLiteral("delete from serialguard"));
        const FastFoodAddRequest r = request(QString::fromUtf8(c.flag));
        const FastFoodAddOutcome out = c.setMeal
            ? FastFoodOrdering::addSetMeal(db(), r, QString::fromUtf8(c.item))
            : FastFoodOrdering::addDish(db(), r, QString::fromUtf8(c.item));
        ASSERT_TRUE(out.ok()) << out.refusal.toStdString();
        // Guards the at() below against an add that returned fewer lines than the case reads.
        ASSERT_GT(out.lines.size(), c.line);
        EXPECT_EQ(out.serial, QStringLiteral("00001"));
        Query line(db());
        line.setSql(QStringLiteral("select * from xsmx where zj=?"), {out.lines.at(c.line)});
        line.open();
        // Each expectation has the form "Column=value". Rebuilding the same form from the row
        // makes a failure show the column's name beside both values.
        for (const QString &expected : common + c.values) {
            const QString column = expected.section(QLatin1Char('='), 0, 0);
            EXPECT_EQ(column + QLatin1Char('=') + text(line.value(column)), expected);
        }
    }
}

// A set meal writes its header and one line per chosen content, all under the same serial. The
// header's bs1 is the key alone. A content's bs1 carries the package and group ahead of the key,
// e.g. "T01|G2|" plus the key for the rice.
TEST_P(FastFoodOrderingTest, a_set_meal_brings_its_chosen_contents_under_one_key)
{
    const FastFoodAddOutcome out = FastFoodOrdering::addSetMeal(db(), request(), "T01");
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(out.lines.size(), 4);
    const QStringList rows = lines({QStringLiteral("ProductName"), QStringLiteral("Number"),
                                    QStringLiteral("bs1"), QStringLiteral("bz9")});
    ASSERT_EQ(rows.size(), 4);
    // Rows read ProductName|Number|bs1|bz9, so the header row's third section is exactly its bs1.
    const QString key = rows.at(0).section(QLatin1Char('|'), 2, 2);
    EXPECT_TRUE(
        key.startsWith(QStringLiteral("套") + today().toString(QStringLiteral("yyyyMMdd"))));
    EXPECT_EQ(rows,
              (QStringList {
                  "午餐套餐|1|" + key + "|00001", "宫保鸡丁(套)|1|T01|G1|" + key + "|00001",
                  "米饭(套)|2|T01|G2|" + key + "|00001", "拍黄瓜(套)|1|T01|G3|" + key + "|00001"}));

    // The same millisecond again (a fast second touch): the bill gets a key of its own.
    const FastFoodAddOutcome again = FastFoodOrdering::addSetMeal(db(), request(), "T01");
    ASSERT_TRUE(again.ok());
    // Counting distinct bs1 over header rows (SmallClass 套餐) gives 2 only if the second set meal
    // got a key of its own.
    EXPECT_EQ(count(QStringLiteral("select count(distinct bs1) from xsmx where SmallClass=?"),
                    {QStringLiteral("套餐")}),
              2);
    // A set meal without chosen contents is its header alone.
    EXPECT_EQ(FastFoodOrdering::addSetMeal(db(), request(), "T02").lines.size(), 1);
}

// A second add of D01 merges only into a line still as it was sold: adding the same dish again
// grows the first line to Number 2, Money 56, PaidIn 56. A flavour, a discount, an amount off, a
// return flag or a gift on the first line each make the second add a line of its own. The first
// line is left as the change made it.
TEST_P(FastFoodOrderingTest, a_dish_merges_into_a_plain_sale_line_only)
{
    struct Case
    {
        const char *name;
        // Runs on the first line after the first add and before the second.
        std::function<void(qint64 zj)> change; // on the first line of D01
        int linesAfter;
        const char *firstLine; // Number, Money, PaidIn of the first line afterwards
    };
    const Case cases[] = {
        {"the same dish again", [](qint64) {}, 1, "2|56|56"},
        {"after a flavour",
         [this](qint64 zj) {
             db().exec(QStringLiteral("update xsmx set Flavor='微辣' where zj=?"), {zj});
         },
         2, "1|28|28"},
        {"after a discount",
         [this](qint64 zj) {
             db().exec(QStringLiteral("update xsmx set DiscountRate=80, DiscountMoney=5.6, "
                                      "PaidIn=22.4 where zj=?"),
                       {zj});
         },
         2, "1|28|22.4"},
        {"after an amount taken off",
         [this](qint64 zj) {
             db().exec(QStringLiteral("update xsmx set DiscountYHMoney=3, PaidIn=25 where zj=?"),
                       {zj});
         },
         2, "1|28|25"},
        // A sale never lands on a return line (it would leave 0 marked returned).
        {"onto a return line",
         [this](qint64 zj) {
             db().exec(QStringLiteral("update xsmx set Number=-1, Money=-28, PaidIn=-28, "
                                      "Flag='退菜' where zj=?"),
                       {zj});
         },
         2, "-1|-28|-28"},
        {"onto a gift",
         [this](qint64 zj) {
             db().exec(QStringLiteral("update xsmx set Flag='赠送' where zj=?"), {zj});
         },
         2, "1|28|28"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        db().exec(QStringLiteral("delete from xsmx"));
        const FastFoodAddOutcome first = addDish("D01");
        ASSERT_TRUE(first.ok());
        c.change(first.lines.at(0));
        const FastFoodAddOutcome second = addDish("D01");
        ASSERT_TRUE(second.ok());
        const QStringList rows
            = lines({QStringLiteral("Number"), QStringLiteral("Money"), QStringLiteral("PaidIn")});
        EXPECT_EQ(rows.size(), c.linesAfter);
        EXPECT_EQ(rows.value(0), QString::fromUtf8(c.firstLine));
        // merged is non-zero exactly when the second add went into the first line.
        EXPECT_EQ(second.merged != 0, c.linesAfter == 1);
    }
}

// 99,999,999.99 is the largest price a download takes.
TEST_P(FastFoodOrderingTest, a_touch_that_takes_the_line_or_the_bill_past_the_range_is_refused)
{
    db().exec(QStringLiteral("update sp set Price=99999999.99 where ProductNo in ('D01','D02')"));
    db().exec(QStringLiteral("update tc set PackagePrice=99999999.99 where PackageNo='T01'"));
    FastFoodAddRequest plenty = request();
    plenty.quantityText = QStringLiteral("6000");
    ASSERT_TRUE(FastFoodOrdering::addDish(db(), plenty, QStringLiteral("D01")).ok());
    // Each refused add must leave xsmx and serialguard exactly as they are here.
    const QString before = snapshot();
    const struct
    {
        const char *name;
        const char *quantity;
        bool setMeal;
        const char *item;
    } cases[] = {
        {"merged into the line", "4001", false, "D01"},
        {"a line of its own", "6000", false, "D02"},
        {"the line itself", "99999", false, "D02"},
        {"a set meal", "6000", true, "T01"},
    };
    // Each case builds a fresh request, so only its quantity differs from the defaults.
    for (const auto &c : cases) {
        FastFoodAddRequest r = request();
        r.quantityText = QLatin1String(c.quantity);
        const FastFoodAddOutcome out = c.setMeal
            ? FastFoodOrdering::addSetMeal(db(), r, QLatin1String(c.item))
            : FastFoodOrdering::addDish(db(), r, QLatin1String(c.item));
        EXPECT_EQ(out.refusal, SaleOrderingText::pastRange) << c.name;
        EXPECT_EQ(snapshot(), before) << c.name;
    }

    // A bill filled up to 97.9999 short of the largest amount: a small dish still counts.
    plenty.quantityText = QStringLiteral("4000");
    // After this the D01 line holds 10000 units, and the D03 line after it fills the bill to the
    // point the comment above gives.
    ASSERT_TRUE(FastFoodOrdering::addDish(db(), plenty, QStringLiteral("D01")).ok());
    ASSERT_TRUE(FastFoodOrdering::addDish(db(), request(), QStringLiteral("D03")).ok());
    const QString full = snapshot();
    const struct
    {
        const char *name;
        const char *quantity;
        const char *dish;
    } small[] = {
        {"merged into its line", "49", "D03"},
        {"a line of its own", "20", "D04"},
    };
    // Both adds are small, yet each would take the bill past its range, whether it merges into the
    // D03 line or opens a D04 line.
    for (const auto &c : small) {
        FastFoodAddRequest r = request();
        r.quantityText = QLatin1String(c.quantity);
        EXPECT_EQ(FastFoodOrdering::addDish(db(), r, QLatin1String(c.dish)).refusal,
                  SaleOrderingText::pastRange)
            << c.name;
        EXPECT_EQ(snapshot(), full) << c.name;
    }
}

// Return mode never merges: each return of D01 is a line of its own with Number -1 and Flag 退菜,
// beside the sale line. The sold-out entry made after the sale does not stop it.
TEST_P(FastFoodOrderingTest, return_mode_adds_a_line_of_its_own_even_for_a_sold_out_dish)
{
    ASSERT_TRUE(addDish("D01").ok());
    // An empty string from SoldOut::addDish means the entry was made.
    ASSERT_EQ(SoldOut::addDish(db(),
                               {QStringLiteral("D01"), QStringLiteral("宫保鸡丁"),
                                QStringLiteral("GBJD"), QStringLiteral("份")},
                               today()),
              QString());
    const FastFoodAddOutcome back = addDish("D01", QStringLiteral("退菜"));
    ASSERT_TRUE(back.ok()) << back.refusal.toStdString();
    const FastFoodAddOutcome again = addDish("D01", QStringLiteral("退菜"));
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(lines({QStringLiteral("Number"), QStringLiteral("Flag")}),
              (QStringList {"1|销售", "-1|退菜", "-1|退菜"}));
}

// A sold-out row in gqsp refuses D02 when its StartTime is today or a later day. A row dated
// yesterday no longer does, so that add goes through.
TEST_P(FastFoodOrderingTest, a_dish_sold_out_today_is_refused_and_nothing_is_written)
{
    struct Case
    {
        const char *name;
        int days; // of the sold-out row, from today
        bool refused;
    };
    for (const Case &c :
         {Case {"today", 0, true}, Case {"a later day", 1, true}, Case {"yesterday", -1, false}}) {
        SCOPED_TRACE(c.name);
        db().exec(QStringLiteral("delete from xsmx"));
        // Leaves only this case's sold-out row, at 08:00 on its day.
        db().exec(QStringLiteral("delete from gqsp"));
        db().exec(QStringLiteral("insert into gqsp (ProductNo, StartTime) values ('D02', ?)"),
                  {today().addDays(c.days).toString(QStringLiteral("yyyy-MM-dd"))
                   + QStringLiteral(" 08:00:00")});
        const QString before = snapshot();
        const FastFoodAddOutcome out = addDish("D02");
        EXPECT_EQ(out.refusal, c.refused ? SoldOut::refusal : QString());
        // An accepted add writes a line, so only a refusal is compared with the snapshot.
        if (c.refused) {
            EXPECT_EQ(snapshot(), before);
        }
    }
}

// Bad quantities, an unknown item, and menu data without a usable price or content quantity are
// each refused. A refusal returns no line, writes nothing and leaves no transaction open. A
// refusal over data names the item found wanting as "[number] name" plus badNumber. For a set
// meal, that item is the content or the content's dish, not the set meal.
TEST_P(FastFoodOrderingTest, refused_input_writes_nothing)
{
    struct Case
    {
        const char *name;
        const char *quantity;
        const char *fix; // SQL that spoils the menu
        bool setMeal;
        const char *item;
        QString refusal;
        bool sqliteOnly = false; // a numeric column of the server holds no text
    };
    // The suffix every data refusal ends with.
    const QString badNumber = SaleOrderingText::badNumber;
    const Case cases[] = {
        {"a quantity of 0", "0", nullptr, false, "D01", SaleLineText::quantityRefused},
        {"a negative quantity", "-2", nullptr, false, "D01", SaleLineText::quantityRefused},
        {"letters", "2x", nullptr, false, "D01", SaleLineText::quantityRefused},
        {"no dish", "1", nullptr, false, "X01", QStringLiteral("无此菜品！")},
        {"a dish without price", "1", "update sp set Price=NULL where ProductNo='D01'", false,
         "D01", "[D01] 宫保鸡丁" + badNumber},
        {"a set meal without price", "1", "update tc set PackagePrice=NULL where PackageNo='T01'",
         true, "T01", "[T01] 午餐套餐" + badNumber},
        {"a content without quantity", "1", "update tcnr set Number=NULL where ProductNo='D02'",
         true, "T01", "[D02] 拍黄瓜" + badNumber},
        {"a content of no quantity", "1", "update tcnr set Number=0 where ProductNo='D03'", true,
         "T01", "[D03] 米饭" + badNumber},
        {"a content whose dish has no price", "1", "update sp set Price=NULL where ProductNo='D02'",
         true, "T01", "[D02] 拍黄瓜" + badNumber},
        {"a price that is text", "1", "update sp set Price='廿八' where ProductNo='D01'", false,
         "D01", "[D01] 宫保鸡丁" + badNumber, true},
    };
    // On the server a serial given out stays given when the order is then refused (a gap in
    // the day's serials, as a cancelled bill leaves); SQLite gives it inside the order.
    const auto written = [this] {
        // Chooses per engine which tables a refusal must leave alone: xsmx only where the driver
        // writes beside open transactions, otherwise xsmx and serialguard.
        return db().driver().writesBesideOpenTransactions()
            ? DbTest::snapshot({QStringLiteral("xsmx")})
            : snapshot();
    };
    for (const Case &c : cases) {
        if (c.sqliteOnly && engine() != TestEngine::Sqlite)
            continue;
        SCOPED_TRACE(c.name);
        // Wiping the menu tables and seeding takeaway.sql again undoes the previous case's
        // spoiling update before this case's update runs.
        db().exec(QStringLiteral("delete from sp"));
        db().exec(QStringLiteral("delete from tc"));
        db().exec(QStringLiteral("delete from tcnr"));
        db().exec(QStringLiteral("delete from dl"));
        db().exec(QStringLiteral("delete from zzgl"));
        m_database->seed(QStringLiteral("takeaway.sql"));
        if (c.fix)
            db().exec(QString::fromUtf8(c.fix));
        const QString before = written();
        FastFoodAddRequest r = request();
        r.quantityText = QString::fromUtf8(c.quantity);
        const FastFoodAddOutcome out = c.setMeal
            ? FastFoodOrdering::addSetMeal(db(), r, QString::fromUtf8(c.item))
            : FastFoodOrdering::addDish(db(), r, QString::fromUtf8(c.item));
        EXPECT_EQ(out.refusal, c.refusal);
        EXPECT_TRUE(out.lines.isEmpty());
        EXPECT_EQ(written(), before);
        // A depth of 0 shows that the refused add left no transaction open on the connection.
        EXPECT_EQ(db().transactionDepth(), 0);
    }
}

// An empty quantity counts as 1, and a fractional 2.5 is taken as it is. The second add, ten
// minutes later, gets its own OrderTime of 12:10, while StartTime stays at the bill's start of
// 12:00.
TEST_P(FastFoodOrderingTest, an_empty_quantity_is_one_and_every_line_keeps_the_bill_start)
{
    FastFoodAddRequest r = request();
    r.quantityText = QString();
    ASSERT_TRUE(FastFoodOrdering::addDish(db(), r, "D02").ok());
    r.quantityText = QStringLiteral("2.5");
    r.now = noon().addSecs(600);
    ASSERT_TRUE(FastFoodOrdering::addDish(db(), r, "D03").ok());
    EXPECT_EQ(
        lines({QStringLiteral("Number"), QStringLiteral("StartTime"), QStringLiteral("OrderTime")}),
        (QStringList {"1|" + todayAt("12:00:00") + "|" + todayAt("12:00:00"),
                      "2.5|" + todayAt("12:00:00") + "|" + todayAt("12:10:00")}));
}

TEST_P(FastFoodOrderingTest, two_tills_starting_a_bill_take_their_own_serials)
{
    // A settled row of another bill from earlier today holds serial 00041, so this bill's first
    // add takes 00042.
    db().insertColumns(
        QStringLiteral("xsmx"), {"OddNumbers", "StartTime", "bz9", "Checkout"},
        {QStringLiteral("00000024"), todayAt("09:00:00"), QStringLiteral("00041"), 1});
    ASSERT_EQ(addDish("D01").serial, QStringLiteral("00042"));

    // Till 002 on a connection of its own starts its bill after that.
    const DbConfig config = m_database->config();
    QString other;
    // The second till runs on its own thread with its own connection from the same config.
    // GstrMachineNo is a global, so the thread sets till 002 for its add and puts 001 back before
    // it ends.
    std::thread till([&] {
        GstrMachineNo = QStringLiteral("002");
        FastFoodAddRequest r = request();
        r.bill.oddNumbers = QStringLiteral("00000021");
        r.bill.waterNo = 1;
        other = FastFoodOrdering::addDish(Database::forConfig(config), r, "D02").serial;
        Database::closeConnections(config);
        GstrMachineNo = QStringLiteral("001");
    });
    // join() completes before other is read, so the thread's write to it is seen here.
    till.join();
    EXPECT_EQ(other, QStringLiteral("00043"));
    // This bill keeps its serial.
    EXPECT_EQ(addDish("D03").serial, QStringLiteral("00042"));
}

// found runs the statement the search builds, with its bound values, and lists the ProductNo of
// each row returned, separated by spaces.
TEST_P(FastFoodOrderingTest, the_search_matches_any_case_binds_the_text_and_keeps_to_this_till)
{
    const auto found = [this](const QString &text) {
        const PanelSelection s = BillOrdering::searchDishes(text, GstrMachineNo);
        Query q(db());
        q.setSql(s.sql, s.values);
        q.open();
        QStringList numbers;
        for (q.first(); !q.eof(); q.next())
            numbers << q.asString(QStringLiteral("ProductNo"));
        return numbers.join(QLatin1Char(' '));
    };
    struct Case
    {
        const char *text;
        const char *numbers;
    };
    // Lower-case and mixed-case text find the same dish, and a barcode, part of a name or the
    // start of a number match too. "%", "_" and a quote match as plain characters, each finding
    // D05 alone. An empty text lists every dish this till can see, and D04 never appears for till
    // 001.
    const Case cases[] = {
        {"gbjd", "D01"},
        {"GbJd", "D01"},
        {"6901002", "D02"},
        {"黄瓜", "D02"},
        {"d0", "D01 D02 D03 D05 D06"},
        {"%", "D05"},
        {"_", "D05"},
        {"'", "D05"},
        {"'s汤_50%", "D05"},
        {"KL", ""},
        {"smt", "D06"},
        {"", "D01 D02 D03 D05 D06"},
        {"包装盒", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(found(QString::fromUtf8(c.text)), QString::fromUtf8(c.numbers)) << c.text;

    // Till 002 finds its cola and not the plum drink of tills 001 and 003.
    GstrMachineNo = QStringLiteral("002");
    EXPECT_EQ(found(QStringLiteral("kl")), QStringLiteral("D04"));
    EXPECT_EQ(found(QStringLiteral("smt")), QString());

    // The set-meal search finds T01 alone for "wctc".
    const PanelSelection sets = BillOrdering::searchSetMeals(QStringLiteral("wctc"), true);
    Query q(db());
    q.setSql(sets.sql, sets.values);
    q.open();
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.asString(QStringLiteral("PackageNo")), QStringLiteral("T01"));
}

// Runs every test of the fixture once for each engine testEngines() lists.
INSTANTIATE_TEST_SUITE_P(Engines, FastFoodOrderingTest, ::testing::ValuesIn(testEngines()),
                         engineName);

} // namespace
