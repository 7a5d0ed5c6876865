// Backing out of a checkout ("暂不结账"): every line the checkout changed goes back to what it
// was before the checkout, line by line, and no other line is touched.
#include "../support/salelinerow.h"
#include "memberpayfixture.h"

#include <frontdesk/checkout/membercardpayment.h>
#include <frontdesk/checkout/paymententry.h>
#include <frontdesk/checkout/wholebilladjustments.h>
#include <frontdesk/tables/lineservices.h>

#include <common/adjustmentcodes.h>

namespace {

using namespace MoneyLiterals;

// A fixed date is passed to every card lookup, so card checks do not depend on the clock.
const QDate today(2024, 5, 2);
const QString bill = QStringLiteral("00011");

// This gives the label used in SCOPED_TRACE to tell the two checkout kinds apart.
std::string kindName(CheckoutKind kind)
{
    return kind == CheckoutKind::DineIn ? "dine-in" : "fast food";
}

class CheckoutCancelTest : public MemberPayFixture
{
protected:
    void SetUp() override
    {
        // The card is added once per test. reseed does not clear the card's table, so the card
        // stays valid across every reseed.
        MemberPayFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // A card: member prices, a fixed 90 %, 500 on it.
        addCard(QStringLiteral("C1"));
    }

    // This clears each table that a checkout writes to and seeds again, so every case of a loop
    // starts from the same bill.
    void reseed()
    {
        for (const char *table : {"xsmx", "fkd", "zzgl", "sp", "jztz", "hyjz"})
            db().exec(QStringLiteral("delete from %1").arg(table));
        m_database->seed(QStringLiteral("memberpay.sql"));
        // A line of the desk at its own 85 %, not discountable by the bill.
        SaleLineRow(bill)
            .desk(QStringLiteral("0001"))
            .dish(QStringLiteral("D02"), QStringLiteral("拍黄瓜"))
            .priced(12_yuan, 1, 85)
            .set(QStringLiteral("IsDiscount"), QStringLiteral("否"))
            .insert(db());
    }

    // The rights allow both discount and reduction, down to a factor of 0.5 and up to a reduction
    // of 50. Every adjustment given in these tests stays within them.
    static WholeBillAdjustments rules(CheckoutKind kind, const QString &odd = bill,
                                      const QString &desk = QStringLiteral("0001"))
    {
        WholeBillRights r;
        r.discount = r.reduction = true;
        r.lowestFactor = 0.5;
        r.highestReduction = 50_yuan;
        return WholeBillAdjustments(billOf(kind, odd, desk), r);
    }

    // Every column of every line of the bill, a line a text.
    QStringList lines() { return rows(QStringLiteral("select * from xsmx order by zj")); }

    // "discount" selects discount, and any other word selects reduce. A fatal assertion here
    // returns only from this helper, not from the calling test.
    void give(CheckoutKind kind, const char *what, const char *typed, const QString &odd = bill,
              const QString &desk = QStringLiteral("0001"))
    {
        WholeBillAdjustments r = rules(kind, odd, desk);
        const QString t = QString::fromLatin1(typed);
        const WholeBillResult result
            = qstrcmp(what, "discount") == 0 ? r.discount(db(), t) : r.reduce(db(), t);
        ASSERT_TRUE(result.given()) << what << " " << typed << ": " << result.refusal.toStdString();
    }

    // The card is confirmed with "0" and an empty amount. The new payment's key is taken as the
    // largest zj in fkd.
    qint64 payByCard(CheckoutKind kind, const QString &cardNo = QStringLiteral("C1"),
                     const QString &odd = bill, const QString &desk = QStringLiteral("0001"))
    {
        MemberCardPayment payment(m_client, billOf(kind, odd, desk));
        EXPECT_TRUE(payment.lookUpCard(cardNo, today).accepted());
        const MemberPaymentResult r = payment.confirmPayment(db(), QStringLiteral("0"), Money());
        EXPECT_TRUE(r.paid()) << r.refusal.toStdString();
        return scalar(QStringLiteral("select max(zj) from fkd")).toLongLong();
    }

    // This returns the smallest key among that product's lines on the bill.
    qint64 lineOf(const QString &product)
    {
        return scalar(QStringLiteral("select min(zj) from xsmx where OddNumbers=? and ProductNo=?"),
                      {bill, product})
            .toLongLong();
    }

    // This counts the adjustment journal rows. A full cancel is expected to leave none.
    int journalRows() { return scalar(QStringLiteral("select count(*) from jztz")).toInt(); }

