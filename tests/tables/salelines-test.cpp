// Sale lines: positional appends of a line, the money rules, bill totals, water numbers
// and the daily serial.
#include "../support/lockwaits.h"
#include "../support/queryplan.h"
#include "../support/salelinerow.h"
#include "../support/sqltracecapture.h"
#include "../support/testdatabase.h"

#include <frontdesk/tables/billnumbers.h>
#include <frontdesk/tables/salelines.h>

#include <common/GlobalVal.h>
#include <platform/db/dbtransaction.h>
#include <platform/db/query.h>
#include <platform/db/storageerror.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

using namespace MoneyLiterals;

// The fixed day passed to every serial call; todayStart is an opening time on that day, so lines
// given an earlier StartTime belong to the day before.
const QDate today(2024, 5, 2);
const QString todayStart = QStringLiteral("2024-05-02 11:00:00");

// Fixture for the sale-line table; INSTANTIATE_TEST_SUITE_P at the end runs each TEST_P once for
// every engine that testEngines() returns, and DbTest supplies db(), m_database and engine().
class SaleLinesTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // When the base set-up skipped the engine or failed fatally the test body does not run, so
        // m_line is only built after a usable set-up.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The default line belongs to bill "00011" on desk "0001"; tests that need another bill or
        // desk replace it through dishLine.
        m_line = dishLine(QStringLiteral("00011"), QStringLiteral("0001"), todayStart);
    }

    // A dish line of the bill as the bill screen builds it.
    static SaleLine dishLine(const QString &bill, const QString &desk, const QString &start)
    {
        SaleLine line;
        line.OddNumbers = bill;
        line.WaterNo = 1;
        line.StartTime = start;
        line.SerialNumber = desk;
        line.DeskName = QStringLiteral("A1");
        line.ProductNo = QStringLiteral("JD001");
        line.ProductName = QStringLiteral("鸡丁");
        line.Flag = QStringLiteral("点菜");
        line.PriceMode = QStringLiteral("售价");
        line.MachineNo = QStringLiteral("001");
        line.OrderTimes = 2;
        line.OrderTime = start;
        // newLine multiplies price by quantity, so this line's Money is 28 × 2 = 56 while bf3
        // keeps the unit price 28; the first test reads both back.
        line.setMoney(LineMoney::newLine(28_yuan, 2));
        return line;
    }

    SaleLine m_line;

    // Reads one column of the row whose key is zj; the column name is spliced into the SQL text,
    // so only the tests' own fixed column names go here.
    QVariant column(qint64 zj, const QString &name)
    {
        return db().scalar(QStringLiteral("select %1 from xsmx where zj=?").arg(name), {zj});
    }

    // A line straight into the table, for sums and serials.
    void insertLine(const QString &bill, double money, double paidIn, double number,
                    int checkout = 0, const QString &desk = QStringLiteral("0001"),
                    const QString &start = QString(), const QString &serial = QString())
    {
        // Writes the row directly through SaleLineRow rather than AppendSaleLine, so sums and
        // serials can be set up with any money and quantity. A null start falls back to
        // todayStart, and a null serial leaves bz9 NULL; an empty but non-null QString would be
        // written as "" instead.
        SaleLineRow(bill)
            .desk(desk)
            .set(QStringLiteral("Money"), money)
            .set(QStringLiteral("PaidIn"), paidIn)
            .set(QStringLiteral("Number"), number)
            .set(QStringLiteral("Checkout"), checkout)
            .set(QStringLiteral("StartTime"), start.isNull() ? todayStart : start)
            .set(QStringLiteral("bz9"), serial.isNull() ? QVariant() : QVariant(serial))
            .insert(db());
    }
};

// Full width writes 59 values and Short writes 53, filling columns in table order, so only Full
// reaches the tail columns such as bs1, bf2 and bf3.
TEST_P(SaleLinesTest, appends_of_59_and_53_values_fill_the_columns_by_position)
{
    struct Case
    {
        SaleLineWidth width;
        int values;
        bool tailWritten;
    };
    // Both widths append the same m_line, each getting its own key, so every check reads the row
    // of the current case.
    for (const Case &c :
         {Case {SaleLineWidth::Full, 59, true}, Case {SaleLineWidth::Short, 53, false}}) {
        m_line.bs1 = QStringLiteral("套20240502110000000");
        m_line.IsOrder = 1;
        m_line.bf2 = 1.5_yuan;
        EXPECT_EQ(SaleLineValues(m_line, c.width).size(), c.values);
        const qint64 zj = AppendSaleLine(db(), m_line, c.width);
        EXPECT_EQ(column(zj, QStringLiteral("OddNumbers")).toString(), QStringLiteral("00011"));
        EXPECT_EQ(column(zj, QStringLiteral("ProductName")).toString(), QStringLiteral("鸡丁"));
        EXPECT_EQ(Money::fromVariant(column(zj, QStringLiteral("Money"))), 56_yuan);
        EXPECT_EQ(column(zj, QStringLiteral("IsOrder")).toInt(), 1);
        EXPECT_EQ(column(zj, QStringLiteral("OrderTimes")).toInt(), 2);
        EXPECT_EQ(column(zj, QStringLiteral("OrderTime")).toString(), todayStart);
        // An unfilled text column holds "", not NULL.
        EXPECT_FALSE(column(zj, QStringLiteral("Flavor")).isNull());
        // With 53 values the tail columns get nothing and stay NULL, unlike the earlier text
        // columns that hold "".
        EXPECT_EQ(column(zj, QStringLiteral("bs1")).isNull(), !c.tailWritten);
        EXPECT_EQ(column(zj, QStringLiteral("bf3")).isNull(), !c.tailWritten);
        if (c.tailWritten) {
            EXPECT_EQ(column(zj, QStringLiteral("bs1")).toString(), m_line.bs1);
            EXPECT_EQ(Money::fromVariant(column(zj, QStringLiteral("bf2"))), 1.5_yuan);
            // bf3 holds the unit price 28 that newLine set, not the line's 56.
            EXPECT_EQ(Money::fromVariant(column(zj, QStringLiteral("bf3"))), 28_yuan);
        }
        // A plain append never fills bz9; only OrderSaleLine writes the daily serial (see the
        // serial tests).
        EXPECT_TRUE(column(zj, QStringLiteral("bz9")).isNull());
    }
}

