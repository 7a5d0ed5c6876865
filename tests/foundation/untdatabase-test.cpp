/*
 * Exercises the storage helpers that the till runs over its own database: field readers, desk
 * locks taken by machine number, the schema upgrade of older layouts, table resets, number texts,
 * the debug log, the data module's choice of files per edition, and compaction. The tests built on
 * UntDataBaseTest run once for each test engine on a database seeded with desks.sql. The remaining
 * tests work in a temporary program folder and set the main config or the edition themselves.
 * Several tests set globals such as GstrMachineNo, GstrSingleVersion and the main config, so their
 * state carries over between calls within a test.
 */
#include "../support/salelinerow.h"
#include <tests/support/testdatabase.h>

#include <frontdesk/foundation/untDataBase.h>

#include <common/GlobalVal.h>
#include <common/tillschema.h>
#include <common/untDataModule.h>
#include <common/untPublicConst.h>
#include <platform/db/dbtransaction.h>
#include <platform/db/query.h>
#include <platform/db/storageerror.h>
#include <platform/text/gbk.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <optional>
#include <thread>

namespace {

using namespace MoneyLiterals;

// Each test here is instantiated for every engine that testEngines returns, and each one starts
// from the base fixture's database plus the desks seed.
class UntDataBaseTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // Returns early so that a skipped engine, or a fatal failure in the base setup, seeds
        // nothing.
        if (IsSkipped() || HasFatalFailure())
            return;
        m_database->seed(QStringLiteral("desks.sql"));
    }

    // Only the serial number is set, because the lock helpers find the desk by that number and
    // report into intConflict.
    TLstvData desk(const char *serial)
    {
        TLstvData d;
        d.strSerialNumber = QString::fromLatin1(serial);
        return d;
    }
};

// The field name is matched without regard to case, since deskname finds DeskName. No row gives an
// empty string or 0, while a field missing from the result, or SQL that fails, throws
// StorageError.
TEST_P(UntDataBaseTest, field_readers_give_empty_for_no_row_and_throw_for_a_missing_field)
{
    const QString sql = QStringLiteral("select DeskName from zzgl where SerialNumber=?");
    EXPECT_EQ(QueryFieldAsString(sql, QStringLiteral("deskname"), {QStringLiteral("0101")}),
              QStringLiteral("B1"));
    EXPECT_EQ(QueryFieldAsString(sql, QStringLiteral("DeskName"), {QStringLiteral("9999")}),
              QString());
    EXPECT_EQ(QueryFieldAsInteger(QStringLiteral("select WaterNo from zzgl where zj=-1"),
                                  QStringLiteral("WaterNo")),
              0);
    EXPECT_THROW(QueryFieldAsString(sql, QStringLiteral("Nope"), {QStringLiteral("0101")}),
                 StorageError);
    EXPECT_THROW(QueryFieldAsString(QStringLiteral("select x from nowhere"), QStringLiteral("x")),
                 StorageError);
}

TEST_P(UntDataBaseTest, desk_lock_is_taken_only_when_free_or_already_ours)
{
    GstrMachineNo = QStringLiteral("001");
    TLstvData free = desk("0001");
    TLstvData held = desk("0002");
    TLstvData unknown = desk("9999");

    // Till 001 takes free desk 0001, and the desk's conflict becomes 1, the till's number, both in
    // the struct and in the table; the same till asking again still succeeds.
    EXPECT_TRUE(LockDesk(&free));
    EXPECT_EQ(free.intConflict, 1);
    EXPECT_EQ(GetDeskConflict(&free), 1);
    EXPECT_TRUE(LockDesk(&free)); // again by the same till

    // The seed holds desk 0002 for till 3, so the lock fails and reports 3 as the holder;
    // unlocking it from till 001 leaves it with till 3.
    EXPECT_FALSE(LockDesk(&held));
    EXPECT_EQ(held.intConflict, 3);
    UnlockDesk(&held); // not ours: stays with till 3
    EXPECT_EQ(GetDeskConflict(&held), 3);

    UnlockDesk(&free);
    EXPECT_EQ(GetDeskConflict(&free), 0);
    // An unknown serial and a null desk both read as 0, that is, free; a null desk is never
    // locked.
    EXPECT_EQ(GetDeskConflict(&unknown), 0);
    EXPECT_EQ(GetDeskConflict(nullptr), 0);
    EXPECT_FALSE(LockDesk(nullptr));

    GstrMachineNo = QStringLiteral("A1");
    // A machine number that is not a number makes the lock throw instead of writing a conflict.
    EXPECT_THROW(LockDesk(&free), StorageError);
}

