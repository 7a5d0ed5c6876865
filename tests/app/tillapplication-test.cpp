/*
 * Checks three safeguards of the till application, each after ensureTestApplication has set up the
 * application. One guards against a money overflow: the guarded delivery must return false and
 * show exactly one message box rather than end the program. One checks the size limit of the
 * pixmap cache. One checks that, once one malloc arena is kept, a new thread allocates from the
 * break heap. inBreakHeap locates a block by reading the process's own memory map.
 */
#include <frontdesk/app/tillapplication.h>

#include <platform/money/money.h>
#include <tests/support/scriptedmessageboxes.h>
#include <tests/support/testdatabase.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QPixmapCache>

#include <cstdlib>
#include <thread>

namespace {

/** Whether the block lies in the program's break heap, the one malloc_trim gives back. */
bool inBreakHeap(const void *block)
{
    // The map is read only on Linux. If it cannot be opened, the answer is false, so the death
    // test below exits with code 1.
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        // Only the first line tagged [heap] is considered, and it decides the answer.
        if (!line.endsWith("[heap]"))
            continue;
        // A maps line begins "start-end" in hex before the first space. "55d0c000-55d2d000 rw-p
        // ..." yields {"55d0c000","55d2d000"}. The end is exclusive, hence the strict < below.
        const QList<QByteArray> range = line.left(line.indexOf(' ')).split('-');
        const auto address = reinterpret_cast<quintptr>(block);
        return address >= range.value(0).toULongLong(nullptr, 16)
            && address < range.value(1).toULongLong(nullptr, 16);
    }
    return false;
}

TEST(TillApplicationTest, an_amount_out_of_range_stops_the_operation_not_the_program)
{
    ensureTestApplication();
    ScriptedMessageBoxes boxes;
    const Money huge = Money::maximum();

    // Adding the maximum to itself goes out of range. The guard must turn that into a false result
    // and a single box.
    EXPECT_FALSE(DeliverGuarded([&] { return (huge + huge).isZero(); }));
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.shown()[0].text, QStringLiteral("金额超出范围,本次操作没有完成！"));
    EXPECT_EQ(boxes.shown()[0].caption, QStringLiteral("系统信息"));

    // A call that succeeds passes its true through and shows nothing, so the count stays at one.
    EXPECT_TRUE(DeliverGuarded([] { return true; }));
    EXPECT_EQ(boxes.shown().size(), 1);
}

TEST(TillApplicationTest, the_pixmap_cache_keeps_a_form_set_not_every_form_since_the_start)
{
    ensureTestApplication();
    // This resets the limit in kilobytes to Qt's default first, so the check sees what
    // LimitPixmapCache lowers rather than a limit left by an earlier test.
    QPixmapCache::setCacheLimit(10240); // Qt's own default
    LimitPixmapCache();
    EXPECT_LE(QPixmapCache::cacheLimit(), 2048);
}

TEST(TillApplicationTest, a_thread_allocates_from_the_heap_given_back_after_each_bill)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer brings an allocator of its own";
#endif
    // A process of its own: the threads of earlier tests left arenas that a new thread reuses.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exit code 0 means the thread's block lay in the break heap. _Exit skips destructors and
    // atexit handlers in the child.
    EXPECT_EXIT(
        {
            KeepOneMallocArena();
            void *block = nullptr;
            std::thread([&block] { block = std::malloc(64); }).join();
            std::_Exit(inBreakHeap(block) ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
