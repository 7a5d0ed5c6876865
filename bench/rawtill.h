#pragma once

#include "rawengines.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <QVariantList>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <type_traits>
#include <utility>

/*
 * The till's busiest writes as a hand-written program would make them straight through the
 * engine's own API (RawSqlite or RawPostgres): the statements the work needs and no more, each
 * prepared once. The benchmarks set the till's own code beside these.
 */
namespace RawTill {

// The reads the till's own code makes in the same words.
inline const char *const openLineTotals
    = "select sum(Money), sum(PaidIn), sum(Number) from xsmx where Checkout=0 and OddNumbers=? "
      "and SerialNumber=?";

/** The settlement's stock: each dish of the open lines lowered by its quantity, in one pass. */
inline const char *const stockLowered
    = "update sp set Stock=coalesce(Stock,0)-sold.n from (select ProductNo, sum(Number) as n from "
      "xsmx where +Checkout=0 and OddNumbers=? and SerialNumber=? group by ProductNo having "
      "sum(Number)<>0) sold where sp.ProductNo=sold.ProductNo";

/** The send: the unsent lines stamped with their batch, marked sent and counted, returning what
 *  their tickets need (key, a return?, printer, still open?, the printer's width). */
inline const char *const sendStamp
    = "update xsmx set bs2=case when Flag=? then ? else ? end, IsOrder=1, "
      "KitchenPrintingTimes=case when Checkout=0 then coalesce(KitchenPrintingTimes,0)+1 else "
      "KitchenPrintingTimes end where OddNumbers=? and IsOrder=0 and Flag in (?,?,?) returning "
      "zj, case when Flag=? then 1 else 0 end, KitchenPrinting, case when Checkout=0 then 1 else "
      "0 end, (select d.width from dyj d where d.Printer=xsmx.KitchenPrinting order by d.zj "
      "limit 1)";

/** A sale line with every column the till writes, as its layer writes a new line. */
inline const char *const lineInsert
    = "insert into xsmx (OddNumbers,WaterNo,StartTime,CheckoutTime,SerialNumber,DeskName,"
      "ProductNo,BarCode,ProductName,ename,Unit,Price,Number,Money,Flavor,DiscountRate,"
      "DiscountMoney,DiscountYHMoney,AfterDiscountPrice,PaidIn,ServiceMark,PriceMode,IsDiscount,"
      "LargeClass,InClass,SmallClass,MemberNo,MemberCardCode,CashierNo,CashierName,ServicerNo,"
      "ServicerName,CostPrice,MachineNo,Flag,RetreatReason,GuestNumber,GuestInfo,MethodPayment,"
      "IsCommission,CommissionMoney,IntegralMulti,Checkout,KitchenPrinting,KitchenPrintingTimes,"
      "OrderMachine,OrderName,IsOrder,Remarks,OrderRemarks,OrderTimes,OrderTime,bs1,bs2,bs3,bf1,"
      "bf2,bf3,bz9,IsSelected) values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,"
      "?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";

/**
 * A new line's 60 values in lineInsert's order: the columns given, the others empty (numbers 0),
 * as the till's layer fills a line it has no value for.
 */
inline QVariantList lineValues(const QHash<QString, QVariant> &given)
{
    static const QStringList columns = QString::fromLatin1(lineInsert)
                                           .section(QLatin1Char('('), 1, 1)
                                           .section(QLatin1Char(')'), 0, 0)
                                           .split(QLatin1Char(','));
    static const QStringList numbers {QStringLiteral("DiscountMoney"),
                                      QStringLiteral("DiscountYHMoney"),
                                      QStringLiteral("CostPrice"),
                                      QStringLiteral("GuestNumber"),
                                      QStringLiteral("CommissionMoney"),
                                      QStringLiteral("IntegralMulti"),
                                      QStringLiteral("Checkout"),
                                      QStringLiteral("KitchenPrintingTimes"),
                                      QStringLiteral("IsOrder"),
                                      QStringLiteral("OrderTimes"),
                                      QStringLiteral("bf1"),
                                      QStringLiteral("bf2"),
                                      QStringLiteral("bf3"),
                                      QStringLiteral("IsSelected")};
    QVariantList values;
    values.reserve(columns.size());
    for (const QString &column : columns)
        values << given.value(column, numbers.contains(column) ? QVariant(0) : QVariant(QString()));
    return values;
}

/** The transfer slips of a desk operation: one print task per printer the desk names for
 *  "换并台", each with the operation's log row. */
template<class Raw>
void queueTransferSlips(Raw &raw, const QString &desk, const QString &type, const QString &report,
                        qint64 logRow, const QString &time, const QString &bill,
                        const QString &machine)
{
    const QString none;
    for (const auto &printer : raw.rows("select Printer, width from zzdyj where DeskNo=? and "
                                        "Bill=? order by zj",
                                        {desk, QStringLiteral("换并台")}))
        raw.exec("insert into dyrw (PrintMark,PrintType,ReportFile,Printer,Search1,Search2,"
                 "Search3,Reserve1,Reserve2,StartTime,PrintTime,OddNumbers,Parameters,MachineNo,"
                 "Reserve3) values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                 {0, type,
                  QStringLiteral("report/%1%2.fr3").arg(report, QString::fromUtf8(printer.at(1))),
                  QString::fromUtf8(printer.at(0)),
                  QStringLiteral("select * from zzczjl where zj=%1").arg(logRow), none, none, none,
                  none, time, none, bill, none, machine, none});
}

