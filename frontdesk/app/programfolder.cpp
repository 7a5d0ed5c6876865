/*
 * Prepares and fills a till's program folder. SetUpProgramFolder makes the folders, an empty
 * SQLite file, the tablet files, datacon.udl for a server, sn.ini and till.conf. AddFirstCustomers
 * reaches the database through FolderDatabase, which reads the edition from sn.ini, so it must run
 * after the setup. WritePrinterFiles maps each printer name to a private .prn file. Each function
 * takes an optional error string; a null pointer is replaced by a local dummy.
 */
#include "programfolder.h"

#include <frontdesk/foundation/untSnIni.h>

#include <common/tillschema.h>
#include <common/untDataModule.h>
#include <common/untPublicConst.h>
#include <platform/db/database.h>
#include <platform/db/datalink.h>
#include <platform/db/dbdriver.h>
#include <platform/db/dbtransaction.h>
#include <platform/db/schema.h>
#include <platform/db/storageerror.h>
#include <platform/printing/printermap.h>
#include <platform/text/inifile.h>
#include <tabletgen/tabletfiles.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace {

// The data-link file's name, resolved against the program folder.
const QString kDataLink = QStringLiteral("datacon.udl");

// Runs restrictToOwner on the path before the file is created or rewritten. Truncate then replaces
// any earlier content. A short write or a failed flush is reported with Qt's error text.
bool writeDataLink(const QString &path, const QByteArray &content, QString *error)
{
    // It holds the server's password: never readable by others, not even for a moment.
    restrictToOwner(path);
    if (!createPrivateFile(path, error))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(content) != content.size() || !file.flush()) {
        *error = QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    return true;
}

} // namespace

// The checks run in order and the first failure is returned. Port 0 or 70000 is refused, while
// 5432 passes. An empty dataLinkContent result means the four values cannot be stored as given.
QString DataLinkRefusal(const DbConfig &server)
{
    if (server.database.isEmpty())
        return QStringLiteral("no database named");
    if (server.port <= 0 || server.port > 65535)
        return QStringLiteral("port %1 is not between 1 and 65535").arg(server.port);
    if (dataLinkContent(server).isEmpty())
        return QStringLiteral("server, database, user and password would not read back from "
                              "datacon.udl as given: no ';', line break, blanks at either end "
                              "or enclosing quotes");
    return QString();
}

// Only an edition of exactly "n" selects the server; any other value reads the SQLite edition "s".
DbConfig FolderDatabase(const QString &home, QString *error)
{
    const bool network = SnIni(QDir(home).filePath(QStringLiteral("sn.ini"))).singleVersion()
        == QLatin1String("n");
    return EditionDbConfig(home, network ? QStringLiteral("n") : QStringLiteral("s"), error);
}

// The server is validated before anything is touched, so a refused server leaves the folder
// exactly as it was.
bool SetUpProgramFolder(const ProgramFolderSetup &setup, QString *error)
{
    QString dummy;
    if (!error)
        error = &dummy;
    const QDir home(setup.home);
    const bool network = setup.server.isValid();
    if (network) {
        const QString refusal = DataLinkRefusal(setup.server);
        if (!refusal.isEmpty()) {
            *error = refusal;
            return false;
        }
    }
    // mkpath also succeeds for a folder that already exists, so a rerun passes here.
    for (const char *folder : {"data", "cashml", "report"}) {
        if (!home.mkpath(QLatin1String(folder))) {
            *error = QStringLiteral("cannot create ") + home.filePath(QLatin1String(folder));
            return false;
        }
    }
    // An empty file is an empty SQLite database, for the till's user alone.
    if (!createPrivateFile(home.filePath(QStringLiteral("data/kzqddbe.mdb")), error))
        return false;
    // The tablets' files with their tables, ready for the menu generator and a first copy.
    if (!TabletFiles::createMissing(home.filePath(TabletFiles::folderName()), error))
        return false;

    if (network && !writeDataLink(home.filePath(kDataLink), dataLinkContent(setup.server), error))
        return false;
    // A given server always sets "n"; without one, "s" is written only when SingleVersion is
    // empty, so a rerun without a server keeps an existing "n".
    SnIni ini(home.filePath(QStringLiteral("sn.ini")));
    if (network)
        ini.setSingleVersion(QStringLiteral("n"));
    else if (ini.text(SnIni::sectionNetwork, QStringLiteral("SingleVersion")).isEmpty())
        ini.setSingleVersion(QStringLiteral("s"));
    // The scrambler's key may come from till.conf: read it from this folder.
    const QString previousHome = GstrAppPath;
    // GstrAppPath is switched to this folder while the account is written, and restored only when
    // it was set before; otherwise it keeps pointing here.
    InitPublicConst(setup.home);
    // The account, the machine number and DbUpdate "1" are written only when sn.ini has no store
    // code yet and the setup supplies one.
    if (ini.storeAccount().storeCode.isEmpty() && !setup.storeCode.isEmpty()) {
        ini.setStoreAccount({setup.appName, setup.appPwd, setup.enterpriseNo, setup.storeCode,
                             setup.storeName, setup.storeAlias});
        ini.setHtcode(setup.machineNo);
        ini.setDbUpdate(QStringLiteral("1"));
    }
    if (!previousHome.isEmpty())
        InitPublicConst(previousHome);
    if (!ini.save()) {
        *error = ini.errorString();
        return false;
    }

    // till.conf may hold secrets; QSettings keeps the mode of the file it rewrites.
    const QString confPath = home.filePath(QStringLiteral("till.conf"));
    restrictToOwner(confPath);
    if (!createPrivateFile(confPath, error))
        return false;
    // Only non-empty values are set, so the other keys keep their old values; sync and then status
    // reveal whether the write failed.
    QSettings conf(confPath, QSettings::IniFormat);
    if (!setup.servicesBaseUrl.isEmpty())
        conf.setValue(QStringLiteral("Cloud/ServicesBaseUrl"), setup.servicesBaseUrl);
    if (!setup.updateServer.isEmpty())
        conf.setValue(QStringLiteral("Update/ServerAddress"), setup.updateServer);
    if (!setup.requiredFiles.isEmpty())
        conf.setValue(QStringLiteral("Startup/RequiredFiles"),
                      setup.requiredFiles.join(QLatin1Char(',')));
    conf.sync();
    if (conf.status() != QSettings::NoError) {
        *error = QStringLiteral("cannot write ") + conf.fileName();
        return false;
    }
    return true;
}