TEST_P(UntDataBaseTest, two_tills_racing_for_a_desk_never_both_get_it)
{
    const DbConfig config = m_database->config();
    // Each of the 40 rounds lets both tills race once for desk 0001, from separate threads, each
    // with its own connection.
    constexpr int rounds = 40;
    std::atomic<int> ready {0};
    std::atomic<int> round {0};
    // Indexed as [round][machine - 1], so each thread writes only its own slot and the main thread
    // reads all slots after join.
    int winsPerRound[rounds][2] = {};

    auto till = [&](int machine) {
        // Connections belong to the thread that opens them, so each till opens its own from the
        // shared config and closes them at the end.
        Database db = Database::forConfig(config); // a connection of this thread
        for (int r = 0; r < rounds; ++r) {
            // Each till adds 1 on reaching a round and 1 more after locking, so ready grows by 4
            // per round: in round 1 both arrivals bring it to 6 and both locks bring it to 8.
            ready.fetch_add(1);
            while (round.load() != r)
                std::this_thread::yield();
            winsPerRound[r][machine - 1] = lockDeskAs(db, QStringLiteral("0001"), machine);
            ready.fetch_add(1);
            // Waits until the main thread advances the round, so the reset of the desk never
            // overlaps a lock.
            while (round.load() == r)
                std::this_thread::yield();
        }
        Database::closeConnections(config);
    };

    std::thread a(till, 1);
    std::thread b(till, 2);
    for (int r = 0; r < rounds; ++r) {
        // Releases both tills only once both are waiting at round r, so their locks really race.
        while (ready.load() < 4 * r + 2)
            std::this_thread::yield();
        round.store(r);
        while (ready.load() < 4 * r + 4)
            std::this_thread::yield();
        // Frees the desk after both tills have locked and before the round advances, so each round
        // starts with a free desk.
        db().exec(QStringLiteral("update zzgl set Conflict=0 where SerialNumber='0001'"));
        round.store(r + 1);
    }
    a.join();
    b.join();
    // Exactly one win per round: a 0 would mean both lost, and a 2 would mean both got the desk.
    for (int r = 0; r < rounds; ++r)
        EXPECT_EQ(winsPerRound[r][0] + winsPerRound[r][1], 1) << "round " << r;
}

TEST_P(UntDataBaseTest, upgrade_creates_what_is_missing_and_changes_nothing_the_second_time)
{
    Database d = db();
    d.exec(QStringLiteral("drop table cxmx"));
    // An older receiver's table, with few of the columns.
    d.exec(QStringLiteral("drop table t_zz_order_records"));
    d.exec(QStringLiteral("create table t_zz_order_records (id integer, orderNum text, "
                          "customerPhone text)"));
    d.exec(QStringLiteral("insert into t_zz_order_records (id, orderNum) values (1, 'Z1')"));

    // Runs twice to show the second run changes nothing, since the same columns, rows and seeded
    // desks come out.
    UpgradeSchema();
    UpgradeSchema();

    EXPECT_TRUE(d.tableExists(QStringLiteral("cxmx")));
    // A freshly created cxd carries the defined 15 columns.
    EXPECT_EQ(d.tableColumns(QStringLiteral("cxd")).size(), 15);
    QStringList orders;
    for (const QString &c : d.tableColumns(QStringLiteral("t_zz_order_records")))
        orders << c.toLower();
    // The old columns keep their place and order, and only the defined columns not already there
    // are added after them, in definition order.
    QStringList expected {"id", "ordernum", "customerphone"};
    for (const QString &c : TillTable(QStringLiteral("t_zz_order_records"))->columnNames()) {
        if (!expected.contains(c.toLower()))
            expected << c.toLower();
    }
    EXPECT_EQ(orders, expected);
    EXPECT_EQ(d.scalar(QStringLiteral("select orderNum from t_zz_order_records")).toString(),
              QStringLiteral("Z1"));
    // The upgrade leaves the three seeded desks in zzgl as they were.
    EXPECT_EQ(d.scalar(QStringLiteral("select count(*) from zzgl")).toInt(), 3);
}

