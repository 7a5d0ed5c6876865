/*
 * Tests the finance, dish, category and desk-class sales reports against each database engine,
 * then the print-service form buttons that render and print them. SalesReportsTest inserts settled
 * lines, payments, desks and card records through small helpers and reads a built report back
 * through its variables and named data sets. Its SetUp sets a whole-day request on kDay for
 * cashier 001 on till 01. ReportPrintsTest adds the shipped templates, an 80 mm printer and a
 * store name, wires the form to an in-memory printer and a preview callback, and checks what each
 * button produces. One test reaches a real CUPS queue through a private server.
 */
#include "printservicetest.h"

#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/printing/forms/cfdyfrm.h>
#include <frontdesk/printing/salesreports.h>

#include <platform/printing/printerbackend.h>
#include <platform/report/reportrenderers.h>
#include <platform/text/gbk.h>

#include <tests/printing/cupstestserver.h>
#include <tests/support/salelinerow.h>
#include <tests/support/scriptedmessageboxes.h>

#include <QDir>
#include <QFile>
#include <QThread>

using namespace MoneyLiterals;

namespace {

// Every helper defaults to this day, so the whole-day request in SetUp covers rows that name no
// other day.
const QString kDay = QStringLiteral("2026-05-01");

QString at(const QString &time, const QString &day = kDay)
{
    // Joins day and time with one space, the text form both the request and the time columns use.
    return day + QLatin1Char(' ') + time;
}

// Prints into memory as text.
class TextPrinters : public PrinterBackend
{
public:
    // Inside this namespace the name means this class, whose single switch accepts or refuses
    // every printer at once, not the header's list.
    bool installed = true;
    bool isInstalled(const QString &) override { return installed; }
    int waitingJobs(const QString &) override { return 0; }
    PrintResult print(const QString &printer, const PreparedReport &report,
                      const QString &) override
    {
        // Keeps the printer name with the text so a test can check both where and what was
        // printed.
        printed.append({printer, ReportRender::toText(report)});
        return PrintResult::success();
    }
    QVector<std::pair<QString, QString>> printed;
};

class SalesReportsTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // A skip raised in the base SetUp also skips the test body, so the request is never used
        // unset.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The period runs from midnight to 23:59:59, so any time on kDay falls inside it.
        request.start = at(QStringLiteral("00:00:00"));
        request.end = at(QStringLiteral("23:59:59"));
        request.cashierNo = QStringLiteral("001");
        request.cashierName = QStringLiteral("张三");
        request.machineNo = QStringLiteral("01");
    }

    /** One settled line of a bill, by cashier 001 unless told otherwise. */
    SaleLineRow line(const QString &bill, const QString &dish, Money price, double number,
                     const QString &time, const QString &cashier = QStringLiteral("001"))
    {
        // Desk 0001 and a settled time come first; the cashier columns are then overwritten so
        // reports can split by cashier.
        SaleLineRow row(bill);
        row.desk(QStringLiteral("0001")).dish(dish).priced(price, number).settled(time);
        row.set(QStringLiteral("CashierNo"), cashier);
        // Only 001 maps to 张三; any other cashier number is written as 李四.
        row.set(QStringLiteral("CashierName"),
                cashier == QLatin1String("001") ? QStringLiteral("张三") : QStringLiteral("李四"));
        return row;
    }

    void pay(const QString &bill, const QString &method, Money amount, const QString &time,
             const QString &cashier = QStringLiteral("001"),
             const QString &desk = QStringLiteral("0001"))
    {
        // Every payment is written with Checkout 1 and machine 01; the desk defaults to 0001, as
        // line() does.
        db().insertColumns(
            QStringLiteral("fkd"),
            {QStringLiteral("DeskNo"), QStringLiteral("OddNumbers"),
             QStringLiteral("PaymentMethod"), QStringLiteral("PaymentMoney"),
             QStringLiteral("PaymentTime"), QStringLiteral("Checkout"), QStringLiteral("CashierNo"),
             QStringLiteral("CashierName"), QStringLiteral("MachineNo")},
            {desk, bill, method, amount.toVariant(), time, 1, cashier,
             cashier == QLatin1String("001") ? QStringLiteral("张三") : QStringLiteral("李四"),
             QStringLiteral("01")});
    }

    void desk(const QString &serial, const QString &cls, int flag = 0,
              const QString &bill = QString())
    {
        // The serial doubles as the desk name; flag and bill stay 0 and empty unless a test ties
        // the desk to an open bill, as the finance test does with B9.
        db().insertColumns(QStringLiteral("zzgl"),
                           {QStringLiteral("SerialNumber"), QStringLiteral("DeskName"),
                            QStringLiteral("Class"), QStringLiteral("Flag"),
                            QStringLiteral("OddNumbers")},
                           {serial, serial, cls, flag, bill});
    }

    void card(const QString &operate, Money amount, const QString &day, const QString &time,
              const QString &machine = QStringLiteral("01"),
              const QString &person = QStringLiteral("张三"))
    {
        // Card records keep day and time in separate columns, which lets the card test probe the
        // period edges to the second and across days.
        db().insertColumns(
            QStringLiteral("czjl"),
            {QStringLiteral("CardNo"), QStringLiteral("Operate"), QStringLiteral("Money"),
             QStringLiteral("DateTime"), QStringLiteral("OperateTime"), QStringLiteral("Operator"),
             QStringLiteral("MachineNo")},
            {QStringLiteral("C1"), operate, amount.toVariant(), day, time, person, machine});
    }

    static QString var(const SalesReport &r, const char *name)
    {
        // Variables are compared as text, so expected amounts carry their formatting, such as
        // 33.33 or 52.5.
        return r.data.variable(QString::fromLatin1(name)).toString();
    }
    static QStringList column(const SalesReport &r, const char *set, const QString &field)
    {
        QStringList values;
        // A missing data set gives an empty list, so a test can assert emptiness either way.
        const ReportDataSet *s = r.data.dataSet(QString::fromLatin1(set));
        for (int i = 0; s && i < s->rowCount(); ++i)
            values << s->value(i, field).toString();
        return values;
    }

    /** Three bills of 2, 3 and 5 guests, 100.00 paid, by both cashiers. */
    void threeBills()
    {
        // Totals the tests rely on are 30 + 30 + 40 = 100 paid by 2 + 3 + 5 = 10 guests. B1 adds a
        // 5.00 gift line with nothing paid in. B2 has 2.00 and 1.00 of discounts, 27.00 paid in,
        // and a returned line of the same dish.
        line(QStringLiteral("B1"), QStringLiteral("D1"), 30_yuan, 1, at(QStringLiteral("10:00:00")))
            .set(QStringLiteral("GuestNumber"), 2)
            .insert(db());
        line(QStringLiteral("B1"), QStringLiteral("D2"), 5_yuan, 1, at(QStringLiteral("10:00:00")))
            .set(QStringLiteral("Flag"), QStringLiteral("赠送"))
            .set(QStringLiteral("PaidIn"), 0)
            .set(QStringLiteral("GuestNumber"), 2)
            .insert(db());
        line(QStringLiteral("B2"), QStringLiteral("D1"), 30_yuan, 1, at(QStringLiteral("11:00:00")))
            .set(QStringLiteral("GuestNumber"), 3)
            .set(QStringLiteral("DiscountMoney"), (2_yuan).toVariant())
            .set(QStringLiteral("DiscountYHMoney"), (1_yuan).toVariant())
            .set(QStringLiteral("PaidIn"), (27_yuan).toVariant())
            .insert(db());
        // The returned B2 line does not go through line(), so its cashier is set by hand to match
        // the bill's other line.
        SaleLineRow(QStringLiteral("B2"))
            .desk(QStringLiteral("0001"))
            .dish(QStringLiteral("D1"))
            .returned(30_yuan, 1)
            .settled(at(QStringLiteral("11:00:00")))
            .set(QStringLiteral("CashierNo"), QStringLiteral("001"))
            .set(QStringLiteral("CashierName"), QStringLiteral("张三"))
            .set(QStringLiteral("GuestNumber"), 3)
            .insert(db());
        line(QStringLiteral("B3"), QStringLiteral("D3"), 40_yuan, 1, at(QStringLiteral("12:00:00")),
             QStringLiteral("002"))
            .set(QStringLiteral("GuestNumber"), 5)
            .insert(db());
        pay(QStringLiteral("B1"), QStringLiteral("现金"), 30_yuan, at(QStringLiteral("10:00:00")));
        pay(QStringLiteral("B2"), QStringLiteral("微信"), 30_yuan, at(QStringLiteral("11:00:00")));
        // B3 is paid by cashier 002, so the Current scope sees only B1 and B2.
        pay(QStringLiteral("B3"), QStringLiteral("现金"), 40_yuan, at(QStringLiteral("12:00:00")),
            QStringLiteral("002"));
    }

    SalesReportRequest request;
};

