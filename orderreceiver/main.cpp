/*
 * Starts the order receiver and keeps it running in the event loop. It first passes the companion
 * start check and checks for sn.ini, then builds the window, opens the data module, shows the
 * window and runs the loop.
 */
#include "mainfrm.h"

#include <common/companion/companionstart.h>
#include <common/companion/dbm.h>
#include <common/untPublicConst.h>
#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/qttranslations.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    LoadQtTranslations(&app);
    CompanionStart start(QStringLiteral("Netfetcha"));
    if (!start.begin(QCoreApplication::arguments(), QCoreApplication::applicationDirPath()))
        return start.exitCode();
    // sn.ini is looked up in the current directory. Without it the program ends with 0 before any
    // window is built.
    if (!QFileInfo::exists(QDir::current().filePath(QStringLiteral("sn.ini")))) {
        ShowMessageBox(QStringLiteral("参数没有配置，请运行前台(Tillora.exe)进行设置"),
                       GstrMsgCaption);
        return 0;
    }

    Tmainfom mainfom;
    QObject::connect(&mainfom, &Tmainfom::exitRequested, &app, &QCoreApplication::quit);
    start.bringBackOnSecondStart(&mainfom);
    mainfom.FormCreate();

    Tdbmfom dbmfom;
    QString error;
    if (!dbmfom.DataModuleCreate(&error))
        ShowMessageBox(error, GstrMsgCaption);
    mainfom.show();
    // A refused edition ends the program here with 0, after the window was already shown.
    if (!mainfom.FormShow())
        return 0;
    return app.exec();
}