TEST_P(UntDataBaseTest, an_older_table_without_its_key_is_brought_up_with_its_rows)
{
    Database d = db();
    d.exec(QStringLiteral("drop table cxd"));
    d.exec(QStringLiteral("drop table cxmx"));
    // A receiver's table of an older layout, without the key column, one order stored twice and
    // a column of its own.
    d.exec(QStringLiteral("drop table t_zz_order_records"));
    d.exec(QStringLiteral(
        "create table t_zz_order_records (orderNum text, orderType text, oldNote text)"));
    // Z1 is stored twice with identical values and Z2 once, with no key column to tell them apart.
    for (const char *order : {"Z1", "Z1", "Z2"})
        d.exec(QStringLiteral("insert into t_zz_order_records (orderNum, orderType, oldNote) "
                              "values (?, '1', ?)"),
               {QString::fromLatin1(order), QStringLiteral("n") + QString::fromLatin1(order)});

    // An empty text is how the upgrade reports success, on the first run and on the second.
    EXPECT_EQ(UpgradeSchema(), QString());
    EXPECT_EQ(UpgradeSchema(), QString());

    EXPECT_EQ(d.tableColumns(QStringLiteral("cxd")).size(), 15);
    EXPECT_EQ(d.tableColumns(QStringLiteral("cxmx")).size(), 9);
    QStringList orders;
    for (const QString &c : d.tableColumns(QStringLiteral("t_zz_order_records")))
        orders << c.toLower();
    QStringList expected;
    for (const QString &c : TillTable(QStringLiteral("t_zz_order_records"))->columnNames())
        expected << c.toLower();
    // A column of the older layout that the definition lacks is kept, after all the defined
    // columns.
    expected << QStringLiteral("oldnote");
    EXPECT_EQ(orders, expected);
    // Seating reads an order by its key; the copy stored twice is kept once.
    EXPECT_EQ(d.scalar(QStringLiteral("select count(distinct id) from t_zz_order_records")).toInt(),
              2);
    // Z2 was stored last and holds the highest id, so the ids follow the order in which the rows
    // were stored.
    EXPECT_EQ(d.scalar(QStringLiteral("select oldNote from t_zz_order_records where id=(select "
                                      "max(id) from t_zz_order_records)"))
                  .toString(),
              QStringLiteral("nZ2"));
    // A row stored without an id still gets a new one, so the key fills itself after the upgrade.
    d.exec(QStringLiteral("insert into t_zz_order_records (orderNum, orderType) values ('Z3', "
                          "'1')"));
    EXPECT_EQ(d.scalar(QStringLiteral("select count(distinct id) from t_zz_order_records")).toInt(),
              3);
}

