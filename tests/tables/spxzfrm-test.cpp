// The dish picker adding to today's sold-out list.
#include "../support/scriptedmessageboxes.h"
#include "../support/testdatabase.h"
#include "../support/tillscreens.h"

#include <frontdesk/tables/forms/spxzfrm.h>

#include <common/GlobalVal.h>
#include <platform/db/query.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTreeWidget>

namespace {

class TspxzfomTest : public DbTest
{
protected:
    // Creates the application the widgets need and seeds the tables. It then sets a class depth of
    // 2 and the caller tag gqsp, under which the picker adds to the sold-out list.
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ensureTestApplication();
        m_database->seed(QStringLiteral("tables.sql"));
        GintXtcsCategoryClass = 2;
        GstrDishPickerCaller = QStringLiteral("gqsp");
    }
};

TEST_P(TspxzfomTest, adds_the_current_dish_once)
{
    Tspxzfom form;
    form.FormShow();
    // With depth 2 the tree shows the two top classes, the first with its two middle classes, and
    // the grid lists all five dishes.
    EXPECT_EQ(form.Tv1->topLevelItemCount(), 2);
    EXPECT_EQ(form.Tv1->topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(form.qsp->recordCount(), 5);

    // Searching 米饭 leaves one dish, whose quantity box shows 1 and price box 2.
    form.edtcx->setText(QStringLiteral("米饭"));
    form.bcxClick();
    ASSERT_EQ(form.qsp->recordCount(), 1);
    EXPECT_EQ(form.Edsl->text(), QStringLiteral("1"));
    EXPECT_EQ(form.Edjg->text(), QStringLiteral("2"));

    // ScriptedMessageBoxes records the boxes the form would show, so the duplicate message can be
    // checked without a dialog.
    ScriptedMessageBoxes boxes;
    form.bxzClick();
    EXPECT_TRUE(form.FboolDishAdded);
    EXPECT_EQ(db().scalar(QStringLiteral("select ProductNo from gqsp")).toString(),
              QStringLiteral("0005"));

    // The flag is reset so the second add can show that a refused add leaves it false.
    form.FboolDishAdded = false;
    form.bxzClick();
    EXPECT_FALSE(form.FboolDishAdded);
    EXPECT_EQ(boxes.texts(), QStringList {QStringLiteral("此菜品已经在估清菜品库中存在！")});
    EXPECT_EQ(boxes.shown()[0].caption, QStringLiteral("系统信息"));
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from gqsp")).toInt(), 1);
}

TEST_P(TspxzfomTest, a_middle_class_lists_its_dishes_not_withdrawn)
{
    Tspxzfom form;
    form.FormShow();
    // Selecting 炒菜 and clicking shows its name in Label2 and lists its single dish JD001.
    form.Tv1->setCurrentItem(form.Tv1->topLevelItem(0)->child(0)); // 热菜 / 炒菜
    form.Tv1Click();
    EXPECT_EQ(form.Label2->text(), QStringLiteral("炒菜"));
    ASSERT_EQ(form.qsp->recordCount(), 1);
    EXPECT_EQ(form.qsp->asString(QStringLiteral("ProductNo")), QStringLiteral("JD001"));
}

// Reached from the sold-out list on the till's touch screen: every class, dish row, box and
// button a finger high, and the dish list's scroll bar a finger wide.
TEST_P(TspxzfomTest, every_control_takes_a_finger)
{
    Tspxzfom form;
    // Each till screen is tried in turn. The tree is expanded so child rows are measured too, and
    // events are processed so the layout settles before measuring.
    for (QScreen *screen : tillScreens()) {
        placeOnScreen(&form, screen);
        form.Tv1->expandAll();
        QApplication::processEvents();
        EXPECT_EQ(tooSmallForFinger(&form).join(QStringLiteral(", ")).toStdString(), "")
            << screen->name().toStdString();
        EXPECT_GE(form.edtcx->height(), fingerHeight);
        // The scroll bar's size hint is checked, not its current width.
        EXPECT_GE(form.DBGridEh2->verticalScrollBar()->sizeHint().width(), fingerHeight);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, TspxzfomTest, ::testing::ValuesIn(testEngines()), engineName);

} // namespace
