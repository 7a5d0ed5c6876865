/*
 * Writes the benchmark desk and its bill through the till's Database layer, outside any timing.
 * prepareBenchDesk replaces the printers and products with a single kitchen printer, the desk's
 * two bill printers and the three shared dishes. writeUnsentLines and writeSentBill each run in
 * one transaction: clearBill empties the bill and every print task, then writeLines writes n lines
 * over the same dishes. writeSentBill also marks the desk occupied and adds three open payments.
 */
#include "benchbills.h"

#include "salehistory.h"

#include <platform/db/dbtransaction.h>

namespace {

// The dishes that writeLines cycles through are the same ones that prepareBenchDesk stocks in sp,
// so every written line names a product that exists.
const QStringList dishes {QStringLiteral("1001"), QStringLiteral("1002"), QStringLiteral("1003")};

// The bill's lines and payments are deleted by bill number. dyrw has no filter, so every print
// task of every bill goes, and a benchmark counting tasks starts from zero.
void clearBill(Database &db, const QString &bill)
{
    db.exec(QStringLiteral("delete from xsmx where OddNumbers=?"), {bill});
    db.exec(QStringLiteral("delete from fkd where OddNumbers=?"), {bill});
    db.exec(QStringLiteral("delete from dyrw"));
}

void writeLines(Database &db, const QString &desk, const QString &bill, int n, int sent)
{
    QVector<QVariantList> lines;
    for (int i = 0; i < n; ++i)
        lines.append({bill, desk, dishes.at(i % dishes.size()), QStringLiteral("菜品"),
                      QStringLiteral("热菜"), 20, 1, 20, 100, 0, 0, 20, QStringLiteral("点菜"), 0,
                      sent, QStringLiteral("热菜"), QStringLiteral("正常")});
    // The column list must keep the 17 values' order above. All n rows go in one insertRows call
    // rather than n statements.
    db.insertRows(QStringLiteral("xsmx"),
                  {QStringLiteral("OddNumbers"), QStringLiteral("SerialNumber"),
                   QStringLiteral("ProductNo"), QStringLiteral("ProductName"),
                   QStringLiteral("LargeClass"), QStringLiteral("Price"), QStringLiteral("Number"),
                   QStringLiteral("Money"), QStringLiteral("DiscountRate"),
                   QStringLiteral("DiscountMoney"), QStringLiteral("DiscountYHMoney"),
                   QStringLiteral("PaidIn"), QStringLiteral("Flag"), QStringLiteral("Checkout"),
                   QStringLiteral("IsOrder"), QStringLiteral("KitchenPrinting"),
                   QStringLiteral("ServiceMark")},
                  lines);
}

} // namespace

// dyj and sp are emptied entirely, not only for this desk. Only the desk's own zzdyj rows are
// replaced, so other desks' bill printers stay.
void prepareBenchDesk(const QString &desk, const QString &bill, int waterNo)
{
    Database db = Database::main();
    occupyDesk(desk, bill, waterNo);
    db.exec(QStringLiteral("delete from dyj"));
    db.exec(QStringLiteral("insert into dyj (Printer, width) values (?, '80')"),
            {QStringLiteral("热菜")});
    db.exec(QStringLiteral("delete from zzdyj where DeskNo=?"), {desk});
    // Both bill kinds go to the same printer at width 80, one zzdyj row each.
    for (const QString &kind : {QStringLiteral("结账单"), QStringLiteral("预结单")})
        db.exec(QStringLiteral("insert into zzdyj (DeskNo, Bill, Printer, width) values "
                               "(?, ?, ?, '80')"),
                {desk, kind, QStringLiteral("收银")});
    // Each dish is stocked at 1,000,000 and priced at 20, the same price writeLines uses, so stock
    // never runs out during a long run.
    db.exec(QStringLiteral("delete from sp"));
    for (const QString &dish : dishes)
        db.exec(QStringLiteral("insert into sp (ProductNo, ProductName, Unit, Price, Stock, "
                               "LargeClass, KitchenPrinting, Flag) values (?, ?, ?, 20, 1000000, "
                               "?, ?, ?)"),
                {dish, QStringLiteral("菜品") + dish, QStringLiteral("份"), QStringLiteral("热菜"),
                 QStringLiteral("热菜"), QStringLiteral("菜品")});
}

void writeUnsentLines(const QString &desk, const QString &bill, int n)
{
    Database db = Database::main();
    // One transaction covers the clear and the insert. With n 0 the call only empties the bill and
    // the print tasks.
    DbTransaction tx(db);
    clearBill(db, bill);
    writeLines(db, desk, bill, n, 0);
    tx.commit();
}

void writeSentBill(const QString &desk, const QString &bill, int n)
{
    Database db = Database::main();
    DbTransaction tx(db);
    clearBill(db, bill);
    // The desk is marked occupied again with Flag 1, since a benchmark step before this one may
    // have changed it.
    db.exec(QStringLiteral("update zzgl set Flag=1, Status=? where SerialNumber=?"),
            {QStringLiteral("占用"), desk});
    writeLines(db, desk, bill, n, 1);
    // The three payments are written open (Checkout 0) on the same desk and bill, each with the
    // same Flag text.
    const QList<QPair<QString, int>> payments {{QStringLiteral("现金"), 500},
                                               {QStringLiteral("微信"), 300},
                                               {QStringLiteral("支付宝"), 250}};
    for (const auto &[method, amount] : payments)
        db.exec(QStringLiteral("insert into fkd (DeskNo, OddNumbers, PaymentMethod, PaymentMoney, "
                               "PaymentTime, Flag, Checkout, MemberDiscount, MemberIntegral) "
                               "values (?, ?, ?, ?, '', ?, 0, 1, 0)"),
                {desk, bill, method, amount, QStringLiteral("付款")});
    // The clear, the lines and the payments commit together, so a benchmark never sees the bill
    // half rewritten.
    tx.commit();
}
