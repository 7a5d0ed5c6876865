// Surcharge items on a fast-food bill: the item list, the amount by amount or by percentage, the
// line with every value it is written with, and the refusals.
#include "../support/salelinerow.h"
#include "../support/testdatabase.h"

#include <frontdesk/checkout/surcharges.h>
#include <frontdesk/checkout/wholebilladjustments.h>

#include <common/GlobalVal.h>

#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

using namespace MoneyLiterals;

// The bill every surcharge is written on. It differs from GstrFastBillOddNumbers set in SetUp.
const QString bill = QStringLiteral("00000013");
// A fixed time, passed to Surcharges::add, so the line's OrderTime can be compared exactly.
const QDateTime now(QDate(2024, 5, 2), QTime(12, 30, 5));

class SurchargesTest : public DbTest
{
protected:
    // jsxm gets three items, one of them with a three-character number. The bill gets one dish of
    // 90 less a reduction of 5.
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Item numbers and names go in as text, so the list later sorts "003" before "01".
        for (const auto &[no, name] :
             {std::pair {"01", "打包费"}, std::pair {"02", "送餐费"}, std::pair {"003", "夜宵费"}})
            db().exec(QStringLiteral("insert into jsxm (SerialNumber, ProjectName) values (?, ?)"),
                      {QString::fromLatin1(no), QString::fromUtf8(name)});
        // 90 less a reduction of 5: 85 to collect.
        SaleLineRow(bill).dish(QStringLiteral("D01")).priced(90_yuan, 1, 100, 5_yuan).insert(db());
        GintXtcsAccurate = 2;
        GintXtcsCalculationMethod = 0;
        GstrCashierNo = QStringLiteral("0009");
        GstrCashierName = QStringLiteral("张三");
        GstrMachineNo = QStringLiteral("001");
        // The screen's own bill is another one: the surcharge goes on the bill given.
        GstrFastBillOddNumbers = QStringLiteral("00000014");
        // Water number 4 differs from the 3 in onBill. The written line showing 3 proves the given
        // bill's values are used.
        GintFastBillWaterNo = 4;
    }

    // Bill number, water number 3, desk number and desk name. The written line copies each of
    // them.
    static SurchargeBill onBill()
    {
        return {bill, 3, QStringLiteral("0005"), QStringLiteral("外卖台")};
    }

    // Only validates, writing nothing. The result carries either a refusal or the computed amount.
    SurchargeCheck check(const QString &item, SurchargeBasis basis, const QString &typed)
    {
        return Surcharges::check(db(), onBill(), item, basis, typed);
    }

    // Checks first, failing the test with the refusal text if any, then writes the line at now and
    // returns its zj.
    qint64 add(const QString &item, SurchargeBasis basis, const QString &typed)
    {
        const SurchargeCheck c = check(item, basis, typed);
        EXPECT_TRUE(c.ok()) << c.refusal.toStdString();
        return Surcharges::add(db(), onBill(), c, now);
    }

    // The line's columns by name, as text; money and numbers as exact amounts.
    QHash<QString, QString> lineOf(qint64 zj)
    {
        // Reads the line by zj and returns an empty hash when no row matches.
        QSqlQuery q(db().sql());
        db().run(q, QStringLiteral("select * from xsmx where zj=?"), {zj});
        QHash<QString, QString> line;
        if (!q.next())
            return line;
        const QSqlRecord r = q.record();
        for (int i = 0; i < r.count(); ++i) {
            const QVariant v = q.value(i);
            // A value counts as a number if its variant is a double or an integer, or if the
            // column is declared double. Engines that return the same column differently therefore
            // format alike through Money: 3.5 reads "3.5", and null reads "NULL".
            const bool number = v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong
                || v.typeId() == QMetaType::Int || r.field(i).metaType().id() == QMetaType::Double;
            // Names are lowercased so the keys match whatever case the engine reports.
            line.insert(r.fieldName(i).toLower(),
                        v.isNull() ? QStringLiteral("NULL")
                                   : (number ? Money::fromVariant(v).toString() : v.toString()));
        }
        return line;
    }
};

