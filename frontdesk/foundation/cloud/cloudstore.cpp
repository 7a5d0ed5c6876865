/*
 * Logs the store in at the cloud and changes a cashier's password, reading both replies through
 * readCloudReply. A successful login stores the account in the globals that the other cloud
 * routines send.
 */
#include "cloudstore.h"

#include "cloudjson.h"

#include <common/untPublicConst.h>

#include <QJsonArray>

bool CloudStoreLogin(TTransferInfoService &client, const QString &appName, const QString &appPwd,
                     const QString &storeCode, const QString &storeName, const QString &storeAlias,
                     const QString &machineNo, const QString &machineId, QString &resultCode,
                     QString &message)
{
    client.setWsdlLocation(TTransferInfoService::serviceLocation(QStringLiteral("storeService")));
    const CloudCallResult call = client.storeLogin(appName, appPwd, storeCode, storeName,
                                                   storeAlias, machineNo, machineId);
    if (!call.completed()) {
        message = call.errorText;
        return false;
    }
    // A blank reply returns false without writing resultCode or message, which keep the caller's
    // values.
    if (call.reply.trimmed().isEmpty())
        return false;
    const CloudReply reply = readCloudReply(call.reply);
    if (!reply.readable)
        return false;
    resultCode = reply.result;
    message = reply.message;
    // A "3" result returns true before the zero check and without writing the account globals; the
    // caller tells it apart by resultCode.
    if (reply.result == QLatin1String("3"))
        return true;
    if (!reply.succeeded())
        return false;
    const QJsonArray data = reply.data.toArray();
    // The store code and enterprise number are taken from items 2 and 3 of "data", so fewer than
    // four items fail the login and leave the globals as they were.
    if (data.size() < 4)
        return false;
    GstrAppName = appName;
    GstrAppPwd = appPwd;
    GstrStoreCode = cloudJsonText(data.at(2)).trimmed();
    GstrEnterpriseNo = cloudJsonText(data.at(3)).trimmed();
    return true;
}

bool CloudResetPassWD(TTransferInfoService &client, const QString &cashierNo, const QString &oldPwd,
                      const QString &newPwd, QString &message)
{
    message.clear();
    client.setWsdlLocation(
        TTransferInfoService::serviceLocation(QStringLiteral("configryService")));
    const CloudCallResult call = client.resetPassWD(GstrAppName, GstrAppPwd, cashierNo, oldPwd,
                                                    newPwd, GstrEnterpriseNo, GstrStoreCode);
    if (!call.completed()) {
        // Left empty, the cashier would read "密码修改失败：" and nothing else.
        message = call.errorText;
        return false;
    }
    if (call.reply.trimmed().isEmpty())
        return false;
    const CloudReply reply = readCloudReply(call.reply);
    // message takes the reply's "message" even on a refusal, and an unreadable reply gives it the
    // empty default.
    message = reply.message;
    return reply.succeeded();
}
