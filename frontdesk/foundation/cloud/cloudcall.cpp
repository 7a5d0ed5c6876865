/*
 * Wraps the cloud web-service calls. Each core function builds the argument list its method
 * expects, invokes it, and folds the outcome into a CloudFrameResult, refusing names it does not
 * accept. The capitalised routines take the account from the globals and write the last-error and
 * server-status globals through publish. publish posts those writes to the main thread when called
 * from a worker. CallServerMethod, CallServerMethodWithStatus and CallServerDeleteMethod clear the
 * reply and reset the last error before calling.
 */
#include "cloudcall.h"

#include "cloudjson.h"

#include <common/GlobalVal.h>
#include <common/untPublicConst.h>

#include <QCoreApplication>
#include <QThread>

#include <array>

namespace {

// The order must match TServerMethods, because serverMethodFromName turns a name's position into
// the enum value. The static_assert checks only the count, not the order.
constexpr std::array<const char *, 32> kServerMethodNames = {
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
static_assert(kServerMethodNames.size() == int(TServerMethods::appOperateService) + 1,
              "one name per TServerMethods value");

bool isMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    // Without an application object, every thread counts as main and publish writes directly.
    return !app || QThread::currentThread() == app->thread();
}

// The result globals belong to the main thread; a worker's frame posts its writes there.
void publish(const std::optional<QString> &lastError, const std::optional<QString> &status)
{
    // The optionals are copied into the lambda, so a queued write keeps its values after the
    // caller returns. An empty optional leaves its global as it was.
    auto apply = [lastError, status] {
        if (lastError)
            GstrLastServerError = *lastError;
        if (status)
            GstrServerStatus = *status;
    };
    if (isMainThread())
        apply();
    else
        QMetaObject::invokeMethod(QCoreApplication::instance(), apply, Qt::QueuedConnection);
}

CloudFrameResult frameResult(const CloudCallResult &call, bool succeeded)
{
    CloudFrameResult result;
    result.completed = call.completed();
    result.succeeded = result.completed && succeeded;
    result.reply = call.replyOrError();
    result.error = call.errorText;
    return result;
}

// The message names the frame and the method, e.g. CallServerMethod cannot call "foo". The same
// text is both error and reply.
CloudFrameResult notCallable(const QString &methodName, const char *frame)
{
    CloudFrameResult result;
    result.error = QStringLiteral("%1 cannot call \"%2\"").arg(QLatin1String(frame), methodName);
    result.reply = result.error;
    return result;
}

// Name, password, enterprise number and store code, in the order the configuration methods take
// them.
QStringList accountValues(const CloudAccount &account)
{
    return {account.appName, account.appPwd, account.enterpriseNo, account.storeCode};
}

} // namespace

std::optional<TServerMethods> serverMethodFromName(const QString &name)
{
    // A linear, case-sensitive search; an unknown name gives nullopt.
    for (int i = 0; i < int(kServerMethodNames.size()); ++i) {
        if (name == QLatin1String(kServerMethodNames[i]))
            return TServerMethods(i);
    }
    return std::nullopt;
}

CloudAccount CloudAccount::fromGlobals()
{
    return {GstrAppName, GstrAppPwd, GstrEnterpriseNo, GstrStoreCode};
}

QString serverStatusReachableText()
{
    return QStringLiteral("后台访问正常");
}

QString serverStatusUnreachableText()
{
    return QStringLiteral("无法访问后台");
}

// --- Core -----------------------------------------------------------------------------------

CloudFrameResult callServerMethod(TTransferInfoService &client, const QString &wsdlLocation,
                                  const QString &methodName, const CloudAccount &account,
                                  const QString &queryCardNo, const QString &queryVipNo)
{
    // Every listed method is accepted except the four bill upload and withdrawal ones. Only
    // queryOnevipMember adds card and vip numbers after the account values.
    const std::optional<TServerMethods> method = serverMethodFromName(methodName);
    if (!method)
        return notCallable(methodName, "CallServerMethod");
    switch (*method) {
    case TServerMethods::storeDetailData:
    case TServerMethods::storeDetailDataDelete:
    case TServerMethods::storePayData:
    case TServerMethods::storePayDataDelete:
        // The bills carry texts of their own; they go through the upload and withdrawal frames.
        return notCallable(methodName, "CallServerMethod");
    default:
        break;
    }
    QStringList values = accountValues(account);
    if (*method == TServerMethods::queryOnevipMember)
        values << queryCardNo << queryVipNo;
    client.setWsdlLocation(wsdlLocation);
    const CloudCallResult call = client.invoke(methodName, values);
    // A reply of exactly "{}" counts as not succeeded, even when the call completed.
    return frameResult(call, call.reply != QLatin1String("{}"));
}

CloudFrameResult callServerMethodWithStatus(TTransferInfoService &client,
                                            const QString &wsdlLocation, const QString &methodName,
                                            const CloudAccount &account, const QString &text1,
                                            const QString &text2)
{
    // Only three names are accepted. storeDetailData sends two texts and storePayData one, each
    // after the name and password only; fkfsConfig sends the full account. Here success means only
    // that the call completed.
    QStringList values;
    if (methodName == QLatin1String("storeDetailData"))
        values = {account.appName, account.appPwd, text1, text2};
    else if (methodName == QLatin1String("storePayData"))
        values = {account.appName, account.appPwd, text1};
    else if (methodName == QLatin1String("fkfsConfig"))
        values = accountValues(account);
    else
        return notCallable(methodName, "CallServerMethodWithStatus");
    client.setWsdlLocation(wsdlLocation);
    return frameResult(client.invoke(methodName, values), true);
}

