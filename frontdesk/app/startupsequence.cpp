#include "startupsequence.h"

#include <frontdesk/foundation/cloud/cloudaddress.h>
#include <frontdesk/foundation/cloud/transferInfoService.h>
#include <frontdesk/foundation/startup/storesetup.h>
#include <frontdesk/foundation/startup/untIniFrm.h>
#include <frontdesk/foundation/startup/untLogin.h>
#include <frontdesk/foundation/startup/wnInitDate.h>
#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/members/memberbookings.h>
#include <frontdesk/members/memberjournal.h>
#include <frontdesk/tables/opentable.h>

#include <common/tillsettings.h>
#include <common/untDataModule.h>
#include <common/untPublicConst.h>
#include <platform/db/storageerror.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <memory>

QString InstanceLock::defaultPath()
{
    return QDir::tempPath() + QStringLiteral("/Zuvi餐饮管理系统前台.lock");
}

InstanceLock::InstanceLock(const QString &path)
    : m_lock(path)
{
    // Only a dead holder makes the lock stale: a front desk may run for weeks.
    m_lock.setStaleLockTime(0);
}

bool InstanceLock::tryAcquire()
{
    if (!m_held)
        m_held = m_lock.tryLock(0);
    return m_held;
}

void InstanceLock::release()
{
    if (m_held)
        m_lock.unlock();
    m_held = false;
}

bool AcquireSingleInstance(InstanceLock &lock)
{
    if (lock.tryAcquire())
        return true;
    ShowMessageBox(QStringLiteral("Zuvi餐饮系统营业管理程序已经运行,不能再次启动！"),
                   GstrMsgCaption);
    return false;
}

bool ProgramHomeFromArguments(const QStringList &arguments, const QString &fallback, QString *home,
                              QString *error)
{
    QString chosen = fallback;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (a == QLatin1String("--home")) {
            if (i + 1 >= arguments.size() || arguments.at(i + 1).isEmpty()) {
                if (error)
                    *error = QStringLiteral("--home needs a folder");
                return false;
            }
            chosen = arguments.at(++i);
        } else if (a.startsWith(QLatin1String("--home="))) {
            chosen = a.mid(7);
        }
    }
    if (!QFileInfo(chosen).isDir()) {
        if (error)
            *error = QStringLiteral("program folder does not exist: ") + chosen;
        return false;
    }
    *home = QFileInfo(chosen).absoluteFilePath();
    return true;
}

bool EnterProgramFolder(const QString &home, QString *error)
{
    if (!QDir::setCurrent(home)) {
        if (error)
            *error = QStringLiteral("cannot change to ") + home;
        return false;
    }
    InitPublicConst(home);
    return true;
}

void ReportLeftoverMemberBookings()
{
    try {
        TTransferInfoService client;
        // Card charges taken off a bill while their outcome was unknown: given back now if the
        // cloud made them.
        MemberBookings(client).settleTakenOff(Database::main());
        const QVector<MemberBooking> left = MemberBookings::leftovers(Database::main());
        if (!left.isEmpty())
            ShowMessageBox(MemberBookings::leftoversMessage(left), GstrMsgCaption);
        // The member forms' operations this till sent without learning or logging the outcome.
        MemberJournal journal(client, Database::main());
        const QString open = journal.settleLeftovers();
        if (!open.isEmpty())
            ShowMessageBox(open, GstrMsgCaption);
    } catch (const StorageError &e) {
        // The start goes on: the bookings stay in the journal for the next look.
        qWarning().noquote() << "member bookings:" << e.logText();
    }
}

StartupSequence::StartupSequence(const QStringList &arguments, InstanceLock *lock)
    : m_arguments(arguments)
    , m_lock(lock)
{ }

StartupSequence::Outcome StartupSequence::run()
{
    // The splash already keeps its update stamp in the database: the edition must be known.
    StoreSetup::ReadSnIni();
    if (const QString unread = TillSettings::problem(); !unread.isEmpty())
        ShowMessageBox(unread, GstrMsgCaption);
    // A damaged file found now is left as it is: a download or a sale written into it would
    // fail half-way and spread the damage.
    if (const QString damage = StoreSetup::DatabaseDamage(); !damage.isEmpty()) {
        ShowMessageBox(damage, GstrMsgCaption);
        return Outcome::DatabaseDamaged;
    }
    WarnAboutPlainHttpCloud();
    {
        auto splash = std::make_unique<TfrmInitDate>();
        splash->FormInitDate = splash.get();
        ShowModal(splash.get());
        if (splash->isNeedRestart)
            return Outcome::SplashEnded;
        if (splash->FisNeedInteger == 1) {
            // The new program must find the lock free, so it is given up just before.
            const bool replaced = splash->ProcessSelfUpgrade(m_arguments, [this] {
                if (m_lock)
                    m_lock->release();
            });
            if (replaced)
                return Outcome::SelfUpgraded;
        }
    }
    {
        auto settings = std::make_unique<TIniFrm>();
        if (settings->FboolIsNeedShowModal)
            ShowModal(settings.get());
        if (settings->FboolInifrmTerminate)
            return Outcome::StoreSettingsEnded;
    }
    if (!dbm)
        dbm = new Tdbm(QCoreApplication::instance());
    try {
        dbm->DataModuleCreate();
    } catch (const StorageError &e) {
        // Told to the user, never let escape: nothing above catches it.
        qWarning().noquote() << "data module:" << e.logText();
        ShowMessageBox(e.message(), GstrMsgCaption);
        return Outcome::DataModuleFailed;
    }
    // Desks this till held when it last ended without closing their forms.
    ReleaseOwnDeskLocks();
    {
        auto login = std::make_unique<TfrmLogin>();
        ShowModal(login.get());
        if (!login->FboolLoginSuccess)
            return Outcome::LoginEnded;
    }
    ReportLeftoverMemberBookings();
    if (createMainForms && !createMainForms())
        return Outcome::MainWindowFailed;
    return Outcome::Running;
}
