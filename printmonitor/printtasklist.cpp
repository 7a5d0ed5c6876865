/*
 * Holds the SQL for the monitor's task list over table dyrw, always limited to waiting rows
 * (PrintMark=0) of one machine number. The open functions close and reopen the caller's Query. The
 * delete functions run on the main database and return the number of rows affected.
 */
#include "printtasklist.h"

#include <platform/db/database.h>
#include <platform/db/query.h>

namespace PrintTaskList {

void openSummary(Query &query, const QString &machineNo)
{
    query.close();
    // One row per printer, leaving out empty printer names: the count of its waiting tasks and the
    // earliest StartTime, sorted by printer name.
    query.setSql(QStringLiteral(
                     "select max(Printer) as \"打印机名称\", count(PrintMark) as \"等待打印任务\", "
                     "min(StartTime) as \"下一打印任务进入准备时间\" from dyrw "
                     "where Printer<>'' and PrintMark=0 and MachineNo=? group by Printer "
                     "order by max(Printer)"),
                 {machineNo});
    query.open();
}

void openTasksOf(Query &query, const QString &printer, const QString &machineNo)
{
    query.close();
    query.setSql(QStringLiteral("select Printer as \"打印机名称\", PrintType as \"打印类型\", "
                                "OddNumbers as \"单号\", zj as \"主键\" from dyrw "
                                "where Printer=? and PrintMark=0 and MachineNo=? order by zj"),
                 {printer, machineNo});
    query.open();
}

int deleteWaitingTask(qint64 zj, const QString &machineNo)
{
    // Because of the PrintMark=0 condition, a task marked as printed in the meantime is left alone
    // and 0 is returned.
    return Database::main().exec(
        QStringLiteral("delete from dyrw where zj=? and MachineNo=? and PrintMark=0"),
        {zj, machineNo});
}

int deleteAllWaiting(const QString &machineNo)
{
    return Database::main().exec(
        QStringLiteral("delete from dyrw where MachineNo=? and PrintMark=0"), {machineNo});
}

} // namespace PrintTaskList
