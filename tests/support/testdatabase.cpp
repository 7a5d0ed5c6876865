/*
 * Builds what a database test stands on: a Qt application on till-sized offscreen screens, a
 * temporary program folder the globals point at, and a fresh SQLite file or PostgreSQL database on
 * the server named by TILL_TEST_PG. DbTest::SetUp makes the folder before the database, whose
 * SQLite file lives in it, then makes that database the main one and applies the till schema;
 * TearDown releases them in reverse. Each PostgreSQL database is dropped when its test ends, and
 * those left by ended processes are dropped when the next one is made.
 */
#include "testdatabase.h"

#include "tillscreens.h"

#include <frontdesk/foundation/ui/tillfont.h>
#include <frontdesk/foundation/ui/touchstyle.h>

#include <common/GlobalVal.h>
#include <common/tillschema.h>
#include <common/tillsettings.h>
#include <common/untPublicConst.h>
#include <platform/db/storageerror.h>

#include <QApplication>
#include <QAtomicInt>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cerrno>

#include <signal.h>
#include <unistd.h>

std::vector<TestEngine> testEngines()
{
    return {TestEngine::Sqlite, TestEngine::Postgres};
}

std::string engineName(const ::testing::TestParamInfo<TestEngine> &info)
{
    return info.param == TestEngine::Sqlite ? "Sqlite" : "Postgres";
}

void ensureTestApplication()
{
    if (QCoreApplication::instance())
        return;
    // Static, because QApplication keeps the argc and argv it is given for its whole life.
    static int argc = 1;
    static char name[] = "tests";
    static char *argv[] = {name, nullptr};
    // Offscreen, on the screens of a till: a form too large for one of them shows in a test.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const QByteArray screens = tillScreensPlatform(platform);
    // An empty result, on another platform or when the screen file cannot be written, leaves the
    // platform as it was.
    qputenv("QT_QPA_PLATFORM", !screens.isEmpty() ? screens : platform);
    // Never deleted here, so later calls return at the check above.
    new QApplication(argc, argv);
    // The forms are tried with the sizes and the face the program gives them.
    UseTouchStyle();
    UseTillFont();
}

TempProgramFolder::TempProgramFolder()
{
    QDir(m_dir.path()).mkpath(QStringLiteral("data"));
    ResetGlobalVal();
    ResetPublicConst();
    InitPublicConst(m_dir.path());
}

TempProgramFolder::~TempProgramFolder()
{
    // Connections close before the main configuration and the globals are cleared, and the
    // settings are then reloaded.
    Database::closeAllConnections();
    Database::setMainConfig(DbConfig());
    ResetGlobalVal();
    ResetPublicConst();
    TillSettings::reload();
}

QString TempProgramFolder::path() const
{
    // Reads the global GstrAppPath rather than the temporary folder, so it shows whatever the
    // globals now hold.
    return GstrAppPath;
}

void TempProgramFolder::writeFile(const QString &relative, const QByteArray &content) const
{
    // relative is appended with no separator added, since path() ends with '/'.
    const QString full = path() + relative;
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile f(full);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw StorageError(QStringLiteral("cannot write ") + full);
    f.write(content);
}

bool CopyShippedTemplates(const QString &programFolder)
{
    const QString shipped = QDir::cleanPath(QStringLiteral(TILL_FIXTURES_DIR "/../../report"));
    const QString target
        = QDir(programFolder).filePath(QStringLiteral("report")) + QLatin1Char('/');
    QDir().mkpath(target);
    const QStringList names = QDir(shipped).entryList({QStringLiteral("*.fr3")});
    for (const QString &name : names) {
        // QFile::copy does not overwrite, so a template already present makes this return false
        // and leaves later ones uncopied; finding no .fr3 file at all also returns false.
        if (!QFile::copy(shipped + QLatin1Char('/') + name, target + name))
            return false;
    }
    return !names.isEmpty();
}

bool TempProgramFolder::copyShippedTemplates() const
{
    return CopyShippedTemplates(path());
}

static QHash<QString, QString> pgSettings()
{
    QHash<QString, QString> values;
    const QString text = qEnvironmentVariable("TILL_TEST_PG");
    // Space-separated key=value pairs: a pair without '=' or with an empty key is ignored, and a
    // repeated key keeps its last value, so "host=db port=5433" gives host db and port 5433.
    for (const QString &pair : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const int eq = pair.indexOf(QLatin1Char('='));
        if (eq > 0)
            values.insert(pair.left(eq), pair.mid(eq + 1));
    }
    return values;
}

static DbConfig pgBase()
{
    const QHash<QString, QString> s = pgSettings();
    DbConfig c;
    c.engine = DbConfig::Engine::Postgres;
    c.host = s.value(QStringLiteral("host"), QStringLiteral("127.0.0.1"));
    c.port = s.value(QStringLiteral("port"), QStringLiteral("5432")).toInt();
    c.database = s.value(QStringLiteral("dbname"), QStringLiteral("till_test"));
    c.user = s.value(QStringLiteral("user"), QStringLiteral("postgres"));
    c.password = s.value(QStringLiteral("password"));
    return c;
}

