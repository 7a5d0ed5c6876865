/*
 * Checks the tablet menu generator against a seeded till database on each test engine. SetUp makes
 * the tablet files first, seedMenu fills the till tables through add and dish, and generate runs
 * the generator over m_cashml. The tests then read the three SQLite files back as rows of text.
 * They cover a repeat run, an emptied menu, a run whose third file fails and must leave all three
 * old files byte for byte, what a killed run leaves, missing files, progress counts and a till
 * database that was never set up. The last two tests call TabletFiles directly about the files
 * left beside each tablet file.
 */
#include <tabletgen/tabletfiles.h>
#include <tabletgen/tabletmenugenerator.h>

#include <tests/support/testdatabase.h>

#include <common/GlobalVal.h>
#include <common/untDataModule.h>
#include <platform/db/database.h>
#include <platform/db/storageerror.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

namespace {

// Reads a tablet table as text rows, "typeof:value" per column, without leaving a connection
// behind (the generator swaps the files under it).
QStringList tabletRows(const QString &file, const QString &sql)
{
    // The read-only config opens the file without writing to it, so a read between two generator
    // runs changes nothing the next run sees.
    DbConfig config = DbConfig::sqlite(file);
    config.readOnly = true;
    QStringList rows;
    {
        // The Database lives only in this inner block, so it is gone before closeConnections runs
        // for the same config, and no connection to a file the generator later replaces is left
        // open.
        Database db = Database::forConfig(config);
        QSqlQuery q(db.sql());
        // A failed statement fails the test with its SQL; the loop then gets no rows, so the
        // caller compares against an empty list.
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
        while (q.next()) {
            QStringList values;
            for (int i = 0; i < q.record().count(); ++i)
                values << (q.isNull(i) ? QStringLiteral("null") : q.value(i).toString());
            // Columns are joined with '|', so a row of 101 and 12.5 reads "101|12.5".
            rows << values.join(QLatin1Char('|'));
        }
    }
    Database::closeConnections(config);
    return rows;
}

// Returns the whole content, or an empty array if the file cannot be opened, so a file that
// vanished differs from its earlier bytes too.
QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    // Reads the whole file in one call.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Holds an apostrophe, a double quote, a newline and non-Latin text, so any writer that builds SQL
// text from values would break it; the tests expect it back unchanged in kwb, foodkw, taste,
// t_food and tcxq.
const QString quoted = QStringLiteral("老王's \"特色\"\n鱼");

// Runs once per engine through INSTANTIATE_TEST_SUITE_P; m_folder and db() come from DbTest.
class TabletMenuGeneratorTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // When the base setup skipped the engine or failed, no tablet files are made and the test
        // body sees the skip or failure.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The tablet folder sits inside the test's program folder, so each test starts with its
        // own.
        m_cashml = m_folder->file(QStringLiteral("cashml"));
        QString error;
        // Stops the test with the reason if the tablet files cannot be made, since every test
        // reads or replaces them.
        ASSERT_TRUE(TabletFiles::createMissing(m_cashml, &error)) << error.toStdString();
    }

    void add(const char *table, const QStringList &columns, const QVariantList &values)
    {
        // Inserts one row into the till table named by table, pairing columns and values by
        // position.
        db().insertColumns(QString::fromLatin1(table), columns, values);
    }

    void dish(const QString &no, const QString &name, const QString &largeClass,
              const QVariant &price, const QString &flag = QStringLiteral("菜品"))
    {
        add("sp",
            {"ProductNo", "ProductName", "Mnemonic", "Ename", "Unit", "LargeClass", "Price",
             "CostPrice", "Stock", "PracticeNutrition", "Flag"},
            {no, name, QStringLiteral("M") + no, QStringLiteral("e") + no, QStringLiteral("份"),
             largeClass, price, 3, 10, QStringLiteral("清蒸"), flag});
    }

    // Two classes with 3 and 2 dishes, a dish of an unknown class and a drink that is no dish.
    void seedMenu()
    {
        // Class serial numbers set the class order in the output: 01 before 02.
        add("dl", {"SerialNumber", "LargeClass"}, {"01", "热菜"});
        add("dl", {"SerialNumber", "LargeClass"}, {"02", "凉菜"});
        // A class with an empty serial number; bmb and category hold only the two numbered
        // classes, and progressMaximum counts only those.
        add("dl", {"SerialNumber", "LargeClass"}, {"", "无编号"});
        // The awkward name reaches the first dish row; 12.5 is kept as a real value in t_food.
        dish("101", quoted, "热菜", 12.5);
        dish("201", "拍黄瓜", "凉菜", 8);
        dish("102", "鱼香肉丝", "热菜", 22);
        // A 200-character name checks that long text is not cut short.
        dish("202", QString(200, QChar(0x83dc)), "凉菜", 9.9);
        dish("103", "宫保鸡丁", "热菜", 26);
        // Its class is not in dl, so the dish is left out of every tablet file.
        dish("901", "孤儿", "没有的类", 1);
        // A drink in a known class; its flag keeps it out of the dishes, though progressMaximum
        // still counts its sp row.
        dish("801", "可乐", "热菜", 5, QStringLiteral("酒水"));
        add("kw", {"SerialNumber", "Names"}, {"1", "微辣"});
        add("kw", {"SerialNumber", "Names"}, {"2", quoted});
        add("tcly", {"SerialNumber", "RetreatReason"}, {"1", "上错菜"});
        // The Enabled column is not given here, yet skyb and t_waiter read 1 for it.
        add("fwy", {"JobNo", "UserName", "Pwd", "PrintBill", "RetreatFood"},
            {"8", "小李", "202CB962AC59075B964B07152D234B70", 1, 0});
        add("tc", {"PackageNo", "PackageName", "PackagePrice", "Remarks"},
            {"T1", "双人餐", 88, "含饮料"});
        // A set meal content with quantity 0.5; tcxq keeps it as the text "0.5".
        add("tcnr",
            {"ProductNo", "ProductName", "Number", "PackageNo", "SelectedFlag", "FoodGroupNo"},
            {"101", quoted, 0.5, "T1", "1", "G1"});
        add("tcnr",
            {"ProductNo", "ProductName", "Number", "PackageNo", "SelectedFlag", "FoodGroupNo"},
            {"102", "鱼香肉丝", 2, "T1", "0", "G1"});
    }

    // A new generator over the test's database for each call, so nothing carries over between runs
    // but the files in cashml.
    TabletMenuGenerator::Outcome generate(const QString &advertising = QString())
    {
        return TabletMenuGenerator(db()).generate(m_cashml, advertising);
    }

    // The full path of a tablet file inside m_cashml.
    QString file(const char *name) const { return QDir(m_cashml).filePath(QLatin1String(name)); }

    QString m_cashml;
};

} // namespace

