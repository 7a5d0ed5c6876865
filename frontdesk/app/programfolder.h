#pragma once

#include <frontdesk/checkout/customers.h>
#include <platform/db/dbconfig.h>

#include <QString>
#include <QStringList>
#include <QVector>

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
    // The network edition's PostgreSQL server: written to datacon.udl every time, and the
    // folder's edition becomes "n". Not valid (no database named): the edition stays.
    DbConfig server;
};

/** Why the server cannot be kept in datacon.udl, or empty when it can. */
QString DataLinkRefusal(const DbConfig &server);

/** The folder's business database: the SQLite file, or the server of its datacon.udl when
 *  sn.ini names the network edition. Not valid, with the reason, when it cannot be read. */
DbConfig FolderDatabase(const QString &home, QString *error);

/**
 * Sets up a program folder for a till of a store: the folders data/ and cashml/, an empty
 * business database (the first start gives it its tables), the three tablet files with their
 * empty tables, sn.ini with the store account and till.conf. Whatever is there already
 * stays: a folder is set up once, and running it again changes only till.conf and, when a
 * server is given, datacon.udl and the edition. False with a reason when a file cannot be
 * written or the server cannot be kept in datacon.udl (then nothing is written).
 */
bool SetUpProgramFolder(const ProgramFolderSetup &setup, QString *error);

/**
 * Gives the folder's new business database (FolderDatabase: the SQLite file or the server all
 * the store's tills share) its tables and the store's first customers (kh), so deliveries and
 * signed bills can be made before anyone types a customer in; all in one transaction. A
 * database with tables already is left as it is: the restaurant's data stays, and the second
 * till of a server adds nobody. False with a reason when it cannot be written.
 */
bool AddFirstCustomers(const QString &home, const QVector<Customer> &customers, QString *error);

/** Folder of the program folder where printers that print to files put their output. */
QString PrintoutFolder(const QString &home);

/**
 * Gives each printer name a file of its own, printouts/<name>.prn in the program folder, and
 * writes printers.ini mapping the name to that file as a raw device: every ticket and slip of
 * that printer is appended there as the printer would get it (ESC/POS bytes in GBK). For a
 * till without printers, such as the demo's. An existing printers.ini stays as it is (the
 * restaurant's own printers); false with a reason when a file cannot be written.
 */
bool WritePrinterFiles(const QString &home, const QStringList &printers, QString *error);
