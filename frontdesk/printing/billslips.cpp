#include "billslips.h"

#include "batchstamp.h"
#include "printtaskqueue.h"
#include "tasksqltext.h"

#include <frontdesk/foundation/wnCommon.h>

#include <common/money/money.h>
#include <platform/db/dbtransaction.h>
#include <platform/db/query.h>

namespace {

const QString kFastFoodDesk = QStringLiteral("快餐");
// Classes the check-off lists leave out; NULLs kept out of the list, or "not in" drops all.
// Lines are ordered by their class; a line whose class has no dl row still prints, and a class
// listed twice counts its lines once.
#define TILL_CLASS_ORDER                                                                          \
    "(select LargeClass,min(zj) as zj from dl group by LargeClass) dl "                          \
    "on xsmx.LargeClass=dl.LargeClass"

const QString kHiddenClasses
    = QStringLiteral("(select LargeClass from xl where InClass='' and LargeClass is not null)");

PrintOutcome refuseBill()
{
    return PrintOutcome::refuse(QStringLiteral("bill number unfit for a print task"));
}

int queueOnPrinters(PrintTaskQueue &queue, const QVector<PrintTaskQueue::BillPrinter> &printers,
                    PrintTaskRow row, int copies = 1)
{
    int tasks = 0;
    for (const PrintTaskQueue::BillPrinter &p : printers) {
        row.printer = p.printer;
        row.width = p.width;
        tasks += queue.append(row, copies);
    }
    return tasks;
}

QString checkOffSql(const QString &stampColumn, const QString &stamp, const QString &bill,
                    const QString &reasonAlias)
{
    return QStringLiteral(
               "select min(xsmx.zj) as zj,max(xsmx.OddNumbers) as OddNumbers,"
               "max(xsmx.StartTime) as StartTime,max(xsmx.SerialNumber) as SerialNumber,"
               "max(xsmx.RetreatReason) as %4,max(xsmx.DeskName) as DeskName,"
               "max(xsmx.ProductNo) as ProductNo,max(xsmx.ProductName) as ProductName,"
               "max(xsmx.ename) as ename,sum(xsmx.Number) as Number,max(xsmx.Price) as Price,"
               "max(xsmx.GuestNumber) as GuestNumber,sum(xsmx.Money) as Money,"
               "max(xsmx.ServicerNo) as ServicerNo,max(xsmx.Unit) as Unit,"
               "max(xsmx.Flavor) as Flavor,max(xsmx.ServicerName) as ServicerName,"
               "max(xsmx.LargeClass) as LargeClass,max(xsmx.bz9) as bz9,"
               "max(xsmx.ServiceMark) as ServiceMark,max(xsmx.OrderName) as OrderName,"
               "max(xsmx.OrderRemarks) as OrderRemarks,max(xsmx.OrderTime) as OrderTime,"
               "max(dl.zj) as dlzj from xsmx left join " TILL_CLASS_ORDER " where 1=1 "
               "and xsmx.%1=%2 and xsmx.OddNumbers=%3 "
               "group by xsmx.ProductNo,xsmx.ProductName,xsmx.Flavor "
               "having sum(xsmx.Number)<>0 and max(xsmx.LargeClass) not in %5 "
               "order by coalesce(max(dl.zj),2147483647),min(xsmx.zj)")
        .arg(stampColumn, TaskSqlText::quoted(stamp), TaskSqlText::quoted(bill), reasonAlias,
             kHiddenClasses);
}

// Steps shared by both check-off lists once the lines are stamped.
PrintOutcome queueCheckOff(Database &db, const QVector<PrintTaskQueue::BillPrinter> &printers,
                           const QString &stampColumn, const QString &stamp, const QString &bill,
                           const QString &reasonAlias, int stamped)
{
    PrintOutcome outcome;
    outcome.stamp = stamp;
    outcome.lines = stamped;
    if (stamped <= 0)
        return outcome;
    const QVariant shown
        = db.scalar(QStringLiteral("select count(*) from xsmx where %1=? and OddNumbers=? "
                                   "and LargeClass not in %2")
                        .arg(stampColumn, kHiddenClasses),
                    {stamp, bill});
    if (shown.toInt() == 0)
        return outcome;
    PrintTaskQueue queue(db);
    PrintTaskRow row;
    row.printType = QStringLiteral("划菜单");
    row.templateName = QStringLiteral("dc");
    row.search1 = checkOffSql(stampColumn, stamp, bill, reasonAlias);
    row.oddNumbers = bill;
    outcome.tasks = queueOnPrinters(queue, printers, row);
    return outcome;
}

struct Payments
{
    QVector<qint64> keys;
    bool anyMember = false;
};

Payments settledPayments(Database &db, const QString &bill)
{
    Query q(db);
    q.setSql(QStringLiteral("select zj, MemberNo from fkd where OddNumbers=? and Checkout=1 "
                            "order by zj"),
             {bill});
    q.open();
    Payments p;
    for (q.first(); !q.eof(); q.next()) {
        p.keys.append(q.value(QStringLiteral("zj")).toLongLong());
        if (!q.asString(QStringLiteral("MemberNo")).isEmpty())
            p.anyMember = true;
    }
    return p;
}

// Members are found through the payments' keys: member numbers are outside text and never
// go into a task's SQL.
QString membersSql(const Payments &p)
{
    if (!p.anyMember)
        return QStringLiteral("select * from hy where SerialNumber=''");
    return QStringLiteral("select * from hy where SerialNumber in (select MemberNo from fkd "
                          "where zj in (%1) and MemberNo<>'')")
        .arg(TaskSqlText::keyList(p.keys));
}

QString paymentLinesSql(int format, const QString &stamp, const QString &bill)
{
    const QString where = QStringLiteral("xsmx.bz5=%1 and xsmx.OddNumbers=%2")
                              .arg(TaskSqlText::quoted(stamp), TaskSqlText::quoted(bill));
    if (format == 1) {
        // Every settled line, as the total counts them: a class filter lost the set-meal header
        // of a store without a "套餐" class once the set meal had left tc, and any dish whose
        // class had left dl.
        return QStringLiteral("select xsmx.zj as zj,xsmx.OddNumbers as OddNumbers,"
                              "xsmx.StartTime as StartTime,xsmx.SerialNumber as SerialNumber,"
                              "xsmx.DeskName as DeskName,xsmx.ProductNo as ProductNo,"
                              "xsmx.ProductName as ProductName,xsmx.ename as ename,"
                              "xsmx.Number as Number,xsmx.Price as Price,xsmx.Money as Money,"
                              "xsmx.PaidIn as PaidIn,xsmx.DiscountYHMoney as DiscountYHMoney,"
                              "xsmx.DiscountMoney as DiscountMoney,xsmx.ServicerNo as ServicerNo,"
                              "xsmx.LargeClass as LargeClass,xsmx.Flavor as Flavor,"
                              "xsmx.AfterDiscountPrice as AfterDiscountPrice,"
                              "xsmx.DiscountRate as DiscountRate,xsmx.ServicerName as ServicerName,"
                              "xsmx.GuestNumber as GuestNumber,xsmx.OrderName as OrderName,"
                              "xsmx.GuestInfo as GuestInfo,xsmx.Remarks as Remarks,xsmx.bf3 as bf3,"
                              "xsmx.bz10 as bz10,xsmx.bz9 as bz9,xsmx.OrderRemarks as OrderRemarks "
                              "from xsmx where %1 order by xsmx.zj,xsmx.ProductNo")
            .arg(where);
    }
    return QStringLiteral(
               "select min(xsmx.zj) as zj,max(xsmx.OddNumbers) as OddNumbers,"
               "max(xsmx.StartTime) as StartTime,max(xsmx.SerialNumber) as SerialNumber,"
               "max(xsmx.DeskName) as DeskName,max(xsmx.ProductNo) as ProductNo,"
               "max(xsmx.ProductName) as ProductName,max(xsmx.ename) as ename,"
               "max(xsmx.Flavor) as Flavor,max(xsmx.AfterDiscountPrice) as AfterDiscountPrice,"
               "sum(xsmx.Number) as Number,max(xsmx.Price) as Price,sum(xsmx.Money) as Money,"
               "sum(xsmx.PaidIn) as PaidIn,sum(xsmx.DiscountYHMoney) as DiscountYHMoney,"
               "sum(xsmx.DiscountMoney) as DiscountMoney,max(xsmx.ServicerNo) as ServicerNo,"
               "max(xsmx.LargeClass) as LargeClass,min(xsmx.DiscountRate) as DiscountRate,"
               "max(xsmx.ServicerName) as ServicerName,max(xsmx.GuestNumber) as GuestNumber,"
               "max(xsmx.OrderName) as OrderName,max(xsmx.GuestInfo) as GuestInfo,"
               "max(xsmx.Remarks) as Remarks,max(xsmx.bf3) as bf3,max(xsmx.bz10) as bz10,"
               "max(xsmx.bz9) as bz9,max(xsmx.OrderRemarks) as OrderRemarks,"
               "max(dl.zj) as dlzj from xsmx left join " TILL_CLASS_ORDER " where %1 "
               "group by xsmx.ProductNo,xsmx.ProductName,xsmx.Flavor "
               "having sum(xsmx.Number)<>0 order by coalesce(max(dl.zj),2147483647),min(xsmx.zj)")
        .arg(where);
}

int stampSettledLines(Database &db, const QString &stamp, const QString &bill)
{
    return db.exec(QStringLiteral("update xsmx set bz5=? where OddNumbers=? and IsOrder=1 "
                                  "and Checkout=1"),
                   {stamp, bill});
}

} // namespace