CloudFrameResult callServerDeleteMethod(TTransferInfoService &client, const QString &wsdlLocation,
                                        const QString &methodName, const CloudAccount &account,
                                        const QString &text)
{
    // Both deletions send name, password and the text; fkfsConfig sends the full account. Success
    // again means only completion.
    QStringList values;
    if (methodName == QLatin1String("storeDetailDataDelete")
        || methodName == QLatin1String("storePayDataDelete"))
        values = {account.appName, account.appPwd, text};
    else if (methodName == QLatin1String("fkfsConfig"))
        values = accountValues(account);
    else
        return notCallable(methodName, "CallServerDeleteMethod");
    client.setWsdlLocation(wsdlLocation);
    return frameResult(client.invoke(methodName, values), true);
}

CloudFrameResult callMemberOperation(TTransferInfoService &client, const QString &wsdlLocation,
                                     const QString &operation, const CloudAccount &account,
                                     const QStringList &texts)
{
    client.setWsdlLocation(wsdlLocation);
    // Sends name, password and enterprise number, then the caller's texts in order; the store code
    // is not sent.
    const QStringList values
        = QStringList {account.appName, account.appPwd, account.enterpriseNo} + texts;
    return frameResult(client.invoke(operation, values), true);
}

CloudFrameResult cloudConnect(TTransferInfoService &client, const CloudAccount &account)
{
    // Always goes to the sqlConnection service, and succeeds only when readCloudReply judges the
    // reply a success.
    client.setWsdlLocation(TTransferInfoService::serviceLocation(QStringLiteral("sqlConnection")));
    const CloudCallResult call
        = client.connect(account.appName, account.appPwd, account.enterpriseNo, account.storeCode);
    return frameResult(call, readCloudReply(call.reply).succeeded());
}

// --- Given routines -------------------------------------------------------------------------

bool CallServerMethod(TTransferInfoService &client, const QString &wsdlLocation,
                      const QString &methodName, QString &reply)
{
    // Clearing the reply and the last error first leaves no stale values from an earlier call. The
    // error is published only when it is not empty.
    reply.clear();
    publish(QString(), std::nullopt);
    const CloudFrameResult result
        = callServerMethod(client, wsdlLocation, methodName, CloudAccount::fromGlobals(),
                           GstrQueryCardNo, GstrQueryVipNo);
    reply = result.reply;
    if (!result.error.isEmpty())
        publish(result.error, std::nullopt);
    return result.succeeded;
}

bool CallServerMethodWithStatus(TTransferInfoService &client, const QString &wsdlLocation,
                                const QString &methodName, const QString &text1,
                                const QString &text2, QString &reply)
{
    reply.clear();
    publish(QString(), std::nullopt);
    const CloudFrameResult result = callServerMethodWithStatus(
        client, wsdlLocation, methodName, CloudAccount::fromGlobals(), text1, text2);
    reply = result.reply;
    // Only this routine also sets the server status: reachable on success, unreachable together
    // with the error otherwise.
    if (result.succeeded)
        publish(std::nullopt, serverStatusReachableText());
    else
        publish(result.error, serverStatusUnreachableText());
    return result.succeeded;
}

bool CallServerDeleteMethod(TTransferInfoService &client, const QString &wsdlLocation,
                            const QString &methodName, const QString &text, QString &reply)
{
    reply.clear();
    publish(QString(), std::nullopt);
    const CloudFrameResult result = callServerDeleteMethod(client, wsdlLocation, methodName,
                                                           CloudAccount::fromGlobals(), text);
    reply = result.reply;
    if (!result.succeeded)
        publish(result.error, std::nullopt);
    return result.succeeded;
}

bool CallUpdateVipMemberState(TTransferInfoService &client, const QString &wsdlLocation,
                              const QString &methodName, const QString &vipNo,
                              const QString &cardNo, const QString &state, QString &reply)
{
    // The operation name is fixed here. Neither the reply nor the globals are reset beforehand,
    // and nothing is published.
    const CloudFrameResult result
        = callMemberOperation(client, wsdlLocation, QStringLiteral("updateVipMemberState"),
                              CloudAccount::fromGlobals(), {vipNo, cardNo, state});
    reply = result.reply;
    return result.succeeded;
}

bool CallVipConsume(TTransferInfoService &client, const QString &wsdlLocation,
                    const QString &methodName, const QString &vipNo, const QString &cardNo,
                    const QString &money, const QString &credits, const QString &operate,
                    const QString &operatePerson, QString &reply)
{
    const CloudFrameResult result = callMemberOperation(
        client, wsdlLocation, QStringLiteral("vipConsume"), CloudAccount::fromGlobals(),
        {vipNo, cardNo, money, credits, operate, operatePerson});
    reply = result.reply;
    return result.succeeded;
}

bool CloudConnect(TTransferInfoService &client, QString &message)
{
    const CloudFrameResult result = cloudConnect(client, CloudAccount::fromGlobals());
    // message is set only when the call did not complete. A completed call whose reply is not a
    // success returns false and leaves message as it was.
    if (!result.completed)
        message = result.error;
    return result.succeeded;
}
