#include "salestock.h"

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

// One statement for the whole bill: each dish moves by its quantity on the lines, summed in one
// pass over them, and a dish that nets to nothing is left alone. Nothing waits for its answer:
// it goes to the server with the transaction's next statement.
static void move(Database db, const QString &condition, const QVariantList &values,
                 const QString &roomColumn, QChar op)
{
    QString sets = QStringLiteral("Stock=coalesce(Stock,0)") + op + QStringLiteral("sold.n");
    if (!roomColumn.isEmpty())
        sets += QStringLiteral(", %1=coalesce(%1,0)").arg(roomColumn) + op
            + QStringLiteral("sold.n");
    db.execLater(QStringLiteral("update sp set ") + sets
                     + QStringLiteral(" from (select ProductNo, sum(Number) as n from xsmx where ")
                     + condition
                     + QStringLiteral(" group by ProductNo having sum(Number)<>0) sold "
                                      "where sp.ProductNo=sold.ProductNo"),
                 values);
}

void lower(Database db, const QString &condition, const QVariantList &values,
           const QString &roomColumn)
{
    move(db, condition, values, roomColumn, QLatin1Char('-'));
}

void restore(Database db, const QString &condition, const QVariantList &values,
             const QString &roomColumn)
{
    move(db, condition, values, roomColumn, QLatin1Char('+'));
}

} // namespace SaleStock
