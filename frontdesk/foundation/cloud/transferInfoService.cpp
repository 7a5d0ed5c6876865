/*
 * Calls the cloud's SOAP operations and reads their answers. A fixed table gives each operation
 * its name, its service and its parameter names. Every typed method hands its values to invoke,
 * which checks them against that table, builds the request with cloudSoapRequest and posts an
 * envelope from soapRequestEnvelope. It then waits in a local event loop under a connect timeout,
 * a receive timeout and a size cap, and passes the body to cloudCallResultOf. parseSoapResponse
 * takes an answer apart: a Fault gives its message, and anything else gives the text of the first
 * element inside the Body's first element, read straight from the bytes when that text is plain.
 */
#include "transferInfoService.h"

#include "cloudsoaphttp.h"

#include <common/tillsettings.h>
#include <common/untPublicConst.h>

#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#if QT_CONFIG(ssl)
#include <QSslCertificate>
#include <QSslConfiguration>
#endif

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>

namespace {

// How far the network may read ahead of the body taken so far.
constexpr qint64 readAheadBytes = 1024 * 1024;

// Used both to write the request envelope and, in parseSoapResponse, to check that the reply's
// Envelope, Body and Fault elements belong to the SOAP envelope namespace rather than only bearing
// those local names.
const QString kSoapEnvelopeNs = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
const QString kSoapEncodingNs = QStringLiteral("http://schemas.xmlsoap.org/soap/encoding/");
const QString kXsdNs = QStringLiteral("http://www.w3.org/2001/XMLSchema");
const QString kXsiNs = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");

// The four account values that most operations take first. The list's order is the order in which
// the typed methods pass their values, and each name becomes the element name written for that
// value.
QStringList accountParameters()
{
    return {QStringLiteral("astrName"), QStringLiteral("astrPwd"),
            QStringLiteral("astrEnterpriseNo"), QStringLiteral("astrstoreCode")};
}

// For example, withAccount(names("atrcardNo atrvipNo")) gives six names with the four account
// names first, which is why queryOnevipMember passes its six values in that order.
QStringList withAccount(const QStringList &more)
{
    return accountParameters() + more;
}

// Splits a space-separated list. SkipEmptyParts means a double space or a trailing space adds no
// empty name: "appName appPwd order" gives three names however it is spaced.
QStringList names(const char *list)
{
    return QString::fromLatin1(list).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The table that findOperation searches. Each entry's parameter list fixes two things: how many
// values invoke accepts for that operation, and the element name written for each value.
// Reordering names here therefore changes the request without any compile error, and it must stay
// in step with the order of the typed methods' arguments.
QVector<TransferInfoOperation> buildOperations()
{
    // An empty service name, for the entries below that name no service.
    const QString none;
    const QString zz = QStringLiteral("configzzService");
    const QString dl = QStringLiteral("configdlService");
    const QString ry = QStringLiteral("configryService");
    const QString sy = QStringLiteral("configsyService");
    const QString base = QStringLiteral("baseInfoService");
    const QString app = QStringLiteral("appService");
    const QString operate = QStringLiteral("appOperateService");
    const QString bills = QStringLiteral("bussinessDataService");
    const QString store = QStringLiteral("storeService");
    const QString sql = QStringLiteral("sqlConnection");
    const QString vip = QStringLiteral("vipInfoService");
    const QStringList acct = accountParameters();
    // The three bill operations that take the same three parameters share this one list.
    const QStringList billTexts = names("appName appPwd astoreDetailData");

    // Turns an entry's Latin-1 name into a QString; the service and the parameters are stored as
    // given.
    auto op = [](const char *name, const QString &service, const QStringList &parameters) {
        return TransferInfoOperation {QString::fromLatin1(name), service, parameters};
    };
    return {
        op("updateStatus", none, names("appName appPwd order")),
        op("queryTakeOutOrderByStoreCode", none, names("appName appPwd storeCode")),
        op("updateTakeOutOrderTakeData", none, names("appName appPwd orderNums")),
        // Not texts and never called: listed only to keep the slots in order.
        op("processInjectionBasedOnCurrentContext", none, names("target")),
        op("processInjectionBasedOnServletContext", none, names("target servletContext")),
        op("storeDetailData", bills, names("appName appPwd astoreDetailData aDataFkd")),
        op("storePayData", bills, billTexts),
        op("storeDetailDataDelete", bills, billTexts),
        op("storePayDataDelete", bills, billTexts),
        op("zzflConfig", zz, acct),
        op("zzdyjConfig", zz, acct),
        op("dyjConfig", zz, acct),
        op("ywyConfig", ry, acct),
        op("zzglConfig", zz, acct),
        op("tclyConfig", sy, acct),
        op("tcConfig", dl, acct),
        op("tcnrConfig", dl, acct),
        op("skyConfig", ry, acct),
        op("kwConfig", dl, acct),
        op("jsxmConfig", sy, acct),
        op("fwyConfig", ry, acct),
        op("spConfig", dl, acct),
        op("dlConfig", dl, acct),
        op("unitConfig", base, acct),
        op("czspConfig", dl, acct),
        op("queryAllvipMember", none, acct),
        op("queryOnevipMember", vip, withAccount(names("atrcardNo atrvipNo"))),
        op("queryOnevipMemberNew", vip, withAccount(names("atrcardNo atrvipNo astrPersonID"))),
        op("queryAllUpgradeRule", none, acct),
        op("queryAllVipType", vip, acct),
        op("fkfsConfig", sy, acct),
        op("systemInfo", operate, acct),
        op("workstationInfo", operate, acct),
        op("ordermachineInfo", operate, acct),
        op("webServ", none, acct),
        op("queryAllUser", app, acct),
        op("appOperateService", none, acct),
        op("queryAllOperate", none, acct),
        op("vipMemberRestore", vip,
           names("astrName astrPwd astrEnterpriseNo astrVipNo astrCardNo astrtypeName "
                 "astrvipName astrgetCredists astroperate astroperatePerson")),
        op("updateVipMemberState", vip,
           names("astrName astrPwd astrEnterpriseNo astrVipNo astrCardNo astrState")),
        op("vipConsume", vip,
           names("astrName astrPwd astrEnterpriseNo astrVipNo astrCardNo astrMoney "
                 "astrGetCredists astrOperate astrOperatePerson")),
        op("vipMemberRechargeAndDonate", vip,
           names("GstrAppName Gstrpwd GstrEnterpriseNo astrvipNo astrscardNo astrtypeName "
                 "astrvipName consumMoney depositMoney beforeMoney afterMoney operate "
                 "operatePerson storeCode")),
        op("connect", sql, names("astrAppName astrpwd astrEnterpriseNo astrstoreCode")),
        op("appLogin", none,
           names("astrAppName astrpwd astrEnterpriseNo astrLoginName astrBranchPwd")),
        op("storeLogin", store,
           names("astrAppName astrpwd storeCode storeName storeAlias aastrcode "
                 "aastrMachineId")),
        op("OneVipMemberCardAdd", vip,
           names("astrName astrPwd astrEnterpriseNo") + TTransferInfoService::memberCardFields()),
        op("changeCardNo", vip,
           names("astrName astrPwd astrEnterpriseNo astrVipNo astrCardNo astrPersonID "
                 "astroperatePerson")),
        op("lossCardNo", vip,
           names("astrName astrPwd astrEnterpriseNo astrVipNo astrCardNo astrpersonID "
                 "astroperate astroperatePerson")),
        op("Refund", vip,
           names("astrName astrPwd astrEnterpriseNo astrVipNo astrCardNo astrMoney "
                 "astrOperatePerson")),
        op("resetPassWD", ry,
           names("astrName astrPwd aastrCashierNo astrCashierPwdOld astrCashierPwdNew "
                 "astrEnterpriseNo astrStoreCode")),
        op("alterSystemParameter", operate,
           names("astrName astrPwd astrEnterpriseNo GstrStoreCode astrWmms")),
    };
}

// Reads a setting as a number of milliseconds. A missing value, text that is not a number, zero
// and a negative value all give the default. For example, "0" gives 15000 for the connect timeout,
// and "abc" gives 30000 for the receive timeout.
int settingMilliseconds(const char *key, int defaultValue)
{
    bool ok = false;
    // An empty default turns a missing key into a failed toInt, so ok is false and the default is
    // used.
    const int value = TillSettings::value(QString::fromLatin1(key), QString()).toInt(&ok);
    return ok && value > 0 ? value : defaultValue;
}

// Passed both to cloudSoapRequest and to cloudCallResultOf, so request setup and reply reading get
// the same texts.
const CloudServiceTexts cloudTexts {QStringLiteral("cloud"), QStringLiteral("云端服务器")};

#if QT_CONFIG(ssl)
// The system store always counts; a site with its own CA adds it instead of switching
// verification off.
bool applyTlsSettings(QNetworkRequest &request, QString caFile, QString *error)
{
    // Starting from the default configuration keeps the system's CA certificates. Any extra
    // certificates are added to them and never replace them.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    if (!caFile.isEmpty()) {
        // A relative path is prefixed with GstrAppPath exactly as that string stands; no separator
        // is added between them.
        if (QFileInfo(caFile).isRelative())
            caFile = GstrAppPath + caFile;
        const QList<QSslCertificate> extra = QSslCertificate::fromPath(caFile);
        // fromPath gives an empty list when the file is missing or holds no certificate it can
        // read. The call then fails as a setup error rather than going on without the extra CA.
        if (extra.isEmpty()) {
            *error = QStringLiteral("无法读取证书文件 %1 (Cloud/ExtraCaFile)").arg(caFile);
            return false;
        }
        tls.addCaCertificates(extra);
    }
    // The configuration is set on this request only; the manager and other requests are not
    // changed.
    request.setSslConfiguration(tls);
    return true;
}
#endif

} // namespace

