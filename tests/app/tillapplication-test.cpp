#include <frontdesk/app/tillapplication.h>

#include <platform/money/money.h>
#include <tests/support/scriptedmessageboxes.h>
#include <tests/support/testdatabase.h>

#include <gtest/gtest.h>

#include <QPixmapCache>

namespace {

TEST(TillApplicationTest, an_amount_out_of_range_stops_the_operation_not_the_program)
{
    ensureTestApplication();
    ScriptedMessageBoxes boxes;
    const Money huge = Money::maximum();

    EXPECT_FALSE(DeliverGuarded([&] { return (huge + huge).isZero(); }));
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.shown()[0].text, QStringLiteral("金额超出范围,本次操作没有完成！"));
    EXPECT_EQ(boxes.shown()[0].caption, QStringLiteral("系统信息"));

    EXPECT_TRUE(DeliverGuarded([] { return true; }));
    EXPECT_EQ(boxes.shown().size(), 1);
}

TEST(TillApplicationTest, the_pixmap_cache_keeps_a_form_set_not_every_form_since_the_start)
{
    ensureTestApplication();
    QPixmapCache::setCacheLimit(10240); // Qt's own default
    LimitPixmapCache();
    EXPECT_LE(QPixmapCache::cacheLimit(), 2048);
}

} // namespace
