// The commands of the ordering terminals on both engines: login, the login guard, opening,
// ordering with flavours, promotions, set meals and sold-out dishes, returns, desk locks and
// what a refusal leaves behind.
#include "terminaltest.h"

#include <tests/support/helddesklock.h>
#include <tests/support/lockwaits.h>
#include <tests/support/meanwhile.h>
#include <tests/support/sqltracecapture.h>

#include <frontdesk/tables/deskmove.h>

#include <platform/db/dbtransaction.h>
#include <platform/money/money.h>

#include <QDeadlineTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using namespace MoneyLiterals;

// Adds money reading to the terminal fixture; every test here is run on each engine.
class TerminalInterpreterTest : public TerminalTest
{
protected:
    Money money(const QString &sql, const QVariantList &values = {})
    {
        // Converts one value read by the fixture, so amounts compare as Money such as 58_yuan
        // rather than as floating values.
        return Money::fromVariant(value(sql, values));
    }
};

// One named refusal case: the request lines and the exact reply expected; the name tags failure
// messages.
struct RequestCase
{
    const char *name;
    QStringList request;
    QStringList reply;
};

// ---------------------------------------------------------------------------------------------
// Login and the login guard

TEST_P(TerminalInterpreterTest, login_checks_terminal_job_number_and_password)
{
    // The first case sends job number 5, and servicers[0] shows the servicer stored as 0005 logged
    // in.
    const QStringList cases[][2] = {
        {{head("DL", "002"), at({{12, "5"}, {17, "123"}})}, {"1 服务员登陆成功"}},
        // The stored digest in upper case matches as well.
        {{head("DL", "002"), at({{12, "0006"}, {17, "456"}})}, {"1 服务员登陆成功"}},
        {{head("DL", "002"), at({{12, "0005"}, {17, "124"}})}, {"密码错误 登陆失败"}},
        {{head("DL", "002"), at({{12, "0077"}, {17, "123"}})}, {"工号不存在 登陆失败"}},
        {{head("DL", "009"), at({{12, "0005"}, {17, "123"}})}, {"无此点菜机 登陆失败"}},
    };
    // The pda row after each case: a successful login stores the servicer, and "|" means a refused
    // login left both columns empty.
    const QStringList servicers[] = {{"0005|小张"}, {"0006|小李"}, {"|"}, {"|"}, {"|"}};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // Clears terminal 002's servicer before each case, so every case starts logged out and a
        // refusal is seen writing nothing.
        db().exec("update pda set ServicerNo='', ServicerName='' where OrderMachineNo='002'");
        // reply gives only the answer lines of the interpreter.
        EXPECT_EQ(reply(cases[i][0]), cases[i][1]);
        EXPECT_EQ(rows("select ServicerNo, ServicerName from pda where OrderMachineNo='002'"),
                  servicers[i]);
    }
}

TEST_P(TerminalInterpreterTest, commands_need_a_servicer_logged_in_and_known)
{
    // state() captures the till data the commands could change, so any write would show as a
    // difference.
    const QString before = state();
    const std::pair<const char *, const char *> commands[]
        = {{"KT", "开台失败"},      {"DC", "点菜失败"}, {"TC", "退菜失败"},
           {"HT", "换台失败"},      {"CT", "撤台失败"}, {"KXHZ", "空闲餐台查询失败"},
           {"ZDCX", "账单查询失败"}};
    // None of these three terminals has a servicer to act for, so every command is refused the
    // same way.
    for (const char *terminal : {"002", "004", "099"}) {
        for (const auto &[code, failure] : commands) {
            SCOPED_TRACE(std::string(terminal) + " " + code);
            const QStringList request {head(code, terminal), at({{1, "0004"}, {6, "2"}}),
                                       dish("00001", "1")};
            // The two lines about logging in come first, then the failure line of that command.
            EXPECT_EQ(reply(request),
                      (QStringList {"点菜机未登陆", "请先登陆后重新发送", failure}));
        }
    }
    // An order reads its servicer with its desk: the login comes first also for a desk that is
    // not there and for an order without dishes.
    const QStringList orders[] = {{head("DC", "002"), at({{1, "0999"}}), dish("00001", "1")},
                                  {head("DC", "002"), at({{1, "0004"}})}};
    // An unknown desk and an order without dishes are still refused for the login first, not for
    // the desk or the empty order.
    for (const QStringList &request : orders)
        EXPECT_EQ(reply(request), (QStringList {"点菜机未登陆", "请先登陆后重新发送", "点菜失败"}))
            << request.join('|').toStdString();
    EXPECT_EQ(state(), before);
}

TEST_P(TerminalInterpreterTest, unknown_and_lower_case_codes_are_echoed_only)
{
    // A lower-case code, an unknown one, an empty one and a number are all ignored.
    for (const char *code : {"kt", "XX", "", "2024"}) {
        const TerminalOutcome outcome = ask({head(code), at({{1, "0002"}})});
        // ask also returns the status texts and the changed desks, and both stay empty here.
        EXPECT_TRUE(outcome.reply.isEmpty()) << code;
        EXPECT_TRUE(outcome.statusTexts.isEmpty()) << code;
    }
}

// ---------------------------------------------------------------------------------------------
// Opening

TEST_P(TerminalInterpreterTest, open_table_takes_next_water_number_and_logs_the_terminal)
{
    // Desk "2" is read as 0002 and servicer "12" as 0012, as the rows below show.
    const TerminalOutcome outcome = ask({head("KT"), at({{1, "2"}, {9, "12"}})});
    // The reply names the desk's state before and after.
    EXPECT_EQ(outcome.reply, (QStringList {"0002号台原状态:空闲", "现在状态:占用", "开台成功"}));
    EXPECT_EQ(outcome.statusTexts, (QStringList {"收到-开台", "收到消息:0002开台"}));
    // Only the opened desk is reported changed.
    EXPECT_EQ(outcome.changedDesks, QStringList {"0002"});
    // The bill number is the desk number with the water number appended: 0002 and water number 8
    // give 00028; with no guest count sent the desk gets 1 guest.
    EXPECT_EQ(rows("select Flag, Status, OddNumbers, WaterNo, GuestNumber, ServicerNo, "
                   "ServicerName, Conflict from zzgl where SerialNumber='0002'"),
              QStringList {"1|占用|00028|8|1|0012|小王|0"});
    // The log row names the operation, the desk, its bill, guests, servicer and the till 001.
    EXPECT_EQ(rows("select Operation, OlddeskNo, OldOddNumbers, GuestNumber, Servicer, MachineNo "
                   "from zzczjl"),
              QStringList {"开台|0002|00028|1|0012|小王|001"});
}

