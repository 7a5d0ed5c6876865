/*
 * Starts and stops helper programs by executable name. The printer monitor is started with --home
 * and the program folder unless a process of that name already runs. A file-level flag logs a
 * failure only once, until the monitor is found or started again. The bridge runs only when the
 * wireless-order global is 1, and stopAll kills all three by name.
 */
#include "companions.h"

#include <frontdesk/foundation/ui/untMouseKeyEvent.h>
#include <frontdesk/foundation/untDataBase.h>

#include <common/GlobalVal.h>
#include <common/untPublicConst.h>

#include <QtDebug>

namespace Companions {

const QString printerMonitor = QStringLiteral("Prentwatch");
const QString orderReceiver = QStringLiteral("Netfetcha");
const QString terminalBridge = QStringLiteral("Tabvoy");

namespace {
// Every bill screen asks again; a monitor that stays missing is logged once, not per screen.
bool monitorFailureLogged = false;
} // namespace

bool startPrinterMonitor()
{
    // Our companions share the till's program folder, wherever their own file lives.
    if (FindProcessByName(printerMonitor)
        || StartCompanion(printerMonitor, {QStringLiteral("--home"), GstrAppPath})) {
        monitorFailureLogged = false;
        return true;
    }
    if (monitorFailureLogged)
        return false;
    monitorFailureLogged = true;
    const QString line = QStringLiteral("companion not started: ") + printerMonitor;
    qInfo().noquote() << line;
    WriteDebugLog(line);
    return false;
}

QStringList runInterfaceProgram(const QString &windowId)
{
    if (GintXtcsIsWirelessOrder != 1)
        return {};
    // The memo gets a start notice and the window id first, then one line saying whether the start
    // succeeded.
    QStringList lines {QStringLiteral("打开TABVOY.EXE..."), windowId};
    if (StartCompanion(terminalBridge, {windowId})) {
        lines << QStringLiteral("成功运行接口程序 : ") + terminalBridge;
    } else {
        lines << QStringLiteral("运行接口程序失败,无法连接点菜机,请检测...");
        WriteDebugLog(QStringLiteral("companion not started: ") + terminalBridge);
    }
    return lines;
}

void stopAll()
{
    for (const QString &name : {printerMonitor, orderReceiver, terminalBridge})
        KillProcessByName(name);
}

} // namespace Companions
