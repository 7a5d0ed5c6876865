/*
 * Loads the till's configuration from sn.ini and from the fd, xtcs, webserv, gzz and dyj tables
 * into the globals of GlobalVal.h. Each table reader opens a query through openFirstRow and reads
 * its first row with integerField or textField. These fall back to 0 or an empty text when the
 * table, the row or the column is missing, so an older or partial database still starts.
 * fillSystemInfo copies globals that load and loadTillDevices set, so it only carries loaded
 * values when called after them. The file also purges old print tasks and formats stored times.
 */
#include "systemparameters.h"

#include <frontdesk/foundation/untDataBase.h>
#include <frontdesk/foundation/untSnIni.h>

#include <common/GlobalVal.h>
#include <common/timetext.h>
#include <platform/db/query.h>
#include <platform/db/storageerror.h>

#include <QtDebug>

namespace SystemParameters {

namespace {

// A parameter that an older database lacks, or that holds no number, reads as 0 rather than
// stopping the till at start.
int integerField(const Query &row, const QString &field)
{
    // An empty query, whether from a missing table or no matching row, is checked before the field
    // lookup.
    if (row.isEmpty() || !row.hasField(field))
        return 0;
    try {
        // A StorageError from the conversion is logged and read as 0, so a bad value never stops
        // start-up.
        return row.asInteger(field);
    } catch (const StorageError &e) {
        WriteDebugLog(e.logText());
        return 0;
    }
}

QString textField(const Query &row, const QString &field)
{
    if (row.isEmpty() || !row.hasField(field))
        return QString();
    return row.asString(field);
}

// The first row of the statement; an empty result when the table is missing.
void openFirstRow(Query &row, const Database &db, const QString &table, const QString &sql,
                  const QVariantList &values = QVariantList())
{
    Database database = db;
    // For a missing table the query is left unopened, and the field readers then see it as empty.
    if (!database.tableExists(table))
        return;
    // The statement is not limited to one row; the readers use only the row the query is on after
    // opening.
    row.setSql(sql, values);
    row.open();
}

} // namespace

// Takes the accessor values into the globals, then compares them with the raw key texts. The file
// is rewritten only when an accessor returned something other than what the file holds.
void readTillIdentity(SnIni &ini)
{
    GstrSingleVersion = ini.singleVersion();
    GstrAutoTabvoy = ini.autoTabvoy();
    GstrMachineNo = ini.htcode();
    // SingleVersion is read from the network section, while AutoTabvoy and htcode come from the
    // Setings section.
    const bool changed
        = ini.text(SnIni::sectionNetwork, QStringLiteral("SingleVersion")) != GstrSingleVersion
        || ini.text(SnIni::sectionSetings, QStringLiteral("AutoTabvoy")) != GstrAutoTabvoy
        || ini.text(SnIni::sectionSetings, QStringLiteral("htcode")) != GstrMachineNo;
    if (!changed)
        return;
    ini.setSingleVersion(GstrSingleVersion);
    ini.setAutoTabvoy(GstrAutoTabvoy);
    ini.setHtcode(GstrMachineNo);
    // A failed save only warns; the globals keep their values for this run.
    if (!ini.save())
        qWarning() << "sn.ini not written:" << ini.errorString();
}

bool takeFirstRun(SnIni &ini)
{
    // Any non-empty value of first means the first run has already happened.
    if (!ini.first().isEmpty())
        return false;
    ini.setFirst(QStringLiteral("1"));
    // True is returned even when saving fails, and the file then still holds an empty first.
    if (!ini.save())
        qWarning() << "sn.ini not written:" << ini.errorString();
    return true;
}

void readPrintSwitches(const SnIni &ini)
{
    GintJzdgs = ini.jzdgs();
    GintJzddy = ini.jzddy();
    GintClwldd = ini.clwldd();
}

void load(const Database &db)
{
    Query fd(db);
    // Only the branch row whose zj is 1 is read.
    openFirstRow(fd, db, QStringLiteral("fd"), QStringLiteral("select * from fd where zj=1"));
    GstrFdBranchNo = textField(fd, QStringLiteral("BranchNo"));
    GstrFdBranchName = textField(fd, QStringLiteral("BranchName"));
    GstrFdBranchPwd = textField(fd, QStringLiteral("BranchPwd"));
    GintFdChainMembers = integerField(fd, QStringLiteral("ChainMembers"));

    Query xtcs(db);
    openFirstRow(xtcs, db, QStringLiteral("xtcs"), QStringLiteral("select * from xtcs"));
    // Each column read through x gives 0 when the column is missing.
    auto x
        = [&xtcs](const char *column) { return integerField(xtcs, QString::fromLatin1(column)); };
    GintXtcsCommodityCode = x("CommodityCode");
    GstrXtcsUserName = textField(xtcs, QStringLiteral("UserName"));
    GintXtcsCategoryClass = x("CategoryClass");
    GintXtcsIsWirelessOrder = x("IsWirelessOrder");
    GintXtcsIsDirectOrder = x("IsDirectOrder");
    GintXtcsIsKitchenPrint = x("IsKitchenPrint");
    GintXtcsIsClearDesk = x("IsClearDesk");
    GintXtcsMemberTicket = x("MemberTicket");
    GintXtcsTakeawayMode = x("TakeawayMode");
    GintXtcsKitchenMode = x("KitchenMode");
    GintXtcsReceiptNumber = x("ReceiptNumber");
    GintXtcsPrintMemuCopy = x("PrintMemuCopy");
    GintXtcsIsInputServicers = x("IsInputServicers");
    GintXtcsTADeskNo = x("TADeskNo");
    GintXtcsAccurate = x("Accurate");
    GintXtcsCalculationMethod = x("CalculationMethod");
    GintXtcsCheckInputAmount = x("CheckInputAmount");
    GintXtcsIsWarehouses = x("IsWarehouses");
    GintXtcsIsAnalysisMaterials = x("IsAnalysisMaterials");
    GintXtcsIsTableComputer = x("IsTableComputer");
    GintXtcsPortTableComputer = x("PortTableComputer");
    GintXtcsISServiceFunction = x("ISServiceFunction");
    GintXtcsIsAntiSettlement = x("IsAntiSettlement");
    GintXtcsIsCancelWholeDesk = x("IsCancelWholeDesk");
    GintXtcsNoMemberCardConsump = x("NoMemberCardConsump");
    GintXtcsIntegralToMoney = x("IntegralToMoney");
    GintXtcsIsSplitCheckout = x("IsSplitCheckout");
    GintXtcsIsDishChangeDesk = x("IsDishChangeDesk");
    GintXtcsMemberIntegralMethod = x("MemberIntegralMethod");

    Query webserv(db);
    // Ordering by zj makes the row with the lowest zj the one that is read.
    openFirstRow(webserv, db, QStringLiteral("webserv"),
                 QStringLiteral("select * from webserv order by zj"));
    GintWebservSchedule = integerField(webserv, QStringLiteral("Schedule"));
    GintWebservTakeAway = integerField(webserv, QStringLiteral("TakeAway"));
    GintWebservSelfhelp = integerField(webserv, QStringLiteral("Selfhelp"));
}

bool loadTillDevices(const Database &db, const QString &machineNo)
{
    // The machine number is trimmed, so surrounding spaces from sn.ini still match the till's
    // SerialNumber.
    Query gzz(db);
    // The till's own row: the first row belongs to whichever till the download listed first.
    openFirstRow(gzz, db, QStringLiteral("gzz"),
                 QStringLiteral("select * from gzz where SerialNumber=? order by zj"),
                 {machineNo.trimmed()});
    GstrGzzAccountPrinter = textField(gzz, QStringLiteral("AccountPrinter"));
    GstrGzzAccountWidth = textField(gzz, QStringLiteral("AccountWidth"));
    GstrGzzKitchenPayWidth = textField(gzz, QStringLiteral("KitchenPayWidth"));
    GintGzzOrderMode = integerField(gzz, QStringLiteral("OrderMode"));
    GintGzzGuXinExport = integerField(gzz, QStringLiteral("GuXinExport"));
    GintGzzElectronicScale = integerField(gzz, QStringLiteral("ElectronicScale"));
    GintGzzGuXin = integerField(gzz, QStringLiteral("GuXin"));
    GstrGzzOpenMoneyBoxExport = textField(gzz, QStringLiteral("OpenMoneyBoxExport"));
    GstrGzzPrinterMenu = textField(gzz, QStringLiteral("PrinterMenu"));
    GstrGzzPrinterMenu2 = textField(gzz, QStringLiteral("PrinterMenu2"));
    GstrGzzOutboundWarehouse = textField(gzz, QStringLiteral("OutboundWarehouse"));
    GintGzzOpenAccountBox = integerField(gzz, QStringLiteral("OpenAccountBox"));

    Query dyj(db);
    // This lookup must follow the gzz read, because it uses the account printer just loaded for
    // this till.
    openFirstRow(dyj, db, QStringLiteral("dyj"),
                 QStringLiteral("select * from dyj where Printer=? order by zj"),
                 {GstrGzzAccountPrinter});
    // A dyj row for the printer overrides the width from gzz; without one the gzz AccountWidth
    // stays.
    if (!dyj.isEmpty())
        GstrGzzAccountWidth = textField(dyj, QStringLiteral("width"));
    // The result reflects only the gzz row; the dyj lookup does not change it.
    return !gzz.isEmpty();
}

void fillSystemInfo()
{
    // The values are copied at call time, so later changes to these globals do not reach
    // GrecSystemInfo. Both intRetreat and int_sky_tc take GintSkyRetreat.
    GrecSystemInfo.intRetreat = GintSkyRetreat;
    GrecSystemInfo.int_g_jsff = GintXtcsCalculationMethod;
    GrecSystemInfo.int_g_jqd = GintXtcsAccurate;
    GrecSystemInfo.int_g_jzsrje = GintXtcsCheckInputAmount;
    GrecSystemInfo.int_g_dkf = GintXtcsIsWarehouses;
    GrecSystemInfo.str_g_chkf = GstrGzzOutboundWarehouse;
    GrecSystemInfo.int_g_sfzjqt = GintXtcsIsClearDesk;
    GrecSystemInfo.int_sky_yh = GintSkyDiscountYH;
    GrecSystemInfo.int_sky_tc = GintSkyRetreat;
    GrecSystemInfo.int_g_dhkxz = GintConfirmResult;
}

QString firstRunMessage()
{
    // Only a TakeawayMode of exactly 1 picks the first mode name; any other value, including 0
    // from a missing column, picks the second.
    const QString mode
        = GintXtcsTakeawayMode == 1 ? QStringLiteral("快餐模式") : QStringLiteral("正餐模式");
    return QStringLiteral("进入") + mode + QStringLiteral("！");
}

int purgeOldPrintTasks(const Database &db, const QDateTime &now)
{
    Database database = db;
    if (!database.tableExists(QStringLiteral("dyrw")))
        return 0;
    // The maximum is taken over StartTime texts and then parsed with TimeText::format.
    const QString newest
        = database.scalar(QStringLiteral("select max(StartTime) from dyrw")).toString().trimmed();
    QDateTime from = QDateTime::fromString(newest, TimeText::format);
    // An empty table gives no maximum, so its text fails to parse and the count starts from now.
    if (!from.isValid()) {
        // An unreadable newest time must not purge by accident: count from now instead.
        from = now;
    }
    // With the newest task at 12:00 on day D, tasks started at or before 12:00 on day D−10 are
    // deleted. The result is the number of rows exec reports.
    return database.exec(QStringLiteral("delete from dyrw where StartTime<=?"),
                         {storedTime(from.addDays(-10))});
}

// Uses the same format that purgeOldPrintTasks parses and that the time columns are compared in.
QString storedTime(const QDateTime &time)
{
    return time.toString(TimeText::format);
}

} // namespace SystemParameters
