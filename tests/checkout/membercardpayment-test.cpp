// Member-card payment at a checkout: the card's checks against the cloud, its password, and
// what "刷卡确认" does to the lines and payment rows of a dine-in and a fast-food bill.
#include "memberpayfixture.h"

#include <frontdesk/checkout/membercardpayment.h>

#include <common/membercodes.h>
#include <platform/db/storageerror.h>

#include <functional>

namespace {

using namespace MoneyLiterals;

// lookUpCard is given this fixed day, so expiry does not depend on the clock. A card valid until
// 2024-05-02 still passes, and one valid until 2024-05-01 has expired.
const QDate today(2024, 5, 2);

std::string kindName(CheckoutKind kind)
{
    return kind == CheckoutKind::DineIn ? "dine-in" : "fast food";
}

// Builds on MemberPayFixture, which supplies the cloud simulator m_cloud, the cards added with
// addCard, the bills from billOf and the readers of lines and payment rows.
class MemberCardPaymentTest : public MemberPayFixture
{
protected:
    // Reads the card for the bill; the test stops when the card is refused.
    MemberCardPayment &readCard(const QString &cardNo, CheckoutKind kind = CheckoutKind::DineIn,
                                const QString &odd = QStringLiteral("00011"),
                                const QString &desk = QStringLiteral("0001"))
    {
        // Each call replaces m_payment, so nothing from an earlier read survives. The returned
        // reference holds only until the next readCard.
        m_payment = std::make_unique<MemberCardPayment>(m_client, billOf(kind, odd, desk));
        const CardLookup lookup = m_payment->lookUpCard(cardNo, today);
        EXPECT_TRUE(lookup.accepted()) << lookup.message.toStdString();
        return *m_payment;
    }

    // By default no points are turned into cash and nothing counts as paid before.
    MemberPaymentResult confirm(const QString &points = QStringLiteral("0"), Money paid = Money())
    {
        return m_payment->confirmPayment(db(), points, paid);
    }

    // Back to the bill as seeded, for the next case of a table.
    void reseed()
    {
        // Only the database is reset. Cards added at the cloud stay, so the table cases give each
        // card its own number.
        for (const char *table : {"xsmx", "fkd", "zzgl", "sp"})
            db().exec(QStringLiteral("delete from %1").arg(table));
        m_database->seed(QStringLiteral("memberpay.sql"));
    }

    QStringList discountedDishes(const CheckoutBill &bill)
    {
        // MemberDiscountLines gives a SQL condition with bound values. The dishes it matches are
        // listed sorted, to compare with the lines that got a discount.
        const SqlCondition lines = MemberDiscountLines(bill);
        return rows(QStringLiteral("select ProductNo from xsmx where ") + lines.sql
                        + QStringLiteral(" order by ProductNo"),
                    lines.values);
    }

