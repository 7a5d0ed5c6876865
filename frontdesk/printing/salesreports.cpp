/*
 * Builds the four sales reports as bound data sets and template variables, from settled sale
 * lines, payments, open desks and card records. Each public report method hands a static builder
 * to refusingPastRange, which turns a MoneyRangeError raised while reading any sum into a report
 * that carries only its template name and refusal. Every builder first opens one ReadSnapshot and
 * runs all its statements through it, and the hook set by setBetweenStatementsHook fires after
 * each of those statements. Conditions are Condition values whose SQL text and bound values grow
 * together, so each ? keeps its value in order.
 */
#include "salesreports.h"

#include <common/saleflags.h>
#include <common/timetext.h>
#include <platform/db/query.h>
#include <platform/db/storageerror.h>

#include <QDateTime>

#include <algorithm>
#include <functional>

namespace {

// The one error text both timeError and periodError return.
const QString kTimeError = QStringLiteral("时间范围有误！");
// Flag values the sums compare against; they are bound as parameters, not spliced into the SQL
// text.
const QString kGift = SaleFlags::kGift;
const QString kReturn = SaleFlags::kReturned;

// One process-wide hook, kept in a function-local static. It is empty until
// setBetweenStatementsHook sets it, so statementDone does nothing by default.
std::function<void()> &betweenStatements()
{
    static std::function<void()> hook;
    return hook;
}

// Called by ReadSnapshot::rows after each statement opens; runs the hook only when one is set.
void statementDone()
{
    if (betweenStatements())
        betweenStatements()();
}

// A text counts as a time only when all of it parses in TimeText::format. An empty text never
// does, which is why timeError allows only the start to be empty.
bool isTime(const QString &text)
{
    return QDateTime::fromString(text, TimeText::format).isValid();
}

// Wraps the text in single quotes, the form the template variables take: 12.50 becomes '12.50'.
QString quoted(const QString &text)
{
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

// The bbgs caption for the scope. For Shift it is given only when shiftTitled is true; otherwise
// the result is empty and setCommonVariables sets no bbgs.
QString title(ReportScope scope, bool shiftTitled)
{
    switch (scope) {
    case ReportScope::Current:
        return QStringLiteral("'(当前收款员报表)'");
    case ReportScope::All:
        return QStringLiteral("'(全部收款员报表)'");
    case ReportScope::Shift:
        return shiftTitled ? QStringLiteral("'(收款员交班报表)'") : QString();
    }
    // Reached only for a scope value outside the three enumerators.
    return QString();
}

/**
 * The statements of one report in one read transaction: a snapshot on both engines, taken at
 * the first read. Inside a caller's transaction the report reads within it.
 */
class ReadSnapshot
{
public:
    // Begins its own snapshot only when no transaction is open on the connection (depth 0). The
    // begin statements come from the driver, so each engine gets its own form. Inside a caller's
    // transaction m_own stays false, and nothing is begun or ended here.
    explicit ReadSnapshot(Database db)
        : m_db(std::move(db))
        , m_own(m_db.transactionDepth() == 0)
    {
        if (m_own) {
            for (const QString &statement : m_db.driver().snapshotBeginStatements())
                m_db.exec(statement);
        }
    }
    // Ends its own snapshot with ROLLBACK. The report only reads, so nothing is lost, and the
    // rollback runs on every way out: the noData return, a normal return and a thrown
    // MoneyRangeError.
    ~ReadSnapshot()
    {
        if (!m_own)
            return;
        // A destructor must not throw, so a StorageError from the rollback is swallowed here.
        try {
            m_db.exec(QStringLiteral("ROLLBACK"));
        } catch (const StorageError &) {
            // The connection is gone; the server ended the transaction with it.
        }
    }
    // Not copyable, because each copy would end the same transaction again.
    ReadSnapshot(const ReadSnapshot &) = delete;
    ReadSnapshot &operator=(const ReadSnapshot &) = delete;

    // Opens the statement, runs the between-statements hook, and only then copies the rows into a
    // ReportDataSet. A test hook therefore fires once after each read of the snapshot.
    ReportDataSet rows(const QString &sql, const QVariantList &values)
    {
        Query q(m_db);
        q.setSql(sql, values);
        q.open();
        statementDone();
        return ReportDataSet::fromQuery(q);
    }

private:
    Database m_db;
    // True only when this object began the transaction and so must end it.
    bool m_own;
};

/** A condition and its bound values, appended to a statement. */
struct Condition
{
    // Accumulated SQL text. Pieces after the first start with " and ", so the text can follow
    // "where " directly.
    QString sql;
    QVariantList values;

    // Appends text and its values together. The number of ? in text must equal more.size(), in the
    // same order. Returns *this so that calls can chain.
    Condition &add(const QString &text, const QVariantList &more = {})
    {
        sql += text;
        values += more;
        return *this;
    }
};

/** Settled rows of the period, with the cashier of the "dq" scope. */
Condition settledIn(const SalesReportRequest &r, const QString &table, const QString &timeColumn)
{
    // p is the table prefix with its dot, or empty for single-table statements. For example, table
    // "xsmx" and column "CheckoutTime" give "xsmx.Checkout=1 and xsmx.CheckoutTime>=? and
    // xsmx.CheckoutTime<=?", bound to start and end.
    const QString p = table.isEmpty() ? QString() : table + QLatin1Char('.');
    Condition c;
    c.add(QStringLiteral("%1Checkout=1 and %1%2>=? and %1%2<=?").arg(p, timeColumn),
          {r.start, r.end});
    // Only the Current scope narrows the rows to the cashier, by both number and name. All and
    // Shift keep every cashier of the period.
    if (r.scope == ReportScope::Current)
        c.add(QStringLiteral(" and %1CashierNo=? and %1CashierName=?").arg(p),
              {r.cashierNo, r.cashierName});
    return c;
}

// Empty when no category is asked for, so appending it changes nothing. The xsmx prefix needs a
// statement that names that table.
Condition classIn(const SalesReportRequest &r)
{
    Condition c;
    if (r.largeClass)
        c.add(QStringLiteral(" and xsmx.LargeClass=?"), {*r.largeClass});
    return c;
}

// Empty when no desk class is asked for. The zzgl prefix needs zzgl in the statement's FROM.
Condition deskClassIn(const SalesReportRequest &r)
{
    Condition c;
    if (r.deskClass)
        c.add(QStringLiteral(" and zzgl.Class=?"), {*r.deskClass});
    return c;
}

// The card log keeps the date (DateTime) and the time (OperateTime) apart.
Condition cardRowsIn(const SalesReportRequest &r)
{
    // Start and end are split by position in "yyyy-MM-dd hh:mm:ss": the first 10 characters are
    // the day, and the 8 characters after the blank are the time. An end ending in " 23:59:59"
    // gives a t2 of "23:59:59".
    const QString d1 = r.start.left(10), t1 = r.start.mid(11, 8);
    const QString d2 = r.end.left(10), t2 = r.end.mid(11, 8);
    Condition c;
    // The plain day bounds repeat what the pairs say, so that the index on the day is used.
    c.add(QStringLiteral(" and DateTime>=? and DateTime<=?"
                         " and (DateTime>? or (DateTime=? and OperateTime>=?))"
                         " and (DateTime<? or (DateTime=? and OperateTime<=?))"),
          {d1, d2, d1, d1, t1, d2, d2, t2});
    // The card rows of Current are narrowed by the cashier's name alone.
    if (r.scope == ReportScope::Current)
        c.add(QStringLiteral(" and Operator=?"), {r.cashierName});
    return c;
}

// The lines settled in the period, of the class asked for.
Condition settledLinesOfClass(const SalesReportRequest &r)
{
    // Begins with the settled condition, so it can follow "where " directly; the class piece then
    // adds " and xsmx.LargeClass=?" only when one is asked for.
    Condition where = settledIn(r, QStringLiteral("xsmx"), QStringLiteral("CheckoutTime"));
    const Condition classes = classIn(r);
    where.add(classes.sql, classes.values);
    return where;
}

// MoneyRangeError past the largest amount: read as 0, a day past it would look like no sales.
Money moneyAt(const ReportDataSet &set, int row, const QString &field)
{
    // The row and the field name the cell. The exception is not caught here; it reaches
    // refusingPastRange.
    return Money::fromVariant(set.value(row, field));
}

// Reads row 0, for statements of aggregates only, which return a single row.
Money moneyAt(const ReportDataSet &set, const QString &field)
{
    return moneyAt(set, 0, field);
}

// Runs build. On a MoneyRangeError it returns a report with only templateName and refusal set: no
// data is bound and noData stays false, so the refusal is the only sign of the failure.
SalesReport refusingPastRange(const QString &templateName,
                              const std::function<SalesReport()> &build)
{
    try {
        return build();
    } catch (const MoneyRangeError &) {
        SalesReport report;
        report.templateName = templateName;
        report.refusal = SalesReports::pastRange;
        return report;
    }
}

double numberAt(const ReportDataSet &set, int row, const QString &field)
{
    return set.value(row, field).toDouble();
}

// Variables every report sets: bbgs only when title gives one; sky as "'No|Name'" of the logged-in
// cashier; ksrq and jsrq as the quoted period bounds.
void setCommonVariables(ReportData &data, const SalesReportRequest &r, bool shiftTitled)
{
    const QString t = title(r.scope, shiftTitled);
    if (!t.isEmpty())
        data.setVariable(QStringLiteral("bbgs"), t);
    data.setVariable(QStringLiteral("sky"), quoted(r.cashierNo + QLatin1Char('|') + r.cashierName));
    data.setVariable(QStringLiteral("ksrq"), quoted(r.start));
    data.setVariable(QStringLiteral("jsrq"), quoted(r.end));
}

// The shop header rows, read inside the same snapshot as the report's sums.
ReportDataSet shopHeader(ReadSnapshot &snapshot)
{
    return snapshot.rows(QStringLiteral("select * from sjtw order by zj"), {});
}

/** Bills and guests of grouped bill rows (OddNumbers, GuestNumber). */
std::pair<int, double> billsAndGuests(const ReportDataSet &bills)
{
    // The bills come one row per OddNumbers, so the row count is the bill count, and guests add up
    // each bill's GuestNumber. Two bills with 4 and 2 guests give {2, 6.0}.
    double guests = 0;
    for (int i = 0; i < bills.rowCount(); ++i)
        guests += numberAt(bills, i, QStringLiteral("GuestNumber"));
    return {bills.rowCount(), guests};
}

} // namespace

// Replaces the single process-wide hook; an empty function switches it off.
void SalesReports::setBetweenStatementsHook(std::function<void()> hook)
{
    betweenStatements() = std::move(hook);
}

QString SalesReports::timeError(const SalesReportRequest &request)
{
    // An empty start passes, but the end must always parse. A start of "abc" or an empty end gives
    // kTimeError.
    if ((!request.start.isEmpty() && !isTime(request.start)) || !isTime(request.end))
        return kTimeError;
    return QString();
}

QString SalesReports::periodError(const SalesReportRequest &request)
{
    const QString error = timeError(request);
    if (!error.isEmpty())
        return error;
    // The times are compared as text: the fixed "yyyy-MM-dd hh:mm:ss" form sorts in time order. An
    // empty start sorts below any end, so it passes.
    return request.end < request.start ? kTimeError : QString();
}

// Builds kccwbb from these reads: the period's payment total, one row of flag sums, the open
// desks' unsettled bills, the settled bills, the payments per method and this till's card rows. It
// then derives the averages and totals.
static SalesReport financeReport(Database db, const SalesReportRequest &r)
{
    SalesReport report;
    report.templateName = QStringLiteral("kccwbb");
    ReadSnapshot snapshot(db);

    // Payments are matched on PaymentTime. The same condition serves both the payment total and
    // the list per method.
    const Condition fkd = settledIn(r, QString(), QStringLiteral("PaymentTime"));
    const ReportDataSet paid = snapshot.rows(
        QStringLiteral("select sum(PaymentMoney) as PaymentMoney from fkd where ") + fkd.sql,
        fkd.values);

    // One pass over the period's lines for every sum; a line without a flag is no gift.
    const Condition lines = settledIn(r, QString(), QStringLiteral("CheckoutTime"));
    // The parameter order follows the ? in the text: kGift three times (gifts, discounts,
    // reductions), then kReturn twice, then the period's values. Discounts and reductions leave
    // out gift lines, and coalesce makes a null Flag count as a non-gift.
    const ReportDataSet sums = snapshot.rows(
        QStringLiteral(
            "select sum(case when Flag=? then Money else 0 end) as gifts,"
            " sum(case when coalesce(Flag,'')<>? then DiscountMoney else 0 end) as discounts,"
            " sum(case when coalesce(Flag,'')<>? then DiscountYHMoney else 0 end) as reductions,"
            " sum(case when Flag=? then PaidIn else 0 end) as returned,"
            " sum(case when Flag=? then Number else 0 end) as returnedNumber,"
            " sum(PaidIn) as settled from xsmx where ")
            + lines.sql,
        QVariantList {kGift, kGift, kGift, kReturn, kReturn} + lines.values);

    // From the occupied desks to their bills' lines: the few desks lead, not the history.
    const ReportDataSet open = snapshot.rows(
        QStringLiteral("select max(xsmx.OddNumbers) as OddNumbers,sum(xsmx.PaidIn) as \"实收\""
                       " from zzgl cross join xsmx where zzgl.Flag=1 and xsmx.Checkout<>1"
                       " and zzgl.SerialNumber=xsmx.SerialNumber"
                       " and zzgl.OddNumbers=xsmx.OddNumbers group by xsmx.OddNumbers"
                       " order by xsmx.OddNumbers"),
        {});

    // One row per bill with its largest GuestNumber, so a guest count repeated on every line of a
    // bill is counted once.
    const ReportDataSet bills = snapshot.rows(
        QStringLiteral("select OddNumbers,max(GuestNumber) as GuestNumber from xsmx where ")
            + lines.sql + QStringLiteral(" group by OddNumbers order by OddNumbers"),
        lines.values);
    const auto [billCount, guests] = billsAndGuests(bills);
    // Without a settled bill the report stops here, with noData set and no data bound. This also
    // keeps the tjxf division below from ever dividing by zero.
    if (billCount == 0) {
        report.noData = true;
        return report;
    }

    // max() gives each payment method one time and one cashier beside its summed amount.
    const ReportDataSet payments = snapshot.rows(
        QStringLiteral("select PaymentMethod,sum(PaymentMoney) as PaymentMoney,"
                       "max(PaymentTime) as PaymentTime,max(CashierNo) as CashierNo,"
                       "max(CashierName) as CashierName from fkd where ")
            + fkd.sql + QStringLiteral(" group by PaymentMethod order by PaymentMethod"),
        fkd.values);

    const Condition cards = cardRowsIn(r);
    // Card issues and recharges (the two Operate values) of this till. The card condition adds the
    // split day and time bounds and, for Current, the operator.
    const ReportDataSet cardRows = snapshot.rows(
        QStringLiteral("select * from czjl where (Operate=? or Operate=?) and MachineNo=?")
            + cards.sql + QStringLiteral(" order by zj"),
        QVariantList {QStringLiteral("办卡"), QStringLiteral("充值"), r.machineNo} + cards.values);

    // Each value is read as Money, so a sum past the range throws here and the whole report is
    // refused.
    const Money p = moneyAt(paid, QStringLiteral("PaymentMoney"));
    const Money settled = moneyAt(sums, QStringLiteral("settled"));
    // The open bills are added row by row from the grouped result, one row per bill.
    Money openTotal;
    for (int i = 0; i < open.rowCount(); ++i)
        openTotal += moneyAt(open, i, QStringLiteral("实收"));

    report.data.bind(QStringLiteral("frxDBmx"), bills);
    report.data.bind(QStringLiteral("frxDBfkd"), payments);
    report.data.bind(QStringLiteral("frxDBhy"), open);
    report.data.bind(QStringLiteral("frxDBDhyck"), cardRows);
    report.data.bind(QStringLiteral("frxDBtw"), shopHeader(snapshot));

    // Money formatted with toString(2), then quoted as the template expects.
    auto amount = [](Money m) { return quoted(m.toString(2)); };
    setCommonVariables(report.data, r, true);
    // rjxf is payments per guest, and falls back to the whole total when no guest was recorded.
    // tjxf is payments per bill. Payments of 300.00 over 6 guests and 2 bills give 50.00 and
    // 150.00.
    report.data.setVariable(QStringLiteral("rjxf"), amount(guests > 0 ? p.dividedBy(guests) : p));
    report.data.setVariable(QStringLiteral("tjxf"), amount(p.dividedBy(billCount)));
    report.data.setVariable(QStringLiteral("zsje"), amount(moneyAt(sums, QStringLiteral("gifts"))));
    report.data.setVariable(QStringLiteral("yhje"),
                            amount(moneyAt(sums, QStringLiteral("discounts"))
                                   + moneyAt(sums, QStringLiteral("reductions"))));
    report.data.setVariable(QStringLiteral("tcje"),
                            amount(moneyAt(sums, QStringLiteral("returned"))));
    // tcsl is a count, printed as a number with two decimals: 3 returned items give '3.00'.
    report.data.setVariable(
        QStringLiteral("tcsl"),
        quoted(QString::number(numberAt(sums, 0, QStringLiteral("returnedNumber")), 'f', 2)));
    // zjje adds the PaidIn of the settled lines to the unsettled PaidIn of the open desks.
    report.data.setVariable(QStringLiteral("zjje"), amount(settled + openTotal));
    return report;
}

// Builds kcdpbb: one row per product of the period's settled lines, optionally narrowed by
// category and by desk class, with the most sold first.
static SalesReport dishesReport(Database db, const SalesReportRequest &r)
{
    SalesReport report;
    report.templateName = QStringLiteral("kcdpbb");
    ReadSnapshot snapshot(db);
    Condition where = settledLinesOfClass(r);
    QString from = QStringLiteral(" from xsmx where ");
    QString deskColumn;
    // A desk class joins zzgl on SerialNumber, and from then ends in " and " so that the same
    // where text can follow. The desk piece is appended last, so its value is bound after the
    // class value.
    if (r.deskClass) {
        from = QStringLiteral(" from xsmx,zzgl where xsmx.SerialNumber=zzgl.SerialNumber and ");
        deskColumn = QStringLiteral(",max(zzgl.Class) as \"桌帐分类\"");
        const Condition desks = deskClassIn(r);
        where.add(desks.sql, desks.values);
    }
    // Products with the same quantity are ordered by ProductNo, so the order is the same on every
    // print.
    const ReportDataSet rows = snapshot.rows(
        QStringLiteral("select xsmx.ProductNo as \"商品号\",xsmx.ProductName as \"品名\","
                       "max(xsmx.ename) as enames,sum(xsmx.Number) as \"数量\","
                       "sum(xsmx.Money) as \"金额\",sum(xsmx.PaidIn) as \"实收\","
                       "sum(xsmx.DiscountMoney) as \"折扣金额\","
                       "sum(xsmx.DiscountYHMoney) as \"优惠金额\",max(xsmx.Flag) as \"标志\"")
            + deskColumn + from + where.sql
            + QStringLiteral(" group by xsmx.ProductNo,xsmx.ProductName"
                             " order by sum(xsmx.Number) desc,xsmx.ProductNo"),
        where.values);
    report.data.bind(QStringLiteral("frxDBmx"), rows);
    report.data.bind(QStringLiteral("frxDBtw"), shopHeader(snapshot));
    setCommonVariables(report.data, r, false);
    // zzfl shows the caption even when no desk class narrows the rows.
    report.data.setVariable(QStringLiteral("zzfl"), quoted(r.deskClassCaption));
    return report;
}

// Builds kcflbb: sums per category of the settled lines, ordered by each category's earliest
// position in dl.
static SalesReport categoriesReport(Database db, const SalesReportRequest &r)
{
    SalesReport report;
    report.templateName = QStringLiteral("kcflbb");
    ReadSnapshot snapshot(db);
    Condition where = settledLinesOfClass(r);
    // Grouped on the lines alone: a line whose class dl lacks (a surcharge, "临时菜") still
    // counts, and a class that dl lists twice counts once.
    const ReportDataSet sums = snapshot.rows(
        QStringLiteral("select xsmx.LargeClass as LargeClass,sum(xsmx.Number) as n,"
                       "sum(xsmx.Money) as m,sum(xsmx.PaidIn) as p,sum(xsmx.DiscountMoney) as d,"
                       "sum(xsmx.DiscountYHMoney) as y from xsmx where ")
            + where.sql + QStringLiteral(" group by xsmx.LargeClass"),
        where.values);
    // min(SerialNumber) gives each dl category one position, even when dl lists it several times.
    const ReportDataSet listed
        = snapshot.rows(QStringLiteral("select LargeClass,min(SerialNumber) as SerialNumber from dl"
                                       " group by LargeClass"),
                        {});
    // Maps each category to its position text. A category missing here sorts after all the listed
    // ones.
    QHash<QString, QString> order;
    for (int i = 0; i < listed.rowCount(); ++i)
        order.insert(listed.value(i, QStringLiteral("LargeClass")).toString(),
                     listed.value(i, QStringLiteral("SerialNumber")).toString());

    // One sum row with its sort keys. values is the finished output row, in the column order of
    // the data set bound below.
    struct Row
    {
        QString cls, serial;
        bool listed;
        QVector<QVariant> values;
    };
    QVector<Row> rows;
    for (int i = 0; i < sums.rowCount(); ++i) {
        const QString cls = sums.value(i, QStringLiteral("LargeClass")).toString();
        auto money = [&](const char *f) {
            return QVariant(moneyAt(sums, i, QLatin1String(f)).toString());
        };
        // Unlisted categories get an empty 编号 from the default of QHash::value.
        const bool isListed = order.contains(cls);
        rows.append({cls,
                     order.value(cls),
                     isListed,
                     {cls, sums.value(i, QStringLiteral("n")), money("m"), money("p"), money("d"),
                      money("y"), order.value(cls)}});
    }
    // Listed categories come first, ordered by position and then by name; unlisted ones follow,
    // ordered by name. Positions are compared as texts.
    std::sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) {
        if (a.listed != b.listed)
            return a.listed;
        return a.listed ? std::make_pair(a.serial, a.cls) < std::make_pair(b.serial, b.cls)
                        : a.cls < b.cls;
    });
    QVector<QVector<QVariant>> values;
    for (const Row &row : rows)
        values.append(row.values);
    // The seven column names match the seven values each Row holds, in the same order.
    report.data.bind(
        QStringLiteral("frxDBmx"),
        ReportDataSet({QStringLiteral("大类"), QStringLiteral("数量"), QStringLiteral("金额"),
                       QStringLiteral("实收"), QStringLiteral("折扣金额"),
                       QStringLiteral("优惠金额"), QStringLiteral("编号")},
                      values));
    report.data.bind(QStringLiteral("frxDBtw"), shopHeader(snapshot));
    setCommonVariables(report.data, r, false);
    return report;
}