    TTransferInfoService m_client;
};

TEST_P(CheckoutCancelTest, every_adjustment_goes_back_exactly_and_only_where_it_went)
{
    struct Case
    {
        const char *name;
        std::function<void(CheckoutKind)> checkout;
    };
    // Two discounts of 90 compound to a factor of 0.81. The last case mixes reductions and
    // discounts before and after a card payment.
    const QList<Case> cases {
        {"two discounts",
         [this](CheckoutKind k) {
             give(k, "discount", "90");
             give(k, "discount", "90");
         }},
        {"reductions",
         [this](CheckoutKind k) {
             give(k, "reduce", "3.33");
             give(k, "reduce", "1.01");
         }},
        {"a card with member prices and its discount", [this](CheckoutKind k) { payByCard(k); }},
        {"everything in turn",
         [this](CheckoutKind k) {
             give(k, "reduce", "2.5");
             give(k, "discount", "95");
             payByCard(k);
             give(k, "discount", "88");
             give(k, "reduce", "0.7");
         }},
    };
    for (const CheckoutKind kind : {CheckoutKind::DineIn, CheckoutKind::FastFood}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(kindName(kind) + " " + c.name);
            // Reseeding before each case makes before the untouched bill for that case.
            reseed();
            const QStringList before = lines();
            c.checkout(kind);
            // The checkout must change something, otherwise equality after the cancel would prove
            // nothing.
            ASSERT_NE(lines(), before);

            // Without the second argument, the cancel removes discounts as well as everything
            // else.
            const CancelResult r = rules(kind).cancel(db());

            // After the cancel, no card may stay charged, the lines must match the snapshot
            // exactly, and no payment or journal row may remain. The desk's current discount and
            // reduction in zzgl must be back to 1.0 and 0.
            EXPECT_FALSE(r.cardsCharged);
            EXPECT_EQ(lines(), before);
            EXPECT_EQ(payments(), QStringList());
            EXPECT_EQ(journalRows(), 0);
            EXPECT_DOUBLE_EQ(r.discountFactor, 1.0);
            EXPECT_EQ(r.reductions, 0_yuan);
            EXPECT_DOUBLE_EQ(
                scalar(QStringLiteral("select CurDiscounted from zzgl where SerialNumber='0001'"))
                    .toDouble(),
                1.0);
            EXPECT_EQ(Money::fromVariant(scalar(QStringLiteral(
                          "select CurDiscountYHed from zzgl where SerialNumber='0001'"))),
                      0_yuan);
        }
    }
}

TEST_P(CheckoutCancelTest, a_card_that_left_nothing_to_pay_is_taken_back_too)
{
    // A fixed discount of 0 on desk 0002's bill of 56 + 8.
    addCard(QStringLiteral("C0"), {{VipPrice, "否"}, {DiscountRate, "0"}});
    const QString odd = QStringLiteral("00021");
    const QString desk = QStringLiteral("0002");
    for (const CheckoutKind kind : {CheckoutKind::DineIn, CheckoutKind::FastFood}) {
        SCOPED_TRACE(kindName(kind));
        reseed();
        const QStringList before = lines();
        give(kind, "reduce", "1", odd, desk);
        payByCard(kind, QStringLiteral("C0"), odd, desk);
        // Nothing is left to collect, so the card took everything. The cancel must still take it
        // back.
        ASSERT_EQ(ReadCheckoutTotals(db(), odd).toCollect, 0_yuan);
        rules(kind, odd, desk).cancel(db());
        EXPECT_EQ(lines(), before);
    }
}

TEST_P(CheckoutCancelTest, a_line_changed_since_loses_only_what_the_checkout_gave)
{
    for (const CheckoutKind kind : {CheckoutKind::DineIn, CheckoutKind::FastFood}) {
        SCOPED_TRACE(kindName(kind));
        reseed();
        const QStringList before = lines();
        // The soup line's key is captured before the checkout, so the line can be found again
        // after plusOne changes it.
        const qint64 soup = lineOf(QStringLiteral("D05"));
        give(kind, "discount", "90");
        give(kind, "reduce", "4");
        // The checkout was closed; the bill screen adds a second soup to the discounted line.
        ASSERT_TRUE(LineServices::plusOne(db(), bill, soup).ok());

        rules(kind).cancel(db());

        // Two soups at 6, nothing taken off, as if the checkout had never been.
        const Line two = line(QStringLiteral("D05"));
        EXPECT_EQ(two.Money, 12_yuan);
        EXPECT_EQ(two.DiscountRate, 100);
        EXPECT_EQ(two.DiscountMoney, 0_yuan);
        EXPECT_EQ(two.DiscountYHMoney, 0_yuan);
        EXPECT_EQ(two.AfterDiscountPrice, 6_yuan);
        EXPECT_EQ(two.PaidIn, 12_yuan);
        const QStringList after = lines();
        ASSERT_EQ(after.size(), before.size());
        // Lines are rendered as text beginning with their key and '|'. With soup = 7, "7|..." is
        // skipped, while "17|..." is still compared.
        for (int i = 0; i < before.size(); ++i) {
            if (before[i].startsWith(QString::number(soup) + QLatin1Char('|')))
                continue;
            EXPECT_EQ(after[i], before[i]);
        }
        // The journal must also be empty even though the line changed after the checkout.
        EXPECT_EQ(journalRows(), 0);
    }
}

