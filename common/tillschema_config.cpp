#include "tillschema_p.h"

namespace TillSchemaParts {

// The configuration tables that the cloud download fills.
void appendConfigurationTables(QVector<TableDef> &tables)
{
    Q_UNUSED(tables)
}

} // namespace TillSchemaParts
