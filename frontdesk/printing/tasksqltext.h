#pragma once

#include <QString>
#include <QVector>

/**
 * Values spliced into the SQL texts of print tasks. Those texts are stored in dyrw and run
 * later by the printer monitor, so they cannot carry bound values: only values we generate
 * (bill numbers, stamps, marks, keys) go in, each checked here first.
 */
namespace TaskSqlText {

/** True for a non-empty id of at most 64 letters, digits, '-', '_' or '.'. */
bool isSafeId(const QString &id);
/** The id in single quotes; call only after isSafeId. */
QString quoted(const QString &id);
/** Keys as a comma list ("3,5,8"). */
QString keyList(const QVector<qint64> &keys);

} // namespace TaskSqlText
