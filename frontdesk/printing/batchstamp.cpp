/*
 * Builds a batch stamp from the current time to the millisecond, the ASCII letters and digits of
 * the till's machine number ("0" if none) and an atomic per-process counter.
 */
#include "batchstamp.h"

#include <common/GlobalVal.h>
#include <common/tillidentity.h>

#include <QDateTime>

#include <atomic>

namespace BatchStamp {

QString next()
{
    static std::atomic<quint32> counter {0};
    QString machine;
    for (const QChar c : ThreadTillIdentity().machineNo) {
        if (c.unicode() < 128 && c.isLetterOrNumber())
            machine += c;
    }
    if (machine.isEmpty())
        machine = QStringLiteral("0");
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmsszzz"))
        + QLatin1Char('.') + machine + QLatin1Char('.') + QString::number(++counter);
}

} // namespace BatchStamp
