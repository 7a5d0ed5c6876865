/*
 * Checks the till's SOAP cloud client (TTransferInfoService) and the frame and JSON helpers built
 * on it. Most tests follow the same path: point the client at a service with setWsdlLocation, call
 * invoke or a frame function, then compare the returned CloudCallResult or reply with the request
 * log kept by the fixture's server m_cloud. Faults are injected per operation with setFault before
 * the call. The frame functions also write globals such as GstrServerStatus and
 * GstrLastServerError, so tests set sentinel values first and check whether they changed. Small
 * local HTTP and TCP servers defined here serve replies that m_cloud does not produce, and the
 * JSON tests need no server at all.
 */
#include "cloudtest.h"

#include <tests/support/localhttpserver.h>

#include <frontdesk/foundation/cloud/cloudaddress.h>
#include <frontdesk/foundation/cloud/cloudcall.h>
#include <frontdesk/foundation/cloud/cloudjson.h>
#include <frontdesk/foundation/cloud/transferInfoService.h>
#include <tools/cloudsim/cloudsimbills.h>
#include <tools/cloudsim/cloudsimserver.h>

#include <common/GlobalVal.h>
#include <common/tillsettings.h>
#include <common/untPublicConst.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// The platform's service of every operation the till calls, written out here on its own, so
// a wrong entry in the client's table shows.
const QList<QPair<QString, QString>> kServiceOf = {
    {"storeDetailData", "bussinessDataService"},
    {"storePayData", "bussinessDataService"},
    {"storeDetailDataDelete", "bussinessDataService"},
    {"storePayDataDelete", "bussinessDataService"},
    {"zzflConfig", "configzzService"},
    {"zzdyjConfig", "configzzService"},
    {"dyjConfig", "configzzService"},
    {"ywyConfig", "configryService"},
    {"zzglConfig", "configzzService"},
    {"tclyConfig", "configsyService"},
    {"tcConfig", "configdlService"},
    {"tcnrConfig", "configdlService"},
    {"skyConfig", "configryService"},
    {"kwConfig", "configdlService"},
    {"jsxmConfig", "configsyService"},
    {"fwyConfig", "configryService"},
    {"spConfig", "configdlService"},
    {"dlConfig", "configdlService"},
    {"unitConfig", "baseInfoService"},
    {"czspConfig", "configdlService"},
    {"queryOnevipMember", "vipInfoService"},
    {"queryOnevipMemberNew", "vipInfoService"},
    {"queryAllVipType", "vipInfoService"},
    {"fkfsConfig", "configsyService"},
    {"systemInfo", "appOperateService"},
    {"workstationInfo", "appOperateService"},
    {"ordermachineInfo", "appOperateService"},
    {"queryAllUser", "appService"},
    {"vipMemberRestore", "vipInfoService"},
    {"updateVipMemberState", "vipInfoService"},
    {"vipConsume", "vipInfoService"},
    {"vipMemberRechargeAndDonate", "vipInfoService"},
    {"connect", "sqlConnection"},
    {"storeLogin", "storeService"},
    {"OneVipMemberCardAdd", "vipInfoService"},
    {"changeCardNo", "vipInfoService"},
    {"lossCardNo", "vipInfoService"},
    {"Refund", "vipInfoService"},
    {"resetPassWD", "configryService"},
    {"alterSystemParameter", "appOperateService"},
};

// Makes one distinct value per parameter, so a dropped, doubled or reordered parameter shows in
// the logged request: a count of 3 gives {"v0","v1","v2"}, and 0 gives an empty list.
QStringList numbered(int count)
{
    QStringList values;
    for (int i = 0; i < count; ++i)
        values << QStringLiteral("v%1").arg(i);
    return values;
}

// Turns a Latin-1 service name into the WSDL address that TTransferInfoService::serviceLocation
// gives for it, so tests address each service the way the client's own lookup does.
QString location(const char *service)
{
    return TTransferInfoService::serviceLocation(QString::fromLatin1(service));
}

const QStringList kAccount = kCloudAccount;

// Fixture over CloudTest, which provides m_cloud and m_client. It only adjusts timeouts, so that
// slow answers time out only where a test asks for that.
class CloudCallTest : public CloudTest
{
protected:
    // The base setup may fail fatally; returning then keeps the calls below from touching a
    // fixture that was not set up. The slow fault waits 3000 ms against a 10000 ms receive
    // timeout, so a slow answer still arrives unless slowDown lowers the timeout.
    void SetUp() override
    {
        CloudTest::SetUp();
        if (HasFatalFailure())
            return;
        m_cloud->setSlowDelay(3000);
        m_client.setReceiveTimeout(10000);
    }

    // Looping tests restart between cases, and a case that called slowDown leaves a 300 ms timeout
    // behind. Setting 10000 ms again stops that timeout from carrying into the next case.
    void restartCloud()
    {
        CloudTest::restartCloud();
        m_client.setReceiveTimeout(10000);
    }

    // An answer that comes long after the client has given up.
    void slowDown(const char *operation)
    {
        // With a 3000 ms delay against a 300 ms receive timeout, the client gives up about 2.7 s
        // before the answer would come.
        m_cloud->setFault(operation, CloudSimFault::Slow);
        m_client.setReceiveTimeout(300);
    }

    // Gives the parameters of the newest logged request. When nothing was logged it gives an empty
    // list instead of calling last() on an empty log.
    QStringList lastParameters() const
    {
        const QVector<CloudSimRequest> log = m_cloud->requests();
        return log.isEmpty() ? QStringList() : log.last().parameters;
    }
};

// --- The client -----------------------------------------------------------------------------

TEST_F(CloudCallTest, each_operation_reaches_its_service_with_its_parameters_in_order)
{
    // Every operation in kServiceOf must be found in the client's table under the same service. A
    // call made with that operation's parameter count must then arrive as one request carrying the
    // right service, the "wsdl" query, the operation name, the parameter names and the values in
    // order.
    for (const auto &[name, service] : kServiceOf) {
        SCOPED_TRACE(name.toStdString());
        const TransferInfoOperation *op = TTransferInfoService::findOperation(name);
        ASSERT_NE(op, nullptr);
        EXPECT_EQ(op->service, service);

        // Each service has its own address, so the location is set again for every operation
        // before invoke.
        m_client.setWsdlLocation(TTransferInfoService::serviceLocation(op->service));
        const QStringList values = numbered(op->parameters.size());
        const CloudCallResult result = m_client.invoke(name, values);
        EXPECT_TRUE(result.completed()) << result.errorText.toStdString();

        // The newest logged entry is taken as this call's request, since each call here logs
        // exactly one.
        const CloudSimRequest request = m_cloud->requests().last();
        EXPECT_EQ(request.service, service);
        EXPECT_EQ(request.query, QStringLiteral("wsdl"));
        EXPECT_EQ(request.operation, name);
        EXPECT_EQ(request.parameterNames, op->parameters);
        EXPECT_EQ(request.parameters, values);
    }
}