TEST_P(UntDataBaseTest, an_older_tables_values_reach_their_columns_as_numbers_they_can_be_read_as)
{
    Database d = db();
    // An older receiver's self-service orders: no key, every value a text.
    d.exec(QStringLiteral("drop table t_zz_order_records"));
    d.exec(QStringLiteral("create table t_zz_order_records (orderNum text, orderType text, "
                          "totalPrice text, peopleNum text)"));
    const struct
    {
        const char *order;
        QVariant total;
        QVariant people;
        // Empty means the stored total must read back as null.
        std::optional<Money> readTotal; // nothing: no amount
        // Null means the stored count must read back as null.
        QVariant readPeople; // null: no count
    } cases[] = {
        {"Z1", QStringLiteral("12.5"), QStringLiteral("4"), 12.5_yuan, 4},
        {"Z2", QStringLiteral(""), QStringLiteral(""), std::nullopt, QVariant()},
        {"Z3", QStringLiteral("abc"), QStringLiteral(" 3 "), std::nullopt, 3},
        {"Z4", QStringLiteral(" 0.35 "), QStringLiteral("2.5"), 0.35_yuan, QVariant()},
        {"Z5", QVariant(), QStringLiteral("x"), std::nullopt, QVariant()},
    };
    for (const auto &c : cases)
        d.exec(QStringLiteral("insert into t_zz_order_records (orderNum, orderType, totalPrice, "
                              "peopleNum) values (?, '1', ?, ?)"),
               {QString::fromLatin1(c.order), c.total, c.people});

    EXPECT_EQ(UpgradeSchema(), QString());

    for (const auto &c : cases) {
        SCOPED_TRACE(c.order);
        // As seating reads the order.
        Query q(d);
        q.setSql(QStringLiteral("select * from t_zz_order_records where orderNum=?"),
                 {QString::fromLatin1(c.order)});
        q.open();
        ASSERT_EQ(q.recordCount(), 1);
        // Reading the count as an integer must not throw in any case, including those where the
        // value is null.
        EXPECT_NO_THROW(q.asInteger(QStringLiteral("peopleNum")));
        EXPECT_EQ(q.value(QStringLiteral("totalPrice")).isNull(), !c.readTotal);
        if (c.readTotal)
            EXPECT_EQ(q.asMoney(QStringLiteral("totalPrice")), *c.readTotal);
        EXPECT_EQ(q.value(QStringLiteral("peopleNum")).isNull(), c.readPeople.isNull());
        if (!c.readPeople.isNull())
            EXPECT_EQ(q.asInteger(QStringLiteral("peopleNum")), c.readPeople.toInt());
    }
}

TEST_P(UntDataBaseTest, both_self_service_tables_of_the_older_layout_keep_one_of_each_order)
{
    Database d = db();
    d.exec(QStringLiteral("drop table t_zz_order_records"));
    d.exec(QStringLiteral("drop table t_zz_order_info"));
    d.exec(QStringLiteral("create table t_zz_order_records (orderNum text, orderType text)"));
    d.exec(QStringLiteral(
        "create table t_zz_order_info (orderNum text, materialCode text, orderType text)"));
    // Z1 stored twice by two receivers, each copy with its line.
    for (const char *order : {"Z1", "Z1", "Z2"}) {
        const QString number = QString::fromLatin1(order);
        d.exec(QStringLiteral("insert into t_zz_order_records (orderNum, orderType) values (?, "
                              "'1')"),
               {number});
        d.exec(QStringLiteral("insert into t_zz_order_info (orderNum, materialCode, orderType) "
                              "values (?, '00101', '1')"),
               {number});
    }

    // At the first start: an upgrade that reports success has made the key.
    EXPECT_EQ(UpgradeSchema(), QString());

    // One Z1 is kept in the record table and one line of Z1 in the info table.
    EXPECT_EQ(d.scalar(QStringLiteral("select count(distinct id) from t_zz_order_records")).toInt(),
              2);
    EXPECT_EQ(d.scalar(QStringLiteral("select count(*) from t_zz_order_info where orderNum='Z1'"))
                  .toInt(),
              1);
    // After the upgrade a second Z2 row of the same type is refused, so the duplicates cannot come
    // back.
    EXPECT_THROW(d.exec(QStringLiteral("insert into t_zz_order_records (orderNum, orderType) "
                                       "values ('Z2', '1')")),
                 StorageError);
}

