// Setting up a program folder: owner-only files, and the printers of a till without printers
// print to files.
#include <frontdesk/app/programfolder.h>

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

} // namespace
