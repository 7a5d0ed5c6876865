#pragma once

#include <frontdesk/foundation/cloud/transferInfoService.h>

#include <QString>

#include <functional>

/** The seven values the store login sends. */
struct StoreLoginValues
{
    QString appName;
    QString appPwd;
    QString storeCode;
    QString storeName; // BranchName
    QString storeAlias; // BranchPwd, the store identification code
    QString machineNo; // htcode
    QString machineId; // CCode
};

/** How a store login with its configuration download ended. */
struct StoreLoginOutcome
{
    enum class Kind {
        LoginFailed, // refused or not reachable
        MachineTaken, // result "3": the machine number belongs to another till
        DownloadFailed, // a required configuration table could not be downloaded
        Done,
    };
    Kind kind = Kind::LoginFailed;
    QString statusText; // for the form's status label
    QString nextMachineNo; // MachineTaken: the number to propose instead
};

/**
 * The rules of the store-settings step: the database brought up to date, the store account
 * read from sn.ini into the globals, the store login at the cloud and the download of every
 * configuration table (sky, sp, zzgl, xtcs, gzz, ...) into the business database.
 */
class StoreSetup
{
public:
    explicit StoreSetup(TTransferInfoService &client);

    /**
     * Reads sn.ini into GstrAppName ... GstrBranchPwd (unscrambled), GstrDbUpdate,
     * GstrMachineNo and GstrSingleVersion; an empty SingleVersion is written back as "s".
     */
    static void ReadSnIni();

    /**
     * The message that the edition's database file is damaged, naming the file, after a quick
     * check of its pages (or when opening it finds it damaged); empty when it is sound or cannot
     * be opened for another reason (the later steps say so).
     * Reads only: run before anything is written.
     */
    static QString DatabaseDamage();

    /**
     * Compaction (not in debug mode) and schema upgrade of the configured edition's database.
     * Each is tried on its own: a failed compaction never keeps the upgrade from running.
     * Returns why the upgrade failed, empty when the schema is complete: the till must not run
     * on a schema it does not know.
     */
    static QString PrepareDatabase();

    /**
     * The machine identification text sent with the store login: derived from the system's
     * machine id (/etc/machine-id) for this program only, so the id itself never leaves the
     * machine. Stable across starts.
     */
    static QString MachineIdentification();

    /** Progress of the download: advance by the step. */
    std::function<void(int step)> onStep;
    /** The login succeeded; the download begins (the form shows its progress bar). */
    std::function<void(const QString &statusText)> onDownloadStart;

    /**
     * Logs the store in and, on success, writes the account to sn.ini and to fd (row zj=1,
     * added when missing) and downloads every configuration table.
     */
    StoreLoginOutcome LoginStoreAndDownload(const StoreLoginValues &values);

    /**
     * Downloads the required tables (xtcs, sky, zzfl, zzgl, sp, dl, dw, fkfs; the first
     * failure ends the download, its text in GstrLastServerError) and then the optional ones,
     * whose failures are collected in optionalFailures() without failing the download.
     * True when every required table arrived.
     */
    bool DownloadAllConfiguration();

    /** Failure texts and messages of the optional tables of the last download; empty if none. */
    QString optionalFailures() const { return m_optionalFailures; }

private:
    void step(int value);
    bool writeAccount(const StoreLoginValues &values);

    TTransferInfoService &m_client;
    QString m_optionalFailures;
};