TEST_P(UntDataBaseTest, upgrade_drops_the_indexes_no_longer_defined_and_keeps_the_others)
{
    struct Case
    {
        // Indexes marked not kept must be dropped by the upgrade; the one marked kept is not the
        // till's and must survive.
        const char *table;
        const char *name;
        const char *definition;
        bool kept;
    };
    // An older database's indexes beside the current ones, and one the till never made.
    const Case cases[] = {
        {"xsmx", "ix_xsmx_checkout", "(Checkout)", false},
        {"xsmx", "ix_xsmx_oddnumbers_bz9", "(OddNumbers, bz9)", false},
        {"xsmx", "ix_xsmx_returnput", "(ReturnPut)", false},
        {"xsmx", "ix_xsmx_checkout_checkouttime_returnput_oddnumbers_part",
         "(Checkout, CheckoutTime, ReturnPut, OddNumbers) where ReturnPut is null or "
         "ReturnPut<>'1'",
         false},
        {"fkd", "ix_fkd_checkout", "(Checkout)", false},
        {"fkd", "uix_fkd_oddnumbers_paymentmethod", "(OddNumbers, PaymentMethod)", false},
        {"xsmx", "fromtheoffice_xsmx_flag", "(Flag)", true},
    };
    Database d = db();
    // The driver's index listing returns the table in column 0 and the index name in column 1, and
    // only rows of the given table are kept.
    const auto indexesOf = [&d](const char *table) {
        QStringList names;
        DbRows q = d.rows(d.driver().indexesQuery());
        while (q.next()) {
            if (q.value(0).toString() == QLatin1String(table))
                names << q.value(1).toString();
        }
        return names;
    };
    // These are the indexes of the current schema, and each of them must still be there after the
    // upgrade.
    const QStringList before = indexesOf("xsmx") + indexesOf("fkd");
    for (const Case &c : cases)
        d.exec(QStringLiteral("create index %1 on %2 %3")
                   .arg(QString::fromLatin1(c.name), QString::fromLatin1(c.table),
                        QString::fromLatin1(c.definition)));

    EXPECT_EQ(UpgradeSchema(), QString());
    EXPECT_EQ(UpgradeSchema(), QString());

    const QStringList after = indexesOf("xsmx") + indexesOf("fkd");
    for (const Case &c : cases)
        EXPECT_EQ(after.contains(QString::fromLatin1(c.name)), c.kept) << c.name;
    for (const QString &name : before)
        EXPECT_TRUE(after.contains(name)) << qPrintable(name);
    // A sale line is written and found as before.
    d.exec(
        QStringLiteral("insert into xsmx (OddNumbers, Checkout, bz9) values ('B9', 0, '00007')"));
    EXPECT_EQ(d.scalar(QStringLiteral("select max(bz9) from xsmx where OddNumbers=?"),
                       {QStringLiteral("B9")})
                  .toString(),
              QStringLiteral("00007"));
}

TEST_P(UntDataBaseTest, upgrade_renames_the_member_logs_card_payment_column_in_place)
{
    Database d = db();
    // Builds the older czjl from the current definition with only AmountConsumpt renamed to
    // CardPayMoney, so every other column stays where it is.
    TableDef older = *TillTable(QStringLiteral("czjl"));
    for (ColumnDef &c : older.columns) {
        if (c.name == QLatin1String("AmountConsumpt"))
            c.name = QStringLiteral("CardPayMoney");
    }
    d.exec(QStringLiteral("drop table czjl"));
    d.exec(createTableSql(d.driver(), older));
    d.exec(QStringLiteral("insert into czjl (OddNumbers, CardPayMoney) values ('B1', 87.5)"));

    UpgradeSchema();

    QStringList columns;
    for (const QString &c : d.tableColumns(QStringLiteral("czjl")))
        columns << c.toLower();
    // The upgrade renames in place: still 22 columns, AmountConsumpt at index 13, and the stored
    // 87.5 carried over.
    EXPECT_EQ(columns.size(), 22);
    EXPECT_EQ(columns.value(13), QStringLiteral("amountconsumpt"));
    EXPECT_EQ(Money::fromVariant(d.scalar(QStringLiteral("select AmountConsumpt from czjl"))),
              87.5_yuan);
}

