/*
 * Tests the cloud service double, CloudSimServer. The double runs over temporary data and fixture
 * folders and is reached through the till's own TTransferInfoService client, whose services URL is
 * pointed at it. SetUp writes fixture JSON files (store, two members, configuration replies) and
 * then starts the double. A test may rewrite a fixture or call startCloud again partway through,
 * which shows that member, mode and cashier changes survive a restart over the same data folder.
 * call finds each operation's service, invokes the operation and parses the reply. Helpers build
 * member, sale line and payment rows with the widths the till uploads. Tests without the fixture
 * cover the SOAP envelope writer and the fault-setting parser. One test runs the server program as
 * its own process.
 */
#include <tests/support/cloudcontrol.h>
#include <tests/support/testdatabase.h>

#include <frontdesk/foundation/cloud/cloudjson.h>
#include <frontdesk/foundation/cloud/transferInfoService.h>
#include <tools/cloudsim/cloudsimfaults.h>
#include <tools/cloudsim/cloudsimserver.h>
#include <tools/cloudsim/cloudsimsoap.h>

#include <common/tillschema.h>
#include <common/tillsettings.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>

namespace {

// The account values most operations take first: the two credentials, the enterprise number and
// the store code, all matching store.json. call and member append the values of each operation
// after them.
const QStringList kAccount = {"jvx", "jvx", "E0001", "0001"};

/** The double on a free port, driven through the till's own client. */
class CloudSimTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureTestApplication();
        m_folder = std::make_unique<TempProgramFolder>();
        writeFixture("store.json", R"({"appName":"jvx","appPwd":"jvx","storeCode":"0001",
                                       "storeName":"示例餐厅","storeAlias":"示例",
                                       "enterpriseNo":"E0001"})");
        QStringList members;
        // Each member becomes a JSON array of strings, except positions 4 and 5 (balance and
        // points), which are written unquoted as numbers. For example, V0001 gives
        // ["V0001","C0001",…,500,120,…], and its empty fields become "".
        for (const QStringList &m : {sampleMember("V0001", "C0001", "500", "120", "1101"),
                                     sampleMember("V0002", "C0002", "0", "0", "2202")}) {
            QStringList quoted;
            for (int p = 0; p < m.size(); ++p)
                quoted << (p == 4 || p == 5 ? m[p] : '"' + m[p] + '"');
            members << '[' + quoted.join(',') + ']';
        }
        writeFixture("members.json", ('[' + members.join(',') + ']').toUtf8());
        writeFixture("dlConfig.json", R"([["01","热菜",""],["02","凉菜",""]])");
        // This fixture is a whole reply object with result "2", not an array of rows, so the
        // double returns it as it stands.
        writeFixture("zzflConfig.json", R"({"message":"门店停用","result":"2","data":[]})");
        startCloud();
    }

    // Builds a 35-field member record, the width the lookup test expects a record to have. Only
    // the vip number, card, name, balance, points, field 18 and identity are filled in.
    static QStringList sampleMember(const QString &vipNo, const QString &cardNo,
                                    const QString &balance, const QString &points,
                                    const QString &identity)
    {
        QStringList fields;
        for (int i = 0; i < 35; ++i)
            fields << QString();
        fields[0] = vipNo;
        fields[1] = cardNo;
        fields[2] = QStringLiteral("会员") + vipNo;
        fields[4] = balance;
        fields[5] = points;
        fields[18] = QStringLiteral("正常");
        fields[20] = identity;
        return fields;
    }

    void writeFixture(const char *name, const QByteArray &content)
    {
        QFile file(QDir(m_fixtures.path()).filePath(QString::fromLatin1(name)));
        // An ASSERT inside a void helper returns only from the helper. The failure is still
        // recorded, but SetUp carries on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    void TearDown() override
    {
        // The server is destroyed before the program folder it was started beside. The temporary
        // directories go afterwards, with the fixture.
        m_cloud.reset();
        m_folder.reset();
    }

    void startCloud()
    {
        // The old server is destroyed before the new one opens the same data folder, so the new
        // one starts from the member and mode changes the old one kept.
        m_cloud.reset();
        m_cloud = std::make_unique<CloudSimServer>(m_data.path(), m_fixtures.path());
        ASSERT_TRUE(m_cloud->start()) << m_cloud->errorString().toStdString();
        // Set again on each start because the new server's base URL may carry another port.
        TillSettings::setOverride(QStringLiteral("Cloud/ServicesBaseUrl"), m_cloud->baseUrl());
    }

    CloudReply call(const QString &operation, const QStringList &values)
    {
        // Each operation belongs to a service, and that service's location must be set on the
        // client before the call.
        const TransferInfoOperation *op = TTransferInfoService::findOperation(operation);
        m_client.setWsdlLocation(TTransferInfoService::serviceLocation(op->service));
        const CloudCallResult result = m_client.invoke(operation, values);
        // EXPECT rather than ASSERT, so the reply is still parsed and returned for the test's own
        // checks.
        EXPECT_TRUE(result.completed()) << result.errorText.toStdString();
        return readCloudReply(result.reply);
    }

    CloudReply member(const QString &cardNo, const QString &vipNo = QString())
    {
        // Card number first, then vip number. Either may be left empty to look a member up by the
        // other alone.
        return call("queryOnevipMember", kAccount + QStringList {cardNo, vipNo});
    }

    QTemporaryDir m_data;
    QTemporaryDir m_fixtures;
    std::unique_ptr<TempProgramFolder> m_folder;
    std::unique_ptr<CloudSimServer> m_cloud;
    TTransferInfoService m_client;
};

