#pragma once

#include "lstvdata.h"

#include <platform/db/query.h>

#include <QVariantList>

#include <memory>

/*
 * The shared SQL helpers of the front desk. Every one of them works on the business database
 * of the configured edition (Database::main()).
 * Outside values always travel as bound values, never inside the SQL text.
 */

/** A new query on the business database, opened when asked and the text is not empty. */
std::unique_ptr<Query> OpenQuery(const QString &sql, bool open,
                                 const QVariantList &values = QVariantList());
/** The field of the first row as text ("" when there is no row or it is null); errors throw. */
QString QueryFieldAsString(const QString &sql, const QString &field,
                           const QVariantList &values = QVariantList());
int QueryFieldAsInteger(const QString &sql, const QString &field,
                        const QVariantList &values = QVariantList());

/**
 * Marks the desk as held by this till (zzgl.Conflict := machine number) only when nobody else
 * holds it, in one statement, so two tills can never both get it. Returns whether this till
 * holds it now. Throws StorageError on a database error or a machine number that is no number.
 */
bool LockDesk(TLstvData *desk);
/** The compare-and-set behind LockDesk, for a given connection and machine number. */
bool lockDeskAs(Database db, const QString &serialNumber, int machine);
/** Clears the desk's mark when that machine holds it; throws StorageError. */
void unlockDeskAs(Database db, const QString &serialNumber, int machine);
/**
 * Releases the desk when this till holds it. False, with the reason in *error, when the mark
 * could not be cleared: the desk then stays closed to the other tills.
 */
bool UnlockDesk(TLstvData *desk, QString *error = nullptr);
/** The desk's zzgl.Conflict as stored now; 0 for a null or unknown desk. */
int GetDeskConflict(TLstvData *desk);
/** This till's machine number as stored in Conflict ("001" gives 1); throws when not a number. */
int MachineNoAsConflict();

/** Zero-filled number text of the given width, optionally incremented (99999 wraps to 00000). */
void NextNumberText(const QString &text, int width, bool increment, QString &out);
/** The trimmed text filled with zeros on the left to the width (keeps the rightmost digits). */
void PadZerosLeft(const QString &text, int width, QString &out);
QString PadZerosLeft(const QString &text, int width);

/** The text with the values of password and digest fields shown as "***", as the SQL trace
 *  shows them. */
QString MaskSecrets(const QString &text);
/**
 * MaskSecrets for a cloud reply whose rows are arrays without names (the data of a
 * configuration reply): rowColumns names the column of each position of a row. The reply is
 * read as JSON and the values of the secret positions masked; a reply that cannot be read
 * (cut short, no JSON) keeps only its text before the first row, with a note of what was left
 * out.
 */
QString MaskSecrets(const QString &text, const QStringList &rowColumns);
/** Appends the line, secrets masked, to debug/debug--xsmx.txt (readable by the till's user
 *  alone) while the debug folder exists. */
void WriteDebugLog(const QString &line);
/** Appends one line (GBK, CR LF) to a text file, creating it readable by the till's user alone;
 *  false on an I/O error. */
bool AppendTextLine(const QString &fileName, const QString &line);

/**
 * Brings the business database up to the till's schema in one transaction. Returns the reason
 * when it failed (logged too; nothing raised), empty when the schema is complete.
 */
QString UpgradeSchema();
/** Reclaims free space of the SQLite business database when worthwhile; never raises. */
void CompactDatabases();
/** Empties every business and configuration table that exists; the sales tables when asked. */
void ResetAllData(bool includeSales);
/** The tables ResetAllData empties, in order (the sales tables last when included). */
QStringList ResetTableList(bool includeSales);