PrintOutcome BillSlips::checkOffList(const QString &bill, const QString &desk)
{
    if (!TaskSqlText::isSafeId(bill))
        return refuseBill();
    Database db = Database::main();
    DbTransaction tx(db);
    PrintTaskQueue queue(db);
    const auto printers = queue.billPrinters(desk, QStringLiteral("划菜单"));
    if (printers.isEmpty()) {
        tx.commit();
        return {};
    }
    const QString stamp = BatchStamp::next();
    // Fast-food lines are never marked sent, so every unsettled line counts there.
    const bool fastFood = desk.trimmed() == kFastFoodDesk;
    const int stamped
        = db.exec(QStringLiteral("update xsmx set bz3=? where OddNumbers=? and Checkout=0%1")
                      .arg(fastFood ? QString() : QStringLiteral(" and IsOrder=1")),
                  {stamp, bill});
    PrintOutcome outcome = queueCheckOff(db, printers, QStringLiteral("bz3"), stamp, bill,
                                         QStringLiteral("RetreatReason"), stamped);
    tx.commit();
    return outcome;
}

PrintOutcome BillSlips::checkOffBatch(const QString &bill, const QString &desk,
                                      const QString &batch)
{
    if (!TaskSqlText::isSafeId(bill))
        return refuseBill();
    Database db = Database::main();
    DbTransaction tx(db);
    PrintTaskQueue queue(db);
    const auto printers = queue.billPrinters(desk, QStringLiteral("划菜单"));
    if (printers.isEmpty()) {
        tx.commit();
        return {};
    }
    const QString stamp = BatchStamp::next();
    const int stamped = db.exec(QStringLiteral("update xsmx set bz2=? where OddNumbers=? "
                                               "and Checkout=0 and bs2=?"),
                                {stamp, bill, batch});
    // This list has always named the return reason RetreatReasons; the template reads both.
    PrintOutcome outcome = queueCheckOff(db, printers, QStringLiteral("bz2"), stamp, bill,
                                         QStringLiteral("RetreatReasons"), stamped);
    tx.commit();
    return outcome;
}