// Builds the values for a card-add request: the three account values without the store code, then
// 34 member fields. The record the double stores comes back 35 wide, as
// member_changes_persist_across_restarts checks.
QStringList newMember(const QString &vipNo, const QString &cardNo, const QString &balance)
{
    QStringList fields;
    for (int i = 0; i < 34; ++i)
        fields << QString();
    fields[0] = vipNo;
    fields[1] = cardNo;
    fields[2] = QStringLiteral("赵六");
    fields[4] = balance;
    fields[18] = QStringLiteral("正常");
    fields[20] = QStringLiteral("110101198001010000");
    return QStringList {"jvx", "jvx", "E0001"} + fields;
}

TEST_F(CloudSimTest, configuration_fixtures_give_rows_or_a_whole_reply)
{
    // The dlConfig fixture is an array, so each inner array becomes one row of a successful reply.
    const CloudReply rows = call("dlConfig", kAccount);
    ASSERT_TRUE(rows.succeeded());
    ASSERT_EQ(rows.rows().size(), 2);
    EXPECT_EQ(rows.rows().first().toArray(), (QJsonArray {"01", "热菜", ""}));

    // The zzflConfig fixture is an object, so its own result and message come back unchanged.
    const CloudReply whole = call("zzflConfig", kAccount);
    EXPECT_EQ(whole.result, QStringLiteral("2"));
    EXPECT_EQ(whole.message, QStringLiteral("门店停用"));

    // A kind of row the store has none of: an empty, successful reply.
    const CloudReply none = call("czspConfig", kAccount);
    EXPECT_TRUE(none.succeeded());
    EXPECT_TRUE(none.rows().isEmpty());
}

// The reply goes inside the SOAP envelope as text: whatever it holds arrives as it was.
TEST_F(CloudSimTest, a_reply_arrives_as_it_was_whatever_it_holds)
{
    const struct
    {
        const char *name;
        const char *text;
    } cases[] = {
        {"markup", R"({"message":"<b a=\"1\">&amp;</b> ]]> '甲'","result":"2","data":[]})"},
        {"line ends", "{\"message\":\"a\",\r\n\"result\":\"2\",\r\"data\":[]}"},
        {"nothing to escape", R"({"message":"门店停用","result":"2","data":[]})"},
    };
    // Set once, because every call in the loop invokes the same operation.
    m_client.setWsdlLocation(TTransferInfoService::serviceLocation(
        TTransferInfoService::findOperation("zzdyjConfig")->service));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture is rewritten before each call, and the double serves the new text without a
        // restart.
        writeFixture("zzdyjConfig.json", c.text);
        const CloudCallResult result = m_client.invoke("zzdyjConfig", kAccount);
        ASSERT_TRUE(result.completed()) << result.errorText.toStdString();
        // Compared as UTF-8 because writeFixture stores the bytes of c.text unchanged.
        EXPECT_EQ(result.reply, QString::fromUtf8(c.text));
    }
}

// The envelope's bytes for a reply text: the references the platform writes, one for each
// quote, so the till reads what a real reply would make it read.
TEST(CloudSimSoapTest, a_reply_goes_in_its_envelope_with_references_for_markup)
{
    const struct
    {
        const char *name;
        const char *text;
        const char *sent;
    } cases[] = {
        {"empty", "", ""},
        {"nothing to escape", "门店停用 'a'\tb\n", "门店停用 'a'\tb\n"},
        {"markup and quotes", R"({"a":"<b>&c"})", "{&quot;a&quot;:&quot;&lt;b&gt;&amp;c&quot;}"},
        {"carriage returns", "x\r\ny\r", "x&#13;\ny&#13;"},
        {"references at both ends", "\"中\"", "&quot;中&quot;"},
    };
    // Expected envelope parts. The response element is named after the operation plus "Response",
    // under the namespace CloudSimSoap gives. In the cases, &, <, > and double quotes become
    // references. A carriage return becomes &#13;, because an XML reader turns a bare \r\n into
    // \n. Apostrophes, tabs and newlines pass as they are.
    const QByteArray head
        = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap:Envelope "
          "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body xmlns:ns1=\""
        + CloudSimSoap::operationNamespace().toUtf8() + "\"><ns1:spConfigResponse><return>";
    const QByteArray tail = "</return></ns1:spConfigResponse></soap:Body></soap:Envelope>\n";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The whole envelope is compared byte for byte, including the trailing newline.
        EXPECT_EQ(CloudSimSoap::response(QStringLiteral("spConfig"), QString::fromUtf8(c.text)),
                  head + c.sent + tail);
    }
}