TEST_F(CloudCallTest, interface_keeps_all_operations_and_only_uncalled_ones_lack_a_service)
{
    // Pins the size and order of the interface table: 51 operations, "updateStatus" first,
    // "connect" at index 42 and "alterSystemParameter" last.
    const QVector<TransferInfoOperation> &ops = TTransferInfoService::operations();
    ASSERT_EQ(ops.size(), 51);
    EXPECT_EQ(ops.first().name, QStringLiteral("updateStatus"));
    EXPECT_EQ(ops.at(42).name, QStringLiteral("connect"));
    EXPECT_EQ(ops.last().name, QStringLiteral("alterSystemParameter"));
    QStringList withoutService;
    for (const TransferInfoOperation &op : ops) {
        if (op.service.isEmpty())
            withoutService << op.name;
    }
    // kServiceOf has 40 entries, and the first test shows that each of them has a service. So
    // exactly 11 of the 51 operations may have an empty service.
    EXPECT_EQ(withoutService.size() + kServiceOf.size(), ops.size());
    // Pins the 37-parameter list of OneVipMemberCardAdd.
    EXPECT_EQ(TTransferInfoService::findOperation("OneVipMemberCardAdd")->parameters.size(), 37);
}

TEST_F(CloudCallTest, named_operations_send_their_values_in_the_listed_order)
{
    // The named wrapper must pass its 14 arguments through in argument order, with the Chinese
    // texts unchanged.
    m_client.setWsdlLocation(location("vipInfoService"));
    m_client.vipMemberRechargeAndDonate("a", "p", "e", "V1", "C1", "金卡", "王", "0", "100", "50",
                                        "150", "充值", "admin", "0001");
    EXPECT_EQ(lastParameters(),
              (QStringList {"a", "p", "e", "V1", "C1", "金卡", "王", "0", "100", "50", "150",
                            "充值", "admin", "0001"}));

    m_client.setWsdlLocation(location("configryService"));
    m_client.resetPassWD("a", "p", "007", "OLD", "NEW", "e", "s");
    EXPECT_EQ(lastParameters(), (QStringList {"a", "p", "007", "OLD", "NEW", "e", "s"}));
}

