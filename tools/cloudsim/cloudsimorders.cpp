#include "cloudsimorders.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

const QString kTakeout = QStringLiteral("transferInfoService");
const QString kSelf = QStringLiteral("selfTransferInfoService");

QString reply(const QString &result, const QString &message, const QJsonArray &data = {})
{
    const QJsonObject o {{QStringLiteral("message"), message},
                         {QStringLiteral("result"), result},
                         {QStringLiteral("data"), data}};
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

QString refusedAccount()
{
    return reply(QStringLiteral("1"), QStringLiteral("账号或密码错误"));
}

QString valueText(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 17);
    return QString();
}

} // namespace

CloudSimOrders::CloudSimOrders()
{
    m_shops.append({QStringLiteral("WD0001"), QStringLiteral("网店"), QStringLiteral("123456")});
}

bool CloudSimOrders::isOrderService(const QString &service)
{
    return service == kTakeout || service == kSelf;
}

bool CloudSimOrders::answers(const QString &service, const QString &operation, int parameterCount)
{
    static const QStringList takeout {QStringLiteral("updateStatus"),
                                      QStringLiteral("queryTakeOutOrderByStoreCode"),
                                      QStringLiteral("updateTakeOutOrderTakeData")};
    static const QStringList self {QStringLiteral("updateOrderTakeData"),
                                   QStringLiteral("queryOrderByStoreCode"),
                                   QStringLiteral("updateStatus")};
    if (parameterCount != 3)
        return false;
    return (service == kTakeout && takeout.contains(operation))
        || (service == kSelf && self.contains(operation));
}

void CloudSimOrders::addShop(const Shop &shop)
{
    QMutexLocker lock(&m_mutex);
    m_shops.append(shop);
}

void CloudSimOrders::queue(Kind kind, const QString &serialNumber, const QJsonArray &order)
{
    QMutexLocker lock(&m_mutex);
    m_queues[int(kind)][serialNumber].append(order);
}

QVector<QJsonArray> CloudSimOrders::queued(Kind kind, const QString &serialNumber) const
{
    QMutexLocker lock(&m_mutex);
    return m_queues[int(kind)].value(serialNumber);
}

QStringList CloudSimOrders::statusTexts(Kind kind) const
{
    QMutexLocker lock(&m_mutex);
    return m_statusTexts[int(kind)];
}

const CloudSimOrders::Shop *CloudSimOrders::shopBySerial(const QString &serialNumber) const
{
    for (const Shop &shop : m_shops) {
        if (shop.serialNumber == serialNumber)
            return &shop;
    }
    return nullptr;
}

QString CloudSimOrders::answer(const QString &service, const QString &operation,
                               const QStringList &values)
{
    QMutexLocker lock(&m_mutex);
    const Kind kind = service == kSelf ? Kind::SelfService : Kind::Takeout;
    const QString appName = values.value(0);
    const QString appPwd = values.value(1);
    if (operation.startsWith(QLatin1String("query"))) {
        const Shop *shop = shopBySerial(values.value(2));
        if (!shop || shop->name != appName || shop->password != appPwd)
            return refusedAccount();
        QJsonArray data;
        for (const QJsonArray &order : m_queues[int(kind)].value(shop->serialNumber))
            data.append(order);
        return reply(QStringLiteral("0"), QStringLiteral("查询成功"), data);
    }
    const Shop *shop = shopBySerial(appName);
    if (!shop || shop->password != appPwd)
        return refusedAccount();
    if (operation == QLatin1String("updateStatus")) {
        m_statusTexts[int(kind)].append(values.value(2));
        return reply(QStringLiteral("0"), QStringLiteral("修改成功"));
    }
    return acknowledge(kind, shop->serialNumber, values.value(2));
}

QString CloudSimOrders::acknowledge(Kind kind, const QString &serialNumber, const QString &text)
{
    // Takeout: [1001,1002]; self-service: [[1001,1],[1002,2]] (number and turn).
    QVector<QStringList> keys;
    if (kind == Kind::Takeout) {
        QString inner = text.trimmed();
        if (!inner.startsWith(QLatin1Char('[')) || !inner.endsWith(QLatin1Char(']')))
            return reply(QStringLiteral("1"), QStringLiteral("订单号格式错误"));
        inner = inner.mid(1, inner.size() - 2);
        for (const QString &n : inner.split(QLatin1Char(','), Qt::SkipEmptyParts))
            keys.append({n.trimmed()});
    } else {
        static const QRegularExpression pair(QStringLiteral("\\[([^\\[\\],]*),([^\\[\\],]*)\\]"));
        auto it = pair.globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            keys.append({m.captured(1).trimmed(), m.captured(2).trimmed()});
        }
    }
    QVector<QJsonArray> &queue = m_queues[int(kind)][serialNumber];
    const int numberAt = kind == Kind::Takeout ? 0 : 1;
    for (const QStringList &key : keys) {
        for (int i = queue.size() - 1; i >= 0; --i) {
            const QJsonArray &order = queue.at(i);
            if (valueText(order.at(numberAt)) != key.value(0))
                continue;
            if (kind == Kind::SelfService && valueText(order.at(10)) != key.value(1))
                continue;
            queue.remove(i);
        }
    }
    return reply(QStringLiteral("0"), QStringLiteral("处理成功"));
}
