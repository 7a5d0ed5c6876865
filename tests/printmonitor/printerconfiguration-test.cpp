/*
 * Checks that a printers.ini section with no Queue line, here [K2], becomes exactly one
 * configuration error. Reporting it must raise one Qt warning, write it to debug/debug.txt and
 * show it in the main form's label. Reporting an empty list afterwards hides the label.
 */
#include <printmonitor/mainfrm.h>

#include <platform/printing/printers.h>

#include <tests/support/testdatabase.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>

namespace {

QStringList g_warnings;

// Only warnings are collected, so that other message types logged during the call do not change
// the count.
void collectWarning(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtWarningMsg)
        g_warnings << message;
}

} // namespace

TEST(PrinterConfigurationTest, unusable_sections_are_warned_logged_and_shown)
{
    ensureTestApplication();
    TempProgramFolder folder;
    // The test later reads the log from debug/debug.txt in this folder.
    QDir().mkpath(folder.file(QStringLiteral("debug")));
    folder.writeFile(QStringLiteral("printers.ini"),
                     "[K1]\r\nQueue=POS80\r\n[K2]\r\nBaud=9600\r\n");
    Printers printers(folder.path());
    const QStringList errors = printers.configurationErrors();
    ASSERT_EQ(errors.size(), 1);
    ASSERT_TRUE(errors.first().contains(QStringLiteral("[K2]")));

    Tmainfom mainfom(printers);
    g_warnings.clear();
    // The handler is swapped in only around the call and then restored, so the single expected
    // warning is all that is counted.
    const QtMessageHandler previous = qInstallMessageHandler(collectWarning);
    mainfom.reportPrinterConfiguration(errors);
    qInstallMessageHandler(previous);

    ASSERT_EQ(g_warnings.size(), 1);
    EXPECT_TRUE(g_warnings.first().contains(errors.first()));
    QFile log(folder.file(QStringLiteral("debug/debug.txt")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("[K2]"));
    EXPECT_FALSE(mainfom.configurationErrors->isHidden());
    EXPECT_TRUE(mainfom.configurationErrors->text().contains(errors.first()));

    // An empty list clears the report and hides the label again.
    mainfom.reportPrinterConfiguration({});
    EXPECT_TRUE(mainfom.configurationErrors->isHidden());
}
