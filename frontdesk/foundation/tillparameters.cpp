/*
 * Reads and writes the settings of one till. readDevices maps the first gzz row for a machine
 * number onto TillDevices. saveDevicesAndMode updates or inserts that row and sets
 * xtcs.TakeawayMode inside one DbTransaction. saveSwitches writes three switches into an SnIni and
 * saves it.
 */
#include "tillparameters.h"

#include "untSnIni.h"

#include <platform/db/dbtransaction.h>

#include <QSqlQuery>

namespace TillParameters {

TillDevices readDevices(Database db, const QString &machineNo)
{
    TillDevices devices;
    db.select(QStringLiteral("select GuXinExport,GuXin,OrderMode,OpenMoneyBoxExport,"
                             "ElectronicScale,OpenAccountBox from gzz where SerialNumber=?"),
              {machineNo}, [&](QSqlQuery &q) {
                  // With no row for this machine number the defaults stay: every index 0 and an
                  // empty drawer port.
                  if (!q.next())
                      return;
                  devices.GuXinExport = q.value(0).toInt();
                  devices.GuXin = q.value(1).toInt();
                  devices.OrderMode = q.value(2).toInt();
                  devices.OpenMoneyBoxExport = q.value(3).toString();
                  devices.ElectronicScale = q.value(4).toInt();
                  devices.OpenAccountBox = q.value(5).toInt();
              });
    return devices;
}

void saveDevicesAndMode(Database db, const QString &machineNo, const TillDevices &devices,
                        int takeawayMode)
{
    // The order matches the update's placeholders. machineNo is appended last for the where
    // clause, and put first for the insert, where SerialNumber is the first column.
    const QVariantList values {devices.GuXinExport,     devices.GuXin,
                               devices.OrderMode,       devices.OpenMoneyBoxExport,
                               devices.ElectronicScale, devices.OpenAccountBox};
    DbTransaction tx(db);
    const int updated = db.exec(
        QStringLiteral("update gzz set GuXinExport=?,GuXin=?,OrderMode=?,OpenMoneyBoxExport=?,"
                       "ElectronicScale=?,OpenAccountBox=? where SerialNumber=?"),
        values + QVariantList {machineNo});
    // A till the download did not know yet keeps its choices in a row of its own.
    if (updated == 0) {
        db.insertColumns(QStringLiteral("gzz"),
                         {QStringLiteral("SerialNumber"), QStringLiteral("GuXinExport"),
                          QStringLiteral("GuXin"), QStringLiteral("OrderMode"),
                          QStringLiteral("OpenMoneyBoxExport"), QStringLiteral("ElectronicScale"),
                          QStringLiteral("OpenAccountBox")},
                         QVariantList {machineNo} + values);
    }
    // No where clause: every xtcs row gets the mode.
    db.exec(QStringLiteral("update xtcs set TakeawayMode=?"), {takeawayMode});
    // Reached only when no exec before it threw.
    tx.commit();
}

bool saveSwitches(SnIni &ini, const TillSwitches &switches, int wasClwldd, QString *error)
{
    ini.setJzdgs(switches.jzdgs);
    ini.setJzddy(switches.jzddy);
    ini.setClwldd(switches.clwldd);
    // For example, wasClwldd 0 and a new clwldd of 1 empty "first"; the same value leaves it
    // alone.
    if (switches.clwldd != wasClwldd)
        ini.setFirst(QString());
    if (ini.save())
        return true;
    // error may be null; the false result still comes back.
    if (error)
        *error = ini.errorString();
    return false;
}

} // namespace TillParameters
