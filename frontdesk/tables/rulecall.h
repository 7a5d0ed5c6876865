#pragma once

#include <frontdesk/foundation/ui/runrule.h>

class Query;
struct PanelSelection;

/** Opens the selection on the query, or shows its database error and returns false. */
bool OpenSelection(Query &query, const PanelSelection &selection);
