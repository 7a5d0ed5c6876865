// Signing a bill to a credit customer: what is left to pay becomes the customer's debt row in
// the settlement's own transaction.
#include "../support/salelinerow.h"
#include "../support/scriptedmessageboxes.h"
#include "../support/testdatabase.h"
#include "takeawayscreendouble.h"

#include <frontdesk/checkout/checkoutsettlement.h>
#include <frontdesk/checkout/forms/kcjzfrm.h>
#include <frontdesk/checkout/forms/signingpage.h>

#include <common/GlobalVal.h>

#include <QDate>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <memory>
#include <stdexcept>

using namespace MoneyLiterals;

namespace {

// Payment method passed to every settle call in this file; it is also the first field of the cash
// rows the tests expect.
const QString cash = QStringLiteral("现金");
// The dine-in bill: the desk row in SetUp and both dine-in sale lines carry this number, and
// bill() picks it for DineIn.
const QString dineInBill = QStringLiteral("00011");
const QString desk = QStringLiteral("0001");
// The fast-food bill, whose single line has no desk.
const QString fastBill = QStringLiteral("00000013");

// Each test starts with two bills. The dine-in bill has two sent lines of 20 (40 to collect) on an
// occupied desk, and the fast-food bill has one line of 2 × 28 = 56. The suite runs once per
// engine from testEngines().
class SigningTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // Stops before inserting anything once the base fixture has skipped or failed.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Called before any widget is made, which the page test does.
        ensureTestApplication();
        // These are process-wide globals, so every test sets them again instead of relying on
        // values left by another suite.
        GintXtcsAccurate = 2;
        GintXtcsCalculationMethod = 0;
        GstrMachineNo = QStringLiteral("001");
        GstrCashierNo = QStringLiteral("0009");
        GstrCashierName = QStringLiteral("张三");
        // Ties the desk to the dine-in bill as occupied, with a start time of today at 11:00.
        db().exec(QStringLiteral("insert into zzgl (SerialNumber, DeskName, Flag, Status, "
                                 "OddNumbers, GuestNumber, StartTime, WaterNo, Conflict) values "
                                 "(?, 'A1', 1, '占用', ?, 2, ?, 1, 0)"),
                  {desk, dineInBill, today() + QStringLiteral(" 11:00:00")});
        // Two lines at 20 give 40. With 15 paid in cash, 25 is left to sign.
        for (const char *dish : {"D01", "D02"})
            SaleLineRow(dineInBill)
                .desk(desk)
                .dish(QString::fromLatin1(dish))
                .priced(20_yuan)
                .sent()
                .insert(db());
        // Nothing is typed for this bill, so the whole 56 is signed. WaterNo 3 and bz9 "00007"
        // match GintFastBillWaterNo and the serial that the page test types.
        SaleLineRow(fastBill)
            .dish(QStringLiteral("D01"))
            .priced(28_yuan, 2)
            .set(QStringLiteral("WaterNo"), 3)
            .set(QStringLiteral("MachineNo"), QStringLiteral("001"))
            .set(QStringLiteral("Remarks"), QStringLiteral("快餐外卖"))
            .set(QStringLiteral("StartTime"), today() + QStringLiteral(" 11:00:00"))
            .set(QStringLiteral("bz9"), QStringLiteral("00007"))
            .insert(db());
    }

    // Today's date as yyyy-MM-dd, joined with a time to fill StartTime columns.
    static QString today() { return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")); }

    static CheckoutBill bill(CheckoutKind kind)
    {
        CheckoutBill b;
        b.kind = kind;
        // A fast-food bill gets the fast bill number and an empty desk number.
        b.oddNumbers = kind == CheckoutKind::DineIn ? dineInBill : fastBill;
        b.deskNo = kind == CheckoutKind::DineIn ? desk : QString();
        return b;
    }

    static SettlementSettings settings()
    {
        SettlementSettings s;
        // Slip printing is off, so settling queues no print job.
        s.printSlip = false;
        s.cashierNo = QStringLiteral("0009");
        s.cashierName = QStringLiteral("张三");
        s.machineNo = QStringLiteral("001");
        return s;
    }

    // Reads each payment row of a bill in zj order as "method|money|checkout|customer|remarks".
    // Money is formatted through Money, so 15 reads "15" whatever numeric type the engine returns.
    QStringList payments(const QString &odd)
    {
        QStringList rows;
        DbRows q = db().rows(QStringLiteral("select PaymentMethod, PaymentMoney, Checkout, "
                                            "Customer, Remarks from fkd where OddNumbers=? "
                                            "order by zj"),
                             {odd});
        while (q.next())
            rows << QStringList {q.value(0).toString(), Money::fromVariant(q.value(1)).toString(),
                                 q.value(2).toString(), q.value(3).toString(),
                                 q.value(4).toString()}
                        .join(QLatin1Char('|'));
        return rows;
    }
};

