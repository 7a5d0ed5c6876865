#pragma once

#include "transferInfoService.h"

#include <QString>

/*
 * The store login of the store-settings form and the cashier password change of the login
 * form. Neither raises nor shows anything; the caller shows the message.
 */

/**
 * Logs the store in (storeService, storeLogin with the seven texts). Returns true for result
 * "0" and for result "3" (the machine number belongs to another till), with the code and the
 * cloud's message in the out texts. On "0" GstrAppName and GstrAppPwd take the name and
 * password sent, GstrStoreCode and GstrEnterpriseNo the trimmed third and fourth data values.
 * An empty reply leaves the out texts alone; a failed call puts its error into the message.
 */
bool CloudStoreLogin(TTransferInfoService &client, const QString &appName, const QString &appPwd,
                     const QString &storeCode, const QString &storeName, const QString &storeAlias,
                     const QString &machineNo, const QString &machineId, QString &resultCode,
                     QString &message);

/**
 * Changes a cashier's password at the cloud (configryService, resetPassWD with the account
 * globals and the old and new digests). True when "result" is "0"; the message is the reply's
 * "message", or why the call failed.
 */
bool CloudResetPassWD(TTransferInfoService &client, const QString &cashierNo, const QString &oldPwd,
                      const QString &newPwd, QString &message);