    TTransferInfoService m_client;
    std::unique_ptr<MemberCardPayment> m_payment;
};

// The cases pin the order of checks. Use count comes before expiry, so a card both used up and
// expired is UsedUp. Disabled comes before state, so a disabled card already reported lost is
// Disabled. A use limit counts only when UsetimeCard is '是'. Reaching the limit (3 of 3) refuses,
// while 2 of 3 passes.
TEST_P(MemberCardPaymentTest, a_card_is_checked_in_order_and_a_spent_card_changes_state)
{
    const QString yes = QStringLiteral("是");
    const QString no = QStringLiteral("否");
    struct Case
    {
        const char *name;
        QList<std::pair<int, QString>> card;
        CardLookup::Outcome outcome;
        QString message;
        QString stateAfter; // at the cloud
    };
    const QList<Case> cases = {
        {"normal", {}, CardLookup::Outcome::Accepted, QString(), "正常"},
        {"uses at the limit",
         {{UsetimeCard, yes}, {LimitTime, "3"}, {UseTime, "3"}},
         CardLookup::Outcome::UsedUp,
         "此卡已经用尽！",
         "用尽"},
        {"uses left",
         {{UsetimeCard, yes}, {LimitTime, "3"}, {UseTime, "2"}},
         CardLookup::Outcome::Accepted,
         QString(),
         "正常"},
        {"uses at the limit of a card without a limit",
         {{UsetimeCard, no}, {LimitTime, "3"}, {UseTime, "3"}},
         CardLookup::Outcome::Accepted,
         QString(),
         "正常"},
        {"valid until today",
         {{ValidUntil, "2024-05-02"}},
         CardLookup::Outcome::Accepted,
         QString(),
         "正常"},
        {"valid until yesterday",
         {{ValidUntil, "2024-05-01"}},
         CardLookup::Outcome::Expired,
         "此卡已经过期！",
         "过期"},
        {"used up before expired",
         {{UsetimeCard, yes}, {LimitTime, "1"}, {UseTime, "1"}, {ValidUntil, "2024-05-01"}},
         CardLookup::Outcome::UsedUp,
         "此卡已经用尽！",
         "用尽"},
        {"disabled", {{Valid, "0"}}, CardLookup::Outcome::Disabled, "此卡已经禁用！", "正常"},
        {"reported lost",
         {{State, "挂失"}},
         CardLookup::Outcome::NotNormal,
         "此卡已经挂失 不能再使用！",
         "挂失"},
        {"disabled before lost",
         {{Valid, "0"}, {State, "挂失"}},
         CardLookup::Outcome::Disabled,
         "此卡已经禁用！",
         "挂失"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // K1, K2, … give every case a fresh card at the cloud.
        const QString cardNo = QStringLiteral("K%1").arg(++n);
        addCard(cardNo, c.card);
        m_cloud->clearRequests();
        MemberCardPayment payment(m_client, billOf(CheckoutKind::DineIn));

        const CardLookup lookup = payment.lookUpCard(cardNo, today);
        EXPECT_EQ(lookup.outcome, c.outcome);
        EXPECT_EQ(lookup.message, c.message);
        EXPECT_FALSE(lookup.stateUpdateFailed);
        EXPECT_EQ(payment.hasCard(), lookup.accepted());
        EXPECT_EQ(cardState(cardNo), c.stateAfter);
        const QVector<CloudSimRequest> asked = m_cloud->requests("updateVipMemberState");
        // Only UsedUp and Expired ask the cloud for a state change. A disabled card keeps 正常, and
        // a lost card keeps the 挂失 it already had.
        if (c.outcome == CardLookup::Outcome::UsedUp || c.outcome == CardLookup::Outcome::Expired) {
            ASSERT_EQ(asked.size(), 1);
            // The checkout knows the card by its number alone.
            EXPECT_EQ(asked[0].parameters.mid(3), (QStringList {QString(), cardNo, c.stateAfter}));
        } else {
            EXPECT_TRUE(asked.isEmpty());
        }
        // The swiped number is recorded on every outcome. The member globals are set only on
        // acceptance, to M followed by the card number, as the expectations show.
        EXPECT_EQ(GstrSwipeCardNo, cardNo);
        if (lookup.accepted()) {
            EXPECT_EQ(GstrSwipeVipNo, QStringLiteral("M") + cardNo);
            EXPECT_EQ(GstrVipNo, QStringLiteral("M") + cardNo);
            EXPECT_EQ(GstrVipQueryResult, QStringLiteral("ok"));
        }
    }
}

// Every failed lookup ends as NotRead. It drops the card read before, resets the member globals to
// 10, 10 and 1, keeps the cashier's GstrPassword and sends no state change. The typed number is
// recorded trimmed, so " C1 " gives "C1查询失败：".
TEST_P(MemberCardPaymentTest, a_lookup_without_a_member_refuses_and_asks_no_state_change)
{
    addCard(QStringLiteral("C1"));
    struct Case
    {
        const char *name;
        QString typed;
        std::function<void(CloudSimServer &)> arrange;
        QString message; // a prefix of the message
    };
    const QList<Case> cases = {
        {"no such card", "C9999", [](CloudSimServer &) {}, "没有此会员"},
        {"success without a member", "C1",
         [](CloudSimServer &c) {
             c.setReply("queryOnevipMember", R"({"message":"ok","result":"0","data":[]})");
         },
         "没有找到此会员！"},
        {"refused", "C1",
         [](CloudSimServer &c) {
             c.setFault("queryOnevipMember", CloudSimFault::ResultError, "卡已注销");
         },
         "卡已注销"},
        {"no JSON", " C1 ",
         [](CloudSimServer &c) { c.setFault("queryOnevipMember", CloudSimFault::NotJson); },
         "C1查询失败："},
        {"empty reply", "C1", [](CloudSimServer &c) { c.setReply("queryOnevipMember", ""); },
         "C1查询失败："},
        {"cloud down", "C1", [](CloudSimServer &c) { c.stop(); }, "C1查询失败："},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cloud is restarted and its faults cleared each time, because the "cloud down" case
        // stops it.
        m_cloud->stop();
        m_cloud->clearFaults();
        ASSERT_TRUE(m_cloud->start());
        // A card read before, and a cashier logged in: neither may survive or suffer.
        readCard(QStringLiteral("C1"));
        GstrPassword = QStringLiteral("cashier");
        c.arrange(*m_cloud);
        m_cloud->clearRequests();

        const CardLookup lookup = m_payment->lookUpCard(c.typed, today);
        EXPECT_EQ(lookup.outcome, CardLookup::Outcome::NotRead);
        EXPECT_TRUE(lookup.message.startsWith(c.message)) << lookup.message.toStdString();
        EXPECT_FALSE(m_payment->hasCard());
        EXPECT_TRUE(m_cloud->requests("updateVipMemberState").isEmpty());
        EXPECT_EQ(GstrSwipeCardNo, c.typed.trimmed());
        // The record as cleared before the lookup.
        EXPECT_TRUE(GstrVipNo.isEmpty());
        EXPECT_TRUE(GstrVipValidUntil.isEmpty());
        EXPECT_TRUE(GstrVipCardPassword.isEmpty());
        EXPECT_EQ(GintVipLimitTime, 10);
        EXPECT_EQ(GintVipPasswordLimit, 10);
        EXPECT_EQ(GintVipValid, 1);
        EXPECT_TRUE(GstrVipQueryResult.isEmpty());
        EXPECT_EQ(GstrPassword, QStringLiteral("cashier"));
        EXPECT_EQ(m_payment->checkPayment(db(), "0", Money()).refusal, MemberPayText::swipeFirst);
    }
}

// A refused state change does not alter the outcome or its message. It only sets
// stateUpdateFailed, and the card is still not held.
TEST_P(MemberCardPaymentTest, a_state_change_the_cloud_refuses_is_reported_and_the_card_refused)
{
    addCard(QStringLiteral("C1"), {{ValidUntil, "2020-01-01"}});
    m_cloud->setFault("updateVipMemberState", CloudSimFault::ResultError, "busy");
    MemberCardPayment payment(m_client, billOf(CheckoutKind::FastFood));
    const CardLookup lookup = payment.lookUpCard(QStringLiteral("C1"), today);
    EXPECT_EQ(lookup.outcome, CardLookup::Outcome::Expired);
    EXPECT_TRUE(lookup.stateUpdateFailed);
    EXPECT_EQ(lookup.message, QStringLiteral("此卡已经过期！"));
    EXPECT_FALSE(payment.hasCard());
}

// PasswordLimit 1 makes the card wait for its password. Until then, confirm refuses with
// passwordFirst and writes no payment row. Fast food trims the typed password and dine-in does
// not. The cashier's own password never opens the card, and an empty one fails.
TEST_P(MemberCardPaymentTest, a_card_with_a_password_pays_only_after_its_own_password)
{
    addCard(QStringLiteral("C1"), {{PasswordLimit, "1"}, {Password, "123456"}});
    addCard(QStringLiteral("C2"), {{PasswordLimit, "0"}, {Password, "123456"}});
    GstrPassword = QStringLiteral("cashier");
    struct Case
    {
        CheckoutKind kind;
        QString typed;
        bool right;
    };
    const QList<Case> cases = {
        {CheckoutKind::FastFood, "123456", true}, {CheckoutKind::FastFood, " 123456 ", true},
        {CheckoutKind::DineIn, "123456", true},   {CheckoutKind::DineIn, " 123456 ", false},
        {CheckoutKind::DineIn, "cashier", false}, {CheckoutKind::DineIn, "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(kindName(c.kind) + " \"" + c.typed.toStdString() + "\"");
        reseed();
        MemberCardPayment &payment = readCard(QStringLiteral("C1"), c.kind);
        EXPECT_TRUE(payment.passwordPending());
        EXPECT_EQ(confirm().refusal, MemberPayText::passwordFirst);
        EXPECT_TRUE(payments().isEmpty());

        EXPECT_EQ(payment.checkPassword(c.typed), c.right);
        EXPECT_EQ(payment.passwordPending(), !c.right);
        EXPECT_EQ(confirm().paid(), c.right);
        EXPECT_EQ(payments().size(), c.right ? 1 : 0);
    }
    // A card that asks for no password pays at once.
    reseed();
    EXPECT_FALSE(readCard(QStringLiteral("C2")).passwordPending());
    EXPECT_TRUE(confirm().paid());
}

// DiscountKind 不能折扣 and ValueCard 否 leave only member pricing at work. Dine-in keeps 售价 on D04
// (PaidIn 0), the negative D03 and T01. Fast food gives the member price to D03 (−2 becomes −1.5)
// and T01 (30 becomes 26), but not to D04. Both kinds keep 售价 on X99 and D05.
TEST_P(MemberCardPaymentTest, member_prices_follow_the_dish_on_the_lines_the_screen_prices)
{
    addCard(QStringLiteral("C1"), {{DiscountKind, "不能折扣"}, {ValueCard, "否"}});
    const QString member = QStringLiteral("会员价");
    const QString list = QStringLiteral("售价");
    struct Expected
    {
        const char *dish;
        Money price, money, paidIn;
        QString mode;
    };
    // Dine-in leaves gifts, returns and set meals alone; fast food every line that pays.
    const QList<Expected> dineIn = {
        {"D01", 25_yuan, 50_yuan, 50_yuan, member},  {"D02", 10_yuan, 10_yuan, 10_yuan, member},
        {"D04", 21.5_yuan, 21.5_yuan, 0_yuan, list}, {"D03", 2_yuan, -2_yuan, -2_yuan, list},
        {"X99", 8_yuan, 8_yuan, 8_yuan, list},       {"T01", 30_yuan, 30_yuan, 30_yuan, list},
        {"D05", 6_yuan, 6_yuan, 6_yuan, list},
    };
    const QList<Expected> fastFood = {
        {"D01", 25_yuan, 50_yuan, 50_yuan, member},
        {"D02", 10_yuan, 10_yuan, 10_yuan, member},
        {"D04", 21.5_yuan, 21.5_yuan, 0_yuan, list},
        {"D03", 1.5_yuan, -1.5_yuan, -1.5_yuan, member},
        {"X99", 8_yuan, 8_yuan, 8_yuan, list},
        {"T01", 26_yuan, 26_yuan, 26_yuan, member},
        {"D05", 6_yuan, 6_yuan, 6_yuan, list},
    };
    for (const auto &[kind, expected] :
         {std::pair {CheckoutKind::DineIn, dineIn}, std::pair {CheckoutKind::FastFood, fastFood}}) {
        SCOPED_TRACE(kindName(kind));
        reseed();
        readCard(QStringLiteral("C1"), kind);
        // A second confirmation prices the same.
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(confirm().paid());
            for (const Expected &e : expected) {
                SCOPED_TRACE(e.dish);
                const Line l = line(e.dish);
                EXPECT_EQ(l.Price, e.price);
                EXPECT_EQ(l.Money, e.money);
                EXPECT_EQ(l.PaidIn, e.paidIn);
                EXPECT_EQ(l.PriceMode, e.mode);
            }
        }
    }
}

// With member price 25, Money is 2 × 25 + 2 × 1 = 52. At 80 %, DiscountMoney is 52 × 0.2 = 10.4,
// PaidIn is 52 − 10.4 = 41.6 and the after-rate price is 25 × 0.8 = 20.
TEST_P(MemberCardPaymentTest, a_member_price_keeps_the_flavour_surcharge_and_the_rate_discount)
{
    addCard(QStringLiteral("C1"), {{DiscountKind, "不能折扣"}});
    // Two at 28 with 1 of flavour each, charged at 80 %.
    db().exec(QStringLiteral("update xsmx set bf2=1, Money=58, DiscountRate=80, "
                             "DiscountMoney=11.6, AfterDiscountPrice=22.4, PaidIn=46.4 where "
                             "ProductNo='D01'"));
    readCard(QStringLiteral("C1"));
    ASSERT_TRUE(confirm().paid());
    const Line l = line(QStringLiteral("D01"));
    EXPECT_EQ(l.Money, 52_yuan);
    EXPECT_EQ(l.DiscountMoney, 10.4_yuan);
    EXPECT_EQ(l.PaidIn, 41.6_yuan);
    EXPECT_EQ(l.AfterDiscountPrice, 20_yuan);
}

// VipPrice 否 leaves the prices alone, so only the card's rate acts. The first confirmation applies
// factor 0.9. The second, on the same bill, reports 1 and changes no rate again, so D01's 56 loses
// 5.6 only once and PaidIn stays 50.4. Each confirmation still writes its own payment row. Fast
// food also discounts the negative D03: −2 × 0.1 = −0.2, leaving −1.8.
TEST_P(MemberCardPaymentTest, the_fixed_discount_is_applied_once_to_the_lines_the_kind_names)
{
    addCard(QStringLiteral("C1"), {{VipPrice, "否"}, {ValueCard, "否"}, {CreditsCard, "否"}});
    struct Expected
    {
        const char *dish;
        double rate;
        Money discountMoney, paidIn;
    };
    const QList<Expected> dineIn = {
        {"D01", 90, 5.6_yuan, 50.4_yuan}, {"D02", 100, 0_yuan, 12_yuan},
        {"D04", 100, 0_yuan, 0_yuan},     {"D03", 100, 0_yuan, -2_yuan},
        {"X99", 90, 0.8_yuan, 7.2_yuan},  {"T01", 90, 3_yuan, 27_yuan},
        {"D05", 90, 0.6_yuan, 5.4_yuan},
    };
    QList<Expected> fastFood = dineIn;
    fastFood[3] = {"D03", 90, -0.2_yuan, -1.8_yuan};
    for (const auto &[kind, expected] :
         {std::pair {CheckoutKind::DineIn, dineIn}, std::pair {CheckoutKind::FastFood, fastFood}}) {
        SCOPED_TRACE(kindName(kind));
        reseed();
        readCard(QStringLiteral("C1"), kind);
        const MemberPaymentResult first = confirm();
        ASSERT_TRUE(first.paid());
        EXPECT_DOUBLE_EQ(first.discountFactor, 0.9);
        readCard(QStringLiteral("C1"), kind);
        const MemberPaymentResult second = confirm();
        ASSERT_TRUE(second.paid());
        EXPECT_DOUBLE_EQ(second.discountFactor, 1);

        for (const Expected &e : expected) {
            SCOPED_TRACE(e.dish);
            const Line l = line(e.dish);
            EXPECT_NEAR(l.DiscountRate, e.rate, 1e-9);
            EXPECT_EQ(l.DiscountMoney, e.discountMoney);
            EXPECT_EQ(l.PaidIn, e.paidIn);
        }
        EXPECT_EQ(payments(),
                  (QStringList {"会员卡(金卡) 0 MC1 C1 0.9 0", "会员卡(金卡) 0 MC1 C1 1 0"}));
        // Undoing the discount reaches exactly the lines that got it: never the gift.
        QStringList discounted;
        for (const Expected &e : expected) {
            // The expected lines with a rate below 100 are exactly the ones MemberDiscountLines
            // must match.
            if (e.rate != 100)
                discounted << QString::fromLatin1(e.dish);
        }
        discounted.sort();
        EXPECT_EQ(discountedDishes(billOf(kind)), discounted);
    }
}

// Bill 00021 at desk 0002 has nothing to collect once the card's rate is 0. Each line is then
// taken off through DiscountYHMoney by its whole Money, with rate 100 and PaidIn 0.
TEST_P(MemberCardPaymentTest, nothing_left_to_pay_takes_each_line_off_by_its_money)
{
    // A card that charges nothing leaves the bill with nothing to pay.
    addCard(QStringLiteral("C1"), {{VipPrice, "否"}, {DiscountRate, "0"}});
    for (const CheckoutKind kind : {CheckoutKind::DineIn, CheckoutKind::FastFood}) {
        SCOPED_TRACE(kindName(kind));
        reseed();
        readCard(QStringLiteral("C1"), kind, QStringLiteral("00021"), QStringLiteral("0002"));
        const MemberPaymentResult result = confirm();
        ASSERT_TRUE(result.paid());
        EXPECT_TRUE(result.nothingLeft);
        for (const auto &[dish, money] : {std::pair {"D01", 56_yuan}, std::pair {"X99", 8_yuan}}) {
            SCOPED_TRACE(dish);
            const Line l = line(QString::fromLatin1(dish), QStringLiteral("00021"));
            EXPECT_DOUBLE_EQ(l.DiscountRate, 100);
            EXPECT_EQ(l.DiscountMoney, 0_yuan);
            EXPECT_EQ(l.DiscountYHMoney, money); // 56 for two at 28, not 28
            EXPECT_EQ(l.PaidIn, 0_yuan);
        }
        const Money deskReductions = Money::fromVariant(
            scalar(QStringLiteral("select CurDiscountYHed from zzgl where SerialNumber='0002'")));
        // Only dine-in writes the desk's total reduction, 56 + 8 = 64, into zzgl and reports it.
        // Fast food leaves zzgl at 0 and reports none.
        if (kind == CheckoutKind::DineIn) {
            ASSERT_TRUE(result.deskReductions.has_value());
            EXPECT_EQ(*result.deskReductions, 64_yuan);
            EXPECT_EQ(deskReductions, 64_yuan);
        } else {
            EXPECT_FALSE(result.deskReductions.has_value());
            EXPECT_EQ(deskReductions, 0_yuan);
        }
        EXPECT_EQ(result.cardPay, 0_yuan);
        EXPECT_EQ(result.totals.toCollect, 0_yuan);
    }
}

// Points are 110 divided by the amount per point, truncated: 110 / 10 = 11, 110 / 20 = 5.5 giving
// 5, and 110 / 0.1 = 1100. An amount of 0 earns nothing. So does a card with CreditsCard 否, and a
// second confirmation on the same bill.
TEST_P(MemberCardPaymentTest, points_are_earned_by_the_amount_per_point_once_per_bill)
{
    struct Case
    {
        const char *name;
        QString creditsCard;
        QString perPoint;
        int confirmations;
        double earned; // by the last confirmation
    };
    // 110 to collect, one point per unit of the multiplier.
    const QList<Case> cases = {
        {"10 a point", "是", "10", 1, 11},
        {"20 a point, truncated", "是", "20", 1, 5},
        {"0.1 a point", "是", "0.1", 1, 1100},
        {"no amount per point", "是", "0", 1, 0},
        {"a card that earns no points", "否", "10", 1, 0},
        {"earned already on this bill", "是", "10", 2, 0},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reseed();
        const QString cardNo = QStringLiteral("P%1").arg(++n);
        addCard(cardNo,
                {{VipPrice, "否"},
                 {DiscountKind, "不能折扣"},
                 {ValueCard, "否"},
                 {CreditsCard, c.creditsCard},
                 {CreditsRate, c.perPoint}});
        MemberPaymentResult result;
        for (int i = 0; i < c.confirmations; ++i) {
            readCard(cardNo);
            result = confirm();
            ASSERT_TRUE(result.paid());
        }
        EXPECT_DOUBLE_EQ(result.earnedPoints, c.earned);
        // The last payment row ends with the points it earned.
        EXPECT_TRUE(
            payments().constLast().endsWith(QStringLiteral(" ") + QString::number(c.earned)));
    }
}

// With points to cash switched on, 20 points become their own row of 20 with −20 points. The card
// row then pays 110 − 30 − 20 = 60. Both rows carry the desk, the 付款 flag, the cashier and the
// machine, and stay unsettled.
TEST_P(MemberCardPaymentTest, points_to_cash_add_a_row_and_the_card_pays_the_rest)
{
    GintXtcsIntegralToMoney = 1;
    addCard(QStringLiteral("C1"), {{VipPrice, "否"}, {DiscountKind, "不能折扣"}});
    MemberCardPayment &payment = readCard(QStringLiteral("C1"));
    EXPECT_TRUE(payment.pointsToCashAllowed());
    const MemberPaymentResult result = confirm(QStringLiteral("20"), 30_yuan);
    ASSERT_TRUE(result.paid());
    EXPECT_EQ(payments(),
              (QStringList {"会员积分抵现 20 MC1 C1 1 -20", "会员卡(金卡) 60 MC1 C1 1 11"}));
    EXPECT_EQ(result.cardPay, 60_yuan); // 110 - 30 paid - 20 in points
    EXPECT_EQ(rows(QStringLiteral("select DeskNo, Flag, Checkout, PaymentTime, StartTime, "
                                  "Customer, CashierNo, CashierName, MachineNo, Remarks from fkd "
                                  "order by zj")),
              (QStringList(2, QStringLiteral("0001|付款|0||||0009|张三|01|"))));
    EXPECT_EQ(result.paidAfter, 80_yuan);
}

// A refusal sets pointsRefused and changes nothing at all. 121 is over what the card holds. With
// 20 already paid, 100 is over the 90 left, while exactly 90 is accepted and writes a row. "abc"
// is refused on fast food but counts as no points on dine-in. With the switch off, 20 points write
// no row.
TEST_P(MemberCardPaymentTest, points_to_cash_that_cannot_be_paid_change_nothing)
{
    struct Case
    {
        const char *name;
        CheckoutKind kind;
        int integralToMoney;
        QString points;
        Money paid;
        QString refusal;
        bool pointsRow;
    };
    const QList<Case> cases = {
        {"more than the card has", CheckoutKind::DineIn, 1, "121", 0_yuan,
         MemberPayText::pointsOverCard, false},
        {"more than is left to pay", CheckoutKind::FastFood, 1, "100", 20_yuan,
         MemberPayText::pointsOverDue, false},
        {"all that is left to pay", CheckoutKind::FastFood, 1, "90", 20_yuan, QString(), true},
        {"no number on fast food", CheckoutKind::FastFood, 1, "abc", 0_yuan,
         MemberPayText::pointsNotNumber, false},
        {"no number on dine-in is none", CheckoutKind::DineIn, 1, "abc", 0_yuan, QString(), false},
        {"points to cash switched off", CheckoutKind::DineIn, 0, "20", 0_yuan, QString(), false},
    };
    addCard(QStringLiteral("C1"), {{VipPrice, "否"}, {DiscountKind, "不能折扣"}});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reseed();
        GintXtcsIntegralToMoney = c.integralToMoney;
        readCard(QStringLiteral("C1"), c.kind);
        const QString before = snapshot();
        const MemberPaymentResult result = confirm(c.points, c.paid);
        EXPECT_EQ(result.refusal, c.refusal);
        if (!c.refusal.isEmpty()) {
            EXPECT_TRUE(result.pointsRefused);
            EXPECT_EQ(snapshot(), before);
            continue;
        }
        EXPECT_EQ(payments().size(), c.pointsRow ? 2 : 1);
        EXPECT_EQ(payments().constFirst().startsWith(QStringLiteral("会员积分抵现")), c.pointsRow);
    }
}

