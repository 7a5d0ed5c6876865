// Whole-bill desk operations and the bill upload on a till with a long history (the 1,000,000
// settled sale lines of the shared generator), each beside its own statements run through
// SQLite's C API: changing a 50-line bill to a free desk, the local part of
// reopening a paid 50-line bill, and an upload cycle's selection and texts of five 50-line
// bills.
#include "rawtill.h"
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
#include <QSet>

#include <sqlite3.h>

#include <cstdio>
#include <string>

namespace {

constexpr int kLines = 50;
// The till number passed to DeskMove and ReverseCheckout.
constexpr int kThisTill = 1;
const QString kOpenDesk = QStringLiteral("0001");
const QString kFreeDesk = QStringLiteral("0002");
const QString kPaidDesk = QStringLiteral("0003");
// A bill number is the desk number followed by the water number: 0001 with 301 gives 0001301.
// rawChange builds the target's bill the same way.
const QString kOpenBill = QStringLiteral("0001301");
const QString kPaidBill = QStringLiteral("0003301");
// The lines cycle over these three dishes by i % 3. A 50-line bill therefore has 17 of 1001, 17 of
// 1002 and 16 of 1003.
const QStringList kProducts {QStringLiteral("1001"), QStringLiteral("1002"),
                             QStringLiteral("1003")};

// One insert per line. Each line is priced 20, and a discount rate of 90 takes 2 off, so 18 is
// paid. 50 lines pay 900, the amount addPayment gets in the settled set-ups.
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

// A settled (Checkout 1) cash payment of a bill, with member discount 1 and no points.
void addPayment(Database db, const QString &desk, const QString &bill, double amount,
                const QString &at)
{
    db.exec(QStringLiteral("insert into fkd (DeskNo, OddNumbers, PaymentMethod, PaymentMoney, "
                           "PaymentTime, Flag, Checkout, MemberDiscount, MemberIntegral) "
                           "values (?, ?, ?, ?, ?, ?, 1, 1, 0)"),
            {desk, bill, QStringLiteral("现金"), amount, at, QStringLiteral("付款")});
}

// Three dishes with a large stock, so giving back or taking off quantities never runs short. The
// two globals are set once before any run.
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
    // Clears the open lines that an earlier iteration moved to either desk, so every run starts
    // from the same 50 lines on desk 0001.
    db.exec(QStringLiteral("delete from xsmx where SerialNumber in (?, ?) and Checkout=0"),
            {kOpenDesk, kFreeDesk});
    // The change log and dyrw are emptied too, so the rows earlier iterations wrote there don't
    // pile up across runs.
    db.exec(QStringLiteral("delete from zzczjl"));
    db.exec(QStringLiteral("delete from dyrw"));
    occupyDesk(kOpenDesk, kOpenBill, 301);
    db.exec(QStringLiteral("delete from zzgl where SerialNumber=?"), {kFreeDesk});
    // Desk 0002 goes back to free, with water number 300 and Conflict 0, so the next claim on it
    // succeeds.
    db.exec(QStringLiteral("insert into zzgl (SerialNumber, DeskName, Flag, Status, OddNumbers, "
                           "GuestNumber, StartTime, WaterNo, Conflict) values "
                           "(?, ?, 0, ?, '', 0, '', 300, 0)"),
            {kFreeDesk, QStringLiteral("桌") + kFreeDesk, QStringLiteral("空闲")});
    addLines(db, kOpenDesk, kOpenBill, 301, 0, QString(""));
    tx.commit();
}

// The desk's row as the till loads it: DeskRoom::reload fills the record keyed by its serial
// number.
TLstvData deskRecord(const QString &serial)
{
    TLstvData d;
    d.strSerialNumber = serial;
    DeskRoom(Database::main()).reload(&d);
    return d;
}

/** The desk claimed for this till before an operation's transaction, as the till claims it. */
void rawClaim(RawSqlite &raw, const QString &desk)
{
    // The current Conflict is read first. Only the conditional update below decides whether the
    // claim succeeds.
    raw.scalar("select Conflict from zzgl where SerialNumber=?", {desk});
    // The claim succeeds only if the desk is unclaimed (0 or NULL) or already claimed with this
    // till's value 1. Any count other than one row stops the benchmark.
    if (raw.exec("update zzgl set Conflict=? where SerialNumber=? and (Conflict=0 or Conflict is "
                 "null or Conflict=?)",
                 {1, desk, 1})
        != 1)
        std::abort();
}

