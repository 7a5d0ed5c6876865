/*
 * Stands in for the cloud's takeout and self-service order services: it keeps shops, a queue of
 * order rows per kind and shop, and the status texts the till reports, all behind one mutex.
 * Orders enter through queue() or queueDescribed(), which turns a JSON description into the row
 * layout the till reads. A query returns the whole queue of its shop and an acknowledgment removes
 * the orders it names. A query alone removes nothing, so a till that never acknowledges gets the
 * same orders on every query.
 */
#include "cloudsimorders.h"

#include <platform/money/money.h>

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <optional>

namespace {

const QString kTakeout = QStringLiteral("transferInfoService");
const QString kSelf = QStringLiteral("selfTransferInfoService");

// data stays an empty array unless a query fills it.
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

// Numbers are written with up to 17 significant digits, so 1001 gives "1001"; anything neither
// text nor number gives an empty text, which matches no key.
QString valueText(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 17);
    return QString();
}

// A number of the description: a JSON number or a text holding one.
std::optional<Money> amountOf(const QJsonValue &v)
{
    // A missing key or any value neither number nor text gives nothing, which the caller refuses.
    if (v.isDouble())
        return Money::fromOutside(QString::number(v.toDouble(), 'g', 17));
    if (v.isString())
        return Money::fromOutside(v.toString());
    return std::nullopt;
}

// A text of the description; a number is taken as its text, anything else as missing.
QString textOf(const QJsonObject &o, const char *key, const QString &fallback = QString())
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return valueText(v);
    return fallback;
}

// kind picks the queue, shop the serial number the order is queued under, and order the row a
// query answers with.
struct Described
{
    CloudSimOrders::Kind kind;
    QString shop;
    QJsonArray order;
};

