#include "tabletgenerator.h"

#include <frontdesk/foundation/ui/untMouseKeyEvent.h>
#include <frontdesk/foundation/untDataBase.h>

#include <common/untPublicConst.h>

namespace TabletGenerator {

const QString program = QStringLiteral("Slatemill");

void start()
{
    if (FindProcessByName(program))
        return;
    // The generator reads the same program folder as the till, wherever its file lives.
    if (!StartCompanion(program, {QStringLiteral("--home"), GstrAppPath}))
        WriteDebugLog(QStringLiteral("companion not started: ") + program);
}

void stop()
{
    KillProcessByName(program);
}

} // namespace TabletGenerator