// Builds zzflbb: figures of settled lines and payments joined to zzgl and grouped per desk class,
// with amounts rounded by the request's decimals and rounding method.
static SalesReport deskClassesReport(Database db, const SalesReportRequest &r)
{
    SalesReport report;
    report.templateName = QStringLiteral("zzflbb");
    ReadSnapshot snapshot(db);
    const Condition desks = deskClassIn(r);
    Condition lines = settledIn(r, QStringLiteral("xsmx"), QStringLiteral("CheckoutTime"));
    // Lines reach a desk through SerialNumber, and payments through fkd.DeskNo. The desk-class
    // piece and its values are added to both conditions.
    lines.add(QStringLiteral(" and xsmx.SerialNumber=zzgl.SerialNumber") + desks.sql, desks.values);
    Condition pays = settledIn(r, QStringLiteral("fkd"), QStringLiteral("PaymentTime"));
    pays.add(QStringLiteral(" and fkd.DeskNo=zzgl.SerialNumber") + desks.sql, desks.values);

    const ReportDataSet paid = snapshot.rows(
        QStringLiteral("select sum(fkd.PaymentMoney) as PaymentMoney from fkd,zzgl where ")
            + pays.sql,
        pays.values);
    // Four binds come before the period's values: kGift for gifts, discounts and reductions, then
    // kReturn for returned.
    const ReportDataSet sums = snapshot.rows(
        QStringLiteral(
            "select sum(case when xsmx.Flag=? then xsmx.Money else 0 end) as gifts,"
            " sum(case when coalesce(xsmx.Flag,'')<>? then xsmx.DiscountMoney else 0 end)"
            " as discounts,"
            " sum(case when coalesce(xsmx.Flag,'')<>? then xsmx.DiscountYHMoney else 0 end)"
            " as reductions,"
            " sum(case when xsmx.Flag=? then xsmx.PaidIn else 0 end) as returned"
            " from xsmx,zzgl where ")
            + lines.sql,
        QVariantList {kGift, kGift, kGift, kReturn} + lines.values);
    const ReportDataSet bills = snapshot.rows(
        QStringLiteral("select xsmx.OddNumbers as OddNumbers,max(xsmx.GuestNumber) as GuestNumber"
                       " from xsmx,zzgl where ")
            + lines.sql + QStringLiteral(" group by xsmx.OddNumbers"),
        lines.values);
    const ReportDataSet rows = snapshot.rows(
        QStringLiteral("select zzgl.Class as \"大类\",sum(xsmx.Number) as \"数量\","
                       "sum(xsmx.Money) as \"金额\",sum(xsmx.PaidIn) as \"实收\","
                       "sum(xsmx.DiscountMoney) as \"折扣金额\","
                       "sum(xsmx.DiscountYHMoney) as \"优惠金额\" from xsmx,zzgl where ")
            + lines.sql + QStringLiteral(" group by zzgl.Class order by zzgl.Class"),
        lines.values);
    const ReportDataSet payments = snapshot.rows(
        QStringLiteral("select fkd.PaymentMethod as \"付款方式\","
                       "sum(fkd.PaymentMoney) as \"付款金额\",max(fkd.PaymentTime) as \"付款时间\","
                       "max(fkd.CashierNo) as \"收款员编号\",max(fkd.CashierName) as \"收款员姓名\""
                       " from fkd,zzgl where ")
            + pays.sql + QStringLiteral(" group by fkd.PaymentMethod order by fkd.PaymentMethod"),
        pays.values);

    const auto [billCount, guests] = billsAndGuests(bills);
    const Money p = moneyAt(paid, QStringLiteral("PaymentMoney"));
    // Shortest decimal form after the till's rounding: 12.5, not 12.50.
    auto amount
        = [&r](Money m) { return quoted(RoundMoney(r.accurate - 1, r.method, m).toString()); };
    // Counts go through the same rounding as amounts, then through Money's text form.
    auto count = [&r](double n) {
        return quoted(Money::fromDouble(RoundMoney(r.accurate - 1, r.method, n)).toString());
    };

    report.data.bind(QStringLiteral("frxDBmx"), rows);
    report.data.bind(QStringLiteral("frxDBfkd"), payments);
    report.data.bind(QStringLiteral("frxDBtw"), shopHeader(snapshot));
    setCommonVariables(report.data, r, false);
    report.data.setVariable(QStringLiteral("zzfl"), quoted(r.deskClassCaption));
    report.data.setVariable(QStringLiteral("yybs"), count(billCount));
    report.data.setVariable(QStringLiteral("krzs"), count(guests));
    // Unlike finance, a period without bills still builds this report; then tjxf falls back to p
    // instead of dividing by zero.
    report.data.setVariable(QStringLiteral("rjxf"), amount(guests > 0 ? p.dividedBy(guests) : p));
    report.data.setVariable(QStringLiteral("tjxf"),
                            amount(billCount > 0 ? p.dividedBy(billCount) : p));
    report.data.setVariable(QStringLiteral("zsje"), amount(moneyAt(sums, QStringLiteral("gifts"))));
    report.data.setVariable(QStringLiteral("yhje"),
                            amount(moneyAt(sums, QStringLiteral("discounts"))
                                   + moneyAt(sums, QStringLiteral("reductions"))));
    report.data.setVariable(QStringLiteral("tcje"),
                            amount(moneyAt(sums, QStringLiteral("returned"))));
    return report;
}

