/*
 * Prepares the till for its store. It reads sn.ini into globals, checks the database file for
 * damage, compacts it and upgrades its schema, and derives a machine identifier. On store login it
 * writes sn.ini and the fd branch row, then downloads the configuration tables. A failed required
 * step ends the download, while each failed optional step is only collected in m_optionalFailures.
 * Errors travel in the global GstrLastServerError, which runStep fills and
 * DownloadAllConfiguration prefixes with the table's failure text. Progress goes out through
 * onStep and onDownloadStart.
 */
#include "storesetup.h"

#include <frontdesk/foundation/cloud/cloudstore.h>
#include <frontdesk/foundation/cloud/configdownload.h>
#include <frontdesk/foundation/untDataBase.h>
#include <frontdesk/foundation/untSnIni.h>

#include <common/GlobalVal.h>
#include <common/untPublicConst.h>
#include <platform/db/dbtransaction.h>
#include <platform/db/storageerror.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHostInfo>
#include <QMessageAuthenticationCode>
#include <QSysInfo>

#include <exception>

namespace {

// One table download: the function, its name in the debug log, and the text put in front of its
// error message.
struct DownloadStep
{
    bool (*run)(TTransferInfoService &);
    const char *logName;
    const char *failureText;
    bool shortFailureWord; // zzfl and zzgl log "失败:" instead of "更新失败:"
};

// Run in this order; the first failure ends the download and the steps after it are not run.
const DownloadStep requiredSteps[] = {
    {&DownloadSystemInfo, "systemInfo", "系统参数,", false},
    {&DownloadSky, "skyConfig", "收款员,", false},
    {&DownloadZzfl, "UpDbdatazzflConfig", "桌帐分类,", true},
    {&DownloadZzgl, "zzglConfig", "桌帐设置,", true},
    {&DownloadSp, "spConfig", "菜品设置,", false},
    {&DownloadDl, "dlConfig", "菜品分类,", false},
    {&DownloadDw, "unitConfig", "菜品单位,", false},
    {&DownloadFkfs, "fkfsConfig", "付款方式,", false},
};

// Every optional step runs whatever the earlier ones did.
const DownloadStep optionalSteps[] = {
    {&DownloadZzdyj, "UpDbdatazzdyjConfig", "桌帐打印机,", false},
    {&DownloadDyj, "UpDbdatadyjConfig", "打印机,", false},
    {&DownloadCzy, "queryAllUser", "用户列表,", false},
    {&DownloadYwy, "UpDbdataywyConfig", "业务员,", false},
    {&DownloadTcly, "tclyConfig", "退菜理由,,", false},
    {&DownloadTc, "tcConfig", "套餐设置,,", false},
    {&DownloadTcnr, "tcnrConfig", "套餐内容,", false},
    {&DownloadKw, "kwConfig", "口味,", false},
    {&DownloadJsxm, "jsxmConfig", "加收项目,", false},
    {&DownloadFwy, "fwyConfig", "服务员,", false},
    {&DownloadCzsp, "czspConfig", "菜品称重,", false},
    {&DownloadKa, "queryAllVipType", "会员卡类型,", false},
    // These two had no failure text and their failures vanished; they are named now.
    {&DownloadPda, "ordermachineInfo", "点菜机,", false},
    {&DownloadGzz, "workstationInfo", "工作站,", false},
};

QString logStamp()
{
    // The timestamp at the start of each debug log line, down to milliseconds.
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss:zzz"));
}

// One download; errors of any kind count as a failure of that table.
bool runStep(const DownloadStep &s, TTransferInfoService &client)
{
    // A false return without an exception leaves in GstrLastServerError whatever the download put
    // there.
    bool ok = false;
    try {
        ok = s.run(client);
    } catch (const StorageError &e) {
        GstrLastServerError = e.message();
    } catch (const std::exception &e) {
        GstrLastServerError = QString::fromLocal8Bit(e.what());
    }
    if (ok) {
        // For example "…spConfig更新成功" on success, or "…zzglConfig失败:" plus the error on failure.
        WriteDebugLog(logStamp() + QLatin1String(s.logName) + QStringLiteral("更新成功"));
    } else {
        WriteDebugLog(logStamp() + QLatin1String(s.logName)
                      + (s.shortFailureWord ? QStringLiteral("失败:") : QStringLiteral("更新失败:"))
                      + GstrLastServerError);
    }
    return ok;
}

} // namespace

