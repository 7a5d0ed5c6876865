#include <tabletgen/pbdnfrm.h>
#include <tabletgen/tabletfiles.h>

#include <tests/support/scriptedmessageboxes.h>
#include <tests/support/testdatabase.h>

#include <QLabel>
#include <QLineEdit>
#include <QFileInfo>
#include <QProgressBar>

namespace {

class TpbdnfomTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ensureTestApplication();
        db().insertColumns(QStringLiteral("dl"),
                           {QStringLiteral("SerialNumber"), QStringLiteral("LargeClass")},
                           {QStringLiteral("01"), QStringLiteral("热菜")});
        db().insertColumns(QStringLiteral("sp"),
                           {QStringLiteral("ProductNo"), QStringLiteral("ProductName"),
                            QStringLiteral("LargeClass"), QStringLiteral("Price"),
                            QStringLiteral("Flag")},
                           {QStringLiteral("101"), QStringLiteral("鱼"), QStringLiteral("热菜"),
                            12, QStringLiteral("菜品")});
    }
};

} // namespace

TEST_P(TpbdnfomTest, generation_asks_first_and_reports_how_it_went)
{
    const QString cashml = m_folder->file(QStringLiteral("cashml"));
    Tpbdnfom form(db(), cashml);
    form.FormShow();
    EXPECT_EQ(form.barsc->maximum(), 2);
    EXPECT_TRUE(form.labsc->isHidden());

    ScriptedMessageBoxes boxes;
    boxes.queueAnswer(0);
    form.bbcClick();
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_FALSE(QFileInfo::exists(cashml + QStringLiteral("/cashdb")));

    boxes.clear();
    form.Edggy->setText(QStringLiteral("欢迎"));
    form.bbcClick();
    EXPECT_EQ(boxes.texts().value(1), QStringLiteral("平板数据库生成完成！"));
    EXPECT_TRUE(QFileInfo::exists(cashml + QStringLiteral("/cashdbnew.db")));
    EXPECT_TRUE(form.labsc->isHidden());

    // The source fails: the reason is shown and no success.
    boxes.clear();
    db().exec(QStringLiteral("drop table tcnr"));
    form.bbcClick();
    ASSERT_EQ(boxes.texts().size(), 2);
    EXPECT_TRUE(boxes.texts().at(1).startsWith(QStringLiteral("平板数据库生成失败")));
}

INSTANTIATE_TEST_SUITE_P(BothEngines, TpbdnfomTest, ::testing::ValuesIn(testEngines()),
                         engineName);
