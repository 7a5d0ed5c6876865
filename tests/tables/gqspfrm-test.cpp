// The list of today's sold-out dishes as the manager keeps it.
#include "../support/scriptedmessageboxes.h"
#include "../support/testdatabase.h"

#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/tables/forms/gqspfrm.h>
#include <frontdesk/tables/forms/spxzfrm.h>

#include <common/GlobalVal.h>
#include <platform/db/query.h>

#include <QAbstractItemModel>
#include <QDate>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <functional>
#include <tuple>

namespace {

// Fixture for the sold-out list tests, run once per database engine. It seeds tables.sql and adds
// three gqsp rows: "0005" dated yesterday, "JD001" and "0002" dated today. It then creates the
// forms that the tests reach as gqspfom and spxzfom.
class TgqspfomTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // If the base fixture skipped or failed fatally, there is no seeded database, so nothing
        // is inserted and no form is made.
        if (IsSkipped() || HasFatalFailure())
            return;
        ensureTestApplication();
        m_database->seed(QStringLiteral("tables.sql"));
        GintXtcsCategoryClass = 1;
        // Both dates come from the clock when the test runs, so the "0005" row is always a day
        // older than the other two, whatever day it is.
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        const QString yesterday
            = QDate::currentDate().addDays(-1).toString(QStringLiteral("yyyy-MM-dd"));
        for (const auto &[dish, name, day] :
             {std::tuple {"0005", "米饭", yesterday}, std::tuple {"JD001", "鸡丁", today},
              std::tuple {"0002", "酱豆腐", today}})
            db().exec(QStringLiteral("insert into gqsp (ProductNo, ProductName, Unit, StartTime) "
                                     "values (?, ?, '份', ?)"),
                      {QString::fromLatin1(dish), QString::fromUtf8(name), day});
        // The forms are made only after the rows exist, so the first show reads all three rows.
        CreateSoldOutForms();
    }

    void TearDown() override
    {
        // The forms are freed before DbTest::TearDown, the reverse of the order in SetUp.
        FreeSoldOutForms();
        DbTest::TearDown();
    }

    // Column 0 of each model row, in display order, so a test can check both which numbers are
    // listed and their order.
    QStringList listed() const
    {
        QStringList numbers;
        const QAbstractItemModel *m = gqspfom->DBGridEh2->model();
        for (int r = 0; r < m->rowCount(); ++r)
            numbers << m->index(r, 0).data().toString();
        return numbers;
    }

    // Plays the picker: searches the text and chooses the dish found, or just goes back.
    ScopedShowModalHook pickerChoosing(const QString &search)
    {
        // Stands in for the modal run of the picker. An empty search leaves through bgbClick.
        // Otherwise it types the text, searches with bcxClick and chooses with bxzClick. The
        // picker's result becomes the value the modal call returns.
        return ScopedShowModalHook([this, search](QDialog *dialog) {
            ++pickerShown;
            EXPECT_EQ(dialog, spxzfom);
            EXPECT_EQ(GstrDishPickerCaller, QStringLiteral("gqsp"));
            spxzfom->FormShow();
            if (search.isEmpty()) {
                spxzfom->bgbClick();
            } else {
                spxzfom->edtcx->setText(search);
                spxzfom->bcxClick();
                spxzfom->bxzClick();
            }
            return spxzfom->result();
        });
    }

    // Counts the picker runs across every hook made in one test.
    int pickerShown = 0;
};

TEST_P(TgqspfomTest, opening_drops_earlier_days_and_lists_today_by_number)
{
    gqspfom->show();
    // "0002" before "JD001": rows are listed by number, and yesterday's "0005" is gone.
    EXPECT_EQ(listed(), (QStringList {QStringLiteral("0002"), QStringLiteral("JD001")}));
    EXPECT_EQ(gqspfom->footerText(), QStringLiteral("记录数 2"));
    EXPECT_EQ(gqspfom->DBGridEh2->model()->index(0, 1).data().toString(), QStringLiteral("酱豆腐"));
    // Yesterday's row is deleted from the table, not only hidden from the grid.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from gqsp")).toInt(), 2);
    gqspfom->bfh->click();
    EXPECT_FALSE(gqspfom->isVisible());
    EXPECT_FALSE(gqspfom->qgqsp->isActive());
}

TEST_P(TgqspfomTest, a_dish_chosen_in_the_picker_joins_the_list_at_once)
{
    ScriptedMessageBoxes boxes;
    gqspfom->show();
    {
        // The block ends the hook before the loop below installs its own.
        auto hook = pickerChoosing(QStringLiteral("米饭"));
        gqspfom->bxz->click();
    }
    EXPECT_EQ(pickerShown, 1);
    EXPECT_EQ(
        listed(),
        (QStringList {QStringLiteral("0002"), QStringLiteral("0005"), QStringLiteral("JD001")}));
    EXPECT_EQ(gqspfom->footerText(), QStringLiteral("记录数 3"));

    // Listed already, or the picker left without a choice: the list stays as it is.
    for (const QString &search : {QStringLiteral("鸡丁"), QString()}) {
        auto hook = pickerChoosing(search);
        gqspfom->bxz->click();
        EXPECT_EQ(listed().size(), 3);
    }
    // Only the already-listed "鸡丁" shows a box; the empty search shows none.
    EXPECT_EQ(boxes.texts(), QStringList {QStringLiteral("此菜品已经在估清菜品库中存在！")});
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from gqsp")).toInt(), 3);
}

TEST_P(TgqspfomTest, delete_asks_first_and_removes_the_current_row_only_on_yes)
{
    ScriptedMessageBoxes boxes;
    gqspfom->show();
    // In number order, row 1 is JD001.
    gqspfom->DBGridEh2->selectRow(1); // JD001

    // Answer 0 declines, so the list keeps both rows.
    boxes.queueAnswer(0);
    gqspfom->bsc->click();
    EXPECT_EQ(boxes.texts(), QStringList {QStringLiteral("确定要删除此估清菜品吗?")});
    EXPECT_EQ(boxes.shown().value(0).kind, MessageBoxKind::YesNo);
    EXPECT_EQ(listed().size(), 2);

    boxes.queueAnswer(1);
    gqspfom->bsc->click();
    EXPECT_EQ(listed(), QStringList {QStringLiteral("0002")});
    EXPECT_EQ(
        db().scalar(QStringLiteral("select count(*) from gqsp where ProductNo='JD001'")).toInt(),
        0);

    // An empty list asks nothing.
    boxes.queueAnswer(1);
    // The queued yes removes "0002", the last row; the next click then finds an empty list.
    gqspfom->bsc->click();
    boxes.clear();
    gqspfom->bsc->click();
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_TRUE(boxes.texts().isEmpty());
}

TEST_P(TgqspfomTest, a_database_error_is_shown_in_the_information_box_as_on_every_screen)
{
    // Dropping the table makes opening fail, so the error reaches the message box.
    db().exec(QStringLiteral("drop table gqsp"));
    ScriptedMessageBoxes boxes;
    gqspfom->show();
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.shown().value(0).kind, MessageBoxKind::Information);
    EXPECT_FALSE(boxes.shown().value(0).text.isEmpty());
    EXPECT_TRUE(listed().isEmpty());
}

// Runs every test above once for each engine in testEngines(), named by engineName.
INSTANTIATE_TEST_SUITE_P(Engines, TgqspfomTest, ::testing::ValuesIn(testEngines()), engineName);

} // namespace
