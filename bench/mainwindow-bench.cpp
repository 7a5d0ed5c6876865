// The dining room of a busy restaurant: 500 desks over 1,000,000 historical sale lines.
// Reports the main window's reload (refresh of all desks) beside its raw side (the same
// statements on SQLite's C API, nothing built from the rows) and the listing through DeskRoom,
// and the panel refresh of an occupied desk beside its statements on the C API.
//
// The database is generated once and kept under /tmp, keyed by a version and the layout of
// the tables it fills, so repeated runs start at once.
#include "rawengines.h"
#include "salehistory.h"

#include <tests/support/scriptedmessageboxes.h>
#include <tests/support/testdatabase.h>

#include <frontdesk/main/deskroom.h>
#include <frontdesk/main/forms/mainfrm.h>

#include <common/tillschema.h>
#include <platform/db/schema.h>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QPushButton>

#include <cstdio>
#include <memory>

namespace {

constexpr int kDesks = 500;
constexpr int kBillsPerDesk = 200;
constexpr int kLinesPerBill = 10; // 500 x 200 x 10 = 1,000,000 settled lines
constexpr int kOpenLines = 8;
const char *const kVersion = "mainwindow-bench-v1";

QString cachePath()
{
    QCryptographicHash layout(QCryptographicHash::Sha1);
    layout.addData(QByteArrayView(kVersion));
    const DbDriver driver(DbConfig::Engine::Sqlite);
    for (const char *name : {"zzgl", "zzfl", "xsmx"}) {
        const TableDef *table = TillTable(QString::fromLatin1(name));
        layout.addData(createTableSql(driver, *table).toUtf8());
        for (const QStringList &index : table->indexes)
            layout.addData(index.join(QLatin1Char(',')).toUtf8());
    }
    return QDir::tempPath()
        + QStringLiteral("/till-bench-%1.sqlite")
              .arg(QString::fromLatin1(layout.result().toHex().left(12)));
}

void generate(const QString &path)
{
    sqlite3 *db = openForFilling(path);

    for (int c = 1; c <= 10; ++c) {
        const QByteArray sql = QStringLiteral("insert into zzfl (SerialNumber, DeskClass) "
                                              "values ('%1', '区域%1')")
                                   .arg(c, 2, 10, QLatin1Char('0'))
                                   .toUtf8();
        checkSqlite(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), db);
    }

    sqlite3_stmt *desk = nullptr;
    checkSqlite(
        sqlite3_prepare_v2(db,
                           "insert into zzgl (SerialNumber, DeskName, Class, Flag, Status, "
                           "OddNumbers, GuestNumber, StartTime, Conflict, WaterNo, "
                           "CurDiscounted, CurDiscountYHed) values (?,?,?,?,?,?,?,?,0,?,1,0)",
                           -1, &desk, nullptr),
        db);
    sqlite3_stmt *line = nullptr;
    checkSqlite(
        sqlite3_prepare_v2(db,
                           "insert into xsmx (OddNumbers, WaterNo, StartTime, CheckoutTime, "
                           "SerialNumber, DeskName, ProductNo, ProductName, Unit, Price, "
                           "Number, Money, DiscountRate, PaidIn, ServiceMark, PriceMode, "
                           "LargeClass, CashierNo, CashierName, MachineNo, Flag, Checkout, "
                           "IsOrder, ReturnPut, bz9) values "
                           "(?,?,?,?,?,?,?,?,'份',?,?,?,100,?,'正常','售价','热菜','0001',"
                           "'张三','001','点菜',?,1,?,?)",
                           -1, &line, nullptr),
        db);

    static const char *const flags[] = {"空闲", "占用", "预定", "停用", "结账"};
    auto text = [](sqlite3_stmt *s, int i, const QByteArray &value) {
        sqlite3_bind_text(s, i, value.constData(), value.size(), SQLITE_TRANSIENT);
    };
    auto addLine
        = [&](const QByteArray &serial, const QByteArray &odd, int water, int n, bool settled) {
              const double price = 8 + (n * 7) % 60;
              const double number = 1 + n % 3;
              text(line, 1, odd);
              sqlite3_bind_int(line, 2, water);
              text(line, 3, "2024-05-01 12:00:00");
              text(line, 4, settled ? QByteArray("2024-05-01 13:00:00") : QByteArray());
              text(line, 5, serial);
              text(line, 6, "桌" + serial);
              text(line, 7, QByteArray::number(1000 + n % 300));
              text(line, 8, "菜品" + QByteArray::number(n % 300));
              sqlite3_bind_double(line, 9, price);
              sqlite3_bind_double(line, 10, number);
              sqlite3_bind_double(line, 11, price * number);
              sqlite3_bind_double(line, 12, price * number);
              sqlite3_bind_int(line, 13, settled ? 1 : 0);
              text(line, 14, settled ? QByteArray("1") : QByteArray("0"));
              text(line, 15, QByteArray::number(water).rightJustified(5, '0'));
              checkSqlite(sqlite3_step(line), db);
              sqlite3_reset(line);
          };