PrintOutcome BillSlips::preBill(const QString &bill, const QString &desk,
                                std::optional<qint64> lineKey, int accurate, int method)
{
    if (!TaskSqlText::isSafeId(bill))
        return refuseBill();
    Database db = Database::main();
    DbTransaction tx(db);
    PrintOutcome outcome;
    // The lines a pre-bill went out with keep its stamp, though the slip selects by bill.
    outcome.stamp = BatchStamp::next();
    db.exec(QStringLiteral("update xsmx set bz4=? where OddNumbers=? and Checkout=0"),
            {outcome.stamp, bill});
    Money total;
    const auto readCount = [&](QSqlQuery &q) {
        if (q.next()) {
            outcome.lines = q.value(0).toInt();
            total = Money::fromVariant(q.value(1));
        }
    };
    if (lineKey)
        db.select(QStringLiteral("select count(*), sum(case when zj=? then PaidIn end) from xsmx "
                                 "where OddNumbers=? and Checkout=0"),
                  {*lineKey, bill}, readCount);
    else
        db.select(QStringLiteral("select count(*), sum(PaidIn) from xsmx where OddNumbers=? "
                                 "and Checkout=0"),
                  {bill}, readCount);
    if (outcome.lines <= 0) {
        tx.commit();
        return outcome;
    }
    const QString filter = lineKey ? QStringLiteral(" and xsmx.zj=%1").arg(*lineKey) : QString();
    const QString search1
        = QStringLiteral(
              "select min(xsmx.zj) as zj,max(xsmx.OddNumbers) as OddNumbers,"
              "max(xsmx.StartTime) as StartTime,max(xsmx.SerialNumber) as SerialNumber,"
              "max(xsmx.DeskName) as DeskName,max(xsmx.ProductNo) as ProductNo,"
              "max(xsmx.ProductName) as ProductName,max(xsmx.ename) as ename,"
              "sum(xsmx.Number) as Number,max(xsmx.Price) as Price,sum(xsmx.Money) as Money,"
              "sum(xsmx.PaidIn) as PaidIn,sum(xsmx.DiscountYHMoney) as DiscountYHMoney,"
              "min(xsmx.DiscountRate) as DiscountRate,sum(xsmx.DiscountMoney) as DiscountMoney,"
              "max(xsmx.OrderName) as OrderName,max(xsmx.GuestInfo) as GuestInfo,"
              "max(xsmx.OrderRemarks) as OrderRemarks,max(xsmx.Unit) as Unit,"
              "max(xsmx.LargeClass) as LargeClass,max(xsmx.GuestNumber) as GuestNumber,"
              "max(xsmx.Flavor) as Flavor,max(xsmx.ServicerNo) as ServicerNo,"
              "max(xsmx.ServicerName) as ServicerName,max(xsmx.bz9) as bz9,"
              "max(xsmx.CashierNo) as CashierNo,max(xsmx.CashierName) as CashierName,"
              "max(xsmx.bf3) as bf3,max(xsmx.bz10) as bz10,max(dl.zj) as dlzj "
              "from xsmx left join " TILL_CLASS_ORDER " where xsmx.OddNumbers=%1 "
              "and xsmx.Checkout=0%2 group by xsmx.ProductNo,xsmx.ProductName,xsmx.Flavor "
              "having sum(xsmx.Number)<>0 order by coalesce(max(dl.zj),2147483647),min(xsmx.zj)")
              .arg(TaskSqlText::quoted(bill), filter);

    PrintTaskRow row;
    row.printType = QStringLiteral("预结单");
    row.templateName = QStringLiteral("zd");
    row.search1 = search1;
    row.oddNumbers = bill;
    row.parameters = RoundMoney(accurate - 1, method, total).toString(2);
    PrintTaskQueue queue(db);
    outcome.tasks = queueOnPrinters(queue, queue.billPrinters(desk, QStringLiteral("预结单")), row);
    tx.commit();
    return outcome;
}

