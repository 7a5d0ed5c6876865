/*
 * Runs a kitchen loop and a bill loop over one database, with a raw device file and a CUPS queue
 * that feeds a local listener. Print tasks are inserted into dyrw directly: one per sale line for
 * the kitchen printer, and one pre-bill over all the lines for the bill printer, each pointing at
 * a copied report template. The kitchen loop gets a hand-driven clock and a 5000 ms retry delay. A
 * ticket that fails while the device folder is gone therefore waits, and later tickets wait behind
 * it. Once the folder is back and the clock has moved past the delay, each ticket prints once, in
 * order.
 */
#include "../printing/cupstestserver.h"

#include <printmonitor/printtaskloop.h>

#include <common/GlobalVal.h>
#include <common/printtasksql.h>
#include <platform/db/database.h>
#include <platform/printing/printers.h>
#include <platform/text/gbk.h>
#include <platform/text/inifile.h>

#include <tests/support/salelinerow.h>
#include <tests/support/testdatabase.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

using namespace MoneyLiterals;

CupsTestServer &cups()
{
    // The server is shared with the other print-monitor tests.
    return sharedCupsTestServer();
}

// Returns empty bytes when the file cannot be opened.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Tasks queued as the front desk queues them reach a CUPS queue and a raw device; a device
// that is switched off keeps its tasks waiting while the other printer goes on.
class PrintMonitorEndToEndTest : public DbTest
{
};

