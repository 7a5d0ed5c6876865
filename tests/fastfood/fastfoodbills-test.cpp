// The fast-food bill in hand: its number, the bill a show resumes, its serial, desk and clock
// guard; holding and recalling a sale.
#include "takeawaytest.h"

#include <frontdesk/fastfood/fastfoodbills.h>
#include <frontdesk/fastfood/heldsales.h>
#include <frontdesk/foundation/startup/uploadarchive.h>
#include <frontdesk/tables/billnumbers.h>

#include <thread>

using namespace MoneyLiterals;

namespace {

// Tests for the fast-food bill in hand against a real database: how the next bill's water number,
// odd number and daily serial are found, and which open sale a show resumes instead. Other tests
// cover the mark that keeps numbers used after archiving, the clock guard, the desk entry and
// holding and recalling a sale. show() wraps FastFoodBills::billToShow for this till and today,
// billNumbered builds a bill that carries only a number, and snapshot captures xsmx so a refused
// recall can be shown to change nothing. Most tests loop over a table of cases, clearing xsmx
// before each one. HeldSalesTest reuses this fixture with a held three-line bill, and both
// fixtures run once per database engine.
class FastFoodBillsTest : public TakeAwayTest
{
protected:
    FastFoodBill show(const FastFoodBill &inHand = FastFoodBill())
    {
        return FastFoodBills::billToShow(db(), GstrMachineNo, inHand, today());
    }

    static FastFoodBill billNumbered(const QString &oddNumbers)
    {
        FastFoodBill b;
        b.oddNumbers = oddNumbers;
        return b;
    }