    for (int d = 1; d <= kDesks; ++d) {
        const QByteArray serial = QByteArray::number(d).rightJustified(4, '0');
        // 40% occupied, 10% reserved, 10% paid, 2% disabled, the rest free.
        const int flag = d % 10 < 4 ? 1 : d % 10 == 4 ? 2 : d % 10 == 5 ? 4 : d % 50 == 6 ? 3 : 0;
        const int currentWater = kBillsPerDesk + 1;
        const QByteArray currentBill = serial + QByteArray::number(currentWater);
        for (int b = 1; b <= kBillsPerDesk; ++b) {
            const QByteArray odd = serial + QByteArray::number(b);
            for (int l = 0; l < kLinesPerBill; ++l)
                addLine(serial, odd, b, d * 31 + b * 7 + l, true);
        }
        if (flag == 1) {
            for (int l = 0; l < kOpenLines; ++l)
                addLine(serial, currentBill, currentWater, d + l, l % 4 == 0);
        }
        text(desk, 1, serial);
        text(desk, 2, "桌" + serial);
        text(desk, 3, "区域" + QByteArray::number(1 + d % 10).rightJustified(2, '0'));
        sqlite3_bind_int(desk, 4, flag);
        text(desk, 5, flags[flag]);
        text(desk, 6, flag == 0 ? QByteArray() : currentBill);
        sqlite3_bind_int(desk, 7, flag == 1 ? 4 : 0);
        text(desk, 8, flag == 0 ? QByteArray() : QByteArray("2024-05-20 12:30:00"));
        sqlite3_bind_int(desk, 9, currentWater);
        checkSqlite(sqlite3_step(desk), db);
        sqlite3_reset(desk);
    }
    sqlite3_finalize(desk);
    sqlite3_finalize(line);
    finishFilling(db, path);
}

/** The cached dining room as the till's database, the window shown on it. */
struct Room
{
    Room()
    {
        ensureTestApplication();
        path = cachePath();
        if (!QFile::exists(path))
            generate(path);
        Database::setMainConfig(DbConfig::sqlite(path));
        folder.writeFile(QStringLiteral("sn.ini"), "[Setings]\r\nhtcode=001\r\nfirst=1\r\n");
        window = std::make_unique<Tfrmmain>();
        window->show();
    }
    ~Room()
    {
        window.reset();
        Database::closeAllConnections();
    }

    TempProgramFolder folder;
    ScriptedMessageBoxes boxes;
    QString path;
    std::unique_ptr<Tfrmmain> window;
};

Room *g_room = nullptr;

Room &room()
{
    return *g_room;
}

/** Every column of a row as the engine gives it in text; the first one as a number. */
double readRow(sqlite3_stmt *st)
{
    for (int c = 0; c < sqlite3_column_count(st); ++c)
        benchmark::DoNotOptimize(sqlite3_column_text(st, c));
    return sqlite3_column_double(st, 0);
}

/** Runs one statement and reads every row it gives. */
double readAll(RawSqlite &raw, const char *sql, const QVariantList &values = {})
{
    double sum = 0;
    raw.select(sql, values, [&sum](sqlite3_stmt *st) { sum += readRow(st); });
    return sum;
}

QByteArray listingSql()
{
    return DeskRoom::allDesksSql(DeskRows::Captions).toUtf8();
}

// The reload's statements on SQLite's C API: every desk with its bill's amounts, and the desk
// classes; each prepared once, every value of every row read, nothing built from them. This
// is the raw side the reload is measured against.
double rawReload(RawSqlite &raw, const QByteArray &listing)
{
    return readAll(raw, listing.constData())
        + readAll(raw, "select DeskClass from zzfl order by zj");
}

void rawQuery(benchmark::State &state)
{
    RawSqlite raw(room().path);
    const QByteArray listing = listingSql();
    for (auto _ : state)
        benchmark::DoNotOptimize(rawReload(raw, listing));
}