PrintOutcome BillSlips::paymentSlip(const QString &bill, const QString &desk, int format,
                                    int copies)
{
    if (!TaskSqlText::isSafeId(bill))
        return refuseBill();
    Database db = Database::main();
    DbTransaction tx(db);
    PrintOutcome outcome;
    outcome.stamp = BatchStamp::next();
    outcome.lines = stampSettledLines(db, outcome.stamp, bill);
    const Payments payments = settledPayments(db, bill);
    if (outcome.lines > 0 && !payments.keys.isEmpty() && copies > 0) {
        PrintTaskRow row;
        row.printType = QStringLiteral("付款单");
        row.templateName = QStringLiteral("fkd");
        row.search1 = paymentLinesSql(format, outcome.stamp, bill);
        row.search2 = QStringLiteral("select * from fkd where zj in (%1) order by zj")
                          .arg(TaskSqlText::keyList(payments.keys));
        row.search3 = membersSql(payments);
        row.oddNumbers = bill;
        PrintTaskQueue queue(db);
        outcome.tasks = queueOnPrinters(queue, queue.billPrinters(desk, QStringLiteral("结账单")),
                                        row, copies);
    }
    tx.commit();
    return outcome;
}

PrintOutcome BillSlips::splitPaymentSlip(const QString &bill, const QString &desk,
                                         const QString &mark)
{
    if (!TaskSqlText::isSafeId(bill))
        return refuseBill();
    if (!TaskSqlText::isSafeId(mark))
        return PrintOutcome::refuse(QStringLiteral("split mark unfit for a print task"));
    Database db = Database::main();
    DbTransaction tx(db);
    PrintOutcome outcome;
    outcome.stamp = BatchStamp::next();
    stampSettledLines(db, outcome.stamp, bill);
    outcome.lines = db.scalar(QStringLiteral("select count(*) from xsmx where bz6=? "
                                             "and OddNumbers=?"),
                              {mark, bill})
                        .toInt();
    const Payments payments = settledPayments(db, bill);
    if (outcome.lines > 0 && !payments.keys.isEmpty()) {
        PrintTaskRow row;
        row.printType = QStringLiteral("分拆付款单");
        row.templateName = QStringLiteral("fcfkd");
        row.search1
            = QStringLiteral(
                  "select min(zj) as zj,max(OddNumbers) as OddNumbers,"
                  "max(StartTime) as StartTime,max(SerialNumber) as SerialNumber,"
                  "max(DeskName) as DeskName,max(ProductNo) as ProductNo,"
                  "max(ProductName) as ProductName,max(ename) as ename,"
                  "max(LargeClass) as LargeClass,max(Flavor) as Flavor,sum(Number) as Number,"
                  "max(Price) as Price,sum(Money) as Money,sum(PaidIn) as PaidIn,"
                  "sum(DiscountYHMoney) as DiscountYHMoney,sum(DiscountMoney) as DiscountMoney,"
                  "max(ServicerNo) as ServicerNo,min(DiscountRate) as DiscountRate,"
                  "max(ServicerName) as ServicerName,max(GuestNumber) as GuestNumber,"
                  "max(OrderName) as OrderName,max(Remarks) as Remarks,max(bf3) as bf3,"
                  "max(bz9) as bz9 from xsmx where bz6=%1 and OddNumbers=%2 "
                  "group by ProductNo,ProductName having sum(Number)<>0 "
                  "order by max(LargeClass),min(zj)")
                  .arg(TaskSqlText::quoted(mark), TaskSqlText::quoted(bill));
        row.search2 = QStringLiteral("select * from fkd where Remarks=%1 and zj in (%2) "
                                     "order by zj")
                          .arg(TaskSqlText::quoted(mark), TaskSqlText::keyList(payments.keys));
        row.search3 = membersSql(payments);
        row.oddNumbers = bill;
        PrintTaskQueue queue(db);
        outcome.tasks
            = queueOnPrinters(queue, queue.billPrinters(desk, QStringLiteral("结账单")), row);
    }
    tx.commit();
    return outcome;
}