TEST_P(SalesReportsTest, finance_report_sums_the_period_per_scope)
{
    threeBills();
    // An open bill of an occupied desk counts in the total whatever its time.
    desk(QStringLiteral("0009"), QStringLiteral("大厅"), 1, QStringLiteral("B9"));
    SaleLineRow(QStringLiteral("B9"))
        .desk(QStringLiteral("0009"))
        .dish(QStringLiteral("D1"))
        .priced(12_yuan, 1)
        .insert(db());
    // Outside the period.
    line(QStringLiteral("B0"), QStringLiteral("D1"), 99_yuan, 1,
         at(QStringLiteral("23:00:00"), QStringLiteral("2026-04-30")))
        .insert(db());

    struct Case
    {
        ReportScope scope;
        const char *title;
        int bills;
        const char *rjxf, *tjxf, *zsje, *yhje, *tcje, *tcsl, *zjje;
    };
    // For Current, rjxf 12.00 is 60.00 over 5 guests and tjxf 30.00 is 60.00 over 2 bills; zjje
    // 39.00 matches 30 + 27 - 30 plus open B9's 12. All and Shift add B3: 100.00 over 10 guests
    // gives 10.00, over 3 bills 33.33, and zjje grows by 40 to 79.00.
    const Case cases[] = {
        // 001: B1 and B2, 60.00 paid by 5 guests; B2's return (-30) and discounts (2 + 1).
        {ReportScope::Current, "(当前收款员报表)", 2, "12.00", "30.00", "5.00", "3.00", "-30.00",
         "-1.00", "39.00"},
        {ReportScope::All, "(全部收款员报表)", 3, "10.00", "33.33", "5.00", "3.00", "-30.00",
         "-1.00", "79.00"},
        {ReportScope::Shift, "(收款员交班报表)", 3, "10.00", "33.33", "5.00", "3.00", "-30.00",
         "-1.00", "79.00"},
    };
    for (const Case &c : cases) {
        request.scope = c.scope;
        const SalesReport r = SalesReports::finance(db(), request);
        SCOPED_TRACE(c.title);
        EXPECT_FALSE(r.noData);
        EXPECT_EQ(var(r, "bbgs"), QString::fromUtf8(c.title));
        EXPECT_EQ(column(r, "frxDBmx", QStringLiteral("OddNumbers")).size(), c.bills);
        EXPECT_EQ(var(r, "rjxf"), QLatin1String(c.rjxf));
        EXPECT_EQ(var(r, "tjxf"), QLatin1String(c.tjxf));
        EXPECT_EQ(var(r, "zsje"), QLatin1String(c.zsje));
        EXPECT_EQ(var(r, "yhje"), QLatin1String(c.yhje));
        EXPECT_EQ(var(r, "tcje"), QLatin1String(c.tcje));
        EXPECT_EQ(var(r, "tcsl"), QLatin1String(c.tcsl));
        EXPECT_EQ(var(r, "zjje"), QLatin1String(c.zjje));
        // sky names the requesting cashier in every scope, even those covering both cashiers.
        EXPECT_EQ(var(r, "sky"), QStringLiteral("001|张三"));
        EXPECT_EQ(column(r, "frxDBhy", QStringLiteral("OddNumbers")),
                  QStringList {QStringLiteral("B9")});
    }
    request.scope = ReportScope::All;
    // Three payments give two rows here, so the two cash payments appear as one.
    EXPECT_EQ(
        column(SalesReports::finance(db(), request), "frxDBfkd", QStringLiteral("PaymentMethod")),
        (QStringList {QStringLiteral("微信"), QStringLiteral("现金")}));
}

