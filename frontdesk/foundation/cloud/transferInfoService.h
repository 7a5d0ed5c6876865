#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

class QNetworkAccessManager;
class QThread;

/**
 * What became of one SOAP call to the cloud platform. A call that completed carries the
 * operation's text (the JSON reply, still unread); one that did not carries why, as a text
 * fit for GstrLastServerError or a message box.
 */
struct CloudCallResult
{
    enum class Error {
        None,
        Transport, // refused, unreachable, TLS failure, HTTP error without a SOAP fault
        Timeout, // no answer within the client's time-outs
        SoapFault, // the service answered with a SOAP fault (errorText is its faultstring)
        BadReply, // an answer that is no SOAP envelope
        Setup, // the call could not be made (unknown operation, wrong arity, bad address)
    };

    Error error = Error::None;
    QString reply;
    QString errorText;

    bool completed() const { return error == Error::None; }
    /** The reply, or the error text when the call failed: what the call frames hand back. */
    QString replyOrError() const { return completed() ? reply : errorText; }

    static CloudCallResult failure(Error error, const QString &text)
    {
        CloudCallResult result;
        result.error = error;
        result.errorText = text;
        return result;
    }
};

/** One operation of the cloud interface. */
struct TransferInfoOperation
{
    QString name;
    QString service; // the service that answers it; empty: the till never calls it
    QStringList parameters; // element names, in the order they are sent
};

/**
 * The cloud platform's interface `TTransferInfoService`: SOAP 1.1 over HTTP POST to the WSDL
 * location ("<base><service>?wsdl"), every parameter a string element in the listed order,
 * the JSON reply the text of the first child of the response element.
 *
 * A form owns one client and passes it to the call frames (cloudcall.h); the frames set the
 * WSDL location before every call. A call waits in a local event loop that holds back user
 * input while timers keep running, and ends at the latest after the connect time-out (until
 * the request is sent) plus the receive time-out (until the reply is complete).
 *
 * Threads: a client is used by one thread at a time. Each thread that calls gets a network
 * manager of its own, so a worker thread may own a client of its own; a client never writes
 * a global.
 *
 * https addresses are verified against the system's certificate store, plus the CA
 * certificates of the file that till.conf names under Cloud/ExtraCaFile. Plain http goes only
 * to this machine unless till.conf allows it (cloudaddress.h).
 */
class TTransferInfoService
{
public:
    TTransferInfoService();
    ~TTransferInfoService();

    TTransferInfoService(const TTransferInfoService &) = delete;
    TTransferInfoService &operator=(const TTransferInfoService &) = delete;

    /** The namespace of the platform's operations in the SOAP body. */
    static QString namespaceUri();
    /** All operations of the interface, in slot order (51, including those never called). */
    static const QVector<TransferInfoOperation> &operations();
    /** The operation of that name (case counts), or nullptr. */
    static const TransferInfoOperation *findOperation(const QString &name);
    /** GstrServicesBaseUrl() + service + "?wsdl". */
    static QString serviceLocation(const QString &service);

    void setWsdlLocation(const QString &location) { m_wsdlLocation = location; }
    QString wsdlLocation() const { return m_wsdlLocation; }

    /** Defaults from till.conf Cloud/ConnectTimeoutMs (15000) and Cloud/ReceiveTimeoutMs (30000).
     */
    void setConnectTimeout(int milliseconds) { m_connectTimeout = milliseconds; }
    void setReceiveTimeout(int milliseconds) { m_receiveTimeout = milliseconds; }
    int receiveTimeout() const { return m_receiveTimeout; }

    /** A reply larger than this is aborted as BadReply, as the order receiver does. */
    static constexpr qint64 maxReplyBytes = 32 * 1024 * 1024;

    /** Calls the named operation at the WSDL location with one text per parameter. */
    CloudCallResult invoke(const QString &operation, const QStringList &values);

