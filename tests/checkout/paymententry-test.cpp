// Payments entered on a checkout screen: provisional rows per method, limits, deletion, the
// paid sum and the change shown.
#include "../support/salelinerow.h"
#include "../support/testdatabase.h"

#include <frontdesk/checkout/paymententry.h>

#include <common/GlobalVal.h>

#include <QSqlQuery>

namespace {

using namespace MoneyLiterals;

const QString cash = QStringLiteral("现金");
const QString wechat = QStringLiteral("微信");

class PaymentEntryTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The seed holds the dine-in bill 00011 at desk 0001, 87.5 due as the summary test shows;
        // the loop below adds the fast-food bill 00000011 of 30 and 20.
        m_database->seed(QStringLiteral("checkout.sql"));
        GintXtcsAccurate = 2;
        GintXtcsCalculationMethod = 0;
        // A fast-food sale without a desk: 30 + 20.
        for (const auto &[product, amount] : {QPair<QString, double> {QStringLiteral("D01"), 30},
                                              QPair<QString, double> {QStringLiteral("D02"), 20}})
            SaleLineRow(QStringLiteral("00000011"))
                .desk(QStringLiteral(""))
                .dish(product)
                .priced(Money::fromVariant(amount))
                .insert(db());
    }

    // Kind stays at CheckoutBill's default, which these tests rely on being dine-in (its amounts
    // meet the dine-in limits); guest, member and start time are set so the first test can see
    // them copied onto fkd.
    PaymentEntry dineIn() const
    {
        CheckoutBill b;
        b.oddNumbers = QStringLiteral("00011");
        b.deskNo = QStringLiteral("0001");
        b.guestInfo = QStringLiteral("靠窗");
        b.memberNo = QStringLiteral("M7");
        b.startTime = QStringLiteral("2024-05-02 11:00:00");
        // Cashier number, name and machine, which each row addPayment writes carries.
        return PaymentEntry(b,
                            {QStringLiteral("0009"), QStringLiteral("张三"), QStringLiteral("01")});
    }

    PaymentEntry fastFood() const
    {
        CheckoutBill b;
        b.kind = CheckoutKind::FastFood;
        b.oddNumbers = QStringLiteral("00000011");
        return PaymentEntry(b,
                            {QStringLiteral("0009"), QStringLiteral("张三"), QStringLiteral("01")});
    }

    // One line per fkd row of the bill: method, amount as Money text and the Checkout flag, 0 on a
    // provisional row and 1 on a settled one.
    QStringList rows(const QString &bill)
    {
        QSqlQuery q(db().sql());
        db().run(q,
                 QStringLiteral("select PaymentMethod, PaymentMoney, Checkout from fkd where "
                                "OddNumbers=? order by zj"),
                 {bill});
        QStringList r;
        while (q.next())
            r << q.value(0).toString() + QLatin1Char(' ')
                    + Money::fromVariant(q.value(1)).toString() + QLatin1Char(' ')
                    + q.value(2).toString();
        return r;
    }
};

TEST_P(PaymentEntryTest, payments_of_one_method_merge_into_one_row)
{
    PaymentEntry e = dineIn();
    // An empty result means the payment was accepted; otherwise it is the refusal text.
    EXPECT_EQ(e.addPayment(db(), cash, QStringLiteral("50")), QString());
    EXPECT_EQ(e.addPayment(db(), cash, QStringLiteral("30")), QString());
    EXPECT_EQ(e.addPayment(db(), wechat, QStringLiteral("7.5")), QString());
    // 50 and 30 in cash merge into one 80 row; both rows stay provisional with Checkout 0.
    EXPECT_EQ(rows(QStringLiteral("00011")),
              (QStringList {QStringLiteral("现金 80 0"), QStringLiteral("微信 7.5 0")}));
    // The dine-in row carries the desk's guest, member and start time and the cashier.
    QSqlQuery q(db().sql());
    db().run(q,
             QStringLiteral("select DeskNo, Flag, Customer, MemberNo, MemberDiscount, StartTime, "
                            "CashierNo, MachineNo, PaymentTime from fkd where PaymentMethod=?"),
             {cash});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("0001"));
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("付款"));
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("靠窗"));
    EXPECT_EQ(q.value(3).toString(), QStringLiteral("M7"));
    // The desk's member is copied but no discount of a card: MemberDiscount is 1.
    EXPECT_EQ(q.value(4).toDouble(), 1.0);
    EXPECT_EQ(q.value(5).toString(), QStringLiteral("2024-05-02 11:00:00"));
    EXPECT_EQ(q.value(6).toString(), QStringLiteral("0009"));
    EXPECT_EQ(q.value(7).toString(), QStringLiteral("01"));
    // PaymentTime stays empty on a provisional row; the settlement stamps it.
    EXPECT_EQ(q.value(8).toString(), QString());
}

