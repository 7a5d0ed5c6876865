// Setting up a program folder: owner-only files, and the printers of a till without printers
// print to files.
#include <frontdesk/app/programfolder.h>

#include <common/tillschema.h>
#include <platform/db/database.h>
#include <platform/db/dbrows.h>
#include <platform/printing/printermap.h>
#include <tests/support/testdatabase.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

namespace {

TEST(ProgramFolderTest, files_with_the_stores_data_or_secrets_are_for_the_owner_only)
{
    TempProgramFolder current; // the globals the set-up borrows and gives back
    QTemporaryDir home;
    // A till.conf of an older set-up, readable by everyone.
    {
        QFile conf(home.filePath(QStringLiteral("till.conf")));
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.write("[Secrets]\nStoreLoginAppPassword=secret\n");
    }
    ASSERT_TRUE(QFile::setPermissions(home.filePath(QStringLiteral("till.conf")),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                          | QFile::ReadOther));
    ProgramFolderSetup setup;
    setup.home = home.path();
    setup.appPwd = QStringLiteral("secret");
    setup.storeCode = QStringLiteral("0001");
    setup.servicesBaseUrl = QStringLiteral("http://127.0.0.1:18086/services/");
    QString error;
    ASSERT_TRUE(SetUpProgramFolder(setup, &error)) << error.toStdString();

    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
        | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    for (const char *file : {"data/kzqddbe.mdb", "cashml/cashdb", "cashml/cashdbnew.db",
                             "cashml/migration.sqlite3", "sn.ini", "till.conf"}) {
        const QString path = home.filePath(QString::fromLatin1(file));
        ASSERT_TRUE(QFile::exists(path)) << file;
        EXPECT_EQ(QFile::permissions(path) & others, QFile::Permissions()) << file;
    }
    // The tablet files come with their tables, so a tablet can take them before a first menu.
    for (const char *file : {"cashml/cashdb", "cashml/cashdbnew.db", "cashml/migration.sqlite3"})
        EXPECT_GT(QFileInfo(home.filePath(QString::fromLatin1(file))).size(), 0) << file;
    // Written all the same, and what was there stays.
    QSettings conf(home.filePath(QStringLiteral("till.conf")), QSettings::IniFormat);
    EXPECT_EQ(conf.value(QStringLiteral("Cloud/ServicesBaseUrl")).toString(),
              setup.servicesBaseUrl);
    EXPECT_EQ(conf.value(QStringLiteral("Secrets/StoreLoginAppPassword")).toString(),
              QStringLiteral("secret"));
}

TEST(ProgramFolderTest, printers_print_to_files_in_the_folder_unless_it_has_its_own)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QStringList printers {QStringLiteral("前台"), QStringLiteral("厨房"),
                                QStringLiteral("吧台")};
    QString error;
    ASSERT_TRUE(WritePrinterFiles(home.path(), printers, &error)) << error.toStdString();

    // The till reads back what was written (GBK names, absolute device paths).
    const PrinterMap map = PrinterMap::load(home.path());
    EXPECT_TRUE(map.errors().isEmpty()) << map.errors().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(map.names(), printers);
    for (const QString &printer : printers) {
        const std::optional<PrinterTarget> target = map.find(printer);
        ASSERT_TRUE(target.has_value()) << printer.toStdString();
        EXPECT_EQ(target->kind, PrinterTarget::Kind::DeviceFile);
        EXPECT_EQ(target->devicePath,
                  QDir(PrintoutFolder(home.path())).absoluteFilePath(printer + ".prn"));
        EXPECT_TRUE(QFileInfo(target->devicePath).isFile());
    }

    // A folder with printers of its own keeps them.
    QFile ini(QDir(home.path()).filePath(PrinterMap::fileName()));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write("[POS]\r\nQueue=POS80\r\n");
    ini.close();
    ASSERT_TRUE(WritePrinterFiles(home.path(), printers, &error));
    EXPECT_EQ(PrinterMap::load(home.path()).names(), QStringList {QStringLiteral("POS")});
}

