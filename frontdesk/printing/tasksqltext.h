#pragma once

#include <QString>

/**
 * Checks of the values a print request puts into its tasks' SQL texts (PrintTaskSql writes
 * them in quoted; the monitor binds them again).
 */
namespace TaskSqlText {

/** True for a non-empty id of at most 64 letters, digits, '-', '_' or '.'. */
bool isSafeId(const QString &id);

} // namespace TaskSqlText