TEST_P(SalesReportsTest, finance_report_without_a_settled_bill_has_no_data)
{
    // A payment with no sales line still leaves the report flagged noData.
    pay(QStringLiteral("B1"), QStringLiteral("现金"), 30_yuan, at(QStringLiteral("10:00:00")));
    EXPECT_TRUE(SalesReports::finance(db(), request).noData);
}

TEST_P(SalesReportsTest, card_rows_follow_the_period_to_the_second_the_till_and_the_operator)
{
    // The sale line keeps the report out of the no-data case, so only the card rows vary.
    line(QStringLiteral("B1"), QStringLiteral("D1"), 30_yuan, 1, at(QStringLiteral("12:30:00")))
        .insert(db());
    // In Current only the 12:00:00 and 14:00:59 rows count; the others are a second late, a second
    // early, the day before, another till, another operator and a 消费 operation.
    card(QStringLiteral("办卡"), 100_yuan, kDay, QStringLiteral("12:00:00"));
    card(QStringLiteral("充值"), 50_yuan, kDay, QStringLiteral("14:00:59"));
    card(QStringLiteral("充值"), 51_yuan, kDay, QStringLiteral("14:01:00")); // after
    card(QStringLiteral("充值"), 52_yuan, kDay, QStringLiteral("11:59:59")); // before
    card(QStringLiteral("充值"), 53_yuan, QStringLiteral("2026-04-30"), QStringLiteral("13:00:00"));
    card(QStringLiteral("充值"), 54_yuan, kDay, QStringLiteral("13:00:00"), QStringLiteral("02"));
    card(QStringLiteral("充值"), 55_yuan, kDay, QStringLiteral("13:00:00"), QStringLiteral("01"),
         QStringLiteral("李四"));
    card(QStringLiteral("消费"), 56_yuan, kDay, QStringLiteral("13:00:00"));
    request.start = at(QStringLiteral("12:00:00"));
    request.end = at(QStringLiteral("14:00:59"));

    request.scope = ReportScope::Current;
    EXPECT_EQ(
        column(SalesReports::finance(db(), request), "frxDBDhyck", QStringLiteral("Money")).size(),
        2);
    // Widening to All lets exactly one more of these rows in.
    request.scope = ReportScope::All;
    EXPECT_EQ(
        column(SalesReports::finance(db(), request), "frxDBDhyck", QStringLiteral("Money")).size(),
        3);

    // Over three days: the first from its time, the days between whole, the last to its time.
    card(QStringLiteral("充值"), 57_yuan, QStringLiteral("2026-05-02"), QStringLiteral("03:00:00"));
    card(QStringLiteral("充值"), 58_yuan, QStringLiteral("2026-05-03"), QStringLiteral("08:00:00"));
    card(QStringLiteral("充值"), 59_yuan, QStringLiteral("2026-05-03"), QStringLiteral("08:00:01"));
    // The first day now runs on from 12:00:00, so the 14:01:00 row joins. With the middle day's
    // 03:00:00 and the last day's 08:00:00 that makes 6, while 08:00:01 stays out.
    request.end = at(QStringLiteral("08:00:00"), QStringLiteral("2026-05-03"));
    EXPECT_EQ(
        column(SalesReports::finance(db(), request), "frxDBDhyck", QStringLiteral("Money")).size(),
        6);
}