TEST_P(TerminalInterpreterTest, open_table_opens_reserved_and_paid_desks)
{
    // A reserved desk can be opened like a free one; the reply shows its old state.
    EXPECT_EQ(reply({head("KT"), at({{1, "0005"}, {6, "6"}, {9, "5"}})}).first(),
              "0005号台原状态:预定");
    // A paid desk is opened again for a new bill.
    EXPECT_EQ(reply({head("KT"), at({{1, "0006"}, {6, "2"}, {9, "5"}})}).first(),
              "0006号台原状态:结账");
    // Each desk gets a new bill number and the guest count sent: 6 and 2.
    EXPECT_EQ(rows("select OddNumbers, GuestNumber from zzgl where SerialNumber in ('0005','0006') "
                   "order by SerialNumber"),
              (QStringList {"00051|6", "00063|2"}));
}

// The paid bill's discount and guest information stay with that bill, not with the next one.
TEST_P(TerminalInterpreterTest, open_table_starts_the_bill_without_the_last_bills_discount)
{
    // Leaves discount and guest data on a paid desk, as the last bill would.
    db().exec("update zzgl set GuestInfo='李先生', CurDiscounted=0.8, CurDiscountYHed=5 "
              "where SerialNumber='0006'");
    ASSERT_EQ(reply({head("KT"), at({{1, "0006"}, {6, "2"}, {9, "5"}})}).last(), "开台成功");
    // The new bill starts with no guest info, a discount rate of 1 and no discount amount.
    EXPECT_EQ(rows("select GuestInfo, CurDiscounted, CurDiscountYHed from zzgl "
                   "where SerialNumber='0006'"),
              QStringList {"|1|0"});
}

TEST_P(TerminalInterpreterTest, open_table_refusals_change_nothing)
{
    // Each case is a request the opening refuses before writing.
    const RequestCase cases[] = {
        {"occupied",
         {head("KT"), at({{1, "0001"}, {6, "2"}})},
         {"0001号台处于占用状态", "开台失败"}},
        {"disabled",
         {head("KT"), at({{1, "0008"}, {6, "2"}})},
         {"0008号台处于停用状态", "开台失败"}},
        {"unknown", {head("KT"), at({{1, "0404"}, {6, "2"}})}, {"无此桌号 开台失败"}},
        // A pattern match would have opened the free desk 1001.
        {"wildcard", {head("KT"), at({{1, "_001"}, {6, "2"}})}, {"无此桌号 开台失败"}},
        {"percent", {head("KT"), at({{1, "%1"}, {6, "2"}})}, {"无此桌号 开台失败"}},
        {"held by a till",
         {head("KT"), at({{1, "0009"}, {6, "2"}})},
         {"0009 此桌帐正在checkout", "开台失败"}},
        {"guests no number", {head("KT"), at({{1, "0002"}, {6, "x1"}})}, {"开台失败"}},
        {"quote in desk", {head("KT"), at({{1, "0'2"}, {6, "2"}})}, {"无此桌号 开台失败"}},
    };
    // Taken once: each refusal must leave the data exactly as it was at the start.
    const QString before = state();
    for (const RequestCase &c : cases) {
        EXPECT_EQ(reply(c.request), c.reply) << c.name;
        EXPECT_EQ(state(), before) << c.name;
    }
}

TEST_P(TerminalInterpreterTest, a_desk_taken_by_another_till_after_the_check_is_refused)
{
    // A step observer lets the test act between the interpreter's read of the desk and its claim.
    TerminalInterpreter interpreter(db(), thisTill);
    interpreter.setStepObserver([this](const char *step) {
        // At "checked" the desk is read as free; another till's mark is set on it just then.
        if (QLatin1String(step) == QLatin1String("checked"))
            db().exec("update zzgl set Conflict=3 where SerialNumber='0002'");
    });
    EXPECT_EQ(ask({head("KT"), at({{1, "0002"}, {6, "2"}})}, &interpreter).reply,
              (QStringList {"0002 此桌帐正在checkout", "开台失败"}));
    // The desk stays unopened, and its Conflict is 0 again: the observer's update went back with
    // the refused command.
    EXPECT_EQ(rows("select Flag, Conflict from zzgl where SerialNumber='0002'"),
              QStringList {"0|0"});
    // No log row was written for the refused opening.
    EXPECT_EQ(value("select count(*) from zzczjl").toInt(), 0);
}

// A form of this till (the bill screen, a checkout) takes the desk between the command's read and
// its claim: the terminal never works on a desk the till has open.
TEST_P(TerminalInterpreterTest, a_desk_this_till_takes_after_the_check_is_refused)
{
    // An existing line on desk 0001, so changing and joining desks have something to move.
    SaleLineRow("00015")
        .desk("0001", "A1")
        .dish("00001", "宫保鸡丁")
        .priced(28_yuan, 2)
        .sent()
        .insert(db());
    // A request and the desk this till takes just after the check.
    struct TakenCase
    {
        const char *name;
        QStringList request;
        const char *desk;
        QStringList reply;
    };
    const TakenCase cases[] = {
        {"KT",
         {head("KT"), at({{1, "0002"}, {6, "2"}})},
         "0002",
         {"0002 此桌帐正在checkout", "开台失败"}},
        {"DC",
         {head("DC"), at({{1, "0003"}}), dish("00001", "1")},
         "0003",
         {"0003 此桌帐正在checkout", "不能点菜下单", "点菜失败"}},
        {"HT source",
         {head("HT"), at({{1, "0001"}, {9, "0002"}})},
         "0001",
         {"0001 此桌帐正在checkout", "换台失败"}},
        {"HT target",
         {head("HT"), at({{1, "0001"}, {9, "0002"}})},
         "0002",
         {"0002 此桌帐正在checkout", "换台失败"}},
        {"BT target",
         {head("BT"), at({{1, "0001"}, {9, "0003"}})},
         "0003",
         {"0003 此桌帐正在checkout", "并台失败"}},
    };
    for (const TakenCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Frees the case's desk before the snapshot, so each case starts from the same free desk.
        db().exec("update zzgl set Conflict=0 where SerialNumber=?", {c.desk});
        const QString before = state();
        TerminalInterpreter interpreter(db(), thisTill);
        interpreter.setStepObserver([&](const char *step) {
            if (QLatin1String(step) == QLatin1String("checked"))
                db().exec("update zzgl set Conflict=? where SerialNumber=?", {thisTill, c.desk});
        });
        // Each case gets a fresh interpreter, so no observer of an earlier case remains.
        EXPECT_EQ(ask(c.request, &interpreter).reply, c.reply);
        // The refusal leaves nothing, not even the claim made during the command.
        EXPECT_EQ(state(), before);
    }
}

