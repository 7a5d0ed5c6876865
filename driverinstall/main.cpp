#include "spoolfitwizard.h"

#include <common/untPublicConst.h>
#include <platform/printing/printermap.h>
#include <platform/process/companionprocesses.h>

#include <QApplication>
#include <QDir>

// Installs a receipt printer for the till of the program folder (--home DIR, or the folder
// Spoolfit lies in, beside Tillora).
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    PrepareSpoolfitApplication(&app);
    const QString home = CompanionProcesses::programFolderFromArguments(
        QCoreApplication::arguments(), QCoreApplication::applicationDirPath());
    InitPublicConst(QDir(home).absolutePath());
    return RunSpoolfit(GstrAppPath + PrinterMap::fileName());
}
