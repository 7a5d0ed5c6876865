#pragma once

#include <QString>
#include <QStringList>

/**
 * Folders, build-time constants and the store's cloud account, shared by every program.
 * Paths use '/' and keep a trailing separator, as the callers append file names to them.
 */

extern QString GstrAppPath; // program folder, trailing '/'
extern QString GstrDebugPath; // GstrAppPath + "debug/"
extern QString GstrProgramDir; // program folder again; report templates are looked up under it
extern QStringList GlstPublic;

QString GetMainDbPath();

/** Sets the folder variables; every program calls it before its first form exists. */
void InitPublicConst(const QString &appPath);
/** True while the folder "debug" exists beside the program; checked afresh on every call. */
bool IsDebugMode();

// Build-time constants
extern const QString GstrVersion;
extern const QString GstrVersionDate;
extern const QString GstrMsgCaption;
extern const QString GstrProductTitle;
extern const QString GstrCompanyName;
extern const QString GstrIniFormTitle;
extern const QString GstrLoginTitle;
extern const QString GstrTakeAwayTitle;
extern const int GintUploadInterval;

// Read from the till's settings file, with built-in defaults.
QString GstrServicesBaseUrl();
QString GstrScrambleKey();

// Store account (sn.ini, unscrambled)
extern QString GstrAppName;
extern QString GstrAppPwd;
extern QString GstrEnterpriseNo;
extern QString GstrStoreCode;
extern QString GstrBranchName;
extern QString GstrBranchPwd;
extern QString GstrDbUpdate;
extern QString GstrQueryCardNo;
extern QString GstrQueryVipNo;

/** Puts every variable of this unit back to its start-up value (tests). */
void ResetPublicConst();
