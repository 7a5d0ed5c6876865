// Today's sold-out dishes and the dish picker's lists.
#include "../support/testdatabase.h"

#include <frontdesk/tables/soldout.h>

#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// Day the checks run against; the seeded row dated 2024-05-01 is one day earlier.
const QDate today(2024, 5, 2);

class SoldOutTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_database->seed(QStringLiteral("tables.sql"));
    }

    /** Whether an order of the dish would find it on the list: the column the order reads. */
    bool soldOut(const QString &productNo, const QDate &day)
    {
        // The column expression comes from SoldOut and takes the day's values ahead of the product
        // number, in placeholder order; a value of 1 means listed for that day.
        return db().scalar(QStringLiteral("select ") + SoldOut::soldOutColumn()
                               + QStringLiteral(" from sp where ProductNo=?"),
                           SoldOut::soldOutValues(day) + QVariantList {productNo})
                   .toInt()
            == 1;
    }

    // Runs a picker selection and collects each row's product number in result order.
    QStringList productNos(const DishPicker::Selection &s)
    {
        QSqlQuery q(db().sql());
        db().run(q, s.sql, s.values);
        QStringList numbers;
        while (q.next())
            numbers << q.value(q.record().indexOf(QStringLiteral("productno"))).toString();
        return numbers;
    }
};

TEST_P(SoldOutTest, a_dish_listed_today_is_refused_and_earlier_days_are_not)
{
    const SoldOut::Dish dish {QStringLiteral("JD001"), QStringLiteral("鸡丁"), QStringLiteral("jd"),
                              QStringLiteral("份")};
    // A row for 0005 dated the day before; the next check shows an earlier day's row does not make
    // the dish sold out today.
    db().insertByPosition(QStringLiteral("gqsp"),
                          {QVariant(), QStringLiteral("0005"), QStringLiteral("米饭"),
                           QStringLiteral("mf"), QStringLiteral("碗"), 0,
                           QStringLiteral("即时估清"), QStringLiteral("2024-05-01")});
    EXPECT_FALSE(soldOut(QStringLiteral("0005"), today));

    // An empty return means the dish was added.
    EXPECT_EQ(SoldOut::addDish(db(), dish, today), QString());
    EXPECT_TRUE(soldOut(QStringLiteral("JD001"), today));
    EXPECT_FALSE(soldOut(QStringLiteral("JD001"), today.addDays(1)));
    EXPECT_FALSE(soldOut(QStringLiteral("JD003"), today)); // listed dishes only

    // Listed once only; the row holds the picker's values.
    EXPECT_EQ(SoldOut::addDish(db(), dish, today),
              QStringLiteral("此菜品已经在估清菜品库中存在！"));
    // The row is read by position: 1 product number, 3 mnemonic, 4 unit, 5 the number 0, 6 the
    // kind 即时估清, 7 the day. The dish added is today's only row, so the earlier 0005 row is not
    // listed.
    QSqlQuery q(db().sql());
    db().run(q, SoldOut::todaysListSql(), SoldOut::todaysListValues(today));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("JD001"));
    EXPECT_EQ(q.value(3).toString(), QStringLiteral("jd"));
    EXPECT_EQ(q.value(4).toString(), QStringLiteral("份"));
    EXPECT_EQ(q.value(5).toDouble(), 0);
    EXPECT_EQ(q.value(6).toString(), QStringLiteral("即时估清"));
    EXPECT_EQ(q.value(7).toString(), QStringLiteral("2024-05-02"));
    EXPECT_FALSE(q.next());

    // The 2024-05-01 row is deleted and reported as 1, which leaves only today's JD001 row.
    EXPECT_EQ(SoldOut::dropEarlierDays(db(), today), 1);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from gqsp")).toInt(), 1);
}

TEST_P(SoldOutTest, search_matches_number_name_or_mnemonic_in_any_case_wildcards_literal)
{
    struct Case
    {
        const char *text;
        QStringList found;
    };
    // The expected numbers are in the selection's own order. " 米饭 " shows the text is trimmed, "%"
    // and "_" match only themselves, the quoted text matches nothing as a plain search string, and
    // empty text lists every dish.
    const Case cases[] = {
        {"jd", {"JD001", "0002", "JD003"}},
        {" 米饭 ", {"0005"}},
        {"%", {"0004"}},
        {"_", {}},
        {"' or 1=1 --", {}},
        {"", {"JD001", "0002", "JD003", "0004", "0005"}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(productNos(DishPicker::searchDishes(QString::fromUtf8(c.text))), c.found)
            << c.text;
    }
}

TEST_P(SoldOutTest, classes_list_dishes_not_withdrawn)
{
    // The first argument is the level the class name belongs to, 0 being the top.
    EXPECT_EQ(productNos(DishPicker::dishesOfClass(0, QStringLiteral("热菜"))),
              (QStringList {QStringLiteral("JD001"), QStringLiteral("0004")}));
    EXPECT_EQ(productNos(DishPicker::dishesOfClass(1, QStringLiteral("炒菜"))),
              QStringList {QStringLiteral("JD001")});
    EXPECT_EQ(productNos(DishPicker::dishesOfClass(2, QStringLiteral("米饭"))),
              QStringList {QStringLiteral("0005")});
    EXPECT_EQ(productNos(DishPicker::allDishes()).size(), 5);
}

TEST_P(SoldOutTest, class_tree_follows_the_class_depth)
{
    auto texts = [](const QVector<DishPicker::ClassNode> &nodes) {
        QStringList t;
        for (const auto &n : nodes)
            t << n.text;
        return t;
    };
    // Depth 1 gives only the top classes 热菜 and 凉菜, none with children.
    const auto one = DishPicker::classTree(db(), 1);
    EXPECT_EQ(texts(one), (QStringList {QStringLiteral("热菜"), QStringLiteral("凉菜")}));
    EXPECT_TRUE(one[0].children.isEmpty());

    // Depth 2 adds the second level under each top class, and depth 3 adds the third, which 凉菜's
    // first child lacks.
    const auto two = DishPicker::classTree(db(), 2);
    EXPECT_EQ(texts(two[0].children),
              (QStringList {QStringLiteral("炒菜"), QStringLiteral("蒸菜")}));
    EXPECT_TRUE(two[0].children[0].children.isEmpty());

    const auto three = DishPicker::classTree(db(), 3);
    EXPECT_EQ(texts(three[0].children[0].children), QStringList {QStringLiteral("鸡肉")});
    EXPECT_TRUE(three[1].children[0].children.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Engines, SoldOutTest, ::testing::ValuesIn(testEngines()), engineName);

} // namespace