TEST_P(TabletMenuGeneratorTest, writes_each_tablet_table_in_order_with_its_value_forms)
{
    seedMenu();
    const auto outcome = generate(QStringLiteral("欢迎光临"));
    ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
    // Five dishes: three of 热菜 and two of 凉菜; the unknown class and the drink are not counted.
    EXPECT_EQ(outcome.dishes, 5);

    // The three tablet files, each with its own table and column names for the same data.
    const QString cash = file("cashdb"), cashNew = file("cashdbnew.db"),
                  ipad = file("migration.sqlite3");
    // The awkward name in the second flavour must come back whole in all three files.
    const QStringList flavours {QStringLiteral("1|微辣"), QStringLiteral("2|") + quoted};
    EXPECT_EQ(tabletRows(cash, "select SerialNumber, Names from kwb order by zj"), flavours);
    EXPECT_EQ(tabletRows(cashNew, "select kwno, kwname from foodkw order by id"), flavours);
    EXPECT_EQ(tabletRows(ipad, "select code, name from taste order by id"), flavours);

    // cashdb keeps the number first; the other two files put the reason before its number.
    EXPECT_EQ(tabletRows(cash, "select SerialNumber, RetreatReason from tclyb"),
              QStringList {"1|上错菜"});
    EXPECT_EQ(tabletRows(cashNew, "select reason, reasonno from tcly"), QStringList {"上错菜|1"});
    EXPECT_EQ(tabletRows(ipad, "select * from reason"), QStringList {"上错菜|1"});

    const QString digest = QStringLiteral("202CB962AC59075B964B07152D234B70");
    // The digest is copied as it is, in the same case.
    EXPECT_EQ(tabletRows(cash,
                         "select JobNo, UserName, Pwd, PrintBill, Enabled, RetreatFood"
                         " from skyb"),
              QStringList {"8|小李|" + digest + "|1|1|0"});
    // t_waiter adds a leading id, 1 for the single servicer.
    EXPECT_EQ(tabletRows(cashNew, "select * from t_waiter"),
              QStringList {"1|8|小李|" + digest + "|1|1|0"});
    EXPECT_EQ(tabletRows(ipad, "select jobno, name, password from \"user\""),
              QStringList {"8|小李|" + digest});

    // Class by class in the order of the class key; the unknown class and the drink are left out.
    const QString longName(200, QChar(0x83dc));
    // Ids follow the class order 01, 02 and then the product numbers inside each class; typeof
    // shows each price keeps its form: 12.5 and 9.9 real, 22, 8 and 26 integer.
    EXPECT_EQ(
        tabletRows(cashNew,
                   "select id, foodno, foodname, fooddept, price, typeof(price),"
                   " picture, remark from t_food order by id"),
        (QStringList {"1|101|" + quoted + "|热菜|12.5|real||", "2|102|鱼香肉丝|热菜|22|integer||",
                      "3|103|宫保鸡丁|热菜|26|integer||", "4|201|拍黄瓜|凉菜|8|integer||",
                      "5|202|" + longName + "|凉菜|9.9|real||"}));
    // Only the first row is checked: the full spb row of dish 101 with every copied column.
    EXPECT_EQ(tabletRows(cash,
                         "select ProductNo, Mnemonic, Unit, LargeClass, Price, CostPrice,"
                         " Stock, PracticeNutrition, Ename from spb order by zj")
                  .first(),
              QStringLiteral("101|M101|份|热菜|12.5|3|10|清蒸|e101"));
    // category ids follow the class serial numbers, so 热菜 is 1 and 凉菜 is 2.
    EXPECT_EQ(tabletRows(ipad, "select code, category, price, mnemonic from recipe order by id"),
              (QStringList {"101|1|12.5|M101", "102|1|22|M102", "103|1|26|M103", "201|2|8|M201",
                            "202|2|9.9|M202"}));
    EXPECT_EQ(tabletRows(cash, "select LargeClass from bmb order by zj"),
              (QStringList {"热菜", "凉菜"}));
    EXPECT_EQ(tabletRows(ipad, "select id, name from category order by id"),
              (QStringList {"1|热菜", "2|凉菜"}));
    // firstfood is the zero-based place of the class's first dish in t_food: 热菜 starts at 0, and
    // after its three dishes 凉菜 starts at 3.
    EXPECT_EQ(tabletRows(cashNew, "select deptname, firstfood from t_dept order by id"),
              (QStringList {"热菜|0", "凉菜|3"}));

    // The set price 88 stays an integer.
    EXPECT_EQ(tabletRows(cashNew, "select tcno, tcname, tcprice, typeof(tcprice), remark from tc"),
              QStringList {"T1|双人餐|88|integer|含饮料"});
    // Quantities in tcxq are text whatever their source form: 0.5 and 2 both read typeof text.
    EXPECT_EQ(tabletRows(cashNew,
                         "select foodno, foodname, number, typeof(number), tcno,"
                         " selectedflag, foodgroupno from tcxq order by id"),
              (QStringList {"101|" + quoted + "|0.5|text|T1|1|G1", "102|鱼香肉丝|2|text|T1|0|G1"}));
    // The advertising line passed to generate lands in cashdb's xtcsb.
    EXPECT_EQ(tabletRows(cash, "select serverip from xtcsb"), QStringList {"欢迎光临"});
    // Neither a staging copy nor a WAL log of cashdb is left beside the files.
    EXPECT_FALSE(QFile::exists(file("cashdb.new")));
    EXPECT_FALSE(QFile::exists(file("cashdb-wal")));
}

