#include "mainfrm.h"
#include <common/companion/comm.h>
#include <common/companion/dbm.h>

#include <common/untPublicConst.h>
#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/qttranslations.h>
#include <platform/printing/printers.h>
#include <platform/process/singleinstance.h>

#include <QApplication>
#include <QDir>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    LoadQtTranslations(&app);
    const QString home = comm::ProgramFolderFromArguments(QCoreApplication::arguments(),
                                                          QCoreApplication::applicationDirPath());
    if (!QDir::setCurrent(home)) {
        qCritical("Prentwatch: cannot use %s as program folder", qPrintable(home));
        return 1;
    }
    InitPublicConst(QDir::currentPath());

    SingleInstance instance(QStringLiteral("Prentwatch"));
    if (!instance.isFirst()) {
        // Starting it again is how a window without a tray icon is brought back.
        instance.activateFirst();
        return 0;
    }
    comm::FindProcessByName(QStringLiteral("Prentwatch"));
    comm::LoadMonitorSettings();

    Tdbmfom dbmfom;
    QString error;
    if (!dbmfom.DataModuleCreate(&error))
        ShowMessageBox(error, GstrMsgCaption);

    Printers printers(GstrAppPath);
    Tmainfom mainfom(printers);
    QObject::connect(&mainfom, &Tmainfom::exitRequested, &app, &QCoreApplication::quit);
    mainfom.reportPrinterConfiguration(printers.configurationErrors());
    QObject::connect(&instance, &SingleInstance::activated, &mainfom, &Tmainfom::bringBack);
    mainfom.FormCreate();
    const int rc = app.exec();
    mainfom.waitForTicks();
    return rc;
}
