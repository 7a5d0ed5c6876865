// Whole-bill desk operations and the bill upload on a till with a long history (the 1,000,000
// settled sale lines of the shared generator), each beside the statements it needs at least,
// run through SQLite's C API: changing a 50-line bill to a free desk, the local part of
// reopening a paid 50-line bill, and an upload cycle's selection and texts of five 50-line
// bills.
#include "rawengines.h"
#include "salehistory.h"

#include <frontdesk/foundation/cloud/transferInfoService.h>
#include <frontdesk/main/billupload.h>
#include <frontdesk/main/deskroom.h>
#include <frontdesk/tables/deskmove.h>
#include <frontdesk/tables/reversecheckout.h>

#include <common/GlobalVal.h>
#include <common/deskstate.h>
#include <platform/db/dbtransaction.h>

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QSqlQuery>

namespace {

constexpr int kLines = 50;
QString g_path; // the history's file, for the raw side
constexpr int kThisTill = 1;
const QString kOpenDesk = QStringLiteral("0001");
const QString kFreeDesk = QStringLiteral("0002");
const QString kPaidDesk = QStringLiteral("0003");
const QString kOpenBill = QStringLiteral("0001301");
const QString kPaidBill = QStringLiteral("0003301");
const QStringList kProducts {QStringLiteral("1001"), QStringLiteral("1002"),
                             QStringLiteral("1003")};

void addLines(Database db, const QString &desk, const QString &bill, int water, int checkout,
              const QString &checkoutTime)
{
    for (int i = 0; i < kLines; ++i)
        db.exec(QStringLiteral("insert into xsmx (OddNumbers, WaterNo, SerialNumber, DeskName, "
                               "ProductNo, ProductName, Price, Number, Money, DiscountRate, "
                               "DiscountMoney, DiscountYHMoney, AfterDiscountPrice, PaidIn, "
                               "Flag, Checkout, CheckoutTime, IsOrder, StartTime) values "
                               "(?, ?, ?, ?, ?, ?, 20, 1, 20, 90, 2, 0, 18, 18, ?, ?, ?, 1, ?)"),
                {bill, water, desk, QStringLiteral("桌") + desk, kProducts[i % 3],
                 QStringLiteral("菜品"), QStringLiteral("点菜"), checkout, checkoutTime,
                 benchNow()});
}

void addPayment(Database db, const QString &desk, const QString &bill, double amount,
                const QString &at)
{
    db.exec(QStringLiteral("insert into fkd (DeskNo, OddNumbers, PaymentMethod, PaymentMoney, "
                           "PaymentTime, Flag, Checkout, MemberDiscount, MemberIntegral) "
                           "values (?, ?, ?, ?, ?, ?, 1, 1, 0)"),
            {desk, bill, QStringLiteral("现金"), amount, at, QStringLiteral("付款")});
}

void prepareDesks()
{
    Database db = Database::main();
    for (const QString &p : kProducts)
        db.exec(QStringLiteral("insert into sp (ProductNo, ProductName, Price, Stock, Flag) "
                               "values (?, ?, 20, 1000000, ?)"),
                {p, QStringLiteral("菜品") + p, QStringLiteral("菜品")});
    GintXtcsIsWarehouses = 0;
    GstrMachineNo = QStringLiteral("001");
}

// Desk 0001 occupied with its 50 open lines, desk 0002 free; written raw.
void openBillOnFirstDesk()
{
    Database db = Database::main();
    DbTransaction tx(db);
    db.exec(QStringLiteral("delete from xsmx where SerialNumber in (?, ?) and Checkout=0"),
            {kOpenDesk, kFreeDesk});
    db.exec(QStringLiteral("delete from zzczjl"));
    db.exec(QStringLiteral("delete from dyrw"));
    occupyDesk(kOpenDesk, kOpenBill, 301);
    db.exec(QStringLiteral("delete from zzgl where SerialNumber=?"), {kFreeDesk});
    db.exec(QStringLiteral("insert into zzgl (SerialNumber, DeskName, Flag, Status, OddNumbers, "
                           "GuestNumber, StartTime, WaterNo, Conflict) values "
                           "(?, ?, 0, ?, '', 0, '', 300, 0)"),
            {kFreeDesk, QStringLiteral("桌") + kFreeDesk, QStringLiteral("空闲")});
    addLines(db, kOpenDesk, kOpenBill, 301, 0, QString(""));
    tx.commit();
}

TLstvData deskRecord(const QString &serial)
{
    TLstvData d;
    d.strSerialNumber = serial;
    DeskRoom(Database::main()).reload(&d);
    return d;
}

// Both desk rows, the lines under the new bill, the log row and the slip task, through
// SQLite's C API.
void rawChange(benchmark::State &state)
{
    RawSqlite raw(Database::main());
    for (auto _ : state) {
        state.PauseTiming();
        openBillOnFirstDesk();
        state.ResumeTiming();
        const QString time = benchNow();
        raw.begin();
        benchmark::DoNotOptimize(
            raw.scalar("select max(WaterNo) from xsmx where SerialNumber=?", {kFreeDesk}));
        raw.exec("update zzgl set Flag=0, Status=?, OddNumbers='' where SerialNumber=?",
                 {QStringLiteral("空闲"), kOpenDesk});
        raw.exec("update zzgl set Flag=1, Status=?, OddNumbers=?, WaterNo=301 where "
                 "SerialNumber=?",
                 {QStringLiteral("占用"), QStringLiteral("0002301"), kFreeDesk});
        raw.exec("update xsmx set WaterNo=301, OddNumbers=?, SerialNumber=?, DeskName=? where "
                 "OddNumbers=? and Checkout=0",
                 {QStringLiteral("0002301"), kFreeDesk, QStringLiteral("桌0002"), kOpenBill});
        raw.exec("insert into zzczjl (Operation, OperationTime, OlddeskNo, NewdeskNo, "
                 "OldOddNumbers, NewOddNumbers) values (?, ?, ?, ?, ?, ?)",
                 {QStringLiteral("换台"), time, kOpenDesk, kFreeDesk, kOpenBill,
                  QStringLiteral("0002301")});
        raw.exec("insert into dyrw (PrintMark, PrintType, ReportFile, Printer, OddNumbers, "
                 "MachineNo) values (0, ?, 'bhtbtd', ?, ?, '001')",
                 {QStringLiteral("换并台"), QStringLiteral("前台"), QStringLiteral("0002301")});
        raw.commit();
    }
}

void change50(benchmark::State &state)
{
    Database db = Database::main();
    for (auto _ : state) {
        state.PauseTiming();
        openBillOnFirstDesk();
        TLstvData source = deskRecord(kOpenDesk);
        TLstvData target = deskRecord(kFreeDesk);
        state.ResumeTiming();
        const QString refusal
            = DeskMove(db, kThisTill).run(DeskMoveMode::Change, source, target);
        if (!refusal.isEmpty())
            state.SkipWithError(refusal.toStdString().c_str());
    }
}

// Desk 0003 paid with its 50 settled lines and one payment; written raw.
void settleBillOnThirdDesk()
{
    Database db = Database::main();
    DbTransaction tx(db);
    db.exec(QStringLiteral("delete from xsmx where OddNumbers=?"), {kPaidBill});
    db.exec(QStringLiteral("delete from fkd where OddNumbers=?"), {kPaidBill});
    db.exec(QStringLiteral("delete from qxfjzjl"));
    db.exec(QStringLiteral("delete from withdrawalqueue"));
    occupyDesk(kPaidDesk, kPaidBill, 301);
    db.exec(QStringLiteral("update zzgl set Flag=4, Status=? where SerialNumber=?"),
            {QStringLiteral("结账"), kPaidDesk});
    addLines(db, kPaidDesk, kPaidBill, 301, 1, benchNow());
    addPayment(db, kPaidDesk, kPaidBill, 900, benchNow());
    tx.commit();
}

// Stock back per dish, the desk, the payments and lines reopened with their keys noted, the
// log row and the queued withdrawal, through SQLite's C API.
void rawReversal(benchmark::State &state)
{
    RawSqlite raw(Database::main());
    for (auto _ : state) {
        state.PauseTiming();
        settleBillOnThirdDesk();
        state.ResumeTiming();
        raw.begin();
        const QVariantList bill {kPaidDesk, kPaidBill};
        const auto sold = raw.rows("select ProductNo, sum(Number) from xsmx where "
                                   "SerialNumber=? and OddNumbers=? and Checkout=1 group by "
                                   "ProductNo",
                                   bill);
        for (const auto &row : sold)
            raw.exec("update sp set Stock=Stock+? where ProductNo=?",
                     {row.at(1).toDouble(), QString::fromUtf8(row.at(0))});
        raw.exec("update zzgl set OddNumbers=?, Flag=1, Status=? where SerialNumber=?",
                 {kPaidBill, QStringLiteral("占用"), kPaidDesk});
        QStringList keys;
        for (const auto &row : raw.rows("select zj from fkd where DeskNo=? and OddNumbers=? "
                                        "and Checkout=1",
                                        bill))
            keys << QString::fromUtf8(row.at(0));
        raw.exec("delete from fkd where DeskNo=? and OddNumbers=? and Checkout=1", bill);
        for (const auto &row :
             raw.rows("select zj from xsmx where SerialNumber=? and OddNumbers=?", bill))
            keys << QString::fromUtf8(row.at(0));
        raw.exec("update xsmx set ReturnPut='0', Checkout=0, CheckoutTime='', DiscountRate=100, "
                 "DiscountMoney=0, DiscountYHMoney=0, AfterDiscountPrice=Price, PaidIn=Money, "
                 "MethodPayment='' where SerialNumber=? and OddNumbers=? and Checkout=1",
                 bill);
        raw.exec("insert into qxfjzjl (OperationTime, Operation, DeskNo, OddNumbers) values "
                 "(?, ?, ?, ?)",
                 {benchNow(), QStringLiteral("整桌反结账"), kPaidDesk, kPaidBill});
        raw.exec("insert into withdrawalqueue (OddNumbers, Operation, Keys) values (?, ?, ?)",
                 {kPaidBill, QStringLiteral("storeDetailDataDelete"), keys.join(',')});
        raw.commit();
    }
}

void reversal50(benchmark::State &state)
{
    Database db = Database::main();
    for (auto _ : state) {
        state.PauseTiming();
        settleBillOnThirdDesk();
        TLstvData desk = deskRecord(kPaidDesk);
        const ReversalBill bill = ReverseCheckout::lastSettledBill(db, kPaidDesk);
        state.ResumeTiming();
        const QString refusal = ReverseCheckout(db, kThisTill)
                                    .run(desk, bill, {"0001", "张三", "wang", "王经理"}, {});
        if (!refusal.isEmpty())
            state.SkipWithError(refusal.toStdString().c_str());
    }
}

// Five bills of today, 50 lines and a payment each, on desks 0101 to 0105, waiting for upload.
void settleBillsToUpload()
{
    Database db = Database::main();
    DbTransaction tx(db);
    for (int i = 1; i <= 5; ++i) {
        const QString desk = QStringLiteral("01%1").arg(i, 2, 10, QLatin1Char('0'));
        const QString bill = desk + QStringLiteral("901");
        const QString at = QDateTime::currentDateTime().addSecs(i - 10).toString(
            QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        addLines(db, desk, bill, 901, 1, at);
        addPayment(db, desk, bill, 900, at);
    }
    db.exec(QStringLiteral("update xsmx set ReturnPut='bench' where Checkout=1 and "
                           "OddNumbers like '01__901'"));
    db.exec(QStringLiteral("update fkd set ReturnPut='bench' where Checkout=1 and "
                           "OddNumbers like '01__901'"));
    tx.commit();
}

// The oldest waiting bills and all their rows, as the cycle reads them, through SQLite's C API.
void rawUploadSelection(benchmark::State &state)
{
    RawSqlite raw(Database::main());
    const QString since = QDate::currentDate().addDays(-31).toString(QStringLiteral("yyyy-MM-dd"))
        + QStringLiteral(" 00:00:00");
    for (auto _ : state) {
        const auto bills = raw.rows("select OddNumbers||'' as b, min(CheckoutTime) as t from "
                                    "xsmx where Checkout=1 and CheckoutTime>=? and (ReturnPut is "
                                    "null or ReturnPut<>'1') group by OddNumbers||'' order by t "
                                    "limit 5",
                                    {since});
        benchmark::DoNotOptimize(raw.rows("select OddNumbers||'' as b, min(PaymentTime) as t "
                                          "from fkd where Checkout=1 and PaymentTime>=? and "
                                          "(ReturnPut is null or ReturnPut<>'1') group by "
                                          "OddNumbers||'' order by t limit 5",
                                          {since}));
        benchmark::DoNotOptimize(raw.rows("select OddNumbers||'' as b, min(CheckoutTime) as t "
                                          "from xsmx where ReturnPut='0' and Checkout=1 group "
                                          "by OddNumbers||'' order by t limit 5"));
        benchmark::DoNotOptimize(raw.rows("select OddNumbers||'' as b, min(PaymentTime) as t "
                                          "from fkd where ReturnPut='0' and Checkout=1 group by "
                                          "OddNumbers||'' order by t limit 5"));
        int rows = 0;
        rows += raw.rows("select * from xsmx where ReturnPut='bench' order by zj").size();
        rows += raw.rows("select * from fkd where ReturnPut='bench' order by zj").size();
        if (bills.size() != 5 || rows != 5 * kLines + 5)
            state.SkipWithError("the five bills were not read");
    }
}

void uploadSelectionAndTexts(benchmark::State &state)
{
    Database db = Database::main();
    TTransferInfoService client;
    BillUpload upload(db, client, UploadAccount::fromGlobals());
    for (auto _ : state) {
        const QStringList bills = upload.billsToSend(QDateTime::currentDateTime());
        const BillUpload::Texts texts = upload.texts(QStringLiteral("bench"));
        if (bills.size() != 5 || texts.lineKeys.size() != 5 * kLines)
            state.SkipWithError("the five bills were not read");
        benchmark::DoNotOptimize(texts.lines.size());
    }
}

} // namespace

BENCHMARK(rawChange)->Unit(benchmark::kMillisecond);
BENCHMARK(change50)->Unit(benchmark::kMillisecond);
BENCHMARK(rawReversal)->Unit(benchmark::kMillisecond);
BENCHMARK(reversal50)->Unit(benchmark::kMillisecond);
BENCHMARK(rawUploadSelection)->Unit(benchmark::kMillisecond);
BENCHMARK(uploadSelectionAndTexts)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    {
        SaleHistory h;
        g_path = h.path;
        prepareDesks();
        settleBillsToUpload();
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    return 0;
}
