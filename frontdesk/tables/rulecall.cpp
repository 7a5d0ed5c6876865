#include "rulecall.h"

#include "billscreen.h"

#include <frontdesk/foundation/ui/messageboxes.h>

#include <platform/db/query.h>
#include <platform/db/storageerror.h>

bool RunRule(const std::function<QString()> &rule)
{
    try {
        const QString refusal = rule();
        if (refusal.isEmpty())
            return true;
        ShowInfo(refusal);
    } catch (const StorageError &e) {
        ShowInfo(e.message());
    }
    return false;
}

bool OpenSelection(Query &query, const PanelSelection &selection)
{
    return RunRule([&] {
        query.setSql(selection.sql, selection.values);
        query.open();
        return QString();
    });
}
