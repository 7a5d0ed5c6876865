/*
 * Tests that take a PreparedReport and turn it into printer bytes, plain text, PDF, page images
 * and a preview dialog through ReportRender and ReportPreviewDialog. sample builds a one-page
 * report by hand, so these cases do not depend on the template engine. Each test changes the
 * sample's pages, paper or cut flag and checks the output that setting shapes. The widget tests
 * look up children by object name and check size and reach on each screen that tillScreens
 * returns.
 */
#include <platform/report/reportengine.h>
#include <platform/report/reportpreview.h>
#include <platform/report/reportrenderers.h>
#include <platform/text/gbk.h>

#include <tests/support/testdatabase.h>
#include <tests/support/tillscreens.h>

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

namespace {

PreparedReport sample()
{
    // One page with a double-size title, a plain line and a bold line; cut and three feed lines
    // are set for the printer tail.
    PreparedReport report;
    report.name = QStringLiteral("cf58");
    report.columns = 32;
    report.feedLines = 3;
    report.cut = true;
    report.pages.append({{{QStringLiteral("厨打单"), TextSize::Double, false},
                          {QStringLiteral("桌号: A01"), TextSize::Normal, false},
                          {QStringLiteral("宫保鸡丁  2份"), TextSize::Normal, true}}});
    return report;
}

class ReportRenderersTest : public ::testing::Test
{
protected:
    // Runs once before any test of this suite, ahead of the images and dialogs built below.
    static void SetUpTestSuite() { ensureTestApplication(); }
};

TEST_F(ReportRenderersTest, escpos_sets_gbk_mode_sizes_weight_and_ends_with_feed_and_cut)
{
    const QByteArray bytes = ReportRender::toEscPos(sample());
    // The expected stream is built in output order, one line at a time. A prefix comes before a
    // line only when its size or weight differs from the line before: the third line keeps normal
    // size and so gets only the weight prefix, and the weight is reset after it.
    QByteArray expected("\x1b@\x1c&", 4);
    expected += QByteArray("\x1d!\x11\x1c!\x0c", 6) + toGbk(QStringLiteral("厨打单")) + '\n';
    expected += QByteArray("\x1d!\x00\x1c!\x00", 6) + toGbk(QStringLiteral("桌号: A01")) + '\n';
    expected += QByteArray("\x1b"
                           "E\x01",
                           3)
        + toGbk(QStringLiteral("宫保鸡丁  2份")) + '\n';
    expected += QByteArray("\x1b"
                           "E\x00",
                           3);
    expected += QByteArray("\x1b"
                           "d\x03",
                           3)
        + QByteArray("\x1dVB\x00", 4);
    // Comparing hex dumps shows which byte differs in a failure message.
    EXPECT_EQ(bytes.toHex(' '), expected.toHex(' '));
}

TEST_F(ReportRenderersTest, escpos_cuts_after_every_page_only_when_the_template_asks)
{
    PreparedReport report = sample();
    report.pages.append(report.pages.first());
    // With two pages and cut set the tail sequence appears twice; with cut cleared it never
    // appears.
    EXPECT_EQ(ReportRender::toEscPos(report).count(QByteArray("\x1dVB\x00", 4)), 2);
    report.cut = false;
    EXPECT_EQ(ReportRender::toEscPos(report).count(QByteArray("\x1dVB\x00", 4)), 0);
}

TEST_F(ReportRenderersTest, text_separates_pages_with_a_form_feed_line)
{
    PreparedReport report = sample();
    report.pages.append({{{QStringLiteral("p2"), TextSize::Normal, false}}});
    // Page one keeps its three lines in order, then a form-feed line, then page two.
    EXPECT_EQ(ReportRender::toText(report),
              QStringLiteral("厨打单\n桌号: A01\n宫保鸡丁  2份\n\f\np2\n"));
}

TEST_F(ReportRenderersTest, pdf_has_one_page_per_prepared_page_as_long_as_its_lines)
{
    PreparedReport report = sample();
    PreparedPage longPage;
    for (int i = 0; i < 40; ++i)
        longPage.lines.append({QStringLiteral("line %1").arg(i), TextSize::Normal, false});
    report.pages.append(longPage);

    const QByteArray pdf = ReportRender::toPdfBytes(report);
    ASSERT_TRUE(pdf.startsWith("%PDF-"));
    // The pattern excludes the /Pages node, so it counts only page objects: one for each of the
    // two pages.
    EXPECT_EQ(
        QString::fromLatin1(pdf).count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]"))),
        2);
    const QSizeF first = ReportRender::pageSizeMm(report, 0);
    const QSizeF second = ReportRender::pageSizeMm(report, 1);
    // The sample sets no paper width, and its page comes out 58 mm wide.
    EXPECT_DOUBLE_EQ(first.width(), 58.0);
    // The long page has 43 lines against the first page's 3, so its height must be far more than
    // five times larger.
    EXPECT_GT(second.height(), first.height() * 5);

