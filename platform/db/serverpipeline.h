#pragma once

// The round trips to the server: what a connection owes (the transaction's BEGIN, the
// DEALLOCATEs of statements it gave up, the changes run later) goes ahead of a statement in one
// pipeline, each statement under the name the server keeps it prepared by, and a COMMIT asked to
// travel with it after it. Used by Database only.

#include "connectionstate.h"
#include "servervalues.h"

#include <QString>
#include <QVariantList>

namespace DbAccess {

// Runs a statement on the server connection's own handle and returns its result. What is owed
// goes in the same round trip ahead of it: the transaction's BEGIN, statements to free, the
// changes waiting for the next round trip (execLater), and each statement's preparation on its
// first run on this connection; a COMMIT asked to travel with it goes after it. Without sql,
// only what is owed goes. A trip the server refuses as it no longer holds a statement as this
// connection prepared it (another program changed a table, or freed the statements) goes once
// more, on statements prepared anew, where nothing else of its transaction ran; elsewhere it
// fails with StorageError::Cause::StalePlan and the next use prepares anew. Throws StorageError
// with the text and values of the statement that failed.
ServerResult runOnServer(ConnectionState &state, PGconn *conn, const QString &sql,
                         const QVariantList &values, bool withStatement = true);

} // namespace DbAccess
