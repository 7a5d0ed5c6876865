/*
 * Builds the report data that a template is edited and previewed against, and lists the data-set
 * names and variables templates may use. A template file name is cut down by baseName to a key
 * without its width and ".fr3". That key picks either a sales-report builder or a variable list.
 * TemplateSampleFor sends the four sales-report templates through their builder over the sample
 * bill's settlement day, and every other template through TemplateSampleData, which binds the
 * sample bill's query results under each data-set name. Each function reads the database on its
 * own, so no call order is needed.
 */
#include "templatesample.h"

#include "salesreports.h"

#include <common/GlobalVal.h>
#include <platform/db/query.h>

#include <QDate>
#include <QHash>

namespace {

// Runs one query with positional values and returns its rows as a data set for binding.
ReportDataSet rowsOf(Database &db, const QString &sql, const QVariantList &values)
{
    Query q(db);
    q.setSql(sql, values);
    q.open();
    return ReportDataSet::fromQuery(q);
}

/** The template's name without its width and ".fr3": "kccwbb" of "kccwbb58.fr3". */
QString baseName(const QString &fileName)
{
    QString name = fileName;
    if (name.endsWith(QStringLiteral(".fr3"), Qt::CaseInsensitive))
        name.chop(4);
    // Strips every trailing digit, so a width of any length goes: "zd80.fr3" and "zd58" both give
    // "zd".
    while (!name.isEmpty() && name.back().isDigit())
        name.chop(1);
    return name;
}

using BuildReport = SalesReport (*)(Database, const SalesReportRequest &);

// QHash::value gives a null pointer for an unknown key, so every template except the four sales
// reports yields null here, which TemplateSampleFor and TemplateIsSalesReport test.
BuildReport salesReportOf(const QString &fileName)
{
    static const QHash<QString, BuildReport> reports = {
        {QStringLiteral("kccwbb"), &SalesReports::finance},
        {QStringLiteral("kcdpbb"), &SalesReports::dishes},
        {QStringLiteral("kcflbb"), &SalesReports::categories},
        {QStringLiteral("zzflbb"), &SalesReports::deskClasses},
    };
    return reports.value(baseName(fileName));
}

} // namespace

ReportData TemplateSampleData(Database db, const QString &bill, const QString &machineNo)
{
    ReportData data;
    // The batch check-off list calls the return reason RetreatReasons; its template reads that.
    const ReportDataSet lines
        = rowsOf(db,
                 QStringLiteral("select xsmx.*,xsmx.RetreatReason as RetreatReasons from xsmx "
                                "where OddNumbers=? order by LargeClass,zj"),
                 {bill});
    const ReportDataSet payments
        = rowsOf(db, QStringLiteral("select * from fkd where OddNumbers=? order by zj"), {bill});
    const ReportDataSet members
        = rowsOf(db, QStringLiteral("select * from hy where SerialNumber=?"), {QString()});
    // Each data set is bound under both of its names: the bill lines as frxDBmx and frxDBmx2, for
    // example, so a template using either name reads the same rows.
    for (const auto &[names, set] :
         {std::pair {QStringList {QStringLiteral("frxDBmx"), QStringLiteral("frxDBmx2")}, lines},
          std::pair {QStringList {QStringLiteral("frxDBfkd"), QStringLiteral("frxDBfkd2")},
                     payments},
          std::pair {QStringList {QStringLiteral("frxDBhy"), QStringLiteral("frxDBhy2")}, members}})
        for (const QString &name : names)
            data.bind(name, set);
    // frxDBsc is bound only where the sc table exists, and only with the rows of this bill on this
    // machine; elsewhere it stays unbound.
    if (db.tableExists(QStringLiteral("sc")))
        data.bind(QStringLiteral("frxDBsc"),
                  rowsOf(db, QStringLiteral("select * from sc where OddNumbers=? and MachineNo=?"),
                         {bill, machineNo}));
    data.bind(QStringLiteral("frxDBDhyck"),
              rowsOf(db, QStringLiteral("select * from czjl where Operate=?"), {QString()}));
    // Both log samples hold only the rows keyed below 100, in key order.
    const ReportDataSet someCards
        = rowsOf(db, QStringLiteral("select * from czjl where zj<? order by zj"), {100});
    data.bind(QStringLiteral("frxDBhyczjl"), someCards);
    data.bind(QStringLiteral("frxDBzzczjl"),
              rowsOf(db, QStringLiteral("select * from zzczjl where zj<? order by zj"), {100}));
    data.bind(QStringLiteral("frxDBtw"),
              rowsOf(db, QStringLiteral("select * from sjtw order by zj"), {}));
    return data;
}