TEST_P(SalesReportsTest, a_class_or_desk_class_with_a_quote_is_a_value_not_sql)
{
    line(QStringLiteral("B1"), QStringLiteral("D1"), 30_yuan, 1, at(QStringLiteral("10:00:00")))
        .set(QStringLiteral("LargeClass"), QStringLiteral("O'Brien"))
        .insert(db());
    line(QStringLiteral("B1"), QStringLiteral("D2"), 8_yuan, 2, at(QStringLiteral("10:00:00")))
        .set(QStringLiteral("LargeClass"), QStringLiteral("凉菜"))
        .insert(db());
    // The desk class carries a quote too, so both the class filter and the desk-class filter must
    // go through as values.
    desk(QStringLiteral("0001"), QStringLiteral("包'间"));
    request.largeClass = QStringLiteral("O'Brien");
    EXPECT_EQ(column(SalesReports::dishes(db(), request), "frxDBmx", QStringLiteral("商品号")),
              QStringList {QStringLiteral("D1")});
    EXPECT_EQ(column(SalesReports::categories(db(), request), "frxDBmx", QStringLiteral("大类")),
              QStringList {QStringLiteral("O'Brien")});
    request.largeClass.reset();
    request.deskClass = QStringLiteral("包'间");
    request.deskClassCaption = QStringLiteral("包'间");
    const SalesReport dishes = SalesReports::dishes(db(), request);
    // D2 sold 2 against D1's 1, so it comes first.
    EXPECT_EQ(column(dishes, "frxDBmx", QStringLiteral("商品号")),
              (QStringList {QStringLiteral("D2"), QStringLiteral("D1")})); // by quantity
    EXPECT_EQ(column(dishes, "frxDBmx", QStringLiteral("桌帐分类")).value(0),
              QStringLiteral("包'间"));
    EXPECT_EQ(var(dishes, "zzfl"), QStringLiteral("包'间"));
    // Desk 0001 is not in 大厅, so the filter leaves nothing.
    request.deskClass = QStringLiteral("大厅");
    EXPECT_TRUE(
        column(SalesReports::dishes(db(), request), "frxDBmx", QStringLiteral("商品号")).isEmpty());
}

