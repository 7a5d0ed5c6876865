/*
 * Asks the database how it would run a till statement with its placeholders left unbound, so a
 * test can check index use whatever the values. It also pulls the statement texts out of an SQL
 * trace. For SQLite, each "?" is bound to null under "explain query plan". For the server, each
 * "?" is renumbered $1, $2 and so on, the statement is prepared as "planned" under a forced
 * generic plan, and it is then explained with nulls.
 */
#pragma once

#include <platform/db/database.h>
#include <platform/db/dbconfig.h>

#include <gtest/gtest.h>

#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

/**
 * How the engine would run a statement of the till, whatever its values: SQLite plans the text
 * alone; the server is asked for the plan it keeps for a prepared statement.
 */
inline QString planOf(Database db, const QString &sql)
{
    const bool server = db.driver().engine() == DbConfig::Engine::Postgres;
    QString text = sql;
    int places = 0;
    bool quoted = false;
    /* A "?" inside a quoted literal is not a placeholder, so each single quote toggles the flag.
       The loop rereads size() each pass, so the longer "$n" text is walked over safely. For
       example, "a=? and b='?'" becomes "a=$1 and b='?'" with places 1. */
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('\''))
            quoted = !quoted;
        else if (!quoted && text.at(i) == QLatin1Char('?') && server)
            text.replace(i, 1, QLatin1Char('$') + QString::number(++places));
        else if (!quoted && text.at(i) == QLatin1Char('?'))
            ++places;
    }
    QSqlQuery q(db.sql());
    const auto run = [&q](const QString &statement) {
        EXPECT_TRUE(q.exec(statement)) << q.lastError().text().toStdString() << "\n"
                                       << statement.toStdString();
    };
    if (!server) {
        const QString statement = QStringLiteral("explain query plan ") + text;
        EXPECT_TRUE(q.prepare(statement)) << q.lastError().text().toStdString();
        for (int i = 0; i < places; ++i)
            q.addBindValue(QVariant());
        EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString() << "\n"
                              << statement.toStdString();
    } else {
        /* A generic plan does not depend on the null arguments, so the plan shown holds for any
           values. */
        run(QStringLiteral("set plan_cache_mode = force_generic_plan"));
        run(QStringLiteral("prepare planned as ") + text);
        QStringList nulls;
        for (int i = 0; i < places; ++i)
            nulls << QStringLiteral("null");
        run(QStringLiteral("explain execute planned")
            + (places ? QLatin1Char('(') + nulls.join(QLatin1Char(',')) + QLatin1Char(')')
                      : QString()));
    }
    QString plan;
    while (q.next())
        plan += q.value(server ? 0 : 3).toString() + QLatin1Char('\n');
    if (server) {
        /* The prepared statement is dropped and the setting restored, so the next call can prepare
           "planned" again on the same connection. */
        run(QStringLiteral("deallocate planned"));
        run(QStringLiteral("reset plan_cache_mode"));
    }
    return plan;
}

/** The statements of an SQL trace (SqlTraceCapture) without their bound values. */
inline QStringList tracedStatements(const QString &trace)
{
    QStringList statements;
    for (const QString &line : trace.split(QLatin1Char('\n'))) {
        /* For "SQL: select 1  [x]", mid takes from index 5 up to the last "  [", giving "select
           1". */
        if (line.startsWith(QLatin1String("SQL: ")))
            statements << line.mid(5, line.lastIndexOf(QLatin1String("  [")) - 5);
    }
    return statements;
}
