// The ordering devices' menu files, byte for byte, and how they are replaced.
#include <frontdesk/foundation/orderingdevicefiles.h>
#include <frontdesk/foundation/ui/orderingdevicerequest.h>

#include <common/untPublicConst.h>
#include <tests/support/scriptedmessageboxes.h>
#include <tests/support/testdatabase.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

using OrderingDeviceFiles::Variant;

// The six menu files every variant must write; the list also sets how many files the folder may
// hold.
const QStringList fileNames
    = {QStringLiteral("菜品表.txt"),     QStringLiteral("菜品类别表.txt"),
       QStringLiteral("客户要求表.txt"), QStringLiteral("退菜理由表.txt"),
       QStringLiteral("菜品套餐表.txt"), QStringLiteral("菜品套餐内容表.txt")};

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A missing file reads as a marker text instead of an empty array, so a missing file never
    // compares equal to an empty golden file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class OrderingDeviceFilesTest : public DbTest
{
protected:
    void SetUp() override
    {
        ensureTestApplication();
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Loads the menu data the golden files were made from.
        m_database->seed(QStringLiteral("devicefiles.sql"));
    }

    // The folder the menu files go to, under the application path.
    QString txt() const { return GstrAppPath + QStringLiteral("txt/"); }
};

TEST_P(OrderingDeviceFilesTest, each_variant_writes_the_golden_files)
{
    const std::pair<Variant, const char *> variants[] = {
        {Variant::DeviceMenu, "devicemenu"},
        {Variant::Parameters, "parameters"},
        {Variant::OnlineOrders, "onlineorders"},
    };
    // The variants write to the same folder in turn, so each must replace all six files of the one
    // before.
    for (const auto &v : variants) {
        const QString written
            = OrderingDeviceFiles::write(txt(), OrderingDeviceFiles::build(db(), v.first));
        // An empty string from write means every file was written.
        EXPECT_TRUE(written.isEmpty()) << written.toStdString();
        const QString golden
            = QStringLiteral(TILL_FIXTURES_DIR "/devicefiles/") + QString::fromLatin1(v.second);
        for (const QString &name : fileNames) {
            EXPECT_EQ(readFile(txt() + name), readFile(golden + QLatin1Char('/') + name))
                << v.second << " " << name.toStdString();
        }
        // No file beyond the six may remain, neither temporary files nor files left by an earlier
        // variant.
        EXPECT_EQ(QDir(txt()).entryList(QDir::Files).size(), fileNames.size()) << v.second;
    }
}

TEST_P(OrderingDeviceFilesTest, a_file_that_cannot_be_written_is_named_and_nothing_is_replaced)
{
    ASSERT_TRUE(QDir().mkpath(txt()));
    // Every target file already exists, holding a marker content that any replacement would
    // change.
    for (const QString &name : fileNames) {
        QFile old(txt() + name);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old\r\n");
    }
    // A folder where the temporary file of the fifth file would go.
    ASSERT_TRUE(QDir().mkpath(txt() + QStringLiteral("菜品套餐表.txt.tmp")));
    // Building succeeds; only writing the fifth file fails, because a folder sits at its temporary
    // path.
    const QString failure
        = OrderingDeviceFiles::write(txt(), OrderingDeviceFiles::build(db(), Variant::DeviceMenu));
    EXPECT_TRUE(failure.startsWith(QStringLiteral("菜品套餐表.txt"))) << failure.toStdString();
    // Even the four files before the failing one keep the old content.
    for (const QString &name : fileNames)
        EXPECT_EQ(readFile(txt() + name), QByteArray("old\r\n")) << name.toStdString();
    // Temporary files of the files before the failure are removed as well.
    EXPECT_TRUE(QDir(txt()).entryList({QStringLiteral("*.tmp")}, QDir::Files).isEmpty());
}

TEST_P(OrderingDeviceFilesTest, the_request_asks_first_and_makes_the_folder)
{
    ScriptedMessageBoxes boxes;
    // The queued 0 declines the question, so nothing is written and the folder is not even made.
    boxes.queueAnswer(0);
    EXPECT_FALSE(WriteOrderingDeviceFiles(Variant::DeviceMenu));
    EXPECT_FALSE(QDir(txt()).exists());
    EXPECT_EQ(boxes.texts(), QStringList {OrderingDeviceFiles::question});

    // With the queue empty the box takes the default answer of ScriptedMessageBoxes, and the
    // request creates the folder and writes all six files.
    EXPECT_TRUE(WriteOrderingDeviceFiles(Variant::DeviceMenu));
    EXPECT_EQ(QDir(txt()).entryList(QDir::Files).size(), fileNames.size());
}

TEST_P(OrderingDeviceFilesTest, a_database_error_is_shown_and_writes_nothing)
{
    // Dropping a table the build reads makes it fail.
    db().exec(QStringLiteral("drop table tcly"));
    ScriptedMessageBoxes boxes;
    EXPECT_FALSE(WriteOrderingDeviceFiles(Variant::DeviceMenu));
    // Two boxes appear: the confirmation question first, then the database error. The folder holds
    // no file.
    EXPECT_EQ(boxes.texts().size(), 2);
    EXPECT_TRUE(QDir(txt()).entryList(QDir::Files).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Engines, OrderingDeviceFilesTest, ::testing::ValuesIn(testEngines()),
                         engineName);

} // namespace