TEST_F(CloudCallTest, call_failures_become_error_texts_without_a_request_when_not_sendable)
{
    // One failing call: where it is sent, what it sends, the error kind expected, and whether
    // m_cloud must log a request for it.
    struct Case
    {
        const char *name;
        QString location;
        QString operation;
        QStringList values;
        CloudCallResult::Error error;
        bool reachesServer;
    };
    // Correct host and port but a path where no service answers, so the failure comes from the
    // transport and m_cloud logs nothing.
    const QString wrongPath
        = QStringLiteral("http://127.0.0.1:%1/nothing/zz?wsdl").arg(m_cloud->port());
    // The four Setup cases are stopped before sending: an unknown operation, a value count that
    // differs from the parameter count, an empty address and a non-HTTP scheme. Sending a
    // configzzService operation to configdlService reaches the server, which answers with a SOAP
    // fault.
    const QList<Case> cases = {
        {"unknown operation", location("configzzService"), "noSuchOperation", kAccount,
         CloudCallResult::Error::Setup, false},
        {"wrong arity",
         location("configzzService"),
         "zzflConfig",
         {"a"},
         CloudCallResult::Error::Setup,
         false},
        {"no address", QString(), "zzflConfig", kAccount, CloudCallResult::Error::Setup, false},
        {"not http", "ftp://127.0.0.1/x", "zzflConfig", kAccount, CloudCallResult::Error::Setup,
         false},
        {"another service's operation", location("configdlService"), "zzflConfig", kAccount,
         CloudCallResult::Error::SoapFault, true},
        {"no service there", wrongPath, "zzflConfig", kAccount, CloudCallResult::Error::Transport,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The log is cleared per case, so the emptiness check only sees this case's call.
        m_cloud->clearRequests();
        m_client.setWsdlLocation(c.location);
        const CloudCallResult result = m_client.invoke(c.operation, c.values);
        EXPECT_EQ(result.error, c.error);
        EXPECT_FALSE(result.errorText.isEmpty());
        // On failure, replyOrError gives the error text rather than the empty reply.
        EXPECT_EQ(result.replyOrError(), result.errorText);
        EXPECT_EQ(m_cloud->requests().isEmpty(), !c.reachesServer);
    }
}

// Feeds raw bodies to parseSoapResponse with no server involved. The reply is the text of the
// first child of the element inside Body, read as XML reads it. A Fault gives its faultstring as a
// SoapFault, and malformed or non-SOAP input gives BadReply.
TEST_F(CloudCallTest, soap_response_reading)
{
    // Shared opening tag for the envelope; each case appends the rest of its body after it.
    const QByteArray env = "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">";
    struct Case
    {
        const char *name;
        QByteArray body;
        CloudCallResult::Error error;
        QString text; // reply or error text
    };
    // As a worked example, in "CDATA and a comment" the "&lt;" becomes "<", the CDATA section
    // stays literal as "<x>&amp;", the comment is dropped and "y" follows, giving "<<x>&amp;y".
    // Under the ISO-8859-1 declaration the bytes C3 A9 become two Latin-1 characters, while under
    // UTF-8 they become one.
    const QList<Case> cases = {
        {"first child's text",
         env
             + "<s:Header/><s:Body><x:opResponse xmlns:x=\"urn:x\">"
               "<return>{\"result\":\"0\"}</return><other>no</other>"
               "</x:opResponse></s:Body></s:Envelope>",
         CloudCallResult::Error::None, "{\"result\":\"0\"}"},
        {"escaped text",
         env
             + "<s:Body><r><return>a &lt;b&gt; &amp; 云</return></r></s:Body>"
               "</s:Envelope>",
         CloudCallResult::Error::None, "a <b> & 云"},
        {"no child", env + "<s:Body><r/></s:Body></s:Envelope>", CloudCallResult::Error::None, ""},
        {"fault",
         env
             + "<s:Body><s:Fault><faultcode>s:Server</faultcode>"
               "<faultstring>数据库忙</faultstring></s:Fault></s:Body></s:Envelope>",
         CloudCallResult::Error::SoapFault, "数据库忙"},
        // The reply's text as XML gives it, however it is written.
        {"quotes and apostrophes",
         env
             + "<s:Body><r><return>{&quot;a&quot;:&apos;云&apos;}</return></r></s:Body>"
               "</s:Envelope>",
         CloudCallResult::Error::None, "{\"a\":'云'}"},
        {"character references",
         env + "<s:Body><r><return>&#20113;&#x4E91;&quot;</return></r></s:Body></s:Envelope>",
         CloudCallResult::Error::None, "云云\""},
        {"carriage returns",
         env + "<s:Body><r><return>a\r\nb\rc</return></r></s:Body></s:Envelope>",
         CloudCallResult::Error::None, "a\nb\nc"},
        {"CDATA and a comment",
         env
             + "<s:Body><r><return>&lt;<![CDATA[<x>&amp;]]><!-- no -->y</return></r></s:Body>"
               "</s:Envelope>",
         CloudCallResult::Error::None, "<<x>&amp;y"},
        {"a child element's text",
         env + "<s:Body><r><return>a<b>c</b>d</return></r></s:Body></s:Envelope>",
         CloudCallResult::Error::None, "acd"},
        {"Chinese before the reply",
         env
             + "<s:Header><h>店</h></s:Header><s:Body><r><return>&quot;云&quot;</return></r>"
               "</s:Body></s:Envelope>",
         CloudCallResult::Error::None, "\"云\""},
        // The bytes C3 A9 are "é" in UTF-8, two letters in Latin-1.
        {"another declared encoding",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + env
             + "<s:Body><r><return>\xc3\xa9</return></r></s:Body></s:Envelope>",
         CloudCallResult::Error::None, QString::fromLatin1("\xc3\xa9")},
        {"UTF-8 declared",
         "<?xml version='1.0' encoding='UTF-8'?>" + env
             + "<s:Body><r><return>\xc3\xa9&amp;</return></r></s:Body></s:Envelope>",
         CloudCallResult::Error::None, QString::fromUtf8("\xc3\xa9&")},
        // Longer than the reader is given at a time.
        {"a long envelope before the reply",
         env + "<s:Body><r pad=\"" + QByteArray(10000, 'x') + "\"><return>&quot;"
             + QByteArray(10000, 'y') + "</return></r></s:Body></s:Envelope>",
         CloudCallResult::Error::None, QLatin1Char('"') + QString(10000, QLatin1Char('y'))},
        {"a long reply that is not plain",
         env + "<s:Body><r><return>" + QByteArray(10000, 'y')
             + "<!-- c -->z</return></r></s:Body></s:Envelope>",
         CloudCallResult::Error::None, QString(10000, QLatin1Char('y')) + QLatin1Char('z')},
        {"a long truncated reply", env + "<s:Body><r><return>" + QByteArray(10000, 'y'),
         CloudCallResult::Error::BadReply, ""},
        {"an undefined entity",
         env + "<s:Body><r><return>a&nbsp;b</return></r></s:Body></s:Envelope>",
         CloudCallResult::Error::BadReply, ""},
        {"a bare ampersand", env + "<s:Body><r><return>a & b</return></r></s:Body></s:Envelope>",
         CloudCallResult::Error::BadReply, ""},
        {"a reference cut short by the end tag",
         env + "<s:Body><r><return>a&amp</return></r></s:Body></s:Envelope>",
         CloudCallResult::Error::BadReply, ""},
        {"]]> in text", env + "<s:Body><r><return>a]]>b</return></r></s:Body></s:Envelope>",
         CloudCallResult::Error::BadReply, ""},
        {"an end tag of another element",
         env + "<s:Body><r><return>abc</other></r></s:Body></s:Envelope>",
         CloudCallResult::Error::BadReply, ""},
        {"html", "<html><body>502</body></html>", CloudCallResult::Error::BadReply, ""},
        {"empty", "", CloudCallResult::Error::BadReply, ""},
        {"truncated", env + "<s:Body><r><return>{", CloudCallResult::Error::BadReply, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const CloudCallResult result = parseSoapResponse(c.body);
        EXPECT_EQ(result.error, c.error);
        // Failing cases expect empty text, so their text is compared only when the expected text
        // is non-empty or the call completed. That leaves errorText unchecked for BadReply cases.
        if (!c.text.isEmpty() || result.completed()) {
            EXPECT_EQ(result.replyOrError(), c.text);
        }
    }
}

TEST_F(CloudCallTest, https_is_verified_against_the_system_store_and_the_extra_ca_file)
{
    // The folder of fixture certificate and key files used to start m_cloud with TLS.
    const QString tls = QStringLiteral(TILL_CLOUDSIM_FIXTURES "/tls/");
    ASSERT_TRUE(m_cloud->startTls(tls + "cert.pem", tls + "key.pem"))
        << m_cloud->errorString().toStdString();
    TillSettings::setOverride(QStringLiteral("Cloud/ServicesBaseUrl"), m_cloud->baseUrl());
    m_client.setWsdlLocation(location("sqlConnection"));

    // No extra CA is set yet, and the call fails as Transport before any request reaches m_cloud.
    const CloudCallResult untrusted = m_client.invoke("connect", kAccount);
    EXPECT_EQ(untrusted.error, CloudCallResult::Error::Transport);
    EXPECT_TRUE(m_cloud->requests().isEmpty());

    TillSettings::setOverride(QStringLiteral("Cloud/ExtraCaFile"), tls + "missing.pem");
    // An ExtraCaFile that does not exist is reported as a Setup error.
    EXPECT_EQ(m_client.invoke("connect", kAccount).error, CloudCallResult::Error::Setup);

    // Naming the server's own certificate as the extra CA lets the call complete, and exactly one
    // request is logged.
    TillSettings::setOverride(QStringLiteral("Cloud/ExtraCaFile"), tls + "cert.pem");
    const CloudCallResult trusted = m_client.invoke("connect", kAccount);
    EXPECT_TRUE(trusted.completed()) << trusted.errorText.toStdString();
    EXPECT_EQ(m_cloud->requests().size(), 1);
}

TEST_F(CloudCallTest, plain_http_goes_to_this_machine_only_unless_till_conf_allows_it)
{
    // TEST-NET: nothing answers there, and a refused call never tries.
    const QString remote = QStringLiteral("http://192.0.2.1:9/services/");
    // The address never answers, so the allowed attempt later in this test gives up after 300 ms
    // instead of a long connect wait.
    m_client.setConnectTimeout(300);
    m_client.setWsdlLocation(remote + QStringLiteral("configzzService?wsdl"));
    const CloudCallResult refused = m_client.invoke("zzflConfig", kAccount);
    // Plain HTTP to a remote host is refused before any connection, as a Setup error whose text
    // mentions https.
    EXPECT_EQ(refused.error, CloudCallResult::Error::Setup);
    EXPECT_TRUE(refused.errorText.contains(QStringLiteral("https")))
        << refused.errorText.toStdString();
    for (const char *address : {"http://127.0.0.1/x", "http://localhost:80/x", "http://[::1]/x",
                                "http://127.8.9.10/x", "https://192.0.2.1/x"})
        EXPECT_TRUE(cloudAddressRefusal(QUrl(QString::fromLatin1(address))).isEmpty()) << address;
    EXPECT_TRUE(WarnAboutPlainHttpCloud().isEmpty()); // the double is on this machine

    // With AllowPlainHttp set, the call gets past the setup checks and then fails on the network,
    // because nothing answers at that address.
    TillSettings::setOverride(QStringLiteral("Cloud/AllowPlainHttp"), QStringLiteral("1"));
    const CloudCallResult tried = m_client.invoke("zzflConfig", kAccount);
    EXPECT_NE(tried.error, CloudCallResult::Error::Setup) << tried.errorText.toStdString();
    EXPECT_FALSE(tried.completed());
    // No warning while the base URL is still a local one.
    EXPECT_TRUE(WarnAboutPlainHttpCloud().isEmpty());
    // Allowed, the start says so each time.
    TillSettings::setOverride(QStringLiteral("Cloud/ServicesBaseUrl"), remote);
    // Once the base URL is the remote plain-http address, the warning names that address.
    EXPECT_TRUE(WarnAboutPlainHttpCloud().contains(remote));
}

// --- Waiting --------------------------------------------------------------------------------

TEST_F(CloudCallTest, a_slow_reply_times_out_while_timers_keep_running)
{
    // The ticker runs on this thread every 10 ms. A positive count after invoke returns shows that
    // events kept being handled during the 300 ms wait, which ended as a Timeout.
    slowDown("zzflConfig");
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(10);

    m_client.setWsdlLocation(location("configzzService"));
    const CloudCallResult result = m_client.invoke("zzflConfig", kAccount);

    EXPECT_EQ(result.error, CloudCallResult::Error::Timeout);
    EXPECT_FALSE(result.errorText.isEmpty());
    EXPECT_GT(ticks, 0);
}

// The body as a server packs it for "Content-Encoding: gzip" or "deflate" (zlib's format).
QByteArray packed(const QByteArray &body, const QByteArray &encoding)
{
    // qCompress puts a 4-byte big-endian length before a zlib stream, so dropping those 4 bytes
    // leaves exactly what "deflate" sends.
    const QByteArray zlib = qCompress(body, 1).mid(4); // past qCompress's own length
    if (encoding == "deflate")
        return zlib;
    // The byte-wise CRC-32 lookup table with the reflected polynomial 0xedb88320, as gzip's
    // trailer uses. It is built once and reused on later calls.
    static const QVector<quint32> table = [] {
        QVector<quint32> t(256);
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xedb88320 & (0 - (c & 1)));
            t[n] = c;
        }
        return t;
    }();
    // gzip's CRC-32 starts from all ones and is inverted at the end.
    quint32 crc = 0xffffffff;
    for (const char c : body)
        crc = table[(crc ^ quint8(c)) & 0xff] ^ (crc >> 8);
    crc = ~crc;
    // gzip's fixed ten-byte header with no optional fields.
    QByteArray gzip("\x1f\x8b\x08\0\0\0\0\0\0\x03", 10);
    // A zlib stream has a 2-byte header and a 4-byte Adler-32 trailer, so mid(2, size - 6) keeps
    // only the raw deflate data.
    gzip += zlib.mid(2, zlib.size() - 6); // the raw stream, without zlib's head and sum
    // gzip's trailer is the CRC and then the length modulo 2^32, each written low byte first
    // because byte i is word >> (8 * i).
    for (const quint32 word : {crc, quint32(body.size())}) {
        for (int i = 0; i < 4; ++i)
            gzip += char(word >> (8 * i));
    }
    return gzip;
}

