/*
 * Builds a sale line column by column in two parallel lists, then writes it to xsmx in one insert.
 * The constructor fills the defaults of an open, unsent ordered line. Every builder method goes
 * through set(), which overwrites a column already present, so later calls win while the column
 * keeps the place where it was first set.
 */
#include "salelinerow.h"

SaleLineRow::SaleLineRow(const QString &oddNumbers)
{
    set(QStringLiteral("OddNumbers"), oddNumbers);
    set(QStringLiteral("Flag"), QStringLiteral("点菜"));
    set(QStringLiteral("PriceMode"), QStringLiteral("售价"));
    set(QStringLiteral("ServiceMark"), QStringLiteral("正常"));
    set(QStringLiteral("IsDiscount"), QStringLiteral("是"));
    set(QStringLiteral("Checkout"), 0);
    set(QStringLiteral("IsOrder"), 0);
    set(QStringLiteral("KitchenPrintingTimes"), 0);
    set(QStringLiteral("OrderTimes"), 1);
    set(QStringLiteral("GuestInfo"), QStringLiteral(""));
    set(QStringLiteral("bf1"), 0);
    // Pricing at zero fills every money column, so a line the test never prices still has them
    // all.
    priced(Money(), 1);
}

SaleLineRow &SaleLineRow::desk(const QString &serialNumber, const QString &deskName)
{
    set(QStringLiteral("SerialNumber"), serialNumber);
    return set(QStringLiteral("DeskName"), deskName.isNull() ? serialNumber : deskName);
}

SaleLineRow &SaleLineRow::dish(const QString &productNo, const QString &productName)
{
    set(QStringLiteral("ProductNo"), productNo);
    return set(QStringLiteral("ProductName"), productName.isNull() ? productNo : productName);
}

SaleLineRow &SaleLineRow::priced(Money price, double number, double rate, Money reduction,
                                 Money surcharge)
{
    // With price 28, number 2, rate 90, reduction 1 and surcharge 3: Money = 56 + 6 = 62 and the
    // paid share is 55.8. DiscountMoney is then 6.2, PaidIn is 54.8 and AfterDiscountPrice is
    // 25.2.
    const Money money = price.times(number) + surcharge.times(number);
    const Money paidShare = money.percent(rate);
    set(QStringLiteral("Price"), price.toVariant());
    set(QStringLiteral("Number"), number);
    set(QStringLiteral("Money"), money.toVariant());
    set(QStringLiteral("DiscountRate"), rate);
    set(QStringLiteral("DiscountMoney"), (money - paidShare).toVariant());
    set(QStringLiteral("DiscountYHMoney"), reduction.toVariant());
    set(QStringLiteral("AfterDiscountPrice"), price.percent(rate).toVariant());
    set(QStringLiteral("PaidIn"), (paidShare - reduction).toVariant());
    set(QStringLiteral("bf2"), surcharge.toVariant());
    return set(QStringLiteral("bf3"), price.toVariant());
}

SaleLineRow &SaleLineRow::returned(Money price, double number)
{
    // The quantity is made negative whatever sign is given, so returned(p, 2) and returned(p, -2)
    // both store -2. Flag is set after priced(), which does not touch it.
    priced(price, number < 0 ? number : -number);
    return set(QStringLiteral("Flag"), QStringLiteral("退菜"));
}

SaleLineRow &SaleLineRow::sent(const QString &batch)
{
    set(QStringLiteral("IsOrder"), 1);
    return set(QStringLiteral("bs2"), batch.isNull() ? QStringLiteral("") : batch);
}

SaleLineRow &SaleLineRow::settled(const QString &checkoutTime)
{
    set(QStringLiteral("Checkout"), 1);
    return set(QStringLiteral("CheckoutTime"),
               checkoutTime.isNull() ? QStringLiteral("") : checkoutTime);
}

SaleLineRow &SaleLineRow::set(const QString &column, const QVariant &value)
{
    // A linear search by name keeps each column once in the insert.
    const int i = m_columns.indexOf(column);
    if (i >= 0) {
        m_values[i] = value;
    } else {
        m_columns << column;
        m_values << value;
    }
    return *this;
}

qint64 SaleLineRow::insert(Database db) const
{
    return db.insertColumns(QStringLiteral("xsmx"), m_columns, m_values);
}