TEST_P(PaymentEntryTest, amounts_are_checked_against_each_screens_limits)
{
    // Fast food refuses 99999 and -99999 but takes 99998.9; dine-in takes up to 9999999 and
    // refunds down to -99999999.99, refusing 9999999.01 and -100000000. An empty amount is neither
    // refused nor written, and a refused one writes nothing.
    const struct
    {
        bool dineIn;
        const char *typed;
        QString refusal;
        bool added;
    } cases[] = {
        {false, "99998.9", {}, true},
        {false, "99999", PaymentText::tooLargeFastFood, false},
        {false, "-99999", PaymentText::tooLargeFastFood, false},
        // Eight characters read as 0, never dropped unseen.
        {false, "99998.99", PaymentText::tooLargeFastFood, false},
        {false, "１２３４５６７８", PaymentText::tooLargeFastFood, false},
        {false, "", {}, false},
        {true, "9999999", {}, true},
        {true, "9999999.01", PaymentText::tooLargeDineIn, false},
        {true, "-5", {}, true}, // a refund has no lower limit of its own
        {true, "-99999999.99", {}, true},
        {true, "-100000000", PaymentText::tooLargeDineIn, false}, // past what the till takes
        {true, "-999999999999", PaymentText::tooLargeDineIn, false},
        // Past the range of any amount: refused in so many words, never read as 0.
        {true, "1000000000000", PaymentText::tooLargeDineIn, false},
        {true, "999999999999.9999", PaymentText::tooLargeDineIn, false},
        {true, "-1e15", PaymentText::tooLargeDineIn, false},
        {false, "1e12", PaymentText::tooLargeFastFood, false},
        // No number at all.
        {true, "abc", PaymentText::notAnAmount, false},
        {true, "nan", PaymentText::notAnAmount, false},
        {true, "NaN", PaymentText::notAnAmount, false},
        {true, "inf", PaymentText::notAnAmount, false},
        {true, "0x10", PaymentText::notAnAmount, false},
        {true, "1..2", PaymentText::notAnAmount, false},
        {false, "0x10", PaymentText::notAnAmount, false},
        // Full-width digits as an input method gives them.
        {true, "１２", {}, true},
        {true, "－５．５", {}, true},
        {false, "１２", {}, true},
    };
    // fkd is emptied first so each case's count is its own: 1 for an accepted amount, 0 otherwise.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        db().exec(QStringLiteral("delete from fkd"));
        PaymentEntry e = c.dineIn ? dineIn() : fastFood();
        // fromUtf8 keeps the full-width digits of the table intact.
        EXPECT_EQ(e.addPayment(db(), cash, QString::fromUtf8(c.typed)), c.refusal);
        EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from fkd")).toInt(), c.added ? 1 : 0);
    }
    // A method of only a space is refused as no method at all.
    EXPECT_EQ(dineIn().addPayment(db(), QStringLiteral(" "), QStringLiteral("5")),
              PaymentText::chooseMethod);
    db().exec(QStringLiteral("delete from fkd"));
    // Full-width digits and point are stored as the plain amount 12.5.
    EXPECT_EQ(dineIn().addPayment(db(), cash, QStringLiteral("１２．５")), QString());
    EXPECT_EQ(rows(QStringLiteral("00011")), QStringList {QStringLiteral("现金 12.5 0")});
}