// --- TTransferInfoService -------------------------------------------------------------------

TTransferInfoService::TTransferInfoService()
    : m_connectTimeout(settingMilliseconds("Cloud/ConnectTimeoutMs", 15000))
    , m_receiveTimeout(settingMilliseconds("Cloud/ReceiveTimeoutMs", 30000))
{ }

// On the thread that created the manager, the unique_ptr deletes it directly. On any other thread,
// ownership is released and deletion is posted to the manager's own thread through deleteLater.
TTransferInfoService::~TTransferInfoService()
{
    // A manager must go on its own thread; a client outliving its worker leaves it to Qt.
    if (m_manager && m_managerThread != QThread::currentThread())
        m_manager.release()->deleteLater();
}

// Used for the operation's element and its NS1 prefix in every request envelope.
QString TTransferInfoService::namespaceUri()
{
    return QStringLiteral("urn:till-cloud:TransferInfoService");
}

// The function-local static is built once, on first use, and C++ makes that first construction
// thread-safe. Pointers returned by findOperation therefore stay valid for the life of the
// program.
const QVector<TransferInfoOperation> &TTransferInfoService::operations()
{
    static const QVector<TransferInfoOperation> list = buildOperations();
    return list;
}

// A linear search in table order that returns the first entry with this name. An unknown name
// gives nullptr, which invoke reports as a setup error before anything is sent.
const TransferInfoOperation *TTransferInfoService::findOperation(const QString &name)
{
    for (const TransferInfoOperation &op : operations()) {
        if (op.name == name)
            return &op;
    }
    return nullptr;
}