StoreSetup::StoreSetup(TTransferInfoService &client)
    : m_client(client)
{ }

void StoreSetup::ReadSnIni()
{
    SnIni ini;
    const SnStoreAccount account = ini.storeAccount();
    // Each store-account field of sn.ini overwrites its global, even when the field is empty.
    GstrAppName = account.appName;
    GstrAppPwd = account.appPwd;
    GstrEnterpriseNo = account.enterpriseNo;
    GstrStoreCode = account.storeCode;
    GstrBranchName = account.branchName;
    GstrBranchPwd = account.branchPwd;
    GstrDbUpdate = ini.dbUpdate();
    GstrMachineNo = ini.htcode();
    GstrSingleVersion = ini.text(SnIni::sectionNetwork, QStringLiteral("SingleVersion"));
    // A missing SingleVersion defaults to "s" and is written back. If the save fails, only a
    // warning is logged and the global stays "s".
    if (GstrSingleVersion.isEmpty()) {
        GstrSingleVersion = QStringLiteral("s");
        ini.setSingleVersion(GstrSingleVersion);
        if (!ini.save())
            qWarning().noquote() << "sn.ini not written:" << ini.errorString();
    }
}

QString StoreSetup::DatabaseDamage()
{
    // Logs the finding and builds the user message with the database's absolute native path.
    const auto damaged = [](const QString &path, const QString &found) {
        qWarning().noquote() << "database damaged:" << path << found;
        return QStringLiteral("数据库文件已损坏，程序将关闭。\r损坏的文件：%1\r"
                              "请从备份恢复此文件，或联系技术支持。")
            .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
    };
    try {
        Database db = Database::main();
        // The driver checks the open database; an empty finding means no damage.
        const QString found = db.driver().damageFound(db.sql());
        if (found.isEmpty())
            return QString();
        return damaged(db.config().path, found);
    } catch (const StorageError &e) {
        // A file cut short or with a damaged first page fails already when it is opened.
        if (e.cause() == StorageError::Cause::Damaged)
            return damaged(Database::mainConfig().path, e.driverText());
        // Any other storage error does not stop the start: the check is skipped with a warning.
        qWarning().noquote() << "database not checked:" << e.logText();
        return QString();
    }
}

QString StoreSetup::PrepareDatabase()
{
    // Both never raise; they log what failed.
    if (!IsDebugMode())
        CompactDatabases();
    return UpgradeSchema();
}

QString StoreSetup::MachineIdentification()
{
    // machineUniqueId() can be empty; the host name then stands in.
    QByteArray id = QSysInfo::machineUniqueId();
    if (id.isEmpty())
        id = QHostInfo::localHostName().toUtf8();
    // An application-specific digest, as machine-id(5) asks of programs that send it out.
    const QByteArray digest = QMessageAuthenticationCode::hash(
        QByteArrayLiteral("Tillora store login"), id, QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex().left(32).toUpper());
}

void StoreSetup::step(int value)
{
    // Without a callback, progress is simply not reported.
    if (onStep)
        onStep(value);
}