TEST_P(SalesReportsTest,
       categories_keep_unlisted_classes_after_the_listed_and_count_a_duplicate_once)
{
    // dl lists 凉菜 under 01 and 热菜 under both 02 and 03; the output follows the serials and shows
    // 热菜 only once.
    db().exec(
        QStringLiteral("insert into dl(SerialNumber,LargeClass) values('02','热菜'),('01','凉菜'),"
                       "('03','热菜')"));
    for (const auto &[dish, cls, price] :
         {std::tuple {"D1", "热菜", 20_yuan}, std::tuple {"D2", "凉菜", 8_yuan},
          std::tuple {"S1", "加收", 5_yuan}, std::tuple {"T1", "临时菜", 3_yuan}}) {
        line(QStringLiteral("B1"), QLatin1String(dish), price, 1, at(QStringLiteral("10:00:00")))
            .set(QStringLiteral("LargeClass"), QString::fromUtf8(cls))
            .insert(db());
    }
    const SalesReport r = SalesReports::categories(db(), request);
    // 临时菜 and 加收 are not in dl and come after the listed classes.
    EXPECT_EQ(column(r, "frxDBmx", QStringLiteral("大类")),
              (QStringList {QStringLiteral("凉菜"), QStringLiteral("热菜"),
                            QStringLiteral("临时菜"), QStringLiteral("加收")}));
    // 实收 prints without decimals here, one value per class in the same order.
    EXPECT_EQ(column(r, "frxDBmx", QStringLiteral("实收")),
              (QStringList {QStringLiteral("8"), QStringLiteral("20"), QStringLiteral("3"),
                            QStringLiteral("5")}));
    EXPECT_EQ(r.data.variable(QStringLiteral("bbgs")).toString(),
              QStringLiteral("(当前收款员报表)"));
    request.scope = ReportScope::Shift;
    // In the Shift scope the report carries no bbgs variable at all, not an empty one.
    EXPECT_FALSE(SalesReports::categories(db(), request).data.hasVariable(QStringLiteral("bbgs")));
}

TEST_P(SalesReportsTest, desk_class_report_rounds_to_the_shortest_form_and_prints_zeros_when_empty)
{
    desk(QStringLiteral("0001"), QStringLiteral("大厅"));
    desk(QStringLiteral("0002"), QStringLiteral("包间"));
    line(QStringLiteral("B1"), QStringLiteral("D1"), 25_yuan, 1, at(QStringLiteral("10:00:00")))
        .set(QStringLiteral("GuestNumber"), 2)
        .insert(db());
    line(QStringLiteral("B2"), QStringLiteral("D1"), 80_yuan, 1, at(QStringLiteral("10:00:00")))
        .desk(QStringLiteral("0002"))
        .set(QStringLiteral("GuestNumber"), 4)
        .insert(db());
    pay(QStringLiteral("B1"), QStringLiteral("现金"), 25_yuan, at(QStringLiteral("10:00:00")));
    pay(QStringLiteral("B2"), QStringLiteral("现金"), 80_yuan, at(QStringLiteral("10:00:00")),
        QStringLiteral("001"), QStringLiteral("0002"));
    // With accurate at 2, values print in their shortest form, such as 52.5, 17.5 and 25.
    request.accurate = 2;
    SalesReport r = SalesReports::deskClasses(db(), request);
    EXPECT_EQ(column(r, "frxDBmx", QStringLiteral("大类")),
              (QStringList {QStringLiteral("包间"), QStringLiteral("大厅")}));
    EXPECT_EQ(var(r, "yybs"), QStringLiteral("2"));
    EXPECT_EQ(var(r, "tjxf"), QStringLiteral("52.5")); // 105 / 2
    EXPECT_EQ(var(r, "rjxf"), QStringLiteral("17.5")); // 105 / 6
    request.deskClass = QStringLiteral("大厅");
    r = SalesReports::deskClasses(db(), request);
    // Only B1 is in 大厅: 25.00 over one bill is 25, and over its 2 guests 12.5.
    EXPECT_EQ(var(r, "tjxf"), QStringLiteral("25"));
    EXPECT_EQ(var(r, "rjxf"), QStringLiteral("12.5"));
    // A day with no sales still prints every total as 0 rather than leaving it out.
    request.start = at(QStringLiteral("00:00:00"), QStringLiteral("2026-06-01"));
    request.end = at(QStringLiteral("23:59:59"), QStringLiteral("2026-06-01"));
    r = SalesReports::deskClasses(db(), request);
    for (const char *name : {"yybs", "krzs", "rjxf", "tjxf", "zsje", "yhje", "tcje"})
        EXPECT_EQ(var(r, name), QStringLiteral("0")) << name;
}