// Joins the base URL, the service name and "?wsdl" with no separator added. For example, the
// service "configdlService" becomes the base followed by "configdlService?wsdl".
QString TTransferInfoService::serviceLocation(const QString &service)
{
    return GstrServicesBaseUrl() + service + QStringLiteral("?wsdl");
}

// Thirty-four field names in a fixed order. OneVipMemberCardAdd appends them to three account
// names, so that operation takes 37 values, and memberFields must follow this order.
const QStringList &TTransferInfoService::memberCardFields()
{
    static const QStringList list = names(
        "vipNo cardNo vipname sex surplusMoney surplusCredists limitTime passwordLimit Password "
        "typeName valueCard discountCard discountRate creditsCard creditsRate usetimeCard "
        "useTime valid state validUntil identityNo address phone mobile birthday hobby "
        "operatePerson vipPrice salesmanNo salesmanName birthDate openTime openStore remark");
    return list;
}

// The first call creates the shared manager and ties it to the calling thread. Later calls from
// that thread reuse it. A call from any other thread gets a fresh manager owned by the caller's
// local pointer, which lasts only for that call and shares no connections.
QNetworkAccessManager *
TTransferInfoService::managerForThisThread(std::unique_ptr<QNetworkAccessManager> &local)
{
    QThread *current = QThread::currentThread();
    if (!m_manager) {
        m_manager = std::make_unique<QNetworkAccessManager>();
        m_managerThread = current;
    }
    if (m_managerThread == current)
        return m_manager.get();
    // A client handed to another thread still works, with a manager for this call only.
    local = std::make_unique<QNetworkAccessManager>();
    return local.get();
}

