/*
 * Holds and recalls fast-food sales in the xsmx lines table. A sale is held by stamping
 * FastFoodText::heldMark into bs3 on its open lines, and recalled by clearing that mark. list
 * groups the unsettled fast-food lines that carry the mark into one row per bill. hold and recall
 * each do their writes inside a DbTransaction and commit only after their last step.
 */
#include "heldsales.h"

#include "fastfoodbills.h"

#include <common/billlines.h>

#include <platform/db/dbtransaction.h>

#include <QSqlQuery>

namespace HeldSaleText {
const QString holdQuestion = QStringLiteral("确定将此销售单临时挂账吗?");
const QString recallQuestion = QStringLiteral("确定提取挂账吗?");
const QString saleInHand = QStringLiteral("当前销售未结束，请将当前销售结束或挂账以后再提取挂账！");
const QString goneMeanwhile = QStringLiteral("此挂账单已被其他前台提取，请重新选择！");
} // namespace HeldSaleText

QVector<HeldSale> HeldSales::list(Database db)
{
    QVector<HeldSale> sales;
    // max() gives a single serial and desk per grouped bill, and the sums give its quantity and
    // amounts. Checkout=0 leaves out settled lines.
    db.select(QStringLiteral("select OddNumbers, max(bz9), sum(Number), sum(Money), "
                             "sum(PaidIn), max(SerialNumber), max(DeskName) from xsmx where "
                             "Checkout=0 and Remarks=? and bs3=? group by OddNumbers "
                             "order by OddNumbers"),
              {FastFoodText::remark, FastFoodText::heldMark}, [&sales](QSqlQuery &q) {
                  while (q.next()) {
                      HeldSale s;
                      // Indexes follow the select order: bz9 is the serial and SerialNumber is the
                      // desk number.
                      s.oddNumbers = q.value(0).toString();
                      s.serial = q.value(1).toString();
                      s.number = q.value(2).toDouble();
                      s.money = Money::fromVariant(q.value(3));
                      s.paidIn = Money::fromVariant(q.value(4));
                      s.deskNo = q.value(5).toString();
                      s.deskName = q.value(6).toString();
                      sales << s;
                  }
              });
    return sales;
}

FastFoodBill HeldSales::hold(Database db, const QString &oddNumbers, const QString &machineNo,
                             const QDate &today)
{
    DbTransaction tx(db);
    // The mark is bound before the bill number, which is the parameter openSql's filter takes.
    db.exec(QStringLiteral("update xsmx set bs3=? where ") + BillLines::openSql(),
            {FastFoodText::heldMark, oddNumbers});
    // The next bill is read after the update in the same transaction, so it already sees the sale
    // as held.
    const FastFoodBill next = FastFoodBills::nextBill(db, machineNo, today);
    tx.commit();
    return next;
}

RecallOutcome HeldSales::recall(Database db, const QString &oddNumbers, const QDate &today)
{
    RecallOutcome out;
    DbTransaction tx(db);
    // Only while its lines are held: a second till reading the same list finds none left.
    if (db.exec(QStringLiteral("update xsmx set bs3='' where ") + BillLines::openSql()
                    + QStringLiteral(" and bs3=?"),
                {oddNumbers, FastFoodText::heldMark})
        == 0) {
        out.refusal = HeldSaleText::goneMeanwhile;
        // The function returns before commit, so nothing is written.
        return out;
    }
    // The bill is rebuilt from its now-unheld lines inside the same transaction.
    out.bill = FastFoodBills::billOfLines(db, oddNumbers, today);
    tx.commit();
    return out;
}