// Appending through an open query leaves that query's current record on the new line, so its
// fields can be read at once without reopening.
TEST_P(SaleLinesTest, append_on_a_query_moves_onto_the_new_line)
{
    Query lines(db());
    lines.setSql(QStringLiteral("select * from xsmx where zj=0"));
    lines.open();
    const qint64 zj = AppendSaleLine(lines, m_line);
    EXPECT_EQ(lines.asInteger(QStringLiteral("zj")), zj);
    EXPECT_EQ(lines.asString(QStringLiteral("ProductNo")), QStringLiteral("JD001"));
}

TEST_P(SaleLinesTest, quantities_must_be_numbers_on_the_right_side_of_zero)
{
    struct Case
    {
        double number;
        const char *flag;
        bool valid;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // With the first flag only a finite positive quantity passes; with the second flag only a
    // negative one does. Zero, NaN and infinity fail under both flags.
    for (const Case &c :
         {Case {2, "点菜", true}, Case {0.5, "点菜", true}, Case {0, "点菜", false},
          Case {-1, "点菜", false}, Case {nan, "点菜", false}, Case {inf, "点菜", false},
          Case {-1, "退菜", true}, Case {1, "退菜", false}, Case {0, "退菜", false}}) {
        const QString flag = QString::fromUtf8(c.flag);
        EXPECT_EQ(IsValidLineQuantity(c.number, flag), c.valid) << c.number << " " << c.flag;
        m_line.Flag = flag;
        m_line.Number = c.number;
        // AppendSaleLine applies the same rule itself: a quantity that IsValidLineQuantity refuses
        // makes the append throw StorageError instead of writing a row.
        if (c.valid)
            EXPECT_GT(AppendSaleLine(db(), m_line), 0);
        else
            EXPECT_THROW(AppendSaleLine(db(), m_line), StorageError) << c.number << " " << c.flag;
    }
    // Three cases are valid (2, 0.5 and −1 with the second flag), so exactly three rows exist;
    // every refused append left nothing behind.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from xsmx")).toInt(), 3);

    struct Typed
    {
        const char *text;
        bool ok;
    };
    // ParseLineQuantity trims spaces (" 1.5 " passes) and refuses empty text, zero, negatives,
    // trailing characters and the words nan and inf.
    for (const Typed &t :
         {Typed {"3", true}, Typed {" 1.5 ", true}, Typed {"", false}, Typed {"0", false},
          Typed {"-2", false}, Typed {"2x", false}, Typed {"nan", false}, Typed {"inf", false}}) {
        double n = 0;
        EXPECT_EQ(ParseLineQuantity(QString::fromUtf8(t.text), &n), t.ok) << t.text;
    }
}

TEST(LineMoneyTest, rules_of_a_line)
{
    // A new line at 10 × 3 starts with Money and PaidIn both 30, rate 100 (no discount),
    // after-discount price 10, and bf3 holding the unit price.
    const LineMoney dish = LineMoney::newLine(10_yuan, 3);
    EXPECT_EQ(dish.Money, 30_yuan);
    EXPECT_EQ(dish.PaidIn, 30_yuan);
    EXPECT_EQ(dish.AfterDiscountPrice, 10_yuan);
    EXPECT_DOUBLE_EQ(dish.DiscountRate, 100);
    EXPECT_EQ(dish.bf3, 10_yuan);

    // The surcharge is added per unit: (10 + 2) × 3 = 36 for both Money and PaidIn.
    const LineMoney flavoured = dish.withSurcharge(2_yuan);
    EXPECT_EQ(flavoured.Money, 36_yuan);
    EXPECT_EQ(flavoured.PaidIn, 36_yuan);

    // A rate of 80 takes 20 % off: 30 × 0.2 = 6 discount, price 10 × 0.8 = 8, PaidIn 30 − 6 = 24.
    const LineMoney rated = dish.withDiscountRate(80);
    EXPECT_EQ(rated.DiscountMoney, 6_yuan);
    EXPECT_EQ(rated.AfterDiscountPrice, 8_yuan);
    EXPECT_EQ(rated.PaidIn, 24_yuan);
    // The rate's discount follows a new quantity; PaidIn stays Money minus both discounts.
    const LineMoney more = rated.withQuantity(5);
    // At quantity 5: Money 10 × 5 = 50, the 20 % discount grows to 10, PaidIn 50 − 10 = 40.
    EXPECT_EQ(more.Money, 50_yuan);
    EXPECT_EQ(more.DiscountMoney, 10_yuan);
    EXPECT_EQ(more.PaidIn, 40_yuan);

    // A gift moves the whole 30 into DiscountYHMoney and clears the rate discount, so PaidIn is 0.
    // Cancelling it clears DiscountYHMoney and PaidIn returns to the full 30, not to the rated 24.
    const LineMoney gift = rated.asGift();
    EXPECT_EQ(gift.PaidIn, 0_yuan);
    EXPECT_EQ(gift.DiscountYHMoney, 30_yuan);
    EXPECT_EQ(gift.DiscountMoney, 0_yuan);
    const LineMoney back = gift.giftCancelled();
    EXPECT_EQ(back.DiscountYHMoney, 0_yuan);
    EXPECT_EQ(back.PaidIn, 30_yuan);

    // Dishes inside a set carry no money: 2 sets × 2 per set gives Number 4, Money and PaidIn 0,
    // while bf3 keeps the price 18.
    const LineMoney content = LineMoney::setContent(18_yuan, 2, 2);
    EXPECT_EQ(content.Number, 4);
    EXPECT_EQ(content.Money, 0_yuan);
    EXPECT_EQ(content.PaidIn, 0_yuan);
    EXPECT_EQ(content.bf3, 18_yuan);
}

TEST_P(SaleLinesTest, money_written_to_a_line_reads_back)
{
    const qint64 zj = AppendSaleLine(db(), m_line);
    Query line(db());
    line.setSql(QStringLiteral("select * from xsmx where zj=?"), {zj});
    line.open();
    // Reads the line's money from the current record, applies a rate of 50 and writes it back;
    // post then refresh makes the next read come from the table. With 28 × 2 = 56, half is 28
    // discount and 28 paid.
    LineMoney::fromQuery(line).withDiscountRate(50).writeTo(line);
    line.post();
    line.refresh();
    const LineMoney read = LineMoney::fromQuery(line);
    EXPECT_DOUBLE_EQ(read.DiscountRate, 50);
    EXPECT_EQ(read.PaidIn, 28_yuan);
    EXPECT_EQ(read.DiscountMoney, 28_yuan);
}

TEST_P(SaleLinesTest, totals_sum_open_lines_of_the_bill)
{
    // B1 has only a negative return line, so its totals come out negative.
    insertLine(QStringLiteral("B1"), -12, -12, -1); // a return line only
    insertLine(QStringLiteral("B2"), 176, 176, 2); // set header, 2 sets at 88
    insertLine(QStringLiteral("B2"), 0, 0, 2); // dish A, 1 per set
    insertLine(QStringLiteral("B2"), 0, 0, 4); // dish B, 2 per set
    insertLine(QStringLiteral("B2"), 50, 50, 1, 1); // settled: not counted
    insertLine(QStringLiteral("B2"), 10, 8, 1, 0, QStringLiteral("0002")); // other desk

    // These till globals control how FormatBillTotals rounds and shows numbers; tests set them
    // explicitly before each call.
    GintXtcsAccurate = 2;
    GintXtcsCalculationMethod = 0;
    BillTotalsText ret = FormatBillTotals(ReadBillTotals(db(), QStringLiteral("B1")));
    EXPECT_EQ(ret.lblMoney, QStringLiteral("-12"));
    EXPECT_EQ(ret.lblDishesNum, QStringLiteral("-1"));

    // With the desk filter only open lines of desk "0001" count: 176 + 0 + 0 = 176, since the
    // settled 50 and the other desk's 10 are left out. The dish count adds every open line's
    // Number, set header included: 2 + 2 + 4 = 8.
    BillTotals set = ReadBillTotals(db(), QStringLiteral("B2"), QStringLiteral("0001"));
    EXPECT_EQ(set.Money, 176_yuan);
    EXPECT_EQ(FormatBillTotals(set).lblDishesNum, QStringLiteral("8"));
    // Without the desk filter the other desk's line joins: Money 176 + 10 = 186 and PaidIn 176 + 8
    // = 184, leaving the 2 shown as lblYHMoney. Whole amounts are shown without decimals.
    BillTotals all = ReadBillTotals(db(), QStringLiteral("B2"));
    EXPECT_EQ(FormatBillTotals(all).lblMoney, QStringLiteral("186"));
    EXPECT_EQ(FormatBillTotals(all).lblYHMoney, QStringLiteral("2"));

    // A bill with no lines still formats every label as "0", never as empty text.
    BillTotalsText empty = FormatBillTotals(ReadBillTotals(db(), QStringLiteral("none")));
    EXPECT_EQ(empty.lblMoney, QStringLiteral("0"));
    EXPECT_EQ(empty.lblPaidIn, QStringLiteral("0"));
    EXPECT_EQ(empty.lblDishesNum, QStringLiteral("0"));
    EXPECT_EQ(empty.lblYHMoney, QStringLiteral("0"));
}

TEST(BillTotalsTextTest, rounding_follows_the_till_rule)
{
    struct Case
    {
        int method;
        const char *shown;
    };
    GintXtcsAccurate = 2;
    // 10.125 shows as "10.13" under method 0 and "10.12" under method 2, with two digits kept in
    // both.
    for (const Case &c : {Case {0, "10.13"}, Case {2, "10.12"}}) {
        GintXtcsCalculationMethod = c.method;
        BillTotals t;
        t.Money = 10.125_yuan;
        t.PaidIn = 10.125_yuan;
        EXPECT_EQ(FormatBillTotals(t).lblMoney, QString::fromLatin1(c.shown));
        // Money equals PaidIn, so the discount label stays "0" whatever the method.
        EXPECT_EQ(FormatBillTotals(t).lblYHMoney, QStringLiteral("0"));
    }
}

TEST_P(SaleLinesTest, daily_serial_is_shared_by_a_bill_and_counts_up_per_bill)
{
    // On an empty table the first ordered line takes "00001", stores it in bz9 and is written with
    // IsSelected 0.
    const OrderedLine first = OrderSaleLine(db(), m_line, today);
    EXPECT_EQ(first.serial, QStringLiteral("00001"));
    EXPECT_EQ(column(first.zj, QStringLiteral("bz9")).toString(), QStringLiteral("00001"));
    EXPECT_EQ(column(first.zj, QStringLiteral("IsSelected")).toInt(), 0);
    // A further line of the same bill takes no new number: it reuses the serial its bill already
    // has.
    EXPECT_EQ(OrderSaleLine(db(), m_line, today).serial, QStringLiteral("00001"));

    m_line = dishLine(QStringLiteral("00021"), QStringLiteral("0002"), todayStart);
    // A preview shows the next bill's number without taking it; after bill 00021 orders, the
    // preview still shows "00002" because the bill now owns that serial.
    EXPECT_EQ(PreviewDailySerial(db(), QStringLiteral("00021"), today), QStringLiteral("00002"));
    EXPECT_EQ(OrderSaleLine(db(), m_line, today).serial, QStringLiteral("00002"));
    EXPECT_EQ(PreviewDailySerial(db(), QStringLiteral("00021"), today), QStringLiteral("00002"));
}

TEST_P(SaleLinesTest, daily_serial_counts_only_bills_opened_today_and_wraps_after_99999)
{
    // A settled line of the day before with serial 00420 is ignored, so the day's first serial is
    // "00001".
    insertLine(QStringLiteral("Y1"), 1, 1, 1, 1, QStringLiteral("0003"),
               QStringLiteral("2024-05-01 23:59:59"), QStringLiteral("00420"));
    EXPECT_EQ(TakeDailySerial(db(), QStringLiteral("N1"), today), QStringLiteral("00001"));

    // With 99999 used today, the preview shows "00000" while the take hands out "00001".
    insertLine(QStringLiteral("T1"), 1, 1, 1, 0, QStringLiteral("0003"), todayStart,
               QStringLiteral("99999"));
    EXPECT_EQ(PreviewDailySerial(db(), QStringLiteral("N1"), today), QStringLiteral("00000"));
    EXPECT_EQ(TakeDailySerial(db(), QStringLiteral("N1"), today), QStringLiteral("00001"));
}

TEST_P(SaleLinesTest, the_days_serial_sees_every_line_added_since_and_never_comes_back)
{
    // Taking a serial records it in a guard row (see the comment below), so the day's count goes
    // on even after every line is removed.
    EXPECT_EQ(TakeDailySerial(db(), QStringLiteral("N1"), today), QStringLiteral("00001"));
    // Written after the guard row kept "00001": today's counts, another day's does not.
    insertLine(QStringLiteral("H1"), 1, 1, 1, 0, QStringLiteral("0003"), todayStart,
               QStringLiteral("00007"));
    insertLine(QStringLiteral("Y1"), 1, 1, 1, 1, QStringLiteral("0004"),
               QStringLiteral("2024-05-01 12:00:00"), QStringLiteral("00420"));
    // The highest of today's serials is 00007 (yesterday's 00420 ignored), so the next bill gets
    // "00008".
    EXPECT_EQ(TakeDailySerial(db(), QStringLiteral("N2"), today), QStringLiteral("00008"));

    // The day's lines go (archived, cancelled): their serials are not handed out again.
    db().exec(QStringLiteral("delete from xsmx"));
    // Every line is gone, yet the guard row still knows 00008, so the next serial is 00009 both in
    // preview and when taken.
    EXPECT_EQ(PreviewDailySerial(db(), QStringLiteral("N3"), today), QStringLiteral("00009"));
    EXPECT_EQ(TakeDailySerial(db(), QStringLiteral("N3"), today), QStringLiteral("00009"));
    // A new day starts over at "00001" whatever the previous day reached.
    EXPECT_EQ(TakeDailySerial(db(), QStringLiteral("N4"), today.addDays(1)),
              QStringLiteral("00001"));
}

TEST_P(SaleLinesTest, the_days_noted_serial_and_the_lines_since_are_one_read_along_the_key)
{
    insertLine(QStringLiteral("Y1"), 1, 1, 1, 1, QStringLiteral("0004"),
               QStringLiteral("2024-05-01 12:00:00"), QStringLiteral("00420"));
    EXPECT_EQ(TakeDailySerial(db(), QStringLiteral("N1"), today), QStringLiteral("00001"));
    insertLine(QStringLiteral("H1"), 1, 1, 1, 0, QStringLiteral("0003"), todayStart,
               QStringLiteral("00004"));
    QStringList statements;
    {
        // The trace captures every SQL statement run inside this block, so the assertion below can
        // count them.
        SqlTraceCapture trace;
        EXPECT_EQ(DaysHighestSerial(db(), today), QStringLiteral("00004"));
        statements = tracedStatements(trace.text());
    }
    ASSERT_EQ(statements.size(), 1) << statements.join('\n').toStdString();
    // Planned once for every run: no value bound on the key that a plan would have to know.
    EXPECT_FALSE(statements.first().contains(QLatin1String("zj>?")));
}

TEST_P(SaleLinesTest, daily_serial_never_repeats_within_a_day_for_a_bill_that_crosses_midnight)
{
    const QString lastNight = QStringLiteral("2024-05-01 23:50:00");
    // Opened at 23:50, its first dish ordered after midnight: today's first serial.
    m_line = dishLine(QStringLiteral("00031"), QStringLiteral("0003"), lastNight);
    // The day of the order decides the serial, not StartTime: a bill opened before midnight and
    // ordered after it takes today's first serial.
    EXPECT_EQ(OrderSaleLine(db(), m_line, today).serial, QStringLiteral("00001"));

    // The next bill of the day comes after it: while it is open, settled, and archived.
    m_line = dishLine(QStringLiteral("00041"), QStringLiteral("0004"), todayStart);
    // The next bill is previewed at "00002" while 00031 is open, after it is settled and after its
    // lines are deleted, because the day's count is remembered beyond the lines.
    EXPECT_EQ(PreviewDailySerial(db(), QStringLiteral("00041"), today), QStringLiteral("00002"));
    db().exec(QStringLiteral("update xsmx set Checkout=1 where OddNumbers='00031'"));
    EXPECT_EQ(PreviewDailySerial(db(), QStringLiteral("00041"), today), QStringLiteral("00002"));
    db().exec(QStringLiteral("delete from xsmx where OddNumbers='00031'"));
    EXPECT_EQ(OrderSaleLine(db(), m_line, today).serial, QStringLiteral("00002"));

    // A bill that took its serial last night and is still open keeps it to itself today.
    insertLine(QStringLiteral("00051"), 10, 10, 1, 0, QStringLiteral("0005"), lastNight,
               QStringLiteral("00007"));
    m_line = dishLine(QStringLiteral("00061"), QStringLiteral("0006"), todayStart);
    EXPECT_EQ(OrderSaleLine(db(), m_line, today).serial, QStringLiteral("00008"));
}

TEST_P(SaleLinesTest, a_refused_quantity_orders_nothing)
{
    m_line.Number = 0;
    // A refused quantity makes OrderSaleLine throw; the next lines check it left no row and no
    // open transaction behind.
    EXPECT_THROW(OrderSaleLine(db(), m_line, today), StorageError);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from xsmx")).toInt(), 0);
    EXPECT_EQ(db().transactionDepth(), 0);
}

TEST_P(SaleLinesTest, two_tills_ordering_at_once_never_share_a_daily_serial)
{
    const DbConfig config = m_database->config();
    constexpr int linesPerTill = 15;
    std::atomic<int> ready {0};
    std::atomic<int> failures {0};

    auto till = [&](int machine) {
        // Each thread builds its own Database from the shared config, so the two tills never share
        // a connection.
        Database tillDb = Database::forConfig(config); // a connection of this thread
        ready.fetch_add(1);
        // Neither till starts ordering until both have their connections, so their transactions
        // overlap.
        while (ready.load() < 2)
            std::this_thread::yield();
        for (int i = 0; i < linesPerTill; ++i) {
            try {
                // Taking the serial and inserting the line are committed together; if either
                // throws, the transaction is dropped and the failure counted.
                DbTransaction tx(tillDb);
                const QString bill = QStringLiteral("T%1-%2").arg(machine).arg(i);
                const QString serial = TakeDailySerial(tillDb, bill, today);
                SaleLineRow(bill)
                    .set(QStringLiteral("StartTime"), todayStart)
                    .set(QStringLiteral("bz9"), serial)
                    .insert(tillDb);
                tx.commit();
            } catch (const StorageError &) {
                failures.fetch_add(1);
            }
        }
        // The thread's connections are closed before it ends.
        Database::closeConnections(config);
    };
    std::thread a(till, 1);
    std::thread b(till, 2);
    a.join();
    b.join();

    EXPECT_EQ(failures.load(), 0);
    // Thirty lines and thirty distinct serials: no two bills, across both tills, got the same
    // number.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from xsmx")).toInt(), 2 * linesPerTill);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(distinct bz9) from xsmx")).toInt(),
              2 * linesPerTill);
}