TEST_P(SalesReportsTest, a_time_that_is_no_time_or_an_inverted_period_is_refused)
{
    struct Case
    {
        const char *start, *end;
        bool timeOk, periodOk;
    };
    // An empty start passes both checks. An hour of 25 and a truncated end time fail both; an end
    // before the start fails only as a period error.
    const Case cases[] = {
        {"2026-05-01 08:00:00", "2026-05-01 16:30:59", true, true},
        {"", "2026-05-01 16:30:59", true, true},
        {"2026-05-01 25:70:00", "2026-05-01 16:30:59", false, false},
        {"2026-05-01 08:00:00", "2026-05-01 16:3", false, false},
        {"2026-05-02 22:00:00", "2026-05-01 08:00:59", true, false},
    };
    for (const Case &c : cases) {
        request.start = QLatin1String(c.start);
        request.end = QLatin1String(c.end);
        EXPECT_EQ(SalesReports::timeError(request).isEmpty(), c.timeOk) << c.start;
        EXPECT_EQ(SalesReports::periodError(request).isEmpty(), c.periodOk) << c.start;
    }
    // The loop leaves the inverted period in the request, so this checks the wording of that
    // refusal.
    EXPECT_EQ(SalesReports::periodError(request), QStringLiteral("时间范围有误！"));
}

TEST_P(SalesReportsTest, a_sale_settled_between_two_statements_counts_nowhere)
{
    threeBills();
    request.scope = ReportScope::All;
    // The other thread opens its own connection from the same config, as a second till would.
    const DbConfig config = m_database->config();
    int statements = 0;
    // After the first statement (the payments) another till settles a bill.
    SalesReports::setBetweenStatementsHook([&] {
        if (++statements != 1)
            return;
        QThread *other = QThread::create([config] {
            Database tillTwo = Database::forConfig(config);
            SaleLineRow(QStringLiteral("B4"))
                .desk(QStringLiteral("0001"))
                .dish(QStringLiteral("D1"))
                .priced(50_yuan, 1)
                .settled(at(QStringLiteral("12:30:00")))
                .set(QStringLiteral("GuestNumber"), 1)
                .insert(tillTwo);
            tillTwo.insertColumns(QStringLiteral("fkd"),
                                  {QStringLiteral("OddNumbers"), QStringLiteral("PaymentMethod"),
                                   QStringLiteral("PaymentMoney"), QStringLiteral("PaymentTime"),
                                   QStringLiteral("Checkout")},
                                  {QStringLiteral("B4"), QStringLiteral("现金"),
                                   (50_yuan).toVariant(), at(QStringLiteral("12:30:00")), 1});
            // Closes the connections opened on this thread before it ends.
            Database::closeAllConnections();
        });
        other->start();
        other->wait();
        delete other;
    });
    // zjje 67.00 is threeBills' 30 + 27 - 30 + 40 without B4, and the bill count and tjxf stay at
    // 3 and 33.33, so no statement mixed B4 in.
    const SalesReport r = SalesReports::finance(db(), request);
    // Cleared before asserting so later reports in this process run without the hook.
    SalesReports::setBetweenStatementsHook({});
    EXPECT_EQ(var(r, "zjje"), QStringLiteral("67.00"));
    EXPECT_EQ(column(r, "frxDBmx", QStringLiteral("OddNumbers")).size(), 3);
    EXPECT_EQ(var(r, "tjxf"), QStringLiteral("33.33"));
    // Counted by the next report.
    EXPECT_EQ(var(SalesReports::finance(db(), request), "zjje"), QStringLiteral("117.00"));
}