ReportData TemplateSampleFor(Database db, const QString &fileName, const QString &bill,
                             const QString &machineNo)
{
    const BuildReport build = salesReportOf(fileName);
    if (!build)
        return TemplateSampleData(db, bill, machineNo);
    // max gives null for a bill with no lines, and its text is then empty, so the next step falls
    // back to today.
    const QString settled
        = db.scalar(QStringLiteral("select max(CheckoutTime) from xsmx where OddNumbers=?"), {bill})
              .toString();
    // Any time text of at least ten characters is cut to its yyyy-MM-dd part, which the request
    // bounds then extend to the whole day.
    const QString day = settled.size() >= 10
        ? settled.left(10)
        : QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    SalesReportRequest request;
    // Covers every cashier over the day, while the current cashier, the machine and the global
    // rounding and calculation settings still go to the builder.
    request.scope = ReportScope::All;
    request.start = day + QStringLiteral(" 00:00:00");
    request.end = day + QStringLiteral(" 23:59:59");
    request.cashierNo = GstrCashierNo;
    request.cashierName = GstrCashierName;
    request.machineNo = machineNo;
    request.accurate = GintXtcsAccurate;
    request.method = GintXtcsCalculationMethod;
    // Only the report's data is kept; the rest of the built report is dropped.
    ReportData data = build(db, request).data;
    // A day without sales gives the finance report nothing; the shop header still prints.
    if (!data.dataSet(QStringLiteral("frxDBtw"))) {
        Query header(db);
        header.setSql(QStringLiteral("select * from sjtw order by zj"));
        header.open();
        data.bind(QStringLiteral("frxDBtw"), ReportDataSet::fromQuery(header));
    }
    return data;
}

// The eleven names TemplateSampleData can bind, frxDBsc among them even where that set is left
// unbound.
QStringList TemplateDataSetNames()
{
    return {
        QStringLiteral("frxDBmx"),     QStringLiteral("frxDBmx2"),   QStringLiteral("frxDBfkd"),
        QStringLiteral("frxDBfkd2"),   QStringLiteral("frxDBhy"),    QStringLiteral("frxDBhy2"),
        QStringLiteral("frxDBsc"),     QStringLiteral("frxDBDhyck"), QStringLiteral("frxDBhyczjl"),
        QStringLiteral("frxDBzzczjl"), QStringLiteral("frxDBtw")};
}

QStringList TemplateVariables(const QString &fileName)
{
    static const QHash<QString, QStringList> variables = {
        {QStringLiteral("zd"), {QStringLiteral("zdss")}},
        {QStringLiteral("kccwbb"),
         {QStringLiteral("bbgs"), QStringLiteral("sky"), QStringLiteral("ksrq"),
          QStringLiteral("jsrq"), QStringLiteral("rjxf"), QStringLiteral("tjxf"),
          QStringLiteral("zsje"), QStringLiteral("yhje"), QStringLiteral("tcje"),
          QStringLiteral("tcsl"), QStringLiteral("zjje")}},
        {QStringLiteral("kcdpbb"),
         {QStringLiteral("bbgs"), QStringLiteral("sky"), QStringLiteral("ksrq"),
          QStringLiteral("jsrq"), QStringLiteral("zzfl")}},
        {QStringLiteral("kcflbb"),
         {QStringLiteral("bbgs"), QStringLiteral("sky"), QStringLiteral("ksrq"),
          QStringLiteral("jsrq")}},
        {QStringLiteral("zzflbb"),
         {QStringLiteral("bbgs"), QStringLiteral("sky"), QStringLiteral("ksrq"),
          QStringLiteral("jsrq"), QStringLiteral("zzfl"), QStringLiteral("yybs"),
          QStringLiteral("krzs"), QStringLiteral("rjxf"), QStringLiteral("tjxf"),
          QStringLiteral("zsje"), QStringLiteral("yhje"), QStringLiteral("tcje")}},
    };
    // An unknown base name gives an empty list, so every template gets at least the five
    // built-ins, appended after its own variables.
    return variables.value(baseName(fileName))
        + QStringList {QStringLiteral("Date"), QStringLiteral("Time"), QStringLiteral("Now"),
                       QStringLiteral("Page"), QStringLiteral("Line")};
}

bool TemplateIsSalesReport(const QString &fileName)
{
    return salesReportOf(fileName) != nullptr;
}
