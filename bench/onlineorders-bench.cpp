// The online-order reminder's tick over 100,000 stored online orders, beside the same two
// counts on the engine alone; and the ordering devices' six menu files for 5,000 dishes,
// beside the raw queries and writes of the same bytes.
#include <tests/support/testdatabase.h>

#include <frontdesk/foundation/orderingdevicefiles.h>
#include <frontdesk/main/onlineorderreminder.h>

#include <common/GlobalVal.h>
#include <common/tillschema.h>
#include <common/untPublicConst.h>
#include <platform/db/dbtransaction.h>
#include <platform/db/schema.h>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>

#include <memory>

namespace {

constexpr int kOrders = 100000;
constexpr int kDishes = 5000;
constexpr int kClasses = 50;

std::unique_ptr<TempProgramFolder> g_folder;
std::unique_ptr<TestDatabase> g_database;

QString orderTime(int i)
{
    // Spread over about a year, the newest ones after the stamp.
    return QDateTime(QDate(2025, 12, 1), QTime(0, 0)).addSecs(qint64(i) * 300)
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

void fill()
{
    Database db = g_database->db();
    applySchema(db, TillSchema());
    DbTransaction tx(db);
    for (int i = 0; i < kOrders; ++i)
        db.exec(QStringLiteral("insert into ") + QString::fromLatin1(i % 4 ? "t_wm_order_records"
                                                                           : "t_zz_order_records")
                    + QStringLiteral("(orderNum,orderTime,receivedTime) values(?,?,?)"),
                {QString::number(i), orderTime(i), orderTime(i)});
    for (int c = 0; c < kClasses; ++c)
        db.exec(QStringLiteral("insert into dl(SerialNumber,LargeClass) values(?,?)"),
                {QStringLiteral("%1").arg(c, 2, 10, QLatin1Char('0')),
                 QStringLiteral("类别%1").arg(c)});
    for (int d = 0; d < kDishes; ++d)
        db.exec(QStringLiteral("insert into sp(ProductNo,ProductName,Mnemonic,Unit,Price,"
                               "LargeClass,Flag) values(?,?,?,?,?,?,?)"),
                {QStringLiteral("%1").arg(d, 5, 10, QLatin1Char('0')),
                 QStringLiteral("招牌菜品%1号").arg(d), QStringLiteral("zpcp%1").arg(d),
                 QStringLiteral("份"), 10 + d % 90, QStringLiteral("类别%1").arg(d % kClasses),
                 QStringLiteral("菜品")});
    tx.commit();
    // The reminder's stamp: the till last looked shortly before the newest hundred orders.
    OnlineOrderReminder::stamp(db, GstrMachineNo,
                               QDateTime::fromString(orderTime(kOrders - 100),
                                                     QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

void reminderTick(benchmark::State &state)
{
    Database db = Database::main();
    for (auto _ : state) {
        const int found =
            OnlineOrderReminder::newOrders(db, OnlineOrderReminder::readStamp(db, GstrMachineNo));
        if (found == 0)
            state.SkipWithError("no new orders");
        benchmark::DoNotOptimize(found);
    }
}

int rawCount(sqlite3 *raw, const char *sql, const QByteArray &stamp)
{
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(raw, sql, -1, &st, nullptr);
    sqlite3_bind_text(st, 1, stamp.constData(), int(stamp.size()), SQLITE_STATIC);
    int n = 0;
    if (sqlite3_step(st) == SQLITE_ROW)
        n = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    return n;
}

void rawReminderCounts(benchmark::State &state)
{
    sqlite3 *raw = nullptr;
    sqlite3_open_v2(QFile::encodeName(g_database->config().path).constData(), &raw,
                    SQLITE_OPEN_READONLY, nullptr);
    const QByteArray stamp =
        OnlineOrderReminder::readStamp(Database::main(), GstrMachineNo).toUtf8();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            rawCount(raw, "select count(*) from t_wm_order_records where receivedTime>?", stamp)
            + rawCount(raw, "select count(*) from t_zz_order_records where receivedTime>?", stamp));
    }
    sqlite3_close(raw);
}

void deviceFiles(benchmark::State &state)
{
    Database db = Database::main();
    const QString folder = GstrAppPath + QStringLiteral("txt");
    for (auto _ : state) {
        const QString failure = OrderingDeviceFiles::write(
            folder, OrderingDeviceFiles::build(db, OrderingDeviceFiles::Variant::DeviceMenu));
        if (!failure.isEmpty())
            state.SkipWithError(failure.toUtf8().constData());
    }
}

// The same six queries stepped on the engine and the files written whole, nothing formatted.
void rawDeviceQueriesAndWrites(benchmark::State &state)
{
    sqlite3 *raw = nullptr;
    sqlite3_open_v2(QFile::encodeName(g_database->config().path).constData(), &raw,
                    SQLITE_OPEN_READONLY, nullptr);
    const char *const queries[] = {
        "select sp.ProductNo,sp.ProductName,sp.Mnemonic,sp.Unit,sp.Price,dl.SerialNumber from "
        "sp,dl where sp.Flag='菜品' and sp.LargeClass=dl.LargeClass order by sp.ProductNo",
        "select SerialNumber,LargeClass from dl where LargeClass not in ('套餐','全部') order by "
        "SerialNumber",
        "select SerialNumber,Names from kw order by SerialNumber",
        "select SerialNumber,RetreatReason from tcly order by SerialNumber",
        "select PackageNo,PackageName from tc order by PackageNo",
        "select PackageNo,ProductNo,Number,PackagePrice,Unit,SelectedFlag,FoodGroupNo from tcnr "
        "order by PackageNo,FoodGroupNo,SelectedFlag DESC",
    };
    const QString folder = GstrAppPath + QStringLiteral("rawtxt/");
    QDir().mkpath(folder);
    for (auto _ : state) {
        int file = 0;
        for (const char *sql : queries) {
            QByteArray bytes;
            sqlite3_stmt *st = nullptr;
            sqlite3_prepare_v2(raw, sql, -1, &st, nullptr);
            while (sqlite3_step(st) == SQLITE_ROW) {
                for (int c = 0; c < sqlite3_column_count(st); ++c)
                    bytes += reinterpret_cast<const char *>(sqlite3_column_text(st, c));
                bytes += "\r\n";
            }
            sqlite3_finalize(st);
            QFile out(folder + QString::number(file++));
            out.open(QIODevice::WriteOnly | QIODevice::Truncate);
            out.write(bytes);
        }
    }
    sqlite3_close(raw);
}

} // namespace

BENCHMARK(reminderTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(rawReminderCounts)->Unit(benchmark::kMicrosecond);
BENCHMARK(deviceFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(rawDeviceQueriesAndWrites)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ensureTestApplication();
    g_folder = std::make_unique<TempProgramFolder>();
    GstrMachineNo = QStringLiteral("001");
    g_database = std::make_unique<TestDatabase>(TestEngine::Sqlite, g_folder->path());
    Database::setMainConfig(g_database->config());
    fill();
    benchmark::RunSpecifiedBenchmarks();
    g_database.reset();
    g_folder.reset();
    benchmark::Shutdown();
    return 0;
}
