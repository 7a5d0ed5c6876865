// Online orders: one poll reply of 200 orders with 10 lines each stored by the receiver, and a
// 30-line online reservation seated on a desk of a till with 1,000,000 historical sale lines,
// each beside the same statements run straight through SQLite's C API.
#include "rawtill.h"
#include "salehistory.h"

#include <frontdesk/fastfood/onlineorderseating.h>
#include <orderreceiver/orderintake.h>

#include <common/GlobalVal.h>
#include <common/tillschema.h>
#include <platform/db/dbtransaction.h>
#include <platform/db/schema.h>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace {

// Orders per poll reply; storePollReply expects the receiver to report exactly this many stored,
// and both poll benchmarks count it as the items processed per iteration.
constexpr int kOrders = 200;
constexpr int kLines = 10;
// Lines per seated reservation, inserted by prepareReservation and counted as the items processed
// by both seating benchmarks.
constexpr int kSeatedLines = 30;
// Round counter shared by all four benchmarks and prepareReservation, bumped before each use so
// every order number built from it is new for the whole run; the raw insert aborts on a number
// already stored.
int g_round = 0;

// Builds one reply in which each order is a positional array of 22 string fields followed by its
// lines array, so every value reaches the receiver as text.
QString pollReply(int round)
{
    QJsonArray data;
    for (int o = 0; o < kOrders; ++o) {
        QJsonArray lines;
        // Each line is eight strings; the codes run 00100 to 00109, padded to five digits, and are
        // the same in every order.
        for (int l = 0; l < kLines; ++l)
            lines.append(QJsonArray {QStringLiteral("%1").arg(100 + l, 5, 10, QLatin1Char('0')),
                                     "菜品", "12.5", "热菜", "2", "1", "份", "少辣"});
        // The order number is the round followed by the order index padded to four digits, e.g.
        // round 3 and order 7 give "30007"; since the last four characters are always the index,
        // numbers from different rounds cannot collide.
        data.append(QJsonArray {QStringLiteral("%1%2").arg(round).arg(o, 4, 10, QLatin1Char('0')),
                                "1",
                                "张三",
                                "13800000000",
                                "2026-12-14 12:00:00",
                                "2026-12-14 12:30:00",
                                "备注",
                                "8842",
                                "长江路1号",
                                "快点",
                                "250",
                                "5",
                                "0",
                                "发票",
                                "微信支付",
                                "1",
                                "2026-12-14 12:01:00",
                                "0",
                                "2",
                                "3",
                                "u1",
                                "n",
                                lines});
    }
    const QJsonObject reply {{"result", "0"}, {"message", "查询成功"}, {"data", data}};
    // Compact JSON keeps the string the receiver parses as short as the data allows.
    return QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact));
}

std::unique_ptr<SaleHistory> g_history;

// Times OrderIntake::store on a fresh reply per iteration; the JSON is built with the timer
// paused, so only parsing and storing are measured.
void storePollReply(benchmark::State &state)
{
    Database db = Database::main();
    for (auto _ : state) {
        state.PauseTiming();
        // A new round per iteration gives 200 order numbers never stored before, so a short count
        // means the receiver left orders out rather than hitting duplicates.
        const QString reply = pollReply(++g_round);
        state.ResumeTiming();
        const OrderIntake::Outcome out
            = OrderIntake::store(db, OrderIntake::Kind::Takeout, reply, QStringLiteral("WD0001"),
                                 QStringLiteral("2026-12-14 12:05:00"));
        if (out.stored != kOrders)
            state.SkipWithError("orders not stored");
    }
    // Items are orders, so the rate compares directly with rawPollReply's.
    state.SetItemsProcessed(state.iterations() * kOrders);
}

