/*
 * Reads and writes the cashier side of the login. It loads the cashier list or one row from sky
 * and compares passwords by MD5 digest. It also copies this till's devices (gzz, dyj) and the
 * cashier's rights (sky) into process-wide globals. It appends a skyjb row for a shift start and a
 * SkyPwdChange row for a password change, both stamped with the current local time. The functions
 * keep no state of their own, so callers choose the order, and later code reads the globals
 * written here.
 */
#include "cashierlogin.h"

#include <frontdesk/foundation/md5.h>
#include <frontdesk/foundation/untDataBase.h>

#include <common/GlobalVal.h>
#include <common/timetext.h>
#include <platform/db/database.h>

#include <QDateTime>
#include <QSqlQuery>

namespace {

// Current local time in TimeText::format, used for the time column of the skyjb and SkyPwdChange
// rows.
QString now()
{
    return QDateTime::currentDateTime().toString(TimeText::format);
}

} // namespace

namespace CashierLogin {

QVector<CashierEntry> LoadCashiers()
{
    QVector<CashierEntry> list;
    auto query = OpenQuery(QStringLiteral("select SerialNumber,Names,Pwd from sky"), true);
    // An empty sky table leaves the loop at once and gives an empty list.
    for (query->first(); !query->eof(); query->next()) {
        list.append({query->asString(QStringLiteral("SerialNumber")).trimmed(),
                     query->asString(QStringLiteral("Names")).trimmed(),
                     query->asString(QStringLiteral("Pwd")).trimmed()});
    }
    return list;
}

std::optional<CashierEntry> FindCashier(const QString &number)
{
    std::optional<CashierEntry> found;
    // The number is bound as a parameter. Only the first matching row is read, and with no row
    // `found` stays nullopt.
    Database::main().select(
        QStringLiteral("select SerialNumber,Names,Pwd from sky where SerialNumber=?"), {number},
        [&found](QSqlQuery &q) {
            // Columns are read by position (0 number, 1 name, 2 digest), so they must keep the
            // order of the select.
            if (q.next())
                found = CashierEntry {q.value(0).toString().trimmed(),
                                      q.value(1).toString().trimmed(),
                                      q.value(2).toString().trimmed()};
        });
    return found;
}

QString PasswordDigest(const QString &password)
{
    // Trimmed before hashing, so spaces typed around the password do not change the digest.
    return Md5ToHex(Md5OfText(password.trimmed()));
}

bool PasswordMatches(const QString &password, const QString &storedDigest)
{
    // Only the stored side is trimmed and upper-cased, to meet PasswordDigest's upper-case hex. A
    // stored digest kept in lower case or with trailing spaces still matches.
    return PasswordDigest(password) == storedDigest.trimmed().toUpper();
}

void LoadTillDevices()
{
    auto gzz = OpenQuery(QStringLiteral("select * from gzz"), true);
    if (gzz->isEmpty())
        return;
    gzz->first();
    // The account printer's name also selects its dyj row below.
    GstrGzzAccountPrinter = gzz->asString(QStringLiteral("AccountPrinter"));
    // The gzz width is only a fallback; a dyj row for the same printer overwrites it.
    GstrGzzAccountWidth = gzz->asString(QStringLiteral("AccountWidth"));
    GstrGzzKitchenPayWidth = gzz->asString(QStringLiteral("KitchenPayWidth"));
    GintGzzOrderMode = gzz->asInteger(QStringLiteral("OrderMode"));
    GintGzzGuXinExport = gzz->asInteger(QStringLiteral("GuXinExport"));
    GintGzzElectronicScale = gzz->asInteger(QStringLiteral("ElectronicScale"));
    GintGzzGuXin = gzz->asInteger(QStringLiteral("GuXin"));
    GstrGzzOpenMoneyBoxExport = gzz->asString(QStringLiteral("OpenMoneyBoxExport"));
    GstrGzzPrinterMenu = gzz->asString(QStringLiteral("PrinterMenu"));
    GstrGzzPrinterMenu2 = gzz->asString(QStringLiteral("PrinterMenu2"));
    GstrGzzOutboundWarehouse = gzz->asString(QStringLiteral("OutboundWarehouse"));
    GintGzzOpenAccountBox = gzz->asInteger(QStringLiteral("OpenAccountBox"));

    auto dyj = OpenQuery(QStringLiteral("select * from dyj where Printer=?"), true,
                         {GstrGzzAccountPrinter});
    // No dyj row for the printer leaves the gzz width in place.
    if (!dyj->isEmpty()) {
        dyj->first();
        GstrGzzAccountWidth = dyj->asString(QStringLiteral("width"));
    }
}

void SetCashier(const QString &number, const QString &name, const QString &password)
{
    GrecSystemInfo.strCashierNo = number;
    GrecSystemInfo.strCashierName = name;
    // The cashier's name also becomes the operator name written by later code.
    GstrOperatePerson = name;
    GstrCashierNo = number;
    GstrCashierName = name;
    // Trimmed the same way as in PasswordDigest, so the kept password is the one that was hashed.
    GstrPassword = password.trimmed();
    GstrCashierPwd = password.trimmed();
}

void RecordShiftStart(const QString &number, const QString &name)
{
    // ShiftTime and Remarks are stored empty and OverTime gets the current time. MachineNo comes
    // from GstrMachineNo, which StoreSetup::ReadSnIni fills from sn.ini.
    Database::main().exec(QStringLiteral("insert into skyjb(CashierNo,CashierName,OverTime,"
                                         "ShiftTime,MachineNo,Remarks) values(?,?,?,'',?,'')"),
                          {number, name, now(), GstrMachineNo});
}

bool LoadRights(const QString &number)
{
    // Reset first: the rights of the cashier before must never carry over.
    GintSkyRetreat = 0;
    GintSkyChangePrice = 0;
    GintSkyDiscountYH = 0;
    GintSkyDiscount = 0;
    GintSkySigning = 0;
    GintSkyReport = 0;
    GintSkyGive = 0;
    GintSkyBrushCard = 0;
    GintSkyIsAllowed = 0;
    GintSkyBackstageFunction = 0;
    // The discount limits are reset to their defaults rather than to 0.
    GdouSkyMaxDiscount = 0.99;
    GdouSkyMaxDiscountYH = 0.1;

    // The row is read again here instead of reusing FindCashier, because every rights column is
    // needed.
    auto sky = OpenQuery(QStringLiteral("select * from sky where SerialNumber=?"), true, {number});
    if (sky->isEmpty())
        return false;
    sky->first();
    GintSkyRetreat = sky->asInteger(QStringLiteral("Retreat"));
    GintSkyChangePrice = sky->asInteger(QStringLiteral("ChangePrice"));
    GintSkyDiscountYH = sky->asInteger(QStringLiteral("DiscountYH"));
    GintSkyDiscount = sky->asInteger(QStringLiteral("Discount"));
    GintSkySigning = sky->asInteger(QStringLiteral("Signing"));
    GintSkyReport = sky->asInteger(QStringLiteral("Report"));
    GintSkyGive = sky->asInteger(QStringLiteral("Give"));
    GintSkyBrushCard = sky->asInteger(QStringLiteral("BrushCard"));
    GintSkyIsAllowed = sky->asInteger(QStringLiteral("IsAllowed"));
    GintSkyBackstageFunction = sky->asInteger(QStringLiteral("BackstageFunction"));
    const double maxDiscount = sky->asFloat(QStringLiteral("MaxDiscount"));
    const double maxDiscountYH = sky->asFloat(QStringLiteral("MaxDiscountYH"));
    // A stored 0 means "not set": 0 becomes 0.99, while a stored 0.85 stays 0.85. The YH limit
    // works the same way with 0.1.
    GdouSkyMaxDiscount = maxDiscount == 0 ? 0.99 : maxDiscount;
    GdouSkyMaxDiscountYH = maxDiscountYH == 0 ? 0.1 : maxDiscountYH;
    return true;
}

void RecordPasswordChange(const QString &number, const QString &name, const QString &oldDigest,
                          const QString &newDigest)
{
    // Both digests are stored as given, with the current time in OpereteTime.
    Database::main().exec(QStringLiteral("insert into SkyPwdChange(CashierNo,CashierName,OrgPwd,"
                                         "NewPwd,OpereteTime) values(?,?,?,?,?)"),
                          {number, name, oldDigest, newDigest, now()});
}

} // namespace CashierLogin
