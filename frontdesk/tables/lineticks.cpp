/*
 * Flips the tick of one open bill line, or writes one tick over a whole set from its header, and
 * sets or clears every tick of a bill at once. toggle reads the line inside a transaction and
 * commits only after its write. setAll is a single update.
 */
#include "lineticks.h"

#include "billscreen.h"
#include "salelines.h"

#include <common/billlines.h>

#include <platform/db/dbtransaction.h>
#include <platform/db/query.h>

namespace LineTickText {
const QString setContent = QStringLiteral("套餐内容不能单独选择！");
} // namespace LineTickText

QString LineTicks::toggle(Database db, const QString &bill, qint64 zj)
{
    DbTransaction tx(db);
    Query line(db);
    line.setSql(QStringLiteral("select zj, IsSelected, SmallClass, ProductName, bs1 from xsmx "
                               "where zj=? and ")
                    + BillLines::openSql(),
                {zj, bill});
    line.open();
    if (line.isEmpty())
        return LineAdjustText::lineGone;
    // Anything but 0 counts as ticked; lines added by code have none.
    const int ticked = line.asInteger(QStringLiteral("IsSelected")) != 0 ? 0 : 1;
    if (line.asString(QStringLiteral("SmallClass")) == SaleLineText::setMeal) {
        // The set's lines are chosen from the header's trimmed bs1, and every line in that
        // selection gets the header's new value, whatever each line held before.
        const PanelSelection set
            = BillOrdering::setLines(bill, line.asString(QStringLiteral("bs1")).trimmed());
        db.exec(QStringLiteral("update xsmx set IsSelected=? where ") + set.sql,
                QVariantList {ticked} + set.values);
    } else if (line.asString(QStringLiteral("ProductName"))
                   .contains(SaleLineText::setContentMark)) {
        // This returns before the commit, so this call commits nothing for a set content.
        return LineTickText::setContent;
    } else {
        line.edit();
        line.setValue(QStringLiteral("IsSelected"), ticked);
        line.post();
    }
    tx.commit();
    return {};
}

void LineTicks::setAll(Database db, const QString &bill, bool on)
{
    // Only lines not yet in the wanted state are touched. The last value fills the bill
    // placeholder of BillLines::openSql().
    db.exec(QStringLiteral("update xsmx set IsSelected=? where IsSelected=? and ")
                + BillLines::openSql(),
            {on ? 1 : 0, on ? 0 : 1, bill});
}
