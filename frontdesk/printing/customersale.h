#pragma once

#include <platform/db/database.h>
#include <platform/money/money.h>

#include <QList>
#include <QString>

#include <functional>

/** One line of the sale as the guests see it on the second screen. */
struct CustomerSaleLine
{
    QString ProductName;
    double Number = 0;
    Money PaidIn;
};

/**
 * The sale the guests watch: the open lines (xsmx, Checkout 0) of the bill the bill screen or
 * the fast-food screen is working on. Those screens report each change of their bill here;
 * the second screen listens.
 */
namespace CustomerSale {

/** The open lines of the bill, in order of entry. Throws StorageError. */
QList<CustomerSaleLine> read(Database db, const QString &oddNumbers);
/** The sum of the lines' PaidIn. */
Money total(const QList<CustomerSaleLine> &lines);

/** Called by a selling screen after each change of its bill (an empty number: no sale). */
void changed(const QString &oddNumbers);
/** The bill last reported. */
QString current();
/** The one listener (the second screen); an empty one stops listening. */
void setListener(std::function<void(const QString &oddNumbers)> listener);

} // namespace CustomerSale