// zzflConfig through a server whose well-formed answer returns value, packed in the given
// encoding when one is given.
static CloudCallResult invokeReturning(TTransferInfoService &client, const QByteArray &value,
                                       const QByteArray &encoding = QByteArray())
{
    // A fresh server for each call. If it cannot listen, a Setup result with an explaining text is
    // returned, so the test fails with a message instead of calling an address that is not there.
    LocalHttpServer http;
    if (!http.isListening()) {
        CloudCallResult none;
        none.error = CloudCallResult::Error::Setup;
        none.errorText = QStringLiteral("the local server did not listen");
        return none;
    }
    // The value is pasted into the envelope unescaped, so callers pass only plain letters.
    const QByteArray body = "<?xml version=\"1.0\"?><soap:Envelope xmlns:soap="
                            "\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                            "<zzflConfigResponse><return>"
        + value + "</return></zzflConfigResponse></soap:Body></soap:Envelope>";
    // Without an encoding the body is served as it is. With one, it is served packed, with status
    // 200 and a matching Content-Encoding header.
    if (encoding.isEmpty())
        http.setFile(QStringLiteral("/services/configzzService?wsdl"), body);
    else
        http.setResponse(
            QStringLiteral("/services/configzzService?wsdl"),
            {200, packed(body, encoding), {}, "Content-Encoding: " + encoding + "\r\n"});
    client.setWsdlLocation(http.url(QStringLiteral("/services/configzzService?wsdl")));
    // invoke returns only after the call finishes, so the local server stays alive for the whole
    // call and is torn down when this function returns.
    return client.invoke("zzflConfig", kAccount);
}

TEST_F(CloudCallTest, a_reply_past_the_size_limit_is_given_up_with_a_clear_error)
{
    // A well-formed answer whose one value is larger than any operation sends.
    const QByteArray value(int(TTransferInfoService::maxReplyBytes) + 1024, 'x');
    const CloudCallResult result = invokeReturning(m_client, value);
    EXPECT_EQ(result.error, CloudCallResult::Error::BadReply);
    EXPECT_TRUE(result.errorText.contains(QStringLiteral("数据过大")))
        << result.errorText.toStdString();
    // Nothing of the oversized reply is kept.
    EXPECT_TRUE(result.reply.isEmpty());
}

// Packed, the size that counts is the unpacked one: past the limit the same clear error,
// under it the whole reply, however tightly it was packed.
TEST_F(CloudCallTest, a_packed_reply_is_held_to_the_size_limit_once_unpacked)
{
    // Each case is either 1024 bytes over the limit or 12 MiB. A run of 'x' packs to a small
    // fraction of its size, so only the unpacked size can decide, and the branch below follows
    // whichever side of the limit the size falls on.
    const qint64 limit = TTransferInfoService::maxReplyBytes;
    const struct
    {
        const char *encoding;
        qint64 size;
    } cases[] = {
        {"gzip", limit + 1024},
        {"deflate", limit + 1024},
        {"gzip", 12 * 1024 * 1024},
        {"deflate", 12 * 1024 * 1024},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.encoding) + " " + std::to_string(c.size));
        const QByteArray value(c.size, 'x');
        const CloudCallResult result = invokeReturning(m_client, value, c.encoding);
        if (c.size > limit) {
            EXPECT_EQ(result.error, CloudCallResult::Error::BadReply);
            EXPECT_TRUE(result.errorText.contains(QStringLiteral("数据过大")))
                << result.errorText.toStdString();
            EXPECT_TRUE(result.reply.isEmpty());
        } else {
            ASSERT_EQ(result.error, CloudCallResult::Error::None) << result.errorText.toStdString();
            // The value is all ASCII, so converting the reply back to Latin-1 gives the same bytes
            // when nothing was lost.
            EXPECT_EQ(result.reply.toLatin1(), value);
        }
    }
}

TEST_F(CloudCallTest, a_reply_of_many_reads_under_the_size_limit_arrives_whole)
{
    // Several times what the network reads ahead, so the body is taken over many reads.
    QByteArray value(8 * 1024 * 1024, 'x');
    // Marks letters every 4099 bytes, a step that is not a power of two, so the marks land at
    // changing offsets within each read. For example, i = 4099 gives 'a' + 17, which is 'r'. A
    // dropped or repeated read then changes the bytes.
    for (qsizetype i = 0; i < value.size(); i += 4099)
        value[i] = char('a' + i % 26);
    const CloudCallResult result = invokeReturning(m_client, value);
    ASSERT_EQ(result.error, CloudCallResult::Error::None) << result.errorText.toStdString();
    EXPECT_EQ(result.reply.toLatin1(), value);
}

/**
 * Answers every request with an endless-looking chunked reply, sending on only as the peer reads,
 * and counts what it got to send before the peer gave up.
 */
class ChunkedFlood : public QObject
{
public:
    // Port 0 lets the system pick a free loopback port, and url reads it back.
    explicit ChunkedFlood(qint64 total)
        : m_total(total)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        // One newConnection signal can stand for several waiting sockets, so all of them are
        // taken.
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection())
                serve(s);
        });
    }
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    qint64 sent() const { return m_sent; }

