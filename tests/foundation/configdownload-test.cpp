/*
 * Checks how a cloud reply text becomes rows of the till's configuration tables. The helpers build
 * a reply as compact JSON with message, result and data, where data is an array of rows of values
 * read by position. ConfigDownloadTest calls StoreConfigReply through store(), then reads the
 * tables back with column, scalar and snapshot, and reads GstrLastServerError for the failure
 * text. Both fixtures run once per database engine. ConfigDownloadCloudTest also starts a
 * CloudSimServer and points the Cloud/ServicesBaseUrl setting at it, so the Download routines run
 * end to end against its sample store.
 */
#include <tests/support/testdatabase.h>

#include <frontdesk/foundation/cloud/configdownload.h>
#include <frontdesk/foundation/md5.h>
#include <tools/cloudsim/cloudsimserver.h>

#include <common/GlobalVal.h>
#include <common/tillschema.h>
#include <common/tillsettings.h>
#include <platform/db/storageerror.h>
#include <platform/money/money.h>
#include <platform/text/gbk.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <memory>

namespace {

using namespace MoneyLiterals;

// Builds the reply object the store reads: data is the given rows, result defaults to the text "0"
// (the accepted result), and the message is the cloud's text. Tests pass "1" or the number 1 as
// result to get a refusal. QJsonObject keeps its keys sorted, so the text always reads
// {"data":...,"message":...,"result":...}.
QString replyOf(const QList<QJsonArray> &rows, const QJsonValue &result = QStringLiteral("0"),
                const QString &message = QStringLiteral("查询成功"))
{
    // Each row is appended as a single element, so data is an array of arrays even when there is
    // one row; replyOf({}) gives data [].
    QJsonArray data;
    for (const QJsonArray &row : rows)
        data.append(row);
    QJsonObject o;
    o.insert(QStringLiteral("message"), message);
    o.insert(QStringLiteral("result"), result);
    o.insert(QStringLiteral("data"), data);
    // Compact output has no whitespace, so tests that cut the text at a found index or with
    // chopped() get exactly the bytes they aim at.
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// A row of n values "v<position>", with the given positions set.
QJsonArray rowOf(int n, const QList<QPair<int, QJsonValue>> &set)
{
    // The filler "v0".."v(n-1)" marks each position, so a column that reads "v32" shows it was
    // taken from position 32.
    QJsonArray row;
    for (int i = 0; i < n; ++i)
        row.append(QStringLiteral("v%1").arg(i));
    // Each set position replaces its filler in place, so the row keeps n values; positions are
    // meant to lie in 0..n-1.
    for (const auto &p : set)
        row.replace(p.first, p.second);
    return row;
}

// A zzgl row of 21 values: serial, name, an empty value, the class 大厅, the flag and the status 占用.
// Positions 7, 16, 17 and 18 get 0 so those columns read numbers instead of "vN" text; the
// broken-reply test shows position 7 must be a whole number.
QJsonArray deskRow(const QString &serial, const QString &name, int flag)
{
    return rowOf(21,
                 {{0, serial},
                  {1, name},
                  {2, QString()},
                  {3, QStringLiteral("大厅")},
                  {4, flag},
                  {5, QStringLiteral("占用")},
                  {7, 0},
                  {16, 0},
                  {17, 0},
                  {18, 0}});
}

// An sp row of 37 values: number at 0, name at 1, price at 5, large class 热菜 at 11 and the kind 菜品
// at 22.
QJsonArray dishRow(const QString &no, const QString &name, const QJsonValue &price)
{
    QJsonArray row = rowOf(37,
                           {{0, no},
                            {1, name},
                            {5, price},
                            {11, QStringLiteral("热菜")},
                            {22, QStringLiteral("菜品")}});
    // These positions get 1 so the columns read from them receive a number instead of the "vN"
    // filler.
    for (int p : {6, 7, 8, 9, 15, 17, 18, 19, 33, 34, 35, 36})
        row.replace(p, 1);
    return row;
}

// Builds the single SystemInfo row of 45 values, positions 0..44, each chosen so the test can see
// where it lands in xtcs and sjtw.
QJsonArray systemRow()
{
    QJsonArray row;
    // Spaces around the store name show it is trimmed: UserName reads "小馆".
    row.append(QStringLiteral(" 小馆 "));
    // The text "null" at position 1 comes out as empty text, as the expected Telephone shows.
    row.append(QStringLiteral("null"));
    row.append(QJsonValue()); // a JSON null reads as "null" too
    // Positions 3..8 hold their own index as numbers, so CommodityCode reads 3 and IsClearDesk
    // reads 8.
    for (int p = 3; p <= 8; ++p)
        row.append(p);
    // Position 9 is the only fraction; it becomes ServiceRate 0.1.
    row.append(0.1);
    // Positions 10..36 hold their index as text, so integer columns such as MemberTicket (10) and
    // KeepDays (30) must parse text.
    for (int p = 10; p <= 36; ++p)
        row.append(QString::number(p));
    // Positions 37 and 38 are the business hours; 39 is a plain number.
    row.append(QStringLiteral("09:00"));
    row.append(QStringLiteral("22:00"));
    row.append(30);
    // Positions 40..44 are the five texts that sjtw receives, joined in this order by the test's
    // query.
    for (const char *t : {"小馆", "人民路1号", "0571-1234567", "欢迎光临", "谢谢"})
        row.append(QString::fromUtf8(t));
    return row;
}

// Runs once per engine through DbTest. SetUp stops early when the base skipped the engine or
// failed, so nothing more runs on a database that is not there.
class ConfigDownloadTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ensureTestApplication();
    }

    // Passes the reply text straight to StoreConfigReply. The tests treat false as "refused or
    // unreadable" and then read GstrLastServerError.
    bool store(ConfigTable table, const QString &reply) { return StoreConfigReply(table, reply); }

    // Runs the query and collects the first value of every row as text. A query with no rows gives
    // an empty list.
    QStringList column(const QString &sql, const QVariantList &values = {})
    {
        QStringList out;
        Database d = db();
        QSqlQuery q(d.sql());
        d.run(q, sql, values);
        while (q.next())
            out << q.value(0).toString();
        return out;
    }

    // Returns the first value the query yields, through Database::scalar.
    QVariant scalar(const QString &sql, const QVariantList &values = {})
    {
        return db().scalar(sql, values);
    }

