#include "road.h"

namespace {

class LoginRoad : public RoadTest
{
};

TEST_P(LoginRoad, a_cashier_logs_in_by_finger_to_the_main_window)
{
    walk([this](Road &road) {
        ASSERT_TRUE(LogInAsCashier(road));
        // The main window takes the screen the till gives it.
        const QRect screen(QPoint(0, 0), GetParam());
        EXPECT_TRUE(screen.contains(road.windowPlace(QStringLiteral("frmmain"))));
    });
}

INSTANTIATE_ROADS(LoginRoad);

} // namespace
