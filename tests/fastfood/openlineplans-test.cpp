// The rules that work on a bill's open lines, on a till with a long history of settled lines:
// each of their statements reaches the lines through the bill's own index, never through the
// index on Checkout, which would walk every open line of the restaurant.
#include "../support/queryplan.h"
#include "../support/salelinerow.h"
#include "../support/sqltracecapture.h"
#include "../support/testdatabase.h"

#include <frontdesk/fastfood/fastfoodbills.h>
#include <frontdesk/fastfood/fastfoodlines.h>
#include <frontdesk/fastfood/heldsales.h>
#include <frontdesk/printing/customersale.h>
#include <frontdesk/tables/billremark.h>
#include <frontdesk/tables/billscreen.h>
#include <frontdesk/tables/linepricing.h>
#include <frontdesk/tables/linereturns.h>
#include <frontdesk/tables/lineticks.h>
#include <frontdesk/tables/paiddesk.h>
#include <frontdesk/tables/salelines.h>
#include <frontdesk/tables/wholetablecancel.h>

#include <QDate>

#include <functional>

namespace {

// The bill every rule works on; the settled history rows use other bill numbers.
const QString bill = QStringLiteral("00011");
const QString desk = QStringLiteral("0001");

// One rule group: name labels any failure via SCOPED_TRACE, and run calls the group's rules with
// the database and the key of the bill's unsent D01 line.
struct RuleCase
{
    const char *name;
    std::function<void(Database, qint64 zj)> run;
};

// The rules' results are ignored; only the SQL they issue is checked, so each call just has to
// reach its statements on the bill's lines.
const RuleCase ruleCases[] = {
    {"bill screen totals and panel",
     [](Database db, qint64) {
         ReadBillTotals(db, bill, desk);
         ReadBillTotals(db, bill);
         BillOrdering::openLineCount(db, bill);
         BillOrdering::shownBill(db, desk, bill);
     }},
    {"ticks",
     [](Database db, qint64 zj) {
         LineTicks::toggle(db, bill, zj);
         LineTicks::setAll(db, bill, true);
     }},
    {"bill remark",
     [](Database db, qint64) {
         BillRemark::read(db, bill);
         BillRemark::checkBill(db, bill, desk);
         BillRemark::write(db, bill, QStringLiteral("少辣"), true);
     }},
    {"list price and the ticked line",
     [](Database db, qint64) {
         LinePricing::billAtListPrice(db, bill);
         LinePricing::singleTicked(db, bill);
     }},
    {"ticked lines deleted",
     [](Database db, qint64) {
         // Every line is ticked first so the return rules have ticked lines to read and delete.
         LineTicks::setAll(db, bill, true);
         LineReturns::ticked(db, bill, desk);
         LineReturns::deleteTicked(db, bill, QString());
     }},
    {"whole-table sums and the paid desk",
     [](Database db, qint64) {
         WholeTableCancel::openBillSums(db, desk, bill);
         ReoccupyPaidDesk(db, desk, bill);
     }},
    {"the range check of a changed bill",
     [](Database db, qint64) { RequireBillWithinRange(db, bill); }},
    {"the guests' screen", [](Database db, qint64) { CustomerSale::read(db, bill); }},
    {"fast-food marks and deletion",
     [](Database db, qint64 zj) {
         FastFoodLines::toggleSelection(db, bill, zj);
         FastFoodLines::selectAll(db, bill, true);
         FastFoodLines::deleteRefusal(db, bill);
         FastFoodLines::adjustableLine(db, bill);
         FastFoodLines::setMealSwap(db, bill, zj);
         FastFoodLines::deleteSelected(db, bill);
     }},
    {"fast-food hold and recall",
     [](Database db, qint64) {
         HeldSales::hold(db, bill, QStringLiteral("01"), QDate::currentDate());
         HeldSales::recall(db, bill);
     }},
    {"fast-food bill cleared", [](Database db, qint64) { FastFoodBills::clearBill(db, bill); }},
};

class OpenLinePlansTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The store's history: settled lines of many earlier bills, and the evening's open
        // bills on other desks.
        QVector<QVariantList> lines;
        // The settled history: bill numbers are "9" plus i/3 padded to five digits, so i 0 to 2
        // give 900000 and i 2999 gives 900999, making 1000 bills of three lines on this desk, each
        // with Checkout 1.
        for (int i = 0; i < 3000; ++i)
            lines.append({QStringLiteral("9%1").arg(i / 3, 5, 10, QLatin1Char('0')), desk, 1, 1,
                          QStringLiteral("D01"), 1});
        // The evening's open lines: i/10 gives six bills, 80000 to 80005, of ten lines each, on
        // desks 1000 to 1005, each with Checkout 0.
        for (int i = 0; i < 60; ++i)
            lines.append({QStringLiteral("8%1").arg(i / 10, 4, 10, QLatin1Char('0')),
                          QStringLiteral("1%1").arg(i / 10, 3, 10, QLatin1Char('0')), 0, 1,
                          QStringLiteral("D01"), 1});
        db().insertRows(QStringLiteral("xsmx"),
                        {QStringLiteral("OddNumbers"), QStringLiteral("SerialNumber"),
                         QStringLiteral("Checkout"), QStringLiteral("IsOrder"),
                         QStringLiteral("ProductNo"), QStringLiteral("Number")},
                        lines);
        // Flag 4 and the status mark the desk row that ties desk 0001 to the bill, which the
        // desk-based rules look up.
        db().exec(QStringLiteral("insert into zzgl (SerialNumber, DeskName, Flag, Status, "
                                 "OddNumbers) values (?, ?, 4, ?, ?)"),
                  {desk, QStringLiteral("A1"), QStringLiteral("结账"), bill});
        // Two open lines on the bill: the D01 line's key feeds the per-line rules, and the D02
        // line is sent.
        m_zj = SaleLineRow(bill).desk(desk).dish(QStringLiteral("D01")).insert(db());
        SaleLineRow(bill).desk(desk).dish(QStringLiteral("D02")).sent().insert(db());
    }

    qint64 m_zj = 0;
};

TEST_P(OpenLinePlansTest, every_statement_on_the_bills_open_lines_uses_the_bills_own_index)
{
    for (const RuleCase &rule : ruleCases) {
        SCOPED_TRACE(rule.name);
        QString trace;
        {
            SqlTraceCapture capture;
            rule.run(db(), m_zj);
            trace = capture.text();
        }
        int checked = 0;
        // Only statements that read or change xsmx filtered by the bill number are planned; others
        // are skipped.
        for (const QString &sql : tracedStatements(trace)) {
            if (!sql.contains(QLatin1String("xsmx"))
                || !sql.contains(QLatin1String("OddNumbers=?"), Qt::CaseInsensitive))
                continue;
            const QString plan = planOf(db(), sql);
            // A plan naming the Checkout index fails, and the message carries both the statement
            // and its plan.
            EXPECT_FALSE(plan.contains(QLatin1String("ix_xsmx_checkout")))
                << sql.toStdString() << "\n"
                << plan.toStdString();
            ++checked;
        }
        // Each group must issue at least one statement on the bill's lines, so a group that stops
        // filtering by bill cannot pass by checking nothing.
        EXPECT_GE(checked, 1);
    }
}

// The suite runs once per engine from testEngines, each run named by engineName.
INSTANTIATE_TEST_SUITE_P(Engines, OpenLinePlansTest, ::testing::ValuesIn(testEngines()),
                         engineName);

} // namespace