bool StoreSetup::writeAccount(const StoreLoginValues &v)
{
    SnIni ini;
    // The enterprise number and store code come from the globals, not from the login values.
    ini.setStoreAccount(
        {v.appName, v.appPwd, GstrEnterpriseNo, GstrStoreCode, v.storeName, v.storeAlias});
    ini.setHtcode(v.machineNo);
    // DbUpdate becomes "1" when the account is written.
    ini.setDbUpdate(QStringLiteral("1"));
    bool ok = ini.save();
    if (!ok)
        qWarning().noquote() << "sn.ini not written:" << ini.errorString();
    // The globals change even when sn.ini could not be saved.
    GstrBranchName = v.storeName;
    GstrBranchPwd = v.storeAlias;

    try {
        Database db = Database::main();
        // The insert and the update commit together or not at all.
        DbTransaction tx(db);
        // The branch row came with the database; a database made by this program lacks it.
        if (db.scalar(QStringLiteral("select count(*) from fd where zj=1")).toInt() == 0)
            db.exec(QStringLiteral("insert into fd(zj) values(1)"));
        // All values go into the single branch row zj=1.
        db.exec(QStringLiteral("update fd set EnterpriseNo=?,BranchNo=?,BranchName=?,BranchPwd=?,"
                               "htcode=?,strMachineId=?,AppName=?,AppPwd=? where zj=1"),
                {GstrEnterpriseNo, GstrStoreCode, v.storeName, v.storeAlias, v.machineNo,
                 v.machineId, v.appName, v.appPwd});
        tx.commit();
    } catch (const StorageError &e) {
        qWarning().noquote() << "branch row not written:" << e.logText();
        // A failed row counts as a failure, though sn.ini may already be written.
        ok = false;
    }
    return ok;
}

StoreLoginOutcome StoreSetup::LoginStoreAndDownload(const StoreLoginValues &v)
{
    StoreLoginOutcome outcome;
    QString code;
    QString message;
    if (!CloudStoreLogin(m_client, v.appName, v.appPwd, v.storeCode, v.storeName, v.storeAlias,
                         v.machineNo, v.machineId, code, message)) {
        // The server's message is shown after the fixed prefix.
        outcome.kind = StoreLoginOutcome::Kind::LoginFailed;
        outcome.statusText = QStringLiteral("登录服务器失败：") + message;
        return outcome;
    }
    // Code "3" stops the login before anything is written and offers the next machine number from
    // NextNumberText.
    if (code == QLatin1String("3")) {
        outcome.kind = StoreLoginOutcome::Kind::MachineTaken;
        outcome.statusText = message;
        NextNumberText(v.machineNo, 3, true, outcome.nextMachineNo);
        return outcome;
    }
    const QString start = QStringLiteral("设置参数成功,开始下载后台数据...");
    if (onDownloadStart)
        onDownloadStart(start);
    step(4);
    // The account is written before the tables are downloaded.
    writeAccount(v);
    if (!DownloadAllConfiguration()) {
        outcome.kind = StoreLoginOutcome::Kind::DownloadFailed;
        // The error text already starts with the failed table's failure text.
        outcome.statusText = QStringLiteral("下载服务器配置信息失败:") + GstrLastServerError;
        return outcome;
    }
    outcome.kind = StoreLoginOutcome::Kind::Done;
    outcome.statusText = start;
    return outcome;
}

bool StoreSetup::DownloadAllConfiguration()
{
    // Cleared first, so an error left from an earlier call cannot show in this pass.
    GstrLastServerError.clear();
    m_optionalFailures.clear();
    WriteDebugLog(logStamp() + QStringLiteral("UpdataStart-------------"));
    for (const DownloadStep &s : requiredSteps) {
        step(4);
        if (!runStep(s, m_client)) {
            // For example "菜品设置," followed by the server error when the dish download fails.
            GstrLastServerError = QString::fromUtf8(s.failureText) + GstrLastServerError;
            return false;
        }
    }
    // Each failure is kept: a later success must not hide an earlier one.
    for (const DownloadStep &s : optionalSteps) {
        step(4);
        if (!runStep(s, m_client))
            m_optionalFailures += QString::fromUtf8(s.failureText) + GstrLastServerError;
    }
    // Cleared so optional failures do not read as the last server error; they stay in
    // m_optionalFailures.
    GstrLastServerError.clear();
    // The last progress step, reported once every step has run.
    step(4);
    return true;
}
