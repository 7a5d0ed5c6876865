#include "paiddesk.h"

#include <common/billlines.h>
#include <common/deskstate.h>

// Reoccupies a paid desk whose bill still has open lines: first it counts those lines, then it
// flips Flag 4 to occupied.
bool ReoccupyPaidDesk(Database db, const QString &deskNo, const QString &oddNumbers)
{
    const int open = db.scalar(QStringLiteral("select count(*) from xsmx where SerialNumber=? and ")
                                   + BillLines::openSql(),
                               {deskNo, oddNumbers})
                         .toInt();
    // && skips the update when no line is open. The Flag=Paid guard makes a desk in any other
    // state return false.
    return open > 0
        && db.exec(
               QStringLiteral("update zzgl set Flag=?, Status=? where SerialNumber=? and Flag=?"),
               {DeskState::Occupied, DeskState::statusText(DeskState::Occupied), deskNo,
                DeskState::Paid})
        > 0;
}