/** In the operation's transaction: the claimed desk's row held, and the claim given back with
 *  the commit. */
void rawHold(RawSqlite &raw, const QString &desk)
{
    // Sets Conflict back to 0 only on a row this till claimed with 1. It is inside the
    // transaction, so the release takes effect together with the operation's writes.
    if (raw.exec("update zzgl set Conflict=0 where SerialNumber=? and Conflict=?", {desk, 1}) != 1)
        std::abort();
}

// A change as the till makes it on SQLite's C API: both desks claimed; in one transaction both
// held and read, the bill's sums, the target's next water number and its mark, both desk rows
// written, the lines moved under the new bill, the log row and the desk's slip printers (a slip
// each); both claims given back with the commit.
void rawChange(benchmark::State &state)
{
    RawSqlite raw(Database::main());
    const QString none;
    for (auto _ : state) {
        // Rebuilding both desks stays outside the timing; the claims below are timed.
        state.PauseTiming();
        openBillOnFirstDesk();
        state.ResumeTiming();
        const QString time = benchNow();
        // The claims are made before begin, each on its own, as the till claims desks outside the
        // operation's transaction.
        rawClaim(raw, kOpenDesk);
        rawClaim(raw, kFreeDesk);
        raw.begin();
        for (const QString &desk : {kOpenDesk, kFreeDesk})
            rawHold(raw, desk);
        // Both desk rows are read and discarded, as the till reads them.
        raw.rows("select * from zzgl where SerialNumber=? order by zj", {kOpenDesk});
        raw.rows("select * from zzgl where SerialNumber=? order by zj", {kFreeDesk});
        // Read before the lines move: 50 in quantity and 900 paid. The log row records these sums.
        const auto sums = raw.records("select sum(Number), sum(PaidIn) from xsmx where "
                                      "SerialNumber=? and OddNumbers=? and Checkout=0",
                                      {kOpenDesk, kOpenBill});
        // One past the largest of the target's settled water number, its desk row's and its
        // mark's. For example, 250, 300 and 305 give 306.
        const int water = raw.scalar("select max(w) from (select max(WaterNo) as w from xsmx "
                                     "where SerialNumber=? and Checkout=1 union all select "
                                     "max(WaterNo) from zzgl where SerialNumber=? union all "
                                     "select max(WaterNo) from deskwatermark where "
                                     "SerialNumber=?) t",
                                     {kFreeDesk, kFreeDesk, kFreeDesk})
                              .toInt()
            + 1;
        // Raises the mark only when it is lower, and inserts one only when none exists. A mark
        // already at or above the new number counts as present and is left as it is.
        if (raw.exec("update deskwatermark set WaterNo=? where SerialNumber=? and WaterNo<?",
                     {water, kFreeDesk, water})
                == 0
            && raw.scalar("select count(*) from deskwatermark where SerialNumber=?", {kFreeDesk})
                    .toInt()
                == 0)
            raw.exec("insert into deskwatermark (SerialNumber,WaterNo) values (?,?)",
                     {kFreeDesk, water});
        // For example, desk 0002 with water number 301 gives 0002301.
        const QString bill = kFreeDesk + QString::number(water);
        // One statement for both desks; the bound values follow the order of the SET list and then
        // the desk.
        const char *const deskRow
            = "update zzgl set Flag=?, Status=?, GuestNumber=?, WaterNo=?, OddNumbers=?, "
              "ServicerNo=?, ServicerName=?, GuestInfo=?, StartTime=?, ScheduledTime=?, "
              "RetentionTime=?, MemberNo=?, CurDiscounted=?, CurDiscountYHed=? where "
              "SerialNumber=?";
        // The target becomes occupied, with 2 guests, the new number and bill, and the operation's
        // time.
        raw.exec(deskRow,
                 {1, QStringLiteral("占用"), 2, water, bill, none, none, none, time, none, none,
                  none, 0, 0, kFreeDesk});
        // The source is written back to free: water number 300, bill 0001300, no guests,
        // CurDiscounted 1.
        raw.exec(deskRow,
                 {0, QStringLiteral("空闲"), 0, 300, QStringLiteral("0001300"), none, none, none,
                  none, none, none, none, 1, 0, kOpenDesk});
        // Only the source bill's open lines move; they take the target's water number, bill, desk
        // and desk name.
        raw.exec("update xsmx set WaterNo=?, OddNumbers=?, SerialNumber=?, DeskName=? where "
                 "OddNumbers=? and SerialNumber=? and Checkout=0",
                 {water, bill, kFreeDesk, QStringLiteral("桌") + kFreeDesk, kOpenBill, kOpenDesk});
        // The log row carries the quantity and paid sums read before the move.
        raw.exec("insert into zzczjl (Operation,OperationTime,OlddeskNo,OlddeskName,"
                 "OldOddNumbers,GuestNumber,Servicer,GuestInfo,NewdeskNo,NewdeskName,"
                 "NewOddNumbers,ProductNo,ProductName,Number,Money,MachineNo,Remarks) values "
                 "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                 {QStringLiteral("换台"), time, kOpenDesk, QStringLiteral("桌") + kOpenDesk,
                  kOpenBill, 2, QStringLiteral("|"), none, kFreeDesk,
                  QStringLiteral("桌") + kFreeDesk, bill, none, none, sums.at(0).at(0),
                  sums.at(0).at(1), QStringLiteral("001"), none});
        // Read right after the log insert: any later insert on this handle would change the rowid.
        // The slips are keyed by it.
        const qint64 key = sqlite3_last_insert_rowid(raw.handle());
        RawTill::queueTransferSlips(raw, kOpenDesk, QStringLiteral("换并台"),
                                    QStringLiteral("bhtbtd"), key, time, bill,
                                    QStringLiteral("001"));
        raw.commit();
    }
}

