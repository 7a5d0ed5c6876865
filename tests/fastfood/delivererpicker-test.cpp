#include "takeawaytest.h"

#include <frontdesk/fastfood/scrxzfrm.h>
#include <frontdesk/foundation/ui/showmodal.h>

#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>

namespace {

class DelivererPickerTest : public TakeAwayTest
{
protected:
    void addServicer(const QString &jobNo, const QString &name)
    {
        db().insertColumns(QStringLiteral("fwy"), {QStringLiteral("JobNo"), QStringLiteral("UserName")},
                           {jobNo, name});
    }

    /** Shows the picker the way the delivery forms do, acting on it while it shows. */
    std::optional<Deliverer> pick(const std::function<void(Tscrxzfom &)> &act)
    {
        ScopedShowModalHook hook([&](QDialog *dialog) {
            auto *picker = qobject_cast<Tscrxzfom *>(dialog);
            picker->FormShow();
            act(*picker);
            return picker->result();
        });
        return PickDeliverer();
    }

    void TearDown() override
    {
        delete scrxzfom;
        TakeAwayTest::TearDown();
    }
};

TEST_P(DelivererPickerTest, lists_servicers_by_job_number_and_hands_back_the_chosen_one)
{
    addServicer(QStringLiteral("0007"), QStringLiteral(" 小王 "));
    addServicer(QStringLiteral("0002"), QStringLiteral("O'Brien"));
    const std::optional<Deliverer> chosen = pick([](Tscrxzfom &picker) {
        auto *model = qobject_cast<QStandardItemModel *>(picker.q->model());
        ASSERT_EQ(model->rowCount(), 2);
        EXPECT_EQ(model->horizontalHeaderItem(0)->text(), QStringLiteral("工号"));
        EXPECT_EQ(model->item(0, 0)->text(), QStringLiteral("0002"));
        EXPECT_EQ(model->item(0, 1)->text(), QStringLiteral("O'Brien"));
        picker.q->setCurrentIndex(model->index(1, 0));
        picker.bqd->click();
    });
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->jobNo, QStringLiteral("0007"));
    EXPECT_EQ(chosen->name, QStringLiteral("小王")); // trimmed
}

TEST_P(DelivererPickerTest, back_or_an_empty_list_hands_back_nothing)
{
    // No servicer: "确定" does nothing and the picker stays open until "返回".
    EXPECT_FALSE(pick([](Tscrxzfom &picker) {
                     picker.bqd->click();
                     EXPECT_EQ(picker.result(), 0);
                     picker.bfh->click();
                 }).has_value());
    addServicer(QStringLiteral("0001"), QStringLiteral("小李"));
    EXPECT_TRUE(pick([](Tscrxzfom &picker) { picker.bqd->click(); }).has_value());
    // A choice of an earlier show is not handed back again.
    EXPECT_FALSE(pick([](Tscrxzfom &picker) { picker.bfh->click(); }).has_value());
}

INSTANTIATE_TEST_SUITE_P(Engines, DelivererPickerTest, ::testing::ValuesIn(testEngines()),
                         engineName);

} // namespace
