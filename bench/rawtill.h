#pragma once

#include "rawengines.h"

#include <QString>

#include <algorithm>
#include <cstdlib>
#include <QVariantList>

/*
 * The till's busiest writes as a hand-written program would make them straight through the
 * engine's own API (RawSqlite or RawPostgres): the statements the work needs and no more, each
 * prepared once. The benchmarks set the till's own code beside these.
 */
namespace RawTill {

// The reads the till's own code makes in the same words.
inline const char *const sendLines
    = "select x.zj, x.KitchenPrinting, (select d.width from dyj d where "
      "d.Printer=x.KitchenPrinting order by d.zj limit 1) from xsmx x where x.OddNumbers=? and "
      "coalesce(x.IsOrder,0)<>1 and x.Checkout=0 and x.IsOrder=0 and x.bs2=? order by x.zj";
inline const char *const openLineTotals
    = "select sum(Money), sum(PaidIn), sum(Number) from xsmx where Checkout=0 and OddNumbers=? "
      "and SerialNumber=?";

/** The plans of a settlement's and a send's reads and writes of the bill. */
template<class Raw>
void printBillPlans(Raw &raw, const QString &bill, const QString &desk)
{
    printPlan(raw, "the bill's open lines and totals", openLineTotals, {bill, desk});
    printPlan(raw, "the bill's lines closed",
              "update xsmx set Checkout=1 where Checkout=0 and OddNumbers=? and SerialNumber=?",
              {bill, desk});
    printPlan(raw, "the bill's unconfirmed payments",
              "select * from fkd where OddNumbers=? and Checkout=0 order by zj", {bill});
    printPlan(raw, "the stock of the bill's dishes",
              "update sp set Stock=coalesce(Stock,0)-(select sum(Number) from xsmx where "
              "Checkout=0 and OddNumbers=? and SerialNumber=? and xsmx.ProductNo=sp.ProductNo) "
              "where ProductNo in (select ProductNo from xsmx where Checkout=0 and OddNumbers=? "
              "and SerialNumber=? group by ProductNo having sum(Number)<>0)",
              {bill, desk, bill, desk});
    printPlan(raw, "the send's stamp",
              "update xsmx set bs2=? where OddNumbers=? and IsOrder=0 and Flag in (?,?)",
              {bill, bill, QStringLiteral("点菜"), QStringLiteral("赠送")});
    printPlan(raw, "the send's lines with their printers' widths", sendLines, {bill, bill});
}

/**
 * A send of the bill's unsent lines to the kitchen: the stamp, the lines with their printers'
 * widths, one ticket per line in one insert, the lines marked sent, in one transaction.
 * Returns the tickets queued.
 */
template<class Raw>
int send(Raw &raw, const QString &bill, const QString &stamp, const QString &machine,
         const QString &now)
{
    raw.begin();
    raw.exec("update xsmx set bs2=? where OddNumbers=? and IsOrder=0 and Flag in (?,?,?)",
             {stamp, bill, QStringLiteral("点菜"), QStringLiteral("赠送"), QStringLiteral("退菜")});
    const auto lines = raw.rows(sendLines, {bill, stamp});
    QVariantList values;
    for (const auto &line : lines)
        values << 0 << QStringLiteral("厨打一菜一单")
               << QStringLiteral("report/cf%1.fr3").arg(QString::fromUtf8(line.at(2)))
               << QString::fromUtf8(line.at(1))
               << QStringLiteral("select * from xsmx where zj=") + QString::fromUtf8(line.at(0))
               << now << bill << machine;
    const QByteArray insert = "insert into dyrw (PrintMark, PrintType, ReportFile, Printer, "
                              "Search1, StartTime, OddNumbers, MachineNo) values "
        + valueRows(int(lines.size()), 8);
    if (!lines.isEmpty())
        raw.exec(insert.constData(), values);
    raw.exec("update xsmx set IsOrder=1, KitchenPrintingTimes=coalesce(KitchenPrintingTimes,0)+1 "
             "where OddNumbers=? and bs2=?",
             {bill, stamp});
    raw.commit();
    return int(lines.size());
}

/**
 * The settlement of a dine-in bill: the desk claimed for the till (and its row held), the open
 * lines' sum with the desk's start time, the unconfirmed payments, the row that closes the gap
 * (the rest in cash, or the change), the payments confirmed, the stock lowered per dish in one statement, the lines closed, the desk freed and
 * the payment slip queued on the desk's bill printers, in one transaction.
 */
template<class Raw>
void settle(Raw &raw, const QString &bill, const QString &desk, const QString &now,
            const QString &stamp)
{
    raw.begin();
    if (raw.exec("update zzgl set Conflict=? where SerialNumber=? and (Conflict=0 or Conflict is "
                 "null or Conflict=?)",
                 {1, desk, 1})
        != 1)
        std::abort();
    const auto open = raw.rows("select count(*), sum(PaidIn), (select StartTime from zzgl where "
                               "SerialNumber=?) from xsmx where OddNumbers=? and SerialNumber=? "
                               "and Checkout=0",
                               {desk, bill, desk});
    const double due = open.at(0).at(1).toDouble();
    const QString startTime = QString::fromUtf8(open.at(0).at(2));
    const auto payments = raw.rows("select PaymentMethod, PaymentMoney from fkd where "
                                   "OddNumbers=? and Checkout=0 order by zj",
                                   {bill});
    double paid = 0;
    QString methods;
    for (const auto &p : payments) {
        paid += p.at(1).toDouble();
        methods += QString::fromUtf8(p.at(0)) + QLatin1Char(';');
    }
    if (paid != due) {
        raw.exec("insert into fkd (DeskNo, OddNumbers, PaymentMethod, PaymentMoney, PaymentTime, "
                 "Flag, Checkout, StartTime) values (?, ?, ?, ?, ?, ?, 0, ?)",
                 {desk, bill, QStringLiteral("现金"), due - paid, now,
                  paid > due ? QStringLiteral("找零") : QStringLiteral("付款"), startTime});
        methods += QStringLiteral("现金;");
    }
    raw.exec("update fkd set Checkout=1, PaymentTime=?, StartTime=? where OddNumbers=? and "
             "Checkout=0",
             {now, startTime, bill});
    raw.exec("update sp set Stock=coalesce(Stock,0)-(select sum(x.Number) from xsmx x where "
             "x.ProductNo=sp.ProductNo and x.OddNumbers=? and x.SerialNumber=? and x.Checkout=0) "
             "where ProductNo in (select ProductNo from xsmx where OddNumbers=? and "
             "SerialNumber=? and Checkout=0)",
             {bill, desk, bill, desk});
    raw.exec("update xsmx set Checkout=1, CheckoutTime=?, MethodPayment=?, bz5=? where "
             "OddNumbers=? and SerialNumber=? and Checkout=0",
             {now, methods, stamp, bill, desk});
    raw.exec("update zzgl set Flag=0, Status=?, CheckoutTime=?, Conflict=0, CurDiscounted=1, "
             "CurDiscountYHed=0 where SerialNumber=?",
             {QStringLiteral("空闲"), now, desk});
    const auto printers = raw.rows("select Printer, width from zzdyj where DeskNo=? and Bill=? "
                                   "order by zj",
                                   {desk, QStringLiteral("结账单")});
    for (const auto &printer : printers)
        raw.exec("insert into dyrw (PrintMark, PrintType, ReportFile, Printer, Search1, Search2, "
                 "StartTime, OddNumbers, MachineNo) values (0, ?, ?, ?, ?, ?, ?, ?, '01')",
                 {QStringLiteral("付款单"),
                  QStringLiteral("report/fkd%1.fr3").arg(QString::fromUtf8(printer.at(1))),
                  QString::fromUtf8(printer.at(0)),
                  QStringLiteral("select * from xsmx where bz5='%1'").arg(stamp),
                  QStringLiteral("select * from fkd where OddNumbers='%1' and Checkout=1").arg(bill),
                  now, bill});
    raw.commit();
}

/** The guard row every serial passes through, put in on a till's first serial as the till does. */
template<class Raw>
void takeSerialGuard(Raw &raw)
{
    if (raw.exec("update serialguard set Taken=Taken+1 where zj=1") > 0)
        return;
    raw.exec("insert into serialguard (zj, GuardName, Taken) values (1, 'guard1', 1) on conflict "
             "do nothing");
}

/** The daily serial a bill without one takes (the guard row and the lines since its mark). */
template<class Raw>
QString takeSerial(Raw &raw, const QString &day, const QString &exceptBill = QString())
{
    takeSerialGuard(raw);
    const auto mark = raw.rows("select LastValue, LastLine from serialguard where zj=1 and "
                               "GuardDay=?",
                               {day});
    const QString from = day + QStringLiteral(" 00:00:00");
    const QString to = day + QStringLiteral(" 23:59:59");
    QString highest;
    if (mark.isEmpty()) {
        highest = std::max(QString::fromUtf8(raw.scalar("select max(bz9) from xsmx where "
                                                        "StartTime>=? and StartTime<=? and "
                                                        "OddNumbers<>?",
                                                        {from, to, exceptBill})),
                           QString::fromUtf8(raw.scalar("select max(bz9) from xsmx where "
                                                        "Checkout=0 and OddNumbers<>?",
                                                        {exceptBill})));
    } else {
        highest = std::max(QString::fromUtf8(mark.at(0).at(0)),
                           QString::fromUtf8(raw.scalar(
                               "select max(bz9) from xsmx where zj>? and (Checkout=0 or "
                               "(coalesce(StartTime,'')>=? and coalesce(StartTime,'')<=?)) and "
                               "OddNumbers<>?",
                               {QString::fromUtf8(mark.at(0).at(1)).toLongLong(), from, to,
                                exceptBill})));
    }
    const int n = highest.toInt();
    const QString serial = QStringLiteral("%1").arg(n >= 99999 ? 1 : n + 1, 5, 10, QLatin1Char('0'));
    raw.exec("update serialguard set LastValue=?, GuardDay=?, LastLine=(select max(zj) from xsmx) "
             "where zj=1",
             {std::max(highest, serial), day});
    return serial;
}

/** The dish as a touch reads it (sp), once the sold-out list (gqsp) has not named it. */
template<class Raw>
auto dishForSale(Raw &raw, const QString &dish, const QString &day)
{
    const auto dishRow = raw.rows("select ProductNo, BarCode, ProductName, Ename, Unit, Price, "
                                  "IsDiscount, LargeClass, InClass, SmallClass, CostPrice, "
                                  "IsCommission, CommissionMoney, IntegralMulti, KitchenPrinting, "
                                  "Stock, SaleMode from sp where ProductNo=? and Flag=?",
                                  {dish, QStringLiteral("菜品")});
    if (!raw.scalar("select zj from gqsp where ProductNo=? and StartTime>=?", {dish, day})
             .isEmpty())
        std::abort();
    return dishRow;
}

/** The serial guard taken, then the bill's daily serial (bz9), or a new one for a new bill. */
template<class Raw>
QString billSerial(Raw &raw, const QString &bill, const QString &day)
{
    takeSerialGuard(raw);
    const QString serial
        = QString::fromUtf8(raw.scalar("select max(bz9) from xsmx where OddNumbers=?", {bill}));
    return serial.isEmpty() ? takeSerial(raw, day) : serial;
}

/**
 * A dish touched on the bill screen: the desk row checked, the dish read, the sold-out list
 * asked, the serial guard taken and the bill's serial (or a new one) read, the line written,
 * in one transaction. Returns the serial.
 */
template<class Raw>
QString touch(Raw &raw, const QString &desk, const QString &bill, const QString &dish,
              const QString &day, const QString &now)
{
    raw.begin();
    const auto deskRow = raw.rows("select Conflict, Flag, OddNumbers, WaterNo, StartTime, "
                                  "DeskName from zzgl where SerialNumber=?",
                                  {desk});
    const auto dishRow = dishForSale(raw, dish, day);
    const QString serial = billSerial(raw, bill, day);
    const auto &d = dishRow.at(0);
    const double price = d.at(5).toDouble();
    raw.exec("insert into xsmx (OddNumbers, WaterNo, StartTime, SerialNumber, DeskName, "
             "ProductNo, BarCode, ProductName, Unit, Price, Number, Money, DiscountRate, "
             "AfterDiscountPrice, PaidIn, ServiceMark, PriceMode, LargeClass, CashierNo, "
             "CashierName, MachineNo, Flag, Checkout, KitchenPrinting, KitchenPrintingTimes, "
             "OrderMachine, IsOrder, OrderTimes, OrderTime, bf3, bz9, IsSelected) values "
             "(?,?,?,?,?,?,?,?,?,?,1,?,100,?,?,?,?,?,?,?,?,?,0,?,0,?,0,1,?,?,?,0)",
             {bill, QString::fromUtf8(deskRow.at(0).at(3)).toInt(),
              QString::fromUtf8(deskRow.at(0).at(4)), desk, QString::fromUtf8(deskRow.at(0).at(5)),
              dish, QString::fromUtf8(d.at(1)), QString::fromUtf8(d.at(2)),
              QString::fromUtf8(d.at(4)), price, price, price, price, QStringLiteral("正常"),
              QStringLiteral("售价"), QString::fromUtf8(d.at(7)), QStringLiteral("01"),
              QStringLiteral("王"), QStringLiteral("001"), QStringLiteral("点菜"),
              QString::fromUtf8(d.at(14)), QStringLiteral("001前台"), now, price, serial});
    raw.commit();
    return serial;
}

/**
 * A dish touched on the fast-food screen: the dish read, the sold-out list asked, the bill's
 * lines of that dish read for a merge (none merges here), the bill's start read, the serial
 * guard taken and the bill's serial (or a new one) read, the line written, in one transaction.
 * Returns the serial.
 */
template<class Raw>
QString fastFoodTouch(Raw &raw, const QString &bill, int waterNo, const QString &dish,
                      const QString &machine, const QString &day, const QString &now)
{
    raw.begin();
    const auto dishRow = dishForSale(raw, dish, day);
    if (!raw.rows("select * from xsmx where OddNumbers=? and Checkout=0 and ProductNo=? order by "
                  "zj",
                  {bill, dish})
             .isEmpty())
        std::abort();
    QString start = QString::fromUtf8(
        raw.scalar("select max(StartTime) from xsmx where OddNumbers=? and Checkout=0", {bill}));
    if (start.isEmpty())
        start = now;
    const QString serial = billSerial(raw, bill, day);
    const auto &d = dishRow.at(0);
    const double price = d.at(5).toDouble();
    raw.exec("insert into xsmx (OddNumbers, WaterNo, StartTime, ProductNo, BarCode, ProductName, "
             "Unit, Price, Number, Money, DiscountRate, AfterDiscountPrice, PaidIn, ServiceMark, "
             "PriceMode, LargeClass, CashierNo, CashierName, MachineNo, Flag, Checkout, "
             "KitchenPrinting, KitchenPrintingTimes, OrderMachine, IsOrder, Remarks, OrderTimes, "
             "OrderTime, bf3, bz9, IsSelected) values "
             "(?,?,?,?,?,?,?,?,1,?,100,?,?,?,?,?,?,?,?,?,0,?,0,?,0,?,1,?,?,?,0)",
             {bill, waterNo, start, dish, QString::fromUtf8(d.at(1)), QString::fromUtf8(d.at(2)),
              QString::fromUtf8(d.at(4)), price, price, price, price, QStringLiteral("正常"),
              QStringLiteral("售价"), QString::fromUtf8(d.at(7)), QStringLiteral("0009"),
              QStringLiteral("张三"), machine, QStringLiteral("销售"), QString::fromUtf8(d.at(14)),
              machine + QStringLiteral("前台"), QStringLiteral("快餐外卖"), now, price, serial});
    raw.commit();
    return serial;
}

/**
 * A fast-food sale paid in cash with change: the typed payment, the serial checked
 * and kept, the change row, the payments confirmed, the stock, the lines closed, the next bill
 * number and the next serial, in one transaction.
 */
template<class Raw>
void fastFoodSale(Raw &raw, const QString &bill, const QString &machine, const QString &day,
                  const QString &now, int paid = 100)
{
    raw.begin();
    raw.exec("insert into fkd (DeskNo, OddNumbers, PaymentMethod, PaymentMoney, PaymentTime, "
             "Flag, Checkout) values (?, ?, ?, ?, '', ?, 0)",
             {QStringLiteral("快餐"), bill, QStringLiteral("现金"), paid, QStringLiteral("付款")});
    const QString serial = takeSerial(raw, day, bill);
    raw.exec("update xsmx set bz9=? where OddNumbers=? and Checkout=0", {serial, bill});
    const double due = raw.scalar("select sum(PaidIn) from xsmx where OddNumbers=? and "
                                  "Checkout=0",
                                  {bill})
                           .toDouble();
    raw.exec("insert into fkd (DeskNo, OddNumbers, PaymentMethod, PaymentMoney, PaymentTime, "
             "Flag, Checkout) values (?, ?, ?, ?, ?, ?, 0)",
             {QStringLiteral("快餐"), bill, QStringLiteral("现金"), due - paid, now,
              QStringLiteral("找零")});
    raw.exec("update fkd set Checkout=1, PaymentTime=?, StartTime=? where OddNumbers=? and "
             "Checkout=0",
             {now, now, bill});
    raw.exec("update sp set Stock=coalesce(Stock,0)-(select sum(x.Number) from xsmx x where "
             "x.ProductNo=sp.ProductNo and x.OddNumbers=? and x.Checkout=0) where ProductNo in "
             "(select ProductNo from xsmx where OddNumbers=? and Checkout=0)",
             {bill, bill});
    raw.exec("update xsmx set Checkout=1, IsOrder=1, StartTime=?, CheckoutTime=?, "
             "MethodPayment=? where OddNumbers=? and Checkout=0",
             {now, now, QStringLiteral("现金;现金;"), bill});
    raw.scalar("select WaterNo from xsmx where MachineNo=? and Remarks=? and WaterNo is not null "
               "and (Checkout=1 or bs3=? or bs3=?) order by WaterNo desc limit 1",
               {machine, QStringLiteral("快餐外卖"), QStringLiteral("挂账"), QStringLiteral("送餐")});
    raw.scalar("select LastValue from serialguard where zj=1");
    raw.commit();
}

} // namespace RawTill