/** The plans of a settlement's and a send's reads and writes of the bill. */
template<class Raw>
void printBillPlans(Raw &raw, const QString &bill, const QString &desk)
{
    printPlan(raw, "the bill's open lines and totals", openLineTotals, {bill, desk});
    printPlan(raw, "the bill's lines closed",
              "update xsmx set Checkout=1 where +Checkout=0 and OddNumbers=? and SerialNumber=?",
              {bill, desk});
    printPlan(raw, "the bill's unconfirmed payments",
              "select * from fkd where OddNumbers=? and Checkout=0 order by zj", {bill});
    printPlan(raw, "the stock of the bill's dishes", stockLowered, {bill, desk});
    printPlan(raw, "the send's stamp and marks", sendStamp,
              {QStringLiteral("退菜"), bill, bill, bill, QStringLiteral("点菜"),
               QStringLiteral("赠送"), QStringLiteral("退菜"), QStringLiteral("退菜")});
}

/** "?,?,?": n placeholders. */
inline QByteArray placeholders(int n)
{
    QByteArray text;
    for (int i = 0; i < n; ++i)
        text += i ? ",?" : "?";
    return text;
}

/**
 * A send of the bill's unsent lines to the kitchen: the dishes and gifts stamped with the
 * send's batch and the returns with their own, marked sent and counted in one statement that
 * returns them with their printers' widths, then one ticket per open line in one insert (COPY
 * from as many rows as the till's layer copies), in one transaction.
 * Returns the tickets queued.
 */
template<class Raw>
int send(Raw &raw, const QString &bill, const QString &stamp, const QString &machine,
         const QString &now)
{
    const QString none;
    raw.begin();
    const QString returned = QStringLiteral("退菜");
    const auto lines
        = raw.rows(sendStamp,
                   {returned, stamp + QStringLiteral("b"), stamp, bill, QStringLiteral("点菜"),
                    QStringLiteral("赠送"), returned, returned});
    QVector<QVariantList> rows;
    for (const auto &line : lines) {
        if (line.at(3) != "1")
            continue; // settled meanwhile: marked, no ticket
        rows.append({0, QStringLiteral("厨打一菜一单"),
                     QStringLiteral("report/cf%1.fr3").arg(QString::fromUtf8(line.at(4))),
                     QString::fromUtf8(line.at(2)),
                     QStringLiteral("select * from xsmx where zj=") + QString::fromUtf8(line.at(0)),
                     none, none, none, none, now, none, bill, none, machine, none});
    }
    const int tickets = int(rows.size());
    const QByteArray columns = "dyrw (PrintMark,PrintType,ReportFile,Printer,Search1,Search2,"
                               "Search3,Reserve1,Reserve2,StartTime,PrintTime,OddNumbers,"
                               "Parameters,MachineNo,Reserve3)";
    // Many tickets go as COPY data, as the till's layer sends them: its second round trip costs
    // the server less than reading as many rows of values.
    if constexpr (std::is_same_v<Raw, RawPostgres>) {
        if (tickets >= Database::kCopyFromRows) {
            raw.copyIn(("COPY " + columns + " FROM STDIN").constData(), rows);
            raw.commit();
            return tickets;
        }
    }
    QVariantList values;
    for (const QVariantList &row : std::as_const(rows))
        values += row;
    if (tickets > 0)
        raw.execLater(("insert into " + columns + " values " + valueRows(tickets, 15)).constData(),
                      values);
    raw.commit();
    return tickets;
}

/** The statement that writes a payment row, as the checkouts write it. */
inline const char *const paymentInsert
    = "insert into fkd (DeskNo,OddNumbers,PaymentMethod,PaymentMoney,PaymentTime,Flag,Checkout,"
      "Customer,MemberNo,MemberCardNo,MemberDiscount,MemberIntegral,StartTime,CashierNo,"
      "CashierName,MachineNo,Remarks) values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";

/** The open lines' figures a settlement reads, from the desk, the bill (three times), the desk,
 *  the bill (twice), then (dine-in) the desk again. */
inline const char *const settlementFigures
    = "select count(*) as n, sum(Money) as m, sum(PaidIn) as p, sum(Number) as q, (select "
      "StartTime from zzgl where SerialNumber=?) as st, sum(case when IsOrder=1 then 1 else 0 "
      "end) as o, (select count(*) from xsmx where +Checkout=1 and OddNumbers=? and IsOrder=1) "
      "as ob, (select count(*) from jztz where OddNumbers=? and DeskNo=?) as j, (select "
      "count(*) from hyjz where OddNumbers=? and GiveBack in (1, 2) and State in (1, 3) and "
      "Settled=1) as g from xsmx where +Checkout=0 and OddNumbers=?";

/**
 * The open lines' figures of a settlement (count, sums, the desk's start time, ordered lines,
 * ordered lines of an earlier checkout, adjustments, card give-backs still owed) with the bill's
 * payments (their card columns too) in one read: the payments' sum, the methods' list and how
 * many are unconfirmed; the figures into open.
 */
