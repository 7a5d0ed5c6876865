#pragma once

#include <QString>

/** Where a database lives: a SQLite file or a PostgreSQL server. */
struct DbConfig
{
    enum class Engine { Sqlite, Postgres };

    Engine engine = Engine::Sqlite;
    // SQLite
    QString path;
    bool createIfMissing = false;
    bool readOnly = false;
    // PostgreSQL
    QString host;
    int port = 5432;
    QString database;
    QString user;
    QString password; // empty: libpq finds it (password file, environment)
    QString schema; // empty: the server's default search path

    static DbConfig sqlite(const QString &path, bool createIfMissing = false);

    /** Identity of the database, without the password: equal keys share connections. */
    QString key() const;
    bool isValid() const;
};