// Another till settles (or opens, or reopens) the desk between the command's read and its claim.
TEST_P(TerminalInterpreterTest, a_desk_changed_between_the_read_and_the_claim_is_refused)
{
    // Lines on desks 0001 and 0003, so returns, changes and joins have lines to work on.
    SaleLineRow("00015")
        .desk("0001", "A1")
        .dish("00001", "宫保鸡丁")
        .priced(28_yuan, 2)
        .sent()
        .insert(db());
    SaleLineRow("00031")
        .desk("0003", "A3")
        .dish("00001", "宫保鸡丁")
        .priced(28_yuan, 1)
        .sent()
        .insert(db());
    // Marks the desk paid.
    const char *settle = "update zzgl set Flag=4, Status='结账' where SerialNumber=?";
    // Opens the desk again with the next water number and a new bill number, the desk number
    // followed by 9.
    const char *open = "update zzgl set Flag=1, Status='占用', WaterNo=WaterNo+1, "
                       "OddNumbers=SerialNumber || '9' where SerialNumber=?";
    // A request, the desk another till changes after the check, and how it changes it.
    struct GapCase
    {
        const char *name;
        QStringList request;
        const char *desk;
        const char *change;
        QStringList reply;
    };
    const GapCase cases[] = {
        {"DC",
         {head("DC"), at({{1, "0003"}}), dish("00001", "1")},
         "0003",
         settle,
         {"0003 此桌帐正在checkout", "不能点菜下单", "点菜失败"}},
        {"TC",
         {head("TC"), returnLine("0001", "00001", "1")},
         "0001",
         settle,
         {"0001 此桌帐正在checkout", "不能退菜", "退菜失败"}},
        {"HT",
         {head("HT"), at({{1, "0001"}, {9, "0002"}})},
         "0001",
         settle,
         {"0001 此桌帐正在checkout", "换台失败"}},
        {"BT",
         {head("BT"), at({{1, "0001"}, {9, "0003"}})},
         "0003",
         settle,
         {"0003 此桌帐正在checkout", "并台失败"}},
        {"BT reopened",
         {head("BT"), at({{1, "0001"}, {9, "0003"}})},
         "0003",
         open,
         {"0003 此桌帐正在checkout", "并台失败"}},
        {"CT",
         {head("CT"), at({{1, "0006"}})},
         "0006",
         open,
         {"0006 此桌帐正在checkout", "撤台失败"}},
        {"XGTT",
         {head("XGTT"), at({{1, "0003"}, {9, "2"}, {12, "0005"}})},
         "0003",
         settle,
         {"0003 此桌帐正在checkout", "修改台头失败"}},
        {"KT",
         {head("KT"), at({{1, "0002"}, {6, "2"}})},
         "0002",
         open,
         {"0002 此桌帐正在checkout", "开台失败"}},
    };
    // Taken once for all cases, since each refusal must roll back to it.
    const QString before = state();
    for (const GapCase &c : cases) {
        SCOPED_TRACE(c.name);
        TerminalInterpreter interpreter(db(), thisTill);
        interpreter.setStepObserver([&](const char *step) {
            if (QLatin1String(step) != QLatin1String("checked"))
                return;
            // Marks the desk's lines as being checked out, then applies the case's change.
            db().exec("update xsmx set Checkout=1 where SerialNumber=?", {c.desk});
            db().exec(c.change, {c.desk});
        });
        // Each command notices the change and is refused with its own failure line.
        EXPECT_EQ(ask(c.request, &interpreter).reply, c.reply);
        // The refusal rolled back everything, the other till's change of this test included.
        EXPECT_EQ(state(), before);
    }
}

// ---------------------------------------------------------------------------------------------
// Ordering

TEST_P(TerminalInterpreterTest, order_writes_flavours_promotions_set_meals_and_skips_sold_out)
{
    // Today's date starts the sold-out entry, so the sold-out dish counts as sold out today.
    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    // 00004 sold out since 08:00 today: its line is skipped and the reply says so.
    db().exec("insert into gqsp (ProductNo, ProductName, StartTime) values ('00004', '可乐', ?)",
              {today + " 08:00:00"});
    // Dish "1" finds 00001; the flavour codes are read three digits at a time; a fourth argument
    // of 01 puts a dish in set 01; a fifth of 1 makes it wait to be called; 00099 is unknown and
    // quantity x is not a number.
    const TerminalOutcome outcome = ask(
        {head("DC"), at({{1, "0003"}, {16, "001"}, {19, "123456789"}}), dish("1", "2", "001002"),
         dish("00005", "2"), dish("00002", "1", "", "01"), dish("00003", "2", "", "01", "1"),
         dish("00004", "1"), dish("00099", "1"), dish("00001", "x")});
    // The count 7 is the number of dish lines sent, sold-out and unknown ones included; the set
    // header the till adds is not one of them.
    EXPECT_EQ(outcome.reply,
              (QStringList {"点菜成功 0003台", "--已经发送菜品明细--", "宫保鸡丁      2   份",
                            "清蒸鱼        2   条", "双人套餐      1   套", "拍黄瓜(套)    1   份",
                            "米饭(套)      2   碗", "可乐          --已经估清", "00099 无此菜品号",
                            "00001 无此菜品号", "点菜条目数:7"}));
    // Five lines were written, the set's header 01 before its contents; codes 001002 became " 加辣
    // 少盐", and the waiting dish has ServiceMark 等叫.
    EXPECT_EQ(rows("select ProductNo, ProductName, Number, Flavor, PriceMode, ServiceMark, "
                   "OrderMachine, OrderName, OrderTimes, Flag, IsOrder, OddNumbers, WaterNo "
                   "from xsmx order by zj"),
              (QStringList {"00001|宫保鸡丁|2| 加辣 少盐|售价|正常|001|0005|小张|1|点菜|0|00031|1",
                            "00005|清蒸鱼|2||售价|正常|001|0005|小张|1|点菜|0|00031|1",
                            "01|双人套餐|1||套餐|正常|001|0005|小张|1|点菜|0|00031|1",
                            "00002|拍黄瓜(套)|1||套餐|正常|001|0005|小张|1|点菜|0|00031|1",
                            "00003|米饭(套)|2||套餐|等叫|001|0005|小张|1|点菜|0|00031|1"}));
    // Reads one column of the line of one dish as Money.
    const auto line = [this](const char *dishNo, const char *column) {
        return money(QStringLiteral("select %1 from xsmx where ProductNo=?").arg(column), {dishNo});
    };
    // Flavours: (28 + 1) × 2 with 1 a unit kept apart.
    EXPECT_EQ(line("00001", "Money"), 58_yuan);
    // The flavour money of one unit is kept in bf2.
    EXPECT_EQ(line("00001", "bf2"), 1_yuan);
    // "限时打折" at 80 %.
    EXPECT_EQ(line("00005", "Price"), 40_yuan);
    // The fish lists at 50: 80 % gives 40 a unit, 10 off for each of two, so 20 off and 80 paid.
    EXPECT_EQ(line("00005", "DiscountMoney"), 20_yuan);
    EXPECT_EQ(line("00005", "PaidIn"), 80_yuan);
    EXPECT_EQ(value("select DiscountRate from xsmx where ProductNo='00005'").toDouble(), 80.0);
    // The set: the header carries the price, the contents nothing.
    EXPECT_EQ(line("01", "PaidIn"), 88_yuan);
    // A set content charges nothing; its header holds the 88.
    EXPECT_EQ(line("00002", "PaidIn"), Money());
    // All lines of one order share one round key in bs2 and one bill serial in bz9.
    EXPECT_EQ(value("select count(distinct bs2) from xsmx").toInt(), 1);
    EXPECT_EQ(value("select count(distinct bz9) from xsmx").toInt(), 1);
    // The header's bs1 is the set key; each content's bs1 ends in "|" and that key, and there are
    // two contents.
    const QString setKey = value("select bs1 from xsmx where ProductNo='01'").toString();
    EXPECT_EQ(value("select count(*) from xsmx where bs1 like ?", {"%|" + setKey}).toInt(), 2);
    // Code 001 in field 16 of the head line becomes the order remark of the lines.
    EXPECT_EQ(value("select OrderRemarks from xsmx where ProductNo='00001'").toString(), " 加辣");
}