TEST_P(SigningTest, what_is_left_becomes_the_customers_debt_on_both_checkouts)
{
    struct Case
    {
        CheckoutKind kind;
        QString paid; // typed before signing
        // Empty when the settlement went through.
        QString refusal;
        QStringList rows;
    };
    // Dine-in: 40 less 15 in cash leaves 25 as a debt row, and both rows are marked checked out.
    // Fast food: no amount typed, so the whole 56 becomes the debt and carries the bill's remark.
    const Case cases[] = {
        {CheckoutKind::DineIn,
         QStringLiteral("15"),
         {},
         {QStringLiteral("现金|15|1||"), QStringLiteral("欠款|25|1|王'先生|")}},
        {CheckoutKind::FastFood, QString(), {}, {QStringLiteral("欠款|56|1|王'先生|快餐外卖")}},
    };
    for (const Case &c : cases) {
        CheckoutSettlement s(bill(c.kind), settings());
        // The name has spaces around it and a quote inside. The expected rows show it stored
        // trimmed, with the quote kept as text.
        s.setSigning(QStringLiteral(" 王'先生 "));
        const SettlementResult r = s.settle(cash, c.paid);
        EXPECT_EQ(r.refusal, c.refusal);
        EXPECT_EQ(payments(bill(c.kind).oddNumbers), c.rows);
    }
}

// The 40 typed covers the 40 due, so signing is refused with paidEnough.
TEST_P(SigningTest, a_bill_paid_already_is_not_signed)
{
    CheckoutSettlement s(bill(CheckoutKind::DineIn), settings());
    s.setSigning(QStringLiteral("王先生"));
    const SettlementResult r = s.settle(cash, QStringLiteral("40"));
    EXPECT_EQ(r.refusal, SettlementText::paidEnough);
    // The typed payment stays for the cashier; no debt, nothing settled.
    EXPECT_EQ(payments(dineInBill), QStringList {QStringLiteral("现金|40|0||")});
}

// Throwing at the "lines" step shows that the debt row is not left behind when a later step fails.
TEST_P(SigningTest, a_settlement_that_fails_leaves_no_debt_behind)
{
    CheckoutSettlement s(bill(CheckoutKind::FastFood), settings());
    s.setSigning(QStringLiteral("王先生"));
    s.setStepObserver([](const char *step) {
        if (QByteArray(step) == "lines")
            throw std::runtime_error("the till went down");
    });
    // The exception passes through settle instead of becoming a refusal.
    EXPECT_THROW(s.settle(cash, QString()), std::runtime_error);
    EXPECT_TRUE(payments(fastBill).isEmpty());
}

TEST_P(SigningTest, the_fast_food_page_checks_right_and_customer_then_settles)
{
    // Records the texts of the message boxes the form shows, in order.
    ScriptedMessageBoxes boxes;
    TakeAwayScreenDouble screen;
    Tkcjzfom form;
    form.txtjzdh->setText(fastBill);
    form.txtrls->setText(QStringLiteral("00007"));
    // Points the form at the screen double, so the form's updates after settling land on real
    // labels.
    form.FfrmTakeAway = &screen;
    form.FboolIsTakeAway = true;
    // These globals point the fast-food state at the same bill and water number as the sale line.
    GstrFastBillOddNumbers = fastBill;
    GintFastBillWaterNo = 3;
    GintJzddy = 1;
    form.show();
    // Switches to tab index 3 before pressing the signing page's button.
    form.pcjz->setCurrentIndex(3);
    // With GintSkySigning at 0 the first press is refused with noRight. At 1 with no customer
    // typed, the second press asks for a customer. Neither press writes a payment.
    GintSkySigning = 0;
    form.TabSheet4->bqdqr->click();
    GintSkySigning = 1;
    form.TabSheet4->bqdqr->click();
    EXPECT_EQ(boxes.texts(), (QStringList {SigningText::noRight, SigningText::chooseCustomer}));
    boxes.clear();
    // With a customer typed, the press asks for confirmation, settles 56 as that customer's debt,
    // and hides the form.
    form.TabSheet4->edqdkh->setText(QStringLiteral("李女士"));
    form.TabSheet4->bqdqr->click();
    EXPECT_EQ(boxes.texts(), QStringList {SettlementText::confirm});
    EXPECT_EQ(payments(fastBill), QStringList {QStringLiteral("欠款|56|1|李女士|快餐外卖")});
    EXPECT_FALSE(form.isVisible());
}

// Runs every SigningTest once per engine, named by engineName.
INSTANTIATE_TEST_SUITE_P(Engines, SigningTest, ::testing::ValuesIn(testEngines()), engineName);

} // namespace