TEST_P(UntDataBaseTest, reset_empties_existing_tables_and_skips_missing_ones)
{
    Database d = db();
    SaleLineRow(QStringLiteral("000101")).insert(d);
    d.exec(QStringLiteral("insert into cxd (CXdNo) values ('P1')"));

    // Without the flag, only zzgl is emptied and the sale line in xsmx stays; cxd is on neither
    // list, so its row survives both resets.
    ResetAllData(false);
    EXPECT_EQ(d.scalar(QStringLiteral("select count(*) from zzgl")).toInt(), 0);
    EXPECT_EQ(d.scalar(QStringLiteral("select count(*) from xsmx")).toInt(), 1);
    EXPECT_EQ(d.scalar(QStringLiteral("select count(*) from cxd")).toInt(), 1); // not listed

    ResetAllData(true);
    EXPECT_EQ(d.scalar(QStringLiteral("select count(*) from xsmx")).toInt(), 0);
    const QStringList list = ResetTableList(true);
    // The list with the flag ends in xsmx then fkd and holds zzfl twice; the test pins both facts.
    EXPECT_EQ(list.mid(list.size() - 2), (QStringList {"xsmx", "fkd"}));
    EXPECT_EQ(list.count(QStringLiteral("zzfl")), 2);
}

TEST_P(UntDataBaseTest, main_database_follows_the_edition_of_sn_ini)
{
    // The helpers never fall back to a local file in the network edition.
    Database::setMainConfig(DbConfig());
    GstrSingleVersion = QStringLiteral("x");
    const QString sql = QStringLiteral("select Remarks from zzgl");
    EXPECT_ANY_THROW(QueryFieldAsString(sql, QStringLiteral("Remarks")));
    GstrSingleVersion = QStringLiteral("n");
    EXPECT_ANY_THROW(QueryFieldAsString(sql, QStringLiteral("Remarks"))); // no datacon.udl
    // Under the Postgres engine, none of these calls may have created the local main file.
    EXPECT_FALSE(QFileInfo::exists(GetMainDbPath()) && engine() == TestEngine::Postgres);
}

INSTANTIATE_TEST_SUITE_P(Engines, UntDataBaseTest, ::testing::ValuesIn(testEngines()), engineName);

struct NumberCase
{
    // The input text, or for PadZerosLeft the text to pad.
    const char *text;
    int width;
    // Ignored by PadZerosLeft.
    bool increment;
    const char *expected;
};

TEST(NumberTextTest, next_number_text_fills_increments_and_wraps)
{
    // Output is the rightmost width digits, zero-filled, and a number past the width wraps: 99999
    // plus 1 at width 5 gives 00000. Text that is not a number counts as 0, so abc plus 1 gives
    // 001. A width of 0 or -1 gives an empty text, and -2 returns the text as given.
    const NumberCase cases[] = {
        {"7", 5, false, "00007"},    {"00012", 5, true, "00013"}, {"99999", 5, true, "00000"},
        {"123456", 3, false, "456"}, {"abc", 3, true, "001"},     {"5", 0, true, ""},
        {"5", -1, false, ""},        {"5", -2, true, "5"},
    };
    for (const NumberCase &c : cases) {
        QString out;
        NextNumberText(QString::fromLatin1(c.text), c.width, c.increment, out);
        EXPECT_EQ(out, QString::fromLatin1(c.expected)) << c.text << " width " << c.width;
    }
}

TEST(NumberTextTest, pad_zeros_left_trims_and_keeps_the_rightmost_characters)
{
    // Trims first, then pads or keeps the rightmost characters: " 12 " at width 4 gives "0012",
    // "12345" gives "2345", and width 0 gives an empty text.
    const NumberCase cases[] = {
        {" 12 ", 4, false, "0012"},
        {"12345", 4, false, "2345"},
        {"", 4, false, "0000"},
        {"7", 0, false, ""},
    };
    for (const NumberCase &c : cases)
        EXPECT_EQ(PadZerosLeft(QString::fromLatin1(c.text), c.width),
                  QString::fromLatin1(c.expected));
}

TEST(DebugLogTest, writes_gbk_lines_only_while_the_debug_folder_exists)
{
    TempProgramFolder folder;
    const QString log = folder.file(QStringLiteral("debug/debug--xsmx.txt"));
    // The debug folder does not exist yet, so the line is dropped and no file or folder is made.
    WriteDebugLog(QStringLiteral("不写"));
    EXPECT_FALSE(QFileInfo::exists(log));

    QDir(folder.path()).mkpath(QStringLiteral("debug"));
    WriteDebugLog(QStringLiteral("结账 1"));
    WriteDebugLog(QStringLiteral("line 2"));
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Lines are written in GBK and each one ends in CRLF.
    EXPECT_EQ(f.readAll(), toGbk(QStringLiteral("结账 1")) + "\r\nline 2\r\n");

    // Appending fails with false, rather than throwing, when the folder does not exist.
    EXPECT_FALSE(
        AppendTextLine(folder.file(QStringLiteral("no/such/dir/x.txt")), QStringLiteral("x")));
}