TEST_P(SaleLinesTest, a_line_of_a_bill_with_its_serial_does_not_wait_for_a_till_opening_a_bill)
{
    // Bill 00011 already has serial 00004 before either till starts.
    insertLine(QStringLiteral("00011"), 28, 28, 1, 0, QStringLiteral("0001"), todayStart,
               QStringLiteral("00004"));
    const DbConfig config = m_database->config();

    // The first till is giving a new bill its serial and has not committed yet.
    DbTransaction opening(db());
    // The main connection holds the daily-serial guard inside an open transaction, as a till
    // giving a new bill its serial would.
    TakeSerialGuard(db(), SerialGuard::DailySerial);

    std::atomic<bool> done {false};
    QString serial;
    qint64 appended = 0;
    std::string error;
    std::thread second([&] {
        Database tillDb = Database::forConfig(config);
        try {
            serial = TakeDailySerial(tillDb, QStringLiteral("00011"), today);
            // SQLite lets one connection write at a time, whatever the guard.
            if (engine() == TestEngine::Postgres) {
                const SaleLine line
                    = dishLine(QStringLiteral("00011"), QStringLiteral("0001"), todayStart);
                appended = OrderSaleLine(tillDb, line, today).zj;
            }
        } catch (const StorageError &e) {
            error = e.message().toStdString();
        }
        done.store(true);
        Database::closeConnections(config);
    });
    // Waits up to 300 × 10 ms = 3 s for the second till to finish while the guard is still held.
    for (int i = 0; i < 300 && !done.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Read before the rollback: true only if the second till finished without waiting for the
    // guard to be released.
    const bool beforeTheFirstEnded = done.load();
    // Releases the guard, so the second till can still end even if it was blocked.
    opening.rollback();
    second.join();

    EXPECT_TRUE(beforeTheFirstEnded);
    EXPECT_EQ(error, "");
    EXPECT_EQ(serial, QStringLiteral("00004"));
    if (engine() == TestEngine::Postgres)
        EXPECT_EQ(column(appended, QStringLiteral("bz9")).toString(), QStringLiteral("00004"));
}

// Both tills order the same ten bills S0 to S9 at once, each bill getting one line from each till.
TEST_P(SaleLinesTest, two_tills_giving_one_bill_its_first_lines_at_once_share_one_serial)
{
    const DbConfig config = m_database->config();
    std::atomic<int> ready {0};
    std::atomic<int> failures {0};
    constexpr int bills = 10;

    auto till = [&] {
        Database tillDb = Database::forConfig(config);
        ready.fetch_add(1);
        while (ready.load() < 2)
            std::this_thread::yield();
        for (int i = 0; i < bills; ++i) {
            try {
                DbTransaction tx(tillDb);
                const QString bill = QStringLiteral("S%1").arg(i);
                const QString serial = TakeDailySerial(tillDb, bill, today);
                SaleLineRow(bill)
                    .set(QStringLiteral("StartTime"), todayStart)
                    .set(QStringLiteral("bz9"), serial)
                    .insert(tillDb);
                tx.commit();
            } catch (const StorageError &) {
                failures.fetch_add(1);
            }
        }
        Database::closeConnections(config);
    };
    std::thread a(till);
    std::thread b(till);
    a.join();
    b.join();

    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from xsmx")).toInt(), 2 * bills);
    // Twenty lines but only ten distinct serials, and no bill holds two serials: the two tills
    // agreed on each bill's number.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(distinct bz9) from xsmx")).toInt(), bills);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from (select OddNumbers from xsmx "
                                         "group by OddNumbers having count(distinct bz9)>1) t"))
                  .toInt(),
              0);
}

