// Online orders: one poll reply of 200 orders with 10 lines each stored by the receiver, and a
// 30-line online reservation seated on a desk of a till with 1,000,000 historical sale lines,
// each beside the same rows written straight through SQLite's C API.
#include "rawengines.h"
#include "salehistory.h"

#include <frontdesk/fastfood/onlineorderseating.h>
#include <orderreceiver/orderintake.h>

#include <common/GlobalVal.h>
#include <common/tillschema.h>
#include <platform/db/dbtransaction.h>
#include <platform/db/schema.h>

#include <benchmark/benchmark.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace {

constexpr int kOrders = 200;
constexpr int kLines = 10;
constexpr int kSeatedLines = 30;
int g_round = 0;

QString pollReply(int round)
{
    QJsonArray data;
    for (int o = 0; o < kOrders; ++o) {
        QJsonArray lines;
        for (int l = 0; l < kLines; ++l)
            lines.append(QJsonArray {QStringLiteral("%1").arg(100 + l, 5, 10, QLatin1Char('0')),
                                     "菜品", "12.5", "热菜", "2", "1", "份", "少辣"});
        data.append(QJsonArray {QStringLiteral("%1%2").arg(round).arg(o, 4, 10, QLatin1Char('0')),
                                "1", "张三", "13800000000", "2026-12-14 12:00:00",
                                "2026-12-14 12:30:00", "备注", "8842", "长江路1号", "快点", "250",
                                "5", "0", "发票", "微信支付", "1", "2026-12-14 12:01:00", "0",
                                "2", "3", "u1", "n", lines});
    }
    const QJsonObject reply {{"result", "0"}, {"message", "查询成功"}, {"data", data}};
    return QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact));
}

std::unique_ptr<SaleHistory> g_history;

void storePollReply(benchmark::State &state)
{
    Database db = Database::main();
    for (auto _ : state) {
        state.PauseTiming();
        const QString reply = pollReply(++g_round);
        state.ResumeTiming();
        const OrderIntake::Outcome out = OrderIntake::store(
            db, OrderIntake::Kind::Takeout, reply, QStringLiteral("WD0001"),
            QStringLiteral("2026-12-14 12:05:00"));
        if (out.stored != kOrders)
            state.SkipWithError("orders not stored");
    }
    state.SetItemsProcessed(state.iterations() * kOrders);
}

// The same rows and look-ups in one transaction, statements prepared once.
void rawPollReply(benchmark::State &state)
{
    RawSqlite raw(Database::main());
    QByteArray recordSql = "insert into t_wm_order_records values (NULL" + QByteArray(",?").repeated(30) + ")";
    const QByteArray lineSql = "insert into t_wm_order_info (orderNum,materialCode,materialName,"
                               "materialUnit,materialPrice,materialNum,materialCost,orderType,"
                               "materialClass,remark) values " + valueRows(kLines, 10);
    for (auto _ : state) {
        const QString prefix = QString::number(++g_round);
        raw.begin();
        for (int o = 0; o < kOrders; ++o) {
            const QString number = prefix + QString::number(o);
            raw.scalar("select count(*) from t_wm_order_records where orderNum=?", {number});
            QVariantList record {number, "客户已确认", "张三", "13800000000",
                                 "2026-12-14 12:00:00", "2026-12-14 12:30:00", "备注", "8842",
                                 "长江路1号", "快点", 250.0, 5.0, 0.0, "发票", "", "", "", "",
                                 "", "", "微信支付", "已支付", "2026-12-14 12:01:00", "0", "外卖",
                                 2, "微信", "u1", "n", "2026-12-14 12:05:00"};
            raw.exec(recordSql.constData(), record);
            QVariantList lines;
            for (int l = 0; l < kLines; ++l)
                lines << number << QString::number(100 + l) << "菜品" << "份" << 12.5 << 2.0
                      << 25.0 << "0" << "热菜" << "少辣";
            raw.exec(lineSql.constData(), lines);
        }
        raw.commit();
    }
    state.SetItemsProcessed(state.iterations() * kOrders);
}

// A reservation of kSeatedLines lines, prepaid, and desk 0001 free for it.
QString prepareReservation()
{
    Database db = Database::main();
    const QString number = QStringLiteral("R%1").arg(++g_round);
    db.exec(QStringLiteral("delete from zzgl where SerialNumber='0001'"));
    db.exec(QStringLiteral("insert into zzgl (SerialNumber,DeskName,Flag,Status,Conflict,WaterNo,"
                           "Extension) values ('0001','A1',0,'空闲',0,0,'')"));
    DbTransaction tx(db);
    db.exec(QStringLiteral("insert into t_wm_order_records (orderNum,status,customerName,"
                           "customerPhone,orderTime,totalPrice,payment,payOff,orderType,"
                           "peopleNum) values (?,'客户已确认','王五','139',?,?,'微信支付','已支付',"
                           "'预订',4)"),
            {number, benchNow(), 375.0});
    for (int l = 0; l < kSeatedLines; ++l)
        db.exec(QStringLiteral("insert into t_wm_order_info (orderNum,materialCode,materialName,"
                               "materialUnit,materialPrice,materialNum,materialCost,orderType,"
                               "remark) values (?,?,'菜品','份',12.5,1,12.5,'0','')"),
                {number, QString::number(1000 + l)});
    tx.commit();
    return number;
}

