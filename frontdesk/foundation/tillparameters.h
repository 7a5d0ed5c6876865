#pragma once

#include <platform/db/database.h>

#include <QString>

class SnIni;

/** This till's devices as its gzz row holds them (the indexes of the settings form's lists). */
struct TillDevices
{
    int GuXinExport = 0;
    int GuXin = 0;
    int OrderMode = 0;
    QString OpenMoneyBoxExport;
    int ElectronicScale = 0;
    int OpenAccountBox = 0;
};

/** The slip and online-order switches of sn.ini [Setings]. */
struct TillSwitches
{
    int jzdgs = 0;
    int jzddy = 0;
    int clwldd = 0;
};

/**
 * The settings that belong to one till: its devices (gzz, one row per machine number), the
 * store's default business mode (xtcs.TakeawayMode) and the switches in sn.ini.
 */
namespace TillParameters {

/** The till's gzz row; all zero and an empty drawer port when it has none. */
TillDevices readDevices(Database db, const QString &machineNo);

/**
 * Writes the devices into the till's gzz row (a till without one gets one) and the business
 * mode into xtcs, in one transaction: both or neither. Throws StorageError.
 */
void saveDevicesAndMode(Database db, const QString &machineNo, const TillDevices &devices,
                        int takeawayMode);

/**
 * Writes the switches into sn.ini; "first" is emptied when the online-order switch changed
 * from wasClwldd, so the next start announces the business mode again. False with the reason
 * when the file cannot be written.
 */
bool saveSwitches(SnIni &ini, const TillSwitches &switches, int wasClwldd, QString *error);

} // namespace TillParameters