template<class Raw>
double openBillWithPayments(Raw &raw, const QString &bill, const QString &desk,
                            QList<QByteArray> &open, QString &methods, int &unconfirmed)
{
    const bool dineIn = !desk.isEmpty();
    const QByteArray figures
        = QByteArray(settlementFigures) + (dineIn ? " and SerialNumber=?" : "");
    const QByteArray sql = "select f.zj, f.PaymentMethod, f.PaymentMoney, f.Checkout, f.Flag, "
                           "f.MemberNo, f.MemberDiscount, f.MemberCardNo, f.Customer, b.* from ("
        + figures + ") b left join fkd f on f.OddNumbers=? order by f.zj";
    QVariantList values {desk, bill, bill, desk, bill, bill};
    if (dineIn)
        values << desk;
    values << bill;
    double entered = 0;
    unconfirmed = 0;
    const auto rows = raw.rows(sql.constData(), values);
    for (const auto &p : rows) {
        if (p.at(0).isEmpty())
            continue;
        entered += p.at(2).toDouble();
        methods += QString::fromUtf8(p.at(1)) + QLatin1Char(';');
        unconfirmed += p.at(3) == "0" ? 1 : 0;
    }
    open = rows.at(0).mid(9);
    return entered;
}

/**
 * The settlement of a dine-in bill as the checkout runs it, in one transaction: the desk claimed
 * for the till (and its row held), the open lines' figures with the desk's start time, the
 * payments, the row that closes the gap (the rest in cash, or the change), the payments confirmed,
 * the stock lowered per dish in one statement, the lines closed, the desk freed and the payment
 * slip queued on the desk's bill printers.
 */
template<class Raw>
void settle(Raw &raw, const QString &bill, const QString &desk, const QString &now,
            const QString &stamp)
{
    const QString none;
    raw.begin();
    // The claim leaves the desk freed as the commit shows it, and holds its row; it goes with
    // the bill's read.
    int claimed = 0;
    raw.execLater("update zzgl set Flag=?, Status=?, CheckoutTime=?, Conflict=0, CurDiscounted=1, "
                  "CurDiscountYHed=0 where SerialNumber=? and (Conflict=0 or Conflict is null or "
                  "Conflict=?)",
                  {0, QStringLiteral("空闲"), now, desk, 1}, &claimed);
    QList<QByteArray> open;
    QString methods;
    int unconfirmed = 0;
    const double paid = openBillWithPayments(raw, bill, desk, open, methods, unconfirmed);
    if (claimed != 1)
        std::abort();
    const double due = open.at(2).toDouble();
    const QString startTime = QString::fromUtf8(open.at(4));
    if (paid != due) {
        raw.exec(paymentInsert,
                 {desk, bill, QStringLiteral("现金"), due - paid, now,
                  paid > due ? QStringLiteral("找零") : QStringLiteral("付款"), 1, none, none, none,
                  1, 0, startTime, QStringLiteral("0009"), none, QStringLiteral("01"), none});
        methods += QStringLiteral("现金;");
    }
    if (unconfirmed > 0)
        raw.exec("update fkd set Checkout=1, PaymentTime=?, StartTime=? where OddNumbers=? and "
                 "+Checkout=0",
                 {now, startTime, bill});
    raw.execLater(stockLowered, {bill, desk});
    raw.execLater("update xsmx set Checkout=1, CheckoutTime=?, MethodPayment=?, MemberNo=?, "
                  "MemberCardCode=?, GuestInfo=coalesce(GuestInfo,'')||?, bz5=case when IsOrder=1 "
                  "then ? else ? end where +Checkout=0 and OddNumbers=? and SerialNumber=?",
                  {now, methods, none, none, none, stamp, none, bill, desk});
    const auto printers = raw.rows("select Printer, width from zzdyj where DeskNo=? and Bill=? "
                                   "order by zj",
                                   {desk, QStringLiteral("结账单")});
    for (const auto &printer : printers)
        raw.execLater(
            "insert into dyrw (PrintMark,PrintType,ReportFile,Printer,Search1,Search2,"
            "Search3,Reserve1,Reserve2,StartTime,PrintTime,OddNumbers,Parameters,MachineNo,"
            "Reserve3) values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
            {0, QStringLiteral("付款单"),
             QStringLiteral("report/fkd%1.fr3").arg(QString::fromUtf8(printer.at(1))),
             QString::fromUtf8(printer.at(0)),
             QStringLiteral("select * from xsmx where bz5='%1'").arg(stamp),
             QStringLiteral("select * from fkd where OddNumbers='%1' and Checkout=1").arg(bill),
             QStringLiteral("select * from hy where SerialNumber=''"), none, none, now, none, bill,
             none, QStringLiteral("01"), none});
    raw.commit();
}

/** The guard row every serial passes through, put in on a till's first serial as the till does. */
template<class Raw>
void takeSerialGuard(Raw &raw)
{
    if (raw.exec("update serialguard set Taken=Taken+1 where zj=?", {1}) > 0)
        return;
    raw.exec("insert into serialguard (zj, GuardName, Taken) values (?, ?, 0) on conflict do "
             "nothing",
             {1, QStringLiteral("guard1")});
    raw.exec("update serialguard set Taken=Taken+1 where zj=?", {1});
}

/** The bill's own daily serial (bz9), empty when it has none. */
template<class Raw>
QString ownSerial(Raw &raw, const QString &bill)
{
    return QString::fromUtf8(raw.scalar("select max(bz9) from xsmx where OddNumbers=?", {bill}));
}

/**
 * The day's highest serial as the till reads it: the lines since the guard row's mark, or the
 * day's lines and the open ones when the row has no mark for the day; a bill left out when
 * given (then also its own serial, when the mark is that).
 */