// A second till's work on its own thread and connections, as one transaction.
class OtherTill
{
public:
    // The thread starts from the member initializer; m_waiter, m_done and m_error are declared
    // before m_thread, so they are built before the thread runs. Connections are closed before
    // done is set, so done implies the connection is gone. A StorageError ends the work and is
    // kept for join().
    OtherTill(const DbConfig &config, std::function<void(Database)> work)
        : m_thread([this, config, work] {
            Database tillDb = Database::forConfig(config);
            m_waiter.enter(tillDb);
            try {
                DbTransaction tx(tillDb);
                work(tillDb);
                tx.commit();
            } catch (const StorageError &e) {
                m_error = e.message().toStdString();
            }
            Database::closeConnections(config);
            m_done.store(true);
        })
    { }
    // Joining in the destructor keeps the thread from outliving the test locals that its work
    // captures by reference.
    ~OtherTill() { join(); }

    const std::atomic<bool> &done() const { return m_done; }
    /** Whether its work waits for a lock the observer's connection holds, before it ends. */
    bool waitsFor(Database observer) const
    {
        // Polls until this till's connection is seen waiting on a lock that the observer's
        // connection holds, or until the work has finished, whichever comes first.
        return m_waiter.waitUntilWaiting(observer, [this] { return m_done.load(); });
    }
    // The error it ended with, or empty.
    std::string join()
    {
        // A second join finds the thread no longer joinable and returns the same stored error.
        if (m_thread.joinable())
            m_thread.join();
        return m_error;
    }

private:
    LockWaiter m_waiter; // before the thread: it marks the thread as the one that waits
    std::atomic<bool> m_done {false};
    std::string m_error;
    std::thread m_thread;
};

