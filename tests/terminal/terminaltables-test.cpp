// Terminal commands on whole desks and the queries: change, merge, clear, header, the ordering
// check, rush, pre-bill, serve marks and the lists, on both engines.
#include "terminaltest.h"

#include <platform/money/money.h>

namespace {

using namespace MoneyLiterals;

class TerminalTablesTest : public TerminalTest
{
protected:
    // Returns early when the base fixture skipped or failed, so no rows are inserted into a
    // database that may not be usable.
    void SetUp() override
    {
        TerminalTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Bill 00015 of desk 0001: two open lines and one settled; bill 00031 of 0003: one.
        SaleLineRow("00015")
            .desk("0001", "A1")
            .dish("00001", "宫保鸡丁")
            .priced(28_yuan, 2)
            .sent()
            .set("Unit", "份")
            .insert(db());
        // The third priced argument makes this line count 6 yuan in totals. The change log's 62
        // yuan is 56 + 6, and the bill query's 34.00 is 56 − 28 for the returned dish + 6.
        SaleLineRow("00015")
            .desk("0001", "A1")
            .dish("00002", "拍黄瓜")
            .priced(12_yuan, 1, 50)
            .sent()
            .set("Remarks", "1")
            .set("Unit", "份")
            .insert(db());
        // Being settled, this line stays on bill 00015 and desk 0001 after a change (the Checkout
        // 1 row). It is also left out of the log's Number 3, which is the open quantities 2 + 1.
        SaleLineRow("00015")
            .desk("0001", "A1")
            .dish("00003", "米饭")
            .priced(2_yuan, 1)
            .settled("2024-05-02 11:30:00")
            .insert(db());
        // The open bill on desk 0003 is the target of the merge test.
        SaleLineRow("00031")
            .desk("0003", "A3")
            .dish("00003", "米饭")
            .priced(2_yuan, 1)
            .sent()
            .insert(db());
    }

