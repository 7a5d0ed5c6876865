/*
 * Each cloud operation the forms use becomes one routine: it points the client at its service
 * address, calls with the account globals and reduces the reply to yes/no. Member and store
 * routines judge a reply by its "result" reading as "0", and some also hand back its "message".
 * Bill uploads and withdrawals turn their call frame into a CloudBillResult through billResult.
 * They then go through publish, which writes the result globals and debug log on the main thread.
 */
#include "cloudoperations.h"

#include "cloudjson.h"
#include <frontdesk/foundation/untDataBase.h>

#include <common/GlobalVal.h>
#include <common/untPublicConst.h>

#include <QCoreApplication>
#include <QThread>

namespace {

// Resolves a named service's address through TTransferInfoService::serviceLocation; the name is
// read as Latin-1, and every caller here passes an ASCII literal.
QString location(const char *service)
{
    return TTransferInfoService::serviceLocation(QString::fromLatin1(service));
}

QString memberLocation()
{
    return location("vipInfoService");
}

// An empty reply is a failure without reading.
bool answeredZero(const QString &reply)
{
    // A blank or whitespace-only reply fails before parsing. Otherwise "result" must read as
    // exactly "0": "{result:0}" passes, while "{result:00}" (kept as the text "00") or a reply
    // without "result" fails.
    return !reply.trimmed().isEmpty() && readCloudReply(reply).succeeded();
}

// A call that did not complete fails without its reply being looked at.
bool answeredZero(const CloudCallResult &call)
{
    return call.completed() && answeredZero(call.reply);
}

// Fills message from any readable reply, refusals included, so the caller can show the cloud's
// reason. An incomplete call or a blank reply returns false and leaves message untouched, which is
// why callers clear it first.
bool withMessage(const CloudCallResult &call, QString &message)
{
    if (!call.completed() || call.reply.trimmed().isEmpty())
        return false;
    const CloudReply reply = readCloudReply(call.reply);
    if (reply.readable)
        message = reply.message;
    return reply.succeeded();
}

// The member routines call this before their cloud call, so the query globals name the card being
// worked on.
void setQueryNumbers(const QString &cardNo, const QString &vipNo)
{
    GstrQueryCardNo = cardNo;
    GstrQueryVipNo = vipNo;
}

// A frame maps to one of three outcomes. It succeeded on a zero result, or was refused on a
// readable reply carrying another "result". It is neither for a failed call, a blank reply, or a
// reply that is unreadable or lacks "result". Only a failed frame or a refusal fills
// lastServerError; for a refusal it is the whole reply text, e.g. "{result:1,message:...}".
CloudBillResult billResult(const CloudFrameResult &frame, bool withStatus)
{
    CloudBillResult result;
    result.completed = frame.completed;
    result.reply = frame.reply;
    // Every return goes through done, so the status text follows the final succeeded flag.
    const auto done = [&] {
        // Reachable only when the cloud took the bills: a refusal is no working back office.
        if (withStatus)
            result.serverStatus
                = result.succeeded ? serverStatusReachableText() : serverStatusUnreachableText();
        return result;
    };
    if (!frame.succeeded) {
        result.lastServerError = frame.error;
        return done();
    }
    // A completed call with a blank reply ends as neither succeeded nor refused, with
    // lastServerError left empty.
    if (frame.reply.trimmed().isEmpty())
        return done();
    const CloudReply reply = readCloudReply(frame.reply);
    if (reply.succeeded()) {
        result.succeeded = true;
    } else if (reply.readable && reply.hasResult) {
        result.refused = true;
        result.lastServerError = frame.reply;
    }
    return done();
}

// With no QCoreApplication there is no event loop to post to, so the calling thread counts as the
// main one and the writes run at once.
bool isMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

// The result globals and the debug log belong to the main thread; the background upload posts
// its writes there, as the call frames do.
bool publish(const CloudBillResult &result, QString &reply)
{
    reply = result.reply;
    // The lambda copies result because, when queued, it runs after this function has returned. The
    // reply out-parameter and the return value are set at once on any thread.
    auto apply = [result] {
        GstrLastServerError = result.lastServerError;
        // An empty serverStatus, as withdrawals give, leaves GstrServerStatus unchanged.
        if (!result.serverStatus.isEmpty())
            GstrServerStatus = result.serverStatus;
        if (result.refused)
            WriteDebugLog(result.reply);
    };
    if (isMainThread())
        apply();
    else
        QMetaObject::invokeMethod(QCoreApplication::instance(), apply, Qt::QueuedConnection);
    return result.succeeded;
}

} // namespace

