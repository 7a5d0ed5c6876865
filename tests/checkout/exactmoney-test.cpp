// Amounts that binary floating point gets wrong, ordered, adjusted and settled through the
// till's own rules on both engines: every engine must give the same, exact answer.
#include "memberpayfixture.h"

#include <frontdesk/checkout/checkoutsettlement.h>
#include <frontdesk/checkout/lineadjustments.h>
#include <frontdesk/checkout/membercardpayment.h>
#include <frontdesk/checkout/paymententry.h>
#include <frontdesk/tables/salelines.h>

namespace {

using namespace MoneyLiterals;

const QString cash = QStringLiteral("现金");
const QString wechat = QStringLiteral("微信");

// Each case opens a dine-in bill on its own desk, so its totals and payment rows are read apart
// from the others.
class ExactMoneyTest : public MemberPayFixture
{
protected:
    // A dine-in bill of its own on a desk of its own.
    CheckoutBill openBill(const QString &odd, const QString &desk)
    {
        // Marks the desk occupied by the bill, so billOf can build a dine-in bill for that desk.
        db().exec(QStringLiteral("insert into zzgl (SerialNumber, DeskName, Flag, Status, "
                                 "OddNumbers, GuestNumber, StartTime, WaterNo, Conflict) values "
                                 "(?, ?, 1, '占用', ?, 2, '2024-05-02 11:00:00', 1, 0)"),
                  {desk, desk, odd});
        return billOf(CheckoutKind::DineIn, odd, desk);
    }

    // Appended by the sale-line writer, as the bill screen orders a dish.
    qint64 order(const CheckoutBill &bill, Money price, double number,
                 const QString &productNo = QStringLiteral("D01"))
    {
        SaleLine line;
        line.OddNumbers = bill.oddNumbers;
        line.SerialNumber = bill.deskNo;
        line.ProductNo = productNo;
        line.ProductName = productNo;
        line.Flag = SaleLineText::ordered;
        line.PriceMode = SaleLineText::listPrice;
        line.IsDiscount = QStringLiteral("是");
        line.IntegralMulti = 1;
        // The line's money comes from LineMoney::newLine as the bill screen does, so 8.80 x 3 is
        // stored as exactly 26.4.
        line.setMoney(LineMoney::newLine(price, number));
        return AppendSaleLine(db(), line);
    }

    Money column(qint64 zj, const char *name)
    {
        return Money::fromVariant(db().scalar(
            QStringLiteral("select %1 from xsmx where zj=?").arg(QLatin1String(name)), {zj}));
    }

    SettlementResult settle(const CheckoutBill &bill,
                            const QVector<std::pair<QString, QString>> &payments)
    {
        // Every typed payment must be accepted with an empty error. Settlement then uses the last
        // method, or cash when none was typed, at a fixed noon time.
        PaymentEntry entry(bill,
                           {QStringLiteral("0009"), QStringLiteral("张三"), QStringLiteral("01")});
        for (const auto &[method, typed] : payments)
            EXPECT_EQ(entry.addPayment(db(), method, typed), QString());
        SettlementSettings settings;
        settings.printSlip = false;
        settings.cashierNo = QStringLiteral("0009");
        settings.machineNo = QStringLiteral("01");
        return CheckoutSettlement(bill, settings)
            .settle(payments.isEmpty() ? cash : payments.last().first, QString(), {},
                    QDateTime(QDate(2024, 5, 2), QTime(12, 0)));
    }

    // The bill's payment rows as "method amount flag".
    QStringList paymentRows(const CheckoutBill &bill)
    {
        QStringList out;
        db().select(QStringLiteral("select PaymentMethod, PaymentMoney, Flag from fkd where "
                                   "OddNumbers=? order by zj"),
                    {bill.oddNumbers}, [&out](QSqlQuery &q) {
                        while (q.next())
                            out << q.value(0).toString() + QLatin1Char(' ')
                                    + Money::fromVariant(q.value(1)).toString() + QLatin1Char(' ')
                                    + q.value(2).toString();
                    });
        return out;
    }