// An empty list returns true without opening the database. If table kh exists, the result is true
// and nothing changes.
bool AddFirstCustomers(const QString &home, const QVector<Customer> &customers, QString *error)
{
    QString dummy;
    if (!error)
        error = &dummy;
    if (customers.isEmpty())
        return true;
    const DbConfig config = FolderDatabase(home, error);
    if (!config.isValid())
        return false;
    bool written = false;
    try {
        Database db = Database::forConfig(config);
        if (db.tableExists(QStringLiteral("kh"))) {
            written = true;
        } else {
            DbTransaction tx(db);
            applySchema(db, TillSchema());
            QString twice;
            // The loop checks every customer but remembers only the first name rejected by
            // addIfNew; in that case commit is never called.
            for (const Customer &c : customers) {
                if (!Customers::addIfNew(db, c) && twice.isEmpty())
                    twice = c.name;
            }
            if (twice.isEmpty()) {
                tx.commit();
                written = true;
            } else {
                *error = QStringLiteral("customer given twice: ") + twice;
            }
        }
    } catch (const StorageError &e) {
        *error = e.message();
    }
    // The connections are closed on success, on a duplicate and after a StorageError alike,
    // because the catch sits inside.
    Database::closeConnections(config);
    return written;
}

QString PrintoutFolder(const QString &home)
{
    return QDir(home).filePath(QStringLiteral("printouts"));
}

bool WritePrinterFiles(const QString &home, const QStringList &printers, QString *error)
{
    QString dummy;
    if (!error)
        error = &dummy;
    const QString iniPath = QDir(home).filePath(PrinterMap::fileName());
    // An existing printers.ini means nothing is written. If a file fails partway through,
    // printers.ini is not saved, so a rerun tries again.
    if (printers.isEmpty() || QFileInfo::exists(iniPath))
        return true;
    // A device is named by its absolute path.
    const QDir printouts(QDir(PrintoutFolder(home)).absolutePath());
    if (!printouts.mkpath(QStringLiteral("."))) {
        *error = QStringLiteral("cannot create ") + printouts.path();
        return false;
    }
    IniFile ini(iniPath);
    for (const QString &printer : printers) {
        // The file name is trimmed and has '/' replaced, while the ini entry keeps the name as
        // given: " Kitchen/2 " gets Kitchen_2.prn under the key " Kitchen/2 ".
        QString fileName = printer.trimmed();
        fileName.replace(QLatin1Char('/'), QLatin1Char('_'));
        const QString path = printouts.filePath(fileName + QStringLiteral(".prn"));
        // Made now, private, so each printout can be read before its first ticket.
        if (!createPrivateFile(path, error))
            return false;
        ini.setValue(printer, QStringLiteral("Device"), path);
    }
    if (!ini.save()) {
        *error = ini.errorString();
        return false;
    }
    return true;
}
