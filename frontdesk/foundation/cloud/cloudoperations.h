#pragma once

#include "cloudcall.h"
#include "transferInfoService.h"

#include <QString>
#include <QStringList>

/*
 * The cloud operations the forms need, one routine each: member cards (checkout and member
 * forms), the default business mode (settings form) and the upload and withdrawal of settled
 * bills. Each builds the service address, passes the account globals the operation names and
 * turns the JSON reply into yes/no. None raises and none shows anything: the callers do.
 */

// --- Member cards (vipInfoService) ----------------------------------------------------------

/**
 * queryOnevipMember with the four account values, the card and the member number. True when
 * the call completed, whatever the reply says; the reply is left unread for the caller. A
 * failed call gives false and its message as reply.
 */
bool CloudQueryOneVipMember(TTransferInfoService &client, const QString &cardNo,
                            const QString &vipNo, QString &reply);

/** As CloudQueryOneVipMember through queryOnevipMemberNew, with the identity-card number. */
bool CloudQueryOneVipMemberNew(TTransferInfoService &client, const QString &cardNo,
                               const QString &vipNo, const QString &personId, QString &reply);

/** What CloudFindVipMember learnt. */
struct CloudMemberSearch
{
    bool reached = false; // the call completed with a reply
    int members = 0; // records in "data" when "result" is "0"

    bool found() const { return members > 0; }
};

/** What a caller shows when the cloud was not reached: "连接服务器失败！". */
extern const QString cloudUnreachableText;

/**
 * Whether the cloud knows the member: sets GstrQueryCardNo and GstrQueryVipNo and asks
 * queryOnevipMember through CallServerMethod. A failed call or an empty reply is not
 * reached; the caller then shows cloudUnreachableText (caption GstrMsgCaption).
 */
CloudMemberSearch CloudFindVipMember(TTransferInfoService &client, const QString &cardNo,
                                     const QString &vipNo);

/**
 * vipMemberRechargeAndDonate with app name, password, enterprise number and the eleven texts.
 * True when the reply reads as "result" "0". call, when given, tells a refusal from a call
 * whose answer never came.
 */
bool CloudVipMemberRechargeAndDonate(TTransferInfoService &client, const QString &vipNo,
                                     const QString &cardNo, const QString &typeName,
                                     const QString &vipName, const QString &consumMoney,
                                     const QString &depositMoney, const QString &beforeMoney,
                                     const QString &afterMoney, const QString &operate,
                                     const QString &operatePerson, const QString &storeCode,
                                     CloudCallResult *call = nullptr);

/**
 * Opens a member card at the cloud: OneVipMemberCardAdd with app name, password, enterprise
 * number and the 34 member fields (TTransferInfoService::memberCardFields(), vipNo to remark).
 * True when the reply reads as "result" "0"; another number of fields gives false, uncalled.
 */
bool CloudOneVipMemberCardAdd(TTransferInfoService &client, const QStringList &memberFields,
                              CloudCallResult *call = nullptr);

/**
 * The member-frame operations: each sets GstrQueryCardNo and GstrQueryVipNo, calls its one
 * operation and is true when the call completed and the reply reads as "result" "0". call, when
 * given, tells a refusal from an answer that never came or cannot be read.
 */
bool CloudVipMemberRestore(TTransferInfoService &client, const QString &vipNo,
                           const QString &cardNo, const QString &typeName, const QString &vipName,
                           const QString &credits, const QString &operate,
                           const QString &operatePerson, CloudCallResult *call = nullptr);
bool CloudUpdateVipMemberState(TTransferInfoService &client, const QString &vipNo,
                               const QString &cardNo, const QString &state);
bool CloudVipConsume(TTransferInfoService &client, const QString &vipNo, const QString &cardNo,
                     const QString &money, const QString &credits, const QString &operate,
                     const QString &operatePerson);

/**
 * The operations with an out message: message is cleared, then takes the reply's "message"
 * whenever the reply is readable; true when "result" is "0". A failed call leaves the message
 * empty.
 */
bool CloudChangeCardNo(TTransferInfoService &client, const QString &vipNo, const QString &cardNo,
                       const QString &personId, const QString &operatePerson, QString &message,
                       CloudCallResult *call = nullptr);
/** operate: "挂失", "解挂" or "注销". */
bool CloudLossCardNo(TTransferInfoService &client, const QString &vipNo, const QString &cardNo,
                     const QString &personId, const QString &operate, const QString &operatePerson,
                     QString &message, CloudCallResult *call = nullptr);
/** call, when given, tells a refusal from a call whose answer never came. */
bool CloudRefund(TTransferInfoService &client, const QString &vipNo, const QString &cardNo,
                 const QString &money, const QString &operatePerson, QString &message,
                 CloudCallResult *call = nullptr);

// --- Store ----------------------------------------------------------------------------------

/**
 * Stores the default business mode ("0" or "1") at the cloud: appOperateService,
 * alterSystemParameter with the four account values and the value. Message as
 * CloudChangeCardNo.
 */
bool CloudAlterSystemParameter(TTransferInfoService &client, const QString &value,
                               QString &message);

// --- Bills (bussinessDataService) -----------------------------------------------------------

/** The outcome of a bill upload or withdrawal, and the result globals it stands for. */
struct CloudBillResult
{
    bool succeeded = false; // the call completed and "result" is "0"
    bool completed = false; // the service answered
    bool refused = false; // a readable answer with another "result": logged and kept
    QString reply; // the reply text; the error message when the call failed
    QString lastServerError; // what GstrLastServerError becomes
    QString serverStatus; // what GstrServerStatus becomes; empty for withdrawals
};

/**
 * The thread-safe core of CloudStoreDetailData: storeDetailData(app name, password, sale
 * lines, payments) with the account given, on a client of the calling thread. Writes no
 * global and no log.
 */
CloudBillResult cloudStoreDetailData(TTransferInfoService &client, const CloudAccount &account,
                                     const QString &detailText, const QString &payText);

/**
 * Uploads a settled bill's sale lines (xsmx) and payments (fkd) as cloudDataText texts. True
 * when the call completed and "result" is "0". Sets GstrServerStatus as the upload frame does;
 * a refused answer goes to the debug log and into GstrLastServerError. The reply holds the
 * answer, or the error message when the call failed. Off the main thread the global and log
 * writes are posted to the main thread.
 */
bool CloudStoreDetailData(TTransferInfoService &client, const QString &detailText,
                          const QString &payText, QString &reply);

/**
 * Withdraws a reversed bill's sale lines or payments (storeDetailDataDelete,
 * storePayDataDelete). As CloudStoreDetailData, without GstrServerStatus.
 */
bool CloudStoreDetailDataDelete(TTransferInfoService &client, const QString &text, QString &reply);
bool CloudStorePayDataDelete(TTransferInfoService &client, const QString &text, QString &reply);
