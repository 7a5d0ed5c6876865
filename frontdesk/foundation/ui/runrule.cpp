/*
 * Runs the rule: an empty result lets the caller go on, while a refusal or StorageError message is
 * shown and gives false.
 */
#include "runrule.h"

#include "messageboxes.h"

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
