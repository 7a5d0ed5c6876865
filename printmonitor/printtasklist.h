#pragma once

#include <QString>

class Query;

/**
 * The waiting print tasks (dyrw, PrintMark 0) of this till as the monitor's window shows them,
 * and their deletion. Only waiting rows of the given machine number are ever listed or deleted.
 */
namespace PrintTaskList {

/** Per printer: "打印机名称", "等待打印任务", "下一打印任务进入准备时间". */
void openSummary(Query &query, const QString &machineNo);
/** One printer's tasks: "打印机名称", "打印类型", "单号", "主键". */
void openTasksOf(Query &query, const QString &printer, const QString &machineNo);
/** Deletes one waiting task; returns the rows deleted (0 when it was printed meanwhile). */
int deleteWaitingTask(qint64 zj, const QString &machineNo);
/** Deletes every waiting task of the till. */
int deleteAllWaiting(const QString &machineNo);

} // namespace PrintTaskList