void change50(benchmark::State &state)
{
    Database db = Database::main();
    for (auto _ : state) {
        state.PauseTiming();
        openBillOnFirstDesk();
        // Both desk records load before the timing resumes, so only DeskMove::run is measured.
        TLstvData source = deskRecord(kOpenDesk);
        TLstvData target = deskRecord(kFreeDesk);
        state.ResumeTiming();
        // An empty text means the change went through. Any refusal ends the benchmark with that
        // text.
        const QString refusal = DeskMove(db, kThisTill).run(DeskMoveMode::Change, source, target);
        if (!refusal.isEmpty())
            state.SkipWithError(refusal.toStdString().c_str());
    }
}

// Desk 0003 paid with its 50 settled lines and one payment; written raw.
void settleBillOnThirdDesk()
{
    Database db = Database::main();
    DbTransaction tx(db);
    // Removes the last iteration's lines, payments, reversal log and withdrawal queue. The
    // reversal reopened those lines and dropped the payment, so the bill is built fresh each time.
    db.exec(QStringLiteral("delete from xsmx where OddNumbers=?"), {kPaidBill});
    db.exec(QStringLiteral("delete from fkd where OddNumbers=?"), {kPaidBill});
    db.exec(QStringLiteral("delete from qxfjzjl"));
    db.exec(QStringLiteral("delete from withdrawalqueue"));
    occupyDesk(kPaidDesk, kPaidBill, 301);
    // After occupyDesk, the desk is set to the settled state with Flag 4.
    db.exec(QStringLiteral("update zzgl set Flag=4, Status=? where SerialNumber=?"),
            {QStringLiteral("结账"), kPaidDesk});
    // Settled lines with the current time as checkout time; their PaidIn totals 900.
    addLines(db, kPaidDesk, kPaidBill, 301, 1, benchNow());
    // One payment of 900, the same as the lines' PaidIn sum.
    addPayment(db, kPaidDesk, kPaidBill, 900, benchNow());
    tx.commit();
}