// A line's flavour codes come in one read, each group in its place, a repeated one counted twice
// and what is no code kept as it came.
TEST_P(TerminalInterpreterTest, order_reads_a_lines_flavours_at_once)
{
    // Records each SQL statement run while it lives.
    SqlTraceCapture trace;
    EXPECT_EQ(reply({head("DC"), at({{1, "0003"}}), dish("00001", "1", "002001001ab")}).last(),
              "点菜条目数:1");
    // The three flavour codes of the line were looked up in one statement.
    EXPECT_EQ(trace.text().count(QStringLiteral("from kw")), 1);
    // Code 002, then 001 twice, then "ab", which is no code and is appended as it came.
    EXPECT_EQ(value("select Flavor from xsmx").toString(), " 少盐 加辣 加辣ab");
    // 28 plus 1 for each of the two 加辣: 30; 少盐 costs nothing and "ab" adds nothing.
    EXPECT_EQ(money("select Money from xsmx"), 30_yuan);
}

// However many lines: one read of the dishes with the bill, one of the flavour and remark
// codes, one write of the lines; a dish sent twice is two lines, an unknown one none.
TEST_P(TerminalInterpreterTest, order_reads_its_dishes_and_codes_once_and_writes_its_lines_once)
{
    // Counts statements over six dish lines, one of them unknown and one dish sent twice.
    SqlTraceCapture trace;
    EXPECT_EQ(reply({head("DC"), at({{1, "0003"}, {16, "001"}, {19, "123456789"}}),
                     dish("00001", "1", "001"), dish("00002", "2", "002001"), dish("00005", "1"),
                     dish("00099", "1"), dish("00006", "1"), dish("00001", "3")})
                  .mid(2),
              (QStringList {"宫保鸡丁      1   份", "拍黄瓜        2   份", "清蒸鱼        1   条",
                            "00099 无此菜品号", "老鸭汤        1   份", "宫保鸡丁      3   份",
                            "点菜条目数:6"}));
    // One statement per line of the trace.
    const QStringList statements = trace.text().split('\n');
    const auto count = [&statements](const QString &part) {
        return std::count_if(statements.begin(), statements.end(), [&part](const QString &sql) {
            // Case-insensitive, so statements written in either case are counted.
            return sql.contains(part, Qt::CaseInsensitive);
        });
    };
    // The trailing space keeps longer table names that start with sp out of the count.
    EXPECT_EQ(count("from sp "), 1);
    EXPECT_EQ(count("from kw "), 1);
    // SQLite steps one prepared insert a row: no server to reach.
    if (engine() == TestEngine::Postgres)
        EXPECT_EQ(count("insert into xsmx"), 1);
    // Each dish with its own promotion: the fish at 80 %, the soup 60 off.
    EXPECT_EQ(rows("select ProductNo, Number, Flavor, PaidIn, OrderRemarks, OrderTimes from xsmx "
                   "order by zj"),
              (QStringList {"00001|1| 加辣|29| 加辣|1", "00002|2| 少盐 加辣|26| 加辣|1",
                            "00005|1||40| 加辣|1", "00006|1||0| 加辣|1", "00001|3||84| 加辣|1"}));
    // Every line of the order has the same bill serial.
    EXPECT_EQ(rows("select distinct bz9 from xsmx").size(), 1);
}

// Many lines go to the server as data rather than as one statement's values.
TEST_P(TerminalInterpreterTest, a_long_order_is_written_whole)
{
    QStringList order {head("DC"), at({{1, "0003"}})};
    // Even lines order the fish, odd ones the chicken; every fourth line from the second, ten
    // chicken lines, carries flavour 001.
    for (int i = 0; i < 40; ++i)
        order << dish(i % 2 ? "00001" : "00005", "1", i % 4 == 1 ? QString("001") : QString());
    EXPECT_EQ(reply(order).last(), "点菜条目数:40");
    // All 40 lines were written in the first round with a bill serial and none marked selected.
    EXPECT_EQ(
        value("select count(*) from xsmx where OrderTimes=1 and bz9<>'' and IsSelected=0").toInt(),
        40);
    // 20 × 28 with 10 flavours at 1, and 20 fish at 40 after 10 off each.
    EXPECT_EQ(money("select sum(PaidIn) from xsmx"), 1370_yuan);
    // Ten off each of 20 fish.
    EXPECT_EQ(money("select sum(DiscountMoney) from xsmx"), 200_yuan);
    // The ten flavoured lines at 1 each.
    EXPECT_EQ(money("select sum(bf2) from xsmx"), 10_yuan);
}

TEST_P(TerminalInterpreterTest, order_keeps_reduced_price_at_zero_and_counts_rounds)
{
    // The soup's promotion takes 60 off.
    ask({head("DC"), at({{1, "0003"}}), dish("00006", "1")});
    // A second round on the same desk, with a fractional quantity.
    ask({head("DC"), at({{1, "0003"}}), dish("00001", "1.5")});
    // The reduced price is kept at zero, not below it.
    EXPECT_EQ(Money::fromVariant(value("select Price from xsmx where ProductNo='00006'")), Money());
    EXPECT_EQ(Money::fromVariant(value("select DiscountYHMoney from xsmx where ProductNo='00006'")),
              60_yuan);
    // The second order is round 2, and 1.5 is kept as a quantity.
    EXPECT_EQ(rows("select OrderTimes, Number from xsmx order by zj"),
              (QStringList {"1|1", "2|1.5"}));
    // Each round has a round key of its own.
    EXPECT_EQ(value("select count(distinct bs2) from xsmx").toInt(), 2);
    // The second round joins the bill's serial.
    EXPECT_EQ(rows("select distinct bz9 from xsmx").size(), 1);
    EXPECT_FALSE(value("select bz9 from xsmx").toString().isEmpty());
}

