// Bringing a database up to the code's tables when programs of several versions share it.
#include <tests/support/meanwhile.h>
#include <tests/support/sqltracecapture.h>
#include <tests/support/testdatabase.h>

#include <platform/db/dbtransaction.h>
#include <platform/db/schema.h>
#include <platform/db/storageerror.h>

#include <memory>

namespace {

class SchemaTest : public DbTest
{
protected:
    // A table of dishes as two program versions define it: the second retires the index on
    // Flag, adds one on Kind and a unique key, changes the condition of the partial index and
    // the room its pages keep for updates.
    static TableDef dishes(int version)
    {
        TableDef t {QStringLiteral("dish"),
                    {{QStringLiteral("zj"), ColumnType::AutoKey},
                     {QStringLiteral("Code"), ColumnType::Text},
                     {QStringLiteral("Flag"), ColumnType::Text},
                     {QStringLiteral("Kind"), ColumnType::Text}},
                    {{QStringLiteral("Code")}}};
        t.fillFactor = version == 1 ? 80 : 90;
        if (version == 1) {
            t.indexes << QStringList {QStringLiteral("Flag")};
            t.partialIndexes = {{{QStringLiteral("Code")}, QStringLiteral("Flag='1'")}};
        } else {
            t.indexes << QStringList {QStringLiteral("Kind")};
            t.partialIndexes = {{{QStringLiteral("Code")}, QStringLiteral("Flag='2'")}};
            t.uniqueIndexes = {{QStringLiteral("Code"), QStringLiteral("Kind")}};
        }
        return t;
    }

    QStringList indexesOf(const QString &table)
    {
        QStringList names;
        DbRows q = db().rows(db().driver().indexesQuery());
        while (q.next()) {
            if (q.value(0).toString() == table)
                names << q.value(1).toString();
        }
        names.sort();
        return names;
    }

    // The statements that made the table's indexes, as the engine keeps them.
    QString indexDefinitions(const QString &table)
    {
        const QString sql = engine() == TestEngine::Postgres
            ? QStringLiteral("select indexdef from pg_indexes where schemaname=current_schema() "
                             "and tablename=?")
            : QStringLiteral("select sql from sqlite_master where type='index' and tbl_name=?");
        QStringList found;
        DbRows q = db().rows(sql, {table});
        while (q.next())
            found << q.value(0).toString();
        return found.join(QLatin1Char('\n'));
    }

