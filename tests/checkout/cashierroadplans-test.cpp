// Every statement of the cashier's road on a till with a long history of settled lines: the
// bill screen's reads and touch, the checkout screen and its settlement reach the bill's
// lines and payments through the bill's own index, never through the index on Checkout.
#include "../support/queryplan.h"
#include "../support/scriptedmessageboxes.h"
#include "../support/sqltracecapture.h"
#include "../support/testdatabase.h"

#include <frontdesk/checkout/forms/wnCheckOut.h>
#include <frontdesk/tables/billscreen.h>
#include <frontdesk/tables/salelines.h>

#include <common/GlobalVal.h>
#include <platform/db/query.h>

#include <QDateTime>
#include <QPushButton>

#include <memory>

namespace {

// These are the bill and desk the whole road works on. The seeded history uses bills 900000-900999
// and 80000-80005, so none of its rows share this bill number.
const QString bill = QStringLiteral("00011");
const QString desk = QStringLiteral("0001");

class CashierRoadPlansTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // When the engine is unavailable or the base setup failed, nothing is seeded and the test
        // body does not run.
        if (IsSkipped() || HasFatalFailure())
            return;
        ensureTestApplication();
        m_database->seed(QStringLiteral("checkout.sql"));
        db().exec(QStringLiteral("insert into fkfs (PaymentMethod, ReceptionUse) values (?, ?)"),
                  {QStringLiteral("现金"), QStringLiteral("true")});
        // These are globals read by the ordering and checkout code. They are fixed here so every
        // engine sees the same settings.
        GstrReceptionUse = QStringLiteral("true");
        GintXtcsAccurate = 2;
        GintXtcsCalculationMethod = 0;
        GintJzddy = 1; // no slip
        GrecSystemInfo.int_g_sfzjqt = 1;
        // This is also reset in TearDown, so a form left marked open cannot leak into the next
        // test.
        GboolCheckoutOpen = false;
        GstrMachineNo = QStringLiteral("01");
        m_boxes = std::make_unique<ScriptedMessageBoxes>();
        db().exec(QStringLiteral("update sp set Flag=?"), {QStringLiteral("菜品")});

