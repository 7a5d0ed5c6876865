#include "road.h"

#include <QApplication>
#include <QWidget>

#include <vector>

namespace {

const QString checkout = QStringLiteral("kcjzfom");
const QString fastFood = QStringLiteral("frmTakeAway");

/** Where the checkout and the controls a finger goes for lie. */
struct CheckoutPlace
{
    QRect window;
    QRect keypad;
    QRect quickAmount;
    QRect settle;

    bool operator==(const CheckoutPlace &o) const
    {
        return window == o.window && keypad == o.keypad && quickAmount == o.quickAmount
            && settle == o.settle;
    }
};

std::ostream &operator<<(std::ostream &out, const CheckoutPlace &p)
{
    return out << "window " << p.window << ", keypad " << p.keypad << ", ￥100 " << p.quickAmount
               << ", 结账确认 " << p.settle;
}

CheckoutPlace checkoutPlace(Road &road)
{
    return {road.windowPlace(checkout), road.placeOf(QStringLiteral("panlsz"), checkout),
            road.placeOf(QStringLiteral("b100"), checkout),
            road.placeOf(QStringLiteral("bjz"), checkout)};
}

class FastFoodCheckoutRoad : public RoadTest
{
};

// Sales one after another, the last through the member page and back: the checkout opens and
// stays where the first one opened, so the keypad and the quick amounts are where the finger
// learnt them.
TEST_P(FastFoodCheckoutRoad, opens_at_one_place_and_size_for_every_sale)
{
    walk([](Road &road) {
        ASSERT_TRUE(LogInAsCashier(road));
        ASSERT_TRUE(road.tap(QStringLiteral("btnTakeAway")));
        ASSERT_TRUE(road.waitForWindow(fastFood));
        std::vector<std::pair<std::string, CheckoutPlace>> seen;
        for (int sale = 1; sale <= 3; ++sale) {
            ASSERT_TRUE(road.tap(QStringLiteral("宫保鸡丁"), fastFood));
            ASSERT_TRUE(road.tap(QStringLiteral("bjz"), fastFood));
            ASSERT_TRUE(road.waitForWindow(checkout));
            seen.emplace_back("sale " + std::to_string(sale), checkoutPlace(road));
            if (sale == 3) {
                ASSERT_TRUE(road.tapTab(QStringLiteral("会员消费[F2]"), checkout));
                ASSERT_TRUE(road.tapTab(QStringLiteral("付款方式[F1]"), checkout));
                ASSERT_TRUE(road.waitUntil(
                    [] { return Road::shown(QStringLiteral("b100"), checkout) != nullptr; },
                    QStringLiteral("the payment page back")));
                seen.emplace_back("sale 3 after the member page", checkoutPlace(road));
            }
            ASSERT_TRUE(road.tap(QStringLiteral("b100"), checkout));
            ASSERT_TRUE(road.tap(QStringLiteral("bjz"), checkout));
            ASSERT_TRUE(road.tap(QStringLiteral("bqd"), QStringLiteral("dhkxzfom")));
            ASSERT_TRUE(road.waitForWindow(fastFood));
        }
        for (const auto &[when, place] : seen)
            EXPECT_EQ(place, seen.front().second) << when;
    });
}

// The 会员卡 button of the fast-food checkout asks for the card as well: the sale is paid from
// the card read.
TEST_P(FastFoodCheckoutRoad, the_member_card_button_pays_through_the_card)
{
    walk([](Road &road) {
        ASSERT_TRUE(LogInAsCashier(road));
        ASSERT_TRUE(OrderOnFastFood(road));
        ASSERT_TRUE(road.tap(QStringLiteral("bjz"), fastFood));
        ASSERT_TRUE(road.waitForWindow(checkout));

        ASSERT_TRUE(road.tap(QStringLiteral("会员卡"), checkout));
        ASSERT_TRUE(ReadCardC0001(road, checkout));
        ASSERT_TRUE(road.tap(QStringLiteral("bskqr"), checkout));
        ASSERT_TRUE(road.tap(QStringLiteral("bqd"), QStringLiteral("dhkxzfom")));
        ASSERT_TRUE(road.tap(QStringLiteral("bjz"), checkout));
        ASSERT_TRUE(road.tap(QStringLiteral("bqd"), QStringLiteral("dhkxzfom")));
        ASSERT_TRUE(road.waitForWindow(fastFood));

        ExpectPaidByCardC0001(road);
    });
}

INSTANTIATE_ROADS(FastFoodCheckoutRoad);

} // namespace
