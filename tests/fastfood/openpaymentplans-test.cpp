// The rules that read or change a bill's open payments, on a till with a long history of settled
// payments and the evening's open payments on other bills: each of their statements reaches the
// payments through the bill's own index, never through an index on Checkout, which would walk
// every open payment of the restaurant.
#include "../checkout/memberpayfixture.h"
#include "../support/queryplan.h"
#include "../support/salelinerow.h"
#include "../support/sqltracecapture.h"

#include <frontdesk/checkout/checkoutsettlement.h>
#include <frontdesk/checkout/membercardpayment.h>
#include <frontdesk/checkout/paymententry.h>
#include <frontdesk/checkout/wholebilladjustments.h>
#include <frontdesk/fastfood/deliveries.h>
#include <frontdesk/members/memberbookings.h>

#include <functional>

namespace {

using namespace MoneyLiterals;

// The payment method every rule case pays with, and the one the SetUp rows carry.
const QString cash = QStringLiteral("现金");
const QString dineInBill = QStringLiteral("00011");
const QString otherDineInBill = QStringLiteral("00021");
const QString deliveryBill = QStringLiteral("00000031");
const QString machine = QStringLiteral("01");
// A fixed instant, so the card lookup, the settlements and the collection run at the same date and
// time on every run.
const QDateTime noon(QDate(2024, 5, 2), QTime(12, 0));

// Fills fkd with a long settled history and with open payments on other bills, so that a plan
// walking the Checkout index would have many open rows to pass before reaching the bill's own.
class OpenPaymentPlansTest : public MemberPayFixture
{
protected:
    void SetUp() override
    {
        MemberPayFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // 3000 settled payments (Checkout 1), one per bill; the odd number is "9" plus the index
        // padded to five digits, e.g. index 7 gives "900007".
        QVector<QVariantList> payments;
        for (int i = 0; i < 3000; ++i)
            payments.append({QStringLiteral("9%1").arg(i, 5, 10, QLatin1Char('0')),
                             QStringLiteral("0001"), cash, 28, 1, machine});
        // 60 open payments (Checkout 0), two per bill, because i/2 pairs the indexes: 0 and 1 both
        // give bill "80000" at desk "1000", and 59 gives "80029" at "1029". None of them matches
        // the bills the rule cases use.
        for (int i = 0; i < 60; ++i)
            payments.append({QStringLiteral("8%1").arg(i / 2, 4, 10, QLatin1Char('0')),
                             QStringLiteral("1%1").arg(i / 2, 3, 10, QLatin1Char('0')), cash, 10, 0,
                             machine});
        // The column list is in the same order as the values of each row built above.
        db().insertRows(QStringLiteral("fkd"),
                        {QStringLiteral("OddNumbers"), QStringLiteral("DeskNo"),
                         QStringLiteral("PaymentMethod"), QStringLiteral("PaymentMoney"),
                         QStringLiteral("Checkout"), QStringLiteral("MachineNo")},
                        payments);
        // The card the member-card case looks up.
        addCard(QStringLiteral("8001"));
    }
};

// The desk defaults to empty, which is how the fast-food bill is built.
CheckoutBill billOf(CheckoutKind kind, const QString &odd, const QString &desk = QString())
{
    CheckoutBill bill;
    bill.kind = kind;
    bill.oddNumbers = odd;
    bill.deskNo = desk;
    return bill;
}

// Turns off slip printing, so settling writes no slip.
SettlementSettings settings()
{
    SettlementSettings s;
    s.printSlip = false;
    s.cashierNo = QStringLiteral("0009");
    s.cashierName = QStringLiteral("张三");
    s.machineNo = machine;
    return s;
}

// A named rule run against the database; the name labels its failures through SCOPED_TRACE.
struct RuleCase
{
    const char *name;
    std::function<void(Database)> run;
};

// Each case must send at least one fkd statement filtered on both Checkout=0 and OddNumbers=?, or
// the test counts zero checked statements and fails.
const RuleCase ruleCases[] = {
    {"typed payments merged, listed, trimmed and deleted",
     [](Database db) {
         const CheckoutBill b = billOf(CheckoutKind::DineIn, otherDineInBill, "0002");
         PaymentEntry entry(b, {"0009", "张三", machine});
         // Two cash payments of 10 and 5 on one bill merge into a single row of 15, as the next
         // checks confirm.
         EXPECT_EQ(entry.addPayment(db, cash, "10"), QString());
         EXPECT_EQ(entry.addPayment(db, cash, "5"), QString());
         const QVector<PaymentRow> rows = entry.rows(db);
         ASSERT_EQ(rows.size(), 1);
         EXPECT_EQ(rows.first().amount, 15_yuan);
         // A fast-food entry on the same odd number, created only so that its row listing is
         // traced too; its result is not used.
         PaymentEntry(billOf(CheckoutKind::FastFood, otherDineInBill)).rows(db);
         entry.trimMemberPayments(db, 1_yuan);
         EXPECT_EQ(entry.deletePayment(db, rows.first().zj), QString());
         entry.dropProvisional(db);
     }},
    {"card payment, its booking and the dine-in settlement",
     [](Database db) {
         TTransferInfoService client;
         const CheckoutBill b = billOf(CheckoutKind::DineIn, dineInBill, "0001");
         MemberCardPayment card(client, b);
         ASSERT_TRUE(card.lookUpCard(QStringLiteral("8001"), noon.date()).accepted());
         card.confirmPayment(db, QStringLiteral("0"), Money());
         CheckoutSettlement s(b, settings());
         s.setMemberBookings(MemberBookingStepsFor(client));
         const SettlementResult r = s.settle(cash, QString(), {}, noon);
         EXPECT_TRUE(r.settled()) << r.refusal.toStdString();
     }},
    {"whole-bill discount",
     [](Database db) {
         WholeBillRights rights;
         rights.discount = true;
         rights.lowestFactor = 0.5;
         const WholeBillResult r
             = WholeBillAdjustments(billOf(CheckoutKind::DineIn, otherDineInBill, "0002"), rights)
                   .discount(db, QStringLiteral("90"));
         EXPECT_TRUE(r.refusal.isEmpty()) << r.refusal.toStdString();
     }},
    {"fast-food settlement",
     [](Database db) {
         const CheckoutBill b = billOf(CheckoutKind::FastFood, otherDineInBill);
         const SettlementResult r = CheckoutSettlement(b, settings()).settle(cash, "100", {}, noon);
         EXPECT_TRUE(r.settled()) << r.refusal.toStdString();
     }},
    {"delivery collected",
     [](Database db) {
         // Before anything can be collected, the delivery needs a sent sale line on this machine
         // and an sc row that is not yet collected.
         SaleLineRow(deliveryBill).dish("D01").set("MachineNo", machine).sent().insert(db);
         db.exec(QStringLiteral("insert into sc (OddNumbers, MachineNo, PaymentStatus) "
                                "values (?, ?, ?)"),
                 {deliveryBill, machine, DeliveryText::notCollected});
         DeliverySettings s;
         s.machineNo = machine;
         EXPECT_EQ(Deliveries::addPayment(db, deliveryBill, machine, cash, "5", s), QString());
         Deliveries::summary(db, deliveryBill, machine);
         // The payments are dropped and then added again, so both the delete and a fresh insert
         // are traced before the collection.
         Deliveries::dropPayments(db, deliveryBill, machine);
         EXPECT_EQ(Deliveries::addPayment(db, deliveryBill, machine, cash, "5", s), QString());
         const CollectResult r = Deliveries::collect(db, deliveryBill, s, noon);
         EXPECT_TRUE(r.refusal.isEmpty()) << r.refusal.toStdString();
     }},
};

TEST_P(OpenPaymentPlansTest, every_statement_on_a_bills_open_payments_uses_the_bills_own_index)
{
    for (const RuleCase &rule : ruleCases) {
        SCOPED_TRACE(rule.name);
        QString trace;
        {
            SqlTraceCapture capture;
            rule.run(db());
            trace = capture.text();
        }
        int checked = 0;
        for (const QString &sql : tracedStatements(trace)) {
            // The filter matches plain substrings: the predicates must appear as written, with no
            // spaces around "=", though letter case may differ.
            if (!sql.contains(QLatin1String("fkd"))
                || !sql.contains(QLatin1String("Checkout=0"), Qt::CaseInsensitive)
                || !sql.contains(QLatin1String("OddNumbers=?"), Qt::CaseInsensitive))
                continue;
            // Asks the engine for the statement's query plan.
            const QString plan = planOf(db(), sql);
            EXPECT_FALSE(plan.contains(QLatin1String("ix_fkd_checkout")))
                << sql.toStdString() << "\n"
                << plan.toStdString();
            ++checked;
        }
        // Every rule must reach the payments at least once, so a case whose statements change
        // shape cannot pass unchecked.
        EXPECT_GE(checked, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, OpenPaymentPlansTest, ::testing::ValuesIn(testEngines()),
                         engineName);

} // namespace
