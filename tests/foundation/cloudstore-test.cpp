/*
 * Tests CloudStoreLogin and CloudResetPassWD against a simulator that TillSettings points the
 * cloud base URL at. The login table scripts raw storeLogin replies and checks the return value,
 * code, message and store globals. A second test stops the server and checks that both calls
 * report a reason.
 */
#include <frontdesk/foundation/cloud/cloudstore.h>

#include <common/tillsettings.h>
#include <common/untPublicConst.h>
#include <tests/support/testdatabase.h>
#include <tools/cloudsim/cloudsimserver.h>

namespace {

class CloudStoreTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ensureTestApplication(); }

    void SetUp() override
    {
        // Each test starts its own simulator and overrides the services base URL with its address.
        ASSERT_TRUE(cloud.start());
        TillSettings::setOverride(QStringLiteral("Cloud/ServicesBaseUrl"), cloud.baseUrl());
    }

    bool login(QString &code, QString &message)
    {
        return CloudStoreLogin(client, QStringLiteral("jvx"), QStringLiteral("jvx"),
                               QStringLiteral("0001"), QStringLiteral("示例餐厅"),
                               QStringLiteral("示例"), QStringLiteral("001"), QStringLiteral("MID"),
                               code, message);
    }

    TempProgramFolder folder;
    CloudSimServer cloud;
    TTransferInfoService client;
};

TEST_F(CloudStoreTest, store_login_answers_by_result_code)
{
    // Result "0" with five data entries succeeds and stores the trimmed store code, " 0002 "
    // becoming "0002", along with enterprise number "E9" and app name "jvx". Result "3" also
    // counts as success but sets nothing. Result "1", a short data list and non-JSON text fail.
    const struct
    {
        const char *reply;
        bool ok;
        const char *code;
        const char *message;
        const char *storeCode; // the globals afterwards
    } cases[] = {
        {R"({"message":"ok","result":"0","data":["n","a"," 0002 "," E9 ","001"]})", true, "0", "ok",
         "0002"},
        {R"({"message":"机器号已被占用","result":"3","data":[]})", true, "3", "机器号已被占用", ""},
        {R"({"message":"门店不存在","result":"1","data":[]})", false, "1", "门店不存在", ""},
        {R"({"message":"ok","result":"0","data":["n"]})", false, "0", "ok", ""},
        {R"(not json)", false, "", "", ""},
    };
    for (const auto &c : cases) {
        // Clearing first shows what each case itself sets.
        GstrStoreCode.clear();
        GstrEnterpriseNo.clear();
        GstrAppName.clear();
        cloud.setReply(QStringLiteral("storeLogin"), QString::fromUtf8(c.reply));
        QString code;
        QString message;
        EXPECT_EQ(login(code, message), c.ok) << c.reply;
        EXPECT_EQ(code, QString::fromUtf8(c.code)) << c.reply;
        EXPECT_EQ(message, QString::fromUtf8(c.message)) << c.reply;
        EXPECT_EQ(GstrStoreCode, QString::fromUtf8(c.storeCode)) << c.reply;
        if (QByteArray(c.storeCode) == "0002") {
            EXPECT_EQ(GstrEnterpriseNo, QStringLiteral("E9"));
            EXPECT_EQ(GstrAppName, QStringLiteral("jvx"));
        }
    }
}

TEST_F(CloudStoreTest, unreachable_cloud_gives_the_reason_for_both_calls)
{
    // With the server stopped, both calls fail with a non-empty reason, and login leaves the code
    // empty.
    cloud.stop();
    QString code;
    QString message;
    EXPECT_FALSE(login(code, message));
    EXPECT_FALSE(message.isEmpty());
    EXPECT_TRUE(code.isEmpty());

    QString resetMessage;
    EXPECT_FALSE(CloudResetPassWD(client, QStringLiteral("001"), QStringLiteral("A"),
                                  QStringLiteral("B"), resetMessage));
    EXPECT_FALSE(resetMessage.isEmpty());
}

} // namespace