TEST_F(CloudSimTest, member_lookup_by_card_member_number_or_identity)
{
    // C0001 is V0001's card in members.json.
    const CloudReply byCard = member("C0001");
    ASSERT_TRUE(byCard.succeeded());
    ASSERT_EQ(byCard.rows().size(), 1);
    const QJsonArray record = byCard.rows().first().toArray();
    EXPECT_EQ(record.size(), 35);
    EXPECT_EQ(cloudJsonText(record.at(0)), QStringLiteral("V0001"));
    EXPECT_EQ(cloudJsonText(record.at(4)), QStringLiteral("500"));

    // Looked up by vip number alone, with the card left empty.
    EXPECT_EQ(member(QString(), "V0002").rows().size(), 1);
    // The third value is the identity, 2202, which belongs to V0002, whose card is C0002.
    const CloudReply byIdentity
        = call("queryOnevipMemberNew", kAccount + QStringList {"", "", "2202"});
    ASSERT_EQ(byIdentity.rows().size(), 1);
    EXPECT_EQ(cloudJsonText(byIdentity.rows().first().toArray().at(1)), QStringLiteral("C0002"));

    // An unknown card gives result "1" and no rows, not an unreadable reply.
    const CloudReply unknown = member("NOPE");
    EXPECT_EQ(unknown.result, QStringLiteral("1"));
    EXPECT_TRUE(unknown.rows().isEmpty());
}

TEST_F(CloudSimTest, member_changes_persist_across_restarts)
{
    // newMember leaves out the store code, unlike kAccount.
    ASSERT_TRUE(call("OneVipMemberCardAdd", newMember("V9", "C9", "100")).succeeded());
    // A second add with the same vip number is refused even though the card differs.
    EXPECT_FALSE(call("OneVipMemberCardAdd", newMember("V9", "C10", "1")).succeeded());
    // Trace: the card starts at 100, and -30.5 with 3 points leaves a balance of 69.50 and 3.00
    // points. The recharge call then carries 69.50 and 119.50, and the stored balance afterwards
    // is 119.50.
    ASSERT_TRUE(
        call("vipConsume", {"jvx", "jvx", "E0001", "V9", "C9", "-30.5", "3", "消费", "admin"})
            .succeeded());
    ASSERT_TRUE(call("vipMemberRechargeAndDonate",
                     {"jvx", "jvx", "E0001", "V9", "C9", "", "赵六", "0", "50", "69.50", "119.50",
                      "充值", "admin", "0001"})
                    .succeeded());
    ASSERT_TRUE(
        call("lossCardNo", {"jvx", "jvx", "E0001", "V9", "C9", "", "挂失", "admin"}).succeeded());

    // Restarting over the same data folder shows the changes were kept, not only held in memory.
    startCloud();
    const QStringList stored = m_cloud->member("V9");
    ASSERT_EQ(stored.size(), 35);
    EXPECT_EQ(stored.at(4), QStringLiteral("119.50"));
    EXPECT_EQ(stored.at(5), QStringLiteral("3.00"));
    EXPECT_EQ(stored.at(18), QStringLiteral("挂失"));
    // The stored record keeps two decimals as text, but the lookup reply carries the balance as a
    // JSON number, which reads back as "119.5".
    EXPECT_EQ(cloudJsonText(member("C9").rows().first().toArray().at(4)), QStringLiteral("119.5"));
}

TEST_F(CloudSimTest, a_changed_card_is_usable_at_once)
{
    // A card first reported lost and then changed gets the new number, and its state is back to
    // "正常". A refund on the new card then goes through.
    ASSERT_TRUE(
        call("lossCardNo", {"jvx", "jvx", "E0001", "V0001", "", "", "挂失", "admin"}).succeeded());
    ASSERT_TRUE(
        call("changeCardNo", {"jvx", "jvx", "E0001", "V0001", "C0009", "", "admin"}).succeeded());
    const QStringList stored = m_cloud->member("V0001");
    EXPECT_EQ(stored.at(1), QStringLiteral("C0009"));
    EXPECT_EQ(stored.at(18), QStringLiteral("正常"));
    EXPECT_TRUE(
        call("Refund", {"jvx", "jvx", "E0001", "V0001", "C0009", "10", "admin"}).succeeded());
}

TEST_F(CloudSimTest, a_state_change_may_name_the_card_alone)
{
    // The vip number is empty, so the double finds the member by card C0002. Only that member's
    // state changes.
    ASSERT_TRUE(
        call("updateVipMemberState", {"jvx", "jvx", "E0001", "", "C0002", "过期"}).succeeded());
    EXPECT_EQ(m_cloud->member("V0002").at(18), QStringLiteral("过期"));
    EXPECT_EQ(m_cloud->member("V0001").at(18), QStringLiteral("正常"));
}

TEST_F(CloudSimTest, refused_member_operations_change_nothing)
{
    struct Case
    {
        const char *operation;
        QStringList values;
    };
    // Each case is refused. In order: the payment or points exceed V0001's 500 and 120, a
    // malformed amount "--5", a refund, a restore, a card that does not belong to V0001, a new
    // card already held by another member, an empty new card, an unknown member, a request naming
    // neither member nor card, and an unknown card.
    const QList<Case> cases = {
        {"vipConsume", {"jvx", "jvx", "E0001", "V0001", "C0001", "-500.01", "0", "消费", "a"}},
        {"vipConsume", {"jvx", "jvx", "E0001", "V0001", "C0001", "", "-120.5", "积分抵现", "a"}},
        {"vipConsume", {"jvx", "jvx", "E0001", "V0001", "C0001", "--5", "", "消费", "a"}},
        {"Refund", {"jvx", "jvx", "E0001", "V0001", "C0001", "9999", "a"}},
        {"vipMemberRestore",
         {"jvx", "jvx", "E0001", "V0001", "C0001", "金卡", "王", "-120.01", "返还", "a"}},
        {"vipConsume", {"jvx", "jvx", "E0001", "V0001", "WRONGCARD", "-1", "0", "消费", "a"}},
        {"changeCardNo", {"jvx", "jvx", "E0001", "V0001", "C0002", "", "a"}},
        {"changeCardNo", {"jvx", "jvx", "E0001", "V0001", "", "", "a"}},
        {"updateVipMemberState", {"jvx", "jvx", "E0001", "V0009", "", "用尽"}},
        {"updateVipMemberState", {"jvx", "jvx", "E0001", "", "", "用尽"}},
        {"updateVipMemberState", {"jvx", "jvx", "E0001", "", "NOCARD", "用尽"}},
    };
    // A snapshot taken before any case, so the final comparison shows that no refused call changed
    // the record.
    const QStringList before = m_cloud->member("V0001");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.operation);
        const CloudReply reply = call(c.operation, c.values);
        EXPECT_TRUE(reply.readable);
        EXPECT_EQ(reply.result, QStringLiteral("1"));
        EXPECT_FALSE(reply.message.isEmpty());
    }
    EXPECT_EQ(m_cloud->member("V0001"), before);
}

