#pragma once

#include <QHash>
#include <QJsonArray>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVector>

/**
 * The platform's two online-order services in the cloud double: "transferInfoService"
 * (takeout and reservation orders) and "selfTransferInfoService" (self-service turns). Each
 * shop has a queue per kind; a query answers every order still queued, an acknowledgement
 * removes the orders it names, so an unacknowledged order comes back at every query.
 * updateStatus keeps the texts it got. The queries check the shop's name and password with
 * its number as store code; the acknowledgements and updateStatus take the number as name.
 *
 * Thread-safe: the server's thread answers, a test fills the queues and reads what came.
 */
class CloudSimOrders
{
public:
    enum class Kind { Takeout, SelfService };

    struct Shop
    {
        QString serialNumber;
        QString name;
        QString password;
    };

    /** The sample shop: number "WD0001", name "wangdian", password "123456". */
    CloudSimOrders();

    static bool isOrderService(const QString &service);
    /** Whether the service has the operation with that many parameters. */
    static bool answers(const QString &service, const QString &operation, int parameterCount);

    void addShop(const Shop &shop);
    /** Queues an order (its values by position) for the shop of that number. */
    void queue(Kind kind, const QString &serialNumber, const QJsonArray &order);
    /**
     * Queues an order described for a person (the command line's --order, the control request
     * "order"): a JSON object with "kind" ("takeout", "reservation" or "self-service"),
     * "number" and "lines" (objects with "code", "name", "price", "quantity" and optionally
     * "unit", "class", "remark"), and optionally "shop" (default WD0001), "customer", "phone",
     * "address", "time", "deliveryTime", "remark", "freight", "paid" (true or false),
     * "payment" and "people"; a self-service turn takes "table" (the desk's number, required),
     * "tableName" and "turn" (default 1). The double fills the other positions and the total.
     * A description it cannot use queues nothing: false, with the reason in error.
     */
    bool queueDescribed(const QString &description, QString *error);
    /** The orders queued for every shop, one line each: kind, shop, number (and turn). */
    QStringList queuedSummary() const;
    /** The orders still queued for the shop. */
    QVector<QJsonArray> queued(Kind kind, const QString &serialNumber) const;
    /** The state texts updateStatus took, oldest first, per kind. */
    QStringList statusTexts(Kind kind) const;

    /** The JSON reply of an operation of an order service. */
    QString answer(const QString &service, const QString &operation, const QStringList &values);

private:
    const Shop *shopBySerial(const QString &serialNumber) const;
    QString acknowledge(Kind kind, const QString &serialNumber, const QString &text);

    mutable QMutex m_mutex;
    QVector<Shop> m_shops;
    QHash<QString, QVector<QJsonArray>> m_queues[2];
    QStringList m_statusTexts[2];
};
