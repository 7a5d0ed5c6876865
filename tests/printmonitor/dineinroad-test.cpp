// The dine-in road on paper: a desk opened, dishes ordered and sent, a pre-bill asked for, and
// the monitor's loops printing them to a CUPS queue and to a raw device file.
#include "../printing/cupstestserver.h"

#include <frontdesk/printing/billslips.h>
#include <frontdesk/tables/billscreen.h>
#include <frontdesk/tables/opentable.h>
#include <frontdesk/tables/sendorder.h>
#include <printmonitor/printtaskloop.h>

#include <common/GlobalVal.h>
#include <platform/db/database.h>
#include <platform/printing/printers.h>
#include <platform/text/gbk.h>
#include <platform/text/inifile.h>

#include <tests/support/dineintill.h>
#include <tests/support/testdatabase.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

#include <unistd.h>

namespace {

const QString desk = QStringLiteral("0009");
const QString hotPrinter = QStringLiteral("热菜"); // sp D01, D04: the raw device file
const QString coldPrinter = QStringLiteral("凉菜"); // sp D02: the CUPS queue
const QString billPrinter = QStringLiteral("收银"); // the desk's pre-bill: the CUPS queue too
const QString shopName = QStringLiteral("川味小馆");

/**
 * The kitchen printer's device file, in a folder of its own (folder/lp0). Switched off, it
 * loses its write permission; root ignores modes, so there its folder also goes away, as
 * /dev/usb does when the only USB printer is powered down (a missing file alone would be a
 * file printer's, which makes it).
 */
class DeviceFile
{
public:
    explicit DeviceFile(QString folder)
        : m_folder(std::move(folder))
        , m_path(m_folder + QStringLiteral("/lp0"))
    {
        QDir().mkpath(m_folder);
        QFile(m_path).open(QIODevice::WriteOnly);
    }

    QString path() const { return m_path; }
    void switchOff()
    {
        QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::ReadOther);
        if (::access(QFile::encodeName(m_path).constData(), W_OK) == 0)
            QDir().rename(m_folder, parked());
    }
    void switchOn()
    {
        if (QFileInfo::exists(parked()))
            QDir().rename(parked(), m_folder);
        QFile::setPermissions(
            m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    }
    QString text() const
    {
        QFile f(QFile::exists(m_path) ? m_path : parked() + QStringLiteral("/lp0"));
        return f.open(QIODevice::ReadOnly) ? fromGbk(f.readAll()) : QString();
    }

private:
    QString parked() const { return m_folder + QStringLiteral(".off"); }
    QString m_folder;
    QString m_path;
};

class DineInRoadTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The dishes with their kitchen printers and the large classes the pre-bill sorts by,
        // a free desk; ours: its pre-bill printer and the shop header.
        SetUpDineInTill(*m_database, desk);
        db().exec(QStringLiteral("insert into zzdyj (DeskNo, Bill, Printer, width) "
                                 "values (?, '预结单', ?, '80')"),
                  {desk, billPrinter});
        db().exec(QStringLiteral("insert into sjtw (StoreName, Address) values (?, ?)"),
                  {shopName, QStringLiteral("人民路1号")});

        ASSERT_TRUE(m_folder->copyShippedTemplates());
    }

    void writePrinterList(const QString &devicePath, const QString &queue)
    {
        IniFile ini(m_folder->file(QStringLiteral("printers.ini")));
        ini.setValue(hotPrinter, QStringLiteral("Device"), devicePath);
        for (const QString &name : {coldPrinter, billPrinter}) {
            ini.setValue(name, QStringLiteral("Queue"), queue);
            ini.setValue(name, QStringLiteral("Format"), QStringLiteral("escpos"));
        }
        ASSERT_TRUE(ini.save());
    }

    /** Opens the desk, orders the dishes, sends them; the bill and the tickets' keys. */
    std::pair<QString, QVector<qint64>> orderAndSend(const QStringList &dishes)
    {
        TLstvData d;
        d.strSerialNumber = desk;
        d.strDeskName = QStringLiteral("A9");
        OpenTableInput input;
        input.guestNumberText = QStringLiteral("2");
        input.startTime = QStringLiteral("2024-05-03 12:00:00");
        const QString refusal = OpenTable::open(db(), d, input);
        EXPECT_EQ(refusal, QString());
        OrderRequest request;
        request.desk = desk;
        request.bill = d.strOddNumbers;
        request.quantityText = QStringLiteral("1");
        request.orderTime = QStringLiteral("2024-05-03 12:05:00");
        request.today = QDate(2024, 5, 3);
        for (const QString &dish : dishes) {
            const OrderOutcome out = BillOrdering::orderDish(db(), request, dish);
            EXPECT_TRUE(out.ok()) << dish.toStdString() << ": " << out.refusal.toStdString();
        }
        SendOrder::send(d.strOddNumbers, desk, QDateTime(QDate(2024, 5, 3), QTime(12, 6)));
        QVector<qint64> tickets;
        QSqlQuery q(db().sql());
        db().run(q, QStringLiteral("select zj from dyrw where PrintType=? order by zj"),
                 {QStringLiteral("厨打一菜一单")});
        while (q.next())
            tickets << q.value(0).toLongLong();
        return {d.strOddNumbers, tickets};
    }

    int printMark(qint64 task)
    {
        return db().scalar(QStringLiteral("select PrintMark from dyrw where zj=?"), {task}).toInt();
    }

    /** Ticks until the loop has nothing it can print now; the keys printed, in order. */
    static QVector<qint64> drain(PrintTaskLoop &loop)
    {
        QVector<qint64> printed;
        loop.setJobDone([&printed](const PrintJobResult &r) {
            if (r.printed)
                printed << r.taskKey;
        });
        for (int i = 0; i < 20; ++i) {
            const PrintTickResult r = loop.tick();
            loop.waitForJobs();
            if (r.outcome != PrintTickResult::Outcome::Printing)
                break;
        }
        loop.setJobDone(nullptr);
        return printed;
    }
};