void seatReservation(benchmark::State &state)
{
    SeatingRequest request;
    request.kind = OnlineOrderKind::Reservation;
    request.table = QStringLiteral("0001");
    request.by = {QStringLiteral("0009"), QStringLiteral("张三"), QStringLiteral("001")};
    for (auto _ : state) {
        state.PauseTiming();
        request.orderNum = prepareReservation();
        state.ResumeTiming();
        const SeatingOutcome out = OnlineOrderSeating::seat(Database::main(), request,
                                                            QDateTime::currentDateTime());
        if (!out.refusal.isEmpty())
            state.SkipWithError(out.refusal.toUtf8().constData());
    }
    state.SetItemsProcessed(state.iterations() * kSeatedLines);
}

// What the seating writes at least: the order claimed, the desk taken, the lines with their
// serial and order number, the payment, the log and the state row, in one transaction.
void rawSeatReservation(benchmark::State &state)
{
    RawSqlite raw(Database::main());
    const QByteArray lineSql = "insert into xsmx (OddNumbers,WaterNo,StartTime,SerialNumber,"
                               "DeskName,ProductNo,ProductName,Unit,Price,Number,Money,"
                               "DiscountRate,AfterDiscountPrice,PaidIn,PriceMode,Flag,Checkout,"
                               "IsOrder,MachineNo,bz8,bz9,bs2) values (?,?,?,'0001','A1',?,'菜品','份',"
                               "12.5,1,12.5,100,12.5,12.5,'网络订单','网上点菜',0,0,'001',?,?,?)";
    for (auto _ : state) {
        state.PauseTiming();
        const QString number = prepareReservation();
        state.ResumeTiming();
        const QString now = benchNow();
        raw.begin();
        raw.exec("update t_wm_order_records set status='店内就餐中' where orderNum=? and "
                 "status<>'店内就餐中'", {number});
        const int water = raw.scalar("select max(WaterNo) from xsmx where SerialNumber='0001' "
                                     "and Checkout=1").toInt() + 1;
        const QString bill = QStringLiteral("0001") + QString::number(water);
        raw.exec("update zzgl set Flag=1,Status='占用',WaterNo=?,OddNumbers=?,StartTime=? where "
                 "SerialNumber='0001' and Status='空闲'", {water, bill, now});
        const QByteArray serial = raw.scalar("select max(bz9) from xsmx where StartTime>=?",
                                             {now.left(10)});
        QVector<QVector<QByteArray>> lines = raw.rows(
            "select materialCode from t_wm_order_info where orderNum=? order by id", {number});
        for (const QVector<QByteArray> &l : lines) {
            raw.scalar("select * from sp where ProductNo=?", {QString::fromUtf8(l[0])});
            raw.exec(lineSql.constData(), {bill, water, now, QString::fromUtf8(l[0]), number,
                                           QString::fromUtf8(serial), number});
        }
        raw.exec("insert into fkd (DeskNo,OddNumbers,PaymentMethod,PaymentMoney,Flag,Checkout) "
                 "values ('0001',?,'微信支付',375,'付款',1)", {bill});
        raw.exec("insert into zzczjl (Operation,OperationTime,OlddeskNo,OldOddNumbers) values "
                 "('网络订单就餐',?,'0001',?)", {now, bill});
        raw.exec("insert into t_wm_order_update (OddNumbers,Status,Names,Transmission,UpdateTime,"
                 "Flag,UpdateType) values (?,'4','张三',0,?,'dd','0')", {number, now});
        raw.commit();
    }
    state.SetItemsProcessed(state.iterations() * kSeatedLines);
}

} // namespace

BENCHMARK(storePollReply)->Unit(benchmark::kMillisecond);
BENCHMARK(rawPollReply)->Unit(benchmark::kMillisecond);
BENCHMARK(seatReservation)->Unit(benchmark::kMillisecond);
BENCHMARK(rawSeatReservation)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ensureTestApplication();
    g_history = std::make_unique<SaleHistory>();
    GstrMachineNo = QStringLiteral("001");
    benchmark::RunSpecifiedBenchmarks();
    g_history.reset();
    benchmark::Shutdown();
    return 0;
}