    // Returns the desk's zzgl columns in the order the expected pipe-joined strings list them.
    QStringList desk(const QString &serial)
    {
        return rows("select Flag, Status, OddNumbers, WaterNo, GuestNumber, GuestInfo, "
                    "ServicerNo, Conflict from zzgl where SerialNumber=?",
                    {serial});
    }
};

// name only labels a failing expectation; reply holds the exact lines the terminal must answer, in
// order.
struct RequestCase
{
    const char *name;
    QStringList request;
    QStringList reply;
};

// After the change the two open lines carry the new bill 00028 and desk 0002/A2. The settled line
// keeps 00015 on 0001, as the zj-ordered xsmx query shows.
TEST_P(TerminalTablesTest, change_moves_the_open_lines_to_a_new_bill_on_the_free_desk)
{
    const TerminalOutcome outcome = ask({head("HT"), at({{1, "0001"}, {9, "0002"}})});
    EXPECT_EQ(outcome.reply, (QStringList {"0001 转到 0002", "转台成功"}));
    EXPECT_EQ(outcome.changedDesks, (QStringList {"0001", "0002"}));
    EXPECT_EQ(desk("0002"), QStringList {"1|占用|00028|8|2|靠窗|0005|0"});
    EXPECT_EQ(desk("0001"), QStringList {"0|空闲|00014|4|0|||0"});
    EXPECT_EQ(
        rows("select OddNumbers, SerialNumber, DeskName, Checkout from xsmx order by zj"),
        (QStringList {"00028|0002|A2|0", "00028|0002|A2|0", "00015|0001|A1|1", "00031|0003|A3|0"}));
    EXPECT_EQ(rows("select Operation, OlddeskNo, OldOddNumbers, NewdeskNo, NewOddNumbers, Number, "
                   "MachineNo from zzczjl"),
              QStringList {"换台|0001|00015|0002|00028|3|001"});
    // Read through Money::fromVariant, so the comparison is in Money whatever variant type the
    // engine returns.
    EXPECT_EQ(Money::fromVariant(value("select Money from zzczjl")), 62_yuan);
}

// The bill's member and its discount go with it; the freed desk starts without them.
TEST_P(TerminalTablesTest, change_takes_the_member_and_discount_state_along)
{
    // Sets member and discount state on the source desk first. Afterwards 0001 must be back to no
    // member, discount 1 and 0.
    db().exec("update zzgl set MemberNo='V0001', CurDiscounted=0.9, CurDiscountYHed=3 "
              "where SerialNumber='0001'");
    ASSERT_EQ(reply({head("HT"), at({{1, "0001"}, {9, "0002"}})}),
              (QStringList {"0001 转到 0002", "转台成功"}));
    EXPECT_EQ(rows("select SerialNumber, MemberNo, CurDiscounted, CurDiscountYHed from zzgl "
                   "where SerialNumber in ('0001', '0002') order by SerialNumber"),
              (QStringList {"0001||1|0", "0002|V0001|0.9|3"}));
}

// Merging into 0003 keeps its bill 00031 and servicer 2345 and gives it 6 guests and the joined
// guest info 靠窗生日. The moved lines take the target's bill, servicer, guest count and start time.
TEST_P(TerminalTablesTest, merge_joins_guests_and_moves_the_lines_onto_the_target_bill)
{
    EXPECT_EQ(reply({head("BT"), at({{1, "0001"}, {9, "0003"}})}),
              (QStringList {"0001 并到 0003", "并台成功"}));
    EXPECT_EQ(desk("0003"), QStringList {"1|占用|00031|1|6|靠窗生日|2345|0"});
    EXPECT_EQ(desk("0001"), QStringList {"0|空闲|00014|4|0|||0"});
    EXPECT_EQ(rows("select OddNumbers, ServicerNo, GuestNumber from xsmx where Checkout=0 "
                   "and SerialNumber='0003' and StartTime=? order by zj",
                   {"2024-05-02 10:00:00"}),
              (QStringList {"00031|2345|6", "00031|2345|6"}));
    EXPECT_EQ(rows("select Operation, OlddeskNo, NewdeskNo from zzczjl"),
              QStringList {"并台|0001|0003"});
}

TEST_P(TerminalTablesTest, clear_frees_paid_desks_and_desks_never_ordered)
{
    EXPECT_EQ(reply({head("CT"), at({{1, "0006"}})}), QStringList {"0006号清台成功"});
    // Paid: the row keeps its last bill, guests and start time until the next open.
    EXPECT_EQ(rows("select Flag, OddNumbers, WaterNo, GuestNumber, StartTime from zzgl "
                   "where SerialNumber='0006'"),
              QStringList {"0|00062|2|3|2024-05-02 12:00:00"});
    // Opened and never ordered: freed, its unused bill number given back.
    ask({head("KT"), at({{1, "0002"}, {6, "2"}})});
    // Clearing the desk just opened at 0002 gives it bill 00027 and water number 7, not the values
    // the open took.
    EXPECT_EQ(reply({head("CT"), at({{1, "0002"}})}), QStringList {"0002号清台成功"});
    EXPECT_EQ(rows("select Flag, OddNumbers, WaterNo from zzgl where SerialNumber='0002'"),
              QStringList {"0|00027|7"});
    EXPECT_EQ(rows("select Operation, OlddeskNo, MachineNo from zzczjl where Operation='清台' "
                   "order by zj"),
              (QStringList {"清台|0006|001", "清台|0002|001"}));
}

TEST_P(TerminalTablesTest, header_change_rewrites_desk_and_lines)
{
    EXPECT_EQ(reply({head("XGTT"), at({{1, "0001"}, {9, "5"}, {12, "12"}})}),
              (QStringList {"0001 台头已修改", "修改台头成功"}));
    EXPECT_EQ(
        rows("select GuestNumber, ServicerNo, ServicerName from zzgl where SerialNumber='0001'"),
        QStringList {"5|0012|小王"});
    EXPECT_EQ(rows("select distinct GuestNumber, ServicerNo from xsmx where OddNumbers='00015'"),
              QStringList {"5|0012"});
}

TEST_P(TerminalTablesTest, desk_command_refusals_change_nothing)
{
    const RequestCase cases[] = {
        {"change from free",
         {head("HT"), at({{1, "0002"}, {9, "0004"}})},
         {"原桌帐不是开台状态", "换台失败"}},
        {"change to reserved",
         {head("HT"), at({{1, "0001"}, {9, "0005"}})},
         {"新桌帐不是空闲状态", "换台失败"}},
        {"change to unknown",
         {head("HT"), at({{1, "0001"}, {9, "0404"}})},
         {"新台号不存在", "换台失败"}},
        {"change from unknown",
         {head("HT"), at({{1, "0404"}, {9, "0002"}})},
         {"原台号不存在", "换台失败"}},
        {"change to held",
         {head("HT"), at({{1, "0001"}, {9, "0009"}})},
         {"0009 此桌帐正在checkout", "换台失败"}},
        {"merge into itself", {head("BT"), at({{1, "0001"}, {9, "0001"}})}, {"并台失败"}},
        {"merge into free",
         {head("BT"), at({{1, "0001"}, {9, "0002"}})},
         {"并到桌帐不是开台状态", "并台失败"}},
        {"merge into held",
         {head("BT"), at({{1, "0001"}, {9, "0007"}})},
         {"0007 此桌帐正在checkout", "并台失败"}},
        {"clear free", {head("CT"), at({{1, "0002"}})}, {"0002号当前为空闲状态", "撤台失败"}},
        {"clear reserved", {head("CT"), at({{1, "0005"}})}, {"0005号当前为预定状态", "撤台失败"}},
        {"clear with open lines",
         {head("CT"), at({{1, "0001"}})},
         {"0001号有未结算账单", "撤台失败"}},
        {"clear unknown", {head("CT"), at({{1, "0404"}})}, {"无此桌帐号 撤台失败"}},
        {"header of free",
         {head("XGTT"), at({{1, "0002"}, {9, "2"}})},
         {"此桌帐不是开台状态", "修改台头失败"}},
        {"header of unknown",
         {head("XGTT"), at({{1, "0404"}, {9, "2"}})},
         {"无此桌帐编号", "修改台头失败"}},
        {"header without guests", {head("XGTT"), at({{1, "0001"}})}, {"修改台头失败"}},
        {"header of held",
         {head("XGTT"), at({{1, "0007"}, {9, "2"}})},
         {"0007 此桌帐正在checkout", "修改台头失败"}},
        {"no line 2", {head("HT")}, {"原台号不存在", "换台失败"}},
    };
    // The snapshot is taken once. Each refusal must leave the database exactly as before, or this
    // and every later case fail.
    const QString before = state();
    for (const RequestCase &c : cases) {
        EXPECT_EQ(reply(c.request), c.reply) << c.name;
        EXPECT_EQ(state(), before) << c.name;
    }
}

TEST_P(TerminalTablesTest, rush_prebill_and_serve_marks)
{
    // With this flag at 0, 催菜 reports success and puts no rows into dyrw.
    GintXtcsIsKitchenPrint = 0;
    EXPECT_EQ(reply({head("ZZCC"), at({{1, "0001"}})}), QStringList {"催菜成功"});
    EXPECT_EQ(value("select count(*) from dyrw").toInt(), 0);
    // With 003 in the head, 打印点菜 is refused for lack of print permission, while the plain bill
    // print that follows succeeds.
    EXPECT_EQ(reply({head("DYDC", "003"), at({{1, "0001"}})}),
              (QStringList {"打印未完成", "当前登录服务员无打印权限"}));
    EXPECT_EQ(reply({head("DXFD"), at({{1, "0001"}})}), QStringList {"0001号台账单打印成功"});
    // After the two 勾挑 calls, the open lines read 00001 正常 and 00002 已上, as the query below
    // checks.
    EXPECT_EQ(reply({head("GT"), at({{1, "0001"}, {9, "2"}})}), QStringList {"勾挑成功"});
    EXPECT_EQ(reply({head("GT"), at({{1, "0001"}, {9, "1"}})}), QStringList {"勾挑成功"});
    EXPECT_EQ(rows("select ProductNo, ServiceMark from xsmx where OddNumbers='00015' and "
                   "Checkout=0 order by zj"),
              (QStringList {"00001|正常", "00002|已上"}));
    // Rushing a dish on a desk that is not open answers with three lines and changes nothing.
    EXPECT_EQ(reply({head("CPCC"), at({{1, "0002"}, {9, "1"}})}),
              (QStringList {"0002 此桌帐未开台", "请开台后重新发送", "催菜失败"}));
}

TEST_P(TerminalTablesTest, queries_answer_from_the_desks_and_notices)
{
    // Only notices dated today are listed, so the one dated 2024-05-01 is expected to be left out.
    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    db().exec("insert into tz (DateTime, NoticeContent) values (?, '今晚包间已满')",
              {today + " 09:00:00"});
    db().exec("insert into tz (DateTime, NoticeContent) values ('2024-05-01 09:00:00', '旧通知')");
    // Returning one 宫保鸡丁 adds the "-1份" line to the bill query and lowers its total to 34.00.
    ask({head("TC"), returnLine("0001", "00001", "1")});
    const RequestCase cases[] = {
        {"ordering may start", {head("KSDC"), at({{1, "1"}})}, {"1 开始点菜"}},
        {"ordering on free",
         {head("KSDC"), at({{1, "0002"}})},
         {"0002号桌帐当前为空闲状态 无法开始点菜"}},
        {"bill",
         {head("ZDCX"), at({{1, "0001"}})},
         {"0001号台点菜单", "--------------------", "宫保鸡丁 2份", "拍黄瓜 1份", "宫保鸡丁 -1份",
          "消费金额:34.00"}},
        {"free count", {head("KXHZ")}, {"空闲餐台查询", "--------------------", "空闲餐台总数:4"}},
        {"free per class",
         {head("LBKX")},
         {"空闲餐台分类查询", "--------------------", "包间空闲数:2", "大厅空闲数:2"}},
        {"state",
         {head("THKX"), at({{1, "0006"}})},
         {"餐台状态查询", "--------------------", "0006号餐台状态:结账"}},
        {"state unknown",
         {head("THKX"), at({{1, "0404"}})},
         {"餐台状态查询", "--------------------", "0404 无此台号", "请确认台号后重新发送",
          "餐台状态失败"}},
        {"reservations",
         {head("YDHZ")},
         {"预订信息查询", "--------------------", "0005:王先生 18:00"}},
        {"reservation",
         {head("THYD"), at({{1, "0005"}})},
         {"桌帐预订信息", "--------------------", "0005号预订信息:王先生 18:00"}},
        {"no reservation",
         {head("THYD"), at({{1, "0002"}})},
         {"桌帐预订信息", "--------------------", "0002 没有预订"}},
        {"notices", {head("CKTZ")}, {"后台通知", today + " 09:00:00 | 今晚包间已满"}},
    };
    for (const RequestCase &c : cases)
        EXPECT_EQ(reply(c.request), c.reply) << c.name;
    // With every notice deleted, 查看通知 answers the no-notice line instead of an empty list.
    db().exec("delete from tz");
    EXPECT_EQ(reply({head("CKTZ")}), (QStringList {"后台通知", "今日没有通知内容！"}));
}

// Every test in this suite runs once per engine from testEngines, named by engineName.
INSTANTIATE_TEST_SUITE_P(Engines, TerminalTablesTest, ::testing::ValuesIn(testEngines()),
                         engineName);

} // namespace
