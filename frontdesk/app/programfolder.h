#pragma once

#include <QString>
#include <QStringList>

/** What a new program folder is set up with. */
struct ProgramFolderSetup
{
    QString home;
    // The store account written to sn.ini (scrambled) when the folder has none yet.
    QString appName;
    QString appPwd;
    QString enterpriseNo;
    QString storeCode;
    QString storeName;
    QString storeAlias;
    QString machineNo = QStringLiteral("001");
    // till.conf: written every time, so a cloud on another address is followed.
    QString servicesBaseUrl; // Cloud/ServicesBaseUrl; empty: left as it is
    QString updateServer; // Update/ServerAddress; empty: left as it is
    QStringList requiredFiles; // Startup/RequiredFiles; empty: left as it is
};

/**
 * Sets up a program folder for a till of a store: the folders data/ and cashml/, an empty
 * business database (the first start gives it its tables), the three tablet files as empty
 * SQLite databases, sn.ini with the store account and till.conf. Whatever is there already
 * stays: a folder is set up once, and running it again changes only till.conf.
 * False with a reason when a file cannot be written.
 */
bool SetUpProgramFolder(const ProgramFolderSetup &setup, QString *error);