// Listed as "number|name", sorted by number as text.
TEST_P(SurchargesTest, the_items_are_listed_by_number)
{
    EXPECT_EQ(Surcharges::items(db()),
              (QStringList {QStringLiteral("003|夜宵费"), QStringLiteral("01|打包费"),
                            QStringLiteral("02|送餐费")}));
}

// An amount of 3.5 becomes its own line with product 99901. Price, money, after-discount price and
// paid-in are all 3.5, and the quantity is 1. The bill's desk, water number and remark are copied.
// The cashier and machine come from the globals, and OrderTime comes from now.
TEST_P(SurchargesTest, a_surcharge_by_amount_is_a_line_of_its_own)
{
    const qint64 zj
        = add(QStringLiteral("01|打包费"), SurchargeBasis::Amount, QStringLiteral("3.5"));
    QHash<QString, QString> line = lineOf(zj);
    const QList<std::pair<const char *, QString>> expected {
        {"oddnumbers", bill},
        {"waterno", "3"},
        {"starttime", ""},
        {"checkouttime", ""},
        {"serialnumber", "0005"},
        {"deskname", "外卖台"},
        {"productno", "99901"},
        {"barcode", ""},
        {"productname", "打包费"},
        {"price", "3.5"},
        {"number", "1"},
        {"money", "3.5"},
        {"flavor", ""},
        {"discountrate", "100"},
        {"discountmoney", "0"},
        {"discountyhmoney", "0"},
        {"afterdiscountprice", "3.5"},
        {"paidin", "3.5"},
        {"servicemark", "正常"},
        {"pricemode", "售价"},
        {"isdiscount", "否"},
        {"largeclass", "加收"},
        {"inclass", "加收"},
        {"smallclass", "快餐外卖"},
        {"memberno", ""},
        {"cashierno", "0009"},
        {"cashiername", "张三"},
        {"servicerno", ""},
        {"costprice", "0"},
        {"machineno", "001"},
        {"flag", "加收"},
        {"guestnumber", "1"},
        {"methodpayment", ""},
        {"iscommission", "否"},
        {"commissionmoney", "0"},
        {"integralmulti", "1"},
        {"checkout", "0"},
        {"kitchenprinting", ""},
        {"kitchenprintingtimes", "0"},
        {"ordermachine", "001前台"},
        {"ordername", "0009|张三"},
        {"isorder", "1"},
        {"remarks", "快餐外卖"},
        {"orderremarks", ""},
        {"ordertimes", "1"},
        {"ordertime", "2024-05-02 12:30:05"},
        // After OrderTime the database's defaults.
        {"bs1", "NULL"},
        {"bf3", "NULL"},
    };
    // Each expected column is compared by its lowercased name. The column name is reported on
    // failure.
    for (const auto &[column, value] : expected)
        EXPECT_EQ(line.value(QString::fromLatin1(column)), value) << column;
}