TEST_P(DineInRoadTest, tickets_and_pre_bill_reach_both_printers_and_an_off_printer_catches_up)
{
    ensureTestApplication();
    CupsTestServer &cups = sharedCupsTestServer();
    REQUIRE_CUPS(cups);
    RawPrinterListener listener;
    QString error;
    ASSERT_TRUE(cups.addRawQueue(QStringLiteral("ColdKitchen"), listener.port(), &error))
        << error.toStdString();
    DeviceFile device(m_folder->file(QStringLiteral("usb")));
    writePrinterList(device.path(), QStringLiteral("ColdKitchen"));

    // 宫保鸡丁 and 50%_鱼 go to the hot kitchen, 拍黄瓜 to the cold one; 米饭 has no printer.
    const auto [bill, tickets] = orderAndSend({QStringLiteral("D01"), QStringLiteral("D04"),
                                               QStringLiteral("D02"), QStringLiteral("D03")});
    ASSERT_EQ(tickets.size(), 3);
    ASSERT_EQ(BillSlips::preBill(bill, desk, std::nullopt, 2, 0).tasks, 1);
    const qint64 preBill
        = db().scalar(QStringLiteral("select zj from dyrw where PrintType='预结单'")).toLongLong();

    Printers printers(m_folder->path());
    PrintTaskLoop kitchen(PrintLoopKind::Kitchen, printers, m_folder->path());
    PrintTaskLoop bills(PrintLoopKind::Bill, printers, m_folder->path());
    qint64 now = 0;
    kitchen.setClock([&] { return now; });
    kitchen.setRetryDelayMs(5000);

    // The first hot dish prints; then the hot kitchen's printer is switched off.
    EXPECT_EQ(kitchen.tick().taskKey, tickets.at(0));
    kitchen.waitForJobs();
    device.switchOff();
    EXPECT_EQ(drain(kitchen), QVector<qint64>({tickets.at(2)}));
    EXPECT_EQ(drain(bills), QVector<qint64>({preBill}));
    EXPECT_EQ(printMark(tickets.at(1)), 0);

    // 28 + 25.80 + 12 + 2 (米饭, a line without a kitchen ticket)
    ASSERT_TRUE(listener.waitFor(toGbk(QStringLiteral("67.80"))))
        << fromGbk(listener.received()).toStdString();
    ASSERT_TRUE(listener.waitFor(toGbk(QStringLiteral("拍黄瓜"))));
    const QString cupsText = fromGbk(listener.received());
    EXPECT_EQ(cupsText.count(shopName), 2); // the cold ticket and the pre-bill
    EXPECT_EQ(cupsText.count(QStringLiteral("拍黄瓜")), 2);
    EXPECT_TRUE(cupsText.contains(QStringLiteral("宫保鸡丁"))); // on the pre-bill
    // 米饭's class has no row in dl: the pre-bill still lists what its total counts.
    EXPECT_TRUE(cupsText.contains(QStringLiteral("米饭")));
    EXPECT_FALSE(device.text().contains(QStringLiteral("50%_鱼")));

    // Back on, before the retry delay the ticket still waits; after it, it prints once.
    device.switchOn();
    EXPECT_TRUE(drain(kitchen).isEmpty());
    now += 5000;
    EXPECT_EQ(drain(kitchen), QVector<qint64>({tickets.at(1)}));
    EXPECT_EQ(kitchen.tick().outcome, PrintTickResult::Outcome::Idle);
    EXPECT_EQ(bills.tick().outcome, PrintTickResult::Outcome::Idle);

    const QString deviceText = device.text();
    EXPECT_EQ(deviceText.count(shopName), 2);
    EXPECT_EQ(deviceText.count(QStringLiteral("宫保鸡丁")), 1);
    EXPECT_EQ(deviceText.count(QStringLiteral("50%_鱼")), 1);
    EXPECT_FALSE(deviceText.contains(QStringLiteral("拍黄瓜")));
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from dyrw where PrintMark=1 "
                                         "and PrintTime<>''"))
                  .toInt(),
              4);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from dyrw where PrintMark<>1")).toInt(),
              0);
}

INSTANTIATE_TEST_SUITE_P(Engines, DineInRoadTest, ::testing::ValuesIn(testEngines()), engineName);

} // namespace
