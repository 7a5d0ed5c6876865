#pragma once

#include <QString>

#include <optional>

/**
 * The SQL texts of a print task come from a table that any till writes, so they are run only
 * when they are one plain SELECT: no second statement, no comment, no word that writes or
 * reaches outside the database. Identifiers in brackets ([Number]) lose their brackets, so the
 * texts run on both engines. The caller still runs them on a read-only connection.
 */
namespace TaskSql {

/** The text ready to run, or nullopt with the reason in error. */
std::optional<QString> checked(const QString &sql, QString *error = nullptr);

} // namespace TaskSql
