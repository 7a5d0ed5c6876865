// The online-order reminder's tick over 100,000 stored online orders, beside its stamp read and
// two counts on SQLite's C API; and the ordering devices' six menu files for 5,000 dishes,
// beside the same statements on the C API with the same conversion, padding and writes.
#include "rawengines.h"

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

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace {

constexpr int kOrders = 100000;
constexpr int kDishes = 5000;
constexpr int kClasses = 50;

std::unique_ptr<TempProgramFolder> g_folder;
std::unique_ptr<TestDatabase> g_database;

QString orderTime(int i)
{
    // Spread over about a year, the newest ones after the stamp.
    return QDateTime(QDate(2025, 12, 1), QTime(0, 0))
        .addSecs(qint64(i) * 300)
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

void fill()
{
    Database db = g_database->db();
    applySchema(db, TillSchema());
    DbTransaction tx(db);
    for (int i = 0; i < kOrders; ++i)
        db.exec(QStringLiteral("insert into ")
                    + QString::fromLatin1(i % 4 ? "t_wm_order_records" : "t_zz_order_records")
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
    OnlineOrderReminder::stamp(
        db, GstrMachineNo,
        QDateTime::fromString(orderTime(kOrders - 100), QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

void reminderTick(benchmark::State &state)
{
    Database db = Database::main();
    for (auto _ : state) {
        const int found
            = OnlineOrderReminder::newOrders(db, OnlineOrderReminder::readStamp(db, GstrMachineNo));
        if (found == 0)
            state.SkipWithError("no new orders");
        benchmark::DoNotOptimize(found);
    }
}

// The tick's statements on SQLite's C API, each prepared once: the till's stamp (the first
// start's when it has none), then the new orders of both tables.
void rawReminderCounts(benchmark::State &state)
{
    RawSqlite raw(g_database->config().path);
    const QString key = QStringLiteral("qt") + GstrMachineNo;
    for (auto _ : state) {
        QString stamp
            = QString::fromUtf8(raw.scalar("select Remarks from zw where SerialNumber=?", {key}));
        if (stamp.isEmpty())
            stamp = OnlineOrderReminder::noStamp;
        const QVariantList since {stamp};
        const int found
            = raw.scalar("select count(*) from t_wm_order_records where receivedTime>?", since)
                  .toInt()
            + raw.scalar("select count(*) from t_zz_order_records where receivedTime>?", since)
                  .toInt();
        if (found == 0)
            state.SkipWithError("no new orders");
        benchmark::DoNotOptimize(found);
    }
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

/**
 * What the device files need beside the engine, done on its bytes: each field converted from
 * UTF-8 to GBK once by iconv and padded as bytes, prices printed by snprintf, a file's bytes
 * gathered in one std::string.
 */
class RawDeviceRecords
{
public:
    RawDeviceRecords()
        : m_cd(iconv_open("GBK", "UTF-8"))
    { }
    ~RawDeviceRecords() { iconv_close(m_cd); }

    /** The column's text in GBK, trimmed of blanks and control characters when asked. */
    std::string_view gbk(sqlite3_stmt *st, int column, bool trim = false)
    {
        const char *in = reinterpret_cast<const char *>(sqlite3_column_text(st, column));
        size_t left = size_t(sqlite3_column_bytes(st, column));
        if (trim) {
            while (left > 0 && uchar(*in) <= ' ') {
                ++in;
                --left;
            }
            while (left > 0 && uchar(in[left - 1]) <= ' ')
                --left;
        }
        // ASCII is GBK byte for byte, as the till's converter knows too.
        if (std::all_of(in, in + left, [](char c) { return uchar(c) < 0x80; }))
            return std::string_view(in, left);
        char *src = const_cast<char *>(in);
        char *dst = m_buffer;
        size_t room = sizeof m_buffer;
        iconv(m_cd, &src, &left, &dst, &room);
        return std::string_view(m_buffer, size_t(dst - m_buffer));
    }
    static void pad(std::string &out, std::string_view field, int n)
    {
        size_t begin = 0;
        size_t end = field.size();
        if (end < size_t(n)) {
            while (begin < end && uchar(field[begin]) <= ' ')
                ++begin;
            while (end > begin && uchar(field[end - 1]) <= ' ')
                --end;
        } else {
            size_t used = 0;
            while (used < end && used + (uchar(field[used]) >= 0x81 ? 2 : 1) <= size_t(n))
                used += uchar(field[used]) >= 0x81 ? 2 : 1;
            end = used;
        }
        out.append(field.data() + begin, end - begin);
        out.append(size_t(n) - (end - begin), ' ');
    }
    static void rightAligned(std::string &out, const char *format, double value, int n)
    {
        char text[64];
        const int length = std::snprintf(text, sizeof text, format, value);
        out.append(size_t(qMax(0, n - length)), ' ');
        out.append(text, size_t(qMin(length, n)));
    }

private:
    iconv_t m_cd;
    char m_buffer[512];
};

using Build = std::function<void(sqlite3_stmt *, std::string &)>;

/** A device file's statement, the values the till binds to it, and how a record is built. */
struct RawDeviceFile
{
    const char *sql;
    QVariantList values;
    Build build;
};

/** The six files' statements as the till runs them, each record built as the files have it
 *  (fields converted to GBK, trimmed, padded). */
QVector<RawDeviceFile> rawDeviceFiles(RawDeviceRecords &r)
{
    return {
        {"select sp.ProductNo,sp.ProductName,sp.Mnemonic,sp.Unit,sp.Price,dl.SerialNumber from "
         "sp,dl where sp.Flag=? and sp.LargeClass=dl.LargeClass order by sp.ProductNo",
         {QStringLiteral("菜品")},
         [&r](sqlite3_stmt *st, std::string &out) {
             out += r.gbk(st, 0, true);
             out += r.gbk(st, 5, true);
             RawDeviceRecords::pad(out, r.gbk(st, 1, true), 20);
             RawDeviceRecords::rightAligned(out, "%.2f", sqlite3_column_double(st, 4), 9);
             const std::string unit(r.gbk(st, 3, true));
             RawDeviceRecords::pad(out, unit, 4);
             RawDeviceRecords::pad(out, unit, 4);
             out += '0';
             out.append(45, ' ');
             std::string mnemonic(r.gbk(st, 2, true));
             for (char &c : mnemonic)
                 c = char(std::toupper(uchar(c)));
             RawDeviceRecords::pad(out, mnemonic, 10);
         }},
        {"select SerialNumber,LargeClass from dl where LargeClass not in (?,?) order by "
         "SerialNumber",
         {QStringLiteral("套餐"), QStringLiteral("全部")},
         [&r](sqlite3_stmt *st, std::string &out) {
             RawDeviceRecords::pad(out, r.gbk(st, 0), 2);
             RawDeviceRecords::pad(out, r.gbk(st, 1), 10);
         }},
        {"select SerialNumber,Names from kw order by SerialNumber",
         {},
         [&r](sqlite3_stmt *st, std::string &out) {
             RawDeviceRecords::pad(out, r.gbk(st, 0), 3);
             RawDeviceRecords::pad(out, r.gbk(st, 1), 20);
         }},
        {"select SerialNumber,RetreatReason from tcly order by SerialNumber",
         {},
         [&r](sqlite3_stmt *st, std::string &out) {
             RawDeviceRecords::pad(out, r.gbk(st, 0), 2);
             RawDeviceRecords::pad(out, r.gbk(st, 1), 20);
         }},
        {"select PackageNo,PackageName from tc order by PackageNo",
         {},
         [&r](sqlite3_stmt *st, std::string &out) {
             RawDeviceRecords::pad(out, r.gbk(st, 0), 2);
             RawDeviceRecords::pad(out, r.gbk(st, 1), 20);
         }},
        {"select PackageNo,ProductNo,Number,PackagePrice,Unit,SelectedFlag,FoodGroupNo from tcnr "
         "order by PackageNo,FoodGroupNo,SelectedFlag DESC",
         {},
         [&r](sqlite3_stmt *st, std::string &out) {
             RawDeviceRecords::pad(out, r.gbk(st, 0), 2);
             RawDeviceRecords::pad(out, r.gbk(st, 1), 5);
             RawDeviceRecords::rightAligned(out, "%.15g", sqlite3_column_double(st, 2), 9);
             RawDeviceRecords::rightAligned(out, "%.15g", sqlite3_column_double(st, 3), 9);
             RawDeviceRecords::pad(out, r.gbk(st, 4), 4);
             out += r.gbk(st, 5);
             out += r.gbk(st, 6);
         }},
    };
}

/** The files stepped on the engine and written whole into folder as "0" .. "5": each first
 *  beside its place and then renamed over the old one, as the till replaces them. */
void writeRawDeviceFiles(RawSqlite &raw, const QVector<RawDeviceFile> &files, const QString &folder)
{
    int file = 0;
    for (const RawDeviceFile &f : files) {
        std::string bytes;
        raw.select(f.sql, f.values, [&](sqlite3_stmt *st) {
            f.build(st, bytes);
            bytes += "\r\n";
        });
        QFile out(folder + QString::number(file++) + QStringLiteral(".tmp"));
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        out.write(bytes.data(), qint64(bytes.size()));
    }
    for (int i = 0; i < file; ++i) {
        const QByteArray target = QFile::encodeName(folder + QString::number(i));
        std::rename((target + ".tmp").constData(), target.constData());
    }
}

QString rawFolder()
{
    const QString folder = GstrAppPath + QStringLiteral("rawtxt/");
    QDir().mkpath(folder);
    return folder;
}

// The six files on SQLite's C API, each statement prepared once.
void rawDeviceQueriesAndWrites(benchmark::State &state)
{
    RawSqlite raw(g_database->config().path);
    RawDeviceRecords r;
    const QVector<RawDeviceFile> files = rawDeviceFiles(r);
    const QString folder = rawFolder();
    for (auto _ : state)
        writeRawDeviceFiles(raw, files, folder);
}

/** The raw side is only a measure when it writes what the till writes: checked once, before
 *  anything is timed. */
bool rawSideWritesWhatTheTillWrites()
{
    {
        RawSqlite raw(g_database->config().path);
        RawDeviceRecords r;
        writeRawDeviceFiles(raw, rawDeviceFiles(r), rawFolder());
    }
    const QList<OrderingDeviceFiles::File> till
        = OrderingDeviceFiles::build(Database::main(), OrderingDeviceFiles::Variant::DeviceMenu);
    for (int i = 0; i < till.size(); ++i) {
        QFile written(rawFolder() + QString::number(i));
        if (!written.open(QIODevice::ReadOnly) || written.readAll() != till[i].content) {
            std::fprintf(stderr, "raw side differs from %s\n", qPrintable(till[i].name));
            return false;
        }
    }
    return true;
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
    if (!rawSideWritesWhatTheTillWrites())
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    g_database.reset();
    g_folder.reset();
    benchmark::Shutdown();
    return 0;
}