// Two cash bills whose day passes the largest amount: refused in words, never 结账金额 0.00.
TEST_P(SalesReportsTest, a_day_past_the_largest_amount_is_refused_never_read_as_zero)
{
    desk(QStringLiteral("0001"), QStringLiteral("大厅"));
    // Each bill pays this amount; the two together pass the largest amount, one alone does not.
    const Money half = Money::fromUnits(5999999999400000);
    for (const QString &bill : {QStringLiteral("B1"), QStringLiteral("B2")}) {
        line(bill, QStringLiteral("D1"), half, 1, at(QStringLiteral("10:00:00"))).insert(db());
        pay(bill, QStringLiteral("现金"), half, at(QStringLiteral("10:00:00")));
    }
    request.scope = ReportScope::All;
    // All three builders share one signature, so the same refusal is checked for each.
    const struct
    {
        const char *name;
        SalesReport (*build)(Database, const SalesReportRequest &);
    } cases[] = {
        {"finance", &SalesReports::finance},
        {"categories", &SalesReports::categories},
        {"desk classes", &SalesReports::deskClasses},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const SalesReport r = c.build(db(), request);
        // Each builder sets refusal to pastRange instead of producing a total.
        EXPECT_EQ(r.refusal, SalesReports::pastRange);
    }
    // One bill alone is within the range and reads whole.
    request.end = at(QStringLiteral("10:00:00"));
    db().exec(QStringLiteral("update xsmx set CheckoutTime=? where OddNumbers='B2'"),
              {at(QStringLiteral("11:00:00"))});
    db().exec(QStringLiteral("update fkd set PaymentTime=? where OddNumbers='B2'"),
              {at(QStringLiteral("11:00:00"))});
    const SalesReport one = SalesReports::finance(db(), request);
    EXPECT_EQ(one.refusal, QString());
    // With one bill, tjxf equals its whole amount.
    EXPECT_EQ(var(one, "tjxf"), QStringLiteral("599999999940.00"));
}

INSTANTIATE_TEST_SUITE_P(Engines, SalesReportsTest, ::testing::ValuesIn(testEngines()), engineName);

/** The report buttons of the print service, printing the shipped templates. */
class ReportPrintsTest : public SalesReportsTest
{
protected:
    void SetUp() override
    {
        SalesReportsTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ensureTestApplication();
        ASSERT_TRUE(m_folder->copyShippedTemplates());
        // The button test reads the width of 80 as 48 columns, and the store name must show on
        // every printed report.
        db().exec(QStringLiteral("insert into dyj(Printer,width) values('前台','80')"));
        db().exec(QStringLiteral("insert into sjtw(StoreName) values('测试小店')"));
        GstrGzzAccountPrinter = QStringLiteral("前台");
        // Mode dy prints directly; later tests switch to yl and xx.
        GstrPrintMode = QStringLiteral("dy");
        form.setReportPrinters(&printers);
        // The preview records the text and answers with printFromPreview, which stands for
        // pressing print in the preview.
        form.setReportPreview([this](const PreparedReport &report) {
            previewed << ReportRender::toText(report);
            return printFromPreview;
        });
        // The form copies the request once here, so tests change form.reportRequest rather than
        // request.
        form.reportRequest = request;
        form.reportRequest.scope = ReportScope::All;
    }

    Tcfdyfom form;
    TextPrinters printers;
    QStringList previewed;
    bool printFromPreview = false;
    ScriptedMessageBoxes boxes;
};

TEST_P(ReportPrintsTest, each_report_prints_its_template_at_the_printers_width)
{
    threeBills();
    struct Case
    {
        const char *button, *title, *row;
    };
    // Each button's title and one line its layout is expected to contain.
    const Case cases[] = {
        {"bkccwbb", "财务报表", "营业单数:"},
        {"bkcdpbb", "单品报表", "D1"},
        {"bkcflbb", "分类报表", "合计:"},
        {"bzzflbb", "桌帐分类报表", "营业单数:"},
    };
    for (const Case &c : cases) {
        printers.printed.clear();
        ASSERT_TRUE(form.click(QLatin1String(c.button)));
        EXPECT_EQ(form.lastReport().outcome, ReportPrintOutcome::Outcome::Printed) << c.button;
        ASSERT_EQ(printers.printed.size(), 1) << c.button;
        const QString text = printers.printed.first().second;
        EXPECT_EQ(printers.printed.first().first, QStringLiteral("前台"));
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.title))) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.row))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("测试小店")));
        // 80 mm paper: 48 columns.
        EXPECT_TRUE(text.contains(QString(48, QLatin1Char('=')))) << text.toStdString();
        // The text the form keeps for its last report must equal what reached the printer.
        EXPECT_EQ(text, form.lastReport().text);
    }
    // Clicks once more to check the All scope's title and its 33.33 figure in the printed finance
    // text.
    const QString finance = [&] {
        form.click(QStringLiteral("bkccwbb"));
        return printers.printed.last().second;
    }();
    EXPECT_TRUE(finance.contains(QStringLiteral("(全部收款员报表)")));
    EXPECT_TRUE(finance.contains(QStringLiteral("33.33")));
}