// Only promotions that are running and not paused count; of those, the first one listed for the
// dish applies.
TEST_P(TerminalInterpreterTest, order_applies_the_first_running_promotion_of_each_dish)
{
    // The fish's 80 % comes first among the promotions though its detail row now comes last,
    // after a special price for it; the chicken has one that ended and one that is paused.
    db().exec("delete from cxmx where CXNo='CX1'");
    // CX3 runs with a special price, CX4 ended in 2000 and CX5 is paused.
    db().exec("insert into cxd (CXdNo, CXdName, StartDate, OverDate, StartTime, OverTime, CXName, "
              "Flag) values ('CX3', '鱼特价', '2000-01-01', '2099-12-31', '00:00:00', "
              "'23:59:59', '限时特价', '正常'), ('CX4', '旧优惠', '2000-01-01', '2000-12-31', "
              "'00:00:00', '23:59:59', '定值优惠', '正常'), ('CX5', '停用', '2000-01-01', "
              "'2099-12-31', '00:00:00', '23:59:59', '定值优惠', '停用')");
    // CX1's 80 % row for the fish goes in last, after CX3's special price.
    db().exec("insert into cxmx (CXNo, ProductNo, Price, DiscountRate, DiscountYHMoney) values "
              "('CX3', '00005', 10, 0, 0), ('CX4', '00001', 0, 0, 5), ('CX5', '00001', 0, 0, 5), "
              "('CX1', '00005', 0, 80, 0)");
    ask({head("DC"), at({{1, "0003"}}), dish("00005", "1"), dish("00001", "2"),
         dish("00006", "1")});
    // The fish at 80 % of 50 is 40 with 10 off, not the special price of 10; the chicken gets
    // nothing and pays 56 for two; the soup's 60 off leaves 0.
    EXPECT_EQ(rows("select ProductNo, Price, PaidIn, DiscountMoney, DiscountYHMoney from xsmx "
                   "order by zj"),
              (QStringList {"00005|40|40|10|0", "00001|28|56|0|0", "00006|0|0|0|60"}));
}

// The terminal orders through the screens' rule: its checks and set marks reach the terminal.
TEST_P(TerminalInterpreterTest, order_takes_the_screens_price_check_and_set_marks)
{
    // A dish without a price cannot be sold.
    db().exec("update sp set Price=NULL where ProductNo='00004'");
    // Two contents of set 01 and the priceless dish.
    const QStringList order {head("DC"), at({{1, "0003"}}), dish("00002", "1", "", "01"),
                             dish("00003", "2", "", "01"), dish("00004", "1")};
    // Twice in one millisecond.
    const QDateTime now = QDateTime::currentDateTime();
    // One interpreter runs the same order twice with the same time.
    TerminalInterpreter interpreter(db(), thisTill);
    // The priceless dish gets the screens' refusal line and writes nothing; mid(2) drops the first
    // two lines.
    EXPECT_EQ(interpreter.interpret(TerminalRequest(order), now).reply.mid(2),
              (QStringList {"双人套餐      1   套", "拍黄瓜(套)    1   份", "米饭(套)      2   碗",
                            "[00004] 可乐的价格或数量有误，不能销售！", "点菜条目数:3"}));
    interpreter.interpret(TerminalRequest(order), now);

    // No line for the priceless dish in either run.
    EXPECT_EQ(value("select count(*) from xsmx where ProductNo='00004'").toInt(), 0);
    // Each run wrote its own header of set 01.
    const QStringList marks = rows("select bs1 from xsmx where ProductNo='01' order by zj");
    ASSERT_EQ(marks.size(), 2);
    // Two runs in the same millisecond still got different set marks.
    EXPECT_NE(marks[0], marks[1]);
    for (const QString &mark : marks) {
        SCOPED_TRACE(qPrintable(mark));
        // Each mark starts with 套.
        EXPECT_TRUE(mark.startsWith("套"));
        // Each mark is shared by exactly the two contents of its own set.
        EXPECT_EQ(rows("select bs1 from xsmx where bs1 like ? order by zj", {"%|" + mark}),
                  (QStringList {"01||" + mark, "01||" + mark}));
    }

    // A copy of the bill gives its set a mark of its own, as it does for the screens' sets.
    TLstvData source;
    // Copies desk 0003's bill to desk 0004.
    source.strSerialNumber = "0003";
    TLstvData target;
    target.strSerialNumber = "0004";
    // An empty text means the copy went through.
    ASSERT_EQ(DeskMove(db(), thisTill).run(DeskMoveMode::Copy, source, target), QString());
    // The copied headers carry neither of the original marks.
    EXPECT_EQ(value("select count(*) from xsmx where ProductNo='01' and bs1 in (?, ?) and "
                    "SerialNumber='0004'",
                    {marks[0], marks[1]})
                  .toInt(),
              0);
}

// Two sets without a header in one order, in one millisecond: the second one's key is taken
// after the first one's contents are written, so the two never share theirs.
TEST_P(TerminalInterpreterTest, sets_of_one_order_take_keys_of_their_own)
{
    // Set 02 has no header row; its two contents come in one order with a plain dish.
    TerminalInterpreter interpreter(db(), thisTill);
    interpreter.interpret(
        TerminalRequest({head("DC"), at({{1, "0003"}}), dish("00001", "1"),
                         dish("00002", "1", "", "02"), dish("00003", "1", "", "02")}),
        QDateTime::currentDateTime());
    const QStringList marks = rows("select bs1 from xsmx order by zj");
    ASSERT_EQ(marks.size(), 3);
    // The plain dish has no set mark.
    EXPECT_EQ(marks[0], "");
    // A content's mark starts with the set number, two bars and 套.
    EXPECT_TRUE(marks[1].startsWith("02||套")) << marks[1].toStdString();
    // The two contents got different keys.
    EXPECT_NE(marks[1], marks[2]);
}

TEST_P(TerminalInterpreterTest, order_refusals_write_nothing)
{
    // Each case leaves the data as it was; an order without dishes is answered as done, with no
    // line written.
    const RequestCase cases[] = {
        {"no dishes", {head("DC"), at({{1, "0003"}})}, {"点菜成功", "无点菜明细"}},
        {"free desk",
         {head("DC"), at({{1, "0002"}}), dish("00001", "1")},
         {"0002 此桌帐未开台", "请开台后重新发送", "点菜失败"}},
        {"unknown desk",
         {head("DC"), at({{1, "0404"}}), dish("00001", "1")},
         {"0404 无此台号", "请确认台号后重新发送", "点菜失败"}},
        {"held by a till",
         {head("DC"), at({{1, "0007"}}), dish("00001", "1")},
         {"0007 此桌帐正在checkout", "不能点菜下单", "点菜失败"}},
    };
    // Taken once, since no refusal may write anything.
    const QString before = state();
    for (const RequestCase &c : cases) {
        EXPECT_EQ(reply(c.request), c.reply) << c.name;
        EXPECT_EQ(state(), before) << c.name;
    }
}