// The reply's statements as the receiver runs them on SQLite's C API, in one transaction: per
// order its row (a number stored before is left as it is) and one row per line.
void rawPollReply(benchmark::State &state)
{
    // One RawSqlite per benchmark run keeps its prepared statements across iterations.
    RawSqlite raw(Database::main());
    // With on conflict do nothing, a repeated number changes no row; the check below turns that
    // into an abort, so every timed insert really writes.
    const char *const recordSql
        = "insert into t_wm_order_records (orderNum,status,customerName,customerPhone,orderTime,"
          "deliveryTime,remark,captcha,deliveryAddress,requirements,totalPrice,freight,boxFee,"
          "invoice,extra1,extra2,extra3,extra4,extra5,extra6,payment,payOff,payTime,printFlag,"
          "orderType,peopleNum,orderSource,customerId,platformNote,receivedTime) values "
          "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?) on conflict do nothing";
    const char *const lineSql
        = "insert into t_wm_order_info (orderNum,materialCode,materialName,materialUnit,"
          "materialPrice,materialNum,materialCost,orderType,materialClass,remark) values "
          "(?,?,?,?,?,?,?,?,?,?)";
    for (auto _ : state) {
        // Shares the counter with storePollReply, so running both benchmarks in one process still
        // yields unused numbers.
        const int round = ++g_round;
        // The whole reply goes in one transaction, 200 record inserts and 2,000 line inserts per
        // commit.
        raw.begin();
        for (int o = 0; o < kOrders; ++o) {
            const QString number
                = QStringLiteral("%1%2").arg(round).arg(o, 4, 10, QLatin1Char('0'));
            // The 30 values follow the column list one for one; prices are bound as doubles and
            // peopleNum as an integer, where the reply carried only strings.
            const QVariantList record {number,
                                       "客户已确认",
                                       "张三",
                                       "13800000000",
                                       "2026-12-14 12:00:00",
                                       "2026-12-14 12:30:00",
                                       "备注",
                                       "8842",
                                       "长江路1号",
                                       "快点",
                                       250.0,
                                       5.0,
                                       0.0,
                                       "发票",
                                       "",
                                       "",
                                       "",
                                       "",
                                       "",
                                       "",
                                       "微信支付",
                                       "已支付",
                                       "2026-12-14 12:01:00",
                                       "0",
                                       "外卖",
                                       2,
                                       "微信",
                                       "u1",
                                       "n",
                                       "2026-12-14 12:05:00"};
            // Exactly one changed row proves the order was new; anything else would make later
            // timings measure skipped inserts, so the run stops.
            if (raw.exec(recordSql, record) != 1)
                std::abort();
            // Line results are not checked; each line's cost 25.0 is its price 12.5 times its
            // quantity 2.0.
            for (int l = 0; l < kLines; ++l)
                raw.exec(lineSql,
                         {number, QString::number(100 + l), "菜品", "份", 12.5, 2.0, 25.0, "0",
                          "热菜", "少辣"});
        }
        raw.commit();
    }
    // Counts orders, not rows, to match storePollReply.
    state.SetItemsProcessed(state.iterations() * kOrders);
}

// A reservation of kSeatedLines lines, prepaid, and desk 0001 free for it.
QString prepareReservation()
{
    // Runs untimed before each seating, restoring the desk and adding a fresh order so every
    // iteration seats from the same starting point.
    Database db = Database::main();
    const QString number = QStringLiteral("R%1").arg(++g_round);
    // Deleting and reinserting desk 0001 resets it to free with Conflict 0 and WaterNo 0, the
    // state both the till's seating and the raw update below require; a desk left occupied by the
    // previous round would be refused.
    db.exec(QStringLiteral("delete from zzgl where SerialNumber='0001'"));
    db.exec(QStringLiteral("insert into zzgl (SerialNumber,DeskName,Flag,Status,Conflict,WaterNo,"
                           "Extension) values ('0001','A1',0,'空闲',0,0,'')"));
    // Only the order and its lines share a transaction; the desk reset before it commits on its
    // own.
    DbTransaction tx(db);
    // totalPrice 375.0 is the 30 lines at 12.5 each.
    db.exec(QStringLiteral("insert into t_wm_order_records (orderNum,status,customerName,"
                           "customerPhone,orderTime,totalPrice,payment,payOff,orderType,"
                           "peopleNum) values (?,'客户已确认','王五','139',?,?,'微信支付','已支付',"
                           "'预订',4)"),
            {number, benchNow(), 375.0});
    // Dish codes run 1000 to 1029, one per line, each for one portion at 12.5.
    for (int l = 0; l < kSeatedLines; ++l)
        db.exec(QStringLiteral("insert into t_wm_order_info (orderNum,materialCode,materialName,"
                               "materialUnit,materialPrice,materialNum,materialCost,orderType,"
                               "remark) values (?,?,'菜品','份',12.5,1,12.5,'0','')"),
                {number, QString::number(1000 + l)});
    tx.commit();
    return number;
}

