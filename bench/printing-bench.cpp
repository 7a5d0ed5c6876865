#include <printmonitor/printtaskloop.h>

#include <common/GlobalVal.h>
#include <common/tillschema.h>
#include <platform/db/dbtransaction.h>
#include <platform/report/reportengine.h>
#include <platform/report/reportrenderers.h>
#include <platform/report/templatestore.h>

#include <tests/support/testdatabase.h>

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>

namespace {

const QString kShipped = QDir::cleanPath(QStringLiteral(TILL_FIXTURES_DIR "/../../report"));

// A whole-table kitchen ticket of 20 dishes on 58 mm paper.
PreparedReport kitchenTicket()
{
    ensureTestApplication();
    TemplateStore store(QDir::cleanPath(kShipped + QStringLiteral("/..")));
    const std::optional<ReportTemplate> report = store.load(QStringLiteral("cfyzyd58.fr3"));
    QVector<QVector<QVariant>> rows;
    for (int i = 0; i < 20; ++i) {
        rows.append({QStringLiteral("A0100012"), QStringLiteral("大厅一号桌"), 4,
                     QStringLiteral("招牌菜品第%1号").arg(i + 1), 2.0, QStringLiteral("份"),
                     i % 3 == 0 ? QStringLiteral("少盐 微辣") : QString()});
    }
    ReportData data;
    data.bind(
        QStringLiteral("frxDBmx"),
        ReportDataSet({QStringLiteral("OddNumbers"), QStringLiteral("DeskName"),
                       QStringLiteral("GuestNumber"), QStringLiteral("ProductName"),
                       QStringLiteral("Number"), QStringLiteral("Unit"), QStringLiteral("Flavor")},
                      rows));
    data.bind(QStringLiteral("frxDBtw"),
              ReportDataSet({QStringLiteral("StoreName")}, {{QStringLiteral("川味小馆")}}));
    return ReportEngine::prepare(*report, data);
}

void BM_KitchenTicketToEscPos(benchmark::State &state)
{
    const PreparedReport ticket = kitchenTicket();
    for (auto _ : state)
        benchmark::DoNotOptimize(ReportRender::toEscPos(ticket));
}
BENCHMARK(BM_KitchenTicketToEscPos);

void BM_KitchenTicketToPdf(benchmark::State &state)
{
    const PreparedReport ticket = kitchenTicket();
    for (auto _ : state)
        benchmark::DoNotOptimize(ReportRender::toPdfBytes(ticket));
}
BENCHMARK(BM_KitchenTicketToPdf)->Unit(benchmark::kMillisecond);

class DiscardingPrinters : public PrinterBackend
{
public:
    bool isInstalled(const QString &) override { return true; }
    int waitingJobs(const QString &) override { return 0; }
    PrintResult print(const QString &, const PreparedReport &report, const QString &) override
    {
        benchmark::DoNotOptimize(ReportRender::toEscPos(report));
        return PrintResult::success();
    }
};

// One tick that finds and prints the one waiting task among 200,000 printed ones.
void BM_MonitorTickWith200kOldTasks(benchmark::State &state)
{
    ensureTestApplication();
    TempProgramFolder folder;
    TestDatabase database(TestEngine::Sqlite, folder.path());
    Database::setMainConfig(database.config());
    GstrSingleVersion = QStringLiteral("s");
    GstrMachineNo = QStringLiteral("001");
    Database db = database.db();
    applySchema(db, TillSchema());
    QDir().mkpath(folder.file(QStringLiteral("report")));
    QFile::copy(kShipped + QStringLiteral("/cf58.fr3"),
                folder.file(QStringLiteral("report/cf58.fr3")));
    db.exec(QStringLiteral(
        "insert into xsmx (OddNumbers, ProductName, Number) values ('A01', '宫保鸡丁', 1)"));
    {
        DbTransaction tx(db);
        const QString insert = QStringLiteral(
            "insert into dyrw (PrintMark, PrintType, ReportFile, Printer, Search1, StartTime, "
            "OddNumbers, MachineNo) values (1, ?, 'cf58.fr3', ?, 'select * from xsmx', ?, ?, ?)");
        for (int i = 0; i < 200000; ++i) {
            db.exec(insert,
                    {i % 5 == 0 ? QStringLiteral("付款单") : QStringLiteral("厨打一菜一单"),
                     QStringLiteral("K%1").arg(i % 4), QStringLiteral("2024-05-06 12:00:00"),
                     QStringLiteral("A%1").arg(i), QStringLiteral("00%1").arg(1 + i % 3)});
        }
        tx.commit();
    }
    DiscardingPrinters printers;
    PrintTaskLoop loop(PrintLoopKind::Kitchen, printers, folder.path());
    for (auto _ : state) {
        state.PauseTiming();
        db.exec(QStringLiteral("insert into dyrw (PrintMark, PrintType, ReportFile, Printer, "
                               "Search1, MachineNo) values (0, '厨打一菜一单', 'cf58.fr3', 'K1', "
                               "'select * from xsmx', '001')"));
        state.ResumeTiming();
        const PrintTickResult result = loop.tick();
        if (result.outcome != PrintTickResult::Outcome::Printed)
            state.SkipWithError("the waiting task was not printed");
    }
}
BENCHMARK(BM_MonitorTickWith200kOldTasks)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
