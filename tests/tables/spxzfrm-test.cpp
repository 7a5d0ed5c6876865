// The dish picker adding to today's sold-out list.
#include "../support/scriptedmessageboxes.h"
#include "../support/testdatabase.h"

#include <frontdesk/tables/forms/spxzfrm.h>

#include <common/GlobalVal.h>
#include <platform/db/query.h>

#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>

namespace {

class TspxzfomTest : public DbTest
{
protected:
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
    EXPECT_EQ(form.Tv1->topLevelItemCount(), 2);
    EXPECT_EQ(form.Tv1->topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(form.qsp->recordCount(), 5);

    form.edtcx->setText(QStringLiteral("米饭"));
    form.bcxClick();
    ASSERT_EQ(form.qsp->recordCount(), 1);
    EXPECT_EQ(form.Edsl->text(), QStringLiteral("1"));
    EXPECT_EQ(form.Edjg->text(), QStringLiteral("2"));

    ScriptedMessageBoxes boxes;
    form.bxzClick();
    EXPECT_TRUE(form.FboolDishAdded);
    EXPECT_EQ(db().scalar(QStringLiteral("select ProductNo from gqsp")).toString(),
              QStringLiteral("0005"));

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
    form.Tv1->setCurrentItem(form.Tv1->topLevelItem(0)->child(0)); // 热菜 / 炒菜
    form.Tv1Click();
    EXPECT_EQ(form.Label2->text(), QStringLiteral("炒菜"));
    ASSERT_EQ(form.qsp->recordCount(), 1);
    EXPECT_EQ(form.qsp->asString(QStringLiteral("ProductNo")), QStringLiteral("JD001"));
}

INSTANTIATE_TEST_SUITE_P(Engines, TspxzfomTest, ::testing::ValuesIn(testEngines()), engineName);

} // namespace
