/*
 * Reads, checks and writes the whole-order remark kept in OrderRemarks of a bill's open lines.
 * read takes the column's max over those lines. checkBill and write refuse once a line was sent
 * (IsOrder=1), and write counts and updates inside one transaction, so its refusal and its update
 * see the same lines.
 */
#include "billremark.h"

#include <common/billlines.h>

#include <platform/db/dbtransaction.h>

namespace BillRemarkText {
const QString sentLines = QStringLiteral("已下单不能进行整单备注！");
} // namespace BillRemarkText

QString BillRemark::read(Database db, const QString &bill)
{
    // max() is NULL when the bill has no open lines, and toString turns that into an empty string.
    return db
        .scalar(QStringLiteral("select max(OrderRemarks) from xsmx where ") + BillLines::openSql(),
                {bill})
        .toString();
}

QString BillRemark::checkBill(Database db, const QString &bill, const QString &desk)
{
    // Values follow the placeholders: desk for SerialNumber, then the bill for the open-line
    // condition.
    const int sent = db.scalar(QStringLiteral("select count(*) from xsmx where SerialNumber=? and ")
                                   + BillLines::openSql() + QStringLiteral(" and IsOrder=1"),
                               {desk, bill})
                         .toInt();
    return sent > 0 ? BillRemarkText::sentLines : QString();
}

QString BillRemark::write(Database db, const QString &bill, const QString &text, bool refuseSent)
{
    DbTransaction tx(db);
    // Returning here skips the commit, so nothing is written.
    if (refuseSent
        && db.scalar(QStringLiteral("select count(*) from xsmx where ") + BillLines::openSql()
                         + QStringLiteral(" and IsOrder=1"),
                     {bill})
                .toInt()
            > 0)
        return BillRemarkText::sentLines;
    db.exec(QStringLiteral("update xsmx set OrderRemarks=? where ") + BillLines::openSql(),
            {text, bill});
    tx.commit();
    return {};
}