TEST(DebugLogTest, the_file_is_the_users_alone_and_shows_no_password_or_digest)
{
    TempProgramFolder folder;
    QDir(folder.path()).mkpath(QStringLiteral("debug"));
    const QString log = folder.file(QStringLiteral("debug/debug--xsmx.txt"));
    // Stands in a password field, where it must be masked like any other value.
    const QString digest = QStringLiteral("202cb962ac59075b964b07152d234b70");
    const struct
    {
        const char *name;
        QString line;
        QString written;
    } cases[] = {
        {"a cashiers' reply",
         QStringLiteral(R"({"result":"0","data":[{"UserNo":"001","Pwd":"%1"}]})").arg(digest),
         QStringLiteral(R"({"result":"0","data":[{"UserNo":"001","Pwd":"***"}]})")},
        {"the same inside a SOAP reply",
         QStringLiteral(R"(<return>{\"UserNo\":\"001\",\"pwd\":\"%1\"}</return>)").arg(digest),
         QStringLiteral(R"(<return>{\"UserNo\":\"001\",\"pwd\":\"***\"}</return>)")},
        {"loose JSON", QStringLiteral("{UserNo:001,BranchPwd:%1}").arg(digest),
         QStringLiteral("{UserNo:001,BranchPwd:***}")},
        {"an element", QStringLiteral("<BranchPwd>secret</BranchPwd><No>1</No>"),
         QStringLiteral("<BranchPwd>***</BranchPwd><No>1</No>")},
        {"a query string", QStringLiteral("user=001&password=123&x=1"),
         QStringLiteral("user=001&password=***&x=1")},
    };
    QByteArray expected;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MaskSecrets(c.line), c.written);
        WriteDebugLog(c.line);
        // The file holds only the masked lines, never the originals.
        expected += toGbk(c.written) + "\r\n";
    }
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), expected);
    // Read and write bits for group and others, all of which must be clear on the log.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther;
    EXPECT_EQ(QFileInfo(log).permissions() & others, QFileDevice::Permissions());

    // A file an older till left readable by all is closed to others at the next line.
    f.close();
    // Opens the file to group and others, as an older till may have done; the next write must
    // close it again.
    f.setPermissions(f.permissions() | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    WriteDebugLog(QStringLiteral("x"));
    EXPECT_EQ(QFileInfo(log).permissions() & others, QFileDevice::Permissions());
}

class DataModuleTest : public ::testing::Test
{
protected:
    // Opening each path with this config is what makes the file, and the connection is not kept.
    void writeTabletFiles()
    {
        for (const char *name :
             {"cashml/cashdb", "cashml/cashdbnew.db", "cashml/migration.sqlite3"}) {
            QDir(m_folder.path()).mkpath(QStringLiteral("cashml"));
            Database::forConfig(DbConfig::sqlite(m_folder.file(QString::fromLatin1(name)), true));
        }
    }

    TempProgramFolder m_folder;
};

TEST_F(DataModuleTest, opens_the_edition_s_file_and_the_three_tablet_files)
{
    Database::forConfig(DbConfig::sqlite(GetMainDbPath(), true));
    writeTabletFiles();
    GstrSingleVersion = QStringLiteral("s");
    Tdbm module;
    module.DataModuleCreate();
    ASSERT_TRUE(module.conGeneral.has_value());
    EXPECT_EQ(module.conGeneral->config().path, GetMainDbPath());
    EXPECT_EQ(module.ipaddb->config().path,
              m_folder.file(QStringLiteral("cashml/migration.sqlite3")));
}