    // Every row of a table as text, sorted: what "unchanged" is compared on.
    QStringList snapshot(const QString &table)
    {
        // Each row becomes one string of its values joined by '|', and NULL reads as empty text.
        // Because select * has no order, sorting makes two snapshots compare equal whatever order
        // the engine returns.
        QStringList rows;
        Database d = db();
        QSqlQuery q(d.sql());
        d.run(q, QStringLiteral("select * from ") + table, {});
        while (q.next()) {
            QStringList values;
            for (int c = 0; c < q.record().count(); ++c)
                values << q.value(c).toString();
            rows << values.join(QLatin1Char('|'));
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    // Sale lines of open and settled bills; a bare table when the schema has none yet.
    void addSaleLine(const QString &productNo, const QString &largeClass, const QString &priceMode,
                     int checkout)
    {
        // Creates xsmx only when the schema lacks it, and then with just the five columns filled
        // here. Every line belongs to bill B001. The tests pass Checkout 0 for an open bill and 1
        // for a settled one.
        Database d = db();
        if (!d.tableExists(QStringLiteral("xsmx")))
            d.exec(QStringLiteral("create table xsmx (OddNumbers text, ProductNo text, "
                                  "LargeClass text, PriceMode text, Checkout integer)"));
        d.exec(QStringLiteral("insert into xsmx (OddNumbers, ProductNo, LargeClass, PriceMode, "
                              "Checkout) values (?, ?, ?, ?, ?)"),
               {QStringLiteral("B001"), productNo, largeClass, priceMode, checkout});
    }

    // Two cashiers that the tests expect to survive a failed store unchanged, found through
    // snapshot("sky").
    void seedCashiers()
    {
        for (const char *no : {"001", "002"})
            db().exec(QStringLiteral("insert into sky (SerialNumber, Names, Pwd, Retreat) "
                                     "values (?, ?, ?, 1)"),
                      {QString::fromLatin1(no), QStringLiteral("老员工"), QStringLiteral("X")});
    }
};

// The expected mapping: the text is trimmed, 是, 1 and 01 give "true", and 否, 0, 00 and "null" give
// "false". Any other text is kept trimmed, for example " maybe " gives "maybe", and an empty text
// stays empty.
TEST(YesNoToBoolTextTest, maps_yes_and_no_codes_and_keeps_other_text)
{
    const QList<QPair<QString, QString>> cases = {
        {QStringLiteral("是"), QStringLiteral("true")},
        {QStringLiteral(" 1 "), QStringLiteral("true")},
        {QStringLiteral("01"), QStringLiteral("true")},
        {QStringLiteral("否"), QStringLiteral("false")},
        {QStringLiteral("0"), QStringLiteral("false")},
        {QStringLiteral("00"), QStringLiteral("false")},
        {QStringLiteral("null"), QStringLiteral("false")},
        {QStringLiteral(" maybe "), QStringLiteral("maybe")},
        {QStringLiteral("true"), QStringLiteral("true")},
        {QString(), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(YesNoToBoolText(c.first), c.second) << c.first.toStdString();
}

// Each configuration table must have the columns of its TillTable definition, in the same order,
// compared case-insensitively. SystemInfo also writes sjtw, so that table is checked too.
TEST_P(ConfigDownloadTest, configuration_tables_exist_with_their_columns_in_order)
{
    Database d = db();
    // A failed ASSERT_NE stops the whole test, so a table missing from the definitions hides the
    // checks of the tables after it.
    for (ConfigTable t : AllConfigTables()) {
        QStringList tables {configSource(t).table};
        if (t == ConfigTable::SystemInfo)
            tables << QStringLiteral("sjtw");
        for (const QString &name : tables) {
            const TableDef *def = TillTable(name);
            ASSERT_NE(def, nullptr) << name.toStdString();
            EXPECT_EQ(d.tableColumns(name).join(QLatin1Char(',')).toLower(),
                      def->columnNames().join(QLatin1Char(',')).toLower())
                << name.toStdString();
        }
    }
}

// One table's case: two reply rows and a query that returns the expected text for each row.
struct SimpleCase
{
    ConfigTable table;
    QJsonArray rowA;
    QJsonArray rowB;
    const char *check; // one text per row, in zj order where the table has a key
    QStringList expected;
};

// Stores into each simple table twice and checks that only the second reply's rows remain, in
// reply order where the table has a zj key.
TEST_P(ConfigDownloadTest, simple_tables_are_replaced_by_the_reply)
{
    // The rows test trimming (" 01 " and "0001 " read "01" and "0001") and number parsing: kw's "
    // " price reads 0, and fwy's text "1" values read 1. The pda expectation "01一号机" holds only if
    // ServicerNo and ServicerName hold empty text rather than NULL, because || with NULL yields
    // NULL in SQL.
    const QList<SimpleCase> cases = {
        {ConfigTable::Zzfl,
         {QStringLiteral(" 01 "), QStringLiteral("大厅"), QString()},
         {QStringLiteral("02"), QStringLiteral("包间"), QString()},
         "select SerialNumber || DeskClass from zzfl order by zj",
         {QStringLiteral("01大厅"), QStringLiteral("02包间")}},
        {ConfigTable::Zzdyj,
         {QStringLiteral("0001 "), QStringLiteral("结账单"), QStringLiteral("前台"),
          QStringLiteral("80"), QStringLiteral("A1")},
         {QStringLiteral("0001"), QStringLiteral("划菜单"), QStringLiteral("厨房"),
          QStringLiteral("58"), QStringLiteral("A1")},
         "select DeskNo || Bill || Printer || width from zzdyj order by zj",
         {QStringLiteral("0001结账单前台80"), QStringLiteral("0001划菜单厨房58")}},
        {ConfigTable::Dyj,
         {QStringLiteral("前台"), QStringLiteral("80"), QString()},
         {QStringLiteral("前台"), QStringLiteral("58"), QString()},
         "select Printer || width from dyj order by zj",
         {QStringLiteral("前台80"), QStringLiteral("前台58")}},
        {ConfigTable::Ywy,
         {QStringLiteral("01"), QStringLiteral("王五"), QString()},
         {QStringLiteral("02"), QStringLiteral("赵六"), QString()},
         "select BusinessNo || BusinessMan from ywy order by zj",
         {QStringLiteral("01王五"), QStringLiteral("02赵六")}},
        {ConfigTable::Tcly,
         {QStringLiteral("01"), QStringLiteral("上错菜"), QString()},
         {QStringLiteral("02"), QStringLiteral("客人不要"), QString()},
         "select SerialNumber || RetreatReason from tcly order by zj",
         {QStringLiteral("01上错菜"), QStringLiteral("02客人不要")}},
        {ConfigTable::Kw,
         {QStringLiteral("001"), QStringLiteral("微辣"), QStringLiteral("2"), QString()},
         {QStringLiteral("002"), QStringLiteral("加蛋"), QStringLiteral(" "), QString()},
         "select SerialNumber || Names || cast(cast(AddPrice as integer) as text) "
         "from kw order by zj",
         {QStringLiteral("001微辣2"), QStringLiteral("002加蛋0")}},
        {ConfigTable::Jsxm,
         {QStringLiteral("01"), QStringLiteral("服务费"), 10, QString()},
         {QStringLiteral("02"), QStringLiteral("包装费"), 2, QString()},
         "select SerialNumber || ProjectName from jsxm order by zj",
         {QStringLiteral("01服务费"), QStringLiteral("02包装费")}},
        {ConfigTable::Fwy,
         {QStringLiteral("01"), QStringLiteral("小李"),
          QStringLiteral("E10ADC3949BA59ABBE56E057F20F883E"), 1, 0, QString()},
         {QStringLiteral("02"), QStringLiteral("小张"), QString(), QStringLiteral("1"),
          QStringLiteral("1"), QString()},
         "select JobNo || UserName || cast(PrintBill as text) || cast(RetreatFood as text) "
         "from fwy order by zj",
         {QStringLiteral("01小李10"), QStringLiteral("02小张11")}},
        {ConfigTable::Dw,
         {QStringLiteral(" 份 ")},
         {QStringLiteral("斤")},
         "select Unit from dw",
         {QStringLiteral("份"), QStringLiteral("斤")}},
        {ConfigTable::Czsp,
         {QStringLiteral("1001"), QStringLiteral("鱼"), QString()},
         {QStringLiteral("1002"), QStringLiteral("虾"), QString()},
         "select ProductNo || ProductName from czsp order by zj",
         {QStringLiteral("1001鱼"), QStringLiteral("1002虾")}},
        {ConfigTable::Pda,
         {QStringLiteral("01"), QStringLiteral("一号机"), QString()},
         {QStringLiteral("02"), QStringLiteral("二号机"), QString()},
         "select OrderMachineNo || OrderMachineName || ServicerNo || ServicerName "
         "from pda order by zj",
         {QStringLiteral("01一号机"), QStringLiteral("02二号机")}},
    };
    // Each case stores into its own table, so the cases do not depend on each other's rows.
    for (const SimpleCase &c : cases) {
        // SCOPED_TRACE on the table name tells the failing case apart in the output.
        const QString table = configSource(c.table).table;
        SCOPED_TRACE(table.toStdString());
        // Two downloads: the second must replace what the first wrote, not add to it.
        ASSERT_TRUE(store(c.table, replyOf({c.rowB}))) << GstrLastServerError.toStdString();
        // Had the second store added rows instead of replacing them, rowB would appear twice and
        // the expected list would not match.
        ASSERT_TRUE(store(c.table, replyOf({c.rowA, c.rowB}))) << GstrLastServerError.toStdString();
        QStringList got = column(QString::fromUtf8(c.check));
        QStringList expected = c.expected;
        // The dw check query has no order by, so both lists are sorted before they are compared.
        if (c.table == ConfigTable::Dw) {
            got.sort();
            expected.sort();
        }
        EXPECT_EQ(got, expected);
        // A successful store leaves GstrLastServerError empty.
        EXPECT_TRUE(GstrLastServerError.isEmpty());
    }
}

// The reply here has unquoted keys and single-quoted values, which is not strict JSON, and the
// store still reads it.
TEST_P(ConfigDownloadTest, loosely_written_reply_is_read)
{
    ASSERT_TRUE(store(ConfigTable::Zzfl,
                      QStringLiteral("{message:查询成功,result:0,data:[['01','大厅','']]}")))
        << GstrLastServerError.toStdString();
    EXPECT_EQ(column(QStringLiteral("select DeskClass from zzfl")),
              QStringList {QStringLiteral("大厅")});
}

TEST_P(ConfigDownloadTest, zzgl_keeps_desks_in_use_and_replaces_free_and_disabled_ones)
{
    // The seeded desks are free 0001, occupied 0002 and free 0101. The insert adds 0201, disabled
    // with flag 3, and 0301, reserved with flag 2.
    m_database->seed(QStringLiteral("desks.sql")); // 0001 free, 0002 occupied, 0101 free
    db().exec(QStringLiteral("insert into zzgl (SerialNumber, DeskName, Flag, Status) values "
                             "('0201', 'C1', 3, '停用'), ('0301', 'D1', 2, '预定')"));

    // The reply renames the occupied desk and would set it free, and it sends the disabled 0201
    // with flag 0 and spaces around its number.
    QJsonArray occupied = deskRow(QStringLiteral("0002"), QStringLiteral("新A2"), 0);
    QJsonArray enabled = deskRow(QStringLiteral(" 0201 "), QStringLiteral("C1"), 0);
    QJsonArray full = deskRow(QStringLiteral("0001"), QStringLiteral("新A1"), 0);
    // The full row fills other positions so the test can follow them: 6 to OddNumbers, 7 to
    // GuestNumber, 16 to Consumption, 17 to WaterNo, 18 to Conflict and 20 to Extension.
    full.replace(6, QStringLiteral("X001"));
    full.replace(7, QStringLiteral("4"));
    full.replace(16, QStringLiteral("12.5"));
    full.replace(17, 7);
    full.replace(18, QJsonValue()); // a null number stores NULL
    full.replace(20, QStringLiteral("ext"));
    ASSERT_TRUE(store(
        ConfigTable::Zzgl,
        replyOf({full, occupied, enabled, deskRow(QStringLiteral("0401"), QStringLiteral("E1"), 0),
                 deskRow(QStringLiteral("0301"), QStringLiteral("新D1"), 0)})))
        << GstrLastServerError.toStdString();

    // The expected result: occupied 0002 and reserved 0301 keep their old names and status. 0001,
    // 0201 and the new 0401 take the reply's rows with status 空闲, although the reply sends 占用.
    // 0101 is missing from the reply and not in use, so it is gone.
    EXPECT_EQ(column(QStringLiteral("select SerialNumber || ':' || DeskName || ':' || Status "
                                    "from zzgl order by SerialNumber")),
              (QStringList {QStringLiteral("0001:新A1:空闲"), QStringLiteral("0002:A2:占用"),
                            QStringLiteral("0201:C1:空闲"), QStringLiteral("0301:D1:预定"),
                            QStringLiteral("0401:E1:空闲")}));
    // The occupied desk keeps its bill state.
    EXPECT_EQ(scalar(QStringLiteral("select WaterNo from zzgl where SerialNumber='0002'")).toInt(),
              5);
    // WaterNo 5 and Conflict 3 are the seeded values of desk 0002, which a replaced row would have
    // lost.
    EXPECT_EQ(scalar(QStringLiteral("select Conflict from zzgl where SerialNumber='0002'")).toInt(),
              3);
    // Values by position; after the 22 downloaded values the desk takes no whole-bill discount.
    EXPECT_EQ(column(QStringLiteral("select Class || OddNumbers || cast(GuestNumber as text) || "
                                    "cast(WaterNo as text) || Extension || StartTime "
                                    "from zzgl where SerialNumber='0001'")),
              QStringList {QStringLiteral("大厅X00147extv8")});
    // Position 16, the text "12.5", becomes 12.5 yuan, and position 18, a JSON null, becomes NULL.
    // StartTime reads "v8", so it comes from position 8.
    EXPECT_EQ(Money::fromVariant(
                  scalar(QStringLiteral("select Consumption from zzgl where SerialNumber='0001'"))),
              12.5_yuan);
    EXPECT_TRUE(
        scalar(QStringLiteral("select Conflict from zzgl where SerialNumber='0001'")).isNull());
    // The test expects three desks with flag 0, each with CurDiscounted 1 and CurDiscountYHed 0.
    EXPECT_EQ(column(QStringLiteral("select cast(CurDiscounted as integer) || ',' || "
                                    "cast(CurDiscountYHed as integer) from zzgl where Flag=0")),
              (QStringList {QStringLiteral("1,0"), QStringLiteral("1,0"), QStringLiteral("1,0")}));
}

TEST_P(ConfigDownloadTest, sp_keeps_dishes_on_open_bills_and_skips_their_numbers)
{
    // Three old dishes at price 20. 1001 is on an open bill (Checkout 0), 1002 only on a settled
    // one, and 1003 on none.
    for (const char *no : {"1001", "1002", "1003"})
        db().exec(
            QStringLiteral("insert into sp (ProductNo, ProductName, Price) values (?, ?, 20)"),
            {QString::fromLatin1(no), QStringLiteral("宫保鸡丁")});
    addSaleLine(QStringLiteral("1001"), QStringLiteral("热菜"), QStringLiteral("售价"), 0);
    addSaleLine(QStringLiteral("1002"), QStringLiteral("热菜"), QStringLiteral("售价"), 1);

    // 1001 is kept with its old name and its price of 20 rather than the reply's 30. The reply's "
    // 1001 " is trimmed, matches the kept dish and is not added again. 1002 takes the reply's
    // name, 1003 is gone, and 1004 is added although it shares the kept dish's name.
    ASSERT_TRUE(store(ConfigTable::Sp,
                      replyOf({dishRow(QStringLiteral(" 1001 "), QStringLiteral("宫保鸡丁"), 30),
                               dishRow(QStringLiteral("1002"), QStringLiteral("鱼香肉丝"), 18),
                               // Same name as the kept dish, another number: a dish of its own.
                               dishRow(QStringLiteral("1004"), QStringLiteral("宫保鸡丁"), 25)})))
        << GstrLastServerError.toStdString();

    EXPECT_EQ(column(QStringLiteral("select ProductNo || ProductName from sp order by ProductNo")),
              (QStringList {QStringLiteral("1001宫保鸡丁"), QStringLiteral("1002鱼香肉丝"),
                            QStringLiteral("1004宫保鸡丁")}));
    EXPECT_EQ(
        Money::fromVariant(scalar(QStringLiteral("select Price from sp where ProductNo='1001'"))),
        20_yuan);
    EXPECT_EQ(
        Money::fromVariant(scalar(QStringLiteral("select Price from sp where ProductNo='1004'"))),
        25_yuan);
}

TEST_P(ConfigDownloadTest, sp_values_land_in_their_columns)
{
    // Sets each position to a value that tells it apart from the others.
    QJsonArray row
        = dishRow(QStringLiteral("2001"), QStringLiteral(" 啤酒 "), QStringLiteral("8.5"));
    // The text price "12.34" must parse to exactly 12.34 yuan. The empty text at position 6 reads
    // MemberPrice 0, and " 100 " at 8 reads Stock 100.
    row.replace(5, QStringLiteral("12.34"));
    row.replace(6, QStringLiteral(""));
    row.replace(8, QStringLiteral(" 100 "));
    row.replace(21, QStringLiteral("吧台"));
    row.replace(36, 7);
    ASSERT_TRUE(store(ConfigTable::Sp, replyOf({row}))) << GstrLastServerError.toStdString();

    // Position 1 reaches ProductName with its spaces kept. BarCode comes from 2, Unit from 10,
    // LargeClass from 11, KitchenPrinting from 21, Flag from 22 and bs5 from 32; kc04 takes 7 from
    // position 36.
    EXPECT_EQ(column(QStringLiteral("select ProductName || '|' || BarCode || '|' || Unit || '|' || "
                                    "LargeClass || '|' || KitchenPrinting || '|' || Flag || '|' "
                                    "|| bs5 from sp")),
              QStringList {QStringLiteral(" 啤酒 |v2|v10|热菜|吧台|菜品|v32")});
    EXPECT_EQ(Money::fromVariant(scalar(QStringLiteral("select Price from sp"))), 12.34_yuan);
    EXPECT_EQ(Money::fromVariant(scalar(QStringLiteral("select MemberPrice from sp"))), 0_yuan);
    EXPECT_EQ(scalar(QStringLiteral("select Stock from sp")).toDouble(), 100);
    EXPECT_EQ(scalar(QStringLiteral("select kc04 from sp")).toDouble(), 7);
}

TEST_P(ConfigDownloadTest, tc_and_tcnr_keep_set_meals_on_open_bills)
{
    // Two old set meals with their contents. The sale lines put T01 and its dish 1001 on an open
    // bill, while T02 and its content 1005 are on none.
    Database d = db();
    for (const char *no : {"T01", "T02"})
        d.exec(QStringLiteral("insert into tc (PackageNo, PackageName) values (?, '旧')"),
               {QString::fromLatin1(no)});
    d.exec(QStringLiteral("insert into tcnr (ProductNo, PackageNo, PackageName, Unit) values "
                          "('1001', 'T01', '套餐A', '旧'), ('1005', 'T02', '套餐B', '旧')"));
    addSaleLine(QStringLiteral("T01"), QStringLiteral("套餐"), QStringLiteral("套餐"), 0);
    addSaleLine(QStringLiteral("1001"), QStringLiteral("热菜"), QStringLiteral("套餐"), 0);
    // A line without a number must not make every set meal stay.
    addSaleLine(QString(), QStringLiteral("套餐"), QStringLiteral("套餐"), 0);

    // A tc row of 8 values: number 0, name 1, price 3 and 1 at position 6.
    auto meal = [](const char *no) {
        return rowOf(8, {{0, QString::fromLatin1(no)}, {1, QStringLiteral("新")}, {3, 38}, {6, 1}});
    };
    // T01 stays with its old name 旧 because an open bill uses it. T02 is gone, and T03 is added
    // from the reply.
    ASSERT_TRUE(store(ConfigTable::Tc, replyOf({meal("T01"), meal("T03")})))
        << GstrLastServerError.toStdString();
    EXPECT_EQ(column(QStringLiteral("select PackageNo || PackageName from tc order by PackageNo")),
              (QStringList {QStringLiteral("T01旧"), QStringLiteral("T03新")}));

    // A tcnr row of 10 values: product 0, numbers at 2 to 4, the package number T0x at 5, the
    // package name at 6 and the unit 新 at 7.
    auto content = [](const char *product, const char *package) {
        return rowOf(10,
                     {{0, QString::fromLatin1(product)},
                      {2, 1},
                      {3, 0},
                      {4, 38},
                      {5, QStringLiteral("T0x")},
                      {6, QString::fromUtf8(package)},
                      {7, QStringLiteral("新")}});
    };
    // The kept row 1001 of 套餐A keeps its old unit. The reply's 1001 in 套餐A is not added beside it,
    // although its PackageNo T0x differs from T01. 1001 in 套餐C and 1006 in 套餐A are added, and 1005
    // of T02 is gone.
    ASSERT_TRUE(store(
        ConfigTable::Tcnr,
        replyOf({content("1001", "套餐A"), content("1001", "套餐C"), content("1006", "套餐A")})))
        << GstrLastServerError.toStdString();
    EXPECT_EQ(column(QStringLiteral("select PackageName || ProductNo || Unit from tcnr "
                                    "order by PackageName, ProductNo")),
              (QStringList {QStringLiteral("套餐A1001旧"), QStringLiteral("套餐A1006新"),
                            QStringLiteral("套餐C1001新")}));
}

// Lines of settled bills, and open lines without a number, keep nothing: every old row goes.
TEST_P(ConfigDownloadTest, rows_no_open_bill_needs_are_all_replaced)
{
    // Old rows include ones with a NULL number. The coalesce in the checks would show such a row
    // as '-' if it stayed.
    Database d = db();
    d.exec(QStringLiteral("insert into sp (ProductNo, ProductName) values ('1001', '旧'), "
                          "('1002', '旧'), (null, '旧')"));
    d.exec(QStringLiteral("insert into tc (PackageNo, PackageName) values ('T01', '旧'), "
                          "(null, '旧')"));
    d.exec(QStringLiteral("insert into tcnr (ProductNo, PackageNo, PackageName, Unit) values "
                          "('1001', 'T01', '套餐A', '旧'), (null, 'T01', '套餐A', '旧')"));
    // 1001 and T01 are only on settled bills, and the open line has no number, so nothing is tied
    // to an open bill.
    addSaleLine(QStringLiteral("1001"), QStringLiteral("热菜"), QStringLiteral("售价"), 1);
    addSaleLine(QStringLiteral("T01"), QStringLiteral("套餐"), QStringLiteral("套餐"), 1);
    addSaleLine(QString(), QStringLiteral("套餐"), QStringLiteral("套餐"), 0);

    struct Case
    {
        ConfigTable table;
        QString reply;
        QString rows; // what the table holds afterwards
        QStringList expected;
    };
    // Each case expects the table to hold only the reply's one row afterwards.
    const Case cases[] = {
        {ConfigTable::Sp,
         replyOf({dishRow(QStringLiteral("1003"), QStringLiteral("新"), 18)}),
         QStringLiteral("select coalesce(ProductNo, '-') || ProductName from sp"),
         {QStringLiteral("1003新")}},
        {ConfigTable::Tc,
         replyOf(
             {rowOf(8, {{0, QStringLiteral("T03")}, {1, QStringLiteral("新")}, {3, 38}, {6, 1}})}),
         QStringLiteral("select coalesce(PackageNo, '-') || PackageName from tc"),
         {QStringLiteral("T03新")}},
        {ConfigTable::Tcnr,
         replyOf({rowOf(10,
                        {{0, QStringLiteral("1006")},
                         {2, 1},
                         {3, 0},
                         {4, 38},
                         {5, QStringLiteral("T03")},
                         {6, QStringLiteral("套餐C")},
                         {7, QStringLiteral("新")}})}),
         QStringLiteral("select coalesce(ProductNo, '-') || PackageName || Unit from tcnr"),
         {QStringLiteral("1006套餐C新")}},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(store(c.table, c.reply))
            << c.rows.toStdString() << ": " << GstrLastServerError.toStdString();
        EXPECT_EQ(column(c.rows), c.expected) << c.rows.toStdString();
    }
}

TEST_P(ConfigDownloadTest, dl_starts_with_the_two_fixed_classes)
{
    // The reply holds two classes; the expected table starts with 00全部 and 00套餐 ahead of them. The
    // cloud test counts these two extra rows for dl.
    ASSERT_TRUE(
        store(ConfigTable::Dl,
              replyOf({QJsonArray {QStringLiteral("01"), QStringLiteral("热菜"), QString()},
                       QJsonArray {QStringLiteral("02"), QStringLiteral("凉菜"), QString()}})));
    EXPECT_EQ(column(QStringLiteral("select SerialNumber || LargeClass from dl order by zj")),
              (QStringList {QStringLiteral("00全部"), QStringLiteral("00套餐"),
                            QStringLiteral("01热菜"), QStringLiteral("02凉菜")}));
}

TEST_P(ConfigDownloadTest, ka_only_adds_card_types_it_lacks)
{
    // An existing gold card that cannot be recharged (否); the reply's 金卡 says 是 and must not
    // change it.
    db().exec(QStringLiteral("insert into ka (CardType, Recharge) values ('金卡', '否')"));
    auto card = [](const char *type) {
        return QJsonArray {QString::fromUtf8(type), QStringLiteral("是"),
                           QStringLiteral("是"),    10,
                           QStringLiteral("折扣"),  0.9,
                           QStringLiteral("否"),    0,
                           QStringLiteral("是"),    QString()};
    };
    // The same reply is stored twice. 银卡 must appear once, so the store adds only missing card
    // types and never duplicates them. DiscountRate comes from position 5.
    const QString reply = replyOf({card("金卡"), card("银卡")});
    ASSERT_TRUE(store(ConfigTable::Ka, reply)) << GstrLastServerError.toStdString();
    ASSERT_TRUE(store(ConfigTable::Ka, reply)) << GstrLastServerError.toStdString();
    EXPECT_EQ(column(QStringLiteral("select CardType || Recharge from ka order by CardType")),
              (QStringList {QStringLiteral("金卡否"), QStringLiteral("银卡是")}));
    EXPECT_DOUBLE_EQ(
        scalar(QStringLiteral("select DiscountRate from ka where CardType='银卡'")).toDouble(),
        0.9);
}

TEST_P(ConfigDownloadTest, fkfs_flags_follow_the_method)
{
    // A fkfs row: name, use flag, remark text and income flag, at positions 0 to 3.
    auto method = [](const char *name, const char *use, const char *income) {
        return QJsonArray {QString::fromUtf8(name), QString::fromUtf8(use), QStringLiteral("r2"),
                           QString::fromUtf8(income)};
    };
    // IsDefault reads false in every row, and Remarks takes "r2" from position 2. The use and
    // income flags are compared exactly as the expected texts give them, case included; "null"
    // reads false and "maybe" is kept as it is.
    ASSERT_TRUE(store(ConfigTable::Fkfs,
                      replyOf({method("现金", "否", "是"), method("欠款", "1", "0"),
                               method("会员卡", "01", "null"), method("微信", " 是 ", "maybe")})));
    EXPECT_EQ(column(QStringLiteral("select PaymentMethod || ',' || IsDefault || ',' || "
                                    "ReceptionUse || ',' || IsIncome || ',' || Remarks "
                                    "from fkfs order by zj")),
              (QStringList {QStringLiteral("现金,false,true,true,r2"),
                            QStringLiteral("欠款,false,False,false,r2"),
                            QStringLiteral("会员卡,false,true,false,r2"),
                            QStringLiteral("微信,false,true,maybe,r2")}));
}

TEST_P(ConfigDownloadTest, system_info_fills_xtcs_and_sjtw_and_reads_null_as_empty)
{
    // Storing twice still leaves one row in xtcs, so the store replaces the row instead of adding
    // a second.
    ASSERT_TRUE(store(ConfigTable::SystemInfo, replyOf({systemRow()})));
    ASSERT_TRUE(store(ConfigTable::SystemInfo, replyOf({systemRow()})));

    EXPECT_EQ(scalar(QStringLiteral("select count(*) from xtcs")).toInt(), 1);
    // The expectation reads: the trimmed store name, empty Telephone and Address from the "null"
    // text and the JSON null, and the hours from positions 37 and 38.
    EXPECT_EQ(column(QStringLiteral("select UserName || '|' || Telephone || '|' || Address || '|' "
                                    "|| BusinessStart || '|' || BusinessEnd from xtcs")),
              QStringList {QStringLiteral("小馆|||09:00|22:00")});
    // Each column is paired with the position it comes from; the value at each position equals its
    // index, so the number proves the mapping.
    const QList<QPair<const char *, int>> integers
        = {{"CommodityCode", 3},      {"IsClearDesk", 8},
           {"MemberTicket", 10},      {"TakeawayMode", 11},
           {"Accurate", 17},          {"CalculationMethod", 18},
           {"PortTableComputer", 23}, {"MemberIntegralMethod", 31},
           {"IsShowSoldOut", 36},     {"KeepDays", 30}};
    for (const auto &c : integers)
        EXPECT_EQ(scalar(QStringLiteral("select %1 from xtcs").arg(QLatin1String(c.first))).toInt(),
                  c.second)
            << c.first;
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("select ServiceRate from xtcs")).toDouble(), 0.1);
    // sjtw receives positions 40 to 44 in order.
    EXPECT_EQ(column(QStringLiteral("select StoreName || Address || Telephone || Welcome || "
                                    "Remarks from sjtw")),
              QStringList {QStringLiteral("小馆人民路1号0571-1234567欢迎光临谢谢")});
}

TEST_P(ConfigDownloadTest, gzz_leaves_local_device_columns_empty)
{
    // Position 0 is not stored. The number at 1 arrives with spaces and must read "001".
    QJsonArray row;
    for (const char *v : {"ignored", " 001 ", "收银一", "前台", "80", "58"})
        row.append(QString::fromUtf8(v));
    // The numbers at positions 6, 7, 8, 10 and 11 are distinct enough for "12131" to show which
    // column took which position.
    row.append(2); // r6 GuXinExport
    row.append(1); // r7 GuXin
    row.append(1); // r8 OrderMode
    row.append(QStringLiteral("01"));
    row.append(3); // r10 ElectronicScale
    row.append(1); // r11 OpenAccountBox
    row.append(QStringLiteral("备注"));
    ASSERT_TRUE(store(ConfigTable::Gzz, replyOf({row}))) << GstrLastServerError.toStdString();

    // IpAddress, MacAddress, OpenMoneyBoxExport, PrinterMenu and PrinterMenu2 stay empty, whatever
    // the reply holds, while OutboundWarehouse takes "01" from position 9.
    EXPECT_EQ(column(QStringLiteral(
                  "select SerialNumber || '|' || MachineName || '|' || AccountPrinter || '|' || "
                  "AccountWidth || '|' || OpenMoneyBoxExport || '|' || KitchenPayWidth || '|' || "
                  "PrinterMenu || '|' || OutboundWarehouse || '|' || PrinterMenu2 || '|' || "
                  "IpAddress || '|' || MacAddress || '|' || Remarks from gzz")),
              QStringList {QStringLiteral("001|收银一|前台|80||58||01||||备注")});
    EXPECT_EQ(column(QStringLiteral("select cast(OrderMode as text) || cast(GuXinExport as text) "
                                    "|| cast(GuXin as text) || cast(ElectronicScale as text) || "
                                    "cast(OpenAccountBox as text) from gzz")),
              QStringList {QStringLiteral("12131")});
}

TEST_P(ConfigDownloadTest, czy_takes_its_values_from_their_cloud_positions)
{
    // Position 0 is the trimmed LoginName, 1 the name, 2 the password as sent and 4 the UserNo.
    // Position 3 is not used, and Level reads 2, which is not a value from the reply.
    ASSERT_TRUE(store(ConfigTable::Czy,
                      replyOf({QJsonArray {QStringLiteral(" admin "), QStringLiteral("管理员"),
                                           QStringLiteral("E10ADC3949BA59ABBE56E057F20F883E"),
                                           QStringLiteral("unused"), QStringLiteral("U01")}})));
    EXPECT_EQ(column(QStringLiteral("select UserNo || '|' || UserName || '|' || LoginName || '|' "
                                    "|| Pwd || '|' || cast(Level as text) from czy")),
              QStringList {QStringLiteral("U01|管理员|admin|E10ADC3949BA59ABBE56E057F20F883E|2")});
}

TEST_P(ConfigDownloadTest, sky_rights_are_whole_numbers_and_discounts_fractions)
{
    // Positions 3 to 12 are rights given as text "1", except position 5, which is empty.
    QJsonArray row {QStringLiteral("001"), QStringLiteral("张三"), QStringLiteral("ABC")};
    for (int p = 3; p <= 12; ++p)
        row.append(p == 5 ? QJsonValue(QStringLiteral("")) : QJsonValue(QStringLiteral("1")));
    // Position 13 is a JSON number and 14 a text. Both must become fractional discounts, 0.8 and
    // 0.5.
    row.append(0.8);
    row.append(QStringLiteral("0.5"));
    ASSERT_TRUE(store(ConfigTable::Sky, replyOf({row}))) << GstrLastServerError.toStdString();
    EXPECT_EQ(column(QStringLiteral("select cast(Retreat as text) || cast(DiscountYH as text) || "
                                    "cast(BackstageFunction as text) from sky")),
              QStringList {QStringLiteral("101")});
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("select MaxDiscount from sky")).toDouble(), 0.8);
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("select MaxDiscountYH from sky")).toDouble(), 0.5);
}