PrintOutcome BillSlips::fastFoodSlip(const QString &bill, const QString &accountPrinter,
                                     const std::function<bool(const QString &)> &isInstalled)
{
    if (!TaskSqlText::isSafeId(bill))
        return refuseBill();
    if (accountPrinter.trimmed().isEmpty() || !isInstalled || !isInstalled(accountPrinter))
        return {};
    Database db = Database::main();
    DbTransaction tx(db);
    const Payments payments = settledPayments(db, bill);
    const QString quotedBill = TaskSqlText::quoted(bill);
    PrintTaskQueue queue(db);
    PrintTaskRow row;
    row.printType = QStringLiteral("快餐结账单");
    row.templateName = QStringLiteral("kcjzd");
    row.width = queue.printerWidth(accountPrinter);
    row.printer = accountPrinter;
    row.search1
        = QStringLiteral("select * from xsmx where OddNumbers=%1 order by zj").arg(quotedBill);
    row.search2 = QStringLiteral("select * from fkd where OddNumbers=%1 and Checkout=1 "
                                 "order by zj")
                      .arg(quotedBill);
    row.search3 = payments.anyMember
        ? QStringLiteral("select * from hy where SerialNumber in (select MemberNo "
                         "from fkd where OddNumbers=%1 and Checkout=1 "
                         "and MemberNo<>'')")
              .arg(quotedBill)
        : QStringLiteral("select * from hy where SerialNumber=''");
    row.oddNumbers = bill;
    PrintOutcome outcome;
    outcome.tasks = queue.append(row);
    tx.commit();
    return outcome;
}

PrintOutcome BillSlips::deskMoveSlip(bool singleLine, qint64 logKey, const QString &desk,
                                     const QString &oddNumbers)
{
    Database db = Database::main();
    DbTransaction tx(db);
    PrintTaskQueue queue(db);
    PrintTaskRow row;
    row.printType = singleLine ? QStringLiteral("单品转台") : QStringLiteral("换台并台");
    row.templateName = singleLine ? QStringLiteral("dpztd") : QStringLiteral("htbtd");
    row.search1 = QStringLiteral("select * from zzczjl where zj=%1").arg(logKey);
    row.oddNumbers = oddNumbers;
    PrintOutcome outcome;
    outcome.tasks = queueOnPrinters(queue, queue.billPrinters(desk, QStringLiteral("换并台")), row);
    tx.commit();
    return outcome;
}