TEST_F(CloudSimTest, consumption_moves_the_balance_and_points_by_the_signed_amounts)
{
    struct Case
    {
        const char *name;
        QString money;
        QString points;
        QString operate;
        QString balance; // stored after the call
        QString credits;
    };
    // One card through a sequence: 500 and 120 points to start with.
    const QList<Case> cases = {
        {"card payment", "-87.5", "", "消费", "412.50", "120.00"},
        {"payment given back", "87.5", "", "消费", "500.00", "120.00"},
        {"refund bill pays onto the card", "5", "", "消费", "505.00", "120.00"},
        {"points to cash", "", "-100", "积分抵现", "505.00", "20.00"},
        {"points given back", "", "100", "积分抵现", "505.00", "120.00"},
        {"the whole balance", "-505", "", "消费", "0.00", "120.00"},
    };
    // The cases run in order on one card, so each expected value builds on the one before.
    // Negative amounts take away and positive ones add back. Trace: 500 - 87.5 = 412.50, back to
    // 500.00, +5 = 505.00. Then points go 120 - 100 = 20.00 and back to 120.00, and -505 leaves
    // 0.00. Stored values always have two decimals.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(
            call("vipConsume",
                 {"jvx", "jvx", "E0001", "V0001", "C0001", c.money, c.points, c.operate, "admin"})
                .succeeded());
        const QStringList stored = m_cloud->member("V0001");
        EXPECT_EQ(stored.value(4), c.balance);
        EXPECT_EQ(stored.value(5), c.credits);
    }
}

TEST_F(CloudSimTest, a_lost_reply_does_the_operation_and_a_lost_request_does_not)
{
    // The client gives up after 200 ms while the double's delay is 600 ms, so both faulty calls
    // below end in Timeout.
    m_client.setReceiveTimeout(200);
    m_cloud->setSlowDelay(600);
    const QStringList pay = {"jvx", "jvx", "E0001", "V0001", "C0001", "-10", "", "消费", "a"};
    // The service is named directly, rather than found from the operation.
    m_client.setWsdlLocation(TTransferInfoService::serviceLocation("vipInfoService"));

    // With LostReply the double still carries out the payment: 500 - 10 = 490.00, although the
    // till saw only a timeout.
    m_cloud->setFault("vipConsume", CloudSimFault::LostReply);
    EXPECT_EQ(m_client.invoke("vipConsume", pay).error, CloudCallResult::Error::Timeout);
    EXPECT_EQ(m_cloud->member("V0001").value(4), QStringLiteral("490.00"));

    // With LostRequest the payment is not carried out, so the balance stays 490.00 after the
    // second timeout.
    m_cloud->setFault("vipConsume", CloudSimFault::LostRequest);
    EXPECT_EQ(m_client.invoke("vipConsume", pay).error, CloudCallResult::Error::Timeout);
    m_client.setReceiveTimeout(5000); // the lookup waits behind the held-back answers
    EXPECT_TRUE(member("C0001").succeeded());
    EXPECT_EQ(m_cloud->member("V0001").value(4), QStringLiteral("490.00"));
    // Both calls are in the request log, including the one whose request the double treated as
    // lost.
    EXPECT_EQ(m_cloud->requests("vipConsume").size(), 2);
}

// A sale line (65 values) or payment (23) as the till uploads it, and a withdrawal row.
QStringList lineRow(const QString &key, const QString &bill, const QString &store = "0001",
                    const QString &name = "宫保鸡丁")
{
    // Only the key (0), bill (1), dish name (7) and store (57) are filled in. The rest stay empty.
    QStringList row;
    for (int i = 0; i < 65; ++i)
        row << QString();
    row[0] = key;
    row[1] = bill;
    row[7] = name;
    row[57] = store;
    return row;
}

QStringList paymentRow(const QString &key, const QString &bill, const QString &store = "0001")
{
    // Only the key (0), bill (2), payment name (3) and store (18) are filled in, out of 23 values.
    QStringList row;
    for (int i = 0; i < 23; ++i)
        row << QString();
    row[0] = key;
    row[2] = bill;
    row[3] = QStringLiteral("现金");
    row[18] = store;
    return row;
}

QString data(const QList<QStringList> &rows)
{
    // Encodes the rows into the data text the till uploads, so the double parses what the real
    // client would send.
    return cloudDataText(rows);
}