TEST_P(ConfigDownloadTest, refused_reply_keeps_the_table_and_gives_the_cloud_message)
{
    seedCashiers();
    const QStringList before = snapshot(QStringLiteral("sky"));
    // A result of "1" as text and 1 as a number are both refusals.
    for (const QJsonValue &result : {QJsonValue(QStringLiteral("1")), QJsonValue(1)}) {
        EXPECT_FALSE(
            store(ConfigTable::Sky, replyOf({}, result, QStringLiteral("账号或密码错误"))));
        // On a refusal, the error is exactly the cloud's message and the cashiers stay as seeded.
        EXPECT_EQ(GstrLastServerError, QStringLiteral("账号或密码错误"));
        EXPECT_EQ(snapshot(QStringLiteral("sky")), before);
    }
}

// Cashier and servicer rows carry no field names: their digests are masked by the column of
// their position, whatever the names in them hold, in a refused reply and in one whose rows
// cannot be read. Of a reply that cannot be read no row is written at all.
TEST_P(ConfigDownloadTest, a_refused_or_broken_staff_reply_is_logged_without_password_digests)
{
    // The debug folder must exist for the store to write its log, debug--xsmx.txt, in the program
    // folder.
    QDir(m_folder->path()).mkpath(QStringLiteral("debug"));
    const QString log = m_folder->file(QStringLiteral("debug/debug--xsmx.txt"));
    // The two digests differ in case, and the check lowers both sides, so neither may appear in
    // any case.
    const QString digest = QStringLiteral("202cb962ac59075b964b07152d234b70");
    const QString other = QStringLiteral("250CF8B51C773F3F8DC8B4BE867A9A02");
    const auto cashierNamed = [](const QString &no, const QString &name, const QString &pwd) {
        QJsonArray row {no, name, pwd};
        for (int p = 3; p <= 14; ++p)
            row.append(0);
        return row;
    };
    const auto servicerNamed = [](const QString &no, const QString &name, const QString &pwd) {
        return QJsonArray {no, name, pwd, 1, 1, QStringLiteral("备注")};
    };
    const QJsonArray cashier = cashierNamed(QStringLiteral("009"), QStringLiteral("新人"), digest);
    const QJsonArray servicer
        = servicerNamed(QStringLiteral("F01"), QStringLiteral("小王"), digest);
    // A row of two values is short for sky and makes a reply fail after a readable row.
    const QJsonArray shortRow {QStringLiteral("010"), QStringLiteral("短")};
    const QJsonArray trainee
        = cashierNamed(QStringLiteral("009"), QStringLiteral("赵[实习]"), digest);
    const QJsonArray lead
        = servicerNamed(QStringLiteral("F01"), QStringLiteral("小李[领班]"), digest);
    // Cutting this text ten characters into the second digest leaves a reply that cannot be read
    // but still holds the first digest whole.
    const QString twoCashiers
        = replyOf({trainee, cashierNamed(QStringLiteral("002"), QStringLiteral("李四"), other)});
    // A refused reply that still carries rows, so the rows are logged even though they are not
    // stored.
    const auto refused = [](const QList<QJsonArray> &rows) {
        return replyOf(rows, QStringLiteral("1"), QStringLiteral("拒绝"));
    };
    const struct
    {
        const char *name;
        ConfigTable table;
        QString reply;
        bool rowsRead; // false: none of its rows is written
    } cases[] = {
        {"refused cashiers", ConfigTable::Sky, refused({cashier}), true},
        {"refused servicers", ConfigTable::Fwy, refused({servicer}), true},
        {"cashiers then a short row", ConfigTable::Sky, replyOf({cashier, shortRow}), true},
        {"servicers in a reply cut short", ConfigTable::Fwy, replyOf({servicer}).chopped(3), false},
        {"escaped inside a SOAP reply", ConfigTable::Sky,
         QStringLiteral("<return>")
             + replyOf({cashier, shortRow}).replace(QLatin1Char('"'), QStringLiteral("\\\""))
             + QStringLiteral("</return>"),
         false},
        {"a refused cashier with brackets in the name", ConfigTable::Sky, refused({trainee}), true},
        {"a refused servicer with brackets in the name", ConfigTable::Fwy, refused({lead}), true},
        {"brackets in the name, then a short row", ConfigTable::Sky, replyOf({trainee, shortRow}),
         true},
        {"quotes and a comma in the name", ConfigTable::Sky,
         refused({cashierNamed(QStringLiteral("009"), QStringLiteral("小\"王\",[\\"), digest)}),
         true},
        {"loose JSON", ConfigTable::Sky,
         QStringLiteral("{result:1,message:拒绝,data:[['009','赵[实习]','%1',0,0]]}").arg(digest),
         true},
        {"each value in an array of its own", ConfigTable::Sky,
         QStringLiteral(R"({"result":"1","data":[[["009"],["赵[实习]"],["%1"]]]})").arg(digest),
         true},
        {"rows sent as a text", ConfigTable::Sky,
         QStringLiteral(R"({"result":"0","data":"[[\"009\",\"赵[实习]\",\"%1\"]]"})").arg(digest),
         true},
        {"cut inside the second row's digest", ConfigTable::Sky,
         twoCashiers.left(twoCashiers.indexOf(other) + 10), false},
        {"cut inside a name with brackets", ConfigTable::Fwy,
         replyOf({lead}).left(replyOf({lead}).indexOf(QStringLiteral("领班"))), false},
        {"no JSON at all", ConfigTable::Sky,
         QStringLiteral("502 Bad Gateway 009 赵[实习] %1 李四 %2").arg(digest, other), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the log first means the ASSERT on open proves this store wrote it.
        QFile::remove(log);
        EXPECT_FALSE(store(c.table, c.reply));
        QFile file(log);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        for (const QString &d : {digest, other}) {
            // Both digests are checked in every case, though some replies carry only one; a digest
            // that is absent passes trivially.
            EXPECT_FALSE(written.toLower().contains(d.toLower().toLatin1()))
                << written.toStdString();
        }
        if (c.rowsRead) {
            EXPECT_TRUE(written.contains("***")) << written.toStdString();
            // The rest of the row stays for whoever reads the log.
            EXPECT_TRUE(written.contains("009") || written.contains("F01"))
                << written.toStdString();
        } else {
            // The log is written in GBK, so the marker text is encoded the same way before it is
            // searched for.
            EXPECT_TRUE(written.contains(toGbk(QStringLiteral("未写入")))) << written.toStdString();
        }
    }
}

struct BrokenCase
{
    const char *what;
    ConfigTable table;
    QString reply;
};

TEST_P(ConfigDownloadTest, broken_reply_fails_cleanly_and_changes_nothing)
{
    seedCashiers();
    m_database->seed(QStringLiteral("desks.sql"));
    db().exec(QStringLiteral("insert into ka (CardType) values ('金卡')"));
    db().exec(QStringLiteral("insert into sp (ProductNo, ProductName, Price) values ('1001', "
                             "'宫保鸡丁', 28)"));
    // A readable sky row: number, name, empty password and twelve zeros at positions 3 to 14.
    QJsonArray goodCashier {QStringLiteral("009"), QStringLiteral("新人"), QString()};
    for (int p = 3; p <= 14; ++p)
        goodCashier.append(0);
    QJsonArray badFlag = deskRow(QStringLiteral("0001"), QStringLiteral("A1"), 0);
    // Position 4 is the flag, an integer column, so "busy" cannot be read; 2.5 at position 7 is an
    // integer with a fraction.
    badFlag.replace(4, QStringLiteral("busy"));
    QJsonArray halfGuest = deskRow(QStringLiteral("0001"), QStringLiteral("A1"), 0);
    halfGuest.replace(7, 2.5);
    // Position 3 "ten" falls in a floating column of ka, so the row cannot be read.
    const QJsonArray badRate {QStringLiteral("银卡"),
                              QString(),
                              QString(),
                              QStringLiteral("ten"),
                              QString(),
                              1,
                              QString(),
                              0,
                              QString(),
                              QString()};

    QJsonArray wordedPrice = dishRow(QStringLiteral("1002"), QStringLiteral("鱼"), 18);
    wordedPrice.replace(5, QStringLiteral("十八元"));
    // Past what the till takes: a price that would wrap the bill's sums.
    QJsonArray hugePrice = dishRow(QStringLiteral("1003"), QStringLiteral("虾"), 18);
    // 1e15 as a number and "100000000" as text are both beyond the money range the store accepts.
    hugePrice.replace(5, 1e15);
    QJsonArray hugePriceText = dishRow(QStringLiteral("1004"), QStringLiteral("蟹"), 18);
    hugePriceText.replace(5, QStringLiteral("100000000"));
    QJsonArray wordedRight = goodCashier;
    // A right written in words instead of a number; it comes after a good row, so the whole reply
    // must be refused.
    wordedRight.replace(4, QStringLiteral("可以"));

    // Each case must fail, set an error starting with the operation's name and leave its table
    // exactly as before.
    const QList<BrokenCase> cases = {
        {"empty", ConfigTable::Sky, QString()},
        {"not json", ConfigTable::Sky, QStringLiteral("<html>502 Bad Gateway</html>")},
        {"no result", ConfigTable::Sky, QStringLiteral("{\"message\":\"ok\",\"data\":[]}")},
        {"no data", ConfigTable::Sky, QStringLiteral("{\"message\":\"ok\",\"result\":\"0\"}")},
        {"data not an array", ConfigTable::Sky,
         QStringLiteral("{\"result\":\"0\",\"data\":{\"a\":1}}")},
        {"row not an array", ConfigTable::Sky,
         QStringLiteral("{\"result\":\"0\",\"data\":[\"001\"]}")},
        {"good row then short row", ConfigTable::Sky,
         replyOf({goodCashier, QJsonArray {QStringLiteral("010"), QStringLiteral("短")}})},
        {"integer not a number", ConfigTable::Zzgl, replyOf({badFlag})},
        {"integer with a fraction", ConfigTable::Zzgl, replyOf({halfGuest})},
        {"floating not a number", ConfigTable::Ka, replyOf({badRate})},
        // Stored as 0, the dish would be sold for nothing.
        {"price in words", ConfigTable::Sp, replyOf({wordedPrice})},
        {"price past the range", ConfigTable::Sp, replyOf({hugePrice})},
        {"price past the range as text", ConfigTable::Sp, replyOf({hugePriceText})},
        {"right in words", ConfigTable::Sky, replyOf({goodCashier, wordedRight})},
    };
    for (const BrokenCase &c : cases) {
        SCOPED_TRACE(c.what);
        const QString table = configSource(c.table).table;
        // The snapshot of the case's own table, taken before the store, is what "changes nothing"
        // is compared to.
        const QStringList before = snapshot(table);
        // Clearing first makes the startsWith check see this call's text and not one left by an
        // earlier case.
        GstrLastServerError.clear();
        EXPECT_FALSE(store(c.table, c.reply));
        EXPECT_TRUE(GstrLastServerError.startsWith(configSource(c.table).operation))
            << GstrLastServerError.toStdString();
        EXPECT_EQ(snapshot(table), before);
    }
    // The reason names the value, for whoever fixes the cloud's dish list.
    EXPECT_FALSE(store(ConfigTable::Sp, replyOf({wordedPrice})));
    // The error quotes the offending value: a price in words is "not a number" (不是数字), and
    // 100000000 is "out of the money range" (超出金额范围).
    EXPECT_TRUE(GstrLastServerError.contains(QStringLiteral("\"十八元\"不是数字")))
        << GstrLastServerError.toStdString();
    EXPECT_FALSE(store(ConfigTable::Sp, replyOf({hugePriceText})));
    EXPECT_TRUE(GstrLastServerError.contains(QStringLiteral("\"100000000\"超出金额范围")))
        << GstrLastServerError.toStdString();
}

TEST_P(ConfigDownloadTest, database_error_half_way_rolls_back_the_whole_refill)
{
    seedCashiers();
    Database d = db();
    // The unique index lets the first copy of cashier 007 in, then makes the second fail part way
    // through the refill.
    d.exec(QStringLiteral("create unique index ux_test_sky on sky (SerialNumber)"));
    const QStringList before = snapshot(QStringLiteral("sky"));
    QJsonArray cashier {QStringLiteral("007"), QStringLiteral("甲"), QString()};
    for (int p = 3; p <= 14; ++p)
        cashier.append(0);

    // The error starts with the operation name skyConfig, and the two seeded cashiers are back, so
    // the old rows that were cleared and the first insert were both undone.
    EXPECT_FALSE(store(ConfigTable::Sky, replyOf({cashier, cashier})));
    EXPECT_TRUE(GstrLastServerError.startsWith(QStringLiteral("skyConfig")));
    EXPECT_EQ(snapshot(QStringLiteral("sky")), before);

    // The connection is usable afterwards and the next good reply goes through.
    EXPECT_TRUE(store(ConfigTable::Sky, replyOf({cashier})));
    // A single 007 now goes through, so the failure left no open transaction behind.
    EXPECT_EQ(column(QStringLiteral("select SerialNumber from sky")),
              QStringList {QStringLiteral("007")});
}

TEST_P(ConfigDownloadTest, success_clears_the_last_server_error)
{
    // A stale error from earlier must not survive a successful store.
    GstrLastServerError = QStringLiteral("earlier failure");
    // A reply with result "0" and no rows succeeds.
    EXPECT_TRUE(store(ConfigTable::Dw, replyOf({})));
    EXPECT_TRUE(GstrLastServerError.isEmpty());
}

// One instance of every test per engine from testEngines(), named by engineName.
INSTANTIATE_TEST_SUITE_P(Engines, ConfigDownloadTest, ::testing::ValuesIn(testEngines()),
                         engineName);

// The downloads against the cloud double and its sample store.
class ConfigDownloadCloudTest : public ConfigDownloadTest
{
protected:
    void SetUp() override
    {
        // The base SetUp may skip the engine or fail, and then no server is started.
        ConfigDownloadTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The server is started before the override, so baseUrl() gives the address it actually
        // listens on.
        m_cloud = std::make_unique<CloudSimServer>();
        ASSERT_TRUE(m_cloud->start()) << m_cloud->errorString().toStdString();
        // The override points the client at the double, so the Download routines call it instead
        // of the real cloud.
        TillSettings::setOverride(QStringLiteral("Cloud/ServicesBaseUrl"), m_cloud->baseUrl());
    }

    void TearDown() override
    {
        // The server is released before the base fixture tears down its database.
        m_cloud.reset();
        ConfigDownloadTest::TearDown();
    }

    // The rows of the sample store's fixture of an operation.
    static int fixtureRows(const QString &operation)
    {
        // The fixture file has the operation's name, in the folder set by TILL_CLOUDSIM_FIXTURES.
        // A file that cannot be opened gives -1, and a document that is not an array gives 0, so
        // the test's check for more than 0 fails on either.
        QFile f(QDir(QStringLiteral(TILL_CLOUDSIM_FIXTURES)).filePath(operation + ".json"));
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        return QJsonDocument::fromJson(f.readAll()).array().size();
    }

    // The row count of a table, read as a whole number.
    int count(const QString &table)
    {
        return scalar(QStringLiteral("select count(*) from ") + table).toInt();
    }

    // This fixture's own server and client, used by the routines in kRoutines.
    std::unique_ptr<CloudSimServer> m_cloud;
    TTransferInfoService m_client;
};

using DownloadRoutine = bool (*)(TTransferInfoService &);

// Each configuration table paired with the routine that downloads it; the test runs them in this
// order against one database.
const QList<QPair<ConfigTable, DownloadRoutine>> kRoutines = {
    {ConfigTable::Zzfl, &DownloadZzfl},
    {ConfigTable::Zzdyj, &DownloadZzdyj},
    {ConfigTable::Dyj, &DownloadDyj},
    {ConfigTable::Ywy, &DownloadYwy},
    {ConfigTable::Zzgl, &DownloadZzgl},
    {ConfigTable::Tcly, &DownloadTcly},
    {ConfigTable::Tc, &DownloadTc},
    {ConfigTable::Tcnr, &DownloadTcnr},
    {ConfigTable::Sky, &DownloadSky},
    {ConfigTable::Kw, &DownloadKw},
    {ConfigTable::Jsxm, &DownloadJsxm},
    {ConfigTable::Fwy, &DownloadFwy},
    {ConfigTable::Sp, &DownloadSp},
    {ConfigTable::Dl, &DownloadDl},
    {ConfigTable::Dw, &DownloadDw},
    {ConfigTable::Czsp, &DownloadCzsp},
    {ConfigTable::Ka, &DownloadKa},
    {ConfigTable::Fkfs, &DownloadFkfs},
    {ConfigTable::SystemInfo, &DownloadSystemInfo},
    {ConfigTable::Gzz, &DownloadGzz},
    {ConfigTable::Pda, &DownloadPda},
    {ConfigTable::Czy, &DownloadCzy},
};

TEST_P(ConfigDownloadCloudTest, sample_store_downloads_into_an_empty_database)
{
    // The sizes must match, so a table added to AllConfigTables without a routine here fails the
    // test.
    ASSERT_EQ(kRoutines.size(), AllConfigTables().size());
    for (const auto &routine : kRoutines) {
        const ConfigSource source = configSource(routine.first);
        SCOPED_TRACE(source.operation.toStdString());
        // Each routine gets a reply from the double and stores it; a false return stops the test,
        // showing the stored error.
        ASSERT_TRUE(routine.second(m_client)) << GstrLastServerError.toStdString();
        const int rows = fixtureRows(source.operation);
        ASSERT_GT(rows, 0);
        // Rows stored equal rows in the fixture; dl also holds its two fixed classes.
        EXPECT_EQ(count(source.table), rows + (routine.first == ConfigTable::Dl ? 2 : 0));
        // The last request for this operation went to the service that configSource names.
        EXPECT_EQ(m_cloud->requests(source.operation).last().service, source.service);
    }
    // The sample store fills sjtw with one row, and 30 desks and 60 dishes reach zzgl and sp.
    EXPECT_EQ(count(QStringLiteral("sjtw")), 1);
    EXPECT_EQ(count(QStringLiteral("zzgl")), 30);
    EXPECT_EQ(count(QStringLiteral("sp")), 60);

    // What a new user logs in with: cashier 001, password 123.
    EXPECT_EQ(column(QStringLiteral("select Pwd from sky where SerialNumber='001'")),
              QStringList {Md5ToHex(Md5OfText(QStringLiteral("123")))});
    // Two tills are downloaded, 001 and 002.
    EXPECT_EQ(column(QStringLiteral("select SerialNumber from gzz order by SerialNumber")),
              (QStringList {QStringLiteral("001"), QStringLiteral("002")}));
    // The sample store's precision and calculation method values.
    EXPECT_EQ(scalar(QStringLiteral("select Accurate from xtcs")).toInt(), 2);
    EXPECT_EQ(scalar(QStringLiteral("select CalculationMethod from xtcs")).toInt(), 0);
    // The use flags of cash and credit as the store writes them for the sample methods, compared
    // exactly.
    EXPECT_EQ(column(QStringLiteral("select ReceptionUse from fkfs where PaymentMethod in "
                                    "('现金', '欠款') order by zj")),
              (QStringList {QStringLiteral("true"), QStringLiteral("False")}));

    // The sample store holds together: every reference names a row that exists.
    const QList<QPair<const char *, const char *>> orphans = {
        {"desk of an unknown class",
         "select count(*) from zzgl where Class not in "
         "(select DeskClass from zzfl)"},
        {"dish of an unknown class",
         "select count(*) from sp where LargeClass not in "
         "(select LargeClass from dl)"},
        {"content of an unknown set meal",
         "select count(*) from tcnr where PackageNo not in "
         "(select PackageNo from tc)"},
        {"content of an unknown dish",
         "select count(*) from tcnr where ProductNo not in "
         "(select ProductNo from sp)"},
        {"set meal without a default content",
         "select count(*) from tc where PackageNo not in "
         "(select PackageNo from tcnr where "
         "SelectedFlag='1')"},
        {"bill printer without a printer",
         "select count(*) from zzdyj where Printer not in "
         "(select Printer from dyj)"},
        {"dish printer without a printer",
         "select count(*) from sp where KitchenPrinting not in "
         "(select Printer from dyj)"},
        {"till printer without a printer",
         "select count(*) from gzz where AccountPrinter not "
         "in (select Printer from dyj)"},
        {"dish of an unknown unit",
         "select count(*) from sp where Unit not in "
         "(select Unit from dw)"},
    };
    // Every check counts rows that name something missing in another table, and each count must be
    // 0.
    for (const auto &o : orphans)
        EXPECT_EQ(scalar(QString::fromUtf8(o.second)).toInt(), 0) << o.first;
}

// A fault for the double to answer with, the message it sends and a text the stored error must
// contain.
struct CloudFaultCase
{
    const char *what;
    CloudSimFault fault;
    const char *message;
    const char *expectedError; // GstrLastServerError contains it
};

TEST_P(ConfigDownloadCloudTest, failed_call_keeps_the_table_and_says_why)
{
    // A real download first, so sky holds the sample cashiers before any faults are set.
    ASSERT_TRUE(DownloadSky(m_client)) << GstrLastServerError.toStdString();
    const QStringList before = snapshot(QStringLiteral("sky"));
    const QList<CloudFaultCase> cases = {
        {"refused", CloudSimFault::ResultError, "门店已停用", "门店已停用"},
        {"empty object", CloudSimFault::EmptyObject, "", "skyConfig"},
        {"not JSON", CloudSimFault::NotJson, "", "skyConfig"},
        {"SOAP fault", CloudSimFault::SoapFault, "service down", "service down"},
    };
    for (const CloudFaultCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing before each case leaves only that case's fault on skyConfig.
        m_cloud->clearFaults();
        m_cloud->setFault(QStringLiteral("skyConfig"), c.fault, QString::fromUtf8(c.message));
        EXPECT_FALSE(DownloadSky(m_client));
        // A refusal or a SOAP fault reports the cloud's text, and an empty or non-JSON answer
        // reports the operation name.
        EXPECT_TRUE(GstrLastServerError.contains(QString::fromUtf8(c.expectedError)))
            << GstrLastServerError.toStdString();
        EXPECT_EQ(snapshot(QStringLiteral("sky")), before);
    }

    // With the server stopped, the call cannot connect; it must fail with some error and still
    // leave sky unchanged.
    m_cloud->stop();
    EXPECT_FALSE(DownloadSky(m_client));
    EXPECT_FALSE(GstrLastServerError.isEmpty());
    EXPECT_EQ(snapshot(QStringLiteral("sky")), before);
}

// The cloud tests also run once per engine.
INSTANTIATE_TEST_SUITE_P(Engines, ConfigDownloadCloudTest, ::testing::ValuesIn(testEngines()),
                         engineName);

} // namespace