TEST_P(ReportPrintsTest, print_mode_preview_other_no_data_and_no_printer)
{
    using O = ReportPrintOutcome::Outcome;
    // No settled bill: said, nothing printed, whatever the mode.
    form.bkccwbbClick();
    // With no data nothing is left pending, so done() is true.
    EXPECT_EQ(form.lastReport().outcome, O::NoData);
    EXPECT_EQ(boxes.texts(), QStringList {QStringLiteral("没有营业数据！")});
    EXPECT_TRUE(form.lastReport().done());

    threeBills();
    // yl previews first; with printFromPreview false nothing prints.
    GstrPrintMode = QStringLiteral("yl");
    form.bkccwbbClick();
    EXPECT_EQ(form.lastReport().outcome, O::Previewed);
    ASSERT_EQ(previewed.size(), 1);
    EXPECT_TRUE(printers.printed.isEmpty());
    printFromPreview = true; // "打印" in the preview
    form.bkccwbbClick();
    EXPECT_EQ(form.lastReport().outcome, O::Printed);
    ASSERT_EQ(printers.printed.size(), 1);
    EXPECT_EQ(printers.printed.first().second, previewed.last());

    // An unknown mode only prepares the report and leaves it not done.
    GstrPrintMode = QStringLiteral("xx");
    form.bkcdpbbClick();
    EXPECT_EQ(form.lastReport().outcome, O::Prepared);
    EXPECT_FALSE(form.lastReport().done());

    GstrPrintMode = QStringLiteral("dy");
    // With no printer the earlier print stays the only one and the report is not done.
    printers.installed = false;
    form.bkccwbbClick();
    EXPECT_EQ(form.lastReport().outcome, O::NoPrinter);
    EXPECT_FALSE(form.lastReport().done());
    EXPECT_EQ(printers.printed.size(), 1);

    printers.installed = true;
    // An hour of 25 makes the form refuse with the period message instead of printing.
    form.reportRequest.end = QStringLiteral("2026-05-01 25:70:59");
    form.bkccwbbClick();
    EXPECT_EQ(form.lastReport().outcome, O::Refused);
    EXPECT_EQ(form.lastReport().message, QStringLiteral("时间范围有误！"));
}

TEST_P(ReportPrintsTest, a_day_past_the_largest_amount_prints_nothing_and_says_why)
{
    desk(QStringLiteral("0001"), QStringLiteral("大厅"));
    const Money half = Money::fromUnits(5999999999400000);
    for (const QString &bill : {QStringLiteral("B1"), QStringLiteral("B2")}) {
        line(bill, QStringLiteral("D1"), half, 1, at(QStringLiteral("10:00:00"))).insert(db());
        pay(bill, QStringLiteral("现金"), half, at(QStringLiteral("10:00:00")));
    }
    // bkcdpbb is left out; the other three buttons refuse with pastRange and print nothing.
    for (const char *button : {"bkccwbb", "bkcflbb", "bzzflbb"}) {
        SCOPED_TRACE(button);
        ASSERT_TRUE(form.click(QLatin1String(button)));
        EXPECT_EQ(form.lastReport().outcome, ReportPrintOutcome::Outcome::Refused);
        EXPECT_EQ(form.lastReport().message, SalesReports::pastRange);
        EXPECT_FALSE(form.lastReport().done());
    }
    EXPECT_TRUE(printers.printed.isEmpty());
}

// One private CUPS server for the program: libcups keeps its server per thread.
CupsTestServer &cups()
{
    // Function-local static: started on first use and shared by every test in the process.
    static CupsTestServer server;
    return server;
}

TEST_P(ReportPrintsTest, a_report_reaches_a_receipt_printer_through_a_cups_queue)
{
    REQUIRE_CUPS(cups());
    RawPrinterListener listener;
    QString error;
    // A raw queue forwarding to the listener's port, so the test reads the bytes a printer would
    // get.
    ASSERT_TRUE(cups().addRawQueue(QStringLiteral("ReportQ"), listener.port(), &error))
        << error.toStdString();
    // printers.ini maps 前台 to that queue in escpos format and is written in GBK.
    m_folder->writeFile(QStringLiteral("printers.ini"),
                        toGbk(QStringLiteral("[前台]\nQueue=ReportQ\nFormat=escpos\n")));
    threeBills();
    // Without the in-memory printers, the form uses its own backend and printers.ini.
    form.setReportPrinters(nullptr);
    form.bkcflbbClick();
    ASSERT_EQ(form.lastReport().outcome, ReportPrintOutcome::Outcome::Printed)
        << form.lastReport().message.toStdString();
    // The title is looked for as GBK bytes, the form the listener receives.
    EXPECT_TRUE(listener.waitFor(toGbk(QStringLiteral("分类报表"))));
}

INSTANTIATE_TEST_SUITE_P(Engines, ReportPrintsTest, ::testing::ValuesIn(testEngines()), engineName);

} // namespace