    QString snapshot() const { return DbTest::snapshot({QStringLiteral("xsmx")}); }
};

// Till 001's first bill is water number 1, numbered "00000011", with serial "00001".
TEST_P(FastFoodBillsTest, the_next_number_counts_this_tills_finished_sales)
{
    const FastFoodBill first = FastFoodBills::nextBill(db(), GstrMachineNo, today());
    EXPECT_EQ(first.waterNo, 1);
    EXPECT_EQ(first.oddNumbers, QStringLiteral("00000011"));
    EXPECT_EQ(first.serial, QStringLiteral("00001"));

    struct Case
    {
        const char *name;
        const char *machine;
        bool fastFood;
        int checkout;
        const char *mark; // bs3
        int next;
    };
    // Each case puts a single line with water number 7 in xsmx. Settled, held (挂账) and delivery
    // (送餐) fast-food lines of this till count as finished, so the next number is 8. A line still
    // rung up, another till's line or a line without the 快餐外卖 remark leaves it at 1.
    const Case cases[] = {
        {"a settled sale", "001", true, 1, "", 8},
        {"a held sale", "001", true, 0, "挂账", 8},
        {"a sale out for delivery", "001", true, 0, "送餐", 8},
        {"a sale still rung up", "001", true, 0, "", 1},
        {"another till's settled sale", "002", true, 1, "", 1},
        {"a settled dine-in bill", "001", false, 1, "", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        db().exec(QStringLiteral("delete from xsmx"));
        SaleLineRow line = fastFoodLine(QStringLiteral("0000") + QString::fromUtf8(c.machine)
                                            + QStringLiteral("7"),
                                        7, QString::fromUtf8(c.machine));
        line.set(QStringLiteral("Checkout"), c.checkout)
            .set(QStringLiteral("bs3"), QString::fromUtf8(c.mark))
            .set(QStringLiteral("Remarks"), c.fastFood ? QStringLiteral("快餐外卖") : QString())
            .insert(db());
        EXPECT_EQ(FastFoodBills::nextBill(db(), GstrMachineNo, today()).waterNo, c.next);
    }
}

TEST_P(FastFoodBillsTest, a_number_stays_used_after_the_archive_moved_its_lines)
{
    // Bills 6 and 7 of this till, settled and marked ReturnPut so that the archive moves them.
    for (int waterNo : {6, 7})
        fastFoodLine(FastFoodBillNumber(GstrMachineNo, waterNo), waterNo)
            .dish(QStringLiteral("D01"))
            .priced(28_yuan)
            .settled(todayAt("11:30:00"))
            .set(QStringLiteral("ReturnPut"), QStringLiteral("1"))
            .insert(db());
    // Till 002's sales, archived too, and a dine-in bill: neither touches this till's mark.
    fastFoodLine(QStringLiteral("000000299"), 99, QStringLiteral("002"))
        .settled()
        .set(QStringLiteral("ReturnPut"), QStringLiteral("1"))
        .insert(db());
    SaleLineRow(QStringLiteral("000150"))
        .desk(QStringLiteral("0001"))
        .settled()
        .set(QStringLiteral("WaterNo"), 50)
        .set(QStringLiteral("MachineNo"), GstrMachineNo)
        .set(QStringLiteral("ReturnPut"), QStringLiteral("1"))
        .insert(db());

    // Moves all four lines out of xsmx, so the numbers below can come only from a mark kept apart
    // from the lines.
    const ArchiveResult archived = UploadArchive(db()).run(0);
    ASSERT_TRUE(archived.error.isEmpty()) << archived.error.toStdString();
    ASSERT_EQ(archived.salesLines, 4);
    ASSERT_EQ(count(QStringLiteral("select count(*) from xsmx")), 0);

    // Each till keeps its own mark: 7 gives 8, till 002's 99 gives 100, and a till with no sales
    // starts at 1. The dine-in bill's 50 raises nothing.
    EXPECT_EQ(NextFastFoodWaterNo(db(), GstrMachineNo), 8);
    EXPECT_EQ(NextFastFoodWaterNo(db(), QStringLiteral("002")), 100);
    EXPECT_EQ(NextFastFoodWaterNo(db(), QStringLiteral("003")), 1);
    // A second archive of lower numbers never lowers the mark.
    fastFoodLine(FastFoodBillNumber(GstrMachineNo, 3), 3)
        .settled()
        .set(QStringLiteral("ReturnPut"), QStringLiteral("1"))
        .insert(db());
    ASSERT_EQ(UploadArchive(db()).run(0).salesLines, 1);
    EXPECT_EQ(NextFastFoodWaterNo(db(), GstrMachineNo), 8);
}

TEST_P(FastFoodBillsTest, a_show_resumes_the_sale_still_rung_up_before_taking_a_number)
{
    struct Line
    {
        const char *bill;
        int waterNo;
        const char *machine;
        const char *mark;
    };
    struct Case
    {
        const char *name;
        QVector<Line> lines;
        const char *inHand;
        const char *shown;
    };
    // Each case lists lines (bill, water number, till, then "settled" or the bs3 mark), the bill
    // in hand and the bill the show must return. An empty bill in hand means none. With nothing
    // open, settled 14 gives the next number, 15.
    const Case cases[] = {
        {"nothing open", {{"00000014", 4, "001", "settled"}}, "", "00000015"},
        {"this till's sale left open", {{"00000013", 3, "001", ""}}, "", "00000013"},
        {"the newest of two",
         {{"00000012", 2, "001", ""}, {"00000013", 3, "001", ""}},
         "",
         "00000013"},
        {"another till's sale", {{"00000023", 3, "002", ""}}, "", "00000011"},
        {"a held sale is not resumed", {{"00000013", 3, "001", "挂账"}}, "", "00000014"},
        {"a recalled sale of another till stays in hand",
         {{"00000013", 3, "001", ""}, {"000000241", 41, "002", ""}},
         "000000241",
         "000000241"},
        {"an emptied bill in hand gives way", {{"00000013", 3, "001", ""}}, "00000019", "00000013"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        db().exec(QStringLiteral("delete from xsmx"));
        for (const Line &l : c.lines) {
            SaleLineRow line
                = fastFoodLine(QString::fromUtf8(l.bill), l.waterNo, QString::fromUtf8(l.machine));
            const QString mark = QString::fromUtf8(l.mark);
            if (mark == QLatin1String("settled"))
                line.settled();
            else
                line.set(QStringLiteral("bs3"), mark);
            line.insert(db());
        }
        // The bill in hand is kept only while it still has lines; "00000019" has none, so the open
        // 13 is shown.
        EXPECT_EQ(show(billNumbered(QString::fromUtf8(c.inHand))).oddNumbers,
                  QString::fromUtf8(c.shown));
    }
}

TEST_P(FastFoodBillsTest, a_resumed_bill_comes_back_with_its_serial_and_desk)
{
    // The serial is read back from bz9, and the desk from the line's desk fields.
    fastFoodLine(QStringLiteral("00000013"), 3)
        .desk(QStringLiteral("0005"), QStringLiteral("外卖台"))
        .set(QStringLiteral("bz9"), QStringLiteral("00007"))
        .insert(db());
    const FastFoodBill b = show();
    EXPECT_EQ(b.oddNumbers, QStringLiteral("00000013"));
    EXPECT_EQ(b.waterNo, 3);
    EXPECT_EQ(b.serial, QStringLiteral("00007"));
    EXPECT_EQ(b.deskNo, QStringLiteral("0005"));
    EXPECT_EQ(b.deskName, QStringLiteral("外卖台"));
}

TEST_P(FastFoodBillsTest, a_new_bill_shows_the_days_next_serial)
{
    struct Case
    {
        const char *name;
        QStringList serials; // of today's sales, any till
        const char *next;
    };
    // The next serial is the highest of today's serials over all tills plus one, so 00041 and
    // 00007 give 00042, and 99999 starts over at 00001.
    const Case cases[] = {
        {"none today", {}, "00001"},
        {"two of any till", {"00041", "00007"}, "00042"},
        {"the last of the day", {"99999"}, "00001"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        db().exec(QStringLiteral("delete from xsmx"));
        // Bills 31, 32 and so on, whose till numbers run 002, 003, 001 by n % 3 + 1, so serials of
        // every till are counted.
        int n = 30;
        for (const QString &s : c.serials) {
            ++n;
            fastFoodLine(QStringLiteral("00000") + QString::number(n), n,
                         QStringLiteral("00") + QString::number(n % 3 + 1))
                .settled()
                .set(QStringLiteral("bz9"), s)
                .insert(db());
        }
        EXPECT_EQ(FastFoodBills::nextBill(db(), GstrMachineNo, today()).serial,
                  QString::fromUtf8(c.next));
    }
}

TEST_P(FastFoodBillsTest, the_clock_guard_trips_on_a_line_a_day_ahead)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QString format = QStringLiteral("yyyy-MM-dd hh:mm:ss");
    struct Case
    {
        const char *name;
        QString startTime;
        bool setBack;
    };
    // 23 hours ahead does not trip the guard, a day and a minute ahead does, and a line with no
    // start time never does.
    const Case cases[] = {
        {"23 hours ahead", now.addSecs(23 * 3600).toString(format), false},
        {"a day ahead", now.addDays(1).addSecs(60).toString(format), true},
        {"no start time", QString(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        db().exec(QStringLiteral("delete from xsmx"));
        SaleLineRow(QStringLiteral("00011"))
            .set(QStringLiteral("StartTime"), c.startTime)
            .insert(db());
        EXPECT_EQ(FastFoodBills::clockSetBack(db(), now), c.setBack);
    }
}

TEST_P(FastFoodBillsTest, the_desk_entry_gives_the_lines_a_desk)
{
    // One open and one settled line on the bill in hand.
    fastFoodLine(m_bill.oddNumbers, 5).insert(db());
    fastFoodLine(m_bill.oddNumbers, 5).settled().insert(db());
    struct Case
    {
        const char *entry;
        const char *deskNo;
        const char *deskName;
    };
    // The entry is trimmed and padded to four digits: " 5 " becomes 0005 with its name, "77"
    // becomes 0077 with an empty name, and an empty entry clears the desk.
    for (const Case &c :
         {Case {" 5 ", "0005", "外卖台"}, Case {"77", "0077", ""}, Case {"", "", ""}}) {
        SCOPED_TRACE(c.entry);
        const FastFoodBill b = FastFoodBills::setDesk(db(), m_bill, QString::fromUtf8(c.entry));
        EXPECT_EQ(b.deskNo, QString::fromUtf8(c.deskNo));
        EXPECT_EQ(b.deskName, QString::fromUtf8(c.deskName));
        EXPECT_EQ(lines({QStringLiteral("SerialNumber"), QStringLiteral("DeskName")}),
                  QStringList {QString::fromUtf8(c.deskNo) + "|" + QString::fromUtf8(c.deskName)});
    }
    // The settled line keeps what it was settled with.
    EXPECT_EQ(count(QStringLiteral("select count(*) from xsmx where Checkout=1 and "
                                   "coalesce(SerialNumber,'')=''")),
              1);
}

// The bill-numbering fixture with a bill of three open lines that the tests hold and recall.
class HeldSalesTest : public FastFoodBillsTest
{
protected:
    // Till 001's newest fast-food bill was 41; bill 42 in hand has three lines at desk 0005.
    void SetUp() override
    {
        FastFoodBillsTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        fastFoodLine(QStringLiteral("000000141"), 41).settled().insert(db());
        // 28 + 12 + 2 = 42 yuan over three lines, all with serial 00012 and desk 0005.
        for (const auto &[no, price] :
             {std::pair<const char *, Money> {"D01", 28_yuan}, {"D02", 12_yuan}, {"D03", 2_yuan}})
            fastFoodLine(held, 42)
                .dish(QString::fromUtf8(no))
                .priced(price)
                .desk(QStringLiteral("0005"), QStringLiteral("外卖台"))
                .set(QStringLiteral("bz9"), QStringLiteral("00012"))
                .insert(db());
    }

    const QString held = QStringLiteral("000000142");
};

TEST_P(HeldSalesTest, a_hold_marks_the_lines_and_the_next_bill_counts_it)
{
    // The held bill 42 counts as used, so the next bill is 43 with serial 00013 and no desk.
    const FastFoodBill next = HeldSales::hold(db(), held, GstrMachineNo, today());
    EXPECT_EQ(next.oddNumbers, QStringLiteral("000000143"));
    EXPECT_EQ(next.waterNo, 43);
    EXPECT_EQ(next.serial, QStringLiteral("00013"));
    EXPECT_TRUE(next.deskNo.isEmpty());
    EXPECT_EQ(
        lines({QStringLiteral("bs3")}, held),
        (QStringList {QStringLiteral("挂账"), QStringLiteral("挂账"), QStringLiteral("挂账")}));

    const QVector<HeldSale> list = HeldSales::list(db());
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list.at(0).oddNumbers, held);
    EXPECT_EQ(list.at(0).serial, QStringLiteral("00012"));
    EXPECT_EQ(list.at(0).number, 3);
    EXPECT_EQ(list.at(0).money, 42_yuan);
    EXPECT_EQ(list.at(0).paidIn, 42_yuan);
    EXPECT_EQ(list.at(0).deskNo, QStringLiteral("0005"));
    EXPECT_EQ(list.at(0).deskName, QStringLiteral("外卖台"));

    // An empty sale holds nothing; the next bill is the same number then.
    EXPECT_EQ(HeldSales::hold(db(), next.oddNumbers, GstrMachineNo, today()).oddNumbers,
              QStringLiteral("000000143"));
}

TEST_P(HeldSalesTest, a_recall_makes_the_held_sale_the_bill_in_hand)
{
    HeldSales::hold(db(), held, GstrMachineNo, today());
    // Recalling clears the 挂账 mark from the lines and takes the sale off the list, giving back its
    // number, serial and desk.
    const RecallOutcome out = HeldSales::recall(db(), held, today());
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(out.bill.oddNumbers, held);
    EXPECT_EQ(out.bill.waterNo, 42);
    EXPECT_EQ(out.bill.serial, QStringLiteral("00012"));
    EXPECT_EQ(out.bill.deskNo, QStringLiteral("0005"));
    EXPECT_EQ(out.bill.deskName, QStringLiteral("外卖台"));
    EXPECT_EQ(
        count(QStringLiteral("select count(*) from xsmx where bs3=?"), {QStringLiteral("挂账")}),
        0);
    EXPECT_TRUE(HeldSales::list(db()).isEmpty());
    // A show while it is in hand (a cashier change) keeps it.
    EXPECT_EQ(FastFoodBills::billToShow(db(), GstrMachineNo, out.bill, today()).oddNumbers, held);
}

TEST_P(HeldSalesTest, two_tills_never_recall_one_sale)
{
    HeldSales::hold(db(), held, GstrMachineNo, today());
    // Both tills read the list with the sale on it; till 002 recalls first.
    const DbConfig config = m_database->config();
    RecallOutcome first;
    std::thread other([&] {
        first = HeldSales::recall(Database::forConfig(config), held, today());
        Database::closeConnections(config);
    });
    other.join();
    ASSERT_TRUE(first.ok());
    const QString before = snapshot();

    // The second recall is refused with goneMeanwhile and returns no bill. The xsmx snapshot is
    // unchanged and no transaction is left open.
    const RecallOutcome second = HeldSales::recall(db(), held, today());
    EXPECT_EQ(second.refusal, HeldSaleText::goneMeanwhile);
    EXPECT_TRUE(second.bill.oddNumbers.isEmpty());
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(db().transactionDepth(), 0);
}

// Both fixtures run once for each database engine testEngines() lists.
INSTANTIATE_TEST_SUITE_P(Engines, FastFoodBillsTest, ::testing::ValuesIn(testEngines()),
                         engineName);
INSTANTIATE_TEST_SUITE_P(Engines, HeldSalesTest, ::testing::ValuesIn(testEngines()), engineName);

} // namespace