TEST_P(TerminalInterpreterTest, order_with_kitchen_printing_sends_the_lines)
{
    // Kitchen printing on, in mode 0, for the tests that send lines.
    GintXtcsIsKitchenPrint = 1;
    GintXtcsKitchenMode = 0;
    ask({head("DC"), at({{1, "0003"}}), dish("00001", "1"), dish("00002", "2")});
    // Both lines are marked sent.
    EXPECT_EQ(rows("select IsOrder from xsmx order by zj"), (QStringList {"1", "1"}));
    // One print task for each sent line.
    EXPECT_EQ(value("select count(*) from dyrw").toInt(), 2);
}

// The order knows the lines it wrote, a set's header among them: the send counts none again.
TEST_P(TerminalInterpreterTest, order_sends_what_it_wrote_without_counting_it)
{
    GintXtcsIsKitchenPrint = 1;
    GintXtcsKitchenMode = 0;
    // The trace shows whether the send counts unsent lines again.
    SqlTraceCapture trace;
    ask({head("DC"), at({{1, "0003"}}), dish("00002", "1", "", "01"), dish("00003", "2", "", "01"),
         dish("00001", "1")});
    // No statement counts the bill's unsent lines.
    EXPECT_FALSE(trace.text().contains("count(*) from xsmx where OddNumbers=? and IsOrder=0"));
    // The header, written first, is sent with the contents and the plain dish.
    EXPECT_EQ(rows("select ProductNo, IsOrder from xsmx order by zj"),
              (QStringList {"01|1", "00002|1", "00003|1", "00001|1"}));
    // A ticket for each line with a printer.
    EXPECT_EQ(value("select count(*) from dyrw").toInt(), 2);

    // A set whose contents are all sold out: its header alone is sent.
    db().exec("delete from xsmx");
    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    // Both contents of set 01 sold out since 08:00 today.
    db().exec("insert into gqsp (ProductNo, ProductName, StartTime) values ('00002', '拍黄瓜', ?), "
              "('00003', '米饭', ?)",
              {today + " 08:00:00", today + " 08:00:00"});
    ask({head("DC"), at({{1, "0003"}}), dish("00002", "1", "", "01"),
         dish("00003", "2", "", "01")});
    // Only the header was written and sent.
    EXPECT_EQ(rows("select ProductNo, IsOrder from xsmx order by zj"), QStringList {"01|1"});
}

TEST_P(TerminalInterpreterTest, order_sends_its_own_lines_only)
{
    GintXtcsIsKitchenPrint = 1;
    GintXtcsKitchenMode = 0;
    // The cashier's line on the bill screen, not sent yet: the cashier sends it.
    SaleLineRow("00031").desk("0003").dish("00005", "清蒸鱼").priced(50_yuan, 1).insert(db());
    ask({head("DC"), at({{1, "0003"}}), dish("00001", "1")});
    // The cashier's line stays unsent; only the order's line is sent.
    EXPECT_EQ(rows("select ProductNo, IsOrder from xsmx order by zj"),
              (QStringList {"00005|0", "00001|1"}));
    // The ticket of the order's line only.
    EXPECT_EQ(value("select count(*) from dyrw").toInt(), 1);
}

TEST_P(TerminalInterpreterTest, an_error_midway_rolls_the_whole_order_back)
{
    GintXtcsIsKitchenPrint = 1;
    // With dyrw gone, the step after writing the lines fails.
    db().exec("drop table dyrw"); // the tickets fail after the lines were written
    // The three tables the order writes to.
    const QString before = snapshot({"zzgl", "xsmx", "deskwatermark"});
    const TerminalOutcome outcome
        = ask({head("DC"), at({{1, "0003"}}), dish("00001", "1"), dish("00002", "2")});
    EXPECT_EQ(outcome.reply, QStringList {"点菜失败"});
    // saved false tells the caller nothing of the order was kept.
    EXPECT_FALSE(outcome.saved);
    // The lines and the bill state written before the failure are gone.
    EXPECT_EQ(snapshot({"zzgl", "xsmx", "deskwatermark"}), before);
}

TEST_P(TerminalInterpreterTest, amounts_beyond_the_range_fail_the_command_and_roll_it_back)
{
    // A price the till holds, times a quantity the terminal may send, leaves the money range.
    db().exec("update sp set Price=999999999 where ProductNo='00001'");
    // The tables any order writes to, print tasks included.
    const QStringList tables {"zzgl", "xsmx", "deskwatermark", "dyrw"};
    const QString before = snapshot(tables);
    const TerminalOutcome order
        = ask({head("DC"), at({{1, "0003"}}), dish("00002", "1"), dish("00001", "9999")});
    // The chicken line at 999999999 × 9999 is refused, and with it the cheaper line sent before
    // it.
    EXPECT_EQ(order.reply, QStringList {"点菜失败"});
    EXPECT_FALSE(order.saved);
    EXPECT_EQ(snapshot(tables), before);

    // Lines each within the range whose bill would not be: refused whole as well.
    EXPECT_EQ(reply({head("DC"), at({{1, "0003"}}), dish("00001", "600"), dish("00001", "600")}),
              QStringList {"点菜失败"});
    // Each 600-unit line comes to 599,999,999,400; one such line is taken below, but two in one
    // order are refused.
    EXPECT_EQ(snapshot(tables), before);

    // A set's header written on the way counts with the lines after it, and what the bill had
    // with the next order.
    db().exec("update tc set PackagePrice=600000000000 where PackageNo='01'");
    // The set header of 600000000000 and a 600-unit line together are refused.
    EXPECT_EQ(
        reply({head("DC"), at({{1, "0003"}}), dish("00002", "1", "", "01"), dish("00001", "600")}),
        QStringList {"点菜失败"});
    EXPECT_EQ(snapshot(tables), before);
    // A single 600-unit line fits and is taken.
    ASSERT_EQ(reply({head("DC"), at({{1, "0003"}}), dish("00001", "600")}).last(), "点菜条目数:1");
    const QString billed = snapshot(tables);
    // A second such order would take the bill beyond the range, so it is refused and leaves the
    // first in place.
    EXPECT_EQ(reply({head("DC"), at({{1, "0003"}}), dish("00001", "600")}),
              QStringList {"点菜失败"});
    // The bill is as the accepted order left it.
    EXPECT_EQ(snapshot(tables), billed);

    // The service goes on: a sane order is taken.
    EXPECT_EQ(reply({head("DC"), at({{1, "0003"}}), dish("00002", "1")}).value(0),
              "点菜成功 0003台");
}

