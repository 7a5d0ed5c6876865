#include "orderintake.h"

#include <common/tillschema.h>
#include <frontdesk/foundation/cloud/cloudjson.h>
#include <platform/db/dbtransaction.h>
#include <platform/db/storageerror.h>
#include <platform/money/money.h>
#include <platform/text/controlcharacters.h>

#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>
#include <vector>

namespace OrderIntake {

namespace {

struct Layout
{
    QString records;
    QString lines;
    int numberAt; // position of the order number in the order
    int linesAt; // position of the line array
    int minimumSize; // positions read before the lines
};

const Layout &layoutOf(Kind kind)
{
    static const Layout takeout {QStringLiteral("t_wm_order_records"),
                                 QStringLiteral("t_wm_order_info"), 0, 22, 22};
    static const Layout self {QStringLiteral("t_zz_order_records"),
                              QStringLiteral("t_zz_order_info"), 1, 14, 14};
    return kind == Kind::Takeout ? takeout : self;
}

/** Why an order cannot be stored; thrown inside the reading of one order only. */
struct Malformed
{
    QString reason;
};

class OrderReader
{
public:
    explicit OrderReader(const QJsonArray &values)
        : m_values(values)
    { }

    /** A text; a JSON null is an empty text. */
    QString text(int i) const
    {
        const QJsonValue v = m_values.at(i);
        if (v.isNull() || v.isUndefined())
            return QStringLiteral(""); // stored as an empty text, never NULL
        if (v.isArray() || v.isObject())
            throw Malformed {QStringLiteral("第%1项不是文本").arg(i)};
        return withoutControlCharacters(cloudJsonText(v));
    }
    /** An amount of the order; empty counts as 0. */
    Money amount(int i) const
    {
        const QString t = text(i).trimmed();
        if (t.isEmpty() || t == QLatin1String("null"))
            return Money();
        const std::optional<Money> m = Money::fromOutside(t);
        if (!m)
            throw Malformed {QStringLiteral("第%1项\"%2\"不是有效金额").arg(i).arg(t)};
        return *m;
    }
    /** A price that must be given. */
    Money price(int i) const
    {
        const QString t = text(i).trimmed();
        const std::optional<Money> m = Money::fromOutside(t);
        if (!m)
            throw Malformed {QStringLiteral("单价\"%1\"不是有效金额").arg(t)};
        return *m;
    }
    double quantity(int i) const
    {
        const QString t = text(i).trimmed();
        bool ok = false;
        const double q = t.toDouble(&ok);
        if (!ok || !std::isfinite(q) || q < 0 || q > 1e9)
            throw Malformed {QStringLiteral("数量\"%1\"无效").arg(t)};
        return q;
    }
    /** A count; empty or "null" counts as 0. */
    int count(int i) const
    {
        const QString t = text(i).trimmed();
        if (t.isEmpty() || t == QLatin1String("null"))
            return 0;
        bool ok = false;
        const double n = t.toDouble(&ok);
        if (!ok || !std::isfinite(n) || n < 0 || n > 1e6)
            throw Malformed {QStringLiteral("人数\"%1\"无效").arg(t)};
        return int(n);
    }

private:
    QJsonArray m_values;
};

QString coded(const QString &code, std::initializer_list<std::pair<const char *, const char *>> map)
{
    for (const auto &[from, to] : map) {
        if (code == QLatin1String(from))
            return QString::fromUtf8(to);
    }
    return code; // a code the platform added since: kept as it came
}

QString paidText(QString code)
{
    code = code.trimmed();
    if (code.isEmpty() || code == QLatin1String("null"))
        code = QStringLiteral("0");
    return code == QLatin1String("1") ? QStringLiteral("已支付") : QStringLiteral("未支付");
}

struct ReadOrder
{
    int position = 0; // in the reply's "data"
    QString number;
    QString turn; // self-service only
    bool hasLines = false;
    QVariantList record;
    QVector<QVariantList> lines;
};

QVariantList lineValues(Kind kind, const QString &number, const QString &turn,
                        const QJsonValue &value)
{
    if (!value.isArray())
        throw Malformed {QStringLiteral("菜品行不是数组")};
    const QJsonArray line = value.toArray();
    if (line.size() < 8)
        throw Malformed {QStringLiteral("菜品行只有%1项").arg(line.size())};
    const OrderReader l(line);
    // The till finds a turn's lines, and this receiver finds them stored, by the turn they
    // carry: lines of another turn would be stored again at every resend.
    if (kind == Kind::SelfService && l.text(5).trimmed() != turn)
        throw Malformed {QStringLiteral("菜品行的点餐次数\"%1\"与订单的\"%2\"不符")
                             .arg(l.text(5).trimmed(), turn)};
    const Money price = l.price(2);
    const double quantity = l.quantity(4);
    std::optional<Money> cost;
    try {
        cost = price.times(quantity);
    } catch (const MoneyRangeError &) { }
    if (!cost || cost->abs() > Money::outsideLimit())
        throw Malformed {
            QStringLiteral("金额%1×%2超出范围").arg(price.toString(), l.text(4).trimmed())};
    return {number,
            l.text(0),
            l.text(1),
            l.text(6),
            price.toVariant(),
            quantity,
            cost->toVariant(),
            kind == Kind::Takeout ? QStringLiteral("0") : turn,
            l.text(3),
            l.text(7)};
}

ReadOrder readOrder(Kind kind, const QJsonValue &value, const QString &shopSerial,
                    const QString &receivedTime)
{
    const Layout &layout = layoutOf(kind);
    if (!value.isArray())
        throw Malformed {QStringLiteral("订单不是数组")};
    const QJsonArray values = value.toArray();
    if (values.size() < layout.minimumSize)
        throw Malformed {QStringLiteral("订单只有%1项").arg(values.size())};
    const OrderReader o(values);
    ReadOrder order;
    order.number = o.text(layout.numberAt).trimmed();
    if (!isListableKey(order.number))
        throw Malformed {QStringLiteral("订单号\"%1\"无效").arg(order.number)};
    const QString empty = QStringLiteral("");
    if (kind == Kind::Takeout) {
        order.record
            = {QVariant(), order.number,
               coded(o.text(1), {{"1", "客户已确认"}, {"2", "商家已确认"}, {"4", "商家已处理"}})};
        for (int i = 2; i <= 9; ++i)
            order.record << o.text(i);
        for (int i = 10; i <= 12; ++i)
            order.record << o.amount(i).toVariant();
        order.record << o.text(13);
        for (int i = 0; i < 6; ++i)
            order.record << empty;
        order.record << o.text(14) << paidText(o.text(15)) << o.text(16) << QStringLiteral("0")
                     << coded(o.text(17), {{"0", "外卖"}, {"1", "预订"}}) << o.count(18)
                     << coded(o.text(19),
                              {{"1", "安卓APP"}, {"2", "网站"}, {"3", "微信"}, {"4", "苹果APP"}})
                     << o.text(20) << o.text(21) << receivedTime;
    } else {
        order.turn = o.text(10).trimmed();
        if (!isListableKey(order.turn))
            throw Malformed {
                QStringLiteral("订单%1的点餐次数\"%2\"无效").arg(order.number, order.turn)};
        order.record = {QVariant(),
                        order.number,
                        QStringLiteral("接单"),
                        o.text(3),
                        o.amount(4).toVariant(),
                        o.text(5),
                        shopSerial,
                        o.text(6),
                        o.text(7),
                        empty,
                        o.text(8),
                        o.text(9),
                        QStringLiteral("1"),
                        order.turn,
                        o.count(11),
                        QStringLiteral("自助点餐"),
                        QStringLiteral("0"),
                        o.text(13)};
        // customerPhone to payments are not the receiver's
        for (int i = 0; i < 5; ++i)
            order.record << QVariant();
        order.record << receivedTime;
    }
    const QJsonValue lines = values.at(layout.linesAt);
    order.hasLines = lines.isArray();
    if (order.hasLines) {
        for (const QJsonValue &line : lines.toArray())
            order.lines << lineValues(kind, order.number, order.turn, line);
    }
    return order;
}

QStringList lineColumns(const QString &table)
{
    QStringList columns = TillTable(table)->columnNames();
    columns.removeFirst(); // the counter
    return columns;
}

QString keyMatch(Kind kind)
{
    return kind == Kind::Takeout ? QStringLiteral("orderNum=?")
                                 : QStringLiteral("orderNum=? and orderType=?");
}

QVariantList keyValues(Kind kind, const ReadOrder &order)
{
    return kind == Kind::Takeout ? QVariantList {order.number}
                                 : QVariantList {order.number, order.turn};
}

enum class Stored { Now, Before, LinesNow };

/** The statements of one kind's orders, written once. */
struct Statements
{
    QString insertRecord;
    QString holdRecord;
    QString countLines;
    QStringList lineColumns;
};

const Statements &statementsOf(Kind kind, int recordSize)
{
    auto make = [](Kind k, int size) {
        const Layout &layout = layoutOf(k);
        const QStringList recordColumns = lineColumns(layout.records).mid(0, size - 1);
        QStringList marks;
        for (int i = 0; i < recordColumns.size(); ++i)
            marks << QStringLiteral("?");
        return Statements {
            QStringLiteral("insert into %1 (%2) values (%3) on conflict do nothing")
                .arg(layout.records, recordColumns.join(QLatin1Char(',')),
                     marks.join(QLatin1Char(','))),
            QStringLiteral("update %1 set orderNum=orderNum where %2")
                .arg(layout.records, keyMatch(k)),
            QStringLiteral("select count(*) from %1 where %2").arg(layout.lines, keyMatch(k)),
            lineColumns(QStringLiteral("t_wm_order_info"))};
    };
    // Every order of a kind has a record of the same size.
    if (kind == Kind::Takeout) {
        static const Statements takeout = make(Kind::Takeout, recordSize);
        return takeout;
    }
    static const Statements self = make(Kind::SelfService, recordSize);
    return self;
}

/**
 * Stores what the database lacks of the order, in the caller's transaction: its record when
 * absent, its lines when the record has none yet. The record goes in only if absent under its
 * unique key, so any number of receivers on one database store it once; a receiver that finds
 * it stored holds the record's row while it looks for the lines, so only one of them adds
 * them.
 */
Stored storeOrder(Database &db, Kind kind, const ReadOrder &order)
{
    const Layout &layout = layoutOf(kind);
    const Statements &sql = statementsOf(kind, order.record.size());
    const int inserted = db.exec(sql.insertRecord, order.record.mid(1));
    if (inserted == 1) {
        db.insertRows(layout.lines, sql.lineColumns, order.lines);
        return Stored::Now;
    }
    const QVariantList key = keyValues(kind, order);
    if (db.exec(sql.holdRecord, key) != 1)
        throw StorageError(QStringLiteral("订单%1既未保存也未找到").arg(order.number));
    Stored stored = Stored::Before;
    if (!order.lines.isEmpty() && db.scalar(sql.countLines, key).toLongLong() == 0) {
        db.insertRows(layout.lines, sql.lineColumns, order.lines);
        stored = Stored::LinesNow;
    }
    return stored;
}

} // namespace

bool isListableKey(const QString &text)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_.-]{1,64}$"));
    return plain.match(text).hasMatch();
}