// A test process that died (a crash, a time-out of ctest) leaves its databases behind: each new
// one drops those of processes gone from this machine. One still connected to stays.
static void dropDatabasesOfEndedProcesses(Database server)
{
    const QString names
        = server
              .scalar(QStringLiteral("select string_agg(datname, ' ') from pg_database where "
                                     "datname ~ '^t_[0-9]+_[0-9]+_[0-9]+$'"))
              .toString();
    for (const QString &name : names.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const qint64 pid = name.section(QLatin1Char('_'), 1, 1).toLongLong();
        // Skipped: a pid of 0 or less, this process, or a process kill(pid, 0) finds. Any errno
        // other than ESRCH, such as EPERM for another user's process, also keeps the database.
        if (pid <= 0 || pid == ::getpid() || ::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue;
        try {
            server.exec(QStringLiteral("DROP DATABASE IF EXISTS ") + name);
        } catch (const StorageError &) { }
    }
}

DbConfig testPostgresServer()
{
    if (qEnvironmentVariableIsEmpty("TILL_TEST_PG")) {
        DbConfig none;
        none.engine = DbConfig::Engine::Postgres;
        return none;
    }
    return pgBase();
}

TestDatabase::TestDatabase(TestEngine engine, const QString &folder)
    : m_engine(engine)
{
    if (engine == TestEngine::Sqlite) {
        m_config = DbConfig::sqlite(folder + QStringLiteral("data/kzqddbe.mdb"), true);
        Database::forConfig(m_config); // creates the file
        // From here on, connections of this config do not create the file.
        m_config.createIfMissing = false;
        m_available = true;
        return;
    }
    if (qEnvironmentVariableIsEmpty("TILL_TEST_PG")) {
        m_reason = QStringLiteral("TILL_TEST_PG is not set");
        return;
    }
    // A database of its own, not only a schema: a bill's key lock and everything else the
    // server holds per database stay with this test while others run beside it.
    static QAtomicInt counter;
    m_config = pgBase();
    // The name is the pid, a per-process counter and a random number; the third database of
    // process 4242 might be t_4242_2_57311, which matches the pattern the cleanup looks for.
    const QString name = QStringLiteral("t_%1_%2_%3")
                             .arg(::getpid())
                             .arg(counter.fetchAndAddRelaxed(1))
                             .arg(QRandomGenerator::global()->bounded(1000000));
    try {
        Database server = Database::forConfig(pgBase());
        dropDatabasesOfEndedProcesses(server);
        server.exec(QStringLiteral("CREATE DATABASE ") + name);
        m_config.database = name;
        // Set straight after the database exists, so the destructor drops it even when making the
        // schema then fails.
        m_created = true;
        // The tables in a schema of the same name, as before: a child program is handed the
        // schema for its search path.
        m_config.schema = name;
        Database::forConfig(m_config).exec(QStringLiteral("CREATE SCHEMA ") + name);
        m_available = true;
    } catch (const StorageError &e) {
        // m_available stays false, and DbTest skips or fails with this reason.
        m_reason = e.message();
    }
}

TestDatabase::~TestDatabase()
{
    Database::closeConnections(m_config);
    if (m_engine == TestEngine::Postgres && m_created) {
        try {
            // Connections of other threads and of child programs go with it.
            Database::forConfig(pgBase()).exec(QStringLiteral("DROP DATABASE ") + m_config.database
                                               + QStringLiteral(" WITH (FORCE)"));
        } catch (const StorageError &) { }
    }
}

void TestDatabase::seed(const QString &fixtureName) const
{
    QFile f(QStringLiteral(TILL_FIXTURES_DIR "/") + fixtureName);
    if (!f.open(QIODevice::ReadOnly))
        throw StorageError(QStringLiteral("missing fixture ") + fixtureName);
    const QString text = QString::fromUtf8(f.readAll());
    Database database = db();
    QString statement;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        // A comment line is dropped whole, even within a statement, while a '--' after code stays
        // in the statement.
        if (line.trimmed().startsWith(QLatin1String("--")))
            continue;
        statement += line + QLatin1Char('\n');
        if (line.trimmed().endsWith(QLatin1Char(';'))) {
            // Runs the trimmed statement without its final ';', so "insert into a\nvalues (1);"
            // runs as "insert into a\nvalues (1)". Text after the last line ending in ';' never
            // runs.
            database.exec(statement.trimmed().chopped(1));
            statement.clear();
        }
    }
}

void DbTest::SetUp()
{
    m_folder = std::make_unique<TempProgramFolder>();
    m_database = std::make_unique<TestDatabase>(GetParam(), m_folder->path());
    if (!m_database->available()) {
        // FAIL and GTEST_SKIP both return from SetUp, so nothing below them runs.
        if (qEnvironmentVariableIsSet("TILL_REQUIRE_PG"))
            FAIL() << "PostgreSQL test server not reachable: "
                   << m_database->unavailableReason().toStdString();
        GTEST_SKIP() << m_database->unavailableReason().toStdString();
    }
    GstrSingleVersion
        = GetParam() == TestEngine::Sqlite ? QStringLiteral("s") : QStringLiteral("n");
    Database::setMainConfig(m_database->config());
    Database d = db();
    applySchema(d, TillSchema());
}

void DbTest::TearDown()
{
    // The database goes first, dropping its server database while the folder's globals still
    // stand; the folder then clears them and removes the temporary folder with the SQLite file.
    m_database.reset();
    m_folder.reset();
}

QString DbTest::snapshot(const QStringList &tables) const
{
    QString text;
    for (const QString &entry : tables) {
        const int colon = entry.indexOf(QLatin1Char(':'));
        const QString table = colon < 0 ? entry : entry.left(colon);
        const QString where = colon < 0 ? QString() : entry.mid(colon + 1);
        QSqlQuery q(db().sql());
        // Each entry is "table" or "table:condition", the condition going between table and order
        // by, so "t:where a > 0" runs "select * from t where a > 0 order by zj". Every table needs
        // a zj column.
        db().run(q, QStringLiteral("select * from %1 %2 order by zj").arg(table, where), {});
        while (q.next()) {
            for (int i = 0; i < q.record().count(); ++i)
                text += q.value(i).toString() + QLatin1Char('|');
            text += QLatin1Char('\n');
        }
    }
    return text;
}
