#pragma once

#include <platform/db/database.h>
#include <platform/report/reportdata.h>

#include <QString>
#include <QStringList>

#include <optional>

/** Whose sales a report covers: the logged-in cashier ("dq"), all ("qb"), the shift ("jb"). */
enum class ReportScope { Current, All, Shift };

/**
 * What a sales report is asked for, as values: every one of them reaches the statements as a
 * bound parameter. Times are "yyyy-MM-dd hh:mm:ss" texts, as the sale lines store them.
 */
struct SalesReportRequest
{
    ReportScope scope = ReportScope::Current;
    QString start; // empty: from the first sale (a shift whose row is missing)
    QString end;
    QString cashierNo; // the logged-in cashier: the condition of "dq", the report's `sky`
    QString cashierName;
    QString machineNo; // the till whose card issues and recharges the finance report lists
    std::optional<QString> largeClass; // one dish category (xsmx.LargeClass); none: all
    std::optional<QString> deskClass; // one desk class (zzgl.Class); none: all
    QString deskClassCaption = QStringLiteral("全部桌帐"); // `zzfl` of the desk reports
    int accurate = 2; // money decimals of the desk-class report (xtcs.Accurate)
    int method = 0; // and its rounding mode (xtcs.CalculationMethod)
};

/** A report's data sets and variables, ready for its template. */
struct SalesReport
{
    QString templateName; // kccwbb, kcdpbb, kcflbb, zzflbb
    ReportData data;
    bool noData = false; // the finance report found no settled bill in the period
    /** The report cannot be made: a sum lies past the largest amount (never shown as 0). */
    QString refusal;
};

/**
 * The four sales reports of settled sales (xsmx, fkd; open desks from zzgl; card issues and
 * recharges from czjl): finance "财务报表", dishes "单品报表", categories "分类报表" and desk
 * classes "桌帐分类报表". Each report reads all its statements in one read transaction, so a
 * sale settled meanwhile counts everywhere or nowhere. Money sums are read as Money; one past
 * the largest amount gives a report with its refusal.
 * Throws StorageError.
 */
class SalesReports
{
public:
    /** The refusal of a report whose sums pass the largest amount. */
    static const QString pastRange;

    /** "时间范围有误！" for a time that is no time, else empty. */
    static QString timeError(const SalesReportRequest &request);
    /** timeError, and "时间范围有误！" also when the end lies before the start. */
    static QString periodError(const SalesReportRequest &request);

    static SalesReport finance(Database db, const SalesReportRequest &request);
    static SalesReport dishes(Database db, const SalesReportRequest &request);
    static SalesReport categories(Database db, const SalesReportRequest &request);
    static SalesReport deskClasses(Database db, const SalesReportRequest &request);

    /** The dish categories a report may be narrowed to (dl.LargeClass, in the menu's order). */
    static QStringList largeClassNames(Database db);
    /** The desk classes a desk report may be narrowed to (zzgl.Class, sorted). */
    static QStringList deskClassNames(Database db);

    /** Runs between two statements of a report (tests: a sale settled meanwhile). */
    static void setBetweenStatementsHook(std::function<void()> hook);
};
