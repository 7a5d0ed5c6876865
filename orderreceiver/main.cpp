#include "mainfrm.h"

#include <common/companion/comm.h>
#include <common/companion/dbm.h>
#include <common/untPublicConst.h>
#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/qttranslations.h>
#include <platform/process/singleinstance.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    LoadQtTranslations(&app);
    const QString home = comm::ProgramFolderFromArguments(QCoreApplication::arguments(),
                                                          QCoreApplication::applicationDirPath());
    if (!QDir::setCurrent(home)) {
        qCritical("Netfetcha: cannot use %s as program folder", qPrintable(home));
        return 1;
    }
    InitPublicConst(QDir::currentPath());

    // A second copy ends without a message.
    SingleInstance instance(QStringLiteral("Netfetcha"), QDir::currentPath());
    if (!instance.isFirst()) {
        instance.activateFirst();
        return 0;
    }
    if (!QFileInfo::exists(QDir::current().filePath(QStringLiteral("sn.ini")))) {
        ShowMessageBox(QStringLiteral("参数没有配置，请运行前台(Tillora.exe)进行设置"),
                       GstrMsgCaption);
        return 0;
    }
    comm::LoadMonitorSettings();

    Tmainfom mainfom;
    QObject::connect(&mainfom, &Tmainfom::exitRequested, &app, &QCoreApplication::quit);
    QObject::connect(&instance, &SingleInstance::activated, &mainfom, &Tmainfom::bringBack);
    mainfom.FormCreate();

    Tdbmfom dbmfom;
    QString error;
    if (!dbmfom.DataModuleCreate(&error))
        ShowMessageBox(error, GstrMsgCaption);
    mainfom.show();
    if (!mainfom.FormShow())
        return 0;
    return app.exec();
}
