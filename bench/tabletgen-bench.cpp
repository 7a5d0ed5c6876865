// Generating the tablet files for 5,000 dishes in 100 classes and 500 set-meal lines, beside the
// same statements run on SQLite's C API.
#include <tests/support/testdatabase.h>

#include <common/tillschema.h>
#include <platform/db/dbtransaction.h>
#include <platform/db/schema.h>
#include <tabletgen/tabletfiles.h>
#include <tabletgen/tabletmenugenerator.h>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QString>

#include <cstdio>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Each dish becomes one sp row. Three of these counts feed the items-processed total at the end of
// each benchmark.
constexpr int kDishes = 5000;
constexpr int kClasses = 100;
constexpr int kSetMealLines = 500;

// Fixture built once per benchmark run: a temporary program folder, a test database seeded with
// classes, dishes and set-meal lines, and the path of the tablet files folder.
struct Menu
{
    // The folder member is declared before database, so it is constructed first and its path is
    // ready for the database. Reordering the fields would hand the database an unbuilt folder.
    Menu()
        : database(TestEngine::Sqlite, folder.path())
    {
        // Makes this database's config the main one before the schema and data go in.
        Database::setMainConfig(database.config());
        Database db = database.db();
        // The till schema creates the dl, sp and tcnr tables that the inserts below fill.
        applySchema(db, TillSchema());
        // One transaction around all 5,600 inserts, committed only after the last loop.
        DbTransaction tx(db);
        // Classes get serial numbers 1 to 100 and names ending in the same number.
        for (int c = 1; c <= kClasses; ++c)
            db.insertColumns(QStringLiteral("dl"),
                             {QStringLiteral("SerialNumber"), QStringLiteral("LargeClass")},
                             {QString::number(c), QStringLiteral("类别%1").arg(c)});
        // Dish d goes to class d % kClasses + 1, so dish 1 lands in class 2, dish 99 in class 100
        // and dish 100 in class 1. Each class gets 50 dishes. Flag holds the same text that
        // rawSameStatements binds when it reads sp.
        for (int d = 1; d <= kDishes; ++d)
            db.insertColumns(
                QStringLiteral("sp"),
                {QStringLiteral("ProductNo"), QStringLiteral("ProductName"),
                 QStringLiteral("Mnemonic"), QStringLiteral("Unit"), QStringLiteral("LargeClass"),
                 QStringLiteral("Price"), QStringLiteral("Flag")},
                {QString::number(d), QStringLiteral("菜品%1").arg(d), QStringLiteral("CP"),
                 QStringLiteral("份"), QStringLiteral("类别%1").arg(d % kClasses + 1), 12.5,
                 QStringLiteral("菜品")});
        // Line l belongs to package "T" + l % 50, giving 50 packages of ten lines each, and names
        // dishes 1 to 500.
        for (int l = 1; l <= kSetMealLines; ++l)
            db.insertColumns(QStringLiteral("tcnr"),
                             {QStringLiteral("ProductNo"), QStringLiteral("ProductName"),
                              QStringLiteral("Number"), QStringLiteral("PackageNo")},
                             {QString::number(l), QStringLiteral("菜品%1").arg(l), 1,
                              QStringLiteral("T%1").arg(l % 50)});
        tx.commit();
        // The tablet files live in this subfolder of the temporary folder. createMissing puts them
        // there before either benchmark writes over them.
        cashml = folder.file(QStringLiteral("cashml"));
        TabletFiles::createMissing(cashml, nullptr);
    }

    // Holds the program files and the tablet folder for the fixture's lifetime.
    TempProgramFolder folder;
    TestDatabase database;
    // Target folder of the three tablet files, passed to the generator and used by the raw copy
    // and rename.
    QString cashml;
};

// Times the generator writing all three tablet files from the seeded menu. The text it passes is
// the one the raw benchmark stores in xtcsb.serverip.
void generateTabletFiles(benchmark::State &state)
{
    // Seeding happens outside the timed loop, so only generation is measured.
    Menu menu;
    for (auto _ : state) {
        const auto outcome
            = TabletMenuGenerator(menu.database.db()).generate(menu.cashml, QStringLiteral("欢迎"));
        // A failed generation stops the run with the generator's own error text.
        if (!outcome.ok) {
            state.SkipWithError(qPrintable(outcome.error));
            return;
        }
    }
    // For each iteration: 3 × 5,000 + 500 = 15,500 items, the dishes once per file plus the
    // set-meal lines.
    state.SetItemsProcessed(state.iterations() * (3 * kDishes + kSetMealLines));
}
BENCHMARK(generateTabletFiles)->Unit(benchmark::kMillisecond);

