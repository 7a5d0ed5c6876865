/*
 * Holds the program-folder paths, the fixed captions and the store and login values the till
 * shares as globals. InitPublicConst must run first: it sets the folder that the paths, the
 * till.conf settings and the main database configuration are all worked out from. ResetPublicConst
 * returns the session values to how they start. The services address and the scramble key come
 * from till.conf, each with a built-in default.
 */
#include "untPublicConst.h"

#include "tillsettings.h"
#include "untDataModule.h"

#include <QDir>
#include <QFileInfo>

QString GstrAppPath;
QString GstrDebugPath;
QString GstrProgramDir;
QStringList GlstPublic;

const QString GstrVersion = QStringLiteral("V1.10");
const QString GstrVersionDate = QStringLiteral("V1.10  20150227");
const QString GstrMsgCaption = QStringLiteral("系统信息");
const QString GstrProductTitle = QStringLiteral("ZuviPelmo云餐饮管理系统 ");
const QString GstrCompanyName = QStringLiteral("Zuvi餐饮软件");
const QString GstrIniFormTitle = QStringLiteral("参数配置");
const QString GstrLoginTitle = QStringLiteral("收款员登录");
const QString GstrTakeAwayTitle = QStringLiteral("--快餐外卖");
const int GintUploadInterval = 300000;

QString GstrAppName;
QString GstrAppPwd;
QString GstrEnterpriseNo;
QString GstrStoreCode;
QString GstrBranchName;
QString GstrBranchPwd;
// Starts as "1", and ResetPublicConst restores "1" rather than clearing it.
QString GstrDbUpdate = QStringLiteral("1");
QString GstrQueryCardNo;
QString GstrQueryVipNo;

static QString withSlash(const QString &path)
{
    // Gives an absolute path with forward slashes and one trailing slash, e.g. "C:\till" becomes
    // "C:/till/", so file names can be appended directly.
    QString p = QDir::fromNativeSeparators(QFileInfo(path).absoluteFilePath());
    if (!p.endsWith(QLatin1Char('/')))
        p += QLatin1Char('/');
    return p;
}

void InitPublicConst(const QString &appPath)
{
    GstrAppPath = withSlash(appPath);
    GstrDebugPath = GstrAppPath + QStringLiteral("debug/");
    GstrProgramDir = GstrAppPath;
    GlstPublic.clear();
    // The next settings read loads till.conf from the new folder, and earlier overrides are
    // dropped.
    TillSettings::reload();
    // MainDbConfig reads GstrAppPath each time it runs, so it follows the folder set here.
    Database::setMainConfigProvider(&MainDbConfig);
}

QString GetMainDbPath()
{
    return GstrAppPath + QStringLiteral("data/kzqddbe.mdb");
}

bool IsDebugMode()
{
    // True only when a debug/ folder exists; before InitPublicConst the path is empty, which gives
    // false.
    return !GstrDebugPath.isEmpty() && QFileInfo(GstrDebugPath).isDir();
}

QString GstrServicesBaseUrl()
{
    return TillSettings::value(QStringLiteral("Cloud/ServicesBaseUrl"),
                               QStringLiteral("http://127.0.0.1:18086/services/"));
}

QString GstrScrambleKey()
{
    return TillSettings::value(QStringLiteral("Secrets/ScrambleKey"), QStringLiteral("kemo"));
}

void ResetPublicConst()
{
    GlstPublic.clear();
    GstrAppName.clear();
    GstrAppPwd.clear();
    GstrEnterpriseNo.clear();
    GstrStoreCode.clear();
    GstrBranchName.clear();
    GstrBranchPwd.clear();
    GstrDbUpdate = QStringLiteral("1");
    GstrQueryCardNo.clear();
    GstrQueryVipNo.clear();
}
