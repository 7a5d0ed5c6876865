#pragma once

#include "transferInfoService.h"

#include <QString>
#include <QStringList>

#include <optional>

/*
 * The call frames every cloud call of the front desk goes through: set the service address on
 * the form's client, pass the store's account, turn transport errors and SOAP faults into a
 * false result plus a message.
 *
 * Two layers. The lower-case functions are the thread-safe core: they take the account as a
 * value, write no global and return a CloudFrameResult; a worker thread (the background bill
 * upload) uses them with a client of its own. The given-name routines on top read the account
 * from the globals and write GstrLastServerError / GstrServerStatus as the front desk expects;
 * called off the main thread, they post those writes to the main thread instead.
 */

/** The operations the generic frame calls by name, in the platform's order. */
enum class TServerMethods {
    zzflConfig,
    dyjConfig,
    zzdyjConfig,
    ywyConfig,
    tclyConfig,
    zzglConfig,
    tcConfig,
    skyConfig,
    kwConfig,
    jsxmConfig,
    fwyConfig,
    spConfig,
    dlConfig,
    unitConfig,
    czspConfig,
    queryAllvipMember,
    queryOnevipMember,
    queryAllUpgradeRule,
    queryAllVipType,
    fkfsConfig,
    tcnrConfig,
    systemInfo,
    ordermachineInfo,
    webServ,
    workstationInfo,
    storeDetailData,
    storeDetailDataDelete,
    storePayData,
    storePayDataDelete,
    queryAllUser,
    queryAllOperate,
    appOperateService,
};

/** The enumeration value of a name (case counts), or nothing. */
std::optional<TServerMethods> serverMethodFromName(const QString &name);

/** The store's cloud account for one call; read on the main thread, handed to workers. */
struct CloudAccount
{
    QString appName;
    QString appPwd;
    QString enterpriseNo;
    QString storeCode;

    /** GstrAppName, GstrAppPwd, GstrEnterpriseNo and GstrStoreCode, now. */
    static CloudAccount fromGlobals();
};

/** The outcome of one frame call. */
struct CloudFrameResult
{
    bool succeeded = false; // the frame's own rule (see each frame)
    bool completed = false; // the service answered (any reply, "{}" included)
    QString reply; // the reply text; the error message when the call failed
    QString error; // why the call failed; empty when it completed
};

/** GstrServerStatus after a completed upload call: "后台访问正常". */
QString serverStatusReachableText();
/** GstrServerStatus after a failed upload call: "无法访问后台". */
QString serverStatusUnreachableText();

// --- Thread-safe core -----------------------------------------------------------------------

/**
 * Calls a TServerMethods operation with the account's four values (for queryOnevipMember also
 * the card and member numbers). Succeeds when the call completed and the reply is not exactly
 * "{}". The four bill names and unknown names make no call and fail with a message.
 */
CloudFrameResult callServerMethod(TTransferInfoService &client, const QString &wsdlLocation,
                                  const QString &methodName, const CloudAccount &account,
                                  const QString &queryCardNo = QString(),
                                  const QString &queryVipNo = QString());

/**
 * The bill upload: storeDetailData(app name, password, text1, text2), storePayData(app name,
 * password, text1) or fkfsConfig(account). Succeeds when the call completed.
 */
CloudFrameResult callServerMethodWithStatus(TTransferInfoService &client,
                                            const QString &wsdlLocation, const QString &methodName,
                                            const CloudAccount &account, const QString &text1,
                                            const QString &text2);

/**
 * The withdrawal: storeDetailDataDelete / storePayDataDelete(app name, password, text) or
 * fkfsConfig(account). Succeeds when the call completed.
 */
CloudFrameResult callServerDeleteMethod(TTransferInfoService &client, const QString &wsdlLocation,
                                        const QString &methodName, const CloudAccount &account,
                                        const QString &text);

/**
 * A member operation called with app name, password and enterprise number followed by the
 * texts. Succeeds when the call completed.
 */
CloudFrameResult callMemberOperation(TTransferInfoService &client, const QString &wsdlLocation,
                                     const QString &operation, const CloudAccount &account,
                                     const QStringList &texts);

/**
 * The reachability test: connect(account) on "sqlConnection". Succeeds when the reply's
 * "result" is "0".
 */
CloudFrameResult cloudConnect(TTransferInfoService &client, const CloudAccount &account);

// --- The front desk's routines --------------------------------------------------------------

/**
 * Generic frame: clears GstrLastServerError, calls the named operation with the account
 * globals (queryOnevipMember adds GstrQueryCardNo and GstrQueryVipNo). True unless the call
 * failed (reply and GstrLastServerError get the message) or the reply is exactly "{}".
 */
bool CallServerMethod(TTransferInfoService &client, const QString &wsdlLocation,
                      const QString &methodName, QString &reply);

/**
 * Upload frame: as CallServerMethod for storeDetailData, storePayData or fkfsConfig; true when
 * the call completed. Sets GstrServerStatus to "后台访问正常" or "无法访问后台".
 */
bool CallServerMethodWithStatus(TTransferInfoService &client, const QString &wsdlLocation,
                                const QString &methodName, const QString &text1,
                                const QString &text2, QString &reply);

/** Withdrawal frame: as the upload frame without GstrServerStatus. */
bool CallServerDeleteMethod(TTransferInfoService &client, const QString &wsdlLocation,
                            const QString &methodName, const QString &text, QString &reply);

/**
 * Member frames: each calls its one operation (the name passed is not used); true when the
 * call completed, else the reply holds the message. GstrLastServerError is not touched.
 */
bool CallUpdateVipMemberState(TTransferInfoService &client, const QString &wsdlLocation,
                              const QString &methodName, const QString &vipNo,
                              const QString &cardNo, const QString &state, QString &reply);
bool CallVipConsume(TTransferInfoService &client, const QString &wsdlLocation,
                    const QString &methodName, const QString &vipNo, const QString &cardNo,
                    const QString &money, const QString &credits, const QString &operate,
                    const QString &operatePerson, QString &reply);

/**
 * True exactly when the cloud answers connect with "result" "0". A failed call puts its
 * message into the out text; any other failure leaves the text as it was.
 */
bool CloudConnect(TTransferInfoService &client, QString &message);