QStringList heldKeys(const QVector<CloudSimHeldRow> &rows)
{
    // Each held row becomes "store/key", in the order the double lists them.
    QStringList keys;
    for (const CloudSimHeldRow &r : rows)
        keys << r.store + QLatin1Char('/') + r.key;
    return keys;
}

QStringList texts(const QJsonValue &value)
{
    QStringList list;
    for (const QJsonValue &v : value.toArray())
        list << v.toString();
    return list;
}

TEST_F(CloudSimTest, bills_and_withdrawals_are_recorded_in_order)
{
    // A withdrawal row holds the key, store code and enterprise number.
    const QString lines = data({lineRow("1", "00011")});
    const QString payments = data({paymentRow("7", "00011")});
    const QString withdrawal = data({{"1", "0001", "E0001"}});
    EXPECT_TRUE(call("storeDetailData", {"jvx", "jvx", lines, payments}).succeeded());
    EXPECT_TRUE(call("storeDetailDataDelete", {"jvx", "jvx", withdrawal}).succeeded());
    const QVector<CloudSimBillRecord> bills = m_cloud->bills();
    ASSERT_EQ(bills.size(), 2);
    EXPECT_EQ(bills[0].operation, QStringLiteral("storeDetailData"));
    EXPECT_EQ(bills[0].detailText, lines);
    EXPECT_EQ(bills[0].payText, payments);
    EXPECT_EQ(bills[1].operation, QStringLiteral("storeDetailDataDelete"));
    EXPECT_EQ(bills[1].detailText, withdrawal);
    // A withdrawal has only the detail text. The second upload text stays empty.
    EXPECT_TRUE(bills[1].payText.isEmpty());
}

TEST_F(CloudSimTest, an_upload_holds_one_copy_per_store_and_key_and_answers_the_keys_taken)
{
    CloudReply reply = call("storeDetailData",
                            {"jvx", "jvx", data({lineRow("1", "00011"), lineRow("2", "00011")}),
                             data({paymentRow("7", "00011")})});
    ASSERT_TRUE(reply.succeeded());

    // The same key again replaces the copy; another store's key 1 is another copy.
    reply = call(
        "storeDetailData",
        {"jvx", "jvx",
         data({lineRow("1", "00011", "0001", "宫保鸡丁(大)"), lineRow("1", "00099", "0002")}),
         data({})});
    ASSERT_TRUE(reply.succeeded());
    // Key 1 of store 0001 was replaced, not added twice. Key 1 of store 0002 is held separately.
    EXPECT_EQ(heldKeys(m_cloud->heldLines()), (QStringList {"0001/1", "0001/2", "0002/1"}));
    const CloudSimHeldRow first = m_cloud->heldLines().first();
    // receipts counts how often the key arrived. The values are those of the latest upload, still
    // 65 wide.
    EXPECT_EQ(first.receipts, 2);
    EXPECT_EQ(first.values.value(7), QStringLiteral("宫保鸡丁(大)"));
    EXPECT_EQ(first.values.size(), 65);
    EXPECT_EQ(heldKeys(m_cloud->heldPayments()), QStringList {"0001/7"});
    // storePayData takes payments alone.
    EXPECT_TRUE(call("storePayData", {"jvx", "jvx", data({paymentRow("8", "00012")})}).succeeded());
    EXPECT_EQ(heldKeys(m_cloud->heldPayments()), (QStringList {"0001/7", "0001/8"}));
}

TEST_F(CloudSimTest, the_reply_lists_the_keys_taken)
{
    // Invoked directly, not through call, because the keys sit in the reply's own storeData and
    // payData arrays, not in rows.
    const TransferInfoOperation *op = TTransferInfoService::findOperation("storeDetailData");
    m_client.setWsdlLocation(TTransferInfoService::serviceLocation(op->service));
    const CloudCallResult result
        = m_client.invoke("storeDetailData",
                          {"jvx", "jvx", data({lineRow("12", "A"), lineRow("13", "A")}),
                           data({paymentRow("5", "A")})});
    ASSERT_TRUE(result.completed());
    QJsonDocument document;
    ASSERT_TRUE(parseCloudJson(result.reply, &document));
    // Keys come back in upload order, separated into sale lines and payments.
    EXPECT_EQ(texts(document.object().value("storeData")), (QStringList {"12", "13"}));
    EXPECT_EQ(texts(document.object().value("payData")), QStringList {"5"});
}

TEST_F(CloudSimTest, a_withdrawal_removes_the_keys_and_records_each)
{
    ASSERT_TRUE(call("storeDetailData",
                     {"jvx", "jvx", data({lineRow("1", "A"), lineRow("2", "A")}),
                      data({paymentRow("7", "A")})})
                    .succeeded());
    // Key 3 was never uploaded, yet it is still accepted and recorded.
    EXPECT_TRUE(call("storeDetailDataDelete",
                     {"jvx", "jvx", data({{"1", "0001", "E0001"}, {"3", "0001", "E0001"}})})
                    .succeeded());
    EXPECT_TRUE(
        call("storePayDataDelete", {"jvx", "jvx", data({{"7", "0001", "E0001"}})}).succeeded());
    EXPECT_EQ(heldKeys(m_cloud->heldLines()), QStringList {"0001/2"});
    EXPECT_TRUE(m_cloud->heldPayments().isEmpty());
    // One record for each withdrawn key, in request order. held tells whether the double had the
    // key when it was withdrawn.
    const QVector<CloudSimWithdrawal> withdrawn = m_cloud->withdrawals();
    ASSERT_EQ(withdrawn.size(), 3);
    EXPECT_EQ(withdrawn[0].key, QStringLiteral("1"));
    EXPECT_TRUE(withdrawn[0].held);
    EXPECT_EQ(withdrawn[1].key, QStringLiteral("3"));
    EXPECT_FALSE(withdrawn[1].held); // never uploaded
    EXPECT_EQ(withdrawn[2].operation, QStringLiteral("storePayDataDelete"));
}

