#pragma once

#include <platform/db/database.h>

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <ostream>

enum class TestEngine { Sqlite, Postgres };

inline std::ostream &operator<<(std::ostream &os, TestEngine e)
{
    return os << (e == TestEngine::Sqlite ? "Sqlite" : "Postgres");
}

/** Both engines, for INSTANTIATE_TEST_SUITE_P. */
std::vector<TestEngine> testEngines();
/** Test-name suffix for a parameterised suite. */
std::string engineName(const ::testing::TestParamInfo<TestEngine> &info);

/** A Qt application for tests that need one (created once, offscreen). */
void ensureTestApplication();

/** Copies the shipped report templates into the program folder's report folder. */
bool CopyShippedTemplates(const QString &programFolder);

/**
 * A temporary program folder with its globals pointing at it; puts the globals back when it
 * goes.
 */
class TempProgramFolder
{
public:
    TempProgramFolder();
    ~TempProgramFolder();

    QString path() const; // trailing '/'
    QString file(const QString &relative) const { return path() + relative; }
    void writeFile(const QString &relative, const QByteArray &content) const;
    /** The repository's report/ templates into report/ of the folder, as the till ships them. */
    bool copyShippedTemplates() const;

private:
    QTemporaryDir m_dir;
};

/** The test PostgreSQL server of TILL_TEST_PG, its database and user; invalid without it. */
DbConfig testPostgresServer();

/**
 * A fresh, empty database of one engine: a SQLite file at data/kzqddbe.mdb of the folder, or a
 * database of its own (with a schema of the same name) on the test PostgreSQL server
 * (TILL_TEST_PG, "host=... port=... dbname=... user=...", whose database only makes the others),
 * dropped afterwards. Without that server a PostgreSQL test is skipped, unless TILL_REQUIRE_PG is
 * set (the test script sets it), when it fails.
 */
class TestDatabase
{
public:
    TestDatabase(TestEngine engine, const QString &folder);
    ~TestDatabase();

    /** False when the engine is not available (the caller skips). */
    bool available() const { return m_available; }
    QString unavailableReason() const { return m_reason; }
    const DbConfig &config() const { return m_config; }
    Database db() const { return Database::forConfig(m_config); }
    /** Runs each statement of a fixture file of tests/fixtures (";" at line ends). */
    void seed(const QString &fixtureName) const;

private:
    TestEngine m_engine;
    bool m_available = false;
    bool m_created = false; // the server database, to drop
    QString m_reason;
    DbConfig m_config;
};

/**
 * Fixture for database tests on both engines: a program folder, a database with the till's
 * schema set as the main database, globals reset, edition "s" or "n" to match.
 */
class DbTest : public ::testing::TestWithParam<TestEngine>
{
protected:
    void SetUp() override;
    void TearDown() override;

    Database db() const { return m_database->db(); }
    TestEngine engine() const { return GetParam(); }

    /**
     * Every row of the tables as text (each table by zj, optionally filtered by a condition
     * "table: where ..."), to show that a refused or failed change left them as they were.
     */
    QString snapshot(const QStringList &tables) const;

    std::unique_ptr<TempProgramFolder> m_folder;
    std::unique_ptr<TestDatabase> m_database;
};