Outcome store(Database db, Kind kind, const QString &reply, const QString &shopSerial,
              const QString &receivedTime)
{
    Outcome outcome;
    const CloudReply read = readCloudReply(reply);
    if (!read.readable) {
        outcome.message = QStringLiteral("返回数据不是有效的JSON");
        return outcome;
    }
    outcome.message = read.message;
    if (!read.succeeded()) {
        if (!read.hasResult)
            outcome.message = QStringLiteral("返回数据没有处理结果");
        return outcome;
    }
    if (read.hasData && !read.data.isArray() && !read.data.isNull()) {
        outcome.message = QStringLiteral("返回的订单数据不是数组");
        return outcome;
    }
    outcome.accepted = true;
    const QJsonArray orders = read.rows();
    outcome.received = orders.size();

    std::vector<ReadOrder> readOrders;
    for (int i = 0; i < orders.size(); ++i) {
        try {
            readOrders.push_back(readOrder(kind, orders.at(i), shopSerial, receivedTime));
            readOrders.back().position = i;
        } catch (const Malformed &m) {
            outcome.skipped
                << QStringLiteral("第%1条订单数据有误(%2),未保存!").arg(i + 1).arg(m.reason);
        }
    }
    // Stored in one order whatever the reply's: receivers storing the same orders then wait
    // for each other's row locks in turn and never hold one the other waits for.
    std::vector<const ReadOrder *> byKey;
    for (const ReadOrder &order : readOrders)
        byKey.push_back(&order);
    std::sort(byKey.begin(), byKey.end(), [](const ReadOrder *a, const ReadOrder *b) {
        return std::tie(a->number, a->turn) < std::tie(b->number, b->turn);
    });

    // One commit for the poll: a database failure stores none of it and acknowledges nothing,
    // so the platform sends the same orders again. An order the database refuses goes back to
    // its savepoint alone and is left unacknowledged; the others are kept. A savepoint per order
    // costs as much as the order itself, so the poll first goes in whole under one, and only a
    // poll with a refused order is stored again order by order.
    QSet<int> storedPositions;
    DbTransaction poll(db);
    auto storeAll = [&](bool eachAlone) {
        outcome.stored = outcome.completed = outcome.alreadyStored = 0;
        storedPositions.clear();
        for (const ReadOrder *order : byKey) {
            Stored stored = Stored::Before;
            if (!eachAlone) {
                stored = storeOrder(db, kind, *order);
            } else {
                db.exec(QStringLiteral("savepoint order_intake"));
                try {
                    stored = storeOrder(db, kind, *order);
                } catch (const StorageError &e) {
                    db.exec(QStringLiteral("rollback to savepoint order_intake"));
                    db.exec(QStringLiteral("release savepoint order_intake"));
                    outcome.skipped << QStringLiteral("第%1条订单%2保存失败(%3),未保存!")
                                           .arg(order->position + 1)
                                           .arg(order->number, e.message().simplified());
                    continue;
                }
                db.exec(QStringLiteral("release savepoint order_intake"));
            }
            switch (stored) {
            case Stored::Now:
                ++outcome.stored;
                break;
            case Stored::LinesNow:
                ++outcome.completed;
                break;
            case Stored::Before:
                ++outcome.alreadyStored;
                break;
            }
            storedPositions.insert(order->position);
        }
    };
    db.exec(QStringLiteral("savepoint order_intake_poll"));
    try {
        storeAll(false);
        db.exec(QStringLiteral("release savepoint order_intake_poll"));
    } catch (const StorageError &) {
        db.exec(QStringLiteral("rollback to savepoint order_intake_poll"));
        db.exec(QStringLiteral("release savepoint order_intake_poll"));
        storeAll(true);
    }
    poll.commit();

    // Acknowledged in the reply's order.
    QStringList acknowledged;
    QSet<QString> listed;
    for (const ReadOrder &order : readOrders) {
        if (!order.hasLines || !storedPositions.contains(order.position))
            continue;
        const QString entry = kind == Kind::Takeout
            ? order.number
            : QLatin1Char('[') + order.number + QLatin1Char(',') + order.turn + QLatin1Char(']');
        if (!listed.contains(entry)) {
            listed.insert(entry);
            acknowledged << entry;
        }
    }
    outcome.acknowledgement
        = QLatin1Char('[') + acknowledged.join(QLatin1Char(',')) + QLatin1Char(']');
    return outcome;
}

} // namespace OrderIntake
