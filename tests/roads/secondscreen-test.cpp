#include "road.h"

namespace {

const QString guests = QStringLiteral("shuangpingfom");

class SecondScreenRoad : public RoadTest
{
};

// The guests' screen put up from the fast-food screen's settings is closed by a finger on its
// "关闭" while the fast-food screen stays open.
TEST_P(SecondScreenRoad, closes_by_finger_over_the_fast_food_screen)
{
    walk(
        [](Road &road) {
            ASSERT_TRUE(LogInAsCashier(road));
            ASSERT_TRUE(road.tap(QStringLiteral("btnTakeAway")));
            ASSERT_TRUE(road.waitForWindow(QStringLiteral("frmTakeAway")));
            ASSERT_TRUE(road.tap(QStringLiteral("suiButton66"), QStringLiteral("frmTakeAway")));
            ASSERT_TRUE(road.tap(QStringLiteral("btnShuangping"), QStringLiteral("frmSet")));
            ASSERT_TRUE(road.tap(QStringLiteral("btnShow"), QStringLiteral("frmSet")));
            ASSERT_TRUE(road.waitForWindow(guests));
            ASSERT_TRUE(road.tap(QStringLiteral("btnClose"), guests));
            EXPECT_TRUE(road.waitUntil([] { return Road::window(guests) == nullptr; },
                                       QStringLiteral("the guests' screen closed")));
            EXPECT_TRUE(road.waitForWindow(QStringLiteral("frmTakeAway")));
        },
        Screens::TillAndGuests);
}

INSTANTIATE_ROADS(SecondScreenRoad);

} // namespace
