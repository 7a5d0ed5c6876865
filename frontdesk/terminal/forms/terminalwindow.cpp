/*
 * Wires the ordering-terminal TCP service and the bridge doorbell into the main window through
 * hooks that InstallTerminalService stores in mainWindowForms. The service and the bridge are each
 * created at most once, owned by the main window, and tracked through QPointer globals. Both
 * report each TerminalOutcome through showOutcome, which shows the last status text, reloads the
 * desk records the command changed and refreshes the dining room.
 */
#include "terminalwindow.h"

#include <frontdesk/terminal/terminalbridge.h>
#include <frontdesk/terminal/terminalservice.h>

#include <frontdesk/foundation/untDataBase.h>
#include <frontdesk/main/deskroom.h>
#include <frontdesk/main/forms/mainfrm.h>
#include <frontdesk/main/mainforms.h>

#include <common/GlobalVal.h>
#include <common/tillsettings.h>
#include <common/untPublicConst.h>
#include <platform/db/storageerror.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

namespace {

// QPointer clears itself when the window deletes the object, so the checks below then see it as
// not started.
QPointer<TerminalService> g_service;
QPointer<TerminalBridge> g_bridge;

// The dining room follows what a terminal changed.
void showOutcome(Tfrmmain &window, const TerminalOutcome &outcome)
{
    // Only the last status text is shown; any earlier ones of the same outcome are not.
    if (!outcome.statusTexts.isEmpty())
        window.txtjs->setText(outcome.statusTexts.last());
    if (outcome.changedDesks.isEmpty())
        return;
    // A reload failure is only logged, and the refresh below still runs with the records already
    // reloaded.
    try {
        DeskRoom room(Database::main());
        for (const QString &desk : outcome.changedDesks) {
            // Desks that the window's list does not hold are skipped.
            if (TLstvData *record = window.GetLstvData(desk))
                room.reload(record);
        }
    } catch (const StorageError &e) {
        WriteDebugLog(e.logText());
    }
    window.btnRefresh->click();
}

void startTerminalServer(Tfrmmain &window, int port)
{
    // A second call while the service lives does nothing, and the port of the first call stays in
    // use.
    if (g_service)
        return;
    TerminalService::Settings settings;
    const QString address
        = TillSettings::value(QStringLiteral("Terminal/ListenAddress"), QString());
    if (!address.trimmed().isEmpty())
        settings.listenAddress = QHostAddress(address.trimmed());
    // Empty entries from doubled commas are skipped, and each remaining entry is trimmed before it
    // is parsed.
    for (const QString &host :
         TillSettings::value(QStringLiteral("Terminal/AllowedHosts"), QString())
             .split(QLatin1Char(','), Qt::SkipEmptyParts))
        settings.allowList << QHostAddress(host.trimmed());
    settings.port = quint16(port);
    settings.machineNo = GstrMachineNo;
    // Without the machine number the service is not created at all; the error reaches only the
    // debug log.
    try {
        settings.machine = MachineNoAsConflict();
    } catch (const StorageError &e) {
        WriteDebugLog(e.logText());
        return;
    }
    settings.programDir = GstrAppPath;
    auto *service = new TerminalService(settings, &window);
    QObject::connect(service, &TerminalService::interpreted, &window,
                     [&window](const TerminalOutcome &outcome) { showOutcome(window, outcome); });
    QObject::connect(service, &TerminalService::replyLost, window.txtjs, &QLabel::setText);
    QString error;
    // A failed start deletes the service, so g_service stays empty and a later call may try again.
    if (!service->start(&error)) {
        window.txtjs->setText(QStringLiteral("点菜机服务未能启动:") + error);
        delete service;
        return;
    }
    g_service = service;
}

QString openBridgeDoorbell(Tfrmmain &window)
{
    // Repeated calls return the same doorbell name. An empty string tells the caller that no
    // bridge is running.
    if (g_bridge)
        return g_bridge->doorbell();
    int machine = 0;
    try {
        machine = MachineNoAsConflict();
    } catch (const StorageError &e) {
        WriteDebugLog(e.logText());
        return QString();
    }
    auto *bridge = new TerminalBridge(GstrAppPath, machine, &window);
    QString error;
    if (!bridge->start(&error)) {
        WriteDebugLog(QStringLiteral("terminal bridge doorbell not opened: ") + error);
        delete bridge;
        return QString();
    }
    // The connections are made only after a successful start, because a failed bridge is deleted
    // above.
    QObject::connect(bridge, &TerminalBridge::status, window.txtjs, &QLabel::setText);
    QObject::connect(bridge, &TerminalBridge::memo, window.Memo1, &QPlainTextEdit::setPlainText);
    QObject::connect(bridge, &TerminalBridge::interpreted, &window,
                     [&window](const TerminalOutcome &outcome) { showOutcome(window, outcome); });
    g_bridge = bridge;
    return bridge->doorbell();
}

} // namespace

TerminalService *terminalService()
{
    return g_service.data();
}

void InstallTerminalService()
{
    MainWindowForms &forms = mainWindowForms();
    forms.startTerminalServer = startTerminalServer;
    forms.terminalBridgeDoorbell = openBridgeDoorbell;
    forms.terminalTimerOn = [](Tfrmmain &) {
        if (g_service)
            g_service->timerOn();
    };
}
