/*
 * Builds connection descriptions and derives from each a key for sharing connections and a
 * validity check.
 */
#include "dbconfig.h"

DbConfig DbConfig::sqlite(const QString &path, bool createIfMissing)
{
    DbConfig c;
    c.engine = Engine::Sqlite;
    c.path = path;
    c.createIfMissing = createIfMissing;
    return c;
}

// Example: host "db", port 5432, database "shop", user "u", no schema, writable gives
// "pg:db:5432/shop@u#". The ":ro" suffix keeps read-only and writable connections apart.
QString DbConfig::key() const
{
    if (engine == Engine::Sqlite)
        return QStringLiteral("sqlite:%1%2")
            .arg(path, readOnly ? QStringLiteral(":ro") : QString());
    return QStringLiteral("pg:%1:%2/%3@%4#%5%6")
        .arg(host)
        .arg(port)
        .arg(database, user, schema, readOnly ? QStringLiteral(":ro") : QString());
}

bool DbConfig::isValid() const
{
    // SQLite needs a file path and PostgreSQL needs a database name.
    return engine == Engine::Sqlite ? !path.isEmpty() : !database.isEmpty();
}