// Times OnlineOrderSeating::seat against the reservation just prepared; any refusal text marks the
// run as failed instead of timing a refused seating.
void seatReservation(benchmark::State &state)
{
    SeatingRequest request;
    request.kind = OnlineOrderKind::Reservation;
    request.table = QStringLiteral("0001");
    // The operator fields are fixed, so every iteration seats as the same person from machine 001.
    request.by = {QStringLiteral("0009"), QStringLiteral("张三"), QStringLiteral("001")};
    for (auto _ : state) {
        state.PauseTiming();
        request.orderNum = prepareReservation();
        state.ResumeTiming();
        const SeatingOutcome out
            = OnlineOrderSeating::seat(Database::main(), request, QDateTime::currentDateTime());
        if (!out.refusal.isEmpty())
            state.SkipWithError(out.refusal.toUtf8().constData());
    }
    // Items are seated lines, matching rawSeatReservation.
    state.SetItemsProcessed(state.iterations() * kSeatedLines);
}

// The seating's statements as the till runs them on SQLite's C API, in one transaction: the
// desk and the order read, the order's state moved, the desk read again, its next water number, the
// desk taken and its mark, the bill's serial, the order's lines read and per line the dish read,
// the line written and then its English name cleared and its order number set (as the till does),
// the payment, the log row, the lines and returns stamped for the kitchen and the state row for
// the cloud.
void rawSeatReservation(benchmark::State &state)
{
    // The raw side gets the same database and runs the same fixed desk, operator and machine as
    // seatReservation, so the two timings cover equal work.
    RawSqlite raw(Database::main());
    const QString desk = QStringLiteral("0001");
    const QString none;
    for (auto _ : state) {
        state.PauseTiming();
        const QString number = prepareReservation();
        state.ResumeTiming();
        const QString now = benchNow();
        raw.begin();
        // The Extension filter lets the desk through when Extension is empty or lists machine 001;
        // prepareReservation leaves it empty. The result must hold a row, since its first row is
        // read next.
        const auto table = raw.records("select DeskName,Status,OddNumbers,WaterNo,Conflict from "
                                       "zzgl where SerialNumber=? and (Extension is null or "
                                       "Extension='' or Extension like ?)",
                                       {desk, QStringLiteral("%001;%")});
        const QString deskName = table.at(0).at(0).toString();
        const auto order = raw.records("select * from t_wm_order_records where orderNum=? order "
                                       "by id",
                                       {number});
        const QString guest = QStringLiteral("王五 139");
        raw.exec("update t_wm_order_records set status=? where orderNum=? and status<>? and "
                 "status<>? and status<>? and status<>?",
                 {QStringLiteral("店内就餐中"), number, QStringLiteral("店内就餐中"),
                  QStringLiteral("店内已送餐"), QStringLiteral("店内拒单"),
                  QStringLiteral("交易完成")});
        // The till reads the desk a second time, so the raw side repeats the read, though its
        // result is unused.
        raw.records("select DeskName,Status,OddNumbers,WaterNo,Conflict from zzgl where "
                    "SerialNumber=? and (Extension is null or Extension='' or Extension like ?)",
                    {desk, QStringLiteral("%001;%")});
        // The next water number is one more than the highest found in the desk's checked-out sale
        // lines, the desk row and its watermark; e.g. a highest of 7 gives 8 and bill "00018".
        const int water = raw.scalar("select max(w) from (select max(WaterNo) as w from xsmx "
                                     "where SerialNumber=? and Checkout=1 union all select "
                                     "max(WaterNo) from zzgl where SerialNumber=? union all "
                                     "select max(WaterNo) from deskwatermark where "
                                     "SerialNumber=?) t",
                                     {desk, desk, desk})
                              .toInt()
            + 1;
        const QString bill = desk + QString::number(water);
        // Exactly one row must change: the desk must still be free and conflict-free, which
        // prepareReservation guarantees; otherwise the run aborts instead of timing a seating that
        // did not happen.
        if (raw.exec("update zzgl set Flag=?,Status=?,WaterNo=?,OddNumbers=?,StartTime=?,"
                     "GuestNumber=?,GuestInfo=? where SerialNumber=? and (Conflict is null or "
                     "Conflict=0 or Conflict=?) and Status=?",
                     {1, QStringLiteral("占用"), water, bill, now, 4, guest, desk, 1,
                      QStringLiteral("空闲")})
            != 1)
            std::abort();
        // The mark only ever rises; the insert runs only when no row was raised and the desk has
        // no mark row at all, so an existing higher mark is left alone.
        if (raw.exec("update deskwatermark set WaterNo=? where SerialNumber=? and WaterNo<?",
                     {water, desk, water})
                == 0
            && raw.scalar("select count(*) from deskwatermark where SerialNumber=?", {desk}).toInt()
                == 0)
            raw.exec("insert into deskwatermark (SerialNumber,WaterNo) values (?,?)",
                     {desk, water});
        // The serial is taken for the bill and the first ten characters of now, and is stored on
        // every line as bz9.
        const QString serial = RawTill::billSerial(raw, bill, now.left(10));
        const auto lines = raw.records("select materialCode,materialName,materialUnit,"
                                       "materialPrice,materialNum,remark from t_wm_order_info "
                                       "where orderNum=? order by id",
                                       {number});
        double count = 0;
        double total = 0;
        for (const QVariantList &l : lines) {
            const QString dish = l.at(0).toString();
            // The dish row is read per line as the till reads it, though its values are not used
            // here.
            raw.rows("select * from sp where ProductNo=?", {dish});
            const double price = l.at(3).toDouble();
            const double n = l.at(4).toDouble();
            // Each line is charged at full price, DiscountRate 100, so Money, PaidIn and bf3 all
            // come from the ordered price and quantity.
            raw.exec(RawTill::lineInsert,
                     RawTill::lineValues({{"OddNumbers", bill},
                                          {"WaterNo", water},
                                          {"StartTime", now},
                                          {"SerialNumber", desk},
                                          {"DeskName", deskName},
                                          {"ProductNo", dish},
                                          {"ProductName", l.at(1).toString()},
                                          {"Unit", l.at(2).toString()},
                                          {"Price", price},
                                          {"Number", n},
                                          {"Money", price * n},
                                          {"DiscountRate", 100},
                                          {"AfterDiscountPrice", price},
                                          {"PaidIn", price * n},
                                          {"ServiceMark", QStringLiteral("正常")},
                                          {"PriceMode", QStringLiteral("网络订单")},
                                          {"LargeClass", QStringLiteral("临时菜")},
                                          {"CashierNo", QStringLiteral("0009")},
                                          {"CashierName", QStringLiteral("张三")},
                                          {"MachineNo", QStringLiteral("001")},
                                          {"Flag", QStringLiteral("网上点菜")},
                                          {"GuestNumber", 4},
                                          {"GuestInfo", guest},
                                          {"OrderMachine", QStringLiteral("001前台")},
                                          {"OrderName", QStringLiteral("0009|张三")},
                                          {"OrderTimes", 1},
                                          {"OrderTime", now},
                                          {"bf3", price},
                                          {"bz9", serial}}));
            // The row id of the line just written, matched against zj by the two follow-up
            // updates, as the till issues them separately.
            const qint64 key = sqlite3_last_insert_rowid(raw.handle());
            raw.exec("update xsmx set ename=null where zj=?", {key});
            raw.exec("update xsmx set bz8=? where zj=?", {number, key});
            // Quantity and amount totals feed the payment and log rows; for 30 single-portion
            // lines at 12.5 they reach 30 and 375.
            count += n;
            total += price * n;
        }
        // Keeps the order read from being treated as dead work.
        benchmark::DoNotOptimize(order.size());
        // One payment row pays the full total by the reservation's method, marked as checked out.
        raw.exec("insert into fkd (DeskNo,OddNumbers,PaymentMethod,PaymentMoney,PaymentTime,Flag,"
                 "Checkout,Customer,MemberNo,MemberCardNo,MemberDiscount,MemberIntegral,StartTime,"
                 "CashierNo,CashierName,MachineNo,Remarks,BranchNo,BranchName,BranchPwd) values "
                 "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                 {desk,
                  bill,
                  QStringLiteral("微信支付"),
                  total,
                  now,
                  QStringLiteral("付款"),
                  1,
                  guest,
                  none,
                  none,
                  1,
                  0,
                  now,
                  QStringLiteral("0009"),
                  QStringLiteral("张三"),
                  QStringLiteral("001"),
                  none,
                  none,
                  none,
                  none});
        raw.exec("insert into zzczjl (Operation,OperationTime,OlddeskNo,OlddeskName,"
                 "OldOddNumbers,GuestNumber,Servicer,GuestInfo,NewdeskNo,NewdeskName,"
                 "NewOddNumbers,ProductNo,ProductName,Number,Money,MachineNo,Remarks) values "
                 "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                 {QStringLiteral("网络订单就餐"), now, desk, deskName, bill, 4, none, guest, none,
                  none, none, none, none, count, total, QStringLiteral("001"), none});
        // Stamps the bill's not-yet-ordered lines with suffix .001.1 and its returns with .001.2,
        // in this order, as the till stamps them for the kitchen.
        raw.exec("update xsmx set bs2=? where OddNumbers=? and IsOrder=0 and Flag like '%点菜%'",
                 {now + QStringLiteral(".001.1"), bill});
        raw.exec("update xsmx set bs2=? where OddNumbers=? and IsOrder=0 and Flag='退菜'",
                 {now + QStringLiteral(".001.2"), bill});
        raw.exec("insert into t_wm_order_update (OddNumbers,Status,Names,Transmission,UpdateTime,"
                 "Flag,UpdateType) values (?,?,?,?,?,?,?)",
                 {number, QStringLiteral("4"), QStringLiteral("张三"), 0, now, QStringLiteral("dd"),
                  QStringLiteral("0")});
        // A single commit covers every statement since begin, as the till's seating does.
        raw.commit();
    }
    state.SetItemsProcessed(state.iterations() * kSeatedLines);
}

} // namespace

// All four register in milliseconds so the store and seating pairs read side by side.
BENCHMARK(storePollReply)->Unit(benchmark::kMillisecond);
BENCHMARK(rawPollReply)->Unit(benchmark::kMillisecond);
BENCHMARK(seatReservation)->Unit(benchmark::kMillisecond);
BENCHMARK(rawSeatReservation)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Offscreen is chosen only when no platform is set, before the test application is created.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ensureTestApplication();
    // The sale history is created once, before any benchmark, and released after them.
    g_history = std::make_unique<SaleHistory>();
    // Machine 001 must match the Extension filter and the MachineNo values written above.
    GstrMachineNo = QStringLiteral("001");
    benchmark::RunSpecifiedBenchmarks();
    g_history.reset();
    benchmark::Shutdown();
    return 0;
}
