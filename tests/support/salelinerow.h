#pragma once

#include <platform/db/database.h>
#include <platform/money/money.h>

#include <QString>
#include <QStringList>
#include <QVariantList>

/**
 * One sale line (xsmx) for a test, built by name: an ordered dish of the bill, open and not yet
 * sent, one at price 0 unless told otherwise. priced() sets the money columns as the till's
 * rules keep them (Money = Number × (Price + bf2), PaidIn = Money × rate − the amount taken
 * off); set() writes any other column as given.
 *
 *     const qint64 zj = SaleLineRow("00011").desk("0001").dish("D01", "宫保鸡丁")
 *                           .priced(28_yuan, 2).set("IsOrder", 1).insert(db());
 */
class SaleLineRow
{
public:
    explicit SaleLineRow(const QString &oddNumbers);

    SaleLineRow &desk(const QString &serialNumber, const QString &deskName = QString());
    SaleLineRow &dish(const QString &productNo, const QString &productName = QString());
    /** Price and quantity, with the rate (percent paid), the amount taken off and the flavour
     *  surcharge per unit; the list price bf3 is the price. */
    SaleLineRow &priced(Money price, double number = 1, double rate = 100,
                        Money reduction = Money(), Money surcharge = Money());
    /** A return line of the quantity (negative), flagged "退菜". */
    SaleLineRow &returned(Money price, double number);
    SaleLineRow &sent(const QString &batch = QString());
    SaleLineRow &settled(const QString &checkoutTime = QString());
    SaleLineRow &set(const QString &column, const QVariant &value);

    /** Inserts the line and returns its key. */
    qint64 insert(Database db) const;

private:
    QStringList m_columns;
    QVariantList m_values;
};