TEST_P(PrintMonitorEndToEndTest, tasks_reach_both_printers_once_and_an_off_printer_catches_up)
{
    ensureTestApplication();
    REQUIRE_CUPS(cups());
    RawPrinterListener listener;
    QString error;
    ASSERT_TRUE(cups().addRawQueue(QStringLiteral("BillQueue"), listener.port(), &error))
        << error.toStdString();

    // The shipped templates, the printer list and the shop header.
    const QString shipped = QDir::cleanPath(QStringLiteral(TILL_FIXTURES_DIR "/../../report"));
    // The tasks name cf58.fr3 and zd80.fr3 by path inside the program folder, so both are copied
    // there.
    QDir().mkpath(m_folder->file(QStringLiteral("report")));
    for (const QString &name : {QStringLiteral("cf58.fr3"), QStringLiteral("zd80.fr3")})
        ASSERT_TRUE(QFile::copy(shipped + QLatin1Char('/') + name,
                                m_folder->file(QStringLiteral("report/") + name)));
    // A USB printer's node: its folder goes when the printer is switched off.
    const QString usb = m_folder->file(QStringLiteral("usb"));
    const QString device = usb + QStringLiteral("/lp0");
    ASSERT_TRUE(QDir().mkpath(usb));
    // The device node must exist before the first kitchen ticket, because it is opened as an
    // existing file.
    QFile(device).open(QIODevice::WriteOnly);
    IniFile ini(m_folder->file(QStringLiteral("printers.ini")));
    ini.setValue(QStringLiteral("厨房打印机"), QStringLiteral("Device"), device);
    ini.setValue(QStringLiteral("收银打印机"), QStringLiteral("Queue"),
                 QStringLiteral("BillQueue"));
    // With Format=escpos the bill printer's bytes reach the listener raw, so they read back as GBK
    // text.
    ini.setValue(QStringLiteral("收银打印机"), QStringLiteral("Format"), QStringLiteral("escpos"));
    ASSERT_TRUE(ini.save());
    // The shop header is checked later on both the pre-bill and the kitchen tickets.
    db().exec(QStringLiteral("insert into sjtw (StoreName, Address) values (?, ?)"),
              {QStringLiteral("川味小馆"), QStringLiteral("人民路1号")});
    // The machine number matches the "001" value in each task row.
    GstrMachineNo = QStringLiteral("001");

    const QStringList dishes
        = {QStringLiteral("宫保鸡丁"), QStringLiteral("水煮鱼"), QStringLiteral("麻婆豆腐")};
    QList<qint64> lines;
    for (const QString &dish : dishes) {
        lines << SaleLineRow(QStringLiteral("A0100012"))
                     .desk(QString(), QStringLiteral("一号桌"))
                     .dish(QString(), dish)
                     .priced(10_yuan, 2)
                     .set(QStringLiteral("Unit"), QStringLiteral("份"))
                     .set(QStringLiteral("LargeClass"), QStringLiteral("热菜"))
                     .insert(db());
    }
    auto queue = [&](const QString &type, const QString &report, const QString &printer,
                     const QString &search1, const QString &parameters) {
        // The values follow dyrw's column order. The returned key is what the loops report as
        // taskKey.
        return db().insertByPosition(
            QStringLiteral("dyrw"),
            {QVariant(), 0, type, m_folder->file(QStringLiteral("report/") + report), printer,
             search1, QString(), QString(), QString(), QString(),
             QStringLiteral("2024-05-06 12:00:00"), QString(), QStringLiteral("A0100012"),
             parameters, QStringLiteral("001"), QString()});
    };
    QList<qint64> kitchenTasks;
    for (qint64 line : lines)
        kitchenTasks << queue(QStringLiteral("厨打一菜一单"), QStringLiteral("cf58.fr3"),
                              QStringLiteral("厨房打印机"),
                              PrintTaskSql::text(PrintTaskSql::Shape::SaleLine, {line}), QString());
    // The pre-bill covers the bill number and every line key, and its parameters carry 60.00,
    // which the bill text must show.
    const qint64 preBill = queue(
        QStringLiteral("预结单"), QStringLiteral("zd80.fr3"), QStringLiteral("收银打印机"),
        PrintTaskSql::text(PrintTaskSql::Shape::PreBill,
                           {QStringLiteral("A0100012"),
                            PrintTaskSql::keys(QVector<qint64>(lines.begin(), lines.end()))}),
        QStringLiteral("60.00"));

    Printers printers(m_folder->path());
    PrintTaskLoop kitchen(PrintLoopKind::Kitchen, printers, m_folder->path());
    PrintTaskLoop bill(PrintLoopKind::Bill, printers, m_folder->path());
    qint64 now = 0;
    // Only the kitchen loop's clock is injected; `now` moves only when the test adds to it.
    kitchen.setClock([&] { return now; });
    kitchen.setRetryDelayMs(5000);

    // Waiting for the job after each tick settles the result before the next assertion.
    auto printNext = [](PrintTaskLoop &loop) {
        const PrintTickResult r = loop.tick();
        loop.waitForJobs();
        return r;
    };
    // First kitchen ticket prints; then the kitchen printer is switched off.
    EXPECT_EQ(printNext(kitchen).taskKey, kitchenTasks.at(0));
    // Removing the folder switches the printer off.
    ASSERT_TRUE(QDir(usb).removeRecursively());
    EXPECT_EQ(printNext(kitchen).taskKey, kitchenTasks.at(1)); // handed out, and failed
    // While the failed ticket waits for its retry, the third ticket is not handed out either.
    EXPECT_EQ(printNext(kitchen).outcome, PrintTickResult::Outcome::Waiting);
    EXPECT_EQ(printNext(bill).taskKey, preBill);
    ASSERT_TRUE(listener.waitFor(toGbk(QStringLiteral("川味小馆"))));
    const QString billText = fromGbk(listener.received());
    EXPECT_TRUE(billText.contains(QStringLiteral("水煮鱼")));
    EXPECT_TRUE(billText.contains(QStringLiteral("60.00")));
    // Two tasks are still unprinted: the failed ticket and the one held behind it.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from dyrw where PrintMark=0")).toInt(),
              2);

    // Back on: the waiting tickets print, each once.
    ASSERT_TRUE(QDir().mkpath(usb));
    QFile(device).open(QIODevice::WriteOnly);
    // Moving the clock by the full retry delay makes the failed ticket due again.
    now += 5000;
    EXPECT_EQ(printNext(kitchen).taskKey, kitchenTasks.at(1));
    EXPECT_EQ(printNext(kitchen).taskKey, kitchenTasks.at(2));
    // Both loops are idle once every task has printed.
    EXPECT_EQ(printNext(kitchen).outcome, PrintTickResult::Outcome::Idle);
    EXPECT_EQ(printNext(bill).outcome, PrintTickResult::Outcome::Idle);
    const QString deviceText = fromGbk(fileBytes(device));
    EXPECT_TRUE(deviceText.contains(QStringLiteral("水煮鱼")));
    EXPECT_TRUE(deviceText.contains(QStringLiteral("麻婆豆腐")));
    EXPECT_TRUE(deviceText.contains(QStringLiteral("川味小馆")));
    EXPECT_FALSE(deviceText.contains(QStringLiteral("宫保鸡丁"))); // printed before the switch-off
    // All four tasks, the three kitchen tickets and the pre-bill, are marked printed, and none is
    // left otherwise.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from dyrw where PrintMark=1")).toInt(),
              4);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from dyrw where PrintMark<>1")).toInt(),
              0);
}

// Each test runs once for every database engine that testEngines() returns.
INSTANTIATE_TEST_SUITE_P(Engines, PrintMonitorEndToEndTest, ::testing::ValuesIn(testEngines()),
                         engineName);

} // namespace
