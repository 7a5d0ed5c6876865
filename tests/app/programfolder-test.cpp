// Setting up a program folder: the printers of a till without printers print to files.
#include <frontdesk/app/programfolder.h>

#include <platform/printing/printermap.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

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
