#include "tillschema_p.h"

namespace TillSchemaParts {

void appendPrintTables(QVector<TableDef> &tables)
{
    // Print tasks: the front desk appends the 16 values by position, the printer monitor
    // reads them by name and writes only PrintMark and PrintTime. Positions 8, 9, 11 and 15
    // are the ones the front desk leaves empty.
    tables.append({QStringLiteral("dyrw"),
                   {key("zj"), integer("PrintMark"), text("PrintType"), text("ReportFile"),
                    text("Printer"), text("Search1"), text("Search2"), text("Search3"),
                    text("Reserve1"), text("Reserve2"), text("StartTime"), text("PrintTime"),
                    text("OddNumbers"), text("Parameters"), text("MachineNo"), text("Reserve3")},
                   {{QStringLiteral("MachineNo"), QStringLiteral("PrintMark")},
                    {QStringLiteral("StartTime")}}});

    // Small classes, maintained outside the front desk. The dish check-off lists leave out
    // the large classes listed here with an empty InClass.
    tables.append(
        {QStringLiteral("xl"),
         {key("zj"), text("LargeClass"), text("InClass"), text("SmallClass"), text("Remarks")},
         {}});
}

} // namespace TillSchemaParts
