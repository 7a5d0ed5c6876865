/*
 * Assembles the whole table list once from the per-area parts and finds tables in it by name.
 * buildSchema calls each part in a fixed order, so a table's place in TillSchema() follows that
 * order. TillSchema keeps the result in a function-local static, built on the first call and then
 * returned by reference for the rest of the program. TillTable scans that list and returns a
 * pointer into the same static vector, so the pointer stays valid.
 */
#include "tillschema.h"
#include "tillschema_p.h"

namespace TillSchemaParts {

// Each index is a list of column names, so zzgl gets two single-column indexes here, one on
// SerialNumber and one on Class.
void appendFoundationTables(QVector<TableDef> &tables)
{
    // Dining tables ("desks"), in the order the main window's desk record holds them.
    tables.append({QStringLiteral("zzgl"),
                   {key("zj"),
                    text("SerialNumber"),
                    text("DeskName"),
                    text("DeskExplain"),
                    text("Class"),
                    integer("Flag"),
                    text("Status"),
                    text("OddNumbers"),
                    integer("GuestNumber"),
                    text("StartTime"),
                    text("CheckoutTime"),
                    text("ServicerNo"),
                    text("ServicerName"),
                    text("GuestInfo"),
                    text("ScheduledTime"),
                    text("RetentionTime"),
                    text("MemberNo"),
                    real("Consumption"),
                    integer("WaterNo"),
                    integer("Conflict"),
                    text("Remarks"),
                    text("Extension"),
                    real("CurDiscounted"),
                    real("CurDiscountYHed")},
                   {{QStringLiteral("SerialNumber")}, {QStringLiteral("Class")}}});

    // Promotions and their dishes, read by the order-terminal service.
    tables.append({QStringLiteral("cxd"),
                   {key("zj"), text("CXdNo"), text("CXdName"), text("StartDate"), text("OverDate"),
                    text("StartTime"), text("OverTime"), text("CXName"), text("CXContent"),
                    money("CXPrice"), text("CreateTime"), text("OperaterNo"), text("OperaterName"),
                    text("Flag"), text("Remarks")},
                   {{QStringLiteral("CXdNo")}}});
    // Two separate one-column indexes rather than one composite, so CXNo and ProductNo can each be
    // searched on its own.
    tables.append(
        {QStringLiteral("cxmx"),
         {key("zj"), text("CXNo"), text("CXName"), text("ProductNo"), text("ProductName"),
          money("Price"), money("DiscountRate"), money("DiscountYHMoney"), text("Remarks")},
         {{QStringLiteral("CXNo")}, {QStringLiteral("ProductNo")}}});
}

} // namespace TillSchemaParts

static QVector<TableDef> buildSchema()
{
    QVector<TableDef> tables;
    TillSchemaParts::appendFoundationTables(tables);
    TillSchemaParts::appendConfigurationTables(tables);
    TillSchemaParts::appendMainWindowTables(tables);
    TillSchemaParts::appendOnlineOrderTables(tables);
    TillSchemaParts::appendMemberTables(tables);
    TillSchemaParts::appendCheckoutTables(tables);
    TillSchemaParts::appendDeliveryTables(tables);
    TillSchemaParts::appendPrintTables(tables);
    TillSchemaParts::appendStartupTables(tables);
    TillSchemaParts::appendTableServiceTables(tables);
    return tables;
}

const QVector<TableDef> &TillSchema()
{
    // C++ initializes a function-local static once, even if the first calls race, so buildSchema
    // runs a single time.
    static const QVector<TableDef> tables = buildSchema();
    return tables;
}

const TableDef *TillTable(const QString &name)
{
    // The scan ignores case and returns the first match, so if two tables differed only by case,
    // the one appended earlier would win. No match gives nullptr.
    for (const TableDef &t : TillSchema()) {
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    }
    return nullptr;
}