// The floor: the same statements on SQLite's C API. Each menu table is read as one JSON text,
// the three files are copied into the staging folder, attached to one connection, filled set
// by set from the texts in one transaction, synced and renamed over the old ones.
void exec(sqlite3 *db, const QString &sql, const QByteArray &json = QByteArray())
{
    // Runs one statement to completion and discards any rows it yields. The JSON is bound as
    // parameter 1 only when it is not null. SQLITE_STATIC means SQLite does not copy the bytes, so
    // json must outlive the statement, which it does because finalize runs before return.
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr);
    if (!json.isNull())
        sqlite3_bind_text(stmt, 1, json.constData(), int(json.size()), SQLITE_STATIC);
    while (sqlite3_step(stmt) == SQLITE_ROW) { }
    sqlite3_finalize(stmt);
}

// Returns a whole table as one JSON array of row arrays, each starting with its position n. For
// example, {"SerialNumber", "Names"} from kw ordered by zj yields select
// json_group_array(json_array(r.n, r.c0, r.c1)) from (select row_number() over (order by zj) as n,
// SerialNumber as c0, Names as c1 from kw) r. An empty table still gives one row, the text "[]".
QByteArray readJson(sqlite3 *db, const QStringList &columns, const QString &from,
                    const QString &orderBy, const char *flag = nullptr)
{
    // n keeps the source order, so each later insert "order by n" writes rows in that order.
    QStringList inner {QStringLiteral("row_number() over (order by %1) as n").arg(orderBy)};
    QStringList outer {QStringLiteral("r.n")};
    for (int i = 0; i < columns.size(); ++i) {
        inner << QStringLiteral("%1 as c%2").arg(columns.at(i)).arg(i);
        outer << QStringLiteral("r.c%1").arg(i);
    }
    const QByteArray sql
        = QStringLiteral("select json_group_array(json_array(%1)) from"
                         " (select %2 from %3) r")
              .arg(outer.join(QStringLiteral(", ")), inner.join(QStringLiteral(", ")), from)
              .toUtf8();
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr);
    // Only the sp read has a ? in its from clause. The flag is bound to it.
    if (flag)
        sqlite3_bind_text(stmt, 1, flag, -1, SQLITE_STATIC);
    QByteArray json;
    // The text is copied into a QByteArray before finalize frees the column buffer.
    if (sqlite3_step(stmt) == SQLITE_ROW)
        json = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)),
                          sqlite3_column_bytes(stmt, 0));
    sqlite3_finalize(stmt);
    return json;
}

// A temporary table of the named columns, each "name form" (t text, r number, q number as
// text, i integer), from a JSON text of rows.
QString hold(const QString &table, const QStringList &columns)
{
    // Element 0 of each row array is n, so column i is read from $[i + 1], matching readJson's
    // layout.
    QStringList values {QStringLiteral("json_extract(value, '$[0]') as n")};
    for (int i = 0; i < columns.size(); ++i) {
        const QString v = QStringLiteral("json_extract(value, '$[%1]')").arg(i + 1);
        const QString name = columns.at(i).section(QLatin1Char(' '), 0, 0);
        // The form is the first letter after the space. "price r" at index 6 becomes
        // coalesce(json_extract(value, '$[7]'), 0) as price.
        const QChar form = columns.at(i).section(QLatin1Char(' '), 1).at(0);
        // For the q form, a whole number such as 1.0 becomes the text "1" and 1.5 becomes "1.5". A
        // missing value becomes "0".
        const QString e = form == QLatin1Char('t') ? QStringLiteral("coalesce(%1, '')").arg(v)
            : form == QLatin1Char('r')             ? QStringLiteral("coalesce(%1, 0)").arg(v)
            : form == QLatin1Char('i')
            ? QStringLiteral("coalesce(cast(%1 as integer), 0)").arg(v)
            : QStringLiteral("(select case when x = cast(x as integer) then cast(cast(x as"
                             " integer) as text) else cast(x as text) end from (select"
                             " coalesce(%1, 0) as x))")
                  .arg(v);
        values << e + QStringLiteral(" as ") + name;
    }
    // The ? is bound by exec to the table's JSON text. json_each yields one row per element of the
    // outer array.
    return QStringLiteral("create temp table %1 as select %2 from json_each(?)")
        .arg(table, values.join(QStringLiteral(", ")));
}