TEST_P(SaleLinesTest, a_till_that_read_the_day_before_another_committed_takes_the_next_at_once)
{
    // The second till reads the day while the first has given its serial and not committed:
    // what it read is behind, and the guard row says so. On the server it does not wait for
    // the first's line and commit.
    struct Case
    {
        QString daysHighest;
        QString first;
        QString second;
    };
    // With no serial yet: 00001 then 00002. After 00041: 00042 and 00043. After 99998: the first
    // gets 99999 and the second wraps to 00001, skipping 00000.
    const QVector<Case> cases {
        {QString(), QStringLiteral("00001"), QStringLiteral("00002")},
        {QStringLiteral("00041"), QStringLiteral("00042"), QStringLiteral("00043")},
        {QStringLiteral("99998"), QStringLiteral("99999"), QStringLiteral("00001")},
        // The day's highest stays "99999": every further bill takes "00001".
        {QStringLiteral("99999"), QStringLiteral("00001"), QStringLiteral("00001")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.daysHighest.toStdString());
        // Each case starts with no lines and a single guard row with Taken 0, so earlier cases
        // leave nothing behind.
        db().exec(QStringLiteral("delete from xsmx"));
        db().exec(QStringLiteral("delete from serialguard"));
        db().exec(QStringLiteral("insert into serialguard (zj, GuardName, Taken) values (1, "
                                 "'guard1', 0)"));
        if (!c.daysHighest.isEmpty())
            insertLine(QStringLiteral("D1"), 1, 1, 1, 1, QStringLiteral("0003"), todayStart,
                       c.daysHighest);

        DbTransaction first(db());
        const QString firstSerial = TakeDailySerial(db(), QStringLiteral("F1"), today);
        SaleLineRow(QStringLiteral("F1"))
            .set(QStringLiteral("StartTime"), todayStart)
            .set(QStringLiteral("bz9"), firstSerial)
            .insert(db());

        QString secondSerial;
        // The second till runs while the first's transaction is still open, with its line inserted
        // but not committed.
        OtherTill second(m_database->config(), [&](Database tillDb) {
            secondSerial = TakeDailySerial(tillDb, QStringLiteral("S1"), today);
        });
        // SQLite's second writer waits for the first before it reads anything.
        if (engine() == TestEngine::Postgres) {
            // On Postgres the second till must not be waiting on the first's lock; it takes the
            // next serial straight away.
            EXPECT_FALSE(second.waitsFor(db()));
        }
        first.commit();

        // Joined only after the commit, so a second till that waited on SQLite can finish.
        EXPECT_EQ(second.join(), "");
        EXPECT_EQ(firstSerial, c.first);
        EXPECT_EQ(secondSerial, c.second);
    }
}