// --- Member cards ---------------------------------------------------------------------------

bool CloudQueryOneVipMember(TTransferInfoService &client, const QString &cardNo,
                            const QString &vipNo, QString &reply)
{
    client.setWsdlLocation(memberLocation());
    const CloudCallResult call = client.queryOnevipMember(GstrAppName, GstrAppPwd, GstrEnterpriseNo,
                                                          GstrStoreCode, cardNo, vipNo);
    // The reply is not parsed here, so a query the cloud refuses still returns true.
    reply = call.replyOrError();
    return call.completed();
}

bool CloudQueryOneVipMemberNew(TTransferInfoService &client, const QString &cardNo,
                               const QString &vipNo, const QString &personId, QString &reply)
{
    client.setWsdlLocation(memberLocation());
    const CloudCallResult call = client.queryOnevipMemberNew(
        GstrAppName, GstrAppPwd, GstrEnterpriseNo, GstrStoreCode, cardNo, vipNo, personId);
    reply = call.replyOrError();
    return call.completed();
}

const QString cloudUnreachableText = QStringLiteral("连接服务器失败！");

CloudMemberSearch CloudFindVipMember(TTransferInfoService &client, const QString &cardNo,
                                     const QString &vipNo)
{
    // CallServerMethod is given no card or member number, so these go into the query globals
    // first.
    setQueryNumbers(cardNo, vipNo);
    QString reply;
    CloudMemberSearch search;
    if (!CallServerMethod(client, memberLocation(), QStringLiteral("queryOnevipMember"), reply)
        || reply.trimmed().isEmpty())
        return search;
    // reached is set for any non-blank reply, even a refusal or one that cannot be read; members
    // then stays 0 and found() is false.
    search.reached = true;
    const CloudReply read = readCloudReply(reply);
    // Only a zero result counts the items of "data", and a "data" that is not an array counts as
    // 0.
    if (read.succeeded())
        search.members = read.rows().size();
    return search;
}

bool CloudVipMemberRechargeAndDonate(TTransferInfoService &client, const QString &vipNo,
                                     const QString &cardNo, const QString &typeName,
                                     const QString &vipName, const QString &consumMoney,
                                     const QString &depositMoney, const QString &beforeMoney,
                                     const QString &afterMoney, const QString &operate,
                                     const QString &operatePerson, const QString &storeCode,
                                     CloudCallResult *call)
{
    client.setWsdlLocation(memberLocation());
    const CloudCallResult result = client.vipMemberRechargeAndDonate(
        GstrAppName, GstrAppPwd, GstrEnterpriseNo, vipNo, cardNo, typeName, vipName, consumMoney,
        depositMoney, beforeMoney, afterMoney, operate, operatePerson, storeCode);
    // The raw call result is handed out before it is judged, so the caller can tell a refusal from
    // an incomplete call.
    if (call)
        *call = result;
    return answeredZero(result);
}

bool CloudOneVipMemberCardAdd(TTransferInfoService &client, const QStringList &memberFields,
                              CloudCallResult *call)
{
    client.setWsdlLocation(memberLocation());
    const CloudCallResult result
        = client.OneVipMemberCardAdd(GstrAppName, GstrAppPwd, GstrEnterpriseNo, memberFields);
    if (call)
        *call = result;
    return answeredZero(result);
}

bool CloudVipMemberRestore(TTransferInfoService &client, const QString &vipNo,
                           const QString &cardNo, const QString &typeName, const QString &vipName,
                           const QString &credits, const QString &operate,
                           const QString &operatePerson, CloudCallResult *call)
{
    setQueryNumbers(cardNo, vipNo);
    client.setWsdlLocation(memberLocation());
    const CloudCallResult result
        = client.vipMemberRestore(GstrAppName, GstrAppPwd, GstrEnterpriseNo, vipNo, cardNo,
                                  typeName, vipName, credits, operate, operatePerson);
    if (call)
        *call = result;
    return answeredZero(result);
}

