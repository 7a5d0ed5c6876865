// Generating the tablet files for 5,000 dishes in 100 classes and 500 set-meal lines, beside the
// raw inserts of the same rows into the same tables, each file in one transaction.
#include <tests/support/testdatabase.h>

#include <common/tillschema.h>
#include <platform/db/dbtransaction.h>
#include <platform/db/schema.h>
#include <tabletgen/tabletfiles.h>
#include <tabletgen/tabletmenugenerator.h>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDir>
#include <QString>

namespace {

constexpr int kDishes = 5000;
constexpr int kClasses = 100;
constexpr int kSetMealLines = 500;

struct Menu
{
    Menu()
        : database(TestEngine::Sqlite, folder.path())
    {
        Database::setMainConfig(database.config());
        Database db = database.db();
        applySchema(db, TillSchema());
        DbTransaction tx(db);
        for (int c = 1; c <= kClasses; ++c)
            db.insertColumns(QStringLiteral("dl"), {QStringLiteral("SerialNumber"),
                                                    QStringLiteral("LargeClass")},
                             {QString::number(c), QStringLiteral("类别%1").arg(c)});
        for (int d = 1; d <= kDishes; ++d)
            db.insertColumns(
                QStringLiteral("sp"),
                {QStringLiteral("ProductNo"), QStringLiteral("ProductName"),
                 QStringLiteral("Mnemonic"), QStringLiteral("Unit"), QStringLiteral("LargeClass"),
                 QStringLiteral("Price"), QStringLiteral("Flag")},
                {QString::number(d), QStringLiteral("菜品%1").arg(d), QStringLiteral("CP"),
                 QStringLiteral("份"), QStringLiteral("类别%1").arg(d % kClasses + 1), 12.5,
                 QStringLiteral("菜品")});
        for (int l = 1; l <= kSetMealLines; ++l)
            db.insertColumns(QStringLiteral("tcnr"),
                             {QStringLiteral("ProductNo"), QStringLiteral("ProductName"),
                              QStringLiteral("Number"), QStringLiteral("PackageNo")},
                             {QString::number(l), QStringLiteral("菜品%1").arg(l), 1,
                              QStringLiteral("T%1").arg(l % 50)});
        tx.commit();
        cashml = folder.file(QStringLiteral("cashml"));
        TabletFiles::createMissing(cashml, nullptr);
    }

    TempProgramFolder folder;
    TestDatabase database;
    QString cashml;
};

void generateTabletFiles(benchmark::State &state)
{
    Menu menu;
    for (auto _ : state) {
        const auto outcome
            = TabletMenuGenerator(menu.database.db()).generate(menu.cashml, QStringLiteral("欢迎"));
        if (!outcome.ok) {
            state.SkipWithError(qPrintable(outcome.error));
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * (3 * kDishes + kSetMealLines));
}
BENCHMARK(generateTabletFiles)->Unit(benchmark::kMillisecond);

// The floor: the dish and set-meal rows of the three files inserted with prepared statements.
void rawInserts(benchmark::State &state)
{
    Menu menu;
    const QDir dir(menu.cashml);
    for (auto _ : state) {
        for (const TabletFiles::File *file : TabletFiles::all()) {
            sqlite3 *db = nullptr;
            sqlite3_open(dir.filePath(file->name).toUtf8().constData(), &db);
            sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
            const char *dishes = file == &TabletFiles::cashdb()
                ? "insert into spb values(null,?,?,'CP','份',?,?,0,0,'','')"
                : file == &TabletFiles::cashdbnew()
                ? "insert into t_food values(null,?,?,'CP','份',?,?,'','','','')"
                : "insert into recipe values(null,?,?,'',?,1,?,'','','CP')";
            const char *deletes = file == &TabletFiles::cashdb() ? "delete from spb"
                : file == &TabletFiles::cashdbnew()               ? "delete from t_food; delete from tcxq"
                                                                  : "delete from recipe";
            sqlite3_exec(db, deletes, nullptr, nullptr, nullptr);
            sqlite3_stmt *stmt = nullptr;
            sqlite3_prepare_v2(db, dishes, -1, &stmt, nullptr);
            for (int d = 1; d <= kDishes; ++d) {
                const QByteArray no = QByteArray::number(d);
                const QByteArray name = QStringLiteral("菜品%1").arg(d).toUtf8();
                sqlite3_bind_text(stmt, 1, no.constData(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(stmt, 2, name.constData(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(stmt, 3, "类别", -1, SQLITE_STATIC);
                sqlite3_bind_text(stmt, 4, "12.5", -1, SQLITE_STATIC);
                sqlite3_step(stmt);
                sqlite3_reset(stmt);
            }
            sqlite3_finalize(stmt);
            if (file == &TabletFiles::cashdbnew()) {
                sqlite3_prepare_v2(db, "insert into tcxq values(null,?,'菜品','1','T1','','')", -1,
                                   &stmt, nullptr);
                for (int l = 1; l <= kSetMealLines; ++l) {
                    sqlite3_bind_int(stmt, 1, l);
                    sqlite3_step(stmt);
                    sqlite3_reset(stmt);
                }
                sqlite3_finalize(stmt);
            }
            sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        }
    }
    state.SetItemsProcessed(state.iterations() * (3 * kDishes + kSetMealLines));
}
BENCHMARK(rawInserts)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