    TTransferInfoService m_client;
};

TEST_P(ExactMoneyTest, a_reduction_of_a_lines_whole_amount_is_refused)
{
    const CheckoutBill bill = openBill(QStringLiteral("09011"), QStringLiteral("0901"));
    for (const auto &[price, whole] : {std::pair {8.80_yuan, 26.4_yuan}, {16.80_yuan, 50.4_yuan}}) {
        SCOPED_TRACE(price.toString().toStdString());
        const qint64 zj = order(bill, price, 3);
        EXPECT_EQ(column(zj, "Money"), whole);
        EXPECT_EQ(column(zj, "PaidIn"), whole);
        // Reducing by the whole 26.4 is refused; one cent less is accepted and leaves exactly 0.01
        // to pay.
        LineAdjustments line(db(), zj, {true, true, true});
        Money amount;
        EXPECT_EQ(line.checkReduction(QString(), whole.toString(), &amount),
                  LineAdjustText::reductionTooLarge);
        EXPECT_EQ(line.checkReduction(QString(), (whole - 0.01_yuan).toString(), &amount),
                  QString());
        EXPECT_EQ(line.reduce(amount), QString());
        EXPECT_EQ(column(zj, "PaidIn"), 0.01_yuan);
    }
}

TEST_P(ExactMoneyTest, bill_totals_round_by_each_mode_of_the_till)
{
    struct Case
    {
        Money price;
        int accurate; // decimals
        Money byMode[3]; // half away, away from zero, truncate
    };
    // 8.2 at zero decimals separates the modes: half away gives 8, away from zero 9, truncate 8.
    // The other prices already fit their decimals, so every mode returns them unchanged.
    const Case cases[] = {
        {1.1_yuan, 2, {1.1_yuan, 1.1_yuan, 1.1_yuan}},
        {0.29_yuan, 2, {0.29_yuan, 0.29_yuan, 0.29_yuan}},
        {8.2_yuan, 2, {8.2_yuan, 8.2_yuan, 8.2_yuan}},
        {8.2_yuan, 0, {8_yuan, 9_yuan, 8_yuan}},
        {1.1_yuan, 1, {1.1_yuan, 1.1_yuan, 1.1_yuan}},
    };
    int n = 0;
    for (const Case &c : cases) {
        ++n;
        const CheckoutBill bill
            = openBill(QStringLiteral("0902%1").arg(n), QStringLiteral("092%1").arg(n));
        order(bill, c.price, 1);
        for (int mode = 0; mode < 3; ++mode) {
            SCOPED_TRACE(c.price.toString().toStdString() + " mode " + std::to_string(mode));
            // The same single line is totalled under each decimal setting and mode, with no
            // re-ordering between reads.
            GintXtcsAccurate = c.accurate;
            GintXtcsCalculationMethod = mode;
            EXPECT_EQ(ReadCheckoutTotals(db(), bill.oddNumbers, bill.deskNo).toCollect,
                      c.byMode[mode]);
        }
    }
}

TEST_P(ExactMoneyTest, payments_settle_without_a_stray_change_row)
{
    struct Case
    {
        const char *name;
        Money price;
        QVector<std::pair<QString, QString>> typed;
        QStringList rows;
    };
    // 0.1 and 0.2 meet 0.3 exactly, so no change row appears; 87.505 typed is taken as 87.51 and
    // books a change row of -0.01.
    const QList<Case> cases = {
        {"0.1 and 0.2 pay 0.3",
         0.3_yuan,
         {{cash, "0.1"}, {wechat, "0.2"}},
         {"现金 0.1 付款", "微信 0.2 付款"}},
        {"87.505 is 87.51 against 87.5",
         87.5_yuan,
         {{cash, "87.505"}},
         {"现金 87.51 付款", "现金 -0.01 找零"}},
        {"100 on 99.99 gives a cent back",
         99.99_yuan,
         {{cash, "100"}},
         {"现金 100 付款", "现金 -0.01 找零"}},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ++n;
        const CheckoutBill bill
            = openBill(QStringLiteral("0903%1").arg(n), QStringLiteral("093%1").arg(n));
        order(bill, c.price, 1);
        const SettlementResult r = settle(bill, c.typed);
        ASSERT_TRUE(r.settled()) << r.refusal.toStdString();
        EXPECT_EQ(paymentRows(bill), c.rows);
    }
}

TEST_P(ExactMoneyTest, a_half_cent_over_fifty_lines_is_booked_on_one_line)
{
    const CheckoutBill bill = openBill(QStringLiteral("09041"), QStringLiteral("0941"));
    for (int i = 0; i < 50; ++i)
        order(bill, 1.2345_yuan, 1, QStringLiteral("L%1").arg(i));
    // 61.725 to collect shows as 61.73.
    EXPECT_EQ(ReadCheckoutTotals(db(), bill.oddNumbers, bill.deskNo).toCollect, 61.73_yuan);
    const SettlementResult r = settle(bill, {{cash, "61.73"}});
    ASSERT_TRUE(r.settled()) << r.refusal.toStdString();
    // The half cent between 61.725 owed and 61.73 paid is reported as -0.005. No change row is
    // written, and the lines' PaidIn sum to 61.73.
    EXPECT_EQ(r.rounding.diff, -0.005_yuan);
    EXPECT_EQ(paymentRows(bill), QStringList {"现金 61.73 付款"});
    EXPECT_EQ(
        Money::fromVariant(db().scalar(
            QStringLiteral("select sum(PaidIn) from xsmx where OddNumbers=?"), {bill.oddNumbers})),
        61.73_yuan);
}

TEST_P(ExactMoneyTest, a_member_discount_of_88_percent_rounds_each_line_to_the_cent)
{
    // E1 gives a 0.88 discount rate, with no member price, stored value or points.
    addCard(QStringLiteral("E1"),
            {{VipPrice, "否"}, {DiscountRate, "0.88"}, {ValueCard, "否"}, {CreditsCard, "否"}});
    const CheckoutBill bill = openBill(QStringLiteral("09051"), QStringLiteral("0951"));
    const qint64 zj = order(bill, 19.99_yuan, 7);
    // 19.99 x 7 = 139.93.
    EXPECT_EQ(column(zj, "Money"), 139.93_yuan);

    MemberCardPayment payment(m_client, bill);
    ASSERT_TRUE(payment.lookUpCard(QStringLiteral("E1"), QDate(2024, 5, 2)).accepted());
    const MemberPaymentResult result = payment.confirmPayment(db(), QStringLiteral("0"), Money());
    ASSERT_TRUE(result.paid()) << result.refusal.toStdString();
    // 139.93 x 0.88 = 123.1384: 123.14 to pay and 16.79 taken off.
    EXPECT_EQ(column(zj, "PaidIn"), 123.14_yuan);
    // The discount is the line amount less the rounded pay: 139.93 - 123.14 = 16.79.
    EXPECT_EQ(column(zj, "DiscountMoney"), 16.79_yuan);
    EXPECT_EQ(result.totals.toCollect, 123.14_yuan);
}

INSTANTIATE_TEST_SUITE_P(Engines, ExactMoneyTest, ::testing::ValuesIn(testEngines()), engineName);

} // namespace
