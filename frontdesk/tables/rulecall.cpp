/*
 * Opens a panel selection's SQL on the query inside RunRule, turning a database error into false.
 */
#include "rulecall.h"

#include "billscreen.h"

#include <platform/db/query.h>

bool OpenSelection(Query &query, const PanelSelection &selection)
{
    return RunRule([&] {
        query.setSql(selection.sql, selection.values);
        query.open();
        return QString();
    });
}
