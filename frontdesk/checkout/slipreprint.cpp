/*
 * Builds the slip-reprint searches over settled sale lines in a 30-day window, as SQL text plus
 * bound values. Each search appends its own filter and the bill-then-key order to one shared base
 * query. The window's two bounds always come first in the values, followed by the search's single
 * extra value.
 */
#include "slipreprint.h"

#include <frontdesk/foundation/untDataBase.h>
#include <frontdesk/tables/soldout.h>

namespace SlipReprint {

namespace {

const QString kSettledIn
    = QStringLiteral("select * from xsmx where Checkout=1 and CheckoutTime>=? and CheckoutTime<=?");

// Bounds are inclusive text times: from midnight 30 days before today up to 23:59:59 today, in the
// same "yyyy-MM-dd hh:mm:ss" shape that CheckoutTime is compared against.
QVariantList window(const QDate &today)
{
    return {today.addDays(-30).toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00"),
            today.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:59")};
}

} // namespace

Search fastFoodSales(const QDate &today)
{
    return {kSettledIn + QStringLiteral(" and Remarks=? order by OddNumbers,zj"),
            window(today) << QStringLiteral("快餐外卖")};
}

QString deskNumber(const QString &typed)
{
    // NextNumberText pads the trimmed entry to four digits, so "12" becomes "0012", which matches
    // how SerialNumber is stored.
    QString padded;
    NextNumberText(typed.trimmed(), 4, false, padded);
    return padded;
}

Search byDesk(const QString &desk, const QDate &today)
{
    return {kSettledIn + QStringLiteral(" and SerialNumber=? order by OddNumbers,zj"),
            window(today) << deskNumber(desk)};
}

Search byDish(const QString &text, const QDate &today)
{
    // The '!' escape lets containsPattern mark % and _ in the typed text as literal characters.
    return {kSettledIn + QStringLiteral(" and ProductNo like ? escape '!' order by OddNumbers,zj"),
            window(today) << DishPicker::containsPattern(text.trimmed())};
}

bool billExists(Database db, const QString &bill)
{
    // Unlike the searches, this checks every line of the bill whether settled or not, with no time
    // window.
    return db.scalar(QStringLiteral("select count(*) from xsmx where OddNumbers=?"), {bill}).toInt()
        > 0;
}

} // namespace SlipReprint