bool CloudUpdateVipMemberState(TTransferInfoService &client, const QString &vipNo,
                               const QString &cardNo, const QString &state)
{
    setQueryNumbers(cardNo, vipNo);
    QString reply;
    // The && short-circuits: the reply is read only when CallUpdateVipMemberState returned true.
    return CallUpdateVipMemberState(client, memberLocation(),
                                    QStringLiteral("updateVipMemberState"), vipNo, cardNo, state,
                                    reply)
        && answeredZero(reply);
}

bool CloudVipConsume(TTransferInfoService &client, const QString &vipNo, const QString &cardNo,
                     const QString &money, const QString &credits, const QString &operate,
                     const QString &operatePerson)
{
    setQueryNumbers(cardNo, vipNo);
    QString reply;
    return CallVipConsume(client, memberLocation(), QStringLiteral("vipConsume"), vipNo, cardNo,
                          money, credits, operate, operatePerson, reply)
        && answeredZero(reply);
}

bool CloudChangeCardNo(TTransferInfoService &client, const QString &vipNo, const QString &cardNo,
                       const QString &personId, const QString &operatePerson, QString &message,
                       CloudCallResult *call)
{
    // Clearing first means an incomplete call or a blank reply hands back an empty message rather
    // than the caller's old text.
    message.clear();
    client.setWsdlLocation(memberLocation());
    const CloudCallResult result = client.changeCardNo(GstrAppName, GstrAppPwd, GstrEnterpriseNo,
                                                       vipNo, cardNo, personId, operatePerson);
    if (call)
        *call = result;
    return withMessage(result, message);
}

bool CloudLossCardNo(TTransferInfoService &client, const QString &vipNo, const QString &cardNo,
                     const QString &personId, const QString &operate, const QString &operatePerson,
                     QString &message, CloudCallResult *call)
{
    message.clear();
    client.setWsdlLocation(memberLocation());
    const CloudCallResult result = client.lossCardNo(
        GstrAppName, GstrAppPwd, GstrEnterpriseNo, vipNo, cardNo, personId, operate, operatePerson);
    if (call)
        *call = result;
    return withMessage(result, message);
}

bool CloudRefund(TTransferInfoService &client, const QString &vipNo, const QString &cardNo,
                 const QString &money, const QString &operatePerson, QString &message,
                 CloudCallResult *call)
{
    message.clear();
    client.setWsdlLocation(memberLocation());
    const CloudCallResult result = client.Refund(GstrAppName, GstrAppPwd, GstrEnterpriseNo, vipNo,
                                                 cardNo, money, operatePerson);
    if (call)
        *call = result;
    return withMessage(result, message);
}

// --- Store ----------------------------------------------------------------------------------

bool CloudAlterSystemParameter(TTransferInfoService &client, const QString &value, QString &message)
{
    message.clear();
    client.setWsdlLocation(location("appOperateService"));
    return withMessage(client.alterSystemParameter(GstrAppName, GstrAppPwd, GstrEnterpriseNo,
                                                   GstrStoreCode, value),
                       message);
}

// --- Bills ----------------------------------------------------------------------------------

CloudBillResult cloudStoreDetailData(TTransferInfoService &client, const CloudAccount &account,
                                     const QString &detailText, const QString &payText)
{
    // Passing true makes the result carry the reachable/unreachable status text; no global is
    // written here.
    return billResult(callServerMethodWithStatus(client, location("bussinessDataService"),
                                                 QStringLiteral("storeDetailData"), account,
                                                 detailText, payText),
                      true);
}

bool CloudStoreDetailData(TTransferInfoService &client, const QString &detailText,
                          const QString &payText, QString &reply)
{
    return publish(cloudStoreDetailData(client, CloudAccount::fromGlobals(), detailText, payText),
                   reply);
}

bool CloudStoreDetailDataDelete(TTransferInfoService &client, const QString &text, QString &reply)
{
    // Withdrawals send one data text through the delete frame and pass false, so they never set a
    // server status.
    const CloudFrameResult frame = callServerDeleteMethod(client, location("bussinessDataService"),
                                                          QStringLiteral("storeDetailDataDelete"),
                                                          CloudAccount::fromGlobals(), text);
    return publish(billResult(frame, false), reply);
}

bool CloudStorePayDataDelete(TTransferInfoService &client, const QString &text, QString &reply)
{
    const CloudFrameResult frame = callServerDeleteMethod(client, location("bussinessDataService"),
                                                          QStringLiteral("storePayDataDelete"),
                                                          CloudAccount::fromGlobals(), text);
    return publish(billResult(frame, false), reply);
}