    QTemporaryDir dir;
    QString error;
    EXPECT_TRUE(ReportRender::toPdf(report, dir.filePath(QStringLiteral("a.pdf")), &error));
    // The PDF goes into a folder that does not exist, so writing fails and the error text is
    // filled.
    EXPECT_FALSE(
        ReportRender::toPdf(report, dir.filePath(QStringLiteral("no/such/a.pdf")), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(ReportRenderersTest, page_image_shows_ink_where_the_lines_are)
{
    const QImage image = ReportRender::pageImage(sample(), 0, 100);
    ASSERT_FALSE(image.isNull());
    // Width follows paper millimetres over 25.4 times the resolution: 58 / 25.4 * 100 is about 228
    // pixels.
    EXPECT_NEAR(image.width(), 58 / 25.4 * 100, 2);
    int dark = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
    }
    EXPECT_GT(dark, 100);
    // There is no page at index 5, so the image is null.
    EXPECT_TRUE(ReportRender::pageImage(sample(), 5).isNull());
}

TEST_F(ReportRenderersTest, preview_shows_every_page_and_print_accepts)
{
    PreparedReport report = sample();
    report.pages.append(report.pages.first());
    // Each page is shown in a label named page followed by its number from one.
    ReportPreviewDialog dialog(report);
    EXPECT_EQ(dialog.pageCount(), 2);
    EXPECT_NE(dialog.findChild<QLabel *>(QStringLiteral("page2")), nullptr);
    auto *print = dialog.findChild<QPushButton *>(QStringLiteral("btnPrint"));
    ASSERT_NE(print, nullptr);
    // Clicking btnPrint closes the dialog with Accepted.
    print->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// The shift report on 80 mm paper, long enough to scroll: every column of it shows on each
// screen of a till, and its buttons take a finger.
TEST_F(ReportRenderersTest, preview_shows_the_whole_page_width_with_finger_sized_buttons)
{
    PreparedReport report = sample();
    report.name = QStringLiteral("kccwbb80");
    report.paperWidthMm = 80;
    report.columns = 48;
    // leftJustified counts characters, not columns: the four Chinese characters add four columns,
    // so 37 characters take 41 columns and the amount brings the line to 48, exactly the column
    // count.
    for (int i = 0; i < 60; ++i)
        report.pages.first().lines.append(
            {QStringLiteral("现金收入%1").arg(i).leftJustified(37) + QStringLiteral("1234.56"),
             TextSize::Normal, false});
    const QList<QScreen *> screens = tillScreens();
    ASSERT_EQ(screens.size(), tillScreenSizes().size());
    // A fresh dialog is built and placed on each till screen in turn.
    for (QScreen *screen : screens) {
        SCOPED_TRACE(screen->geometry().width());
        ReportPreviewDialog dialog(report);
        placeOnScreen(&dialog, screen);
        EXPECT_TRUE(fitsScreen(&dialog, screen));
        auto *pages = dialog.findChild<QScrollArea *>();
        auto *page = dialog.findChild<QLabel *>(QStringLiteral("page1"));
        ASSERT_NE(pages, nullptr);
        ASSERT_NE(page, nullptr);
        EXPECT_FALSE(pages->horizontalScrollBar()->isVisible());
        EXPECT_TRUE(pages->verticalScrollBar()->isVisible()); // a long report scrolls down
        // The page label's rectangle in viewport coordinates must lie within the viewport width,
        // so nothing of it is cut off at the sides.
        const QRect shown(page->mapTo(pages->viewport(), QPoint(0, 0)), page->size());
        EXPECT_GE(shown.left(), 0);
        EXPECT_LE(shown.right(), pages->viewport()->width() - 1);
        // Drawn at its print size where the screen has room.
        EXPECT_NEAR(page->pixmap().width(), 80 / 25.4 * 150, 2);
        for (const char *name : {"btnPrint", "btnClose"}) {
            auto *button = dialog.findChild<QPushButton *>(QString::fromLatin1(name));
            ASSERT_NE(button, nullptr);
            EXPECT_GE(button->height(), fingerHeight) << name;
            EXPECT_GE(button->width(), fingerHeight) << name;
            EXPECT_TRUE(reachableOnScreen(button)) << name;
        }
    }
}

} // namespace