// The sample store's customers: a new folder's database gets them with all its tables, once;
// a database with tables keeps what it has.
TEST(ProgramFolderTest, a_new_database_gets_its_first_customers_once)
{
    TempProgramFolder current;
    QTemporaryDir home;
    ProgramFolderSetup setup;
    setup.home = home.path();
    setup.storeCode = QStringLiteral("0001");
    QString error;
    ASSERT_TRUE(SetUpProgramFolder(setup, &error)) << error.toStdString();
    const DbConfig config
        = DbConfig::sqlite(QDir(home.path()).filePath(QStringLiteral("data/kzqddbe.mdb")));
    const auto customers = [&config] {
        QStringList found;
        Database db = Database::forConfig(config);
        if (db.tableExists(QStringLiteral("kh"))) {
            DbRows q = db.rows(QStringLiteral("select SerialNumber, khNames, Tel, MobileTel, "
                                              "Address from kh order by zj"));
            while (q.next())
                found << QStringList {q.value(0).toString(), q.value(1).toString(),
                                      q.value(2).toString(), q.value(3).toString(),
                                      q.value(4).toString()}
                             .join(QLatin1Char('|'));
        }
        Database::closeConnections(config);
        return found;
    };
    Customer chen;
    chen.name = QStringLiteral("陈先生");
    chen.tel = QStringLiteral("83001234");
    chen.mobileTel = QStringLiteral("13800001111");
    chen.address = QStringLiteral("中山路8号");
    Customer liu;
    liu.name = QStringLiteral("刘女士");
    liu.tel = QStringLiteral("83005678");

    // A name given twice writes nothing, not even the tables.
    EXPECT_FALSE(AddFirstCustomers(home.path(), {chen, chen}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(Database::forConfig(config).tableExists(QStringLiteral("xsmx")));
    Database::closeConnections(config);

    error.clear();
    ASSERT_TRUE(AddFirstCustomers(home.path(), {chen, liu}, &error)) << error.toStdString();
    EXPECT_EQ(customers(),
              (QStringList {QStringLiteral("00001|陈先生|83001234|13800001111|中山路8号"),
                            QStringLiteral("00002|刘女士|83005678||")}));
    {
        Database db = Database::forConfig(config);
        for (const TableDef &table : TillSchema())
            EXPECT_TRUE(!table.createIfMissing || db.tableExists(table.name))
                << table.name.toStdString();
    }
    Database::closeConnections(config);

    Customer other;
    other.name = QStringLiteral("王先生");
    ASSERT_TRUE(AddFirstCustomers(home.path(), {other}, &error)) << error.toStdString();
    EXPECT_EQ(customers().size(), 2);
}

} // namespace

namespace {

// A folder set up for a server: datacon.udl names it for the owner alone, the edition is the
// network one, and a later run without a server (scripts/run every time) keeps both.
TEST(ProgramFolderTest, a_folder_for_a_server_gets_its_data_link_and_keeps_the_network_edition)
{
    TempProgramFolder current;
    QTemporaryDir home;
    const QString dataLink = QDir(home.path()).filePath(QStringLiteral("datacon.udl"));
    // One copied in by hand earlier, readable by everyone.
    {
        QFile old(dataLink);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("[oledb]\r\nData Source=old;Initial Catalog=old\r\n");
    }
    ASSERT_TRUE(QFile::setPermissions(
        dataLink, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    ProgramFolderSetup setup;
    setup.home = home.path();
    setup.storeCode = QStringLiteral("0001");
    setup.server.engine = DbConfig::Engine::Postgres;
    setup.server.host = QStringLiteral("/var/run/postgresql");
    setup.server.port = 5433;
    setup.server.database = QStringLiteral("门店");
    setup.server.user = QStringLiteral("till");
    setup.server.password = QStringLiteral("p=ss word");
    QString error;
    ASSERT_TRUE(SetUpProgramFolder(setup, &error)) << error.toStdString();

    const auto check = [&] {
        EXPECT_EQ(
            QFile::permissions(dataLink)
                & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
            QFile::Permissions());
        const DbConfig folder = FolderDatabase(home.path(), &error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_EQ(folder.key(), setup.server.key());
        EXPECT_EQ(folder.password, setup.server.password);
    };
    check();
    ProgramFolderSetup again;
    again.home = home.path();
    ASSERT_TRUE(SetUpProgramFolder(again, &error)) << error.toStdString();
    check();
}

} // namespace
