#pragma once

#include <QDateTime>
#include <QString>

/** How the till writes a moment into its tables, logs and messages. */
namespace TimeText {

/** "yyyy-MM-dd hh:mm:ss", 24 hours: without an AM/PM mark hh counts to 23 as HH does. */
inline const QString format = QStringLiteral("yyyy-MM-dd hh:mm:ss");

} // namespace TimeText