// A reversal as the till makes it on SQLite's C API: the desk claimed; in one transaction held
// and read, the bill's totals and its guests, the stock given back per dish in one statement,
// the desk reopened, the payments' keys noted and the payments dropped, the lines' keys noted
// and the lines reopened, gifts at no charge, the log row, the card charges and member records
// to give back (none here) and the two withdrawals queued; the claim given back with the commit.
void rawReversal(benchmark::State &state)
{
    RawSqlite raw(Database::main());
    const QString none;
    for (auto _ : state) {
        state.PauseTiming();
        settleBillOnThirdDesk();
        state.ResumeTiming();
        const QString time = benchNow();
        // Desk and bill, bound as the first two parameters of most statements below.
        const QVariantList bill {kPaidDesk, kPaidBill};
        rawClaim(raw, kPaidDesk);
        raw.begin();
        rawHold(raw, kPaidDesk);
        raw.rows("select * from zzgl where SerialNumber=? order by zj", {kPaidDesk});
        // The desk's last settled bill: the highest water number, then the highest key. The result
        // is discarded.
        raw.scalar("select OddNumbers from xsmx where Checkout=1 and SerialNumber=? order by "
                   "WaterNo desc, zj desc limit 1",
                   {kPaidDesk});
        // Read before the lines reopen, so the log row gets 50 in quantity and the settled 900
        // paid.
        const auto sums = raw.records("select sum(Number), sum(PaidIn) from xsmx where "
                                      "SerialNumber=? and OddNumbers=? and Checkout=1",
                                      bill);
        raw.rows("select max(MemberNo), max(StartTime), max(GuestNumber), max(ServicerNo), "
                 "max(ServicerName) from xsmx where Checkout=1 and SerialNumber=? and "
                 "OddNumbers=?",
                 bill);
        // Gives each dish's sold quantity back in one statement. With the set-up's lines, 1001 and
        // 1002 get 17 back each and 1003 gets 16.
        raw.exec("update sp set Stock=coalesce(Stock,0)+sold.n from (select ProductNo, "
                 "sum(Number) as n from xsmx where SerialNumber=? and OddNumbers=? and "
                 "Checkout=1 group by ProductNo having sum(Number)<>0) sold where "
                 "sp.ProductNo=sold.ProductNo",
                 bill);
        // The desk reopens as occupied and keeps the same bill number, with no server and no
        // guests.
        raw.exec("update zzgl set OddNumbers=?, Flag=?, Status=?, StartTime=?, ServicerNo=?, "
                 "ServicerName=?, GuestNumber=?, CurDiscounted=1, CurDiscountYHed=0 where "
                 "SerialNumber=?",
                 {kPaidBill, 1, QStringLiteral("占用"), time, none, none, 0, kPaidDesk});
        // Collects column 0 of every row as a comma-separated key list, for example "12,13,14".
        // Empty when no row matches.
        const auto keysOf = [&raw](const char *sql, const QVariantList &values) {
            QStringList keys;
            raw.select(sql, values, [&keys](sqlite3_stmt *q) {
                keys << QString::number(sqlite3_column_int64(q, 0));
            });
            return keys.join(QLatin1Char(','));
        };
        // The payments' keys must be read before the delete below removes those rows.
        const QString payments = keysOf("select zj from fkd where DeskNo=? and OddNumbers=? and "
                                        "Checkout=1 order by zj",
                                        bill);
        raw.exec("delete from fkd where DeskNo=? and OddNumbers=? and Checkout=1", bill);
        // Keys of all the bill's lines, settled or open, taken before they reopen.
        const QString lines
            = keysOf("select zj from xsmx where SerialNumber=? and OddNumbers=? order by zj", bill);
        // Reopening undoes the discount: PaidIn goes back to Money, so each line pays 20 instead
        // of 18.
        raw.exec("update xsmx set ReturnPut='0', Checkout=0, CheckoutTime='', DiscountRate=100, "
                 "DiscountMoney=0, DiscountYHMoney=0, AfterDiscountPrice=Price, PaidIn=Money, "
                 "MethodPayment='' where SerialNumber=? and OddNumbers=? and Checkout=1",
                 bill);
        // Runs after the reopening, which set PaidIn to Money on every line; lines with the gift
        // flag go back to 0.
        raw.exec("update xsmx set PaidIn=0 where SerialNumber=? and OddNumbers=? and Flag=?",
                 bill + QVariantList {QStringLiteral("赠送")});
        raw.exec("insert into qxfjzjl (OperationTime,Operation,DeskNo,DeskName,OddNumbers,Number,"
                 "Money,CashierNo,CashierName,ManagerNo,ManagerName,Remarks) values "
                 "(?,?,?,?,?,?,?,?,?,?,?,?)",
                 {time, QStringLiteral("整桌反结账"), kPaidDesk, QStringLiteral("桌") + kPaidDesk,
                  kPaidBill, sums.at(0).at(0), sums.at(0).at(1), QStringLiteral("0001"),
                  QStringLiteral("张三"), QStringLiteral("wang"), QStringLiteral("王经理"), none});
        // Member charges still to be given back; the set-up writes none, so the read is empty.
        raw.rows("select zj, PaymentZj, OddNumbers, MemberNo, MemberCardNo, PaymentMethod, "
                 "Operate, PaymentMoney, MemberIntegral, SentMoney, SentIntegral, State, Settled, "
                 "BeforeMoney, BeforeCredits, AfterMoney, AfterCredits, CheckBalance, VipName, "
                 "TypeName, MachineNo, Operator, CreateTime, BookTime, SettleTime, ReverseTime, "
                 "Message, CallTime, UnknownSince, GiveBack from hyjz where OddNumbers=? and "
                 "State=? and Settled=1 and coalesce(GiveBack,0)=0 order by zj",
                 {kPaidBill, 1});
        const QVariantList memberOperations {kPaidBill, QStringLiteral("积分抵现"),
                                             QStringLiteral("消费")};
        raw.rows("select CardNo, SerialNumber, VipName, Operate, TypeName, AmountConsumpt, "
                 "Integral, BeforeMoney, AfterMoney, PaymentMethod from czjl where OddNumbers=? "
                 "and (Operate=? or Operate=?) order by zj",
                 memberOperations);
        // Member records of the bill are read first, then deleted with the same two operations.
        raw.exec("delete from czjl where OddNumbers=? and (Operate=? or Operate=?)",
                 memberOperations);
        // Two withdrawals, one with the lines' keys and one with the payments' keys, each queued
        // with no tries yet.
        for (const auto &[operation, keys] :
             {std::pair {QStringLiteral("storeDetailDataDelete"), lines},
              std::pair {QStringLiteral("storePayDataDelete"), payments}})
            raw.exec("insert into withdrawalqueue (OddNumbers,Operation,Keys,QueuedTime,Tries,"
                     "LastTry,Message) values (?,?,?,?,?,?,?)",
                     {kPaidBill, operation, keys, time, 0, none, none});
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
        // The last settled bill is read before the timing, so only ReverseCheckout::run is
        // measured.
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
        // Zero-padded to two digits: i = 1 gives desk 0101 and bill 0101901.
        const QString desk = QStringLiteral("01%1").arg(i, 2, 10, QLatin1Char('0'));
        const QString bill = desk + QStringLiteral("901");
        // Times from 9 to 5 seconds ago (i − 10 for i = 1 to 5), all of today.
        const QString at = QDateTime::currentDateTime().addSecs(i - 10).toString(
            QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        addLines(db, desk, bill, 901, 1, at);
        addPayment(db, desk, bill, 900, at);
    }
    // Marks the five bills' lines and payments with 'bench'. '_' matches one character, so
    // '01__901' takes the bills 0101901 to 0105901. The upload texts select by this mark.
    db.exec(QStringLiteral("update xsmx set ReturnPut='bench' where Checkout=1 and "
                           "OddNumbers like '01__901'"));
    db.exec(QStringLiteral("update fkd set ReturnPut='bench' where Checkout=1 and "
                           "OddNumbers like '01__901'"));
    tx.commit();
}

// How the upload writes a column into its text: t as stored (NULL as ""), i an integer, n the
// shortest decimal, m an amount without trailing zeros, and the account's values in between
// (s store code, b branch name, p branch password, e enterprise number, u "not uploaded").
constexpr const char *kLineForms
    = "ititttttttmnmtnmmmmttttttttttttmtttntttmiitittittittttnmmsbputett";
// One letter per sent value, in the column order of kRawPayments. s, b, p and e read no column. u
// takes up the ReturnPut column but writes 0.
constexpr const char *kPaymentForms = "itttmttitttnntttttsbpue";

// One bill text of the upload as the cloud takes it, written straight from the engine's values:
// each value in quotes (a quote or backslash escaped), a row in brackets.
class RawUploadText
{
public:
    // The account's texts are turned into UTF-8 once, so each row only copies bytes.
    explicit RawUploadText(const UploadAccount &account)
        : m_store(account.cloud.storeCode.toUtf8())
        , m_branch(account.branchName.toUtf8())
        , m_password(account.branchPwd.toUtf8())
        , m_enterprise(account.cloud.enterpriseNo.toUtf8())
    { }

    // Starts the text anew, so one writer can be reused every iteration.
    void begin() { m_text = "{message:查询成功,result:0,data:["; }
    void row(sqlite3_stmt *st, const char *forms)
    {
        // begin leaves '[' as the last character, so the first row gets no comma and each later
        // row does.
        if (m_text.back() != '[')
            m_text += ',';
        m_text += '[';
        int column = 0;
        // Every value is in single quotes and separated by a comma. Account letters write their
        // text without reading a column. u skips its column and writes 0. All other letters read
        // the next column.
        for (const char *f = forms; *f; ++f) {
            if (f != forms)
                m_text += ',';
            m_text += '\'';
            switch (*f) {
            case 's':
                quoted(m_store.constData(), m_store.size());
                break;
            case 'b':
                quoted(m_branch.constData(), m_branch.size());
                break;
            case 'p':
                quoted(m_password.constData(), m_password.size());
                break;
            case 'e':
                quoted(m_enterprise.constData(), m_enterprise.size());
                break;
            case 'u':
                ++column;
                m_text += '0';
                break;
            default:
                value(st, column++, *f);
            }
            m_text += '\'';
        }
        m_text += ']';
    }
    // Closes the text and returns it. Each call appends the closing again, so the next text must
    // start with begin.
    const std::string &end()
    {
        m_text += "]}";
        return m_text;
    }

private:
    void quoted(const char *text, qsizetype size)
    {
        // A quote or backslash gets a backslash in front: a'b becomes a\'b.
        for (qsizetype i = 0; i < size; ++i) {
            if (text[i] == '\'' || text[i] == '\\')
                m_text += '\\';
            m_text += text[i];
        }
    }
    void value(sqlite3_stmt *st, int column, char form)
    {
        char number[64];
        // The NULL check matters only for 'i'. For 't', a NULL value gives no text and no bytes,
        // so it writes "".
        const bool null = sqlite3_column_type(st, column) == SQLITE_NULL;
        switch (form) {
        case 't':
            // The text is fetched before its byte count, so the count is that of the UTF-8 text
            // just returned.
            quoted(reinterpret_cast<const char *>(sqlite3_column_text(st, column)),
                   sqlite3_column_bytes(st, column));
            return;
        case 'i':
            // Rounded to the nearest integer, with NULL as 0: 2.5 gives 3.
            m_text += std::to_string(null ? 0 : qRound64(sqlite3_column_double(st, column)));
            return;
        case 'n':
            // Up to 15 significant digits with no trailing zeros: 18.0 prints 18 and 0.1 prints
            // 0.1. Adding 0.0 turns −0.0 into 0, which prints as 0.
            std::snprintf(number, sizeof number, "%.15g", sqlite3_column_double(st, column) + 0.0);
            m_text += number;
            return;
        default: {
            // Four decimals, then trailing zeros and a bare dot are cut: 18.5000 becomes 18.5,
            // 900.0000 becomes 900, and −0.0000 becomes −0, which is written as 0.
            std::snprintf(number, sizeof number, "%.4f", sqlite3_column_double(st, column));
            std::string amount(number);
            while (amount.back() == '0')
                amount.pop_back();
            if (amount.back() == '.')
                amount.pop_back();
            m_text += amount == "-0" ? "0" : amount;
        }
        }
    }

    QByteArray m_store;
    QByteArray m_branch;
    QByteArray m_password;
    QByteArray m_enterprise;
    // The text built from begin to end.
    std::string m_text;
};

// The columns must follow kLineForms letter by letter. Only rows marked with the bound value are
// taken, in key order.
constexpr const char *kRawLines
    = "select zj,OddNumbers,WaterNo,StartTime,CheckoutTime,SerialNumber,BarCode,ProductName,ename,"
      "Unit,Price,Number,Money,Flavor,DiscountRate,DiscountMoney,DiscountYHMoney,"
      "AfterDiscountPrice,PaidIn,ServiceMark,PriceMode,IsDiscount,LargeClass,InClass,SmallClass,"
      "MemberNo,MemberCardCode,CashierNo,CashierName,ServicerNo,ServicerName,CostPrice,MachineNo,"
      "Flag,RetreatReason,GuestNumber,GuestInfo,MethodPayment,IsCommission,CommissionMoney,"
      "IntegralMulti,Checkout,KitchenPrinting,KitchenPrintingTimes,OrderMachine,OrderName,IsOrder,"
      "Remarks,OrderRemarks,OrderTimes,OrderTime,bs1,bs2,bs3,bf1,bf2,bf3,ReturnPut,"
      "MaterialCalculation,DeskName,ProductNo from xsmx where ReturnPut=? order by zj";
constexpr const char *kRawPayments
    = "select zj,DeskNo,OddNumbers,PaymentMethod,PaymentMoney,PaymentTime,Flag,Checkout,Customer,"
      "MemberNo,MemberCardNo,MemberDiscount,MemberIntegral,StartTime,CashierNo,CashierName,"
      "MachineNo,Remarks,ReturnPut from fkd where ReturnPut=? order by zj";

// The upload's selection and texts on SQLite's C API: its four selection statements, then the
// five bills' lines and payments with the columns it sends, written into the two texts.
void rawUploadSelection(benchmark::State &state)
{
    RawSqlite raw(Database::main());
    std::vector<std::pair<QByteArray, QVariantList>> selection;
    // The till's selection statements for this cycle, turned into UTF-8 once, outside the timing.
    for (const BillUpload::Statement &s :
         BillUpload::selectionStatements(QDateTime::currentDateTime(), BillUpload::billsPerCycle))
        selection.emplace_back(s.sql.toUtf8(), s.values);
    const QVariantList marked {QStringLiteral("bench")};
    RawUploadText lines(UploadAccount::fromGlobals());
    RawUploadText payments(UploadAccount::fromGlobals());
    {
        // The raw texts are only a measure when they are the till's.
        TTransferInfoService client;
        // The till's texts are built once from the same marked rows and compared with the raw
        // texts before any timing.
        const BillUpload::Texts till
            = BillUpload(Database::main(), client, UploadAccount::fromGlobals())
                  .texts(QStringLiteral("bench"));
        lines.begin();
        raw.select(kRawLines, marked, [&](sqlite3_stmt *st) { lines.row(st, kLineForms); });
        payments.begin();
        raw.select(kRawPayments, marked,
                   [&](sqlite3_stmt *st) { payments.row(st, kPaymentForms); });
        // On a mismatch, the first 600 characters of each lines text are printed and the benchmark
        // stops before its first iteration.
        if (QString::fromStdString(lines.end()) != till.lines
            || QString::fromStdString(payments.end()) != till.payments) {
            std::printf("till:\n%s\nraw:\n%s\n", qPrintable(till.lines.left(600)),
                        lines.end().substr(0, 600).c_str());
            state.SkipWithError("the raw texts are not the till's");
            return;
        }
    }
    for (auto _ : state) {
        QSet<QByteArray> bills;
        // Bill numbers from column 0 of every selection statement. The set counts a bill that
        // several statements return only once.
        for (const auto &[sql, values] : selection) {
            for (const auto &row : raw.rows(sql.constData(), values))
                bills.insert(row.at(0));
        }
        int rows = 0;
        lines.begin();
        raw.select(kRawLines, marked, [&](sqlite3_stmt *st) {
            lines.row(st, kLineForms);
            ++rows;
        });
        payments.begin();
        raw.select(kRawPayments, marked, [&](sqlite3_stmt *st) {
            payments.row(st, kPaymentForms);
            ++rows;
        });
        benchmark::DoNotOptimize(lines.end().size() + payments.end().size());
        // Five bills, and 5 × 50 lines plus 5 payments = 255 rows.
        if (bills.size() != 5 || rows != 5 * kLines + 5)
            state.SkipWithError("the five bills were not read");
    }
}

void uploadSelectionAndTexts(benchmark::State &state)
{
    Database db = Database::main();
    TTransferInfoService client;
    // One upload object serves every iteration; each pass makes the bill selection and then the
    // texts of the marked rows.
    BillUpload upload(db, client, UploadAccount::fromGlobals());
    for (auto _ : state) {
        const QStringList bills = upload.billsToSend(QDateTime::currentDateTime());
        const BillUpload::Texts texts = upload.texts(QStringLiteral("bench"));
        // 250 line keys: the five bills of 50 lines each.
        if (bills.size() != 5 || texts.lineKeys.size() != 5 * kLines)
            state.SkipWithError("the five bills were not read");
        benchmark::DoNotOptimize(texts.lines.size());
    }
}

} // namespace

// Each change and reversal rebuilds its desks inside every iteration, so the order of these runs
// doesn't change their starting state.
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
        prepareDesks();
        // The five upload bills are written once, before any run, for both upload benchmarks.
        settleBillsToUpload();
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    return 0;
}
