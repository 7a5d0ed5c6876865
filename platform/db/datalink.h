#pragma once

#include "dbconfig.h"

#include <QByteArray>
#include <QString>

/**
 * Reads a data-link file ("datacon.udl"): an "[oledb]" header, a comment and one line of
 * "Key=Value;" pairs, usually in UTF-16. "Data Source" names the server ("host" or
 * "host,port"), "Initial Catalog" the database, "User ID" and "Password" the login; a "Port"
 * key, when present, wins over the port in "Data Source".
 * Returns a PostgreSQL configuration, or an invalid one with the reason in *error.
 */
DbConfig parseDataLink(const QByteArray &content, QString *error = nullptr);
DbConfig readDataLinkFile(const QString &path, QString *error = nullptr);

/**
 * The data-link file for a PostgreSQL configuration, in UTF-16 with its mark: "Data Source"
 * "host,port", "Initial Catalog", "User ID" and, when there is one, "Password". Empty when a
 * value would read back as another (a ';' or '"', a line break, blanks at either end).
 */
QByteArray dataLinkContent(const DbConfig &config);