template<class Raw>
QString daysHighestSerial(Raw &raw, const QString &day, const QString &exceptBill = QString())
{
    const bool except = !exceptBill.isEmpty();
    const QVariantList bill = except ? QVariantList {exceptBill} : QVariantList {};
    const QVariantList range {day + QStringLiteral(" 00:00:00"), day + QStringLiteral(" 23:59:59")};
    const auto mark = raw.rows(
        except ? "select g.LastValue, g.LastLine, (select max(bz9) from xsmx where zj>g.LastLine "
                 "and (Checkout=0 or (coalesce(StartTime,'')>=? and coalesce(StartTime,'')<=?)) "
                 "and OddNumbers<>?) from (select 1 as one) k left join serialguard g on g.zj=? "
                 "and g.GuardDay=?"
               : "select g.LastValue, g.LastLine, (select max(bz9) from xsmx where zj>g.LastLine "
                 "and (Checkout=0 or (coalesce(StartTime,'')>=? and coalesce(StartTime,'')<=?))) "
                 "from (select 1 as one) k left join serialguard g on g.zj=? and g.GuardDay=?",
        range + bill + QVariantList {1, day});
    QString given = QString::fromUtf8(mark.value(0).value(0));
    QString opened = QString::fromUtf8(mark.value(0).value(2));
    QString open;
    if (mark.value(0).value(1).isEmpty()) {
        opened = QString::fromUtf8(
            raw.scalar(except ? "select max(bz9) from xsmx where StartTime>=? and StartTime<=? and "
                                "OddNumbers<>?"
                              : "select max(bz9) from xsmx where StartTime>=? and StartTime<=?",
                       range + bill));
        open = QString::fromUtf8(raw.scalar(except ? "select max(bz9) from xsmx where "
                                                     "Checkout=0 and OddNumbers<>?"
                                                   : "select max(bz9) from xsmx where Checkout=0",
                                            bill));
    }
    if (except && !given.isEmpty() && given == ownSerial(raw, exceptBill))
        given.clear();
    return std::max({opened, open, given});
}

/** The serial after highest: five digits, "00001" after "99999" or none. */
inline QString serialAfter(const QString &highest)
{
    const int n = highest.toInt();
    return QStringLiteral("%1").arg(n >= 99999 || n <= 0 ? 1 : n + 1, 5, 10, QLatin1Char('0'));
}

/** A settlement's serial: the guard taken and the day's highest read, leaving the bill out. */
template<class Raw>
QString takeSerial(Raw &raw, const QString &day, const QString &exceptBill)
{
    takeSerialGuard(raw);
    return serialAfter(daysHighestSerial(raw, day, exceptBill));
}

/** The guard row notes the serial a settlement kept, unless a later one is noted for the day. */
template<class Raw>
void recordSerial(Raw &raw, const QString &day, const QString &serial)
{
    raw.exec("update serialguard set LastValue=case when GuardDay=? and LastValue>? then "
             "LastValue else ? end, GuardDay=?, LastLine=(select max(zj) from xsmx) where zj=?",
             {day, serial, serial, day, 1});
}

/**
 * The bill's serial as a touch takes it: its own when it has one, read with the day's highest
 * (through the guard row's note, in one read once the day has one); otherwise the next given out
 * by one statement on the guard row (made first on a till's first serial), and the bill read
 * again in case its first line came in meanwhile. With a side connection (PostgreSQL), as the
 * till on a server: the bill's lock goes with the read, so no re-read, and the serial is given
 * on the side, which commits at once and holds the guard row for that statement only.
 */
template<class Raw>
QString billSerial(Raw &raw, const QString &bill, const QString &day, Raw *side = nullptr)
{
    if (side)
        raw.execLater("select pg_advisory_xact_lock(cast(? as integer), hashtext(?))", {1, bill});
    const auto state = raw.rows(
        "select (select max(bz9) from xsmx where OddNumbers=?), g.LastValue, g.LastLine, (select "
        "max(bz9) from xsmx where zj>g.LastLine and (Checkout=0 or (coalesce(StartTime,'')>=? and "
        "coalesce(StartTime,'')<=?))) from (select 1 as one) k left join serialguard g on g.zj=? "
        "and g.GuardDay=?",
        {bill, day + QStringLiteral(" 00:00:00"), day + QStringLiteral(" 23:59:59"), 1, day});
    QString serial = QString::fromUtf8(state.at(0).at(0));
    if (!serial.isEmpty())
        return serial;
    const QString read = state.at(0).at(2).isEmpty()
        ? daysHighestSerial(raw, day)
        : std::max(QString::fromUtf8(state.at(0).at(3)), QString::fromUtf8(state.at(0).at(1)));
    const QString next = serialAfter(read);
    constexpr bool postgres = std::is_same_v<Raw, RawPostgres>;
    const char *const give = postgres
        ? "update serialguard set Taken=Taken+1, GuardDay=?, LastGiven=case when "
          "(GuardDay=? and LastValue>?) then case when LastValue='99999' then '00001' "
          "else right('00000' || (cast(LastValue as integer)+1), 5) end else ? end, "
          "LastValue=case when (GuardDay=? and LastValue>?) then (case when "
          "LastValue='99999' then LastValue else case when LastValue='99999' then "
          "'00001' else right('00000' || (cast(LastValue as integer)+1), 5) end end) "
          "else ? end, LastLine=(select max(zj) from xsmx) where zj=? returning "
          "LastGiven"
        : "update serialguard set Taken=Taken+1, GuardDay=?, LastGiven=case when "
          "(GuardDay=? and LastValue>?) then case when LastValue='99999' then '00001' "
          "else substr('00000' || (cast(LastValue as integer)+1), -5) end else ? end, "
          "LastValue=case when (GuardDay=? and LastValue>?) then (case when "
          "LastValue='99999' then LastValue else case when LastValue='99999' then "
          "'00001' else substr('00000' || (cast(LastValue as integer)+1), -5) end end) "
          "else ? end, LastLine=(select max(zj) from xsmx) where zj=? returning "
          "LastGiven";
    const QVariantList values {day, day, read, next, day, read, std::max(read, next), 1};
    Raw &giver = side ? *side : raw;
    QString given = QString::fromUtf8(giver.scalar(give, values));
    if (given.isEmpty()) {
        takeSerialGuard(giver);
        given = QString::fromUtf8(giver.scalar(give, values));
    }
    if (side)
        return given;
    serial = ownSerial(raw, bill);
    return serial.isEmpty() ? given : serial;
}

