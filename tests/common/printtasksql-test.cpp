/*
 * Checks that PrintTaskSql::statement turns a query text back into the fixed SQL of one Shape with
 * its values bound, and refuses any text that matches no shape. PrintTaskSql::text writes the text
 * for a shape and its values. The round trip must give the same shape, the values in order with
 * key lists flattened, and one placeholder per value. Quoted literals, even ones holding quotes or
 * SQL words, come back as single bound values.
 */
#include <common/printtasksql.h>

#include <gtest/gtest.h>

#include <QStringList>

// GoogleTest prints values in failure messages through a PrintTo overload it can find for the
// type; this one shows a QString as its text in quotes.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

using PrintTaskSql::Shape;

TEST(PrintTaskSqlTest, every_text_the_till_writes_runs_as_its_shape_with_its_values_bound)
{
    // keys() packs several keys into one variant; the check below flattens such a list, so {3, 5,
    // 8} stands for three bound values and three placeholders.
    const QVariant keys = PrintTaskSql::keys({3, 5, 8});
    // Values as the till writes them, and texts that would break out of a quoted literal.
    const QString awkward = QStringLiteral("it's '' \\' -- ; 宫保");
    const std::pair<Shape, QVariantList> cases[] = {
        {Shape::SaleLine, {qint64(57)}},
        {Shape::PrinterLines, {QStringLiteral("00011"), keys}},
        {Shape::CheckOffList, {QStringLiteral("20240506120000123.01.7"), QStringLiteral("A01")}},
        {Shape::CheckOffBatch, {awkward, QStringLiteral("A01")}},
        {Shape::PreBill, {QStringLiteral("A01"), PrintTaskSql::keys({42})}},
        {Shape::PaymentLines, {QStringLiteral("s"), awkward}},
        {Shape::PaymentLinesByDish, {QStringLiteral("s"), QStringLiteral("A01")}},
        {Shape::SplitPaymentLines, {QStringLiteral("m1"), QStringLiteral("A01")}},
        {Shape::Payments, {keys}},
        {Shape::SplitPayments, {QStringLiteral("m1"), keys}},
        {Shape::NoMember, {}},
        {Shape::PaymentMembers, {keys}},
        {Shape::BillLines, {awkward}},
        {Shape::BillPayments, {QStringLiteral("K0001")}},
        {Shape::BillMembers, {QStringLiteral("K0001")}},
        {Shape::DeskMoveLog, {qint64(9)}},
    };
    for (const auto &c : cases) {
        const QString text = PrintTaskSql::text(c.first, c.second);
        QString error;
        const std::optional<PrintTaskSql::Statement> s = PrintTaskSql::statement(text, &error);
        ASSERT_TRUE(s.has_value()) << text.toStdString() << ": " << error.toStdString();
        EXPECT_EQ(s->shape, c.first) << text.toStdString();
        QVariantList expected;
        // Worked: PrinterLines with "00011" and keys {3, 5, 8} expects four values and four
        // question marks.
        for (const QVariant &v : c.second) {
            if (v.typeId() == QMetaType::QVariantList)
                expected += v.toList();
            else
                expected << v;
        }
        EXPECT_EQ(s->values, expected) << text.toStdString();
        EXPECT_EQ(s->sql.count(QLatin1Char('?')), expected.size()) << s->sql.toStdString();
        // The awkward text must never follow a quote in the SQL that runs; it may appear only as a
        // bound value.
        EXPECT_FALSE(s->sql.contains(QLatin1Char('\'') + awkward));
    }
    // Whatever a quoted value holds is a value.
    const auto quoted = PrintTaskSql::statement(QStringLiteral(
        "select * from xsmx where OddNumbers='A01'' , pg_sleep(5) , ''' order by zj"));
    ASSERT_TRUE(quoted.has_value());
    // Inside a literal a doubled quote is one quote, so the literal runs to the final quote, and
    // the whole span, SQL words included, becomes one value.
    EXPECT_EQ(quoted->sql, QStringLiteral("select * from xsmx where OddNumbers=? order by zj"));
    EXPECT_EQ(quoted->values, QVariantList {QStringLiteral("A01' , pg_sleep(5) , '")});
    // Spacing and case do not matter: what runs is the shape's own text.
    const auto loose
        = PrintTaskSql::statement(QStringLiteral("SELECT *\n FROM  XSMX where ZJ = 7"));
    ASSERT_TRUE(loose.has_value());
    // Keywords and names match regardless of case and spacing, and the number 7 becomes a bound
    // value instead of staying in the text.
    EXPECT_EQ(loose->sql, QStringLiteral("select * from xsmx where zj=?"));
}

TEST(PrintTaskSqlTest, a_text_of_any_other_shape_is_refused)
{
    // Each text departs from an accepted shape by an escape-string prefix, an extra clause, a
    // second statement, a comment, a union, another table, a quoted or negative number, an empty
    // or broken list, a list where one key belongs, an unquoted or unclosed literal, or a missing
    // condition.
    const char *refused[] = {
        // The crafted task: an escape string swallows the quote on PostgreSQL.
        "select E'\\'' , pg_sleep(5) from xsmx where OddNumbers='A01' order by zj",
        "select * from xsmx where zj=5 or 1=1",
        "select * from xsmx where zj=5; delete from dyrw",
        "select * from xsmx where zj=5 -- x",
        "select * from xsmx where zj='5'",
        "select * from xsmx where zj=-5",
        "select * from xsmx where zj=5 union select * from czy",
        "select * from czy where zj=5",
        "select * from xsmx where zj in (1,2) order by zj",
        "select * from fkd where zj in () order by zj",
        "select * from fkd where zj in (1,,2) order by zj",
        "select * from xsmx where OddNumbers=A01 order by zj",
        "select * from xsmx where OddNumbers='A01 order by zj",
        "select * from xsmx",
        "delete from dyrw",
        "",
    };
    for (const char *sql : refused) {
        QString error;
        EXPECT_FALSE(PrintTaskSql::statement(QString::fromUtf8(sql), &error).has_value()) << sql;
        // A refusal always comes with a reason in error.
        EXPECT_FALSE(error.isEmpty()) << sql;
    }
    // 10001 keys, each a plain positive integer, are refused as one list, so the length of a list
    // is bounded as well.
    QStringList many;
    for (int i = 1; i <= 10001; ++i)
        many << QString::number(i);
    EXPECT_FALSE(PrintTaskSql::statement(QStringLiteral("select * from fkd where zj in (%1) "
                                                        "order by zj")
                                             .arg(many.join(QLatin1Char(','))))
                     .has_value());
}

} // namespace