TEST_P(TerminalInterpreterTest, request_text_never_reaches_the_sql_text)
{
    SqlTraceCapture trace;
    // Markers with quotes, percent signs and bars in the remarks, the dish number and the
    // flavours.
    ask({head("DC"), at({{1, "0003"}, {16, "zq'x%|"}, {30, "123456789"}}),
         dish("0'q%z", "1", "00'zzq"), dish("00001", "1", "a'b")});
    // The same kind of marker as a desk number when opening.
    ask({head("KT"), at({{1, "q'%z"}, {6, "2"}})});
    const QStringList statements = trace.text().split('\n');
    for (const QString &statement : statements) {
        // Each trace line is cut at its first " [", so only the statement text is checked; the
        // values bound to it may hold the markers.
        const QString sql = statement.section(" [", 0, 0);
        EXPECT_FALSE(sql.contains("zq") || sql.contains("zzq") || sql.contains("q'%z"))
            << qPrintable(sql);
    }
}

// ---------------------------------------------------------------------------------------------
// Returns

class TerminalReturnTest : public TerminalInterpreterTest
{
protected:
    void SetUp() override
    {
        TerminalInterpreterTest::SetUp();
        // A base setup that skipped or failed leaves the lines unwritten.
        if (IsSkipped() || HasFatalFailure())
            return;
        // One at half price, then two at list price; a flavoured one and one already returned.
        m_half = SaleLineRow("00031")
                     .desk("0003")
                     .dish("00001", "宫保鸡丁")
                     .priced(28_yuan, 1, 50)
                     .sent()
                     .set("bz9", "00007")
                     .insert(db());
        // m_half and m_full keep the keys of the first two chicken lines, so their returned counts
        // in bf1 can be read.
        m_full = SaleLineRow("00031")
                     .desk("0003")
                     .dish("00001", "宫保鸡丁")
                     .priced(28_yuan, 2)
                     .sent()
                     .insert(db());
        // A chicken line with 1 of flavour money; the refusal text for too many speaks of such
        // lines.
        SaleLineRow("00031")
            .desk("0003")
            .dish("00001", "宫保鸡丁")
            .priced(28_yuan, 1, 100, Money(), 1_yuan)
            .sent()
            .insert(db());
        // bf1 of 1: the single cucumber has been returned already.
        SaleLineRow("00031")
            .desk("0003")
            .dish("00002", "拍黄瓜")
            .priced(12_yuan, 1)
            .sent()
            .set("bf1", 1)
            .insert(db());
    }

    qint64 m_half = 0;
    qint64 m_full = 0;
};

TEST_P(TerminalReturnTest, return_takes_back_what_the_covered_lines_charged)
{
    // A number with spaces and extra zeros still finds 00001's lines; two units cover the
    // half-price line and one of the next.
    EXPECT_EQ(reply({head("TC"), returnLine("0003", "  00000001", "2")}),
              (QStringList {"退菜完成 0003台", "--已经发送退菜明细--", "宫保鸡丁 数量:2   "}));
    // One return line of -2 with the default reason; it takes bz9 00007 from the first line it
    // covers.
    EXPECT_EQ(rows("select Number, Flag, RetreatReason, OrderMachine, bz9, IsOrder from xsmx "
                   "where Flag='退菜'"),
              QStringList {"-2|退菜|上错菜|001|00007|0"});
    // Money is two units at 28.
    EXPECT_EQ(Money::fromVariant(value("select Money from xsmx where Flag='退菜'")), -56_yuan);
    // 14 of the half-price line and 28 of the next.
    EXPECT_EQ(Money::fromVariant(value("select PaidIn from xsmx where Flag='退菜'")), -42_yuan);
    // One unit was taken from each of the two covered lines.
    EXPECT_EQ(rows("select bf1 from xsmx where zj in (?, ?) order by zj", {m_half, m_full}),
              (QStringList {"1", "1"}));
}

TEST_P(TerminalReturnTest, returns_add_up_to_what_was_ordered)
{
    // A reason given as 99 is kept as it came.
    EXPECT_EQ(reply({head("TC"), returnLine("0003", "00001", "1", "99")}).first(),
              "退菜完成 0003台");
    EXPECT_EQ(reply({head("TC"), returnLine("0003", "00001", "2")}).first(), "退菜完成 0003台");
    // After three returns only the flavoured line is left, so 0.5 more is refused.
    EXPECT_EQ(reply({head("TC"), returnLine("0003", "00001", "0.5")}).last(), "退菜失败");
    // The half-price line is used up first, then the next.
    EXPECT_EQ(rows("select bf1 from xsmx where zj in (?, ?) order by zj", {m_half, m_full}),
              (QStringList {"1", "2"}));
    EXPECT_EQ(rows("select RetreatReason from xsmx where Flag='退菜' order by zj"),
              (QStringList {"99", "上错菜"}));
}

TEST_P(TerminalReturnTest, a_line_returned_in_parts_gives_back_exactly_what_it_charged)
{
    // Starts from a single line.
    db().exec("delete from xsmx");
    // 8.80 x 3 with 1.00 off: thirds of 25.40 do not divide, the last part takes the rest.
    SaleLineRow("00031")
        .desk("0003")
        .dish("00001", "宫保鸡丁")
        .priced(Money::fromUnits(88000), 3, 100, 1_yuan)
        .sent()
        .insert(db());
    // Three returns of one unit each.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(reply({head("TC"), returnLine("0003", "00001", "1")}).first(), "退菜完成 0003台");
    for (const char *column : {"PaidIn", "DiscountMoney", "DiscountYHMoney", "Money"}) {
        SCOPED_TRACE(column);
        // Each money column sums to zero over the line and its three returns.
        EXPECT_EQ(Money::fromVariant(value(QStringLiteral("select sum(%1) from xsmx").arg(column))),
                  Money());
    }
}

TEST_P(TerminalReturnTest, return_refusals_write_nothing)
{
    // The refusal text for returning more than can be returned.
    const QString tooMany = "此菜品点菜数量小于退菜数量或已经添加口味金额,请到吧台退菜！";
    const RequestCase cases[] = {
        {"no right",
         {head("TC", "003"), returnLine("0003", "00001", "1")},
         {"退菜未完成", "当前登录服务员无退菜权限"}},
        {"no line 2", {head("TC")}, {"退菜完成", "无退菜明细"}},
        {"no quantity",
         {head("TC"), returnLine("0003", "00001", "")},
         {"退菜不成功", "请输入退菜数量"}},
        {"quantity no number", {head("TC"), returnLine("0003", "00001", "1x")}, {"退菜失败"}},
        {"more than ordered",
         {head("TC"), returnLine("0003", "00001", "3.5")},
         {tooMany, "退菜失败"}},
        {"returned already", {head("TC"), returnLine("0003", "00002", "1")}, {tooMany, "退菜失败"}},
        {"free desk",
         {head("TC"), returnLine("0002", "00001", "1")},
         {"0002 此桌帐未开台", "请开台后重新发送", "退菜失败"}},
        {"held by a till",
         {head("TC"), returnLine("0007", "00001", "1")},
         {"0007 此桌帐正在checkout", "不能退菜", "退菜失败"}},
    };
    // Taken once, since no refusal may write anything.
    const QString before = state();
    for (const RequestCase &c : cases) {
        EXPECT_EQ(reply(c.request), c.reply) << c.name;
        EXPECT_EQ(state(), before) << c.name;
    }
}