        // The store's history: settled lines and their payments of many earlier bills, and
        // the evening's open bills on other desks.
        QVector<QVariantList> lines;
        QVector<QVariantList> payments;
        // Three settled lines (Checkout 1) go on each of 1000 old bills. For example, i = 0..2 all
        // map to "900000" and i = 2999 maps to "900999". Each old bill gets one cash payment of
        // 28, taken when i % 3 == 0.
        for (int i = 0; i < 3000; ++i) {
            const QString old = QStringLiteral("9%1").arg(i / 3, 5, 10, QLatin1Char('0'));
            lines.append({old, QStringLiteral("0001"), 1, 1, QStringLiteral("D01"), 1});
            if (i % 3 == 0)
                payments.append({old, QStringLiteral("0001"), QStringLiteral("现金"), 28, 1});
        }
        // This adds 60 open lines (Checkout 0), ten per bill, on bills "80000"-"80005" at desks
        // "1000"-"1005". The many settled rows next to few open ones give the Checkout indexes
        // something to compete with.
        for (int i = 0; i < 60; ++i)
            lines.append({QStringLiteral("8%1").arg(i / 10, 4, 10, QLatin1Char('0')),
                          QStringLiteral("1%1").arg(i / 10, 3, 10, QLatin1Char('0')), 0, 1,
                          QStringLiteral("D01"), 1});
        db().insertRows(QStringLiteral("xsmx"),
                        {QStringLiteral("OddNumbers"), QStringLiteral("SerialNumber"),
                         QStringLiteral("Checkout"), QStringLiteral("IsOrder"),
                         QStringLiteral("ProductNo"), QStringLiteral("Number")},
                        lines);
        db().insertRows(QStringLiteral("fkd"),
                        {QStringLiteral("OddNumbers"), QStringLiteral("DeskNo"),
                         QStringLiteral("PaymentMethod"), QStringLiteral("PaymentMoney"),
                         QStringLiteral("Checkout")},
                        payments);
    }

    void TearDown() override
    {
        m_boxes.reset();
        GboolCheckoutOpen = false;
        DbTest::TearDown();
    }

    /** What the cashier does with the bill: the screen, a dish touched, the checkout in cash. */
    QStringList cashierRoad()
    {
        // The capture records every statement run while it lives. tracedStatements reads it before
        // it is destroyed at return.
        SqlTraceCapture capture;
        Database d = db();
        // This runs the bill screen's grid query just as the screen opens it.
        const PanelSelection shown = BillOrdering::billLines(desk, bill);
        Query grid(d);
        grid.setSql(shown.sql, shown.values);
        grid.open();
        ReadBillTotals(d, bill, desk);
        OrderRequest request;
        request.desk = desk;
        request.bill = bill;
        request.quantityText = QStringLiteral("1");
        request.serviceMark = QStringLiteral("正常");
        request.orderTime
            = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        // Touching dish D03 adds it to the bill. On refusal, the refusal text is printed.
        const OrderOutcome touched = BillOrdering::orderDish(d, request, QStringLiteral("D03"));
        EXPECT_TRUE(touched.ok()) << touched.refusal.toStdString();
        // The line counts and the check-out permission are read only so that their statements
        // enter the trace.
        BillOrdering::openLineCount(d, bill);
        BillOrdering::unsentLineCount(d, bill, desk);
        QString refusal;
        BillOrdering::mayCheckOut(d, bill, &refusal);

        // The form keeps a pointer to this record. It is declared before the form, so it outlives
        // the form.
        TLstvData record;
        record.strSerialNumber = desk;
        record.strDeskName = QStringLiteral("A1");
        record.strOddNumbers = bill;
        record.intFlag = 1;
        record.strStatus = QStringLiteral("占用");
        TfrmCheckOut form;
        form.FLstvDataCheckOut = &record;
        form.show();
        // Pressing 1, 0, 0 on the keypad enters 100 as the cash tendered.
        for (const QChar key : QStringLiteral("100"))
            form.keypadPress(QString(key));
        form.btnCheckout->click();
        // On failure, the texts of any message boxes shown are printed to explain why.
        EXPECT_TRUE(form.FboolCheckOutOk) << m_boxes->texts().join(' ').toStdString();
        return tracedStatements(capture.text());
    }

    std::unique_ptr<ScriptedMessageBoxes> m_boxes;
};

TEST_P(CashierRoadPlansTest, every_statement_reaches_the_bill_through_its_own_index)
{
    // As the till runs: it never gathers statistics, so only the indexes guide the engine.
    int checked = 0;
    // Only statements on xsmx or fkd that filter by OddNumbers=? are checked.
    for (const QString &sql : cashierRoad()) {
        if (!sql.contains(QLatin1String("OddNumbers=?"), Qt::CaseInsensitive)
            || !(sql.contains(QLatin1String("xsmx")) || sql.contains(QLatin1String("fkd"))))
            continue;
        const QString plan = planOf(db(), sql);
        // Neither Checkout index may appear in a plan for a statement that names the bill.
        EXPECT_FALSE(plan.contains(QLatin1String("ix_xsmx_checkout"))
                     || plan.contains(QLatin1String("ix_fkd_checkout")))
            << sql.toStdString() << "\n"
            << plan.toStdString();
        ++checked;
    }
    // At least ten checked statements are required, so an empty or truncated trace cannot pass.
    EXPECT_GE(checked, 10);
}

// There is one instance per engine from testEngines, each named by engineName.
INSTANTIATE_TEST_SUITE_P(Engines, CashierRoadPlansTest, ::testing::ValuesIn(testEngines()),
                         engineName);

} // namespace
