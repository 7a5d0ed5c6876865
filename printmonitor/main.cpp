/*
 * Starts the program in order. CompanionStart may end it before anything else is made, then the
 * data module and printers are created, and the main form runs the event loop. A data module
 * failure is shown but is not fatal.
 */
#include "mainfrm.h"
#include <common/companion/companionstart.h>
#include <common/companion/dbm.h>

#include <common/untPublicConst.h>
#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/qttranslations.h>
#include <platform/printing/printers.h>

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    LoadQtTranslations(&app);
    CompanionStart start(QStringLiteral("Prentwatch"));
    if (!start.begin(QCoreApplication::arguments(), QCoreApplication::applicationDirPath()))
        return start.exitCode();

    Tdbmfom dbmfom;
    QString error;
    if (!dbmfom.DataModuleCreate(&error))
        ShowMessageBox(error, GstrMsgCaption);

    Printers printers(GstrAppPath);
    Tmainfom mainfom(printers);
    QObject::connect(&mainfom, &Tmainfom::exitRequested, &app, &QCoreApplication::quit);
    mainfom.reportPrinterConfiguration(printers.configurationErrors());
    start.bringBackOnSecondStart(&mainfom);
    mainfom.wakeOnRequest(start.instance());
    mainfom.FormCreate();
    const int rc = app.exec();
    // Waits for the form's ticks before the form and printers are destroyed.
    mainfom.waitForTicks();
    return rc;
}
