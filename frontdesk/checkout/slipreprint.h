#pragma once

#include <platform/db/database.h>

#include <QDate>
#include <QString>
#include <QVariantList>

/**
 * The searches of the slip reprint ("补票打印") over settled sale lines (xsmx) of the last 30
 * days, each a statement with bound values for the form's grid. Throws StorageError.
 */
namespace SlipReprint {

struct Search
{
    QString sql;
    QVariantList values;
};

/** Settled fast-food lines ("快餐外卖") of the window, by bill. */
Search fastFoodSales(const QDate &today = QDate::currentDate());
/** Settled lines of the desk, any kind; desk is the number as typed, zero-filled to four. */
Search byDesk(const QString &desk, const QDate &today = QDate::currentDate());
/** Settled lines whose dish number contains the text (wildcards taken literally), any kind. */
Search byDish(const QString &text, const QDate &today = QDate::currentDate());
/** The desk number as the desk search takes it: trimmed, zero-filled on the left to four. */
QString deskNumber(const QString &typed);
/** Whether the bill has any sale line, settled or not, of any kind. */
bool billExists(Database db, const QString &bill);

} // namespace SlipReprint