    void addDishes()
    {
        for (const char *code : {"A1", "A2"})
            db().exec(QStringLiteral("insert into dish (Code, Flag, Kind) values (?, '2', 'k')"),
                      {QString::fromLatin1(code)});
    }
};

TEST_P(SchemaTest, programs_of_two_versions_started_in_turn_leave_every_index_and_setting_in_place)
{
    Database d = db();
    applySchema(d, {dishes(1)}, 1);
    addDishes();
    applySchema(d, {dishes(2)}, 2);
    const QStringList newest = indexesOf(QStringLiteral("dish"));
    ASSERT_FALSE(newest.contains(QStringLiteral("ix_dish_flag")));
    ASSERT_TRUE(newest.contains(QStringLiteral("ix_dish_kind")));
    ASSERT_TRUE(newest.contains(QStringLiteral("uix_dish_code_kind")));

    // Each start after the newest one's: an older till, the newest again, a program that names
    // no version, the older till once more.
    const struct
    {
        int version;
        int definedBy;
    } starts[] = {{1, 1}, {2, 2}, {0, 2}, {1, 1}, {2, 2}};
    for (const auto &start : starts) {
        SCOPED_TRACE(start.version);
        SqlTraceCapture trace;
        EXPECT_EQ(upgradeSchema(d, {dishes(start.definedBy)}, start.version), QString());
        const QString statements = trace.text();
        // Each drop or make of an index locks the table against every till's writes.
        EXPECT_FALSE(statements.contains(QStringLiteral("DROP INDEX"))) << qPrintable(statements);
        EXPECT_FALSE(statements.contains(QStringLiteral("CREATE INDEX"))) << qPrintable(statements);
        EXPECT_FALSE(statements.contains(QStringLiteral("CREATE UNIQUE INDEX")))
            << qPrintable(statements);
        EXPECT_FALSE(statements.contains(QStringLiteral("fillfactor="))) << qPrintable(statements);
        EXPECT_EQ(indexesOf(QStringLiteral("dish")), newest);
    }
    // The newest till's key holds throughout.
    EXPECT_THROW(d.exec(QStringLiteral("insert into dish (Code, Kind) values ('A1', 'k')")),
                 StorageError);
}

TEST_P(SchemaTest, an_older_program_adds_its_tables_and_columns_beside_a_newer_ones)
{
    Database d = db();
    applySchema(d, {dishes(2)}, 2);
    TableDef older = dishes(1);
    older.columns.append({QStringLiteral("OldNote"), ColumnType::Text});
    TableDef ownTable {
        QStringLiteral("note"),
        {{QStringLiteral("zj"), ColumnType::AutoKey}, {QStringLiteral("Text"), ColumnType::Text}},
        {{QStringLiteral("Text")}}};

    EXPECT_EQ(upgradeSchema(d, {older, ownTable}, 1), QString());

    EXPECT_EQ(d.tableColumns(QStringLiteral("dish")).size(), 5);
    // A table it made is its own, indexes included.
    EXPECT_TRUE(indexesOf(QStringLiteral("note")).contains(QStringLiteral("ix_note_text")));
    EXPECT_FALSE(indexesOf(QStringLiteral("dish")).contains(QStringLiteral("ix_dish_flag")));
}

TEST_P(SchemaTest, a_changed_partial_condition_reaches_an_existing_database)
{
    Database d = db();
    applySchema(d, {dishes(1)}, 1);
    addDishes();
    // An index an earlier program named without its condition.
    d.exec(QStringLiteral("create index ix_dish_code_part on dish (Code) where Flag='1'"));
    ASSERT_TRUE(indexDefinitions(QStringLiteral("dish")).contains(QStringLiteral("'1'")));

    EXPECT_EQ(upgradeSchema(d, {dishes(2)}, 2), QString());

    const QString definitions = indexDefinitions(QStringLiteral("dish"));
    EXPECT_TRUE(definitions.contains(QStringLiteral("'2'"))) << qPrintable(definitions);
    EXPECT_FALSE(definitions.contains(QStringLiteral("'1'"))) << qPrintable(definitions);
    EXPECT_FALSE(indexesOf(QStringLiteral("dish")).contains(QStringLiteral("ix_dish_code_part")));
    // The same condition written with other spaces is the same index.
    TableDef respaced = dishes(2);
    respaced.partialIndexes.first().condition = QStringLiteral(" Flag='2' ");
    SqlTraceCapture trace;
    EXPECT_EQ(upgradeSchema(d, {respaced}, 2), QString());
    EXPECT_FALSE(trace.text().contains(QStringLiteral("INDEX")));
}

TEST_P(SchemaTest, an_older_program_starting_during_a_newer_ones_upgrade_leaves_its_indexes)
{
    Database d = db();
    applySchema(d, {dishes(1)}, 1);
    addDishes();
    // Missing, so the older program would make it.
    d.exec(QStringLiteral("drop index ix_dish_flag"));
    TableDef newer = dishes(2);
    std::unique_ptr<Meanwhile> older;
    // Runs inside the newer program's pass, after it dropped the index on Flag.
    newer.keepOneUnderUniqueKeys = [&](Database &) {
        older = std::make_unique<Meanwhile>(
            m_database->config(), [](Database other) { applySchema(other, {dishes(1)}, 1); });
    };

    EXPECT_EQ(upgradeSchema(d, {newer}, 2), QString());
    ASSERT_TRUE(older);
    older->join();

    const QStringList indexes = indexesOf(QStringLiteral("dish"));
    EXPECT_FALSE(indexes.contains(QStringLiteral("ix_dish_flag"))) << qPrintable(indexes.join(' '));
    EXPECT_TRUE(indexes.contains(QStringLiteral("uix_dish_code_kind")));
}

TEST_P(SchemaTest, a_step_that_fails_is_named_and_leaves_the_database_as_it_was)
{
    Database d = db();
    applySchema(d, {dishes(1)}, 1);
    addDishes();
    // A view where the code expects a table: no column can be added to it.
    d.exec(QStringLiteral("create view shelf as select 1 as zj"));
    const TableDef shelf {
        QStringLiteral("shelf"),
        {{QStringLiteral("zj"), ColumnType::AutoKey}, {QStringLiteral("Code"), ColumnType::Text}},
        {}};
    const TableDef note {
        QStringLiteral("note"),
        {{QStringLiteral("zj"), ColumnType::AutoKey}, {QStringLiteral("Text"), ColumnType::Text}},
        {{QStringLiteral("Text")}}};
    TableDef keyFails = dishes(2);
    keyFails.keepOneUnderUniqueKeys
        = [](Database &db) { db.exec(QStringLiteral("delete from dish where nowhere=1")); };
    const QStringList before = indexesOf(QStringLiteral("dish"));
    const struct
    {
        const char *name;
        QVector<TableDef> tables;
        const char *words;
    } cases[] = {
        {"a unique key", {note, keyFails}, "数据表 dish 的唯一键无法建立："},
        {"a table after others were brought up",
         {note, dishes(2), shelf},
         "数据表 shelf 无法升级："},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int failures = 0;
        const QString failed
            = upgradeSchema(d, c.tables, 2, [&failures](const StorageError &) { ++failures; });
        EXPECT_TRUE(failed.startsWith(QString::fromUtf8(c.words))) << qPrintable(failed);
        EXPECT_EQ(failures, 1);
        EXPECT_FALSE(d.tableExists(QStringLiteral("note")));
        EXPECT_EQ(indexesOf(QStringLiteral("dish")), before);
        EXPECT_EQ(d.scalar(QStringLiteral("select count(*) from dish")).toInt(), 2);
        EXPECT_EQ(d.scalar(QStringLiteral("select max(Version) from schema_version")).toInt(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, SchemaTest, ::testing::ValuesIn(testEngines()), engineName);

} // namespace
