/*
 * Sends SOAP calls to the platform's order services without blocking and hands each outcome to a
 * callback. call() builds the request for the configured location and posts an envelope of three
 * parameters; the third parameter's element name depends on the operation. It then arms a
 * single-shot timer that the reply owns. The timer and a size guard share one error slot with the
 * finished handler, so an abort they cause is reported as a timeout or an oversize reply rather
 * than as a plain network failure. The time-out comes from till settings and is 30000 ms when that
 * value is missing or not positive.
 */
#include "orderservices.h"

#include <common/tillsettings.h>
#include <common/untPublicConst.h>
#include <frontdesk/foundation/cloud/cloudsoaphttp.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

namespace OrderServices {

const QString takeoutService = QStringLiteral("transferInfoService");
const QString selfService = QStringLiteral("selfTransferInfoService");

QString location(const QString &service)
{
    // The base comes from till settings and defaults to the cloud's base. Base, service and
    // "?wsdl" are joined with no separator added in between.
    return TillSettings::value(QStringLiteral("OnlineOrders/ServicesBaseUrl"),
                               GstrServicesBaseUrl())
        + service + QStringLiteral("?wsdl");
}

} // namespace OrderServices

namespace {

// Every operation whose name starts with "query" gets storeCode, updateTakeOutOrderTakeData gets
// orderNums, and any other operation gets order.
QString thirdParameter(const QString &operation)
{
    if (operation.startsWith(QLatin1String("query")))
        return QStringLiteral("storeCode");
    if (operation == QLatin1String("updateTakeOutOrderTakeData"))
        return QStringLiteral("orderNums");
    return QStringLiteral("order");
}

const CloudServiceTexts orderTexts {QStringLiteral("order"), QStringLiteral("订单服务")};

} // namespace

OrderServiceClient::OrderServiceClient(QObject *parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this))
    , m_timeout(
          TillSettings::value(QStringLiteral("OnlineOrders/TimeoutMs"), QStringLiteral("30000"))
              .toInt())
{
    // A missing or non-numeric setting makes toInt() return 0. A negative value is just as
    // unusable, so both fall back to 30 s.
    if (m_timeout <= 0)
        m_timeout = 30000;
}

void OrderServiceClient::call(const QString &service, const QString &operation,
                              const QString &appName, const QString &appPwd, const QString &third,
                              const Done &done)
{
    // When cloudSoapRequest refuses the location, it fills this result and done runs at once,
    // before call() returns, with nothing sent.
    CloudCallResult refusal;
    const std::optional<QNetworkRequest> request
        = cloudSoapRequest(OrderServices::location(service), orderTexts, &refusal);
    if (!request) {
        done(refusal);
        return;
    }
    QNetworkReply *reply
        = m_manager->post(*request,
                          soapRequestEnvelope(operation,
                                              {QStringLiteral("appName"), QStringLiteral("appPwd"),
                                               thirdParameter(operation)},
                                              {appName, appPwd, third}));
    // The timer is a child of the reply, so it is deleted with the reply and cannot fire after the
    // reply is gone.
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    // The timer lambda always sets Timeout. The size guard only sets BadReply while the slot is
    // still None, so the first abort's reason is the one kept.
    auto why = std::make_shared<CloudCallResult::Error>(CloudCallResult::Error::None);
    connect(timer, &QTimer::timeout, reply, [reply, why] {
        *why = CloudCallResult::Error::Timeout;
        reply->abort();
    });
    // downloadProgress can fire many times. The abort happens once, at the first report past
    // maxReplyBytes (32 MiB).
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, why](qint64 received, qint64) {
        if (received > maxReplyBytes && *why == CloudCallResult::Error::None) {
            *why = CloudCallResult::Error::BadReply;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [reply, why, done] {
        // The reply is emitting finished at this point, so it is deleted later and not right away.
        reply->deleteLater();
        if (*why == CloudCallResult::Error::Timeout) {
            done(CloudCallResult::failure(*why, QStringLiteral("订单服务响应超时")));
            return;
        }
        if (*why == CloudCallResult::Error::BadReply) {
            done(CloudCallResult::failure(*why, QStringLiteral("订单服务返回的数据过大")));
            return;
        }
        done(cloudCallResultOf(*reply, orderTexts));
    });
    // The timer starts only after every handler is connected. It is single-shot and progress never
    // restarts it, so it bounds the whole exchange.
    timer->start(m_timeout);
}