// A card's money comes off the card on the member page; typed, it would be card money that no
// card paid (the dine-in desk even names a member, whose card the settlement would charge).
TEST_P(PaymentEntryTest, a_member_cards_method_takes_no_typed_amount)
{
    // The member page's card row of the fast-food sale stays as it was.
    db().exec(QStringLiteral("insert into fkd (OddNumbers, PaymentMethod, PaymentMoney, Flag, "
                             "Checkout, MemberNo, MemberCardNo) values ('00000011', "
                             "'会员卡(金卡)', 20, '付款', 0, 'V1', 'C1')"));
    // The fast-food bill's card row is kept to show that no attempt touches it.
    const QStringList before = rows(QStringLiteral("00000011"));
    for (const bool isDineIn : {true, false}) {
        // Plain, padded with spaces, followed by a card kind in brackets, and the fourth method:
        // each is refused on both screens.
        for (const char *method : {"会员卡", " 会员卡 ", "会员卡(金卡)", "会员积分抵现"}) {
            SCOPED_TRACE(std::string(method) + (isDineIn ? " dine-in" : " fast food"));
            PaymentEntry e = isDineIn ? dineIn() : fastFood();
            EXPECT_EQ(e.addPayment(db(), QString::fromUtf8(method), QStringLiteral("50")),
                      PaymentText::cardOnMemberPage);
            // Nothing is written for the dine-in bill either.
            EXPECT_TRUE(rows(QStringLiteral("00011")).isEmpty());
            EXPECT_EQ(rows(QStringLiteral("00000011")), before);
        }
    }
    // Only the card's own methods: another card is paid as any method.
    EXPECT_TRUE(PaymentEntry::isCardMethod(QStringLiteral("会员卡(次卡)")));
    EXPECT_FALSE(PaymentEntry::isCardMethod(QStringLiteral("银行卡")));
    EXPECT_EQ(dineIn().addPayment(db(), QStringLiteral("银行卡"), QStringLiteral("50")), QString());
}

TEST_P(PaymentEntryTest, a_fast_food_refund_takes_no_payment)
{
    // Negating PaidIn turns the fast-food bill into a refund; addPayment then returns an empty
    // result yet writes no row, so the refund is not reported as a refusal.
    db().exec(QStringLiteral("update xsmx set PaidIn=-PaidIn where OddNumbers='00000011'"));
    EXPECT_EQ(fastFood().addPayment(db(), cash, QStringLiteral("10")), QString());
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from fkd")).toInt(), 0);
}

TEST_P(PaymentEntryTest, the_summary_shows_change_or_the_amount_owed)
{
    PaymentEntry e = dineIn();
    e.addPayment(db(), cash, QStringLiteral("100"));
    // summary reads fkd on each call, so the direct update below shows in the next one.
    PaymentSummary s = e.summary(db());
    // Paid 100 against 87.5 due: 100 - 87.5 = 12.5 is shown as change.
    EXPECT_EQ(s.due, 87.5_yuan);
    EXPECT_EQ(s.toCollect, 87.5_yuan);
    EXPECT_EQ(s.paid, 100_yuan);
    EXPECT_EQ(s.differenceCaption(), QStringLiteral("找零"));
    EXPECT_EQ(s.differenceShown(), 12.5_yuan);

    db().exec(QStringLiteral("update fkd set PaymentMoney=80"));
    s = e.summary(db());
    EXPECT_EQ(s.differenceCaption(), QStringLiteral("欠款"));
    // Paid 80: the 7.5 still owed is shown as a positive amount under the other caption.
    EXPECT_EQ(s.differenceShown(), 7.5_yuan);
}

TEST_P(PaymentEntryTest, earlier_settled_payments_of_a_reopened_desk_do_not_count)
{
    db().exec(QStringLiteral("insert into fkd (DeskNo, OddNumbers, PaymentMethod, PaymentMoney, "
                             "Flag, Checkout) values ('0001', '00011', ?, 120, '付款', 1)"),
              {cash});
    db().exec(QStringLiteral("insert into fkd (DeskNo, OddNumbers, PaymentMethod, PaymentMoney, "
                             "Flag, Checkout) values ('0001', '00011', ?, 10, '部分付款', 1)"),
              {cash});
    PaymentEntry e = dineIn();
    e.addPayment(db(), wechat, QStringLiteral("20"));
    const PaymentSummary s = e.summary(db());
    // 30 is the 20 just typed plus the earlier 10 row flagged 部分付款; the settled 120 row flagged 付款
    // is not counted, and 87.5 - 30 leaves an amount owed.
    EXPECT_EQ(s.paid, 30_yuan);
    EXPECT_EQ(s.differenceCaption(), QStringLiteral("欠款"));
    // The list still shows the earlier rows.
    EXPECT_EQ(e.rows(db()).size(), 3);
}

TEST_P(PaymentEntryTest, a_confirmed_row_is_not_deleted)
{
    db().exec(QStringLiteral("insert into fkd (DeskNo, OddNumbers, PaymentMethod, PaymentMoney, "
                             "Flag, Checkout) values ('0001', '00011', ?, 120, '付款', 1)"),
              {cash});
    const qint64 zj = db().scalar(QStringLiteral("select max(zj) from fkd")).toLongLong();
    // A settled row, Checkout 1, is refused with confirmedRow and stays in fkd.
    EXPECT_EQ(dineIn().deletePayment(db(), zj), PaymentText::confirmedRow);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from fkd")).toInt(), 1);
}

