#pragma once

#include <QLockFile>
#include <QString>
#include <QStringList>

#include <functional>

/**
 * One front desk per machine: a lock file in the system's temporary folder, named after the
 * text of the old named mutex. The lock records this process, so one left by a process that
 * died does not block the next start.
 */
class InstanceLock
{
public:
    /** The system temporary folder + "/Zuvi餐饮管理系统前台.lock". */
    static QString defaultPath();

    explicit InstanceLock(const QString &path = defaultPath());

    /** False when another running process holds the lock. */
    bool tryAcquire();
    void release();
    bool isHeld() const { return m_held; }

private:
    QLockFile m_lock;
    bool m_held = false;
};

/**
 * Takes the lock, or shows "Zuvi餐饮系统营业管理程序已经运行,不能再次启动！" and returns false:
 * then nothing else may run.
 */
bool AcquireSingleInstance(InstanceLock &lock);

/**
 * The program folder from the arguments: "--home DIR" (or "--home=DIR"), else the fallback
 * (the executable's folder). False with a reason for a missing value or a folder that does
 * not exist.
 */
bool ProgramHomeFromArguments(const QStringList &arguments, const QString &fallback, QString *home,
                              QString *error);

/** Makes the folder the current directory and the program folder (InitPublicConst). */
bool EnterProgramFolder(const QString &home, QString *error = nullptr);

/**
 * Tells the cashier of this till's card payments that the cloud booked while their settlement
 * never finished (hyjz): which bills, which cards, how much; and settles the member forms'
 * operations left open by the card (what still cannot be told is listed).
 */
void ReportLeftoverMemberBookings();

/**
 * The start of the front desk after the single-instance check: splash with file check and
 * self-update, store settings with the configuration download, data module, cashier login
 * with the report of unfinished card payments, then the main window and the global forms.
 * Each step's form is shown through ShowModal and its verdict decides whether the start goes
 * on.
 */
class StartupSequence
{
public:
    enum class Outcome {
        Running, // the main window and global forms exist; run the event loop
        DatabaseDamaged, // the database file failed its check: nothing was written to it
        SplashEnded, // a required file is missing or the user gave up on the server
        SelfUpgraded, // the new program was installed and started in our place
        StoreSettingsEnded, // the store settings were closed without a usable configuration
        DataModuleFailed, // the business database or a tablet file could not be opened
        LoginEnded, // nobody logged in
        MainWindowFailed, // the main window could not be created
    };

    /** `arguments`: the program's own arguments, passed on to a restarted new program. */
    StartupSequence(const QStringList &arguments, InstanceLock *lock);

    Outcome run();

    /** Step 7: creates the main window and the global forms; false when it cannot. */
    std::function<bool()> createMainForms;

private:
    QStringList m_arguments;
    InstanceLock *m_lock;
};
