#pragma once

#include "transferInfoService.h"

#include <platform/db/database.h>

#include <QString>
#include <QVariantList>
#include <QVector>

/*
 * The configuration download: each configuration table of the till (dishes, classes, set
 * meals, desks, cashiers, payment methods, parameters, devices ...) is refilled from one cloud
 * operation whose reply carries the rows as arrays of values in the table's column order.
 *
 * A download is two steps: the cloud call (DownloadXxx) and the refill from the reply text
 * (StoreConfigReply), which reads and checks every row first and then replaces the table inside
 * one transaction, so a broken reply or a database error leaves the table exactly as it was.
 */

/** The tables the download fills; SystemInfo fills xtcs and sjtw together. */
enum class ConfigTable {
    Zzfl,
    Zzdyj,
    Dyj,
    Ywy,
    Zzgl,
    Tcly,
    Tc,
    Tcnr,
    Sky,
    Kw,
    Jsxm,
    Fwy,
    Sp,
    Dl,
    Dw,
    Czsp,
    Ka,
    Fkfs,
    SystemInfo,
    Gzz,
    Pda,
    Czy,
};

/** Every configuration table, in the order of the enumeration. */
const QVector<ConfigTable> &AllConfigTables();

/** Where a table comes from: its name, the cloud operation and the service that answers it. */
struct ConfigSource
{
    QString table; // "sp" (SystemInfo: "xtcs")
    QString operation; // "spConfig"
    QString service; // "configdlService"
};
ConfigSource configSource(ConfigTable table);

/**
 * Refills one table from the reply text of its operation, on the given database. Returns true
 * when the table was refilled (GstrLastServerError emptied). Otherwise returns false with the
 * reason in GstrLastServerError and the table unchanged: the cloud's "message" for a reply whose
 * "result" is not "0", a clear text for a reply that is empty, not JSON, lacks "data" or holds
 * a row that is too short or a value that does not fit, and the driver's text for a database
 * error. Rows that open bills or occupied desks still need are kept (sp, tc, tcnr, zzgl).
 */
bool StoreConfigReply(Database db, ConfigTable table, const QString &reply);
/** The same on the business database of the configured edition. */
bool StoreConfigReply(ConfigTable table, const QString &reply);

/**
 * A payment-method flag as the text fkfs stores: "是", "1" and "01" give "true"; "否", "0",
 * "00" and "null" give "false"; any other text comes back trimmed.
 */
QString YesNoToBoolText(const QString &text);

/**
 * Calls the table's operation on the service at GstrServicesBaseUrl and refills the table from
 * the reply (StoreConfigReply). True when the table was refilled; otherwise GstrLastServerError
 * holds the transport's, the cloud's or the reading's message and the table is unchanged.
 */
bool DownloadConfigTable(TTransferInfoService &client, ConfigTable table);

// One routine per table, each DownloadConfigTable of its table; the store-settings form runs
// them in its order and reports the tables that failed.
bool DownloadZzfl(TTransferInfoService &client); // zzfl, desk classes
bool DownloadZzdyj(TTransferInfoService &client); // zzdyj, bill printers per desk
bool DownloadDyj(TTransferInfoService &client); // dyj, printers
bool DownloadYwy(TTransferInfoService &client); // ywy, salesmen
bool DownloadZzgl(TTransferInfoService &client); // zzgl, desks (desks in use stay)
bool DownloadTcly(TTransferInfoService &client); // tcly, return reasons
bool DownloadTc(TTransferInfoService &client); // tc, set meals (those on open bills stay)
bool DownloadTcnr(TTransferInfoService &client); // tcnr, set-meal contents (likewise)
bool DownloadSky(TTransferInfoService &client); // sky, cashiers and rights
bool DownloadKw(TTransferInfoService &client); // kw, flavours and remarks
bool DownloadJsxm(TTransferInfoService &client); // jsxm, surcharge items
bool DownloadFwy(TTransferInfoService &client); // fwy, servicers
bool DownloadSp(TTransferInfoService &client); // sp, dishes (dishes on open bills stay)
bool DownloadDl(TTransferInfoService &client); // dl, dish classes after the two fixed rows
bool DownloadDw(TTransferInfoService &client); // dw, units
bool DownloadCzsp(TTransferInfoService &client); // czsp
bool DownloadKa(TTransferInfoService &client); // ka, card types (only added)
bool DownloadFkfs(TTransferInfoService &client); // fkfs, payment methods
bool DownloadSystemInfo(TTransferInfoService &client); // xtcs parameters and sjtw header
bool DownloadGzz(TTransferInfoService &client); // gzz, workstations
bool DownloadPda(TTransferInfoService &client); // pda, ordering terminals
bool DownloadCzy(TTransferInfoService &client); // czy, back-office users