// The rate applies to the 85 left to collect. The line's name gets the trimmed rate appended in
// brackets.
TEST_P(SurchargesTest, a_surcharge_by_percentage_takes_its_share_of_what_is_to_collect)
{
    const struct
    {
        const char *rate;
        Money amount;
        const char *name;
    } cases[] = {
        {"10", 8.5_yuan, "送餐费  (10%)"},
        // Not rounded: 12.5 % of 85.
        {" 12.5 ", 10.625_yuan, "送餐费  (12.5%)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rate);
        // Removes the previous case's surcharge line so each rate applies to the dish's 85 alone.
        db().exec(QStringLiteral("delete from xsmx where Flag='加收'"));
        const SurchargeCheck checked = check(
            QStringLiteral("02|送餐费"), SurchargeBasis::Percentage, QString::fromLatin1(c.rate));
        ASSERT_TRUE(checked.ok()) << checked.refusal.toStdString();
        // The amount is already fixed by check, before add writes it.
        EXPECT_EQ(checked.amount, c.amount);
        const QHash<QString, QString> line = lineOf(Surcharges::add(db(), onBill(), checked, now));
        EXPECT_EQ(line.value(QStringLiteral("productname")), QString::fromUtf8(c.name));
        EXPECT_EQ(line.value(QStringLiteral("paidin")), c.amount.toString());
    }
}

// Blank items, amounts that are empty, zero, negative or not numbers, and rates that are empty,
// zero or negative are each refused with their own text. So are items missing from jsxm.
TEST_P(SurchargesTest, refusals_write_nothing)
{
    const auto amount = SurchargeBasis::Amount;
    const auto percentage = SurchargeBasis::Percentage;
    const struct
    {
        const char *item;
        SurchargeBasis basis;
        const char *typed;
        QString refusal;
    } cases[] = {
        {"  ", amount, "5", SurchargeText::chooseItem},
        {"01|打包费", amount, "", SurchargeText::enterAmount},
        {"01|打包费", amount, "0", SurchargeText::enterAmount},
        {"01|打包费", amount, "-2", SurchargeText::enterAmount},
        {"01|打包费", amount, "2.5.", SurchargeText::enterAmount},
        {"01|打包费", amount, "abc", SurchargeText::enterAmount},
        {"02|送餐费", percentage, "", SurchargeText::enterRate},
        {"02|送餐费", percentage, "0", SurchargeText::enterRate},
        {"02|送餐费", percentage, "-10", SurchargeText::enterRate},
        // An item number of three characters is never found by its first two.
        {"003|夜宵费", amount, "5", SurchargeText::unknownItem},
        {"09|没有", percentage, "5", SurchargeText::unknownItem},
    };
    // The sale lines must stay exactly as they were after every refusal.
    const QString before = snapshot({QStringLiteral("xsmx")});
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.item) + " " + c.typed);
        const SurchargeCheck checked
            = check(QString::fromUtf8(c.item), c.basis, QString::fromLatin1(c.typed));
        EXPECT_EQ(checked.refusal, c.refusal);
        EXPECT_EQ(snapshot({QStringLiteral("xsmx")}), before);
    }
    // Nothing to collect leaves no percentage to take.
    db().exec(QStringLiteral("update xsmx set PaidIn=0"));
    EXPECT_EQ(check(QStringLiteral("02|送餐费"), percentage, QStringLiteral("10")).refusal,
              SurchargeText::enterRate);
}

TEST_P(SurchargesTest, surcharges_add_up_and_keep_their_amount_under_a_discount)
{
    // Two surcharges of 2 on the same item are two separate 99901 lines, not one merged line.
    for (int i = 0; i < 2; ++i)
        add(QStringLiteral("01|打包费"), SurchargeBasis::Amount, QStringLiteral("2"));
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from xsmx where OddNumbers=? and "
                                         "ProductNo='99901'"),
                          {bill})
                  .toInt(),
              2);
    // The screen's own bill gets no line.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from xsmx where OddNumbers=?"),
                          {GstrFastBillOddNumbers})
                  .toInt(),
              0);
    CheckoutBill b;
    b.kind = CheckoutKind::FastFood;
    b.oddNumbers = bill;
    WholeBillRights rights;
    rights.discount = true;
    // A lowest factor of 0.5 lets the discount of 50 below through.
    rights.lowestFactor = 0.5;
    ASSERT_TRUE(WholeBillAdjustments(b, rights).discount(db(), QStringLiteral("50")).given());
    // The dish: 90 at 50 % less its 5; the two surcharges as they were.
    EXPECT_EQ(ReadCheckoutTotals(db(), bill).toCollect, 44_yuan);
}

INSTANTIATE_TEST_SUITE_P(Engines, SurchargesTest, ::testing::ValuesIn(testEngines()), engineName);

} // namespace