// Times the same reads and writes done directly on SQLite, for comparison with
// generateTabletFiles.
void rawSameStatements(benchmark::State &state)
{
    Menu menu;
    const QByteArray source = QFile::encodeName(menu.database.config().path);
    const QString staging = TabletFiles::stagingFolder(menu.cashml);
    const QDir target(menu.cashml);
    // The first file is opened as the main schema and the other two are attached under the names
    // the statements use.
    const QStringList files {QStringLiteral("cashdb"), QStringLiteral("cashdbnew.db"),
                             QStringLiteral("migration.sqlite3")};
    for (auto _ : state) {
        sqlite3 *src = nullptr;
        // All seven reads finish and the read-only source closes before any file is written.
        sqlite3_open_v2(source.constData(), &src, SQLITE_OPEN_READONLY, nullptr);
        const QByteArray kw = readJson(src, {"SerialNumber", "Names"}, "kw", "zj");
        const QByteArray tcly = readJson(src, {"SerialNumber", "RetreatReason"}, "tcly", "zj");
        const QByteArray fwy
            = readJson(src, {"JobNo", "UserName", "Pwd", "PrintBill", "RetreatFood"}, "fwy", "zj");
        // Dishes are joined to their class and to k, which gives each class name its smallest dl
        // key. Only rows with the bound flag are kept. The order by dl.zj, then sp.zj, keeps each
        // class's dishes together.
        const QByteArray sp = readJson(
            src,
            {"sp.ProductNo", "sp.ProductName", "sp.Mnemonic", "sp.Ename", "sp.Unit",
             "sp.LargeClass", "sp.Price", "sp.CostPrice", "sp.Stock", "sp.PracticeNutrition",
             "k.zj"},
            "sp, dl, (select LargeClass, min(zj) as zj from dl group by LargeClass) k where"
            " sp.LargeClass = dl.LargeClass and k.LargeClass = sp.LargeClass and sp.Flag = ?",
            "dl.zj, sp.zj", "菜品");
        const QByteArray dl
            = readJson(src, {"zj", "LargeClass"}, "dl where SerialNumber <> ''", "zj");
        const QByteArray tc
            = readJson(src, {"PackageNo", "PackageName", "PackagePrice", "Remarks"}, "tc", "zj");
        const QByteArray tcnr = readJson(
            src, {"ProductNo", "ProductName", "Number", "PackageNo", "SelectedFlag", "FoodGroupNo"},
            "tcnr", "zj");
        sqlite3_close(src);

        // The staging folder is emptied and made again, so files from an earlier round never mix
        // in.
        QDir(staging).removeRecursively();
        QDir().mkpath(staging);
        // The writes go to copies. The live files change only at the renames after the commit.
        for (const QString &name : files)
            QFile::copy(target.filePath(name), QDir(staging).filePath(name));
        sqlite3 *db = nullptr;
        sqlite3_open(QFile::encodeName(QDir(staging).filePath(files[0])).constData(), &db);
        exec(db,
             QStringLiteral("attach database '%1' as cashdbnew")
                 .arg(QDir(staging).filePath(files[1])));
        exec(db,
             QStringLiteral("attach database '%1' as migration")
                 .arg(QDir(staging).filePath(files[2])));
        // Journal and sync are off on all three copies. Durability comes from the fsync before
        // each rename instead.
        for (const char *schema : {"main", "cashdbnew", "migration"}) {
            exec(db, QStringLiteral("PRAGMA %1.journal_mode=OFF").arg(QLatin1String(schema)));
            exec(db, QStringLiteral("PRAGMA %1.synchronous=OFF").arg(QLatin1String(schema)));
        }
        // The write lock is taken at once, and the whole fill is one transaction.
        exec(db, QStringLiteral("begin immediate"));
        // Each file's create statements are qualified by its schema, so tables the copies lack are
        // made before the deletes.
        for (const auto &[file, schema] : {std::pair {&TabletFiles::cashdb(), "main"},
                                           {&TabletFiles::cashdbnew(), "cashdbnew"},
                                           {&TabletFiles::migration(), "migration"}}) {
            for (const QString &sql : TabletFiles::createStatements(*file, QLatin1String(schema)))
                exec(db, sql);
        }
        // Each set follows one pattern: a temporary table from the JSON, the deletes of every row
        // whose key is not 0, then inserts in source order with null for the key.
        exec(db, hold("menu_kw", {"serial t", "name t"}), kw);
        exec(db, "delete from main.kwb where zj<>0");
        exec(db, "delete from cashdbnew.foodkw where id<>0");
        exec(db, "delete from migration.taste where id<>0");
        for (const char *t : {"main.kwb", "cashdbnew.foodkw", "migration.taste"})
            exec(db,
                 QStringLiteral("insert into %1 select null, serial, name from menu_kw order by n")
                     .arg(QLatin1String(t)));
        exec(db, hold("menu_tcly", {"serial t", "reason t"}), tcly);
        exec(db, "delete from main.tclyb where zj<>0");
        exec(db, "delete from cashdbnew.tcly where id<>0");
        exec(db, "delete from migration.reason where reasonID<>0");
        exec(db, "insert into main.tclyb select null, serial, reason from menu_tcly order by n");
        exec(db,
             "insert into cashdbnew.tcly select null, reason, serial from menu_tcly order by n");
        exec(db, "insert into migration.reason select reason, null from menu_tcly order by n");
        // The two flags become integers. The other three columns stay text.
        exec(db, hold("menu_fwy", {"jobno t", "name t", "pwd t", "printbill i", "retreat i"}), fwy);
        exec(db, "delete from main.skyb where zj<>0");
        exec(db, "delete from cashdbnew.t_waiter where id<>0");
        exec(db, "delete from migration.\"user\" where id<>0");
        exec(db,
             "insert into main.skyb select null, jobno, name, pwd, printbill, 1, retreat"
             " from menu_fwy order by n");
        exec(db,
             "insert into cashdbnew.t_waiter select null, jobno, name, pwd, printbill, 1,"
             " retreat from menu_fwy order by n");
        exec(db,
             "insert into migration.\"user\" select null, jobno, name, pwd from menu_fwy"
             " order by n");
        exec(db,
             hold("menu_sp",
                  {"no t", "name t", "mnemonic t", "ename t", "unit t", "class t", "price r",
                   "cost r", "stock r", "practice t", "classkey i"}),
             sp);
        exec(db, "delete from main.spb where zj<>0");
        exec(db, "delete from cashdbnew.t_food where id<>0");
        exec(db, "delete from migration.recipe where id<>0");
        exec(db,
             "insert into main.spb select null, no, name, mnemonic, unit, class, price, cost,"
             " stock, practice, ename from menu_sp order by n");
        // t_food takes n as its id, so ids run from 1 in dish order.
        exec(db,
             "insert into cashdbnew.t_food select n, no, name, mnemonic, unit, class, price,"
             " practice, ename, '', '' from menu_sp order by n");
        // Recipes carry classkey, the class's smallest dl key. That matches migration.category,
        // whose ids below are dl keys.
        exec(db,
             "insert into migration.recipe select null, no, name, ename, unit, classkey,"
             " price, practice, '', mnemonic from menu_sp order by n");
        exec(db, hold("menu_dl", {"zj i", "class t"}), dl);
        exec(db, "delete from main.bmb where zj<>0");
        exec(db, "delete from cashdbnew.t_dept where id<>0");
        exec(db, "delete from migration.category where id<>0");
        exec(db, "insert into main.bmb select null, class from menu_dl order by n");
        exec(db, "insert into migration.category select zj, class from menu_dl order by n");
        // One department per class in menu_sp. Its number is the zero-based position of the
        // class's first dish. With 50 dishes per class, the first class gets 0 and the second 50.
        exec(db,
             "insert into cashdbnew.t_dept select null, class, min(n) - 1 from menu_sp"
             " group by class order by min(n)");
        exec(db, hold("menu_tc", {"no t", "name t", "price r", "remarks t"}), tc);
        exec(db, "delete from cashdbnew.tc where id<>0");
        exec(db,
             "insert into cashdbnew.tc select null, no, name, price, remarks from menu_tc"
             " order by n");
        // Quantity 1 is stored as the text "1".
        exec(db,
             hold("menu_tcnr",
                  {"no t", "name t", "number q", "package t", "selected t", "foodgroup t"}),
             tcnr);
        exec(db, "delete from cashdbnew.tcxq where id<>0");
        exec(db,
             "insert into cashdbnew.tcxq select null, no, name, number, package, selected,"
             " foodgroup from menu_tcnr order by n");
        exec(db, "update main.xtcsb set serverip='欢迎'");
        exec(db, QStringLiteral("commit"));
        sqlite3_close(db);
        // Each staged file is flushed to disk, then renamed over its live counterpart, one file
        // after another.
        for (const QString &name : files) {
            const QByteArray path = QFile::encodeName(QDir(staging).filePath(name));
            const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
            ::fsync(fd);
            ::close(fd);
            std::rename(path.constData(), QFile::encodeName(target.filePath(name)).constData());
        }
        QDir(staging).removeRecursively();
    }
    // Same item count as the generator benchmark, so the two rates compare directly.
    state.SetItemsProcessed(state.iterations() * (3 * kDishes + kSetMealLines));
}
BENCHMARK(rawSameStatements)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