TEST_P(SaleLinesTest, a_till_giving_a_bill_its_first_line_waits_for_another_giving_it_one)
{
    if (engine() != TestEngine::Postgres)
        GTEST_SKIP() << "SQLite lets one till write at a time: the second cannot start early";
    const auto orderFirstLine = [](Database tillDb) {
        const QString serial = TakeDailySerial(tillDb, QStringLiteral("B1"), today);
        SaleLineRow(QStringLiteral("B1"))
            .set(QStringLiteral("StartTime"), todayStart)
            .set(QStringLiteral("bz9"), serial)
            .insert(tillDb);
    };
    DbTransaction first(db());
    // The first till's transaction for bill B1 stays open, so the second till giving B1 a first
    // line has to wait.
    orderFirstLine(db());
    OtherTill second(m_database->config(), orderFirstLine);
    EXPECT_TRUE(second.waitsFor(db()));
    first.commit();

    EXPECT_EQ(second.join(), "");
    EXPECT_EQ(
        db().scalar(QStringLiteral("select count(*) from xsmx where OddNumbers='B1'")).toInt(), 2);
    // Both lines of B1 share one serial: after the first committed, the second saw B1's serial
    // instead of taking its own.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(distinct bz9) from xsmx")).toInt(), 1);
    // The second took no serial of its own: the next bill's follows on.
    EXPECT_EQ(TakeDailySerial(db(), QStringLiteral("B2"), today), QStringLiteral("00002"));
}