// The card pays what is left, capped at its balance. A balance of 30 against 110 pays 30, and 50
// paid before leaves 60. An overpaid dine-in bill gives 0, not −10. A fast-food refund pays −2 to
// the card, while a dine-in refund gives 0. An overdrawn card or one holding no money pays 0.
TEST_P(MemberCardPaymentTest, the_card_pays_what_is_left_up_to_its_balance)
{
    struct Case
    {
        const char *name;
        CheckoutKind kind;
        QString valueCard;
        QString balance;
        Money paid;
        bool refundBill; // only the returned rice is open: -2 to collect
        Money cardPay;
    };
    const QList<Case> cases = {
        {"balance below the bill", CheckoutKind::DineIn, "是", "30", 0_yuan, false, 30_yuan},
        {"balance above the bill", CheckoutKind::DineIn, "是", "500", 0_yuan, false, 110_yuan},
        {"part paid already", CheckoutKind::DineIn, "是", "500", 50_yuan, false, 60_yuan},
        {"dine-in paid in full already", CheckoutKind::DineIn, "是", "500", 120_yuan, false,
         0_yuan},
        {"fast food paid in full already", CheckoutKind::FastFood, "是", "500", 110_yuan, false,
         0_yuan},
        {"fast food balance below the bill", CheckoutKind::FastFood, "是", "30", 0_yuan, false,
         30_yuan},
        {"fast food refund", CheckoutKind::FastFood, "是", "500", 0_yuan, true, -2_yuan},
        {"dine-in refund", CheckoutKind::DineIn, "是", "500", 0_yuan, true, 0_yuan},
        {"overdrawn card", CheckoutKind::FastFood, "是", "-5", 0_yuan, false, 0_yuan},
        {"card holding no money", CheckoutKind::DineIn, "否", "500", 0_yuan, false, 0_yuan},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reseed();
        // Settling every line but D03 leaves only the returned dish open, so −2 is to collect.
        if (c.refundBill)
            db().exec(QStringLiteral("update xsmx set Checkout=1 where ProductNo<>'D03'"));
        const QString cardNo = QStringLiteral("B%1").arg(++n);
        addCard(cardNo,
                {{VipPrice, "否"},
                 {DiscountKind, "不能折扣"},
                 {CreditsCard, "否"},
                 {ValueCard, c.valueCard},
                 {Balance, c.balance}});
        readCard(cardNo, c.kind);
        const MemberPaymentResult result = confirm(QStringLiteral("0"), c.paid);
        ASSERT_TRUE(result.paid());
        EXPECT_EQ(result.cardPay, c.cardPay);
        // The card row is written even when the card pays nothing.
        EXPECT_EQ(
            payments(),
            QStringList(
                QStringLiteral("会员卡(金卡) %1 M%2 %2 1 0").arg(c.cardPay.toString(), cardNo)));
    }
}

// The replacement fkd lacks most columns, so appending the payment row fails after the lines were
// changed. StorageError must escape, and none of the earlier writes may stay.
TEST_P(MemberCardPaymentTest, a_failure_midway_leaves_lines_and_rows_as_they_were)
{
    addCard(QStringLiteral("C1"));
    readCard(QStringLiteral("C1"));
    // Payment rows that cannot be appended, after member prices and the discount were written.
    db().exec(QStringLiteral("drop table fkd"));
    db().exec(QStringLiteral("create table fkd (zj integer, OddNumbers text, MemberNo text, "
                             "MemberIntegral real, MemberDiscount real)"));
    const QString before = snapshot();
    EXPECT_THROW(confirm(), StorageError);
    EXPECT_EQ(snapshot(), before);
}

// Runs every test once per engine that testEngines() returns, named by engineName.
INSTANTIATE_TEST_SUITE_P(Engines, MemberCardPaymentTest, ::testing::ValuesIn(testEngines()),
                         engineName);

} // namespace
