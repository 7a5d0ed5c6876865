/*
 * Exercises the deliverer picker dialog, Tscrxzfom, as the two caller forms open it through
 * bscrClick. acting installs a ScopedShowModalHook, so no window waits for input. The hook calls
 * FormShow to fill the list, runs the test's actions on the dialog, and hands back the dialog's
 * result as the modal outcome. GstrDeliveryPickerCaller holds the caller's tag while the picker is
 * up, which decides whose fields take the choice, and it is emptied afterwards.
 */
#include "takeawaytest.h"

#include <frontdesk/fastfood/forms/scrxzfrm.h>
#include <frontdesk/fastfood/forms/scxxfrm.h>
#include <frontdesk/fastfood/forms/wlddscfrm.h>
#include <frontdesk/foundation/ui/showmodal.h>

#include <common/GlobalVal.h>
#include <tests/support/fingertyping.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>

namespace {

class DelivererPickerTest : public TakeAwayTest
{
protected:
    // Adds one row to fwy with the given JobNo and UserName.
    void addServicer(const QString &jobNo, const QString &name)
    {
        db().insertColumns(QStringLiteral("fwy"),
                           {QStringLiteral("JobNo"), QStringLiteral("UserName")}, {jobNo, name});
    }

    /** Acts on the picker while a caller shows it. */
    static ScopedShowModalHook acting(const std::function<void(Tscrxzfom &)> &act)
    {
        // FormShow runs before act because the dialog is never really shown, and act expects the
        // model already filled.
        return ScopedShowModalHook([act](QDialog *dialog) {
            auto *picker = qobject_cast<Tscrxzfom *>(dialog);
            picker->FormShow();
            act(*picker);
            return picker->result();
        });
    }

    // Selects the row in column 0 of the dialog's model, then clicks bqd to confirm it.
    static void chooseRow(Tscrxzfom &picker, int row)
    {
        picker.q->setCurrentIndex(picker.q->model()->index(row, 0));
        picker.bqd->click();
    }

    // Deletes the form held in scrxzfom and empties the caller tag, so no later test starts with
    // either left over.
    void TearDown() override
    {
        delete scrxzfom;
        GstrDeliveryPickerCaller.clear();
        TakeAwayTest::TearDown();
    }
};

TEST_P(DelivererPickerTest, lists_servicers_by_job_number_and_fills_in_the_chosen_one)
{
    // The name is stored with surrounding spaces, so the later check proves that the chosen name
    // is trimmed.
    addServicer(QStringLiteral("0007"), QStringLiteral(" 小王 "));
    addServicer(QStringLiteral("0002"), QStringLiteral("O'Brien"));
    Tscxxfom info;
    auto hook = acting([](Tscrxzfom &picker) {
        auto *model = qobject_cast<QStandardItemModel *>(picker.q->model());
        ASSERT_EQ(model->rowCount(), 2);
        EXPECT_EQ(model->horizontalHeaderItem(0)->text(), QStringLiteral("工号"));
        // 0002 comes first although it was added second, so rows are ordered by job number and row
        // 1 is 0007.
        EXPECT_EQ(model->item(0, 0)->text(), QStringLiteral("0002"));
        EXPECT_EQ(model->item(0, 1)->text(), QStringLiteral("O'Brien"));
        chooseRow(picker, 1);
    });
    info.bscrClick();
    EXPECT_EQ(info.labfwybh->text(), QStringLiteral("0007"));
    EXPECT_EQ(info.edscr->text(), QStringLiteral("小王")); // trimmed
}

TEST_P(DelivererPickerTest, back_or_an_empty_list_leaves_the_deliverer_as_it_was)
{
    Tscxxfom info;
    info.edscr->setText(QStringLiteral("小李"));
    info.labfwybh->setText(QStringLiteral("0001"));
    {
        // No servicer: "确定" does nothing and the picker stays open until "返回".
        auto hook = acting([](Tscrxzfom &picker) {
            picker.bqd->click();
            EXPECT_EQ(picker.result(), 0);
            picker.bfh->click();
        });
        // PickDeliverer reports false when nothing was chosen, even though bqd was clicked.
        EXPECT_FALSE(PickDeliverer());
    }
    addServicer(QStringLiteral("0009"), QStringLiteral("小赵"));
    {
        auto hook = acting([](Tscrxzfom &picker) { picker.bfh->click(); });
        info.bscrClick();
    }
    EXPECT_EQ(info.edscr->text(), QStringLiteral("小李"));
    EXPECT_EQ(info.labfwybh->text(), QStringLiteral("0001"));
}

TEST_P(DelivererPickerTest, the_callers_tag_decides_whose_fields_take_the_choice)
{
    addServicer(QStringLiteral("0001"), QStringLiteral("小李"));
    addServicer(QStringLiteral("0002"), QStringLiteral("小王"));
    Tscxxfom info;
    Twlddscfom online;
    QString tagWhileShown;
    // The hook picks row 0 (0001) when no tag is set and row 1 (0002) otherwise. Which name each
    // form ends up with therefore shows which tag was in force.
    auto hook = acting([&](Tscrxzfom &picker) {
        tagWhileShown = GstrDeliveryPickerCaller;
        chooseRow(picker, tagWhileShown.isEmpty() ? 0 : 1);
    });

    online.bscrClick();
    EXPECT_EQ(tagWhileShown, QStringLiteral("wlddscfom"));
    EXPECT_EQ(online.edscr->text(), QStringLiteral("小王"));
    EXPECT_EQ(online.labfwybh->text(), QStringLiteral("0002"));
    // The online form's choice must not reach the other form's fields.
    EXPECT_TRUE(info.edscr->text().isEmpty());
    EXPECT_TRUE(GstrDeliveryPickerCaller.isEmpty()); // emptied again

    info.bscrClick();
    EXPECT_EQ(info.edscr->text(), QStringLiteral("小李"));
    EXPECT_EQ(info.labfwybh->text(), QStringLiteral("0001"));
    EXPECT_EQ(online.edscr->text(), QStringLiteral("小王"));
}

// The deliverer box of an online order says "双击选择送餐人": a finger's single tap opens the
// picker as the button does.
TEST_P(DelivererPickerTest, a_tap_on_the_online_orders_deliverer_box_opens_the_picker)
{
    addServicer(QStringLiteral("0003"), QStringLiteral("小赵"));
    Twlddscfom online;
    online.show();
    auto hook = acting([](Tscrxzfom &picker) { chooseRow(picker, 0); });
    // A single tap, not a double click, is enough to open the picker.
    tapWidget(online.edscr);
    EXPECT_EQ(online.edscr->text(), QStringLiteral("小赵"));
    EXPECT_EQ(online.labfwybh->text(), QStringLiteral("0003"));
}

// Runs the suite once for each database engine that testEngines lists.
INSTANTIATE_TEST_SUITE_P(Engines, DelivererPickerTest, ::testing::ValuesIn(testEngines()),
                         engineName);

} // namespace