private:
    void serve(QTcpSocket *s)
    {
        // Each socket deletes itself when the peer disconnects; nothing else frees it.
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        // The request bytes are thrown away. The "answered" property makes sure the header is
        // written only once per socket, even when the request arrives over several readyRead
        // signals.
        connect(s, &QTcpSocket::readyRead, s, [this, s] {
            s->readAll();
            if (s->property("answered").toBool())
                return;
            s->setProperty("answered", true);
            s->write("HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\n"
                     "Transfer-Encoding: chunked\r\n\r\n");
            more(s);
        });
        // More data is written only as earlier writes drain, so the rate of sending follows how
        // fast the peer reads.
        connect(s, &QTcpSocket::bytesWritten, s, [this, s] { more(s); });
    }
    void more(QTcpSocket *s)
    {
        const QByteArray chunk(64 * 1024, 'x');
        // Keeps at most 256 KiB queued and stops once the socket is no longer connected or m_total
        // is reached. Each 65536-byte chunk is framed with the hex size "10000".
        while (s->state() == QAbstractSocket::ConnectedState && s->bytesToWrite() < 256 * 1024
               && m_sent < m_total) {
            s->write(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
            m_sent += chunk.size();
            // After the last chunk comes the zero-size chunk that ends a chunked body.
            if (m_sent >= m_total)
                s->write("0\r\n\r\n");
        }
    }

    QTcpServer m_server;
    // Payload bytes to send in all. Chunk framing is not counted here or in m_sent.
    qint64 m_total;
    qint64 m_sent = 0;
};

TEST_F(CloudCallTest, a_chunked_reply_past_the_size_limit_is_given_up_at_the_limit)
{
    const qint64 limit = TTransferInfoService::maxReplyBytes;
    // Offers eight times the limit. The client must stop near the limit and close the connection
    // instead of reading all of it.
    ChunkedFlood flood(8 * limit);
    m_client.setWsdlLocation(flood.url(QStringLiteral("/services/configzzService?wsdl")));
    const CloudCallResult result = m_client.invoke("zzflConfig", kAccount);
    EXPECT_EQ(result.error, CloudCallResult::Error::BadReply);
    EXPECT_TRUE(result.errorText.contains(QStringLiteral("数据过大")))
        << result.errorText.toStdString();
    EXPECT_TRUE(result.reply.isEmpty());
    // What the sockets buffer between the two ends comes on top of the limit, never the rest.
    EXPECT_LT(flood.sent(), 2 * limit) << flood.sent();
}

TEST_F(CloudCallTest, a_worker_thread_calls_with_its_own_client_and_posts_the_globals)
{
    // The account is read from the globals on the main thread, before the worker starts.
    const CloudAccount account = CloudAccount::fromGlobals();
    const QString zz = location("configzzService");
    const QString bills = location("bussinessDataService");
    // The worker's upload will meet a SOAP fault with the text "down", and "before" marks
    // GstrServerStatus so any later change shows.
    m_cloud->setFault("storeDetailData", CloudSimFault::SoapFault, "down");
    GstrServerStatus = QStringLiteral("before");

    // A client first used here and then on the worker must still work there.
    ASSERT_TRUE(callServerMethod(m_client, zz, "zzflConfig", account).succeeded);

    CloudFrameResult own;
    CloudFrameResult shared;
    bool uploaded = true;
    QString reply;
    // The worker makes three calls: one with a client it creates itself, one with m_client, which
    // was first used on the main thread, and a failing upload. The lambda captures by reference;
    // the results are read only after wait(), so the two threads never touch them at the same
    // time.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        TTransferInfoService client;
        own = callServerMethod(client, zz, "zzdyjConfig", account);
        shared = callServerMethod(m_client, zz, "dyjConfig", account);
        uploaded = CallServerMethodWithStatus(client, bills, "storeDetailData", "d", "f", reply);
    }));
    worker->start();
    worker->wait();

    EXPECT_TRUE(own.succeeded) << own.error.toStdString();
    EXPECT_TRUE(readCloudReply(own.reply).succeeded());
    EXPECT_TRUE(shared.succeeded) << shared.error.toStdString();
    EXPECT_FALSE(uploaded);
    EXPECT_EQ(reply, QStringLiteral("down"));
    // The worker wrote no global itself; its writes arrive with the main thread's events.
    EXPECT_EQ(GstrServerStatus, QStringLiteral("before"));
    // Delivering the posted events applies the worker's writes: the failed upload marks the server
    // unreachable and stores "down" as the last error.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(GstrServerStatus, serverStatusUnreachableText());
    EXPECT_EQ(GstrLastServerError, QStringLiteral("down"));
}

// --- Frames ---------------------------------------------------------------------------------

TEST_F(CloudCallTest, generic_frame_sends_the_account_and_for_member_query_the_numbers)
{
    QString reply;
    // For an ordinary operation the generic frame sends exactly the account values.
    EXPECT_TRUE(CallServerMethod(m_client, location("configzzService"), "zzflConfig", reply));
    EXPECT_EQ(lastParameters(), kAccount);
    EXPECT_TRUE(readCloudReply(reply).succeeded());

    // For queryOnevipMember the frame appends GstrQueryCardNo and then GstrQueryVipNo, read at the
    // time of the call.
    GstrQueryCardNo = QStringLiteral("C0001");
    GstrQueryVipNo = QStringLiteral("V0001");
    EXPECT_TRUE(CallServerMethod(m_client, location("vipInfoService"), "queryOnevipMember", reply));
    EXPECT_EQ(lastParameters(), (kAccount + QStringList {"C0001", "V0001"}));
}