TEST_P(CheckoutCancelTest, nothing_is_taken_back_while_a_card_payment_stays_charged)
{
    reseed();
    give(CheckoutKind::DineIn, "discount", "90");
    // The hyjz row inserted below is keyed to this payment.
    const qint64 card = payByCard(CheckoutKind::DineIn);
    // The cloud took the card's money, and giving it back failed.
    db().exec(QStringLiteral("insert into hyjz (PaymentZj, OddNumbers, MemberNo, MemberCardNo, "
                             "PaymentMethod, Operate, PaymentMoney, State, Settled, MachineNo) "
                             "values (?, ?, 'MC1', 'C1', '会员卡(金卡)', '消费', 80, 1, 0, '01')"),
              {card, bill});
    const QStringList adjusted = lines();
    const QStringList paid = payments();

    // While a card payment is recorded as charged, the cancel reports it and changes nothing: the
    // lines, payments and journal all keep their checkout state.
    const CancelResult r = rules(CheckoutKind::DineIn).cancel(db());

    EXPECT_TRUE(r.cardsCharged);
    EXPECT_EQ(lines(), adjusted);
    EXPECT_EQ(payments(), paid);
    EXPECT_GT(journalRows(), 0);
}

TEST_P(CheckoutCancelTest, the_discounts_may_stay_while_the_rest_goes)
{
    reseed();
    const QStringList before = lines();
    const CheckoutKind kind = CheckoutKind::FastFood;
    give(kind, "discount", "90");
    const QStringList discountedOnce = lines();
    give(kind, "discount", "90");
    give(kind, "reduce", "2");
    payByCard(kind);

    // Passing true keeps the discounts. Two 90s compound to 0.9 × 0.9 = 0.81, so D01's rate stays
    // at 81. The reduction, its journal entry and the card payment all go.
    CancelResult r = rules(kind).cancel(db(), true);
    EXPECT_DOUBLE_EQ(r.discountFactor, 0.81);
    EXPECT_EQ(r.reductions, 0_yuan);
    EXPECT_TRUE(rules(kind).journal().has(db(), AdjustmentCodes::kDiscount));
    EXPECT_FALSE(rules(kind).journal().has(db(), AdjustmentCodes::kReduction));
    EXPECT_EQ(line(QStringLiteral("D01")).DiscountRate, 81);
    EXPECT_EQ(line(QStringLiteral("D01")).PriceMode, QStringLiteral("售价"));
    EXPECT_EQ(payments(), QStringList());

    // Asked again, every discount of the bill goes, not only the last.
    r = rules(kind).cancel(db());
    EXPECT_DOUBLE_EQ(r.discountFactor, 1.0);
    EXPECT_EQ(lines(), before);
    EXPECT_NE(lines(), discountedOnce);
}

TEST_P(CheckoutCancelTest, backing_out_needs_neither_rights_nor_room_in_the_limits)
{
    for (const CheckoutKind kind : {CheckoutKind::DineIn, CheckoutKind::FastFood}) {
        SCOPED_TRACE(kindName(kind));
        reseed();
        const QStringList before = lines();
        // A reduction of 40 and a discount of 60 stay inside the rights of 50 and 0.5 that rules
        // grants.
        give(kind, "reduce", "40");
        give(kind, "discount", "60");
        // Another cashier, without the rights and with no room left, backs out.
        WholeBillAdjustments noRights(billOf(kind), WholeBillRights());

        const CancelResult r = noRights.cancel(db());

        EXPECT_FALSE(r.cardsCharged);
        EXPECT_EQ(lines(), before);
        EXPECT_EQ(journalRows(), 0);
    }
}

TEST_P(CheckoutCancelTest, a_deleted_card_payment_gives_back_its_discount_once)
{
    for (const CheckoutKind kind : {CheckoutKind::DineIn, CheckoutKind::FastFood}) {
        SCOPED_TRACE(kindName(kind));
        reseed();
        const QStringList before = lines();
        give(kind, "discount", "90");
        const qint64 card = payByCard(kind);
        // The bill's 90 and the card's fixed 90 compound to 81.
        ASSERT_EQ(line(QStringLiteral("D01")).DiscountRate, 81);
        // An empty refusal text means the payment was deleted.
        ASSERT_EQ(PaymentEntry(billOf(kind)).deletePayment(db(), card), QString());
        // The card's own discount went; its member prices stay until the cancel.
        EXPECT_EQ(line(QStringLiteral("D01")).DiscountRate, 90);
        EXPECT_EQ(line(QStringLiteral("D01")).Price, 25_yuan);

        // Cancelling after the card payment's own discount is gone must not remove it a second
        // time. The lines must end equal to the original.
        rules(kind).cancel(db());
        EXPECT_EQ(lines(), before);
    }
}

// Each engine from testEngines gets its own instance, named by engineName.
INSTANTIATE_TEST_SUITE_P(Engines, CheckoutCancelTest, ::testing::ValuesIn(testEngines()),
                         engineName);

} // namespace
