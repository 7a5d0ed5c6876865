#include "road.h"

#include <vector>

namespace {

const QString checkout = QStringLiteral("frmCheckOut");

/** The checkout and the button a finger goes for on the page shown. */
struct Seen
{
    std::string when;
    QRect window;
    QRect button;
};

class DineInCheckoutRoad : public RoadTest
{
};

// Member cards read one after another on the member page, the second asking for its password:
// the checkout keeps its place and size, and 刷卡确认 and 结账确认 stay under the finger.
TEST_P(DineInCheckoutRoad, card_rows_move_no_control_under_the_finger)
{
    walk([](Road &road) {
        ASSERT_TRUE(LogInAsCashier(road));
        ASSERT_TRUE(OpenDeskToCheckout(road));

        std::vector<Seen> payment;
        std::vector<Seen> member;
        const auto look = [&road](std::vector<Seen> &seen, const char *when, const char *button) {
            seen.push_back({when, road.windowPlace(checkout),
                            road.placeOf(QString::fromUtf8(button), checkout)});
        };
        look(payment, "before the member page", "结账确认");
        ASSERT_TRUE(road.tapTab(QStringLiteral("会员消费[F2]"), checkout));
        look(member, "the member page opened", "刷卡确认");

        ASSERT_TRUE(ReadCardC0001(road, checkout));
        look(member, "C0001 read", "刷卡确认");

        ASSERT_TRUE(road.tap(QStringLiteral("btsk"), checkout));
        ASSERT_TRUE(road.typeByFinger(QStringLiteral("Edsk"), QStringLiteral("C0002\r"), checkout));
        ASSERT_TRUE(
            road.waitUntil([] { return Road::shown(QStringLiteral("edmm"), checkout) != nullptr; },
                           QStringLiteral("the password row of C0002")));
        look(member, "C0002's password asked", "刷卡确认");
        ASSERT_TRUE(road.touchKeys(QStringLiteral("edmm"), QStringLiteral("123456\r"), checkout));
        ASSERT_TRUE(
            road.waitUntil([] { return Road::shown(QStringLiteral("edmm"), checkout) == nullptr; },
                           QStringLiteral("C0002's password taken")));
        look(member, "C0002 read", "刷卡确认");

        ASSERT_TRUE(road.tapTab(QStringLiteral("付款方式[F1]"), checkout));
        look(payment, "back on the payment page", "结账确认");

        for (const auto *seen : {&payment, &member}) {
            for (const Seen &s : *seen) {
                EXPECT_EQ(s.window, seen->front().window) << s.when;
                EXPECT_EQ(s.button, seen->front().button) << s.when;
                EXPECT_FALSE(s.button.isEmpty()) << s.when;
            }
        }
        EXPECT_EQ(member.front().window, payment.front().window);
    });
}

// The sample store's 会员卡 button: a tap asks for the card, and the bill is paid from the card
// read, never with card money typed beside no card.
TEST_P(DineInCheckoutRoad, the_member_card_button_pays_through_the_card)
{
    walk([](Road &road) {
        ASSERT_TRUE(LogInAsCashier(road));
        ASSERT_TRUE(OpenDeskToCheckout(road));

        ASSERT_TRUE(road.tap(QStringLiteral("会员卡"), checkout));
        ASSERT_TRUE(ReadCardC0001(road, checkout));
        ASSERT_TRUE(road.tap(QStringLiteral("bskqr"), checkout));
        ASSERT_TRUE(
            road.answerMessage(QStringLiteral("确定会员刷卡结账吗?"), QStringLiteral("确定")));
        ASSERT_TRUE(road.tap(QStringLiteral("结账确认"), checkout));
        ASSERT_TRUE(road.answerMessage(QStringLiteral("确定要结账吗?"), QStringLiteral("确定")));
        ASSERT_TRUE(road.waitForWindow(QStringLiteral("frmmain")));

        ExpectPaidByCardC0001(road);
    });
}

INSTANTIATE_ROADS(DineInCheckoutRoad);

} // namespace
