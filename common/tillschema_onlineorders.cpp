#include "tillschema.h"
#include "tillschema_p.h"

#include <platform/db/database.h>

#include <QHash>

namespace TillSchemaParts {

namespace {

// One row per order line of either kind, appended by position by the order receiver.
TableDef orderLines(const char *table)
{
    return {QString::fromLatin1(table),
            {key("id"), text("orderNum"), text("materialCode"), text("materialName"),
             text("materialUnit"), money("materialPrice"), real("materialNum"),
             money("materialCost"), text("orderType"), text("materialClass"), text("remark")},
            {on({"orderNum", "orderType"})}};
}

/**
 * An older database may hold an order twice (two receivers stored it at once), each copy with
 * its lines. Keeps the first record of each order and, of each of its lines, as many as one
 * copy of the order had.
 */
void keepOneOfEachOrder(Database &db, const QString &records, const QString &lines,
                        const QStringList &key)
{
    const QString keyList = key.join(QLatin1Char(','));
    QString match;
    for (const QString &column : key)
        match += (match.isEmpty() ? QString() : QStringLiteral(" and ")) + column
            + QStringLiteral("=?");
    struct Copies
    {
        QVariantList key;
        qint64 kept;
        int copies;
    };
    QVector<Copies> orders;
    DbRows twice = db.rows(QStringLiteral("select %1, min(id), count(*) from %2 group by %1 "
                                          "having count(*)>1")
                               .arg(keyList, records));
    while (twice.next()) {
        Copies c;
        for (int i = 0; i < key.size(); ++i)
            c.key << twice.value(i);
        c.kept = twice.value(key.size()).toLongLong();
        c.copies = twice.value(key.size() + 1).toInt();
        orders << c;
    }
    if (orders.isEmpty() || !db.tableExists(lines))
        return;
    QStringList lineColumns = TillTable(lines)->columnNames();
    lineColumns.removeFirst();
    for (const Copies &c : orders) {
        db.exec(QStringLiteral("delete from %1 where %2 and id<>?").arg(records, match),
                QVariantList(c.key) << c.kept);
        // Lines that are the same in every column are copies of one line; a copy of the order
        // stored without lines leaves fewer, so each keeps its share rounded up.
        QHash<QString, QVector<qint64>> same;
        QStringList order;
        DbRows rows = db.rows(QStringLiteral("select id, %1 from %2 where %3 order by id")
                                  .arg(lineColumns.join(QLatin1Char(',')), lines, match),
                              c.key);
        while (rows.next()) {
            QStringList values;
            for (int i = 1; i <= lineColumns.size(); ++i)
                values << rows.value(i).toString();
            const QString content = values.join(QChar(0x1f));
            if (!same.contains(content))
                order << content;
            same[content] << rows.value(0).toLongLong();
        }
        for (const QString &content : order) {
            const QVector<qint64> &ids = same[content];
            const int keep = (ids.size() + c.copies - 1) / c.copies;
            for (int i = keep; i < ids.size(); ++i)
                db.exec(QStringLiteral("delete from %1 where id=?").arg(lines), {ids.at(i)});
        }
    }
}

} // namespace

// The online orders: the order receiver appends them by position, so the column order up to
// receivedTime is a contract with it; the till lists, converts and rejects them.
void appendOnlineOrderTables(QVector<TableDef> &tables)
{
    // One row per till ("qt" + machine number): Remarks holds when its cashier last looked at
    // the online orders. Appended by position; the third column is never read.
    tables.append({QStringLiteral("zw"),
                   {key("zj"), text("SerialNumber"), text("Names"), text("Remarks")},
                   {on({"SerialNumber"})}});

    // receivedTime is the receiver's clock at storing (it runs beside the database): the
    // reminder counts by it, as the platform's orderTime may lie before the last look.
    tables.append({QStringLiteral("t_wm_order_records"),
                   {key("id"),
                    text("orderNum"),
                    text("status"),
                    text("customerName"),
                    text("customerPhone"),
                    text("orderTime"),
                    text("deliveryTime"),
                    text("remark"),
                    text("captcha"),
                    text("deliveryAddress"),
                    text("requirements"),
                    money("totalPrice"),
                    money("freight"),
                    money("boxFee"),
                    text("invoice"),
                    text("extra1"),
                    text("extra2"),
                    text("extra3"),
                    text("extra4"),
                    text("extra5"),
                    text("extra6"),
                    text("payment"),
                    text("payOff"),
                    text("payTime"),
                    text("printFlag"),
                    text("orderType"),
                    integer("peopleNum"),
                    text("orderSource"),
                    text("customerId"),
                    text("platformNote"),
                    text("receivedTime")},
                   {on({"orderTime"}), on({"receivedTime"}), on({"orderType", "status"})}});
    // One record per order, however many receivers store it.
    tables.last().uniqueIndexes = {on({"orderNum"})};
    tables.last().keepOneUnderUniqueKeys = [](Database &db) {
        keepOneOfEachOrder(db, QStringLiteral("t_wm_order_records"),
                           QStringLiteral("t_wm_order_info"), on({"orderNum"}));
    };
    tables.append(orderLines("t_wm_order_info"));

    tables.append(
        {QStringLiteral("t_zz_order_records"),
         {key("id"),           text("orderNum"),   text("status"),        text("loginName"),
          money("totalPrice"), text("orderTime"),  text("storeCode"),     text("auditTime"),
          text("remark"),      text("extra1"),     text("tableNumber"),   text("tableName"),
          text("printFlag"),   text("orderType"),  integer("peopleNum"),  text("orderSource"),
          text("handled"),     text("customerId"), text("customerPhone"), text("transactionNumber"),
          text("payTime"),     text("whetherPay"), text("payments"),      text("receivedTime")},
         {on({"orderTime"}), on({"receivedTime"}), on({"status"})}});
    // One record per self-service turn (orderType holds the turn).
    tables.last().uniqueIndexes = {on({"orderNum", "orderType"})};
    tables.last().keepOneUnderUniqueKeys = [](Database &db) {
        keepOneOfEachOrder(db, QStringLiteral("t_zz_order_records"),
                           QStringLiteral("t_zz_order_info"), on({"orderNum", "orderType"}));
    };
    tables.append(orderLines("t_zz_order_info"));

    // The state changes the till queues for the receiver to send, appended by position; the
    // receiver sends them in key order, one flag at a time.
    tables.append({QStringLiteral("t_wm_order_update"),
                   {key("zj"), text("OddNumbers"), text("Status"), text("Names"),
                    integer("Transmission"), text("UpdateTime"), text("Flag"), text("UpdateType")},
                   {on({"Flag", "Transmission", "zj"})}});
}

} // namespace TillSchemaParts
