/*
 * Starts the tablet data generator. It enters the program folder, keeps to one running copy, loads
 * sn.ini, tidies and prepares the cashml folder, opens the database and checks the menu source,
 * and only then shows the main form. A storage error in any of these steps is shown, and the
 * program exits with 1.
 */
#include "pbdnfrm.h"
#include "tabletfiles.h"
#include "tabletmenugenerator.h"
#include "tabletsettings.h"

#include <common/untDataModule.h>
#include <common/untPublicConst.h>
#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/qttranslations.h>
#include <platform/db/storageerror.h>
#include <platform/process/companionprocesses.h>
#include <platform/process/singleinstance.h>

#include <QApplication>
#include <QDir>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    LoadQtTranslations(&app);
    const QString home = CompanionProcesses::programFolderFromArguments(
        QCoreApplication::arguments(), QCoreApplication::applicationDirPath());
    // The later steps use the current folder, so a folder that cannot be entered ends the program
    // before any window opens.
    if (!QDir::setCurrent(home)) {
        qCritical("Slatemill: cannot use %s as program folder", qPrintable(home));
        return 1;
    }
    // GstrAppPath is used from here on, for the lock, the settings and the cashml folder, so this
    // call must come first.
    InitPublicConst(QDir::currentPath());

    SingleInstance instance(QStringLiteral("Slatemill"), GstrAppPath);
    if (!instance.isFirst()) {
        // A second copy asks the running one to come forward and then exits with 0, not as an
        // error.
        instance.activateFirst();
        return 0;
    }

    QString error;
    const QString cashml = GstrAppPath + TabletFiles::folderName();
    Tdbm data;
    try {
        if (!LoadTabletGeneratorSettings(GstrAppPath + QStringLiteral("sn.ini"), &error))
            throw StorageError(error);
        // What is left of a killed run goes now; what cannot go yet, the generation refuses.
        if (!TabletFiles::settle(cashml, &error))
            qWarning("Slatemill: %s", qPrintable(error));
        // Unlike a settle failure, which is only logged, a cashml folder whose missing parts
        // cannot be created stops the start.
        if (!TabletFiles::createMissing(cashml, &error))
            throw StorageError(error);
        data.DataModuleCreate();
        // A non-empty problem text from the menu source is treated like a storage error.
        const QString problem = TabletMenuGenerator(*data.conGeneral).sourceProblem();
        if (!problem.isEmpty())
            throw StorageError(problem);
    } catch (const StorageError &e) {
        ShowMessageBox(e.message(), GstrMsgCaption);
        return 1;
    }

    Tpbdnfom pbdnfom(*data.conGeneral, cashml);
    // When a later copy starts, this form is restored, raised and focused.
    QObject::connect(&instance, &SingleInstance::activated, &pbdnfom, [&pbdnfom] {
        pbdnfom.showNormal();
        pbdnfom.raise();
        pbdnfom.activateWindow();
    });
    // Kept off the taskbar: the front desk opens and closes it with its ordering-device form.
    pbdnfom.showAsProgram();
    return app.exec();
}
