/*
 * Program entry: sets up the application, picks and enters the program folder, and takes the
 * single-instance lock. It then runs the start sequence with CreateGlobalForms as its last step,
 * runs the event loop and frees the forms. It returns 2 for a bad folder, 1 for a second instance,
 * 0 when the start stopped early, and otherwise the event loop's result.
 */
#include "globalforms.h"
#include "startupsequence.h"
#include "tillapplication.h"

#include <frontdesk/foundation/ui/qttranslations.h>
#include <frontdesk/foundation/ui/tillfont.h>
#include <frontdesk/foundation/ui/touchstyle.h>

#include <cstdio>

int main(int argc, char *argv[])
{
    TillApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tillora"));
    UseTouchStyle();
    UseTillFont();
    // Missing translations only print a warning; the start goes on.
    if (!LoadQtTranslations(&app))
        std::fprintf(stderr,
                     "Tillora: Qt's Chinese translations are missing; standard buttons "
                     "stay in English\n");
    // The start-up forms come and go before the main window; none of them may end the program.
    QApplication::setQuitOnLastWindowClosed(false);

    QString home;
    QString error;
    if (!ProgramHomeFromArguments(QApplication::arguments().mid(1),
                                  QApplication::applicationDirPath(), &home, &error)
        || !EnterProgramFolder(home, &error)) {
        std::fprintf(stderr, "Tillora: %s\n", qPrintable(error));
        return 2;
    }

    // The lock lives until main returns; the start sequence may release it early for a
    // self-upgrade.
    InstanceLock lock;
    if (!AcquireSingleInstance(lock))
        return 1;

    StartupSequence startup(QApplication::arguments().mid(1), &lock);
    startup.createMainForms = &CreateGlobalForms;
    // Every outcome other than Running, failures included, exits with 0.
    if (startup.run() != StartupSequence::Outcome::Running)
        return 0;
    // From here on, closing the main window ends the event loop.
    QApplication::setQuitOnLastWindowClosed(true);
    const int rc = app.exec();
    FreeGlobalForms();
    return rc;
}
