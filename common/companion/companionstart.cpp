/*
 * Runs the shared start in a fixed order. The program folder becomes the current folder, then
 * InitPublicConst derives the path globals from it, and only then does claimInstance build the
 * lock name from GstrAppPath. A later copy signals the first one and leaves with exit code 0. The
 * first copy keeps m_instance, whose activated signal bringBackOnSecondStart later wires to the
 * window.
 */
#include "companionstart.h"

#include "comm.h"
#include "companionwindow.h"

#include <common/untPublicConst.h>
#include <platform/process/singleinstance.h>

#include <QDir>
#include <QGuiApplication>

CompanionStart::CompanionStart(const QString &program, const QString &lockFolder)
    : m_program(program)
    , m_lockFolder(lockFolder)
{ }

CompanionStart::~CompanionStart() = default;

bool CompanionStart::begin(const QStringList &arguments, const QString &applicationDir)
{
    // Hidden to the tray, the window is not the program's life.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    const QString home = comm::ProgramFolderFromArguments(arguments, applicationDir);
    // A folder that cannot be entered ends the program with code 1 before any path global is set.
    if (!QDir::setCurrent(home)) {
        qCritical("%s: cannot use %s as program folder", qPrintable(m_program), qPrintable(home));
        m_exitCode = 1;
        return false;
    }
    InitPublicConst(QDir::currentPath());
    if (!claimInstance(GstrAppPath))
        return false;
    comm::FindProcessByName(m_program);
    comm::LoadMonitorSettings();
    return true;
}

bool CompanionStart::claimInstance(const QString &programFolder)
{
    m_instance = std::make_unique<SingleInstance>(SingleInstance::nameFor(m_program, programFolder),
                                                  m_lockFolder);
    if (m_instance->isFirst())
        return true;
    // Starting it again is how a window without a tray icon is brought back.
    m_instance->activateFirst();
    m_exitCode = 0;
    return false;
}

void CompanionStart::bringBackOnSecondStart(CompanionWindow *window)
{
    QObject::connect(m_instance.get(), &SingleInstance::activated, window,
                     &CompanionWindow::bringBack);
}
