#pragma once

#include "transferInfoService.h"

#include <QNetworkRequest>
#include <QString>

#include <optional>

class QNetworkReply;

/**
 * The HTTP side of a SOAP call that the cloud client (blocking) and the order receiver's client
 * (asynchronous) share: the request to a service address and what a finished reply means.
 * service names the other side in the texts: "cloud"/"云端服务器", "order"/"订单服务".
 */
struct CloudServiceTexts
{
    QString kind; // in "Invalid <kind> service address"
    QString server; // in "<server>返回错误 HTTP <status>"
};

/**
 * The POST request for a SOAP call to address; nothing when no call may go there (not http or
 * https, no host, or plain http where it is not allowed), with the Setup failure in *refusal.
 */
std::optional<QNetworkRequest> cloudSoapRequest(const QString &address,
                                                const CloudServiceTexts &service,
                                                CloudCallResult *refusal);

/**
 * A finished reply as a call result: the SOAP fault when there is one (it comes with HTTP 500
 * and says more than the status line), else the transport error, an HTTP status other than
 * 200, or the parsed answer. Time-outs and replies aborted as too large are the caller's.
 */
CloudCallResult cloudCallResultOf(QNetworkReply &reply, const CloudServiceTexts &service);
/** The same for a reply whose body the caller read as it came. */
CloudCallResult cloudCallResultOf(QNetworkReply &reply, const QByteArray &body,
                                  const CloudServiceTexts &service);