TEST_P(PaymentEntryTest, deleting_a_member_payment_gives_its_discount_back_to_the_lines_that_got_it)
{
    // The card's 0.9 took D01 (a discounted 90) to 81; the gift and the returned rice were
    // never discounted and stay as they are.
    db().exec(QStringLiteral("update xsmx set IsDiscount='是', DiscountRate=81, "
                             "DiscountMoney=10.64, PaidIn=45.36 where ProductNo='D01'"));
    db().exec(QStringLiteral("update xsmx set IsDiscount='是', Flag='赠送', PaidIn=0, "
                             "DiscountYHMoney=Money where ProductNo='D02'"));
    db().exec(QStringLiteral("update xsmx set IsDiscount='是' where ProductNo='D03'"));
    db().exec(QStringLiteral("insert into fkd (DeskNo, OddNumbers, PaymentMethod, PaymentMoney, "
                             "Flag, Checkout, MemberNo, MemberDiscount) values ('0001', '00011', "
                             "'会员卡(金卡)', 30, '付款', 0, 'V1', 0.9)"));
    const qint64 zj = db().scalar(QStringLiteral("select max(zj) from fkd")).toLongLong();

    // D01's money is 56: at rate 81 it paid 45.36 with 10.64 off; undoing the card's 0.9 brings
    // the rate back to 81 / 0.9 = 90, the paid-in to 56 × 0.9 = 50.4 and the discount to 5.6.
    EXPECT_EQ(dineIn().deletePayment(db(), zj), QString());

    // The member row itself is deleted along with the discount it gave.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from fkd")).toInt(), 0);
    QSqlQuery q(db().sql());
    db().run(q,
             QStringLiteral("select ProductNo, DiscountRate, DiscountMoney, PaidIn from xsmx "
                            "where OddNumbers='00011' order by ProductNo"),
             {});
    const struct
    {
        const char *product;
        double rate;
        Money discount;
        Money paidIn;
    } expected[] = {{"D01", 90, 5.6_yuan, 50.4_yuan},
                    {"D02", 100, 0_yuan, 0_yuan},
                    {"D03", 100, 0_yuan, -2_yuan},
                    {"D04", 100, 0_yuan, 21.5_yuan}};
    // Lines are checked in ProductNo order; D02 keeps its gift amounts and D03 its returned -2.
    for (const auto &e : expected) {
        ASSERT_TRUE(q.next());
        SCOPED_TRACE(e.product);
        EXPECT_EQ(q.value(0).toString(), QString::fromUtf8(e.product));
        EXPECT_EQ(q.value(1).toDouble(), e.rate);
        EXPECT_EQ(Money::fromVariant(q.value(2)), e.discount);
        EXPECT_EQ(Money::fromVariant(q.value(3)), e.paidIn);
    }
}

TEST_P(PaymentEntryTest, member_card_payments_give_up_the_excess_in_row_order)
{
    for (const double amount : {30.0, 50.0})
        db().exec(QStringLiteral("insert into fkd (OddNumbers, PaymentMethod, PaymentMoney, "
                                 "Flag, Checkout, MemberNo) values ('00000011', '会员卡(金卡)', ?, "
                                 "'付款', 0, 'V1')"),
                  {amount});
    // 80 on two rows trimmed to 40: the first row gives up all its 30 and becomes 0, the second
    // the remaining 10 and becomes 40; the emptied row stays with amount 0 rather than being
    // deleted.
    fastFood().trimMemberPayments(db(), 40_yuan);
    EXPECT_EQ(
        rows(QStringLiteral("00000011")),
        (QStringList {QStringLiteral("会员卡(金卡) 0 0"), QStringLiteral("会员卡(金卡) 40 0")}));
}

TEST_P(PaymentEntryTest, closing_without_settling_drops_only_the_provisional_rows)
{
    db().exec(QStringLiteral("insert into fkd (DeskNo, OddNumbers, PaymentMethod, PaymentMoney, "
                             "Flag, Checkout) values ('0001', '00011', ?, 120, '付款', 1)"),
              {cash});
    PaymentEntry e = dineIn();
    e.addPayment(db(), wechat, QStringLiteral("20"));
    // Only the Checkout 0 row typed here is dropped; the settled 120 cash row stays.
    e.dropProvisional(db());
    EXPECT_EQ(rows(QStringLiteral("00011")), QStringList {QStringLiteral("现金 120 1")});
}

// Each test runs once per engine in testEngines, named by engineName.
INSTANTIATE_TEST_SUITE_P(Engines, PaymentEntryTest, ::testing::ValuesIn(testEngines()), engineName);

} // namespace
