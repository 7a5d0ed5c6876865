#pragma once

#include <frontdesk/foundation/cloud/transferInfoService.h> // CloudCallResult

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QNetworkAccessManager;

/** The platform's two online-order services and their operations, as the receiver calls them. */
namespace OrderServices {

extern const QString takeoutService; // "transferInfoService"
extern const QString selfService; // "selfTransferInfoService"

/** till.conf OnlineOrders/ServicesBaseUrl (default: the cloud's base) + service + "?wsdl". */
QString location(const QString &service);

} // namespace OrderServices

/**
 * Calls the order services without blocking: the request goes out, the answer comes back to
 * done() on this thread. A call that gets no complete answer within the time-out is aborted
 * and ends as Timeout; a reply larger than maxReplyBytes is aborted as well. https is verified
 * against the system's certificates; plain http goes to this machine only unless till.conf
 * allows it (as for the cloud).
 */
class OrderServiceClient : public QObject
{
    Q_OBJECT
public:
    using Done = std::function<void(const CloudCallResult &)>;

    explicit OrderServiceClient(QObject *parent = nullptr);

    /** Default: till.conf OnlineOrders/TimeoutMs, 30000. */
    void setTimeout(int milliseconds) { m_timeout = milliseconds; }
    static constexpr qint64 maxReplyBytes = 32 * 1024 * 1024;

    /** Calls operation(appName, appPwd, third) on the service; the third parameter's element
     *  name is the operation's own (storeCode, orderNums, order). */
    void call(const QString &service, const QString &operation, const QString &appName,
              const QString &appPwd, const QString &third, const Done &done);

private:
    QNetworkAccessManager *m_manager;
    int m_timeout;
};
