#pragma once

#include <platform/db/database.h>

#include <QDateTime>
#include <QString>

class SnIni;

/**
 * The till's configuration as the main window loads it when it is created: the switches of
 * sn.ini, the system parameters of xtcs, the branch row of fd, the online-order switches of
 * webserv and this till's devices in gzz, each into its global (GlobalVal.h).
 */
namespace SystemParameters {

/**
 * SingleVersion, AutoTabvoy and htcode into GstrSingleVersion, GstrAutoTabvoy and
 * GstrMachineNo; an empty key gets its default ("s", "1", "001"), written back to the file.
 */
void readTillIdentity(SnIni &ini);
/** True on the first run (sn.ini [Setings] first empty); marks it "1" in the file. */
bool takeFirstRun(SnIni &ini);
/** jzdgs, jzddy, clwldd into GintJzdgs, GintJzddy, GintClwldd; 0 when empty or no number. */
void readPrintSwitches(const SnIni &ini);

/**
 * fd row 1, the first xtcs row and the first webserv row into their globals. A missing row or
 * table leaves its parameters 0 and texts empty; a column an older database lacks reads as 0.
 */
void load(const Database &db);

/**
 * This till's devices (GstrGzz*, GintGzz*) from its own gzz row, the one whose SerialNumber is
 * the machine number; the account width then from dyj for the account printer when listed.
 * A till without a row gets empty devices. Returns whether the row was found.
 */
bool loadTillDevices(const Database &db, const QString &machineNo);

/** The copies in GrecSystemInfo that the checkouts and table forms read. */
void fillSystemInfo();

/** The message of the first run: "进入" + the business mode + "！". */
QString firstRunMessage();

/**
 * Deletes the print tasks (dyrw) started 10 days or more before the newest one, or before now
 * when there is none. Skipped when the table does not exist. Returns the rows deleted.
 */
int purgeOldPrintTasks(const Database &db, const QDateTime &now);

/** Times are stored as this text everywhere ("yyyy-mm-dd hh:nn:ss"). */
QString storedTime(const QDateTime &time);

} // namespace SystemParameters