/** The dish as a touch reads it (sp), with whether the sold-out list (gqsp) names it today. */
inline const char *const dishWithSoldOut
    = "select ProductNo, BarCode, ProductName, Ename, Unit, Price, IsDiscount, LargeClass, "
      "InClass, SmallClass, CostPrice, IsCommission, CommissionMoney, IntegralMulti, "
      "KitchenPrinting, Stock, SaleMode, case when exists (select 1 from gqsp where "
      "gqsp.ProductNo=sp.ProductNo and gqsp.StartTime>=?) then 1 else 0 end as SoldOutToday "
      "from sp ";

template<class Raw>
auto dishForSale(Raw &raw, const QString &dish, const QString &day)
{
    const auto dishRow
        = raw.rows((QByteArray(dishWithSoldOut) + "where ProductNo=? and Flag=?").constData(),
                   {day, dish, QStringLiteral("菜品")});
    if (dishRow.isEmpty() || dishRow.at(0).at(17) != "0")
        std::abort();
    return dishRow;
}

/** A touch's one read: the desk row, the bill's serial and open sums, and the dish with its
 *  sold-out mark (NULLs when none), from the bill, the desk, the day, the dish and its flag. */
inline const char *const touchRead
    = "select z.Conflict as DeskConflict, z.Flag as DeskFlag, z.OddNumbers as DeskBill, "
      "z.WaterNo as DeskWaterNo, z.StartTime as DeskStartTime, z.DeskName as DeskName, "
      "b.BillSerial, b.BillMoney, b.BillPaidIn, d.* from (select max(bz9) as BillSerial, "
      "sum(case when Checkout=0 then Money end) as BillMoney, sum(case when Checkout=0 then "
      "PaidIn end) as BillPaidIn from xsmx where OddNumbers=?) b join zzgl z on z.SerialNumber=? "
      "left join (select ProductNo, BarCode, ProductName, Ename, Unit, Price, IsDiscount, "
      "LargeClass, InClass, SmallClass, CostPrice, IsCommission, CommissionMoney, IntegralMulti, "
      "KitchenPrinting, Stock, SaleMode, case when exists (select 1 from gqsp where "
      "gqsp.ProductNo=sp.ProductNo and gqsp.StartTime>=?) then 1 else 0 end as SoldOutToday, 1 "
      "as DishFound from sp where ProductNo=? and Flag=? limit 1) d on 1=1";

/**
 * A dish touched on the bill screen: the desk row, the bill's serial and sums and the dish with
 * its sold-out mark read at once, a new serial taken only for the bill's first line (given on
 * the side connection when there is one), the range checked on the sums read, the line written
 * with the COMMIT, in one transaction. Returns the serial.
 */
template<class Raw>
QString touch(Raw &raw, const QString &desk, const QString &bill, const QString &dish,
              const QString &day, const QString &now, Raw *side = nullptr)
{
    raw.begin();
    const auto read = raw.rows(touchRead, {bill, desk, day, dish, QStringLiteral("菜品")});
    if (read.isEmpty() || read.at(0).at(26) != "0")
        std::abort();
    const auto &r = read.at(0);
    const double price = r.at(14).toDouble();
    if (std::abs(r.at(7).toDouble() + price) >= 1e12
        || std::abs(r.at(8).toDouble() + price) >= 1e12)
        std::abort();
    QString serial = QString::fromUtf8(r.at(6));
    if (serial.isEmpty())
        serial = billSerial(raw, bill, day, side);
    const QVector<QByteArray> d = r.mid(9);
    raw.commitWith("insert into xsmx (OddNumbers, WaterNo, StartTime, SerialNumber, DeskName, "
                   "ProductNo, BarCode, ProductName, Unit, Price, Number, Money, DiscountRate, "
                   "AfterDiscountPrice, PaidIn, ServiceMark, PriceMode, LargeClass, CashierNo, "
                   "CashierName, MachineNo, Flag, Checkout, KitchenPrinting, KitchenPrintingTimes, "
                   "OrderMachine, IsOrder, OrderTimes, OrderTime, bf3, bz9, IsSelected) values "
                   "(?,?,?,?,?,?,?,?,?,?,1,?,100,?,?,?,?,?,?,?,?,?,0,?,0,?,0,1,?,?,?,0)",
                   {bill,
                    QString::fromUtf8(r.at(3)).toInt(),
                    QString::fromUtf8(r.at(4)),
                    desk,
                    QString::fromUtf8(r.at(5)),
                    dish,
                    QString::fromUtf8(d.at(1)),
                    QString::fromUtf8(d.at(2)),
                    QString::fromUtf8(d.at(4)),
                    price,
                    price,
                    price,
                    price,
                    QStringLiteral("正常"),
                    QStringLiteral("售价"),
                    QString::fromUtf8(d.at(7)),
                    QStringLiteral("01"),
                    QStringLiteral("王"),
                    QStringLiteral("001"),
                    QStringLiteral("点菜"),
                    QString::fromUtf8(d.at(14)),
                    QStringLiteral("001前台"),
                    now,
                    price,
                    serial});
    return serial;
}

