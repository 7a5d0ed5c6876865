#include "salestock.h"

#include <QPair>
#include <QSqlQuery>
#include <QVector>

namespace SaleStock {

QString warehouseColumn(const QString &code)
{
    static const QStringList rooms {QStringLiteral("01"), QStringLiteral("02"),
                                    QStringLiteral("03"), QStringLiteral("04")};
    // The code becomes part of a column name, so only the rooms sp has get through.
    return rooms.contains(code) ? QStringLiteral("kc") + code : QString();
}

QString roomColumn(bool warehouses, const QString &code, bool *unknown)
{
    if (unknown)
        *unknown = false;
    if (!warehouses)
        return QString();
    const QString room = code.trimmed().isEmpty() ? QStringLiteral("01") : code.trimmed();
    const QString column = warehouseColumn(room);
    if (column.isEmpty() && unknown)
        *unknown = true;
    return column;
}

static void move(Database db, const QString &condition, const QVariantList &values,
                 const QString &roomColumn, double sign)
{
    QSqlQuery q(db.sql());
    db.run(q,
           QStringLiteral("select ProductNo, sum(Number) from xsmx where ") + condition
               + QStringLiteral(" group by ProductNo"),
           values);
    QVector<QPair<QString, double>> sold;
    while (q.next())
        sold.append({q.value(0).toString(), q.value(1).toDouble()});
    q.finish();
    const QString update = roomColumn.isEmpty()
        ? QStringLiteral("update sp set Stock=coalesce(Stock,0)-? where ProductNo=?")
        : QStringLiteral("update sp set Stock=coalesce(Stock,0)-?, %1=coalesce(%1,0)-? "
                         "where ProductNo=?")
              .arg(roomColumn);
    for (const auto &[product, number] : sold) {
        if (number == 0.0)
            continue;
        const double taken = sign * number;
        if (roomColumn.isEmpty())
            db.exec(update, {taken, product});
        else
            db.exec(update, {taken, taken, product});
    }
}

void lower(Database db, const QString &condition, const QVariantList &values,
           const QString &roomColumn)
{
    move(db, condition, values, roomColumn, 1.0);
}

void restore(Database db, const QString &condition, const QVariantList &values,
             const QString &roomColumn)
{
    move(db, condition, values, roomColumn, -1.0);
}

} // namespace SaleStock