    // Operations, named and ordered as the platform declares them. The four account values
    // are astrName, astrPwd, astrEnterpriseNo and astrstoreCode.
    CloudCallResult updateStatus(const QString &appName, const QString &appPwd,
                                 const QString &order);
    CloudCallResult queryTakeOutOrderByStoreCode(const QString &appName, const QString &appPwd,
                                                 const QString &storeCode);
    CloudCallResult updateTakeOutOrderTakeData(const QString &appName, const QString &appPwd,
                                               const QString &orderNums);
    CloudCallResult storeDetailData(const QString &appName, const QString &appPwd,
                                    const QString &astoreDetailData, const QString &aDataFkd);
    CloudCallResult storePayData(const QString &appName, const QString &appPwd,
                                 const QString &astoreDetailData);
    CloudCallResult storeDetailDataDelete(const QString &appName, const QString &appPwd,
                                          const QString &astoreDetailData);
    CloudCallResult storePayDataDelete(const QString &appName, const QString &appPwd,
                                       const QString &astoreDetailData);

#define TILL_ACCOUNT_OPERATION(name)                                                               \
    CloudCallResult name(const QString &astrName, const QString &astrPwd,                          \
                         const QString &astrEnterpriseNo, const QString &astrstoreCode)
    TILL_ACCOUNT_OPERATION(zzflConfig);
    TILL_ACCOUNT_OPERATION(zzdyjConfig);
    TILL_ACCOUNT_OPERATION(dyjConfig);
    TILL_ACCOUNT_OPERATION(ywyConfig);
    TILL_ACCOUNT_OPERATION(zzglConfig);
    TILL_ACCOUNT_OPERATION(tclyConfig);
    TILL_ACCOUNT_OPERATION(tcConfig);
    TILL_ACCOUNT_OPERATION(tcnrConfig);
    TILL_ACCOUNT_OPERATION(skyConfig);
    TILL_ACCOUNT_OPERATION(kwConfig);
    TILL_ACCOUNT_OPERATION(jsxmConfig);
    TILL_ACCOUNT_OPERATION(fwyConfig);
    TILL_ACCOUNT_OPERATION(spConfig);
    TILL_ACCOUNT_OPERATION(dlConfig);
    TILL_ACCOUNT_OPERATION(unitConfig);
    TILL_ACCOUNT_OPERATION(czspConfig);
    TILL_ACCOUNT_OPERATION(queryAllvipMember);
    TILL_ACCOUNT_OPERATION(queryAllUpgradeRule);
    TILL_ACCOUNT_OPERATION(queryAllVipType);
    TILL_ACCOUNT_OPERATION(fkfsConfig);
    TILL_ACCOUNT_OPERATION(systemInfo);
    TILL_ACCOUNT_OPERATION(workstationInfo);
    TILL_ACCOUNT_OPERATION(ordermachineInfo);
    TILL_ACCOUNT_OPERATION(webServ);
    TILL_ACCOUNT_OPERATION(queryAllUser);
    TILL_ACCOUNT_OPERATION(appOperateService);
    TILL_ACCOUNT_OPERATION(queryAllOperate);
#undef TILL_ACCOUNT_OPERATION