TEST_F(CloudCallTest, generic_frame_success_rule_under_every_fault)
{
    // Case fields: the setup of one fault, the expected return value, a check on the reply text,
    // and whether GstrLastServerError must become the reply. When it must not, the error is
    // expected to be cleared to an empty string.
    struct Case
    {
        const char *name;
        std::function<void()> arrange;
        bool succeeds;
        std::function<bool(const QString &)> replyIsExpected;
        bool setsLastError;
    };
    auto contains = [](const char *part) {
        return [part](const QString &reply) { return reply.contains(QString::fromUtf8(part)); };
    };
    // The frame fails only on an empty "{}" object or a call that did not complete. A result of 1
    // or a non-JSON text still counts as success. Only the cases that did not complete (SOAP
    // fault, timeout, stopped server) set the last error.
    const QList<Case> cases = {
        {"normal reply", [] {}, true,
         [](const QString &r) { return readCloudReply(r).succeeded(); }, false},
        {"{}", [this] { m_cloud->setFault("zzflConfig", CloudSimFault::EmptyObject); }, false,
         [](const QString &r) { return r == QLatin1String("{}"); }, false},
        // The frame does not read the reply; the download that needs it does.
        {"not JSON", [this] { m_cloud->setFault("zzflConfig", CloudSimFault::NotJson); }, true,
         contains("503"), false},
        {"result 1",
         [this] { m_cloud->setFault("zzflConfig", CloudSimFault::ResultError, "门店未授权"); },
         true, contains("门店未授权"), false},
        {"SOAP fault",
         [this] { m_cloud->setFault("*", CloudSimFault::SoapFault, "服务器内部错误"); }, false,
         [](const QString &r) { return r == QStringLiteral("服务器内部错误"); }, true},
        {"too slow", [this] { slowDown("zzflConfig"); }, false,
         [](const QString &r) { return !r.isEmpty(); }, true},
        {"server stopped", [this] { m_cloud->stop(); }, false,
         [](const QString &r) { return !r.isEmpty(); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A restart per case keeps a fault, a lowered timeout or a stop from the previous case
        // from carrying over.
        restartCloud();
        c.arrange();
        // Both sentinels must be overwritten: the old last error is either replaced or cleared,
        // and the stale reply is always replaced.
        GstrLastServerError = QStringLiteral("from before");
        QString reply = QStringLiteral("stale");
        EXPECT_EQ(CallServerMethod(m_client, location("configzzService"), "zzflConfig", reply),
                  c.succeeds);
        EXPECT_TRUE(c.replyIsExpected(reply)) << reply.toStdString();
        EXPECT_EQ(GstrLastServerError, c.setsLastError ? reply : QString());
    }
}

TEST_F(CloudCallTest, generic_frame_refuses_bill_names_and_unknown_names_without_a_call)
{
    // Bill operations, a name that differs only in letter case, and an empty name are all refused.
    // The refusal puts an error in the reply and in GstrLastServerError, and m_cloud logs no
    // request.
    for (const char *name : {"storeDetailData", "storePayDataDelete", "zzflconfig", ""}) {
        SCOPED_TRACE(name);
        QString reply;
        EXPECT_FALSE(CallServerMethod(m_client, location("bussinessDataService"), name, reply));
        EXPECT_FALSE(reply.isEmpty());
        EXPECT_EQ(GstrLastServerError, reply);
    }
    EXPECT_TRUE(m_cloud->requests().isEmpty());
}

TEST_F(CloudCallTest, server_method_names_follow_the_enumeration)
{
    // The names are listed in TServerMethods order, so name i must map to enum value i.
    const char *const names[] = {
        "zzflConfig",        "dyjConfig",          "zzdyjConfig",
        "ywyConfig",         "tclyConfig",         "zzglConfig",
        "tcConfig",          "skyConfig",          "kwConfig",
        "jsxmConfig",        "fwyConfig",          "spConfig",
        "dlConfig",          "unitConfig",         "czspConfig",
        "queryAllvipMember", "queryOnevipMember",  "queryAllUpgradeRule",
        "queryAllVipType",   "fkfsConfig",         "tcnrConfig",
        "systemInfo",        "ordermachineInfo",   "webServ",
        "workstationInfo",   "storeDetailData",    "storeDetailDataDelete",
        "storePayData",      "storePayDataDelete", "queryAllUser",
        "queryAllOperate",   "appOperateService",
    };
    // The count must equal the last enumerator plus one, so a new enumerator without a name here
    // fails the test.
    ASSERT_EQ(std::size(names), size_t(TServerMethods::appOperateService) + 1);
    for (size_t i = 0; i < std::size(names); ++i) {
        const QString name = QString::fromLatin1(names[i]);
        EXPECT_EQ(serverMethodFromName(name), TServerMethods(i)) << names[i];
        EXPECT_NE(TTransferInfoService::findOperation(name), nullptr) << names[i];
    }
    // Names outside the enumeration, and names with a different letter case, give no value.
    EXPECT_FALSE(serverMethodFromName("connect").has_value());
    EXPECT_FALSE(serverMethodFromName("zzflconfig").has_value());
}

TEST_F(CloudCallTest, upload_frame_sends_its_texts_and_sets_the_server_status)
{
    const QString bills = location("bussinessDataService");
    // The double decodes uploads: one line and one payment of the widths it takes.
    const QString lines = cloudDataText({QStringList(CloudSimBills::lineWidth, "1")});
    const QString paid = cloudDataText({QStringList(CloudSimBills::paymentWidth, "2")});
    QString reply;
    // storeDetailData sends "app" and "secret" and then both texts, and a success sets the
    // reachable status.
    EXPECT_TRUE(CallServerMethodWithStatus(m_client, bills, "storeDetailData", lines, paid, reply));
    EXPECT_EQ(lastParameters(), (QStringList {"app", "secret", lines, paid}));
    EXPECT_EQ(GstrServerStatus, serverStatusReachableText());
    EXPECT_TRUE(readCloudReply(reply).succeeded());

    // storePayData sends only its first text; the second is dropped.
    EXPECT_TRUE(
        CallServerMethodWithStatus(m_client, bills, "storePayData", paid, "ignored", reply));
    EXPECT_EQ(lastParameters(), (QStringList {"app", "secret", paid}));

    // For an operation that is not a bill, the frame sends the account values and neither text.
    EXPECT_TRUE(CallServerMethodWithStatus(m_client, location("configsyService"), "fkfsConfig", "x",
                                           "y", reply));
    EXPECT_EQ(lastParameters(), kAccount);

    // With m_cloud stopped, the frame fails, sets the unreachable status, and copies the reply
    // into GstrLastServerError.
    m_cloud->stop();
    EXPECT_FALSE(CallServerMethodWithStatus(m_client, bills, "storeDetailData", "D", "F", reply));
    EXPECT_EQ(GstrServerStatus, serverStatusUnreachableText());
    EXPECT_FALSE(reply.isEmpty());
    EXPECT_EQ(GstrLastServerError, reply);
}

TEST_F(CloudCallTest, withdrawal_frame_sends_its_text_and_leaves_the_server_status)
{
    const QString bills = location("bussinessDataService");
    GstrServerStatus = QStringLiteral("untouched");
    QString reply;
    // A withdrawal sends "app" and "secret" followed by its single text.
    EXPECT_TRUE(CallServerDeleteMethod(m_client, bills, "storeDetailDataDelete", "W", reply));
    EXPECT_EQ(lastParameters(), (QStringList {"app", "secret", "W"}));
    EXPECT_TRUE(CallServerDeleteMethod(m_client, bills, "storePayDataDelete", "P", reply));
    // m_cloud records each accepted withdrawal, giving two after the two calls.
    EXPECT_EQ(m_cloud->bills().size(), 2);

    // A refused withdrawal returns false and sets the last error to the fault text, yet leaves
    // GstrServerStatus as it was.
    m_cloud->setFault("storePayDataDelete", CloudSimFault::SoapFault, "拒绝");
    EXPECT_FALSE(CallServerDeleteMethod(m_client, bills, "storePayDataDelete", "P", reply));
    EXPECT_EQ(reply, QStringLiteral("拒绝"));
    EXPECT_EQ(GstrLastServerError, QStringLiteral("拒绝"));
    EXPECT_EQ(GstrServerStatus, QStringLiteral("untouched"));
}

TEST_F(CloudCallTest, member_frames_call_their_own_operation_and_leave_the_last_error)
{
    struct Case
    {
        const char *operation;
        std::function<bool(QString &)> call;
        QStringList texts;
    };
    // Both frames get the reply text, but the third argument, "ignored", is not part of what is
    // sent.
    TTransferInfoService &c = m_client;
    const QString vip = location("vipInfoService");
    const QList<Case> cases = {
        {"updateVipMemberState",
         [&](QString &r) {
             return CallUpdateVipMemberState(c, vip, "ignored", "V0001", "C0001", "用尽", r);
         },
         {"V0001", "C0001", "用尽"}},
        {"vipConsume",
         [&](QString &r) {
             return CallVipConsume(c, vip, "ignored", "V0001", "C0001", "10", "1", "消费", "admin",
                                   r);
         },
         {"V0001", "C0001", "10", "1", "消费", "admin"}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.operation);
        GstrLastServerError = QStringLiteral("keep");
        QString reply;
        EXPECT_TRUE(k.call(reply));
        EXPECT_TRUE(readCloudReply(reply).readable) << reply.toStdString();
        const CloudSimRequest request = m_cloud->requests().last();
        EXPECT_EQ(request.operation, QString::fromLatin1(k.operation));
        // Only the first three account values come before the frame's own texts.
        EXPECT_EQ(request.parameters, kAccount.mid(0, 3) + k.texts);

        // Unlike the generic frame, a failed member call puts the fault text in the reply and
        // leaves GstrLastServerError at "keep".
        m_cloud->setFault(k.operation, CloudSimFault::SoapFault, "会员服务停用");
        EXPECT_FALSE(k.call(reply));
        EXPECT_EQ(reply, QStringLiteral("会员服务停用"));
        EXPECT_EQ(GstrLastServerError, QStringLiteral("keep"));
    }
}

TEST_F(CloudCallTest, cloud_connect_is_true_only_for_result_0)
{
    struct Case
    {
        const char *name;
        std::function<void()> arrange;
        bool connected;
        bool messageChanges;
    };
    // A call connects only when the reply reads with result 0, loose JSON included. The message
    // changes only when no usable reply came back (SOAP fault or stopped server). Replies that do
    // arrive leave "before" in place.
    const QList<Case> cases = {
        {"answered", [] {}, true, false},
        {"result 1", [this] { m_cloud->setFault("connect", CloudSimFault::ResultError, "停用"); },
         false, false},
        {"{}", [this] { m_cloud->setFault("connect", CloudSimFault::EmptyObject); }, false, false},
        {"not JSON", [this] { m_cloud->setFault("connect", CloudSimFault::NotJson); }, false,
         false},
        {"empty reply", [this] { m_cloud->setReply("connect", QString()); }, false, false},
        {"loose JSON", [this] { m_cloud->setReply("connect", "{result:0,message:ok}"); }, true,
         false},
        {"SOAP fault", [this] { m_cloud->setFault("connect", CloudSimFault::SoapFault); }, false,
         true},
        {"server stopped", [this] { m_cloud->stop(); }, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        restartCloud();
        c.arrange();
        QString message = QStringLiteral("before");
        EXPECT_EQ(CloudConnect(m_client, message), c.connected);
        EXPECT_EQ(message != QStringLiteral("before"), c.messageChanges) << message.toStdString();
        EXPECT_FALSE(message.isEmpty());
        // A stopped server has no new log to check.
        if (m_cloud->isRunning()) {
            EXPECT_EQ(m_cloud->requests().last().service, QStringLiteral("sqlConnection"));
            EXPECT_EQ(m_cloud->requests().last().parameters, kAccount);
        }
    }
}

// Each frame call sets the location itself, so one client moves between services. CloudConnect
// takes no location and still reaches sqlConnection, which makes three requests logged in call
// order.
TEST_F(CloudCallTest, the_location_is_set_for_every_call_on_the_same_client)
{
    QString reply;
    EXPECT_TRUE(CallServerMethod(m_client, location("configzzService"), "zzflConfig", reply));
    EXPECT_TRUE(CallServerMethod(m_client, location("configdlService"), "dlConfig", reply));
    QString message;
    EXPECT_TRUE(CloudConnect(m_client, message));
    const QVector<CloudSimRequest> log = m_cloud->requests();
    ASSERT_EQ(log.size(), 3);
    EXPECT_EQ(log[0].service, QStringLiteral("configzzService"));
    EXPECT_EQ(log[1].service, QStringLiteral("configdlService"));
    EXPECT_EQ(log[2].service, QStringLiteral("sqlConnection"));
}

// --- JSON -----------------------------------------------------------------------------------

TEST(CloudJsonTest, loose_json_is_normalised_to_strict_json)
{
    // Bare keys and bare values are quoted, and single-quoted strings become double-quoted.
    // Numbers with leading zeros, like "001", or of 19 digits, like the card number, become
    // strings, while -1.5e3 stays a number. Whitespace is kept, and bare words with a space, such
    // as "a b", become one string.
    const QList<QPair<QString, QString>> cases = {
        {R"({"a":[1,"x",true,null]})", R"({"a":[1,"x",true,null]})"},
        {"{a:1}", R"({"a":1})"},
        {"{message:查询成功,result:0,data:[]}", R"({"message":"查询成功","result":0,"data":[]})"},
        {"{ a : 'b' , c : [ 'd' ] }", R"({ "a" : "b" , "c" : [ "d" ] })"},
        {R"(['it\'s'])", R"(["it's"])"},
        {R"(['say "hi"'])", R"(["say \"hi\""])"},
        {"['a\nb']", R"(["a\nb"])"},
        {"{code:001,no:-1.5e3,big:6222020200112233445}",
         R"({"code":"001","no":-1.5e3,"big":"6222020200112233445"})"},
        {"{at:2015-02-27 12:00:00}", R"({"at":"2015-02-27 12:00:00"})"},
        {"[a b, c]", R"(["a b", "c"])"},
        {"{1:x}", R"({"1":"x"})"},
        {R"([a"b])", R"(["a\"b"])"},
    };
    for (const auto &[loose, strict] : cases) {
        SCOPED_TRACE(loose.toStdString());
        EXPECT_EQ(normalizeLooseJson(loose), strict);
        // parseCloudJson accepts every loose text when given no output object.
        EXPECT_TRUE(parseCloudJson(loose, nullptr));
    }
}

// The rows of a reply are read as Qt's JSON reads them, whatever the text: plain, escaped,
// loose, odd numbers, nesting, or no JSON at all.
TEST(CloudJsonTest, rows_of_a_reply_read_as_the_json_document_gives_them)
{
    const char *const cases[] = {
        R"({"message":"查询成功","result":"0","data":[["01","热菜",""],["02",28,25.2,null,true,false]]})",
        " { \"result\" : 0 , \"message\" : null ,\n\t\"data\" : [ [ ] , [ \"a\" ] ] }\r\n",
        R"({"result":"0","data":[["a\"b\\c\/d\b\f\n\r\t","\u4e91\u00E9x",""]]})",
        R"({"result":"0","data":[[0,-0,12.50,1e3,1E-2,-1.5e-7,123.000,9007199254740993]]})",
        R"({"result":"0","data":[[12345678901234567890,-9223372036854775808,1e308]]})",
        R"({"result":"0","data":[[1e400]]})",
        R"({"result":"0","data":[[1e-400]]})",
        R"({"result":"0","data":[[1.],[-],[01],[+1],[.5]]})",
        R"({"result":"0","data":[["\ud800"],["\ud83d\ude00"],["\uffff"],["\ufdd0"]]})",
        "{\"result\":\"0\",\"data\":[[\"😀\",\"\xef\xbf\xbf\",\"a\tb\",\"a\x01\"]]}",
        R"({"result":"0","data":[["\x"],["\u12"],["\u00zz"],["\u+123"]]})",
        R"({"result":"0","data":[["a",["b"],{"c":1}]]})",
        R"({"result":"0","data":["a",["b"]]})",
        R"({"result":"0","data":"x"})",
        R"({"result":"0","data":{"a":[1]}})",
        R"({"result":"0","message":"m"})",
        R"({"result":"1","result":"0","data":[]})",
        R"({"res\u0075lt":"0","data":[["a"]]})",
        R"({"result":"0","extra":{"a":[1]},"data":[["a"]]})",
        "{message:查询成功,result:0,data:[['a','001']]}",
        R"({"result":"0","data":[]} x)",
        R"({"result":"0","data":[["a"]])",
        "\xef\xbb\xbf{\"result\":\"0\",\"data\":[]}",
        R"([["a"]])",
        R"("x")",
        "{}",
        "",
        "服务暂停",
    };
    for (const char *text : cases) {
        SCOPED_TRACE(text);
        const QString reply = QString::fromUtf8(text);
        // Each text is read twice: by readCloudRowsReply, and by readCloudReply followed by
        // cloudRowsOf. The two results must agree field by field, row by row and value by value.
        const CloudRowsReply read = readCloudRowsReply(reply);
        const CloudRowsReply want = cloudRowsOf(readCloudReply(reply));
        EXPECT_EQ(read.readable, want.readable);
        EXPECT_EQ(read.hasResult, want.hasResult);
        EXPECT_EQ(read.result, want.result);
        EXPECT_EQ(read.message, want.message);
        EXPECT_EQ(read.succeeded(), want.succeeded());
        EXPECT_EQ(read.dataIsArray, want.dataIsArray);
        ASSERT_EQ(read.rows.size(), want.rows.size());
        for (int i = 0; i < read.rows.size(); ++i) {
            EXPECT_EQ(read.rows.at(i).isArray, want.rows.at(i).isArray) << i;
            ASSERT_EQ(read.rows.at(i).values.size(), want.rows.at(i).values.size()) << i;
            for (int c = 0; c < read.rows.at(i).values.size(); ++c) {
                const CloudValue &got = read.rows.at(i).values.at(c);
                const CloudValue &w = want.rows.at(i).values.at(c);
                // The values are compared both with == and through their text form, so a
                // difference in either one shows.
                EXPECT_TRUE(got == w) << i << "," << c << ": " << cloudJsonText(got).toStdString()
                                      << " / " << cloudJsonText(w).toStdString();
                EXPECT_EQ(cloudJsonText(got), cloudJsonText(w));
            }
        }
    }
}