TEST_F(DataModuleTest, missing_files_and_unknown_editions_are_errors_that_create_nothing)
{
    GstrSingleVersion = QStringLiteral("s");
    Tdbm module;
    // Checks run in order: a missing main file throws and does not create it, then missing tablet
    // files throw and create none of them, then the unknown edition q throws, then n throws
    // without datacon.udl.
    EXPECT_THROW(module.DataModuleCreate(), StorageError);
    EXPECT_FALSE(QFileInfo::exists(GetMainDbPath()));

    Database::forConfig(DbConfig::sqlite(GetMainDbPath(), true));
    EXPECT_THROW(module.DataModuleCreate(), StorageError); // no tablet files
    EXPECT_FALSE(QFileInfo::exists(m_folder.file(QStringLiteral("cashml/cashdb"))));

    writeTabletFiles();
    GstrSingleVersion = QStringLiteral("q");
    EXPECT_THROW(module.DataModuleCreate(), StorageError);
    GstrSingleVersion = QStringLiteral("n");
    EXPECT_THROW(module.DataModuleCreate(), StorageError); // no datacon.udl
}

TEST_F(DataModuleTest, database_and_data_link_readable_by_others_are_kept_to_the_owner)
{
    // Owner read and write plus read for group and others, the state the loader must tighten.
    const QFile::Permissions shared
        = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
        | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    Database::forConfig(DbConfig::sqlite(GetMainDbPath(), true))
        .exec(QStringLiteral("create table t (x integer)"));
    writeTabletFiles();
    const QString dataLink = m_folder.file(QStringLiteral("datacon.udl"));
    m_folder.writeFile(QStringLiteral("datacon.udl"),
                       "[oledb]\r\nProvider=x;Password=secret;Initial Catalog=till;"
                       "Data Source=127.0.0.1\r\n");
    // The main file's write-ahead log is tightened along with the file itself.
    const QStringList files {GetMainDbPath(), GetMainDbPath() + QStringLiteral("-wal"), dataLink};
    for (const QString &file : files)
        ASSERT_TRUE(QFile::setPermissions(file, shared)) << file.toStdString();

    Tdbm module;
    GstrSingleVersion = QStringLiteral("s");
    module.DataModuleCreate();
    GstrSingleVersion = QStringLiteral("n");
    try {
        // The n edition may throw when no server answers; the error is ignored, since only the
        // link file's permissions are checked.
        module.DataModuleCreate(); // no server there: only the file matters here
    } catch (const StorageError &) { }
    // Clears the main config so that later tests do not reach this folder's file.
    Database::setMainConfig(DbConfig());
    for (const QString &file : files) {
        // Every group and other bit is gone, while the owner can still read.
        EXPECT_EQ(QFile::permissions(file) & others, QFile::Permissions()) << file.toStdString();
        EXPECT_TRUE(QFile::permissions(file) & QFile::ReadOwner) << file.toStdString();
    }
}

TEST(CompactionTest, gives_back_the_space_of_deleted_rows)
{
    TempProgramFolder folder;
    const DbConfig config = DbConfig::sqlite(GetMainDbPath(), true);
    Database::setMainConfig(config);
    Database db = Database::main();
    db.exec(QStringLiteral("create table filler (zj integer primary key, t text)"));
    {
        // A single transaction commits all 2000 rows, about 1 MB of text, at once.
        DbTransaction tx(db);
        for (int i = 0; i < 2000; ++i)
            db.exec(QStringLiteral("insert into filler (t) values (?)"),
                    {QString(500, QLatin1Char('x'))});
        tx.commit();
    }
    db.exec(QStringLiteral("delete from filler"));
    // The TRUNCATE checkpoint moves the write-ahead log into the file and empties the log, so the
    // measured size is the file's own.
    db.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    const qint64 before = QFileInfo(GetMainDbPath()).size();
    CompactDatabases();
    db.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    // The pages freed by the delete must be given back, leaving less than a quarter of the size
    // before.
    EXPECT_LT(QFileInfo(GetMainDbPath()).size(), before / 4);
    // A second call with nothing left to reclaim must still succeed.
    CompactDatabases(); // nothing left to gain: still fine
}

} // namespace