std::optional<Described> describedOrder(const QString &description, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(description.toUtf8(), &parseError);
    if (!document.isObject()) {
        *error = QStringLiteral("the order is not a JSON object (%1)")
                     .arg(parseError.error == QJsonParseError::NoError
                              ? QStringLiteral("not an object")
                              : parseError.errorString());
        return std::nullopt;
    }
    const QJsonObject o = document.object();
    const QString kind = textOf(o, "kind");
    const bool self = kind == QLatin1String("self-service");
    const bool reservation = kind == QLatin1String("reservation");
    if (!self && !reservation && kind != QLatin1String("takeout")) {
        *error = QStringLiteral("\"kind\" must be takeout, reservation or self-service");
        return std::nullopt;
    }
    // Takeout and reservation orders share the takeout fields and self-service orders take the
    // table fields instead, so freight or payment on a self-service order is refused as unknown.
    static const QStringList common {"kind",     "shop", "number", "lines",
                                     "customer", "time", "remark", "people"};
    static const QStringList takeoutOnly {"phone",   "address", "deliveryTime",
                                          "freight", "paid",    "payment"};
    static const QStringList selfOnly {"table", "tableName", "turn"};
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (!common.contains(it.key()) && !(self ? selfOnly : takeoutOnly).contains(it.key())) {
            *error = QStringLiteral("unknown field \"%1\" for a %2 order").arg(it.key(), kind);
            return std::nullopt;
        }
    }
    // The same pattern checks the order number and, for self-service only, the turn, which
    // defaults to 1.
    static const QRegularExpression key(QStringLiteral("^[A-Za-z0-9_.-]{1,64}$"));
    const QString number = textOf(o, "number");
    if (!key.match(number).hasMatch()) {
        *error = QStringLiteral("\"number\" must be 1 to 64 letters, digits, _ . or -");
        return std::nullopt;
    }
    const QString turn = textOf(o, "turn", QStringLiteral("1"));
    if (self && !key.match(turn).hasMatch()) {
        *error = QStringLiteral("\"turn\" must be 1 to 64 letters, digits, _ . or -");
        return std::nullopt;
    }
    // Only self-service needs a table, the desk's number as the till knows it.
    const QString table = textOf(o, "table");
    if (self && table.trimmed().isEmpty()) {
        *error = QStringLiteral("a self-service turn needs \"table\", the desk's number");
        return std::nullopt;
    }
    const QJsonValue linesValue = o.value(QLatin1String("lines"));
    if (!linesValue.isArray() || linesValue.toArray().isEmpty()) {
        *error = QStringLiteral("\"lines\" must be a list of at least one dish");
        return std::nullopt;
    }
    Money total;
    QJsonArray lines;
    int at = 0;
    for (const QJsonValue &value : linesValue.toArray()) {
        ++at;
        // toObject() of a non-object gives an empty object, so the isObject() check below still
        // refuses such a line.
        const QJsonObject l = value.toObject();
        const std::optional<Money> price = amountOf(l.value(QLatin1String("price")));
        const std::optional<Money> quantity = amountOf(l.value(QLatin1String("quantity")));
        if (!value.isObject() || textOf(l, "code").trimmed().isEmpty()
            || textOf(l, "name").trimmed().isEmpty()) {
            *error = QStringLiteral("line %1 needs \"code\" and \"name\"").arg(at);
            return std::nullopt;
        }
        if (!price || price->isNegative() || !quantity || !quantity->isPositive()
            || *quantity > Money::yuan(9999)) {
            *error = QStringLiteral("line %1 needs a \"price\" of 0 to 99999999.99 and a "
                                    "\"quantity\" above 0 up to 9999")
                         .arg(at);
            return std::nullopt;
        }
        // Each line adds price times quantity: price 12.50 and quantity 2 add 25.00; freight is
        // added after the loop, so with freight 3 the total is 28.00.
        total += price->times(quantity->toDouble());
        // Line row: code, name, price, class, quantity, the turn (0 for takeout and reservation),
        // unit with a default, remark.
        lines.append(QJsonArray {textOf(l, "code"), textOf(l, "name"), price->toString(),
                                 textOf(l, "class"), quantity->toString(),
                                 self ? turn : QStringLiteral("0"),
                                 textOf(l, "unit", QStringLiteral("份")), textOf(l, "remark")});
    }
    // A missing freight counts as zero; one that is neither number nor text, or is negative, is
    // refused.
    const std::optional<Money> freight = o.contains(QLatin1String("freight"))
        ? amountOf(o.value(QLatin1String("freight")))
        : std::optional<Money>(Money());
    if (!freight || freight->isNegative()) {
        *error = QStringLiteral("\"freight\" must be an amount of 0 to 99999999.99");
        return std::nullopt;
    }
    total += *freight;
    const QJsonValue paidValue = o.value(QLatin1String("paid"));
    if (!paidValue.isUndefined() && !paidValue.isBool()) {
        *error = QStringLiteral("\"paid\" must be true or false");
        return std::nullopt;
    }
    // people defaults to 2 for a reservation, 1 for self-service and 0 for takeout, and must parse
    // as a whole number from 0 to 999.
    const QString people = textOf(o, "people",
                                  reservation ? QStringLiteral("2")
                                      : self  ? QStringLiteral("1")
                                              : QStringLiteral("0"));
    bool peopleOk = false;
    const int peopleCount = people.toInt(&peopleOk);
    if (!peopleOk || peopleCount < 0 || peopleCount > 999) {
        *error = QStringLiteral("\"people\" must be a number of 0 to 999");
        return std::nullopt;
    }
    const QString now
        = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QString time = textOf(o, "time", now);
    const QString customer = textOf(o, "customer", QStringLiteral("网上顾客"));
    Described d;
    d.shop = textOf(o, "shop", QStringLiteral("WD0001"));
    if (self) {
        d.kind = CloudSimOrders::Kind::SelfService;
        // Self-service row of 15 values: the number at 1 and the turn at 10 are what
        // queuedSummary() and acknowledge() read, and the lines sit last at 14.
        d.order = {QString(), number, QString(),           customer,  total.toString(),
                   time,      time,   textOf(o, "remark"), table,     textOf(o, "tableName"),
                   turn,      people, QString(),           QString(), lines};
    } else {
        const bool paid = paidValue.toBool(false);
        d.kind = CloudSimOrders::Kind::Takeout;
        // Takeout row of 23 values with the number at 0 and the reservation flag at 17, the only
        // difference between a takeout and a reservation; paid sets the paid flag, the paid time
        // and a default payment text.
        d.order = {number,
                   QStringLiteral("1"),
                   customer,
                   textOf(o, "phone"),
                   time,
                   textOf(o, "deliveryTime", time),
                   textOf(o, "remark"),
                   QString(),
                   textOf(o, "address"),
                   QString(),
                   total.toString(),
                   freight->toString(),
                   QStringLiteral("0"),
                   QString(),
                   textOf(o, "payment", paid ? QStringLiteral("微信支付") : QString()),
                   paid ? QStringLiteral("1") : QStringLiteral("0"),
                   paid ? time : QString(),
                   reservation ? QStringLiteral("1") : QStringLiteral("0"),
                   people,
                   QStringLiteral("3"),
                   QString(),
                   QString(),
                   lines};
    }
    return d;
}

} // namespace

// Starts with the sample shop WD0001, so described orders have a shop to go to without addShop().
CloudSimOrders::CloudSimOrders()
{
    m_shops.append(
        {QStringLiteral("WD0001"), QStringLiteral("wangdian"), QStringLiteral("123456")});
}

bool CloudSimOrders::isOrderService(const QString &service)
{
    return service == kTakeout || service == kSelf;
}

// True only for the operations this double answers, each with exactly three parameters;
// updateStatus belongs to both services.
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
    // The row is queued as given, with no check of the shop or of its layout.
    m_queues[int(kind)][serialNumber].append(order);
}