// The server ends the serials' connection while it gives a serial (it waits on the guard row,
// which another till holds): the order fails whole, and the next one works on a new connection.
TEST_P(SaleLinesTest, a_lost_connection_for_serials_fails_the_order_and_writes_nothing)
{
    if (engine() != TestEngine::Postgres)
        GTEST_SKIP() << "SQLite gives serials on the till's one connection";
    // One order is placed before the lock is taken; the holder below reads the process id of
    // db().sideConnection(), the connection the next order's serial must pass through.
    OrderSaleLine(db(), m_line, today);
    const QVariant side = db().sideConnection().scalar(QStringLiteral("select pg_backend_pid()"));
    std::atomic<bool> held {false};
    std::atomic<bool> ended {false};
    // The holder locks the daily-serial guard row with an update that changes nothing, then polls
    // until the side connection is blocked and terminates it, waiting up to 5000 ms.
    OtherTill holder(m_database->config(), [&](Database tillDb) {
        tillDb.exec(QStringLiteral("update serialguard set Taken=Taken where zj=?"),
                    {static_cast<int>(SerialGuard::DailySerial)});
        held = true;
        for (int i = 0; i < 2000 && !ended; ++i) {
            // Clears the cached statistics snapshot so each check sees current lock waits, not the
            // ones read earlier in this transaction.
            tillDb.scalar(QStringLiteral("select pg_stat_clear_snapshot()"));
            if (tillDb
                    .scalar(QStringLiteral("select cardinality(pg_blocking_pids(cast(? as "
                                           "integer))) > 0"),
                            {side})
                    .toBool())
                ended = tillDb
                            .scalar(QStringLiteral("select pg_terminate_backend(cast(? as "
                                                   "integer), 5000)"),
                                    {side})
                            .toBool();
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });

    // The order below is placed only once the guard row is held, or once the holder has ended.
    while (!held && !holder.done())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    m_line = dishLine(QStringLiteral("00021"), QStringLiteral("0002"), todayStart);
    EXPECT_THROW(OrderSaleLine(db(), m_line, today), StorageError);
    EXPECT_EQ(holder.join(), "");
    EXPECT_TRUE(ended);
    EXPECT_EQ(
        db().scalar(QStringLiteral("select count(*) from xsmx where OddNumbers='00021'")).toInt(),
        0);
    // The failed order left no open transaction on the till's main connection.
    EXPECT_EQ(db().transactionDepth(), 0);

    m_line = dishLine(QStringLiteral("00021"), QStringLiteral("0002"), todayStart);
    // After the failure the same call works again, on a fresh connection for serials.
    OrderSaleLine(db(), m_line, today);
    EXPECT_EQ(
        db().scalar(QStringLiteral("select count(*) from xsmx where OddNumbers='00021'")).toInt(),
        1);
}

TEST_P(SaleLinesTest, fast_food_water_numbers_count_this_tills_finished_sales)
{
    const QString till = QStringLiteral("001");
    // With no lines the first water number is 1.
    EXPECT_EQ(NextFastFoodWaterNo(db(), till), 1);
    EXPECT_EQ(FastFoodBillNumber(till, 17), QStringLiteral("000000117"));
    const struct
    {
        const char *name;
        const char *machine;
        QVariant waterNo;
        int checkout;
        const char *mark; // bs3
        const char *remarks;
        // next is what NextFastFoodWaterNo must return after this and every earlier row: one above
        // the highest number among this till's settled sales plus its open sales marked held or
        // out for delivery, where Remarks carries the fast-food text. Open unmarked sales, lines
        // without a number, other tills and dine-in bills leave it unchanged.
        int next; // afterwards
    } lines[] = {
        {"a settled sale", "001", 3, 1, "", "快餐外卖", 4},
        // PostgreSQL sorts a missing number first when counting down.
        {"a settled line without a number", "001", QVariant(), 1, "", "快餐外卖", 4},
        {"a sale still open", "001", 9, 0, "", "快餐外卖", 4},
        {"a held sale", "001", 5, 0, "挂账", "快餐外卖", 6},
        {"a sale out for delivery", "001", 6, 0, "送餐", "快餐外卖", 7},
        {"another till's sale", "002", 20, 1, "", "快餐外卖", 7},
        {"a dine-in bill", "001", 30, 1, "", "", 7},
    };
    // Rows pile up across iterations, so each check sees all the rows inserted so far.
    for (const auto &l : lines) {
        SCOPED_TRACE(l.name);
        SaleLineRow(QStringLiteral("B"))
            .set(QStringLiteral("WaterNo"), l.waterNo)
            .set(QStringLiteral("MachineNo"), QString::fromUtf8(l.machine))
            .set(QStringLiteral("Checkout"), l.checkout)
            .set(QStringLiteral("bs3"), QString::fromUtf8(l.mark))
            .set(QStringLiteral("Remarks"), QString::fromUtf8(l.remarks))
            .insert(db());
        EXPECT_EQ(NextFastFoodWaterNo(db(), till), l.next);
    }
}

TEST_P(SaleLinesTest, water_numbers_continue_after_settled_lines_are_archived)
{
    // Desk "0001" records water number 5 in zzgl; desk "0012" records 0.
    db().exec(QStringLiteral("insert into zzgl (SerialNumber, DeskName, Flag, WaterNo, "
                             "Conflict) values ('0001', 'A1', 0, 5, 0)"));
    db().exec(QStringLiteral("insert into zzgl (SerialNumber, DeskName, Flag, WaterNo, "
                             "Conflict) values ('0012', 'B12', 0, 0, 0)"));
    for (int w = 1; w <= 5; ++w)
        SaleLineRow(QString())
            .desk(QStringLiteral("0001"))
            .set(QStringLiteral("WaterNo"), w)
            .settled()
            .insert(db());
    EXPECT_EQ(NextWaterNo(db(), QStringLiteral("0001")), 6);
    EXPECT_EQ(NextWaterNo(db(), QStringLiteral("0012")), 1);
    // Desk "0001" with water number 12 gives bill number "000112".
    EXPECT_EQ(BillNumber(QStringLiteral("0001"), 12), QStringLiteral("000112"));

    // Recording 6 and then 3 leaves 6: a lower number never replaces a higher one.
    RecordWaterNo(db(), QStringLiteral("0001"), 6);
    RecordWaterNo(db(), QStringLiteral("0001"), 3); // never lowered
    // The archive takes the settled lines, the configuration download replaces the free desk.
    db().exec(QStringLiteral("delete from xsmx where Checkout=1"));
    db().exec(QStringLiteral("update zzgl set WaterNo=0 where SerialNumber='0001'"));
    // With the lines deleted and the desk's WaterNo set back to 0, the next is still 7: the
    // recorded 6 survives both.
    EXPECT_EQ(NextWaterNo(db(), QStringLiteral("0001")), 7);
}

// engineName names each instance after its engine, so a failure shows which database it came from.
INSTANTIATE_TEST_SUITE_P(Engines, SaleLinesTest, ::testing::ValuesIn(testEngines()), engineName);

} // namespace
