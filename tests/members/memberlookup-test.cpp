/*
 * Tests member lookup against a simulated cloud server. Each test starts a CloudSimServer and
 * points the till's cloud base URL at it through a settings override. It then calls lookUpMember
 * or lookUpMemberNew through m_client, or parses a reply text directly with readMemberReply. row()
 * and reply() build query replies by hand, so odd or malformed rows can be fed in. The fixture
 * resets the global member variables before and after each test, so the assertions on those
 * globals see only what the lookup under test wrote.
 */
#include <tests/support/testdatabase.h>

#include <frontdesk/foundation/cloud/transferInfoService.h>
#include <frontdesk/members/memberlookup.h>
#include <tools/cloudsim/cloudsimserver.h>

#include <common/GlobalVal.h>
#include <common/tillsettings.h>

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <memory>

namespace {

using namespace MoneyLiterals;

// Builds one member row of kFieldCount empty strings. It then sets the VIP number at 0, the card
// number at 1, the balance at 4, column 17 to 1 and the state at 18, leaving every other column as
// empty text. The balance is a QJsonValue so a case can pass a number, numeric text or words.
QJsonArray row(const QString &vipNo, const QString &cardNo, const QJsonValue &balance,
               const QString &state)
{
    QJsonArray values;
    for (int i = 0; i < MemberRecord::kFieldCount; ++i)
        values.append(QString());
    values[0] = vipNo;
    values[1] = cardNo;
    values[4] = balance;
    values[17] = 1;
    values[18] = state;
    return values;
}

// Wraps the rows in a reply whose result is "0" and serialises it compactly, the text setReply
// hands back for an operation.
QString reply(const QJsonArray &rows)
{
    const QJsonObject object {{"result", "0"}, {"message", "查询成功"}, {"data", rows}};
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

class MemberLookupTest : public ::testing::Test
{
protected:
    // Globals are reset before the server starts so no member from an earlier test survives. The
    // override routes every cloud call made by m_client to the simulator. The ASSERT ends the test
    // at once if the server cannot start, printing its error.
    void SetUp() override
    {
        ensureTestApplication();
        ResetGlobalVal();
        m_folder = std::make_unique<TempProgramFolder>();
        m_cloud = std::make_unique<CloudSimServer>();
        ASSERT_TRUE(m_cloud->start()) << m_cloud->errorString().toStdString();
        TillSettings::setOverride(QStringLiteral("Cloud/ServicesBaseUrl"), m_cloud->baseUrl());
    }

    // The server and the temporary folder are released first, then the globals are reset again so
    // nothing set here reaches the next test.
    void TearDown() override
    {
        m_cloud.reset();
        m_folder.reset();
        ResetGlobalVal();
    }

    // A member already on screen, which a failed lookup must leave alone.
    void setEarlierMember()
    {
        GstrVipNo = QStringLiteral("OLD");
        GstrVipCardNo = QStringLiteral("OLDCARD");
        GdouVipSurplusMoney = Money::yuan(77);
        GstrVipCardPassword = QStringLiteral("oldpin");
        GstrVipQueryResult.clear();
    }

    std::unique_ptr<TempProgramFolder> m_folder;
    std::unique_ptr<CloudSimServer> m_cloud;
    TTransferInfoService m_client;
};

TEST_F(MemberLookupTest, a_found_member_fills_the_globals_but_not_the_cashier_password)
{
    // Set beforehand to show that the lookup writes the member's card password into its own global
    // while leaving this one unchanged.
    GstrPassword = QStringLiteral("cashier");
    const MemberLookup byCard = lookUpMember(m_client, QStringLiteral("C0002"), QString());
    ASSERT_TRUE(byCard.found()) << byCard.error.toStdString();
    EXPECT_EQ(GstrVipNo, "V0002");
    EXPECT_EQ(GintVipPasswordLimit, 1);
    EXPECT_EQ(GstrVipCardPassword, "123456");
    EXPECT_EQ(GstrPassword, "cashier");
    EXPECT_EQ(GstrVipQueryResult, "ok");
    // The lookup by card leaves the holder name empty, while the lookup by number below fills it
    // in.
    EXPECT_TRUE(GstrVipHolderName.isEmpty());

    const MemberLookup byNumber
        = lookUpMemberNew(m_client, QString(), QStringLiteral("V0001"), QString());
    ASSERT_TRUE(byNumber.found());
    EXPECT_EQ(GstrVipCardNo, "C0001");
    EXPECT_EQ(GdouVipSurplusMoney, 500_yuan);
    EXPECT_EQ(GstrVipHolderName, "王小明");
}

TEST_F(MemberLookupTest, a_lookup_without_a_good_member_changes_no_card_state)
{
    // Only two fields, far fewer than kFieldCount, so the reader must refuse the row as
    // Unreadable.
    const QString shortRow = reply({QJsonArray {"V1", "C1"}});
    // One row inside the data array (a braced QJsonArray alone would be copied, not wrapped).
    const QString textBalance = reply(QJsonArray {QJsonValue(row("V1", "C1", "abc", "正常"))});
    // A numeric balance of 1e9 must be refused as Unreadable just like the balance given in words.
    const QString hugeBalance = reply(QJsonArray {QJsonValue(row("V1", "C1", 1e9, "正常"))});
    struct Case
    {
        const char *name;
        QString card;
        std::function<void(CloudSimServer &)> arrange;
        MemberLookup::Status status;
        QString message;
    };
    const QList<Case> cases = {
        {"unknown card", "C9999", [](CloudSimServer &) {}, MemberLookup::Status::Refused,
         "没有此会员"},
        {"success without a member", "C0001",
         [](CloudSimServer &c) {
             c.setReply("queryOnevipMember", R"({"message":"ok","result":"0","data":[]})");
         },
         MemberLookup::Status::NotFound, noMemberMessage()},
        {"refused", "C0001",
         [](CloudSimServer &c) {
             c.setFault("queryOnevipMember", CloudSimFault::ResultError, "卡已注销");
         },
         MemberLookup::Status::Refused, "卡已注销"},
        {"not JSON", "C0001",
         [](CloudSimServer &c) { c.setFault("queryOnevipMember", CloudSimFault::NotJson); },
         MemberLookup::Status::Unreadable, QString()},
        {"short row", "C0001",
         [&](CloudSimServer &c) { c.setReply("queryOnevipMember", shortRow); },
         MemberLookup::Status::Unreadable, QString()},
        {"balance in words", "C0001",
         [&](CloudSimServer &c) { c.setReply("queryOnevipMember", textBalance); },
         MemberLookup::Status::Unreadable, QString()},
        {"balance beyond any till", "C0001",
         [&](CloudSimServer &c) { c.setReply("queryOnevipMember", hugeBalance); },
         MemberLookup::Status::Unreadable, QString()},
        {"cloud down", "C0001", [](CloudSimServer &c) { c.stop(); },
         MemberLookup::Status::CallFailed, QString()},
    };
    // The server is stopped, cleared and restarted each round, so a fault or a stop from one case
    // never carries into the next. The "cloud down" case stops the server again only after this
    // restart.
    for (const Case &c : cases) {
        m_cloud->stop();
        m_cloud->clearFaults();
        ASSERT_TRUE(m_cloud->start());
        c.arrange(*m_cloud);
        setEarlierMember();

        // Whatever the failure status, the globals planted by setEarlierMember must stay exactly
        // as they were, and the query result must stay empty.
        const MemberLookup result = lookUpMember(m_client, c.card, QString());
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(result.message, c.message) << c.name;
        EXPECT_EQ(GstrVipNo, "OLD") << c.name;
        EXPECT_EQ(GstrVipCardNo, "OLDCARD") << c.name;
        EXPECT_EQ(GdouVipSurplusMoney, 77_yuan) << c.name;
        EXPECT_EQ(GstrVipCardPassword, "oldpin") << c.name;
        EXPECT_TRUE(GstrVipQueryResult.isEmpty()) << c.name;
    }
}

TEST_F(MemberLookupTest, several_rows_leave_the_last_one)
{
    // With two rows, the second one wins. Its balance, given as the text "20.5", is read as 20.5
    // yuan just like a numeric balance.
    const MemberLookup read = readMemberReply(
        reply({row("V1", "C1", QJsonValue(10), "正常"), row("V2", "C2", "20.5", "挂失")}));
    ASSERT_TRUE(read.found()) << read.error.toStdString();
    EXPECT_EQ(read.record.vipNo, "V2");
    EXPECT_EQ(read.record.surplusMoney, 20.5_yuan);
    EXPECT_EQ(read.record.state, "挂失");
}

} // namespace