// ---------------------------------------------------------------------------------------------
// The request's mark

// A request's row holds its digest exactly when the request was taken: written with the change,
// on its own after a refusal (nothing to do twice), never by a command the database stopped.
TEST_P(TerminalInterpreterTest, a_request_is_marked_taken_only_when_its_change_was_saved)
{
    struct Case
    {
        const char *name;
        QStringList request;
        // Whether another connection holds desk 0003 while the request runs.
        bool held; // another connection holds desk 0003 (on SQLite the write lock)
        const char *last; // of the reply
        // Whether the t1 row is expected to hold the digest afterwards.
        bool marked;
    };
    const Case cases[] = {
        {"taken", {head("DC"), at({{1, "0003"}}), dish("00001", "1")}, false, "点菜条目数:1", true},
        {"refused", {head("DC"), at({{1, "0002"}}), dish("00001", "1")}, false, "点菜失败", true},
        {"unknown code", {head("ABCD")}, false, "", true},
        {"stopped by a lock",
         {head("DC"), at({{1, "0003"}}), dish("00002", "1")},
         true,
         "点菜失败",
         false},
    };
    Database d = db();
    // A 300 ms lock wait kept for the session, so the held case fails quickly.
    d.keepSessionStatement(d.driver().lockWaitStatement(300));
    TerminalInterpreter interpreter(d, thisTill);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TerminalRequest request(c.request);
        // The stored request row the mark will update; zj is its key.
        const qint64 zj = d.insertColumns(QStringLiteral("t1"), {QStringLiteral("Receive")},
                                          {request.storedText()});
        std::unique_ptr<HeldDeskLock> held;
        if (c.held)
            held = std::make_unique<HeldDeskLock>(m_database->config(), QStringLiteral("0003"));
        const TerminalOutcome outcome = interpreter.interpret(
            request, QDateTime::currentDateTime(), TerminalRequestMark {zj, request.digest()});
        // Released before reading t1, so the read does not wait on the lock.
        held.reset();
        // value() of index -1 gives an empty text, which the unknown code's empty reply expects.
        EXPECT_EQ(outcome.reply.value(outcome.reply.size() - 1), QString::fromUtf8(c.last));
        // Only the stopped command left the row without its digest.
        EXPECT_EQ(value("select Digest from t1 where zj=?", {zj}).toString(),
                  c.marked ? request.digest() : QString());
    }
}

// An order holds its desk without marking it: another till that claims the desk while the order
// runs waits for the order to end, and takes the desk then.
TEST_P(TerminalInterpreterTest, a_desk_an_order_holds_is_claimed_by_another_till_only_after_it)
{
    const DbConfig config = m_database->config();
    std::atomic<bool> claimed {false};
    bool claimedDuringOrder = false;
    std::unique_ptr<Meanwhile> otherTill;
    TerminalInterpreter interpreter(db(), thisTill);
    interpreter.setStepObserver([&](const char *step) {
        // Acts once, at the step where the order holds its desk.
        if (QLatin1String(step) != QLatin1String("held"))
            return;
        // Another till, on its own connection and thread, tries to claim desk 0003 while it is
        // free.
        otherTill = std::make_unique<Meanwhile>(config, [&claimed](Database other) {
            claimed = other.exec("update zzgl set Conflict=3 where SerialNumber=? and "
                                 "(Conflict=0 or Conflict is null)",
                                 {QStringLiteral("0003")})
                == 1;
        });
        // Read right after the other till started, while the order still holds the desk.
        claimedDuringOrder = claimed;
    });
    const TerminalOutcome outcome
        = ask({head("DC"), at({{1, "0003"}}), dish("00001", "1")}, &interpreter);
    ASSERT_TRUE(otherTill);
    // Waits for the other till to finish its claim.
    otherTill->join();
    EXPECT_EQ(outcome.reply.last(), "点菜条目数:1");
    EXPECT_FALSE(claimedDuringOrder);
    EXPECT_TRUE(claimed);
    // The other till's Conflict mark is kept after the order ended.
    EXPECT_EQ(value("select Conflict from zzgl where SerialNumber='0003'").toInt(), 3);
}

// A change whose COMMIT answer was lost may still be going on on the server when the till looks
// for its mark: the look waits for it to end and finds the mark it saved.
TEST_P(TerminalInterpreterTest, a_mark_still_being_saved_is_found_once_it_is)
{
    // A t1 row with its mark, D1, to be written by a transaction still open.
    const TerminalRequestMark mark {db().insertColumns(QStringLiteral("t1"),
                                                       {QStringLiteral("Receive")},
                                                       {QStringLiteral("|x")}),
                                    QStringLiteral("D1")};
    const DbConfig config = m_database->config();
    std::atomic<bool> marking {false};
    std::atomic<bool> commit {false};
    // Writes the mark in a transaction and keeps it open until told to commit, or for 20 s at
    // most.
    std::thread lost([&] {
        Database other = Database::forConfig(config);
        other.beginTransaction();
        mark.write(other);
        marking = true;
        QDeadlineTimer deadline(20000);
        while (!commit && !deadline.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        other.commitTransaction();
        Database::closeConnections(config);
    });
    // The mark is written but not committed before the look starts.
    while (!marking)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    LockWaiter waiter;
    std::atomic<bool> looked {false};
    bool found = false;
    // The look reads the mark in a transaction of its own through a connection the waiter watches.
    std::thread look([&] {
        Database d = Database::forConfig(config);
        waiter.enter(d);
        {
            DbTransaction tx(d);
            found = mark.isStored(d);
        }
        looked = true;
        Database::closeConnections(config);
    });
    // The commit is let through only once waitUntilWaiting returns true, watching from the test's
    // own connection.
    EXPECT_TRUE(waiter.waitUntilWaiting(db(), [&] { return looked.load(); }));
    commit = true;
    lost.join();
    look.join();
    // The look saw the mark once the open transaction committed.
    EXPECT_TRUE(found);
}

// Both suites run once for each engine testEngines gives.
INSTANTIATE_TEST_SUITE_P(Engines, TerminalInterpreterTest, ::testing::ValuesIn(testEngines()),
                         engineName);
INSTANTIATE_TEST_SUITE_P(Engines, TerminalReturnTest, ::testing::ValuesIn(testEngines()),
                         engineName);

} // namespace
