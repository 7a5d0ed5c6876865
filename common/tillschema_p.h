#pragma once

#include <platform/db/schema.h>

// Each area of the till keeps its tables in a file of its own; TillSchema() joins them.
namespace TillSchemaParts {

inline ColumnDef key(const char *name)
{
    return {QString::fromLatin1(name), ColumnType::AutoKey};
}
inline ColumnDef text(const char *name)
{
    return {QString::fromLatin1(name), ColumnType::Text};
}
inline ColumnDef integer(const char *name)
{
    return {QString::fromLatin1(name), ColumnType::Integer};
}
inline ColumnDef real(const char *name)
{
    return {QString::fromLatin1(name), ColumnType::Float};
}
inline ColumnDef money(const char *name)
{
    return {QString::fromLatin1(name), ColumnType::Money};
}
/** The rows marked uploaded to the cloud, which the archive moves (xsmx, fkd), by key: finding
 *  none costs nothing however long the history. */
inline PartialIndex uploadedRows()
{
    return {{QStringLiteral("zj")}, QStringLiteral("ReturnPut='1'")};
}
/** The rows marked to go to the cloud again (xsmx, fkd), with what the upload reads of them:
 *  found however long the history by a query that names this very mark. Its equality on both
 *  leading columns also outranks the covering index on Checkout without any statistics. */
inline PartialIndex sendAgainRows(const char *timeColumn)
{
    return {{QStringLiteral("ReturnPut"), QStringLiteral("Checkout"), QStringLiteral("OddNumbers"),
             QString::fromLatin1(timeColumn)},
            QStringLiteral("ReturnPut='0'")};
}
/** The settled rows not yet uploaded (xsmx, fkd), with what the upload's selection reads of
 *  them: its window of recent days never walks the rows already sent, however many there are.
 *  The query names this very condition; beside the covering index on the same columns of
 *  every row, a partial index is the smaller one even without statistics. Open rows stay out:
 *  they get their entry once, when they are settled. */
inline PartialIndex notUploadedRows(const char *timeColumn)
{
    return {{QStringLiteral("Checkout"), QString::fromLatin1(timeColumn),
             QStringLiteral("OddNumbers"), QStringLiteral("ReturnPut")},
            QStringLiteral("Checkout=1 and (ReturnPut is null or ReturnPut<>'1')")};
}
/** The rows an upload cycle claimed by its mark (xsmx, fkd), and the others marked. A row is
 *  unmarked until then, so ordering and settling write no entry here. */
inline PartialIndex markedRows()
{
    return {{QStringLiteral("ReturnPut")}, QStringLiteral("ReturnPut is not null")};
}
/** The columns of one index. */
inline QStringList on(std::initializer_list<const char *> columns)
{
    QStringList names;
    for (const char *c : columns)
        names << QString::fromLatin1(c);
    return names;
}

void appendFoundationTables(QVector<TableDef> &tables); // tillschema.cpp
void appendConfigurationTables(QVector<TableDef> &tables); // tillschema_config.cpp
void appendMainWindowTables(QVector<TableDef> &tables); // tillschema_main.cpp
void appendMemberTables(QVector<TableDef> &tables); // tillschema_members.cpp
void appendCheckoutTables(QVector<TableDef> &tables); // tillschema_checkout.cpp
void appendDeliveryTables(QVector<TableDef> &tables); // tillschema_delivery.cpp
void appendOnlineOrderTables(QVector<TableDef> &tables); // tillschema_onlineorders.cpp
void appendPrintTables(QVector<TableDef> &tables); // tillschema_print.cpp
void appendStartupTables(QVector<TableDef> &tables); // tillschema_startup.cpp
void appendTableServiceTables(QVector<TableDef> &tables); // tillschema_tables.cpp

} // namespace TillSchemaParts
