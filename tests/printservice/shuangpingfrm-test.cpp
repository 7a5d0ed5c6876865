// The customer second screen: where it shows, which list, the sale it shows and its video.
#include <frontdesk/foundation/ui/secondscreensize.h>
#include <frontdesk/printing/customersale.h>
#include <frontdesk/printing/forms/shuangpingfrm.h>

#include <common/GlobalVal.h>
#include <common/untPublicConst.h>
#include <tests/support/salelinerow.h>
#include <tests/support/testdatabase.h>
#include <tests/support/tillscreens.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMediaPlayer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTableView>
#include <QTimer>

#include <functional>

namespace {

using namespace MoneyLiterals;

/** Runs the event loop until the condition holds or the time is up. */
bool waitFor(const std::function<bool()> &condition, int ms)
{
    // Polls with short event-loop passes of at most 20 ms each. The condition is checked once more
    // after the loop, so a condition that turns true during the last pass still counts as met.
    QElapsedTimer t;
    t.start();
    while (!condition() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

/** Whether a media back end (a Qt multimedia plugin) is loaded into this process. */
bool mediaBackEndLoaded()
{
    // Reads this process's memory map, so it only works where /proc exists. If the file cannot be
    // opened, the answer is false.
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/plugins/multimedia/");
}

// Each test gets a database from DbTest and a freshly created second screen.
// INSTANTIATE_TEST_SUITE_P at the end runs every TEST_P once per engine. TearDown undoes SetUp in
// reverse order.
class SecondScreenTest : public DbTest
{
protected:
    // The widgets need an application object, which is made once for the whole suite.
    static void SetUpTestSuite() { ensureTestApplication(); }

    void SetUp() override
    {
        DbTest::SetUp();
        // If the database part was skipped or failed, no screen is created, and TearDown then
        // frees only what exists.
        if (IsSkipped() || HasFatalFailure())
            return;
        // CustomerSale::changed is called with an empty string before and after each test. Every
        // test therefore starts from the same shown-sale state, whatever an earlier test left
        // behind.
        CustomerSale::changed(QString());
        // Taken before CreateSecondScreen. A loaded plugin stays mapped for the rest of the
        // process, so only this value tells whether creating the screen itself loaded it.
        m_backEndBefore = mediaBackEndLoaded();
        CreateSecondScreen();
    }

    void TearDown() override
    {
        // The screen goes first and the database last, mirroring the order in SetUp.
        FreeSecondScreen();
        CustomerSale::changed(QString());
        DbTest::TearDown();
    }

    QString debugLog() const
    {
        // When the log is missing, this returns an empty string, so a contains() check simply
        // fails rather than erroring.
        QFile log(GstrDebugPath + QStringLiteral("debug--xsmx.txt"));
        return log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()) : QString();
    }

    /** A one-second video in the program folder; false when ffmpeg is missing. */
    bool makeVideo()
    {
        // Without ffmpeg on the PATH, this returns false and the calling test skips.
        const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        if (ffmpeg.isEmpty())
            return false;
        QProcess p;
        // Generates 64x48 frames at 10 fps for one second, which is ten frames. They are encoded
        // as wmv2 into GstrAppPath as sp.wmv, the file the screen plays; -y overwrites an older
        // copy.
        p.start(ffmpeg,
                {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"),
                 QStringLiteral("lavfi"), QStringLiteral("-i"),
                 QStringLiteral("testsrc=size=64x48:rate=10:duration=1"), QStringLiteral("-c:v"),
                 QStringLiteral("wmv2"), QStringLiteral("-y"),
                 GstrAppPath + QStringLiteral("sp.wmv")});
        // Gives up after 30 s. A timeout or a nonzero exit both count as failure.
        return p.waitForFinished(30000) && p.exitCode() == 0;
    }

    bool m_backEndBefore = false;
};

TEST_P(SecondScreenTest, sits_right_of_the_primary_screen_in_the_chosen_size)
{
    // Read before showing, because the expected x is the primary's width. A 1024-wide primary
    // gives QRect(1024, 0, 800, 600): the window sits flush against the primary's right edge, at
    // the top.
    const int primaryWidth = QGuiApplication::primaryScreen()->geometry().width();
    ShowSecondScreen(QStringLiteral("800"), QStringLiteral("600"));
    EXPECT_EQ(shuangpingfom->geometry(), QRect(primaryWidth, 0, 800, 600));
    EXPECT_TRUE(shuangpingfom->windowFlags().testFlag(Qt::FramelessWindowHint));
    // The side panel has a fixed width at this window size.
    EXPECT_EQ(shuangpingfom->Panel2->width(), 246);
    EXPECT_TRUE(SecondScreenVisible());
    CloseSecondScreen();
    EXPECT_FALSE(SecondScreenVisible());
}

TEST(SecondScreenSizeTest, empty_or_unknown_sizes_are_800_by_600)
{
    struct Case
    {
        const char *width, *height;
        QSize size;
    };
    // Each dimension falls back on its own: "1920","" gives 1920x600. Non-numeric ("12x"),
    // negative ("-5") and too-large ("99999") values fall back, while surrounding spaces (" 1024
    // ") are accepted. The size lists have 11 widths, and 1080 is the largest height.
    const Case cases[] = {
        {"1280", "720", {1280, 720}}, {"", "", {800, 600}},        {"1920", "", {1920, 600}},
        {"12x", "1080", {800, 1080}}, {"-5", "99999", {800, 600}}, {" 1024 ", "768", {1024, 768}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(
            SecondScreenSize::chosen(QString::fromLatin1(c.width), QString::fromLatin1(c.height)),
            c.size)
            << c.width << "x" << c.height;
    EXPECT_EQ(SecondScreenSize::widths().size(), 11);
    EXPECT_EQ(SecondScreenSize::heights().last(), QStringLiteral("1080"));
}

TEST_P(SecondScreenTest, the_cream_list_only_while_the_fast_food_screen_shows)
{
    // The flag is a global, so it is set per pass and reset afterwards. This keeps later tests
    // from seeing fast-food mode.
    for (bool fastFood : {true, false}) {
        GboolTakeAwayOpen = fastFood;
        ShowSecondScreen(QStringLiteral("800"), QStringLiteral("600"));
        EXPECT_EQ(shuangpingfom->grid->isVisible(), fastFood);
        EXPECT_EQ(shuangpingfom->grid2->isVisible(), !fastFood);
        CloseSecondScreen();
    }
    GboolTakeAwayOpen = false;
}

TEST_P(SecondScreenTest, shows_the_open_lines_of_the_current_sale_after_each_change)
{
    // Bill 000100001 has one open line (28 × 2 = 56.00) and one settled line, and bill 000200001
    // has another open line. Only the open line of the chosen bill may appear, giving one row.
    SaleLineRow(QStringLiteral("000100001"))
        .dish("D01", "宫保鸡丁")
        .priced(28_yuan, 2)
        .insert(db());
    SaleLineRow(QStringLiteral("000100001"))
        .dish("D02", "米饭")
        .priced(2_yuan, 1)
        .settled()
        .insert(db());
    SaleLineRow(QStringLiteral("000200001")).dish("D03", "可乐").priced(5_yuan, 1).insert(db());
    ShowSecondScreen(QStringLiteral("800"), QStringLiteral("600"));
    // The screen refreshes on this call, not when rows are inserted.
    CustomerSale::changed(QStringLiteral("000100001"));
    const QAbstractItemModel *lines = shuangpingfom->grid2->model();
    ASSERT_EQ(lines->rowCount(), 1);
    EXPECT_EQ(lines->index(0, 0).data().toString(), QStringLiteral("宫保鸡丁"));
    EXPECT_EQ(lines->index(0, 1).data().toString(), QStringLiteral("2"));
    EXPECT_EQ(lines->index(0, 2).data().toString(), QStringLiteral("56.00"));
    EXPECT_EQ(shuangpingfom->grid2Footer->text(), QStringLiteral("合计  56.00"));
    // Column 2 is headed differently in grid2 and in grid.
    EXPECT_EQ(lines->headerData(2, Qt::Horizontal).toString(), QStringLiteral("实收"));
    EXPECT_EQ(shuangpingfom->grid->model()->headerData(2, Qt::Horizontal).toString(),
              QStringLiteral("金额"));

    // The pointer read earlier still sees two rows, so the same model object is refilled on each
    // change. The total goes from 56.00 + 6.00 to 62.00.
    SaleLineRow(QStringLiteral("000100001")).dish("D04", "酸梅汤").priced(6_yuan, 1).insert(db());
    CustomerSale::changed(QStringLiteral("000100001"));
    EXPECT_EQ(lines->rowCount(), 2);
    EXPECT_EQ(shuangpingfom->grid2Footer->text(), QStringLiteral("合计  62.00"));
}

TEST_P(SecondScreenTest, the_amounts_show_whole_in_a_list_without_unused_room)
{
    // 1238 × 12 = 14856.00 gives the widest amount text. The long dish name tests that the name
    // column absorbs the leftover space.
    SaleLineRow(QStringLiteral("000100001"))
        .dish("D01", "宫保鸡丁盖浇饭")
        .priced(1238_yuan, 12)
        .insert(db());
    SaleLineRow(QStringLiteral("000100001")).dish("D02", "米饭").priced(2_yuan, 1).insert(db());
    for (bool fastFood : {true, false}) {
        SCOPED_TRACE(fastFood);
        GboolTakeAwayOpen = fastFood;
        ShowSecondScreen(QStringLiteral("800"), QStringLiteral("600"));
        CustomerSale::changed(QStringLiteral("000100001"));
        // Lets the relayout triggered by the change finish before column widths are read.
        QCoreApplication::processEvents();
        QTableView *list = fastFood ? shuangpingfom->grid : shuangpingfom->grid2;
        const QFontMetrics metrics(list->font());
        int used = 0;
        // Sums all three column widths. Columns 1 and 2 must also hold their widest text plus 4
        // pixels of margin.
        for (int c = 0; c < 3; ++c) {
            used += list->columnWidth(c);
            if (c == 0)
                continue; // the name column takes the rest; a long name may be cut
            for (int r = 0; r < list->model()->rowCount(); ++r) {
                const QString text = list->model()->index(r, c).data().toString();
                EXPECT_LE(metrics.horizontalAdvance(text) + 4, list->columnWidth(c))
                    << text.toStdString();
            }
        }
        // The total must be within one pixel of the viewport width: no unused room, and no
        // overflow that would need horizontal scrolling.
        EXPECT_GE(used, list->viewport()->width() - 1);
        EXPECT_LE(used, list->viewport()->width());
        CloseSecondScreen();
    }
    GboolTakeAwayOpen = false;
}

TEST(SecondScreenPlacementTest, beside_the_primary_screen_and_never_over_the_only_one)
{
    const QRect small(0, 0, 1024, 768);
    const QRect wide(0, 0, 1280, 800);
    struct Case
    {
        QSize size;
        QRect primary;
        QList<QRect> screens;
        QRect placed;
    };
    // An empty QRect means "do not place". The first two cases place the window at the second
    // screen's left edge, x 1024 or 1280. With only one screen, nothing is placed, even when the
    // window would fit.
    const QList<Case> cases {
        {{800, 600}, small, {small, QRect(1024, 0, 1280, 800)}, QRect(1024, 0, 800, 600)},
        {{800, 600}, wide, {wide, QRect(1280, 0, 1024, 768)}, QRect(1280, 0, 800, 600)},
        {{800, 600}, small, {small}, QRect()},
        {{800, 600}, wide, {wide}, QRect()},
        {{1280, 800}, small, {small}, QRect()},
        // A screen above the till is not beside it.
        {{800, 600}, small, {small, QRect(0, -768, 1024, 768)}, QRect()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Tshuangpingfom::placement(c.size, c.primary, c.screens), c.placed)
            << c.size.width() << " " << c.screens.size();
}

// The borderless window has no title bar, and a till has no window manager: only its own button
// closes it by touch.
TEST_P(SecondScreenTest, closes_by_a_finger_sized_button)
{
    ShowSecondScreen(QStringLiteral("800"), QStringLiteral("600"));
    ASSERT_TRUE(SecondScreenVisible());
    EXPECT_TRUE(shuangpingfom->btnClose->isVisible());
    // tooSmallForFinger lists the controls below finger size, so an empty joined string means none
    // are too small.
    EXPECT_EQ(tooSmallForFinger(shuangpingfom).join(QStringLiteral(", ")).toStdString(), "");
    shuangpingfom->btnClose->click();
    EXPECT_FALSE(SecondScreenVisible());
}

// Whether Qt keeps the window's input from it for a modal window, as its events tell.
class BlockWatch : public QObject
{
public:
    // The filter is installed at construction and never consumes an event, since eventFilter
    // always returns false.
    explicit BlockWatch(QWidget *window) { window->installEventFilter(this); }
    bool blocked = false;

protected:
    // Keeps only the latest state. A WindowUnblocked after a WindowBlocked sets it back to false.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::WindowBlocked)
            blocked = true;
        else if (event->type() == QEvent::WindowUnblocked)
            blocked = false;
        return false;
    }
};

// The fast-food screen and its checkout are modal over the main window; the guests' screen
// still closes by its own button.
TEST_P(SecondScreenTest, its_close_button_answers_over_the_tills_modal_screens)
{
    ShowSecondScreen(QStringLiteral("800"), QStringLiteral("600"));
    ASSERT_TRUE(SecondScreenVisible());
    BlockWatch watch(shuangpingfom);
    QDialog screen;
    QDialog checkout;
    QStringList blocked;
    // The timer callback runs inside screen.exec()'s loop and opens the checkout dialog there.
    // Checkout's own timer records the state and rejects it, then the outer callback records again
    // and rejects screen. Each entry is taken while one more modal loop is running.
    QTimer::singleShot(0, &screen, [&] {
        blocked << QStringLiteral("screen %1").arg(watch.blocked);
        QTimer::singleShot(0, &checkout, [&] {
            blocked << QStringLiteral("checkout %1").arg(watch.blocked);
            checkout.reject();
        });
        checkout.exec();
        blocked << QStringLiteral("back %1").arg(watch.blocked);
        screen.reject();
    });
    screen.exec();
    // A bool formats through arg() as 0 or 1. Three zeros mean the second screen was never blocked
    // at any depth.
    EXPECT_EQ(blocked, (QStringList {"screen 0", "checkout 0", "back 0"}));
    EXPECT_FALSE(watch.blocked);
}

// The till's Chinese face is one large file: a list in a Latin face would take its Chinese from
// further faces of that file, megabytes more for as long as the till runs.
TEST_P(SecondScreenTest, the_lists_and_totals_draw_in_a_song_face_or_the_tills_own)
{
    // The family Qt actually resolved for the application font, not the family requested.
    const QString tillFace = QFontInfo(QGuiApplication::font()).family();
    const QStringList song {QStringLiteral("宋体"), QStringLiteral("SimSun")};
    for (QWidget *w :
         {static_cast<QWidget *>(shuangpingfom->grid), static_cast<QWidget *>(shuangpingfom->grid2),
          static_cast<QWidget *>(shuangpingfom->gridFooter),
          static_cast<QWidget *>(shuangpingfom->grid2Footer)}) {
        const QString face = QFontInfo(w->font()).family();
        EXPECT_TRUE(face == tillFace || song.contains(face))
            << w->objectName().toStdString() << ": " << face.toStdString();
    }
}

// The back end and its codec libraries take some 14 MB: a till that never shows the second
// screen never loads them.
TEST_P(SecondScreenTest, the_media_back_end_loads_when_the_screen_first_shows)
{
    // m_backEndBefore comes from SetUp, before the screen existed. If an earlier test already
    // loaded the plugin, this one can prove nothing.
    if (m_backEndBefore)
        GTEST_SKIP() << "an earlier test of this process loaded the media back end";
    EXPECT_FALSE(mediaBackEndLoaded());
    ShowSecondScreen(QStringLiteral("800"), QStringLiteral("600"));
    // Creating the screen in SetUp did not load the back end, but showing it did.
    EXPECT_TRUE(mediaBackEndLoaded());
}

TEST_P(SecondScreenTest, a_missing_video_shows_the_screen_without_it_and_logs_it)
{
    // The folder must exist so the screen can write its log there.
    QDir().mkpath(GstrDebugPath);
    ShowSecondScreen(QStringLiteral("800"), QStringLiteral("600"));
    EXPECT_TRUE(shuangpingfom->isVisible());
    // With no sp.wmv present, the player is given no source at all.
    EXPECT_TRUE(shuangpingfom->MediaPlayer1->source().isEmpty());
    EXPECT_TRUE(debugLog().contains(QStringLiteral("sp.wmv")));
}

TEST_P(SecondScreenTest, an_unplayable_video_is_logged_and_the_screen_stays)
{
    QDir().mkpath(GstrDebugPath);
    // A file with the right name but no video data in it.
    QFile bad(GstrAppPath + QStringLiteral("sp.wmv"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("no video at all");
    bad.close();
    ShowSecondScreen(QStringLiteral("800"), QStringLiteral("600"));
    EXPECT_TRUE(
        waitFor([this] { return debugLog().contains(QStringLiteral("second screen")); }, 10000));
    EXPECT_TRUE(shuangpingfom->isVisible());
}

TEST_P(SecondScreenTest, the_video_plays_past_its_end_again_and_again)
{
    if (!makeVideo())
        GTEST_SKIP() << "ffmpeg is needed to make the test video";
    ShowSecondScreen(QStringLiteral("800"), QStringLiteral("600"));
    QMediaPlayer *player = shuangpingfom->MediaPlayer1;
    EXPECT_EQ(player->loops(), QMediaPlayer::Infinite);
    // The position comes back to the start twice: the one-second video looped.
    int wraps = 0;
    qint64 last = 0;
    // A position more than 300 ms below the previous one counts as one wrap back to the start.
    // Smaller backward steps are ignored as jitter.
    QObject::connect(player, &QMediaPlayer::positionChanged, player, [&](qint64 position) {
        if (position + 300 < last)
            ++wraps;
        last = position;
    });
    // Ten frames a second: more than fifteen painted means frames after the first end.
    const VideoPanel *panel = shuangpingfom->Panel1;
    // Both conditions must hold within 30 s. The message reports the counts if they do not.
    EXPECT_TRUE(waitFor([&] { return wraps >= 2 && panel->frameCount() > 15; }, 30000))
        << "wraps " << wraps << ", frames " << panel->frameCount();
    EXPECT_EQ(player->error(), QMediaPlayer::NoError);
}

// Runs each TEST_P once per engine from testEngines(), naming each run with engineName.
INSTANTIATE_TEST_SUITE_P(Engines, SecondScreenTest, ::testing::ValuesIn(testEngines()), engineName);

} // namespace
