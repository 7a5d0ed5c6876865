#pragma once

#include <QString>
#include <QVariantList>
#include <QVector>

/*
 * What the database layer reads in a statement's text before it runs it. The text is read as
 * both engines read it: quoted texts and names, E'' texts with backslash escapes, dollar-quoted
 * texts and comments hide what they contain.
 */

/**
 * Whether the text holds exactly one statement (a ';' at its end allowed). A text that ends
 * inside a quote or a comment counts as more: the engine might read it otherwise.
 */
bool isSingleStatement(const QString &sql);
/** Refuses (StorageError, in words) a text of more than one statement: the server would run
 *  every statement of it. */
void requireSingleStatement(const QString &sql, const QVariantList &values);

/**
 * For each '?' of the statement, in order, whether the value bound there belongs to a password
 * or digest column (a name ending in "pwd", "password" or "digest", case aside): the column
 * named in an INSERT's list at the value's place, or a column in the same assignment or
 * comparison.
 */
QVector<bool> secretPlaceholders(const QString &sql);

/**
 * The text with each '?' numbered as PostgreSQL numbers its parameters ("$1", "$2", ...), a
 * '?' inside a quote or comment left as it is; count takes how many there are.
 */
QString numberedPlaceholders(const QString &sql, int *count = nullptr);

/** Whether a column or field of that name holds a password or a digest, as the trace masks. */
bool isSecretColumnName(const QString &name);

/** The trace line of a statement: its text and its values, secrets shown as "***". */
QString sqlTraceText(const QString &sql, const QVariantList &values);

/** "?,?,?": placeholders for n bound values. */
QString sqlPlaceholders(int n);

/** "(?,?),(?,?)": rows groups of columns placeholders, for a VALUES list of several rows. */
QString sqlPlaceholderRows(int rows, int columns);