TEST(CloudJsonTest, texts_that_are_no_json_stay_unreadable)
{
    // None of these texts is usable JSON: empty, HTML, an unclosed bracket or quote, or plain
    // Chinese text.
    for (const char *text : {"", "<html>503</html>", "{a:[1,2}", "{'a':'b", "服务暂停"}) {
        SCOPED_TRACE(text);
        QString error;
        const bool parsed = parseCloudJson(QString::fromUtf8(text), nullptr, &error);
        const CloudReply reply = readCloudReply(QString::fromUtf8(text));
        EXPECT_FALSE(reply.readable);
        EXPECT_FALSE(reply.succeeded());
        EXPECT_FALSE(reply.error.isEmpty());
        // An error text is required only when parseCloudJson itself reports failure.
        if (!parsed) {
            EXPECT_FALSE(error.isEmpty());
        }
    }
}

TEST(CloudJsonTest, success_means_result_read_as_text_is_0)
{
    struct Case
    {
        const char *reply;
        bool succeeded;
        const char *message;
    };
    // "result" is compared as text with "0": the number 0 and the string "0" both succeed, while
    // "00", a bare 00, " 0", null, a missing result, an empty object or an array all fail.
    const QList<Case> cases = {
        {R"({"message":"ok","result":"0","data":[]})", true, "ok"},
        {R"({"result":0})", true, ""},
        {"{result:0,message:查询成功}", true, "查询成功"},
        {"{'result':'0'}", true, ""},
        {R"({"result":"1","message":"门店不存在"})", false, "门店不存在"},
        {R"({"result":"00"})", false, ""},
        {"{result:00}", false, ""},
        {R"({"result":" 0"})", false, ""},
        {R"({"result":null})", false, ""},
        {R"({"message":"no result"})", false, "no result"},
        {"{}", false, ""},
        {"[0]", false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply);
        const CloudReply reply = readCloudReply(QString::fromUtf8(c.reply));
        EXPECT_EQ(reply.succeeded(), c.succeeded);
        // message is compared only when the reply could be read at all.
        if (reply.readable) {
            EXPECT_EQ(reply.message, QString::fromUtf8(c.message));
        }
    }
}