// The refresh of the whole dining room (btnRefresh): the statements, the records and the
// 500 tiles. Each round also runs the raw side, untimed by the framework but timed here, so
// that both see the same load on the machine; reports the reload over the raw side in CPU.
void reloadAllDesks(benchmark::State &state)
{
    Tfrmmain &window = *room().window;
    RawSqlite raw(room().path);
    const QByteArray listing = listingSql();
    timeBesideRaw(
        state, [&] { window.btnRefresh->click(); },
        [&] { benchmark::DoNotOptimize(rawReload(raw, listing)); }, "reload_over_raw_cpu");
    state.counters["desks"] = window.lstvdesk->count();
}

// The listing as DeskRoom reads it, without the tiles.
void deskQueriesThroughTheLayer(benchmark::State &state)
{
    room();
    DeskRoom desks(Database::main());
    for (auto _ : state)
        benchmark::DoNotOptimize(desks.allDesks());
}

// The panel of an occupied desk on the C API: the desk's row, whether it has open lines, the
// bill's sums and lines, and the open amount of its caption.
double rawPanel(RawSqlite &raw, const QString &desk)
{
    QString bill;
    raw.select("select * from zzgl where SerialNumber=? order by zj", {desk},
               [&bill](sqlite3_stmt *st) {
                   readRow(st);
                   for (int c = 0; c < sqlite3_column_count(st); ++c) {
                       if (qstrcmp(sqlite3_column_name(st, c), "OddNumbers") == 0)
                           bill = QString::fromUtf8(
                               reinterpret_cast<const char *>(sqlite3_column_text(st, c)));
                   }
               });
    double sum
        = readAll(raw, "select 1 from xsmx where SerialNumber=? and Checkout=0 limit 1", {desk});
    sum += readAll(raw,
                   "select sum(Number) as Numbers, sum(Money) as moneys, sum(PaidIn) as "
                   "PaidIns from xsmx where OddNumbers=?",
                   {bill});
    sum += readAll(raw,
                   "select ProductName, Number, Price from xsmx where OddNumbers=? order "
                   "by zj",
                   {bill});
    sum += readAll(raw,
                   "select sum(PaidIn) as PaidIns from xsmx where SerialNumber=? and "
                   "OddNumbers=? and Checkout=0",
                   {desk, bill});
    return sum;
}

void rawPanelOfAnOccupiedDesk(benchmark::State &state)
{
    RawSqlite raw(room().path);
    const QString desk = QStringLiteral("0002");
    for (auto _ : state)
        benchmark::DoNotOptimize(rawPanel(raw, desk));
}

// Each round also runs the raw side, untimed by the framework but timed here, so that both see
// the same load on the machine; reports the panel over the raw side in CPU.
void panelOfAnOccupiedDesk(benchmark::State &state)
{
    Tfrmmain &window = *room().window;
    window.btnRefresh->click();
    const QString desk = QStringLiteral("0002");
    QListWidgetItem *item = window.GetLstvItemsfromLstvData(window.GetLstvData(desk));
    RawSqlite raw(room().path);
    timeBesideRaw(
        state, [&] { window.RefreshLstvtoRightStatus2(item); },
        [&] { benchmark::DoNotOptimize(rawPanel(raw, desk)); }, "panel_over_raw_cpu");
}

} // namespace

BENCHMARK(rawQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(deskQueriesThroughTheLayer)->Unit(benchmark::kMillisecond);
BENCHMARK(reloadAllDesks)->Unit(benchmark::kMillisecond);
BENCHMARK(rawPanelOfAnOccupiedDesk)->Unit(benchmark::kMillisecond);
BENCHMARK(panelOfAnOccupiedDesk)->Unit(benchmark::kMillisecond);

// The window and its database live between the benchmarks and go before the program ends, so
// nothing of Qt is torn down under them.
int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    {
        Room r;
        g_room = &r;
        {
            RawSqlite raw(r.path);
            printPlan(raw, "every desk with its bill's amount",
                      DeskRoom::allDesksSql(DeskRows::Captions).toUtf8().constData());
            printPlan(raw, "a desk's settled lines",
                      "select case when exists (select 1 from xsmx where SerialNumber=? and "
                      "Checkout=1) then 1 else 0 end",
                      {QStringLiteral("0002")});
        }
        benchmark::RunSpecifiedBenchmarks();
        g_room = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