    CloudCallResult queryOnevipMember(const QString &astrName, const QString &astrPwd,
                                      const QString &astrEnterpriseNo, const QString &astrstoreCode,
                                      const QString &atrcardNo, const QString &atrvipNo);
    CloudCallResult queryOnevipMemberNew(const QString &astrName, const QString &astrPwd,
                                         const QString &astrEnterpriseNo,
                                         const QString &astrstoreCode, const QString &atrcardNo,
                                         const QString &atrvipNo, const QString &astrPersonID);
    CloudCallResult vipMemberRestore(const QString &astrName, const QString &astrPwd,
                                     const QString &astrEnterpriseNo, const QString &astrVipNo,
                                     const QString &astrCardNo, const QString &astrtypeName,
                                     const QString &astrvipName, const QString &astrgetCredists,
                                     const QString &astroperate, const QString &astroperatePerson);
    CloudCallResult updateVipMemberState(const QString &astrName, const QString &astrPwd,
                                         const QString &astrEnterpriseNo, const QString &astrVipNo,
                                         const QString &astrCardNo, const QString &astrState);
    CloudCallResult vipConsume(const QString &astrName, const QString &astrPwd,
                               const QString &astrEnterpriseNo, const QString &astrVipNo,
                               const QString &astrCardNo, const QString &astrMoney,
                               const QString &astrGetCredists, const QString &astrOperate,
                               const QString &astrOperatePerson);
    CloudCallResult vipMemberRechargeAndDonate(
        const QString &GstrAppName, const QString &Gstrpwd, const QString &GstrEnterpriseNo,
        const QString &astrvipNo, const QString &astrscardNo, const QString &astrtypeName,
        const QString &astrvipName, const QString &consumMoney, const QString &depositMoney,
        const QString &beforeMoney, const QString &afterMoney, const QString &operate,
        const QString &operatePerson, const QString &storeCode);
    CloudCallResult connect(const QString &astrAppName, const QString &astrpwd,
                            const QString &astrEnterpriseNo, const QString &astrstoreCode);
    CloudCallResult appLogin(const QString &astrAppName, const QString &astrpwd,
                             const QString &astrEnterpriseNo, const QString &astrLoginName,
                             const QString &astrBranchPwd);
    CloudCallResult storeLogin(const QString &astrAppName, const QString &astrpwd,
                               const QString &storeCode, const QString &storeName,
                               const QString &storeAlias, const QString &aastrcode,
                               const QString &aastrMachineId);
    /** The 34 member fields in the order of memberCardFields(), vipNo to remark. */
    CloudCallResult OneVipMemberCardAdd(const QString &astrName, const QString &astrPwd,
                                        const QString &astrEnterpriseNo,
                                        const QStringList &memberFields);
    CloudCallResult changeCardNo(const QString &astrName, const QString &astrPwd,
                                 const QString &astrEnterpriseNo, const QString &astrVipNo,
                                 const QString &astrCardNo, const QString &astrPersonID,
                                 const QString &astroperatePerson);
    CloudCallResult lossCardNo(const QString &astrName, const QString &astrPwd,
                               const QString &astrEnterpriseNo, const QString &astrVipNo,
                               const QString &astrCardNo, const QString &astrpersonID,
                               const QString &astroperate, const QString &astroperatePerson);
    CloudCallResult Refund(const QString &astrName, const QString &astrPwd,
                           const QString &astrEnterpriseNo, const QString &astrVipNo,
                           const QString &astrCardNo, const QString &astrMoney,
                           const QString &astrOperatePerson);
    CloudCallResult resetPassWD(const QString &astrName, const QString &astrPwd,
                                const QString &aastrCashierNo, const QString &astrCashierPwdOld,
                                const QString &astrCashierPwdNew, const QString &astrEnterpriseNo,
                                const QString &astrStoreCode);
    CloudCallResult alterSystemParameter(const QString &astrName, const QString &astrPwd,
                                         const QString &astrEnterpriseNo,
                                         const QString &GstrStoreCode, const QString &astrWmms);

    /** The names of the 34 member fields of OneVipMemberCardAdd, vipNo to remark. */
    static const QStringList &memberCardFields();

private:
    QNetworkAccessManager *managerForThisThread(std::unique_ptr<QNetworkAccessManager> &local);

    QString m_wsdlLocation;
    int m_connectTimeout;
    int m_receiveTimeout;
    std::unique_ptr<QNetworkAccessManager> m_manager;
    QThread *m_managerThread = nullptr;
    QString m_extraCaFile; // the CA file the manager's open connections were verified with
};

/** The SOAP 1.1 request body of one call (exposed for the tests and the cloud double). */
QByteArray soapRequestEnvelope(const QString &operation, const QStringList &parameterNames,
                               const QStringList &values);

/**
 * Reads a SOAP response body: the text of the first child of the response element, or the
 * faultstring of a SOAP fault. Returns a result with error None, SoapFault or BadReply.
 */
CloudCallResult parseSoapResponse(const QByteArray &body);
