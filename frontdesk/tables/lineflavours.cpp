/*
 * Reads and changes the flavour requests of one open sale line, and supplies the request list that
 * the whole-order remark also uses. readOpenLine selects the line by its key zj among the bill's
 * open lines. checkLine and apply both use it; apply works inside one transaction, rewrites the
 * line's money only when the surcharge changes, and checks the bill's range before committing.
 */
#include "lineflavours.h"

#include "salelines.h"

#include <common/billlines.h>

#include <platform/db/dbtransaction.h>
#include <platform/db/query.h>

namespace LineFlavourText {
const QString sentLine = QStringLiteral("此菜品已经下单，无法添加口味信息！");
const QString pastRange = QStringLiteral("金额超出范围，无法添加口味信息！");
} // namespace LineFlavourText

namespace {

void readOpenLine(Query &line, const QString &bill, qint64 zj)
{
    line.setSql(QStringLiteral("select * from xsmx where zj=? and ") + BillLines::openSql(),
                {zj, bill});
    line.open();
}

} // namespace

PanelSelection LineFlavours::requests()
{
    return {QStringLiteral("select * from kw order by SerialNumber"), {}};
}

bool LineFlavours::appendRequest(QString &text, const QString &request)
{
    // The match includes the trailing blank, so text "very hot " refuses "hot" because "hot " is
    // found inside it.
    if (request.isEmpty() || text.contains(request + QLatin1Char(' ')))
        return false;
    text += request + QLatin1Char(' ');
    return true;
}

QString LineFlavours::checkLine(Database db, const QString &bill, qint64 zj)
{
    Query line(db);
    readOpenLine(line, bill, zj);
    if (line.isEmpty())
        return LineAdjustText::lineGone;
    return line.asInteger(QStringLiteral("IsOrder")) == 1 ? LineFlavourText::sentLine : QString();
}

QString LineFlavours::apply(Database db, const QString &bill, qint64 zj, const QString &flavours,
                            Money added, bool cleared, bool refuseSent)
try {
    DbTransaction tx(db);
    Query line(db);
    readOpenLine(line, bill, zj);
    if (line.isEmpty())
        return LineAdjustText::lineGone;
    if (refuseSent && line.asInteger(QStringLiteral("IsOrder")) == 1)
        return LineFlavourText::sentLine;
    const LineMoney money = LineMoney::fromQuery(line);
    // A clear takes the old surcharge off; only what was picked after it is charged. No
    // request, no surcharge.
    const Money surcharge = flavours.isEmpty() ? Money() : (cleared ? Money() : money.bf2) + added;
    const LineMoney changed = money.withFlavourSurcharge(surcharge);
    if (surcharge != money.bf2)
        changed.writeTo(line);
    line.setValue(QStringLiteral("Flavor"), flavours);
    line.post();
    // Range checks that fail throw MoneyRangeError before commit, so the commit is skipped and the
    // catch returns pastRange.
    RequireBillWithinRangeAfter(db, bill, money, changed);
    tx.commit();
    return {};
} catch (const MoneyRangeError &) {
    return LineFlavourText::pastRange;
}
