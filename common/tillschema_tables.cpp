#include "tillschema_p.h"

namespace TillSchemaParts {

// Tables of table service: reservations, today's sold-out dishes, the middle classes of the
// dish picker, and the bookkeeping that keeps bill numbers and daily serials unique.
void appendTableServiceTables(QVector<TableDef> &tables)
{
    // Reservations, appended by position (11 values).
    tables.append({QStringLiteral("ydjl"),
                   {key("zj"), text("ScheduledTime"), text("DeskNo"), text("DeskName"),
                    integer("GuestNumber"), text("GuestInfo"), text("RetentionTime"),
                    text("ServicerNo"), text("ServicerName"), text("Status"), text("Remarks")},
                   {on({"DeskNo", "Status"})}});

    // Whole-table cancels and checkout reversals, appended by position (13 values).
    tables.append(
        {QStringLiteral("qxfjzjl"),
         {key("zj"), text("OperationTime"), text("Operation"), text("DeskNo"), text("DeskName"),
          text("OddNumbers"), real("Number"), money("Money"), text("CashierNo"),
          text("CashierName"), text("ManagerNo"), text("ManagerName"), text("Remarks")},
         {on({"DeskNo"})}});

    // Today's sold-out dishes, appended by position (10 values); StartTime is the day.
    tables.append(
        {QStringLiteral("gqsp"),
         {key("zj"), text("ProductNo"), text("ProductName"), text("Mnemonic"), text("Unit"),
          real("Number"), text("Kind"), text("StartTime"), text("Remarks"), text("Remarks2")},
         {on({"ProductNo", "StartTime"})}});

    // Middle dish classes, downloaded with the configuration.
    tables.append({QStringLiteral("zl"),
                   {key("zj"), text("LargeClass"), text("InClass"), text("Remarks")},
                   {on({"LargeClass"})}});

    // The highest water number each desk has ever been given. The configuration download
    // replaces free desk rows and the archive removes settled lines, so neither zzgl nor
    // xsmx can be trusted to remember it.
    tables.append({QStringLiteral("deskwatermark"),
                   {key("zj"), text("SerialNumber"), integer("WaterNo")},
                   {on({"SerialNumber"})}});

    // The highest water number among each till's settled fast-food lines that the archive has
    // moved out: without it xsmx would give the next bill a number used before.
    tables.append({QStringLiteral("fastfoodwatermark"),
                   {key("zj"), text("MachineNo"), integer("WaterNo")},
                   {on({"MachineNo"})}});

    // One row per guard name; updating it inside a write transaction makes tills that
    // allocate the same kind of number wait for each other on the server engine too. A guard
    // of a daily number keeps the last one given out and its day; the daily serial's also the
    // newest sale line there was then, so the next serial reads only the lines added since.
    // LastGiven is the serial the last taker got: after "99999" it differs from LastValue.
    tables.append({QStringLiteral("serialguard"),
                   {key("zj"), text("GuardName"), integer("Taken"), text("GuardDay"),
                    text("LastValue"), integer("LastLine"), text("LastGiven")},
                   {on({"GuardName"})}});
}

} // namespace TillSchemaParts