/**
 * A dish touched on the fast-food screen: the dish read, the sold-out list asked, the bill's
 * lines of that dish read for a merge (none merges here), the bill's start read, the bill's
 * serial read (or a new one taken), the line written and the bill's sums checked, in one
 * transaction. Returns the serial.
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
             {bill,
              waterNo,
              start,
              dish,
              QString::fromUtf8(d.at(1)),
              QString::fromUtf8(d.at(2)),
              QString::fromUtf8(d.at(4)),
              price,
              price,
              price,
              price,
              QStringLiteral("正常"),
              QStringLiteral("售价"),
              QString::fromUtf8(d.at(7)),
              QStringLiteral("0009"),
              QStringLiteral("张三"),
              machine,
              QStringLiteral("销售"),
              QString::fromUtf8(d.at(14)),
              machine + QStringLiteral("前台"),
              QStringLiteral("快餐外卖"),
              now,
              price,
              serial});
    // The bill's sums checked against the range of an amount, as every add of a line does.
    raw.rows("select sum(Money), sum(PaidIn) from xsmx where +Checkout=0 and OddNumbers=?", {bill});
    raw.commit();
    return serial;
}

/** The next fast-food bill's number on the till: its highest water number, noted or used, + 1. */
template<class Raw>
QString nextFastFoodBill(Raw &raw, const QString &machine)
{
    const int used = raw.scalar("select WaterNo from xsmx where MachineNo=? and Remarks=? and "
                                "WaterNo is not null and (Checkout=1 or bs3=? or bs3=?) order by "
                                "WaterNo desc limit 1",
                                {machine, QStringLiteral("快餐外卖"), QStringLiteral("挂账"),
                                 QStringLiteral("送餐")})
                         .toInt();
    const int noted
        = raw.scalar("select max(WaterNo) from fastfoodwatermark where MachineNo=?", {machine})
              .toInt();
    return QStringLiteral("0000") + machine + QString::number(std::max(used, noted) + 1);
}

/**
 * A fast-food sale paid in cash with change, in one transaction: the bill's sums, the cash row
 * looked for and the typed payment written, the open lines' figures, the serial checked and kept,
 * the payments read, the change row, the payments confirmed, the check-off list's printers, the
 * stock, the lines closed, the next bill number and its serial.
 */
template<class Raw>
void fastFoodSale(Raw &raw, const QString &bill, const QString &machine, const QString &day,
                  const QString &now, int paid = 100)
{
    const QString cash = QStringLiteral("现金");
    const QString none;
    raw.begin();
    raw.rows("select sum(Money), sum(PaidIn), sum(Number) from xsmx where +Checkout=0 and "
             "OddNumbers=?",
             {bill});
    raw.scalar("select min(zj) from fkd where OddNumbers=? and PaymentMethod=? and +Checkout=0 and "
               "coalesce(MemberCardNo,'')=''",
               {bill, cash});
    raw.exec(paymentInsert,
             {none, bill, cash, paid, none, QStringLiteral("付款"), 0, none, none, none, 1, 0, none,
              QStringLiteral("0009"), QStringLiteral("张三"), machine, none});
    QList<QByteArray> open;
    QString methods;
    int unconfirmed = 0;
    const double entered = openBillWithPayments(raw, bill, none, open, methods, unconfirmed);
    const double due = open.at(2).toDouble();
    const QString serial = takeSerial(raw, day, bill);
    raw.exec("update xsmx set bz9=? where +Checkout=0 and OddNumbers=?", {serial, bill});
    recordSerial(raw, day, serial);
    raw.exec(paymentInsert,
             {none, bill, cash, due - entered, now, QStringLiteral("找零"), 1, none, none, none, 1,
              0, now, QStringLiteral("0009"), QStringLiteral("张三"), machine, none});
    methods += cash + QLatin1Char(';');
    raw.exec("update fkd set Checkout=1, PaymentTime=?, StartTime=?, Flag=case when Flag=? then ? "
             "else coalesce(Flag,'')||? end where OddNumbers=? and +Checkout=0",
             {now, now, QStringLiteral("部分付款"), QStringLiteral("付款"), none, bill});
    raw.rows("select Printer, width from zzdyj where DeskNo=? and Bill=? order by zj",
             {QStringLiteral("快餐"), QStringLiteral("划菜单")});
    raw.exec("update sp set Stock=coalesce(Stock,0)-sold.n from (select ProductNo, sum(Number) "
             "as n from xsmx where +Checkout=0 and OddNumbers=? group by ProductNo having "
             "sum(Number)<>0) sold where sp.ProductNo=sold.ProductNo",
             {bill});
    raw.exec("update xsmx set Flag=coalesce(Flag,'')||?, Checkout=1, IsOrder=1, StartTime=?, "
             "CheckoutTime=?, MethodPayment=?, MemberNo=?, MemberCardCode=?, GuestNumber=1, "
             "GuestInfo=coalesce(GuestInfo,'')||?, PriceMode=case when Money>PaidIn then "
             "coalesce(PriceMode,'')||? else PriceMode end where +Checkout=0 and OddNumbers=?",
             {none, now, now, methods, none, none, none, QStringLiteral("(折)"), bill});
    raw.rows("select max(bz9), count(*) from xsmx where OddNumbers=?",
             {nextFastFoodBill(raw, machine)});
    raw.commit();
}