bool CloudSimOrders::queueDescribed(const QString &description, QString *error)
{
    std::optional<Described> d;
    // Parsing runs before the lock is taken; a MoneyRangeError thrown while reading or totalling
    // amounts is answered as a total past any amount.
    try {
        d = describedOrder(description, error);
    } catch (const MoneyRangeError &) {
        *error = QStringLiteral("the order's total is past any amount");
        return false;
    }
    if (!d)
        return false;
    QMutexLocker lock(&m_mutex);
    // shopBySerial() reads m_shops without locking, so it is called only with the mutex held.
    if (!shopBySerial(d->shop)) {
        *error = QStringLiteral("no shop \"%1\" (the sample shop is WD0001)").arg(d->shop);
        return false;
    }
    m_queues[int(d->kind)][d->shop].append(d->order);
    return true;
}

QStringList CloudSimOrders::queuedSummary() const
{
    QMutexLocker lock(&m_mutex);
    QStringList lines;
    // One line per queued order, takeout queue first, e.g. "takeout WD0001 1001", "reservation
    // WD0001 1002" or "self-service WD0001 A7 turn 1".
    for (const Kind kind : {Kind::Takeout, Kind::SelfService}) {
        const auto &queues = m_queues[int(kind)];
        for (auto it = queues.cbegin(); it != queues.cend(); ++it) {
            for (const QJsonArray &order : it.value()) {
                lines << (kind == Kind::SelfService
                              ? QStringLiteral("self-service %1 %2 turn %3")
                                    .arg(it.key(), valueText(order.at(1)), valueText(order.at(10)))
                              : QStringLiteral("%1 %2 %3")
                                    .arg(valueText(order.at(17)) == QLatin1String("1")
                                             ? QStringLiteral("reservation")
                                             : QStringLiteral("takeout"),
                                         it.key(), valueText(order.at(0))));
            }
        }
    }
    return lines;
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
    // The returned pointer points into m_shops and is used only while the lock held around the
    // search is still held.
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
    // A query names the shop by serial number in the third parameter and checks name and password
    // against it, e.g. wangdian, 123456, WD0001 for the sample shop; the answer lists the shop's
    // whole queue.
    if (operation.startsWith(QLatin1String("query"))) {
        const Shop *shop = shopBySerial(values.value(2));
        if (!shop || shop->name != appName || shop->password != appPwd)
            return refusedAccount();
        QJsonArray data;
        for (const QJsonArray &order : m_queues[int(kind)].value(shop->serialNumber))
            data.append(order);
        return reply(QStringLiteral("0"), QStringLiteral("查询成功"), data);
    }
    // The other operations take the serial number, not the name, as the first parameter, then the
    // password.
    const Shop *shop = shopBySerial(appName);
    if (!shop || shop->password != appPwd)
        return refusedAccount();
    if (operation == QLatin1String("updateStatus")) {
        // The status text is only recorded for statusTexts(); no queued order changes.
        m_statusTexts[int(kind)].append(values.value(2));
        return reply(QStringLiteral("0"), QStringLiteral("修改成功"));
    }
    return acknowledge(kind, shop->serialNumber, values.value(2));
}

QString CloudSimOrders::acknowledge(Kind kind, const QString &serialNumber, const QString &text)
{
    // Takeout: [1001,1002]; self-service: [[1001,1],[1002,2]] (number and turn).
    QVector<QStringList> keys;
    // Takeout text must be one bracketed list split on commas; "1001,1002" without brackets is
    // refused.
    if (kind == Kind::Takeout) {
        QString inner = text.trimmed();
        if (!inner.startsWith(QLatin1Char('[')) || !inner.endsWith(QLatin1Char(']')))
            return reply(QStringLiteral("1"), QStringLiteral("订单号格式错误"));
        inner = inner.mid(1, inner.size() - 2);
        for (const QString &n : inner.split(QLatin1Char(','), Qt::SkipEmptyParts))
            keys.append({n.trimmed()});
    } else {
        // Self-service pairs are found by pattern wherever they sit, so a text with no pair is
        // answered as success and removes nothing.
        static const QRegularExpression pair(QStringLiteral("\\[([^\\[\\],]*),([^\\[\\],]*)\\]"));
        auto it = pair.globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            keys.append({m.captured(1).trimmed(), m.captured(2).trimmed()});
        }
    }
    // operator[] creates an empty queue for a shop that had none.
    QVector<QJsonArray> &queue = m_queues[int(kind)][serialNumber];
    const int numberAt = kind == Kind::Takeout ? 0 : 1;
    for (const QStringList &key : keys) {
        // Walks backward so remove(i) does not skip the next order; every queued order with that
        // number, and for self-service that turn, goes, and numbers not queued are ignored.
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