TEST_F(CloudSimTest, texts_that_do_not_decode_are_refused_whole)
{
    // Each text breaks the data format in its own way: a bare array, a row narrower than a sale
    // line, a value left open by cutting off the end, and extra text after the end. Each call is
    // answered with result "1".
    const struct
    {
        const char *name;
        QString lines;
    } cases[] = {
        {"no data text", QStringLiteral("[['1']]")},
        {"a row of the wrong width",
         QStringLiteral("{message:查询成功,result:0,data:[['1','A']]}")},
        {"an open quote", data({lineRow("1", "A")}).chopped(4)},
        {"text after the end", data({lineRow("1", "A")}) + QStringLiteral("x")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const CloudReply reply = call("storeDetailData", {"jvx", "jvx", c.lines, data({})});
        EXPECT_TRUE(reply.readable);
        EXPECT_EQ(reply.result, QStringLiteral("1"));
    }
    // A refused text holds no rows, not even the rows it could read.
    EXPECT_TRUE(m_cloud->heldLines().isEmpty());
    // A quote or backslash inside a value comes through whole.
    ASSERT_TRUE(
        call("storeDetailData",
             {"jvx", "jvx", data({lineRow("1", "A", "0001", "O'Neil's \\ 鸡, 丁")}), data({})})
            .succeeded());
    // The quotes, backslash and comma of the dish name come back exactly as uploaded.
    EXPECT_EQ(m_cloud->heldLines().first().values.value(7), QStringLiteral("O'Neil's \\ 鸡, 丁"));
}

TEST_F(CloudSimTest, bill_faults_take_some_keys_or_refuse_one_bill)
{
    const QString lines = data({lineRow("1", "A"), lineRow("2", "A"), lineRow("3", "B")});
    const QString payments = data({paymentRow("7", "A"), paymentRow("8", "B")});

    // RefuseBill "B" refuses the whole upload. The message names the bill, and no key of bill A is
    // held either.
    m_cloud->setFault("storeDetailData", CloudSimFault::RefuseBill, "B");
    CloudReply reply = call("storeDetailData", {"jvx", "jvx", lines, payments});
    EXPECT_EQ(reply.result, QStringLiteral("1"));
    EXPECT_TRUE(reply.message.contains("B"));
    EXPECT_TRUE(m_cloud->heldLines().isEmpty());
    // An upload without bill B still goes through while the fault stays set.
    EXPECT_TRUE(
        call("storeDetailData", {"jvx", "jvx", data({lineRow("1", "A")}), data({})}).succeeded());

    m_cloud->setFault("storeDetailData", CloudSimFault::SomeKeys);
    EXPECT_TRUE(call("storeDetailData", {"jvx", "jvx", lines, payments}).succeeded());
    EXPECT_EQ(heldKeys(m_cloud->heldLines()), (QStringList {"0001/1", "0001/2"}));
    EXPECT_EQ(heldKeys(m_cloud->heldPayments()), QStringList {"0001/7"});
    m_cloud->setFault("storeDetailData", CloudSimFault::SomeKeys, "0");
    EXPECT_TRUE(
        call("storeDetailData", {"jvx", "jvx", data({lineRow("3", "B")}), data({})}).succeeded());
    EXPECT_EQ(m_cloud->heldLines().size(), 2);
}

TEST_F(CloudSimTest, store_login_registers_a_machine_and_refuses_it_to_another_till)
{
    // Name, password, store code, store name, alias, till number and machine.
    const QStringList login = {"jvx", "jvx", "0001", "示例餐厅", "示例", "001", "MACHINE-A"};
    const CloudReply first = call("storeLogin", login);
    ASSERT_TRUE(first.succeeded()) << first.message.toStdString();
    // The reply data carries the store code at 2 and the enterprise number at 3.
    EXPECT_EQ(cloudJsonText(first.data.toArray().at(2)), QStringLiteral("0001"));
    EXPECT_EQ(cloudJsonText(first.data.toArray().at(3)), QStringLiteral("E0001"));
    // The same machine logging in again is accepted.
    EXPECT_TRUE(call("storeLogin", login).succeeded());

    QStringList other = login;
    other[6] = QStringLiteral("MACHINE-B");
    // The same till from another machine gets result "3". A wrong password gets result "1".
    EXPECT_EQ(call("storeLogin", other).result, QStringLiteral("3"));
    QStringList wrongPassword = login;
    wrongPassword[1] = QStringLiteral("nope");
    EXPECT_EQ(call("storeLogin", wrongPassword).result, QStringLiteral("1"));
}

// The till saves the store's default business mode at the cloud and takes the system
// parameters from it at every login: the mode it saved comes back, also after a restart of the
// double, and a mode that is none changes nothing.
TEST_F(CloudSimTest, the_business_mode_saved_at_the_till_comes_back_with_the_system_parameters)
{
    // Where the till's download puts each value of the row: xtcs column by column.
    int takeawayMode = -1;
    // Finds the position of TakeawayMode among the xtcs columns, since the downloaded row follows
    // the schema's column order.
    for (const TableDef &table : TillSchema()) {
        if (table.name == QLatin1String("xtcs")) {
            for (int c = 0; c < table.columns.size(); ++c) {
                if (table.columns.at(c).name == QLatin1String("TakeawayMode"))
                    takeawayMode = c;
            }
        }
    }
    ASSERT_GE(takeawayMode, 0);
    QJsonArray row;
    // Three text values followed by alternating 0 and 1, so each position can be told from its
    // neighbours. The takeaway position is then set to 0.
    for (int p = 0; p < 45; ++p)
        row.append(p < 3 ? QJsonValue(QStringLiteral("店%1").arg(p)) : QJsonValue(p % 2));
    row[takeawayMode] = 0;
    writeFixture("systemInfo.json", QJsonDocument(QJsonArray {row}).toJson());
    const auto served = [this] {
        const CloudReply reply = call("systemInfo", kAccount);
        EXPECT_TRUE(reply.succeeded()) << reply.message.toStdString();
        return reply.rows().first().toArray();
    };
    const auto setMode = [this](const char *mode) {
        return call("alterSystemParameter", kAccount + QStringList {QString::fromLatin1(mode)});
    };
    // Before any change, the row is served exactly as the fixture has it.
    EXPECT_EQ(served(), row);

    // Mode "1" changes only the takeaway position of the served row.
    ASSERT_TRUE(setMode("1").succeeded());
    QJsonArray fastFood = row;
    fastFood[takeawayMode] = 1;
    EXPECT_EQ(served(), fastFood);
    // The saved mode survives a restart over the same data folder.
    startCloud();
    EXPECT_EQ(served(), fastFood);

    // Each of these is refused with a message: an unknown mode, an empty value, text, a leading
    // space and a negative number. The served row stays as mode 1 left it.
    for (const char *mode : {"2", "", "x", " 1", "-1"}) {
        SCOPED_TRACE(mode);
        const CloudReply refused = setMode(mode);
        EXPECT_EQ(refused.result, QStringLiteral("1"));
        EXPECT_FALSE(refused.message.isEmpty());
        EXPECT_EQ(served(), fastFood);
    }
    // Saving "0" brings back the fixture's own row.
    ASSERT_TRUE(setMode("0").succeeded());
    EXPECT_EQ(served(), row);
}

TEST_F(CloudSimTest, cashier_password_change_needs_the_old_password)
{
    // Cashier 007 with an empty old password is given AAA. A change naming the wrong old password
    // XXX is then refused, and one naming AAA succeeds.
    const QStringList first = {"jvx", "jvx", "007", "", "AAA", "E0001", "0001"};
    EXPECT_TRUE(call("resetPassWD", first).succeeded());
    EXPECT_FALSE(
        call("resetPassWD", {"jvx", "jvx", "007", "XXX", "BBB", "E0001", "0001"}).succeeded());
    EXPECT_TRUE(
        call("resetPassWD", {"jvx", "jvx", "007", "AAA", "BBB", "E0001", "0001"}).succeeded());
}

TEST_F(CloudSimTest, a_fault_for_every_operation_yields_to_an_operations_own)
{
    // The "*" fault applies to every operation. connect's own empty-object fault takes precedence
    // over it.
    m_cloud->setFault("*", CloudSimFault::ResultError, "全部拒绝");
    m_cloud->setFault("connect", CloudSimFault::EmptyObject);
    EXPECT_EQ(call("dlConfig", kAccount).message, QStringLiteral("全部拒绝"));
    EXPECT_FALSE(call("connect", kAccount).hasResult);
    m_cloud->setFault("connect", CloudSimFault::None);
    // Setting connect to None removes only its own fault, so "*" applies to it again. It does not
    // exempt connect.
    EXPECT_EQ(call("connect", kAccount).message, QStringLiteral("全部拒绝"));
    m_cloud->clearFaults();
    EXPECT_TRUE(call("connect", kAccount).succeeded());
    // All three connect calls are logged, faulted or not.
    EXPECT_EQ(m_cloud->requests("connect").size(), 3);
}

TEST(CloudSimFaultsTest, a_setting_reads_operation_mode_and_message)
{
    struct Case
    {
        const char *text;
        const char *operation; // nullptr: refused
        CloudSimFault fault;
        const char *message;
    };
    // The form is operation=mode, optionally followed by :message. The message is everything after
    // the first colon, later colons included. Spaces around the parts are trimmed, and modes match
    // regardless of case. A trailing colon gives an empty message. Text with no "=", an empty
    // operation or an unknown mode is refused with an error text.
    const Case cases[] = {
        {"vipConsume=lost-reply", "vipConsume", CloudSimFault::LostReply, ""},
        {"*=result-error:全部拒绝: 再试", "*", CloudSimFault::ResultError, "全部拒绝: 再试"},
        {" connect = NONE", "connect", CloudSimFault::None, ""},
        {"dlConfig=soap-fault:", "dlConfig", CloudSimFault::SoapFault, ""},
        {"vipConsume", nullptr, CloudSimFault::None, ""},
        {"=slow", nullptr, CloudSimFault::None, ""},
        {"connect=broken", nullptr, CloudSimFault::None, ""},
        {"storeDetailData=some-keys:3", "storeDetailData", CloudSimFault::SomeKeys, "3"},
        {"storeDetailData=refuse-bill:00011", "storeDetailData", CloudSimFault::RefuseBill,
         "00011"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        QString error;
        const auto setting = parseCloudSimFault(QString::fromUtf8(c.text), &error);
        ASSERT_EQ(setting.has_value(), c.operation != nullptr) << error.toStdString();
        if (!setting) {
            EXPECT_FALSE(error.isEmpty());
            continue;
        }
        EXPECT_EQ(setting->operation, QString::fromUtf8(c.operation));
        EXPECT_EQ(setting->fault, c.fault);
        EXPECT_EQ(setting->message, QString::fromUtf8(c.message));
        // Writing the setting back as text and parsing it again gives the same message.
        EXPECT_EQ(parseCloudSimFault(cloudSimFaultText(*setting), &error)->message,
                  setting->message);
    }
}

TEST_F(CloudSimTest, control_requests_from_outside_switch_list_and_forget_faults)
{
    const quint16 port = m_cloud->port();
    // Control requests go to the double's own port. One POST may set several faults, one per line.
    EXPECT_EQ(controlRequest(port, "POST", "fault",
                             "dlConfig=result-error:停业整顿\nconnect=empty-object"),
              std::make_pair(200, QStringLiteral("ok")));
    EXPECT_EQ(call("dlConfig", kAccount).message, QStringLiteral("停业整顿"));
    EXPECT_FALSE(call("connect", kAccount).hasResult);
    // The list comes back in the double's own order, not the order the faults were posted in.
    EXPECT_EQ(controlRequest(port, "GET", "faults").second,
              QStringLiteral("connect=empty-object\ndlConfig=result-error:停业整顿"));

    // A list with one wrong line changes nothing.
    const auto refused = controlRequest(port, "POST", "fault", "connect=none\nqueryAll=broken");
    // A list with one bad line is refused with 400 and names the bad text. connect keeps its
    // empty-object fault.
    EXPECT_EQ(refused.first, 400);
    EXPECT_TRUE(refused.second.contains(QStringLiteral("broken"))) << refused.second.toStdString();
    EXPECT_FALSE(call("connect", kAccount).hasResult);

    // slow-delay takes a number of milliseconds. A text that is not a number is refused, and the
    // delay keeps its earlier value.
    EXPECT_EQ(controlRequest(port, "POST", "slow-delay", "250").first, 200);
    EXPECT_EQ(controlRequest(port, "GET", "slow-delay").second, QStringLiteral("250"));
    EXPECT_EQ(controlRequest(port, "POST", "slow-delay", "soon").first, 400);
    EXPECT_EQ(controlRequest(port, "GET", "slow-delay").second, QStringLiteral("250"));

    EXPECT_EQ(controlRequest(port, "POST", "clear").first, 200);
    EXPECT_TRUE(call("connect", kAccount).succeeded());
    EXPECT_TRUE(controlRequest(port, "GET", "faults").second.isEmpty());
    // An unknown control name gives 404.
    EXPECT_EQ(controlRequest(port, "POST", "restart").first, 404);
    // Control requests are no calls of the till.
    EXPECT_TRUE(m_cloud->requests("fault").isEmpty());
}

TEST_F(CloudSimTest, the_program_takes_its_faults_from_the_command_line)
{
    QProcess server;
    // Port 0 lets the program choose a free port. The data goes to its own subfolder, and the
    // fault and delay come from the command line.
    server.start(QStringLiteral(TILL_CLOUDSIM_SERVER),
                 {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"),
                  m_data.path() + QStringLiteral("/program"), QStringLiteral("--fixtures"),
                  m_fixtures.path(), QStringLiteral("--fault"),
                  QStringLiteral("dlConfig=result-error:停业"), QStringLiteral("--slow-delay"),
                  QStringLiteral("300")});
    ASSERT_TRUE(server.waitForReadyRead(10000)) << server.readAllStandardError().toStdString();
    // The first output line carries the base URL, and the port is read from it.
    const QString started = QString::fromUtf8(server.readLine());
    const QRegularExpressionMatch port
        = QRegularExpression(QStringLiteral("127\\.0\\.0\\.1:(\\d+)/services/")).match(started);
    ASSERT_TRUE(port.hasMatch()) << started.toStdString();
    // Points the client at the program instead of at the fixture's own server.
    TillSettings::setOverride(
        QStringLiteral("Cloud/ServicesBaseUrl"),
        QStringLiteral("http://127.0.0.1:%1/services/").arg(port.captured(1)));

    EXPECT_EQ(call("dlConfig", kAccount).message, QStringLiteral("停业"));
    EXPECT_EQ(controlRequest(port.captured(1).toUShort(), "GET", "slow-delay").second,
              QStringLiteral("300"));
    server.terminate();
    EXPECT_TRUE(server.waitForFinished(5000));

    QProcess wrong;
    // An unknown fault mode makes the program exit with code 2 and name the bad text on its error
    // output.
    wrong.start(QStringLiteral(TILL_CLOUDSIM_SERVER),
                {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--fault"),
                 QStringLiteral("dlConfig=later")});
    ASSERT_TRUE(wrong.waitForFinished(10000));
    EXPECT_EQ(wrong.exitCode(), 2);
    EXPECT_TRUE(wrong.readAllStandardError().contains("later"));
}

} // namespace
