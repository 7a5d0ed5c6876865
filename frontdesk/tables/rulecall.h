#pragma once

#include <QString>

#include <functional>

class Query;
struct PanelSelection;

/**
 * Runs a rule of a line dialog or the bill screen and shows what stops it: its refusal or its
 * database error (StorageError) in the information box. True when the rule returned no refusal.
 */
bool RunRule(const std::function<QString()> &rule);

/** Opens the selection on the query, or shows its database error and returns false. */
bool OpenSelection(Query &query, const PanelSelection &selection);