TEST_P(TabletMenuGeneratorTest,
       running_again_gives_the_same_rows_and_a_blank_line_keeps_the_old_one)
{
    seedMenu();
    ASSERT_TRUE(generate(QStringLiteral("欢迎光临")).ok);
    const QString sql = QStringLiteral("select foodno, foodname, fooddept, price from t_food");
    const QStringList first = tabletRows(file("cashdbnew.db"), sql);

    // A line of spaces counts as blank: the advertising written by the first run stays.
    const auto again = generate(QStringLiteral("   "));
    ASSERT_TRUE(again.ok) << again.error.toStdString();
    // The second run writes the same dish rows as the first.
    EXPECT_EQ(tabletRows(file("cashdbnew.db"), sql), first);
    // Still two flavours, so a run replaces the rows rather than adding to them.
    EXPECT_EQ(tabletRows(file("cashdb"), "select count(*) from kwb"), QStringList {"2"});
    EXPECT_EQ(tabletRows(file("cashdb"), "select serverip from xtcsb"), QStringList {"欢迎光临"});
}

TEST_P(TabletMenuGeneratorTest, an_empty_menu_empties_the_tablet_tables)
{
    seedMenu();
    ASSERT_TRUE(generate().ok);
    // Empties every till table the menu is read from.
    for (const char *table : {"sp", "dl", "kw", "tcly", "fwy", "tc", "tcnr"})
        db().exec(QStringLiteral("delete from ") + QLatin1String(table));
    const auto outcome = generate();
    ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
    // The three counts are summed into one value, so any row left in any of the tables shows up as
    // a nonzero sum.
    EXPECT_EQ(tabletRows(file("cashdbnew.db"),
                         "select (select count(*) from t_food)"
                         " + (select count(*) from t_dept)"
                         " + (select count(*) from tcxq)"),
              QStringList {"0"});
    EXPECT_EQ(tabletRows(file("migration.sqlite3"), "select count(*) from recipe"),
              QStringList {"0"});
}