const QString SalesReports::pastRange = QStringLiteral("金额超出范围，无法统计报表！");

// Each public report passes its template name both to its builder and to refusingPastRange, so a
// refused report names the same template. The lambda runs before refusingPastRange returns, so
// capturing by reference is enough.
SalesReport SalesReports::finance(Database db, const SalesReportRequest &r)
{
    return refusingPastRange(QStringLiteral("kccwbb"), [&] { return financeReport(db, r); });
}

SalesReport SalesReports::dishes(Database db, const SalesReportRequest &r)
{
    return refusingPastRange(QStringLiteral("kcdpbb"), [&] { return dishesReport(db, r); });
}

SalesReport SalesReports::categories(Database db, const SalesReportRequest &r)
{
    return refusingPastRange(QStringLiteral("kcflbb"), [&] { return categoriesReport(db, r); });
}

SalesReport SalesReports::deskClasses(Database db, const SalesReportRequest &r)
{
    return refusingPastRange(QStringLiteral("zzflbb"), [&] { return deskClassesReport(db, r); });
}

namespace {

// Runs sql and collects column 0 as text, in result order. Empty texts, including nulls, are
// skipped.
QStringList distinctTexts(Database &db, const QString &sql)
{
    QStringList texts;
    db.select(sql, {}, [&texts](QSqlQuery &q) {
        while (q.next()) {
            const QString t = q.value(0).toString();
            if (!t.isEmpty())
                texts << t;
        }
    });
    return texts;
}

} // namespace

// Grouped per category and ordered by its smallest SerialNumber, the same position the categories
// report sorts by.
QStringList SalesReports::largeClassNames(Database db)
{
    return distinctTexts(
        db,
        QStringLiteral("select LargeClass from dl group by LargeClass order by min(SerialNumber)"));
}

QStringList SalesReports::deskClassNames(Database db)
{
    return distinctTexts(db, QStringLiteral("select distinct Class from zzgl order by Class"));
}
