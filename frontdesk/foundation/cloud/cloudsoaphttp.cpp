/*
 * Builds the SOAP POST request for a service address and turns a finished QNetworkReply into a
 * CloudCallResult; service supplies the texts of the error messages.
 */
#include "cloudsoaphttp.h"

#include "cloudaddress.h"

#include <QNetworkReply>
#include <QUrl>

std::optional<QNetworkRequest>
cloudSoapRequest(const QString &address, const CloudServiceTexts &service, CloudCallResult *refusal)
{
    const QUrl url(address);
    if (!url.isValid() || url.host().isEmpty()
        || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        *refusal = CloudCallResult::failure(
            CloudCallResult::Error::Setup,
            QStringLiteral("Invalid %1 service address \"%2\"").arg(service.kind, address));
        return std::nullopt;
    }
    const QString refused = cloudAddressRefusal(url);
    if (!refused.isEmpty()) {
        *refusal = CloudCallResult::failure(CloudCallResult::Error::Setup, refused);
        return std::nullopt;
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("text/xml; charset=utf-8"));
    request.setRawHeader("SOAPAction", "\"\"");
    // Redirects are not followed, so a redirect answer comes back with its own status and fails
    // the 200 check in cloudCallResultOf.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    return request;
}

CloudCallResult cloudCallResultOf(QNetworkReply &reply, const CloudServiceTexts &service)
{
    return cloudCallResultOf(reply, reply.readAll(), service);
}

CloudCallResult cloudCallResultOf(QNetworkReply &reply, const QByteArray &body,
                                  const CloudServiceTexts &service)
{
    CloudCallResult parsed = parseSoapResponse(body);
    // The body is parsed first because a SOAP fault comes with HTTP 500, which Qt also reports as
    // a network error; checking that error first would lose the fault's text.
    if (parsed.error == CloudCallResult::Error::SoapFault)
        return parsed;
    if (reply.error() != QNetworkReply::NoError)
        return CloudCallResult::failure(CloudCallResult::Error::Transport, reply.errorString());
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200)
        return CloudCallResult::failure(
            CloudCallResult::Error::Transport,
            QStringLiteral("%1返回错误 HTTP %2").arg(service.server).arg(status));
    return parsed;
}