/** A terminal's order as its worker reads it: the dishes of n numbers beside the bill so far,
 *  its round and each dish's first running promotion. */
inline QByteArray terminalOrderRead(int n)
{
    return "select (select max(bz9) from xsmx where OddNumbers=?) as BillSerial, (select "
           "max(OrderTimes) from xsmx where OddNumbers=?) as BillRound, b.BillMoney, "
           "b.BillPaidIn, d.*, x.* from (select sum(Money) as BillMoney, sum(PaidIn) as "
           "BillPaidIn from xsmx where +Checkout=0 and OddNumbers=?) b left join (select "
           "ProductNo, BarCode, ProductName, Ename, Unit, Price, IsDiscount, LargeClass, InClass, "
           "SmallClass, CostPrice, IsCommission, CommissionMoney, IntegralMulti, KitchenPrinting, "
           "Stock, SaleMode, case when exists (select 1 from gqsp where "
           "gqsp.ProductNo=sp.ProductNo and gqsp.StartTime>=?) then 1 else 0 end as "
           "SoldOutToday, 1 as DishFound from sp where ProductNo in ("
        + placeholders(n)
        + ")) d on 1=1 left join (select * from (select cxmx.ProductNo as BesideProductNo, "
          "cxd.CXName as PromotionKind, cxmx.Price as PromotionPrice, cxmx.DiscountRate as "
          "PromotionRate, cxmx.DiscountYHMoney as PromotionOff, 1 as PromotionFound, "
          "row_number() over (partition by cxmx.ProductNo order by cxd.zj, cxmx.zj) as "
          "PromotionRank from cxd, cxmx where cxd.CXdNo=cxmx.CXNo and cxd.StartDate<=? and "
          "cxd.OverDate>=? and cxd.StartTime<=? and cxd.OverTime>=? and cxd.Flag=? and "
          "cxmx.ProductNo in ("
        + placeholders(n) + ")) p where PromotionRank=1) x on x.BesideProductNo=d.ProductNo";
}

/** What a terminal's order names: the request's row (t1), the terminal, its desk, the dishes
 *  (one of each), its time. */
struct TerminalOrder
{
    qint64 request = 0;
    QString terminal;
    QString desk;
    QStringList dishes;
    QString day; // yyyy-MM-dd
    QString clock; // hh:mm:ss
    QString machine;
};

/**
 * A terminal's order of one of each dish on an open desk's bill that has its serial, as the
 * terminal's worker makes it, in one transaction: the logged-in servicer and the desk in one
 * read, the desk held and read again in one update, the dishes with the bill, its round and their
 * promotions in one read, the lines in one insert, the kitchen tickets (the batch's lines marked
 * sent returning their printers, a ticket each in one insert sent with the next statement), the
 * request marked with the COMMIT.
 * Returns the lines written.
 */