// Checks the operation and its values, prepares the request, posts it, and blocks in a nested
// event loop until the reply finishes, a timer fires or the body passes maxReplyBytes. Setup
// errors return before anything is sent. Timeout and oversize are reported here. Every other
// outcome, including network and HTTP errors, is left to cloudCallResultOf with the body read so
// far.
CloudCallResult TTransferInfoService::invoke(const QString &operation, const QStringList &values)
{
    const TransferInfoOperation *op = findOperation(operation);
    if (!op)
        return CloudCallResult::failure(
            CloudCallResult::Error::Setup,
            QStringLiteral("Unknown cloud operation \"%1\"").arg(operation));
    // The count must match the table exactly. For example, three values for storeDetailData, which
    // takes four, fail with "takes 4 values, not 3".
    if (values.size() != op->parameters.size())
        return CloudCallResult::failure(CloudCallResult::Error::Setup,
                                        QStringLiteral("Cloud operation %1 takes %2 values, not %3")
                                            .arg(operation)
                                            .arg(op->parameters.size())
                                            .arg(values.size()));
    CloudCallResult refusal;
    // If cloudSoapRequest gives no request, it has filled refusal, and that result is returned
    // unchanged.
    std::optional<QNetworkRequest> made = cloudSoapRequest(m_wsdlLocation, cloudTexts, &refusal);
    if (!made)
        return refusal;
    QNetworkRequest &request = *made;
    // A packed reply is held to maxReplyBytes as it unpacks, below. Qt's own guard guesses by
    // the packing ratio: it would refuse a tightly packed reply well under the limit, and any
    // past it, in English.
    request.setDecompressedSafetyCheckThreshold(-1);
    // The setting is read on every call, so a changed CA file applies to the next call without a
    // restart.
    const QString extraCaFile = TillSettings::value(QStringLiteral("Cloud/ExtraCaFile"), QString());
    // Only https requests get TLS settings. On a build without SSL support, an https address fails
    // as a setup error instead of being tried.
    if (request.url().scheme() == QLatin1String("https")) {
#if QT_CONFIG(ssl)
        QString error;
        if (!applyTlsSettings(request, extraCaFile, &error))
            return CloudCallResult::failure(CloudCallResult::Error::Setup, error);
#else
        return CloudCallResult::failure(CloudCallResult::Error::Setup,
                                        QStringLiteral("This build cannot reach https addresses"));
#endif
    }

    // localManager is declared before reply so that, on return, the reply is destroyed before the
    // manager that made it.
    std::unique_ptr<QNetworkAccessManager> localManager;
    QNetworkAccessManager *manager = managerForThisThread(localManager);
    // Open connections keep the certificates they were verified with; a changed CA file must
    // not be bypassed by one of them.
    if (manager == m_manager.get() && extraCaFile != m_extraCaFile) {
        manager->clearConnectionCache();
        m_extraCaFile = extraCaFile;
    }
    // The reply belongs to this function and is destroyed on every return path below.
    std::unique_ptr<QNetworkReply> reply(
        manager->post(request, soapRequestEnvelope(operation, op->parameters, values)));

    QEventLoop loop;
    // A single timer covers both phases. It first runs for the connect timeout, from just before
    // the loop until the request has been sent. requestSent then restarts it with the receive
    // timeout. Arriving data never restarts it, so the receive timeout limits the whole wait after
    // sending, not the gap between chunks.
    QTimer timer;
    timer.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(reply.get(), &QNetworkReply::requestSent, &timer,
                     [&timer, this] { timer.start(m_receiveTimeout); });
    // Marks the timeout before aborting. The abort also emits finished, and the quit here ends the
    // loop either way.
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
        loop.quit();
    });
    // No operation answers with more than a store's configuration: a larger reply would only
    // fill the memory of the till. The body is taken as it comes and counted, whatever its
    // framing; the network thread may read only a little ahead of it. It hears of that bound
    // only once the request was handed to it, which the reply does in a posted call: ours is
    // posted after it, and reaches the network thread before any answer can.
    bool tooLarge = false;
    QByteArray body;
    // Sets tooLarge only once. It aborts the reply and leaves the loop as soon as either an
    // announced total or the count of bytes taken so far passes the limit.
    const auto giveUpPast = [&](qint64 bytes) {
        if (!tooLarge && bytes > maxReplyBytes) {
            tooLarge = true;
            reply->abort();
            loop.quit();
        }
    };
    QMetaObject::invokeMethod(
        reply.get(), [r = reply.get()] { r->setReadBufferSize(readAheadBytes); },
        Qt::QueuedConnection);
    // downloadProgress gives a total of -1 when no length is known. That never passes the limit,
    // so only an announced length too large ends the call early here; bytes actually taken are
    // counted in readyRead.
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &loop,
                     [&](qint64, qint64 total) { giveUpPast(total); });
    // What has arrived, never more: read(n) first sizes its result to n bytes, which for the
    // whole allowance is a fresh 32 MB mapping per chunk. The body is sized once for what the
    // reply announces: grown chunk by chunk, it is mapped anew and copied at every doubling.
    const auto takeArrived = [&] {
        // The body is reserved only while it is still empty, and only for an announced length
        // within the limit. A missing, invalid or too large Content-Length leaves the body to grow
        // as chunks arrive.
        if (body.isEmpty()) {
            const qint64 announced
                = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
            if (announced > 0 && announced <= maxReplyBytes)
                body.reserve(announced);
        }
        // Reads at most one byte past the limit, which is just enough for the checks to see that
        // the limit was passed. For example, with the body 10 bytes short of maxReplyBytes and 100
        // bytes waiting, 11 are read and the size check trips.
        body += reply->read(qMin(reply->bytesAvailable(), maxReplyBytes + 1 - body.size()));
    };
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
        // Once the reply is being given up, further readyRead signals take nothing more.
        if (tooLarge)
            return;
        takeArrived();
        giveUpPast(body.size());
    });
    // Started only after every connection above is in place, so no signal can come before its
    // handler exists.
    timer.start(m_connectTimeout);
    // Timers and network events go on; the user's clicks and keys wait for the answer.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    timer.stop();
    if (!tooLarge && !timedOut) {
        // Takes any bytes still buffered when the loop ended and checks the limit once more. This
        // is skipped after an abort, when what is left is not needed.
        takeArrived();
        tooLarge = body.size() > maxReplyBytes;
    }

    // Oversize is reported before timeout. The timer is stopped before either is checked, so only
    // the cause that ended the loop counts.
    if (tooLarge)
        return CloudCallResult::failure(
            CloudCallResult::Error::BadReply,
            QStringLiteral("云端服务器返回的数据过大（超过 %1 MB），已放弃 (%2)")
                .arg(maxReplyBytes / (1024 * 1024))
                .arg(m_wsdlLocation));
    if (timedOut)
        return CloudCallResult::failure(
            CloudCallResult::Error::Timeout,
            QStringLiteral("云端服务器响应超时 (%1)").arg(m_wsdlLocation));

    // The finished reply's own error state and the body taken above are handed over together.
    return cloudCallResultOf(*reply, body, cloudTexts);
}

// --- Operations -----------------------------------------------------------------------------

CloudCallResult TTransferInfoService::updateStatus(const QString &appName, const QString &appPwd,
                                                   const QString &order)
{
    // Each typed method passes its values in the table's parameter order; the C++ parameter names
    // do not matter, since the element names come from the table.
    return invoke(QStringLiteral("updateStatus"), {appName, appPwd, order});
}

CloudCallResult TTransferInfoService::queryTakeOutOrderByStoreCode(const QString &appName,
                                                                   const QString &appPwd,
                                                                   const QString &storeCode)
{
    return invoke(QStringLiteral("queryTakeOutOrderByStoreCode"), {appName, appPwd, storeCode});
}

CloudCallResult TTransferInfoService::updateTakeOutOrderTakeData(const QString &appName,
                                                                 const QString &appPwd,
                                                                 const QString &orderNums)
{
    return invoke(QStringLiteral("updateTakeOutOrderTakeData"), {appName, appPwd, orderNums});
}

CloudCallResult TTransferInfoService::storeDetailData(const QString &appName, const QString &appPwd,
                                                      const QString &astoreDetailData,
                                                      const QString &aDataFkd)
{
    return invoke(QStringLiteral("storeDetailData"), {appName, appPwd, astoreDetailData, aDataFkd});
}

CloudCallResult TTransferInfoService::storePayData(const QString &appName, const QString &appPwd,
                                                   const QString &astoreDetailData)
{
    return invoke(QStringLiteral("storePayData"), {appName, appPwd, astoreDetailData});
}

CloudCallResult TTransferInfoService::storeDetailDataDelete(const QString &appName,
                                                            const QString &appPwd,
                                                            const QString &astoreDetailData)
{
    return invoke(QStringLiteral("storeDetailDataDelete"), {appName, appPwd, astoreDetailData});
}