TEST_P(TabletMenuGeneratorTest, a_failure_in_the_third_file_leaves_all_three_old_files_whole)
{
    seedMenu();
    // A first good run, so there are whole old files to compare against.
    ASSERT_TRUE(generate(QStringLiteral("旧广告")).ok);
    // The tablet's own recipe table of another shape: the dishes cannot be written into it.
    {
        // Opened outside the generator to replace the tablet's recipe table with one lacking the
        // columns the dishes need.
        const DbConfig config = DbConfig::sqlite(file("migration.sqlite3"));
        Database ipad = Database::forConfig(config);
        ipad.exec(QStringLiteral("drop table recipe"));
        ipad.exec(QStringLiteral("create table recipe (id INTEGER PRIMARY KEY, code TEXT)"));
        // Leaving WAL mode puts the changed table into the file itself, so the bytes taken below
        // are the whole file and no -wal lies beside it.
        ipad.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
        Database::closeConnections(config);
    }
    // A new dish, so a run that did write would change the files.
    dish("104", "新菜", "热菜", 30);
    QMap<QString, QByteArray> before;
    // Keeps the bytes of each file before the failing run.
    for (const char *name : {"cashdb", "cashdbnew.db", "migration.sqlite3"})
        before.insert(QLatin1String(name), bytesOf(file(name)));

    const auto outcome = generate(QStringLiteral("新广告"));
    EXPECT_FALSE(outcome.ok);
    // The error names the table that could not be written.
    EXPECT_TRUE(outcome.error.contains(QLatin1String("recipe"))) << outcome.error.toStdString();
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        EXPECT_EQ(bytesOf(QDir(m_cashml).filePath(it.key())), it.value()) << it.key().toStdString();
    // Exactly the three tablet files, hidden ones included: no staging copy or log is left.
    EXPECT_EQ(QDir(m_cashml).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

TEST_P(TabletMenuGeneratorTest, a_run_that_was_killed_leaves_nothing_in_the_way)
{
    seedMenu();
    // What a killed run leaves: a half-written staging copy beside the untouched file.
    QFile leftover(file("cashdbnew.db.new"));
    // A file named as a staging copy of cashdbnew.db, holding no database.
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.write("half a database");
    leftover.close();
    const auto outcome = generate();
    ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
    // The run went ahead in spite of the leftover and wrote all five dishes.
    EXPECT_EQ(tabletRows(file("cashdbnew.db"), "select count(*) from t_food"), QStringList {"5"});
    // The leftover is gone.
    EXPECT_FALSE(QFile::exists(file("cashdbnew.db.new")));
}

TEST_P(TabletMenuGeneratorTest, missing_tablet_files_are_created_with_their_tables)
{
    seedMenu();
    // Removes the whole tablet folder, files and all.
    QDir(m_cashml).removeRecursively();
    const auto outcome = generate(QStringLiteral("欢迎"));
    ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
    // The run made the files again and still wrote the advertising line.
    EXPECT_EQ(tabletRows(file("cashdb"), "select serverip from xtcsb"), QStringList {"欢迎"});
    // The two numbered classes went into the new file.
    EXPECT_EQ(tabletRows(file("migration.sqlite3"), "select count(*) from category"),
              QStringList {"2"});
}

TEST_P(TabletMenuGeneratorTest,
       the_progress_end_counts_numbered_classes_every_sp_row_flavours_and_reasons)
{
    seedMenu();
    // 2 numbered classes + 7 sp rows + 2 flavours + 1 reason
    EXPECT_EQ(TabletMenuGenerator(db()).progressMaximum(), 12);
    int last = 0;
    // The callback keeps only the last value reported.
    TabletMenuGenerator(db()).generate(m_cashml, QString(), [&last](int p) { last = p; });
    // The last value is 10: two classes, one reason, five written dishes and two flavours, two
    // below the maximum, which counts all seven sp rows.
    EXPECT_EQ(last, 2 + 1 + 5 + 2);
}

TEST_P(TabletMenuGeneratorTest, a_till_database_never_set_up_is_named_as_such)
{
    // A database in a folder of its own with none of the till's tables.
    QTemporaryDir elsewhere;
    QDir(elsewhere.path()).mkpath(QStringLiteral("data"));
    TestDatabase empty(GetParam(), elsewhere.path() + QLatin1Char('/'));
    ASSERT_TRUE(empty.available());
    TabletMenuGenerator generator(empty.db());
    // The problem text is what generate reports as its error.
    const QString problem = generator.sourceProblem();
    EXPECT_TRUE(problem.startsWith(QStringLiteral("收银系统的数据库还没有建立")))
        << problem.toStdString();
    // The maximum reads the missing tables and throws instead of returning a count.
    EXPECT_THROW(generator.progressMaximum(), StorageError);
    const auto outcome = generator.generate(m_cashml, QString());
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error, problem);
    // The seeded database of the fixture has no problem.
    EXPECT_TRUE(TabletMenuGenerator(db()).sourceProblem().isEmpty());
}

// A run may be killed at any moment (the front desk stops the generator when its form closes):
// wherever that happens, the tablet files are the only files in cashml.
TEST_P(TabletMenuGeneratorTest, at_every_step_only_the_tablet_files_lie_in_cashml)
{
    seedMenu();
    const QStringList tabletFiles {"cashdb", "cashdbnew.db", "migration.sqlite3"};
    // Lists files including hidden and system ones, so -wal, -shm and staging copies would show;
    // both lists are sorted so order does not matter.
    const auto onlyTabletFiles = [this, &tabletFiles](const char *when) {
        QStringList found = QDir(m_cashml).entryList(QDir::Files | QDir::Hidden | QDir::System);
        found.sort();
        QStringList expected = tabletFiles;
        expected.sort();
        EXPECT_EQ(found, expected) << when;
    };
    int steps = 0;
    const auto outcome
        = TabletMenuGenerator(db()).generate(m_cashml, QStringLiteral("欢迎"), [&](int) {
              ++steps;
              onlyTabletFiles("while generating");
          });
    ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
    // The callback fired four times in this run.
    EXPECT_EQ(steps, 4);
    onlyTabletFiles("after generating");
    // The staging folder is a directory, so the file listings above do not show it; it must be
    // gone once the run ends.
    EXPECT_FALSE(QFileInfo::exists(TabletFiles::stagingFolder(m_cashml)));
}

// Every test of the suite runs once for each engine that testEngines gives, named by engineName.
INSTANTIATE_TEST_SUITE_P(BothEngines, TabletMenuGeneratorTest, ::testing::ValuesIn(testEngines()),
                         engineName);

namespace {

// A sorted listing with hidden and system files, so log files beside a database are seen.
QStringList filesIn(const QString &folder)
{
    QStringList found = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    found.sort();
    return found;
}

} // namespace

// The generator and the front desk hold the tablet files open while they run; a kill then must
// not leave -wal and -shm files among them.
TEST(TabletFilesTest, opening_them_with_the_data_module_leaves_nothing_beside_them)
{
    ensureTestApplication();
    TempProgramFolder folder;
    TestDatabase database(TestEngine::Sqlite, folder.path());
    GstrSingleVersion = QStringLiteral("s");
    const QString cashml = folder.file(QStringLiteral("cashml"));
    // The tablet files are made before the data module opens them.
    ASSERT_TRUE(TabletFiles::createMissing(cashml, nullptr));
    const QStringList before = filesIn(cashml);
    // Exactly the three tablet files to start from.
    EXPECT_EQ(before.size(), 3);
    Tdbm module;
    // Opens the module's connections, the tablet files among them.
    module.DataModuleCreate();
    // Read as the tablet files are read.
    EXPECT_EQ(module.cateringdbnew->scalar(QStringLiteral("select count(*) from t_food")).toInt(),
              0);
    // Reading through the module left no file beside the tablet files.
    EXPECT_EQ(filesIn(cashml), before);
    // Drops every connection the module opened before the locals holding the folder and the
    // database go away.
    Database::closeAllConnections();
}

TEST(TabletFilesTest, what_a_killed_run_left_is_put_back_into_plain_files)
{
    QTemporaryDir dir;
    const QString cashml = dir.filePath(QStringLiteral("cashml"));
    ASSERT_TRUE(TabletFiles::createMissing(cashml, nullptr));
    // A file in WAL mode with a row only in its log, copied as a killed writer leaves it.
    const QString live = dir.filePath(QStringLiteral("live.db"));
    // live.db starts as a copy of cashdb, with its xtcsb table.
    QFile::copy(QDir(cashml).filePath(QStringLiteral("cashdb")), live);
    const DbConfig config = DbConfig::sqlite(live);
    {
        Database db = Database::forConfig(config);
        // With automatic checkpoints off, the update below stays in live.db's log instead of being
        // moved into the file.
        db.exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
        db.exec(QStringLiteral("update xtcsb set serverip='旧广告'"));
        // Copies the file and its two side files over cashdb's, as they are while the connection
        // is still open; the existing target is removed first because QFile::copy does not
        // overwrite.
        for (const char *suffix : {"", "-wal", "-shm"}) {
            const QString target
                = QDir(cashml).filePath(QStringLiteral("cashdb") + QLatin1String(suffix));
            QFile::remove(target);
            ASSERT_TRUE(QFile::copy(live + QLatin1String(suffix), target)) << suffix;
        }
    }
    // Closed only after the copies were taken, so they hold the state of an unfinished writer.
    Database::closeConnections(config);
    // A leftover staging folder and a stray log of a staging copy, as a killed generator run
    // leaves them.
    QDir().mkpath(TabletFiles::stagingFolder(cashml));
    QFile(QDir(cashml).filePath(QStringLiteral("cashdbnew.db.new-wal"))).open(QIODevice::WriteOnly);

    QString error;
    // settle must put the folder back in order and report success.
    ASSERT_TRUE(TabletFiles::settle(cashml, &error)) << error.toStdString();
    // Only the three plain tablet files remain: no side files and no staging log.
    EXPECT_EQ(filesIn(cashml), (QStringList {"cashdb", "cashdbnew.db", "migration.sqlite3"}));
    EXPECT_FALSE(QFileInfo::exists(TabletFiles::stagingFolder(cashml)));
    // The row that lived only in the copied log is in cashdb now.
    EXPECT_EQ(tabletRows(QDir(cashml).filePath(QStringLiteral("cashdb")),
                         QStringLiteral("select serverip from xtcsb")),
              QStringList {"旧广告"});
}