template<class Raw>
int terminalOrder(Raw &raw, const TerminalOrder &o)
{
    const QString none;
    const QString now = o.day + QLatin1Char(' ') + o.clock;
    raw.begin();
    const auto both = raw.rows(
        "select s.ServicerNo, s.ServicerName, z.DeskName, z.Flag, z.OddNumbers, z.WaterNo, "
        "z.StartTime, z.ServicerNo, z.ServicerName, z.GuestNumber, z.GuestInfo from (select 1 as "
        "one) k left join (select pda.ServicerNo, pda.ServicerName from pda, fwy where "
        "pda.OrderMachineNo=? and pda.ServicerNo=fwy.JobNo and pda.ServicerNo<>'' limit 1) s on "
        "1=1 left join zzgl z on z.SerialNumber=? order by z.zj",
        {o.terminal, o.desk});
    if (both.isEmpty() || both.at(0).at(0).isEmpty() || both.at(0).at(3) != "1")
        std::abort();
    const QVector<QVector<QByteArray>> servicer {both.at(0).mid(0, 2)};
    const QVector<QByteArray> d = both.at(0).mid(2);
    const QString bill = QString::fromUtf8(d.at(2));
    const auto held = raw.rows("update zzgl set Conflict=Conflict where SerialNumber=? and "
                               "(Conflict=0 or Conflict is null) returning Flag, OddNumbers, "
                               "WaterNo",
                               {o.desk});
    if (held.isEmpty() || held.at(0).at(1) != d.at(2) || held.at(0).at(2) != d.at(3))
        std::abort();

    QVariantList values {bill, bill, bill, o.day};
    for (const QString &dish : o.dishes)
        values << dish;
    values << o.day << o.day << o.clock << o.clock << QStringLiteral("正常");
    for (const QString &dish : o.dishes)
        values << dish;
    const auto read = raw.rows(terminalOrderRead(int(o.dishes.size())).constData(), values);
    const auto &first = read.at(0);
    const QString serial = QString::fromUtf8(first.at(0));
    const int round = first.at(1).isEmpty() ? 1 : first.at(1).toInt() + 1;
    double billMoney = first.at(2).toDouble();
    if (serial.isEmpty())
        std::abort();
    const QString batch = o.desk + QString::fromUtf8(d.at(3)) + o.day + o.clock;
    const QString orderName = QString::fromUtf8(servicer.at(0).at(0)) + QLatin1Char('|')
        + QString::fromUtf8(servicer.at(0).at(1));
    QVariantList lines;
    for (const QString &dish : o.dishes) {
        const auto it = std::find_if(read.begin(), read.end(), [&dish](const auto &row) {
            return QString::fromUtf8(row.at(4)) == dish;
        });
        // Sold out, unknown or promoted: not the order this side writes.
        if (it == read.end() || it->at(21) != "0" || !it->at(28).isEmpty())
            std::abort();
        const auto &r = *it;
        const double price = r.at(9).toDouble();
        billMoney += price;
        if (std::abs(billMoney) >= 1e12)
            std::abort();
        lines += lineValues({{QStringLiteral("OddNumbers"), bill},
                             {QStringLiteral("WaterNo"), QString::fromUtf8(d.at(3)).toInt()},
                             {QStringLiteral("StartTime"), QString::fromUtf8(d.at(4))},
                             {QStringLiteral("SerialNumber"), o.desk},
                             {QStringLiteral("DeskName"), QString::fromUtf8(d.at(0))},
                             {QStringLiteral("ProductNo"), dish},
                             {QStringLiteral("BarCode"), QString::fromUtf8(r.at(5))},
                             {QStringLiteral("ProductName"), QString::fromUtf8(r.at(6))},
                             {QStringLiteral("ename"), QString::fromUtf8(r.at(7))},
                             {QStringLiteral("Unit"), QString::fromUtf8(r.at(8))},
                             {QStringLiteral("Price"), price},
                             {QStringLiteral("Number"), 1},
                             {QStringLiteral("Money"), price},
                             {QStringLiteral("DiscountRate"), 100},
                             {QStringLiteral("AfterDiscountPrice"), price},
                             {QStringLiteral("PaidIn"), price},
                             {QStringLiteral("ServiceMark"), QStringLiteral("正常")},
                             {QStringLiteral("PriceMode"), QStringLiteral("售价")},
                             {QStringLiteral("IsDiscount"), QString::fromUtf8(r.at(10))},
                             {QStringLiteral("LargeClass"), QString::fromUtf8(r.at(11))},
                             {QStringLiteral("InClass"), QString::fromUtf8(r.at(12))},
                             {QStringLiteral("SmallClass"), QString::fromUtf8(r.at(13))},
                             {QStringLiteral("CostPrice"), r.at(14).toDouble()},
                             {QStringLiteral("IsCommission"), QString::fromUtf8(r.at(15))},
                             {QStringLiteral("CommissionMoney"), r.at(16).toDouble()},
                             {QStringLiteral("IntegralMulti"), r.at(17).toDouble()},
                             {QStringLiteral("ServicerNo"), QString::fromUtf8(d.at(5))},
                             {QStringLiteral("ServicerName"), QString::fromUtf8(d.at(6))},
                             {QStringLiteral("GuestNumber"), QString::fromUtf8(d.at(7)).toInt()},
                             {QStringLiteral("GuestInfo"), QString::fromUtf8(d.at(8))},
                             {QStringLiteral("MachineNo"), o.machine},
                             {QStringLiteral("Flag"), QStringLiteral("点菜")},
                             {QStringLiteral("KitchenPrinting"), QString::fromUtf8(r.at(18))},
                             {QStringLiteral("OrderMachine"), o.terminal},
                             {QStringLiteral("OrderName"), orderName},
                             {QStringLiteral("OrderTimes"), round},
                             {QStringLiteral("OrderTime"), now},
                             {QStringLiteral("bs2"), batch},
                             {QStringLiteral("bf3"), price},
                             {QStringLiteral("bz9"), serial}});
    }
    const QByteArray one(lineInsert);
    const QByteArray insert
        = one.left(one.indexOf(" values ") + 8) + valueRows(int(o.dishes.size()), 60);
    raw.exec(insert.constData(), lines);

    const auto sent = raw.rows(
        "update xsmx set IsOrder=1, KitchenPrintingTimes=coalesce(KitchenPrintingTimes,0)+1 "
        "where +Checkout=0 and OddNumbers=? and coalesce(IsOrder,0)<>1 and IsOrder=0 and bs2=? "
        "returning zj, KitchenPrinting, (select d.width from dyj d where "
        "d.Printer=xsmx.KitchenPrinting order by d.zj limit 1)",
        {bill, batch});
    if (sent.size() != o.dishes.size())
        std::abort();
    QVariantList tickets;
    int count = 0;
    for (const auto &line : sent) {
        if (line.at(1).isEmpty())
            continue;
        ++count;
        tickets += QVariantList {
            0,
            QStringLiteral("厨打一菜一单"),
            QStringLiteral("report/cf%1.fr3").arg(QString::fromUtf8(line.at(2))),
            QString::fromUtf8(line.at(1)),
            QStringLiteral("select * from xsmx where zj=") + QString::fromUtf8(line.at(0)),
            none,
            none,
            none,
            none,
            now,
            none,
            bill,
            none,
            o.machine,
            none};
    }
    if (count > 0)
        raw.execLater(("insert into dyrw (PrintMark,PrintType,ReportFile,Printer,Search1,Search2,"
                       "Search3,Reserve1,Reserve2,StartTime,PrintTime,OddNumbers,Parameters,"
                       "MachineNo,Reserve3) values "
                       + valueRows(count, 15))
                          .constData(),
                      tickets);
    raw.commitWith("update t1 set Digest=?, Processing=? where zj=?",
                   {QStringLiteral("digest"), QStringLiteral("是"), o.request});
    return int(o.dishes.size());
}

} // namespace RawTill