CloudCallResult TTransferInfoService::storePayDataDelete(const QString &appName,
                                                         const QString &appPwd,
                                                         const QString &astoreDetailData)
{
    return invoke(QStringLiteral("storePayDataDelete"), {appName, appPwd, astoreDetailData});
}

// Defines a method for an operation that takes only the four account values. The operation name is
// the method name made into a string, so each name listed below must match a table entry whose
// parameters are those four.
#define TILL_ACCOUNT_OPERATION(name)                                                               \
    CloudCallResult TTransferInfoService::name(const QString &astrName, const QString &astrPwd,    \
                                               const QString &astrEnterpriseNo,                    \
                                               const QString &astrstoreCode)                       \
    {                                                                                              \
        return invoke(QStringLiteral(#name),                                                       \
                      {astrName, astrPwd, astrEnterpriseNo, astrstoreCode});                       \
    }
TILL_ACCOUNT_OPERATION(zzflConfig)
TILL_ACCOUNT_OPERATION(zzdyjConfig)
TILL_ACCOUNT_OPERATION(dyjConfig)
TILL_ACCOUNT_OPERATION(ywyConfig)
TILL_ACCOUNT_OPERATION(zzglConfig)
TILL_ACCOUNT_OPERATION(tclyConfig)
TILL_ACCOUNT_OPERATION(tcConfig)
TILL_ACCOUNT_OPERATION(tcnrConfig)
TILL_ACCOUNT_OPERATION(skyConfig)
TILL_ACCOUNT_OPERATION(kwConfig)
TILL_ACCOUNT_OPERATION(jsxmConfig)
TILL_ACCOUNT_OPERATION(fwyConfig)
TILL_ACCOUNT_OPERATION(spConfig)
TILL_ACCOUNT_OPERATION(dlConfig)
TILL_ACCOUNT_OPERATION(unitConfig)
TILL_ACCOUNT_OPERATION(czspConfig)
TILL_ACCOUNT_OPERATION(queryAllvipMember)
TILL_ACCOUNT_OPERATION(queryAllUpgradeRule)
TILL_ACCOUNT_OPERATION(queryAllVipType)
TILL_ACCOUNT_OPERATION(fkfsConfig)
TILL_ACCOUNT_OPERATION(systemInfo)
TILL_ACCOUNT_OPERATION(workstationInfo)
TILL_ACCOUNT_OPERATION(ordermachineInfo)
TILL_ACCOUNT_OPERATION(webServ)
TILL_ACCOUNT_OPERATION(queryAllUser)
TILL_ACCOUNT_OPERATION(appOperateService)
TILL_ACCOUNT_OPERATION(queryAllOperate)
#undef TILL_ACCOUNT_OPERATION

CloudCallResult TTransferInfoService::queryOnevipMember(
    const QString &astrName, const QString &astrPwd, const QString &astrEnterpriseNo,
    const QString &astrstoreCode, const QString &atrcardNo, const QString &atrvipNo)
{
    return invoke(QStringLiteral("queryOnevipMember"),
                  {astrName, astrPwd, astrEnterpriseNo, astrstoreCode, atrcardNo, atrvipNo});
}

CloudCallResult
TTransferInfoService::queryOnevipMemberNew(const QString &astrName, const QString &astrPwd,
                                           const QString &astrEnterpriseNo,
                                           const QString &astrstoreCode, const QString &atrcardNo,
                                           const QString &atrvipNo, const QString &astrPersonID)
{
    return invoke(
        QStringLiteral("queryOnevipMemberNew"),
        {astrName, astrPwd, astrEnterpriseNo, astrstoreCode, atrcardNo, atrvipNo, astrPersonID});
}

CloudCallResult
TTransferInfoService::vipMemberRestore(const QString &astrName, const QString &astrPwd,
                                       const QString &astrEnterpriseNo, const QString &astrVipNo,
                                       const QString &astrCardNo, const QString &astrtypeName,
                                       const QString &astrvipName, const QString &astrgetCredists,
                                       const QString &astroperate, const QString &astroperatePerson)
{
    return invoke(QStringLiteral("vipMemberRestore"),
                  {astrName, astrPwd, astrEnterpriseNo, astrVipNo, astrCardNo, astrtypeName,
                   astrvipName, astrgetCredists, astroperate, astroperatePerson});
}

CloudCallResult TTransferInfoService::updateVipMemberState(
    const QString &astrName, const QString &astrPwd, const QString &astrEnterpriseNo,
    const QString &astrVipNo, const QString &astrCardNo, const QString &astrState)
{
    return invoke(QStringLiteral("updateVipMemberState"),
                  {astrName, astrPwd, astrEnterpriseNo, astrVipNo, astrCardNo, astrState});
}

CloudCallResult TTransferInfoService::vipConsume(
    const QString &astrName, const QString &astrPwd, const QString &astrEnterpriseNo,
    const QString &astrVipNo, const QString &astrCardNo, const QString &astrMoney,
    const QString &astrGetCredists, const QString &astrOperate, const QString &astrOperatePerson)
{
    return invoke(QStringLiteral("vipConsume"),
                  {astrName, astrPwd, astrEnterpriseNo, astrVipNo, astrCardNo, astrMoney,
                   astrGetCredists, astrOperate, astrOperatePerson});
}

// The table names these fourteen elements, starting with GstrAppName, Gstrpwd and
// GstrEnterpriseNo. Those table names, not the C++ names, are what the request carries.
CloudCallResult TTransferInfoService::vipMemberRechargeAndDonate(
    const QString &appName, const QString &appPwd, const QString &enterpriseNo,
    const QString &astrvipNo, const QString &astrscardNo, const QString &astrtypeName,
    const QString &astrvipName, const QString &consumMoney, const QString &depositMoney,
    const QString &beforeMoney, const QString &afterMoney, const QString &operate,
    const QString &operatePerson, const QString &storeCode)
{
    return invoke(QStringLiteral("vipMemberRechargeAndDonate"),
                  {appName, appPwd, enterpriseNo, astrvipNo, astrscardNo, astrtypeName, astrvipName,
                   consumMoney, depositMoney, beforeMoney, afterMoney, operate, operatePerson,
                   storeCode});
}

CloudCallResult TTransferInfoService::connect(const QString &astrAppName, const QString &astrpwd,
                                              const QString &astrEnterpriseNo,
                                              const QString &astrstoreCode)
{
    return invoke(QStringLiteral("connect"),
                  {astrAppName, astrpwd, astrEnterpriseNo, astrstoreCode});
}

CloudCallResult TTransferInfoService::appLogin(const QString &astrAppName, const QString &astrpwd,
                                               const QString &astrEnterpriseNo,
                                               const QString &astrLoginName,
                                               const QString &astrBranchPwd)
{
    return invoke(QStringLiteral("appLogin"),
                  {astrAppName, astrpwd, astrEnterpriseNo, astrLoginName, astrBranchPwd});
}

CloudCallResult TTransferInfoService::storeLogin(const QString &astrAppName, const QString &astrpwd,
                                                 const QString &storeCode, const QString &storeName,
                                                 const QString &storeAlias,
                                                 const QString &aastrcode,
                                                 const QString &aastrMachineId)
{
    return invoke(
        QStringLiteral("storeLogin"),
        {astrAppName, astrpwd, storeCode, storeName, storeAlias, aastrcode, aastrMachineId});
}

// memberFields must hold exactly 34 values in the order of memberCardFields. One missing field
// makes invoke fail with "takes 37 values, not 36", and nothing is sent.
CloudCallResult TTransferInfoService::OneVipMemberCardAdd(const QString &astrName,
                                                          const QString &astrPwd,
                                                          const QString &astrEnterpriseNo,
                                                          const QStringList &memberFields)
{
    return invoke(QStringLiteral("OneVipMemberCardAdd"),
                  QStringList {astrName, astrPwd, astrEnterpriseNo} + memberFields);
}

CloudCallResult TTransferInfoService::changeCardNo(const QString &astrName, const QString &astrPwd,
                                                   const QString &astrEnterpriseNo,
                                                   const QString &astrVipNo,
                                                   const QString &astrCardNo,
                                                   const QString &astrPersonID,
                                                   const QString &astroperatePerson)
{
    return invoke(QStringLiteral("changeCardNo"),
                  {astrName, astrPwd, astrEnterpriseNo, astrVipNo, astrCardNo, astrPersonID,
                   astroperatePerson});
}

CloudCallResult
TTransferInfoService::lossCardNo(const QString &astrName, const QString &astrPwd,
                                 const QString &astrEnterpriseNo, const QString &astrVipNo,
                                 const QString &astrCardNo, const QString &astrpersonID,
                                 const QString &astroperate, const QString &astroperatePerson)
{
    return invoke(QStringLiteral("lossCardNo"),
                  {astrName, astrPwd, astrEnterpriseNo, astrVipNo, astrCardNo, astrpersonID,
                   astroperate, astroperatePerson});
}

CloudCallResult TTransferInfoService::Refund(const QString &astrName, const QString &astrPwd,
                                             const QString &astrEnterpriseNo,
                                             const QString &astrVipNo, const QString &astrCardNo,
                                             const QString &astrMoney,
                                             const QString &astrOperatePerson)
{
    return invoke(
        QStringLiteral("Refund"),
        {astrName, astrPwd, astrEnterpriseNo, astrVipNo, astrCardNo, astrMoney, astrOperatePerson});
}

// The enterprise number follows the two cashier passwords here, because that is the order of this
// operation's entry in the table.
CloudCallResult TTransferInfoService::resetPassWD(const QString &astrName, const QString &astrPwd,
                                                  const QString &aastrCashierNo,
                                                  const QString &astrCashierPwdOld,
                                                  const QString &astrCashierPwdNew,
                                                  const QString &astrEnterpriseNo,
                                                  const QString &astrStoreCode)
{
    return invoke(QStringLiteral("resetPassWD"),
                  {astrName, astrPwd, aastrCashierNo, astrCashierPwdOld, astrCashierPwdNew,
                   astrEnterpriseNo, astrStoreCode});
}

// The fourth value is written under the element name GstrStoreCode from the table, whatever it is
// called here.
CloudCallResult TTransferInfoService::alterSystemParameter(const QString &astrName,
                                                           const QString &astrPwd,
                                                           const QString &astrEnterpriseNo,
                                                           const QString &storeCode,
                                                           const QString &astrWmms)
{
    return invoke(QStringLiteral("alterSystemParameter"),
                  {astrName, astrPwd, astrEnterpriseNo, storeCode, astrWmms});
}

// --- SOAP bodies ----------------------------------------------------------------------------

QByteArray soapRequestEnvelope(const QString &operation, const QStringList &parameterNames,
                               const QStringList &values)
{
    // Builds the request envelope. Namespaces declared before an element starts are written on
    // that element: the four standard ones land on Envelope and NS1 on the operation element. The
    // parameter elements have no namespace and each carries xsi:type xsd:string. writeCharacters
    // escapes markup characters in the values.
    QByteArray body;
    QXmlStreamWriter xml(&body);
    xml.writeStartDocument();
    xml.writeNamespace(kSoapEnvelopeNs, QStringLiteral("SOAP-ENV"));
    xml.writeNamespace(kXsdNs, QStringLiteral("xsd"));
    xml.writeNamespace(kXsiNs, QStringLiteral("xsi"));
    xml.writeNamespace(kSoapEncodingNs, QStringLiteral("SOAP-ENC"));
    xml.writeStartElement(kSoapEnvelopeNs, QStringLiteral("Envelope"));
    xml.writeStartElement(kSoapEnvelopeNs, QStringLiteral("Body"));
    xml.writeAttribute(kSoapEnvelopeNs, QStringLiteral("encodingStyle"), kSoapEncodingNs);
    xml.writeNamespace(TTransferInfoService::namespaceUri(), QStringLiteral("NS1"));
    xml.writeStartElement(TTransferInfoService::namespaceUri(), operation);
    for (int i = 0; i < parameterNames.size(); ++i) {
        xml.writeStartElement(parameterNames.at(i));
        xml.writeAttribute(kXsiNs, QStringLiteral("type"), QStringLiteral("xsd:string"));
        // value(i) gives an empty string past the end of the list, so a short list writes empty
        // elements rather than failing; invoke has already made the counts equal.
        xml.writeCharacters(values.value(i));
        xml.writeEndElement();
    }
    // Closes, in order, the operation element, Body and Envelope.
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return body;
}

namespace {

// Gives the reader the body a piece at a time: the reader decodes all it is given at once,
// and a plain reply's text is read without it (plainElementText()).
class FedReader
{
public:
    // The body is held by reference, so the byte array must outlive the reader. The first piece is
    // given at once so that the first token can be read.
    explicit FedReader(const QByteArray &body)
        : m_body(body)
    {
        feed();
    }

    QXmlStreamReader xml;

    // The next token, with more of the body when the reader runs out.
    void readNext()
    {
        // A premature end only means the reader needs more of the body: it gets the next piece and
        // tries again. When nothing is left to give, the error stays and the caller's loop sees
        // the reader at its end.
        while (xml.readNext() == QXmlStreamReader::Invalid
               && xml.error() == QXmlStreamReader::PrematureEndOfDocumentError && feed()) { }
    }

    // The rest of the body, before the reader's own routines read on.
    void feedAll()
    {
        // readElementText and skipCurrentElement fail on a premature end instead of asking for
        // more, so everything is handed over before they run.
        while (feed()) { }
    }

private:
    bool feed()
    {
        if (m_fed >= m_body.size())
            return false;
        // Each piece is as large as everything already given, and never smaller than 4096 bytes.
        // The pieces go 4096, 4096, 8192, 16384 and so on, so a large body takes few feeds, and
        // the reader stops soon after the start tag of the reply text.
        const qsizetype n = std::min(m_body.size() - m_fed, std::max<qsizetype>(4096, m_fed));
        xml.addData(m_body.sliced(m_fed, n));
        m_fed += n;
        return true;
    }

    const QByteArray &m_body;
    qsizetype m_fed = 0;
};

// Moves the reader to the next start element inside the current element; false at its end.
bool nextChildElement(FedReader &reader)
{
    // Text, comments and other tokens are passed over. An end tag ends the search, so a caller
    // stays inside one element; the reader's own end or an error ends it too.
    QXmlStreamReader &xml = reader.xml;
    while (!xml.atEnd()) {
        reader.readNext();
        if (xml.isStartElement())
            return true;
        if (xml.isEndElement())
            return false;
    }
    return false;
}

QString faultString(FedReader &reader)
{
    // Everything is fed first, because the fault's children are read with readElementText and
    // skipCurrentElement.
    reader.feedAll();
    QXmlStreamReader &xml = reader.xml;
    QString text;
    QString code;
    while (nextChildElement(reader)) {
        const QStringView name = xml.name();
        if (name == QLatin1String("faultstring"))
            text = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        else if (name == QLatin1String("faultcode"))
            code = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        else
            xml.skipCurrentElement();
    }
    // faultstring is preferred, then faultcode; an empty fault gives "SOAP fault" alone.
    if (!text.isEmpty())
        return text;
    return code.isEmpty() ? QStringLiteral("SOAP fault") : QStringLiteral("SOAP fault ") + code;
}

// The body's text is UTF-8: no declaration, or one that says so.
bool declaresUtf8(const QByteArray &body)
{
    // A body without a declaration is UTF-8 by XML's default. A declaration without "?>" is not
    // read as saying so, and the reader is left to judge the body.
    if (!body.startsWith("<?xml"))
        return true;
    const qsizetype end = body.indexOf("?>");
    if (end < 0)
        return false;
    static const QRegularExpression encoding(
        QStringLiteral("encoding\\s*=\\s*[\"']([^\"']*)[\"']"));
    const QRegularExpressionMatch m = encoding.match(QString::fromLatin1(body.left(end)));
    // A declaration that names no encoding counts as UTF-8. The comparison ignores case but not
    // spelling, so "UTF8" without the hyphen sends the body to the reader.
    return !m.hasMatch() || m.captured(1).compare(QLatin1String("utf-8"), Qt::CaseInsensitive) == 0;
}

// The text of the element whose start tag the reader has just read, taken from the body
// itself when it is plain: characters and the five named references up to the element's own
// end tag, after a prefix of ASCII (so the reader's offset is a byte offset). A reply's JSON
// has a reference for every quote, which the reader resolves one by one at many times the
// cost. Anything else (child elements, CDATA, comments, carriage returns, other references,
// another encoding, bytes that are no UTF-8) is left to the reader: nothing.
std::optional<QString> plainElementText(const QXmlStreamReader &xml, const QByteArray &body)
{
    // characterOffset counts characters, so it equals a byte position only while everything before
    // it is ASCII, which the loop below checks. The byte just before it must be '>', which ties
    // the offset to the end of the start tag.
    const qint64 from = xml.characterOffset();
    if (from <= 0 || from > body.size() || body.at(from - 1) != '>' || !declaresUtf8(body))
        return std::nullopt;
    for (qint64 i = 0; i < from; ++i) {
        const uchar c = uchar(body.at(i));
        if (c == 0 || c >= 0x80)
            return std::nullopt;
    }
    // The first '<' after the start tag must open this element's own end tag, prefix included, for
    // example "</ns:return>". A child element, a comment, CDATA or a processing instruction puts
    // something else there and falls back to the reader.
    const qsizetype end = body.indexOf('<', from);
    const QByteArray endTag = "</" + xml.qualifiedName().toUtf8() + '>';
    if (end < 0 || !QByteArrayView(body).sliced(end).startsWith(endTag))
        return std::nullopt;
    // The five references that XML predefines; numeric references such as "&#34;" are not here and
    // go to the reader.
    static const struct
    {
        const char *reference; // after the ampersand
        qsizetype size;
        char character;
    } named[] = {
        {"quot;", 5, '"'}, {"amp;", 4, '&'}, {"lt;", 3, '<'}, {"gt;", 3, '>'}, {"apos;", 5, '\''}};
    // Written through a pointer into a buffer of the most it can take: appending a megabyte
    // a byte at a time costs more than reading it.
    QByteArray text(end - from, Qt::Uninitialized);
    char *to = text.data();
    const char *const bytes = body.constData();
    for (qsizetype i = from; i < end; ++i) {
        const char c = bytes[i];
        if (c == '&') {
            // A reference is taken only if its whole name fits before the end tag, so the
            // comparison never reads past the element's text.
            const auto known = std::find_if(std::begin(named), std::end(named), [&](const auto &n) {
                return end - i - 1 >= n.size
                    && std::memcmp(bytes + i + 1, n.reference, n.size) == 0;
            });
            if (known == std::end(named))
                return std::nullopt;
            *to++ = known->character;
            // Moves i onto the reference's final ';', and the loop's ++i then steps past it. For
            // "&amp;" at position i, i becomes i + 4.
            i += known->size;
            continue;
        }
        // Carriage returns and other control bytes are not copied as they stand, because XML
        // changes or forbids them. "]]>" may not appear in character data, so the reader is left
        // to report it.
        if ((uchar(c) < 0x20 && c != '\t' && c != '\n')
            || (c == '>' && i >= from + 2 && bytes[i - 1] == ']' && bytes[i - 2] == ']'))
            return std::nullopt;
        *to++ = c;
    }
    // Cuts the buffer back to the bytes actually written.
    text.truncate(to - text.constData());
    // A stateless decoder judges this text alone. Invalid UTF-8 sets hasError, and U+FFFE and
    // U+FFFF are not allowed as XML characters; either sends the element to the reader.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString decoded = utf8(text);
    if (utf8.hasError() || decoded.contains(QChar(0xFFFE)) || decoded.contains(QChar(0xFFFF)))
        return std::nullopt;
    return decoded;
}

} // namespace

// Expects an Envelope in the SOAP namespace as the first element. Any Header and other elements
// before the Body are skipped. The Body's first child is either a Fault, which gives a SoapFault
// with its message, or the operation's response element, whose first child element holds the reply
// text. A response element with no child gives success with an empty reply.
CloudCallResult parseSoapResponse(const QByteArray &body)
{
    const QString notSoap = QStringLiteral("云端服务器的回复无法识别");
    FedReader reader(body);
    QXmlStreamReader &xml = reader.xml;
    if (!nextChildElement(reader) || xml.name() != QLatin1String("Envelope")
        || xml.namespaceUri() != kSoapEnvelopeNs)
        return CloudCallResult::failure(CloudCallResult::Error::BadReply, notSoap);
    // Skip a Header; the Body is what counts.
    bool inBody = false;
    while (nextChildElement(reader)) {
        if (xml.name() == QLatin1String("Body") && xml.namespaceUri() == kSoapEnvelopeNs) {
            inBody = true;
            break;
        }
        // skipCurrentElement does not ask for more of the body, so everything is fed first.
        reader.feedAll();
        xml.skipCurrentElement();
    }
    // A missing Body, or a Body with no child element, counts as an unrecognised reply.
    if (!inBody || !nextChildElement(reader))
        return CloudCallResult::failure(CloudCallResult::Error::BadReply, notSoap);
    if (xml.name() == QLatin1String("Fault") && xml.namespaceUri() == kSoapEnvelopeNs)
        return CloudCallResult::failure(CloudCallResult::Error::SoapFault, faultString(reader));

    CloudCallResult result;
    if (nextChildElement(reader)) {
        // The plain path reads the text straight from the bytes. Anything it cannot take is read
        // by the reader, after the rest of the body has been fed to it.
        if (std::optional<QString> plain = plainElementText(xml, body)) {
            result.reply = std::move(*plain);
        } else {
            reader.feedAll();
            result.reply = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        }
    }
    // A reader error on either path makes the whole reply a BadReply, with the reader's message
    // appended.
    if (xml.hasError())
        return CloudCallResult::failure(CloudCallResult::Error::BadReply,
                                        notSoap + QStringLiteral(": ") + xml.errorString());
    return result;
}
