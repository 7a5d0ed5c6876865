/*
 * Keeps the bill currently shown to the customer and reads its open lines for display; changed()
 * stores the bill and then calls the single registered listener, which setListener replaces.
 */
#include "customersale.h"

#include <common/billlines.h>

#include <QSqlQuery>

#include <functional>

namespace CustomerSale {

namespace {

// Function-local statics, created on first use, hold the current bill and listener for the whole
// process.
QString &currentBill()
{
    static QString bill;
    return bill;
}

std::function<void(const QString &)> &listener()
{
    static std::function<void(const QString &)> l;
    return l;
}

} // namespace

QList<CustomerSaleLine> read(Database db, const QString &oddNumbers)
{
    QList<CustomerSaleLine> lines;
    // An empty bill returns no lines without a query.
    if (oddNumbers.isEmpty())
        return lines;
    db.select(QStringLiteral("select ProductName,Number,PaidIn from xsmx where ")
                  + BillLines::openSql() + QStringLiteral(" order by zj"),
              {oddNumbers}, [&](QSqlQuery &q) {
                  while (q.next())
                      lines.append({q.value(0).toString(), q.value(1).toDouble(),
                                    Money::fromVariant(q.value(2))});
              });
    return lines;
}

Money total(const QList<CustomerSaleLine> &lines)
{
    Money sum;
    for (const CustomerSaleLine &line : lines)
        sum += line.PaidIn;
    return sum;
}

void changed(const QString &oddNumbers)
{
    currentBill() = oddNumbers;
    // Without a listener the bill is still recorded.
    if (listener())
        listener()(oddNumbers);
}

QString current()
{
    return currentBill();
}

void setListener(std::function<void(const QString &)> l)
{
    listener() = std::move(l);
}

} // namespace CustomerSale