TEST(CloudJsonTest, values_read_as_text_and_numbers)
{
    const QJsonArray row = readCloudReply("{result:0,data:[['001',12.50,0,true,null,'x',"
                                          "1e2,-3.75,'  4.5 ']]}")
                               .rows()
                               .first()
                               .toArray();
    // Strings come back as written, leading zeros and spaces included. Numbers come back in short
    // form, so 12.50 gives "12.5" and 1e2 gives "100". true and null come back as words.
    const QStringList texts = {"001", "12.5", "0", "true", "null", "x", "100", "-3.75", "  4.5 "};
    for (int p = 0; p < texts.size(); ++p)
        EXPECT_EQ(cloudJsonText(row.at(p)), texts.at(p)) << p;
    // An undefined value gives an empty text.
    EXPECT_EQ(cloudJsonText(QJsonValue(QJsonValue::Undefined)), QString());
}

TEST(CloudJsonTest, data_text_has_the_shape_the_platform_expects)
{
    // Rows are wrapped in the loose envelope with the message 查询成功 and result 0, and with no rows
    // the data is an empty array.
    EXPECT_EQ(cloudDataText({}), QStringLiteral("{message:查询成功,result:0,data:[]}"));
    EXPECT_EQ(cloudDataText({{"0001", "宫保鸡丁", "28.00"}, {"0002", ""}}),
              QStringLiteral("{message:查询成功,result:0,data:[['0001','宫保鸡丁','28.00'],"
                             "['0002','']]}"));
    EXPECT_EQ(cloudDataText({{"it's", "a\\b"}}),
              QStringLiteral(R"({message:查询成功,result:0,data:[['it\'s','a\\b']]})"));

    // A round trip through readCloudReply must give back quotes, backslashes, a comma and a
    // bracket unchanged, and the empty second row must stay an empty array.
    const QList<QStringList> rows = {{"1", "it's \"ok\"", "a\\b", "x,y]"}, {}};
    const CloudReply back = readCloudReply(cloudDataText(rows));
    ASSERT_TRUE(back.succeeded());
    ASSERT_EQ(back.rows().size(), 2);
    const QJsonArray first = back.rows().first().toArray();
    for (int p = 0; p < rows.first().size(); ++p)
        EXPECT_EQ(cloudJsonText(first.at(p)), rows.first().at(p));
    EXPECT_TRUE(back.rows().at(1).toArray().isEmpty());
}

} // namespace
