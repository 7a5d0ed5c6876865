/*
 * Tests that turn report templates and data into printed lines through ReportTemplate::parse,
 * ReportEngine::prepare and ReportEngine::expand, checking expressions, sums, layout in character
 * columns, conditions and paging. The helpers below build a template from a body, parse it, and
 * flatten the prepared pages into plain strings so each case compares whole lines. Every expansion
 * uses the fixed clock kNow, so time expressions give stable text. The dishes data binds two data
 * sets that most cases share.
 */
#include <platform/report/columntext.h>
#include <platform/report/reportengine.h>
#include <platform/report/reportrenderers.h>

#include <tests/support/testdatabase.h>

#include <gtest/gtest.h>

#include <QDateTime>

// Readable texts in failure messages.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Fixed clock passed to every prepare and expand call, so [Now], [Date] and [Time] always expand
// to the same text.
const QDateTime kNow(QDate(2024, 5, 6), QTime(12, 30, 5));

ReportTemplate parsed(const QString &xml)
{
    // Filled by parse only when it refuses the template; printed as the failure message.
    QString error;
    const std::optional<ReportTemplate> report = ReportTemplate::parse(xml.toUtf8(), &error);
    EXPECT_TRUE(report.has_value()) << error.toStdString();
    // A failed parse still returns an empty template, so the calling test goes on and reports its
    // own mismatches as well.
    return report.value_or(ReportTemplate());
}

QString wrapBody(const QString &body, int columns = 32, const QString &extra = QString())
{
    // Each arg fills the lowest remaining marker: arg(columns) fills %1, then the two-string arg
    // fills %2 with extra attributes and %3 with the body.
    return QStringLiteral("<report name=\"t\" paper=\"58\" columns=\"%1\" %2>%3</report>")
        .arg(columns)
        .arg(extra, body);
}

QStringList printedLines(const QString &xml, const ReportData &data)
{
    // Lines from all pages are joined in order, so page breaks do not show in the result.
    const PreparedReport prepared = ReportEngine::prepare(parsed(xml), data, kNow);
    QStringList lines;
    for (const PreparedPage &page : prepared.pages) {
        for (const PreparedLine &line : page.lines)
            lines << line.text;
    }
    return lines;
}

ReportData dishes()
{
    // Two rows with Money 36.5 and 6.0, giving a sum of 42.5 and a count of 2; the rice row has no
    // Flavor.
    ReportData data;
    data.bind(QStringLiteral("frxDBmx"),
              // A joined column named alike comes after the first and never hides it.
              ReportDataSet(
                  {QStringLiteral("ProductName"), QStringLiteral("Number"), QStringLiteral("Money"),
                   QStringLiteral("Flavor"), QStringLiteral("PRODUCTNAME")},
                  {{QStringLiteral("宫保鸡丁"), 2.0, 36.5, QStringLiteral("微辣"),
                    QStringLiteral("套餐")},
                   {QStringLiteral("米饭"), 3.0, 6.0, QString(), QStringLiteral("套餐")}}));
    // A single row, so a field of frxDBtw outside a master band reads that row.
    data.bind(QStringLiteral("frxDBtw"),
              ReportDataSet({QStringLiteral("StoreName")}, {{QStringLiteral("川味小馆")}}));
    return data;
}

class ReportExpressionTest : public ::testing::TestWithParam<std::pair<const char *, const char *>>
{
};

// Each parameter pairs a template text with its expected expansion.
TEST_P(ReportExpressionTest, expands_outside_master_bands)
{
    ReportData data = dishes();
    // Variables are given as text; the quotes around bbgs and quote are part of the value and are
    // stripped when expanded.
    data.setVariable(QStringLiteral("zdss"), QStringLiteral("12.3"));
    data.setVariable(QStringLiteral("bbgs"), QStringLiteral("'(全部收款员报表)'"));
    data.setVariable(QStringLiteral("quote"), QStringLiteral("'it''s'"));
    EXPECT_EQ(ReportEngine::expand(QString::fromUtf8(GetParam().first), data, kNow),
              QString::fromUtf8(GetParam().second));
}

// 36.5 with format 0 rounds to 37; a doubled opening bracket prints one bracket, and a bracket
// with no close stays as it is.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReportExpressionTest,
    ::testing::Values(
        std::make_pair("[frxDBmx.ProductName]", "宫保鸡丁"), // first row outside its band
        std::make_pair("[FRXDBMX.productname]", "宫保鸡丁"), // names without regard to case
        std::make_pair("[ZdSs|0.00] [COUNT(FRXDBMX)] [Sum(frxdbMX.MONEY)]", "12.30 2 42.5"),
        std::make_pair("[frxDBmx.\"ProductName\"]", "宫保鸡丁"), // quoted field names
        std::make_pair("[frxDBmx.NoSuchField]", ""), // unknown field
        std::make_pair("[frxDBhy.SerialNumber]", ""), // unbound data set
        std::make_pair("[frxDBmx.Money]", "36.5"), // doubles without noise
        std::make_pair("[frxDBmx.Number]", "2"), std::make_pair("[frxDBmx.Money|0.00]", "36.50"),
        std::make_pair("[frxDBmx.Money|0]", "37"), std::make_pair("[frxDBmx.Money|#.##]", "36.5"),
        std::make_pair("[frxDBmx.ProductName|0.00]", "宫保鸡丁"), // not a number: as it is
        std::make_pair("[sum(frxDBmx.Money)|0.00]", "42.50"),
        std::make_pair("[sum(frxDBhy.Money)]", "0"), std::make_pair("[count(frxDBmx)]", "2"),
        std::make_pair("[count(frxDBfkd)]", "0"),
        std::make_pair("应付 [zdss|0.00] 元", "应付 12.30 元"),
        std::make_pair("[bbgs]", "(全部收款员报表)"), // quoted literal
        std::make_pair("[quote]", "it's"), std::make_pair("[unknownVariable]", ""),
        std::make_pair("[Now]", "2024-05-06 12:30:05"),
        std::make_pair("[Date] [Time]", "2024-05-06 12:30:05"),
        std::make_pair("[[literal]", "[literal]"),
        std::make_pair("no close [bracket", "no close [bracket")));

// 599999999940 twice makes 1199999999880, which the third case gives in one figure, so the largest
// amount lies between these two values.
TEST(ReportDataSetTest, a_sum_past_the_largest_amount_throws_instead_of_reading_as_zero)
{
    const struct
    {
        const char *name;
        QVector<QVector<QVariant>> rows;
    } cases[] = {
        {"two texts", {{QStringLiteral("599999999940")}, {QStringLiteral("599999999940")}}},
        {"two doubles", {{599999999940.0}, {599999999940.0}}},
        {"one figure past it", {{QStringLiteral("1199999999880.0000")}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // One column named Money; each case feeds it rows whose total passes the largest amount.
        const ReportDataSet set({QStringLiteral("Money")}, c.rows);
        EXPECT_THROW(set.sum(QStringLiteral("Money")), MoneyRangeError);
    }
    // What is no number still counts as nothing.
    const ReportDataSet words({QStringLiteral("Money")},
                              {{QStringLiteral("12.5")}, {QStringLiteral("赠送")}, {QVariant()}});
    // Only "12.5" counts, and 12.5 comes out as 125000 units, that is 10000 units per unit of
    // money.
    EXPECT_EQ(words.sum(QStringLiteral("Money")), Money::fromUnits(125000));
}

TEST(ReportTemplateTest, malformed_templates_are_refused_with_a_message)
{
    // Each of these is either not a report root, names an unknown element or attribute value, or
    // is not well-formed XML; parse must refuse them all.
    const char *cases[] = {
        "<notreport/>",
        "<report columns=\"2\"/>",
        "<report><unknown/></report>",
        "<report><band><text align=\"middle\">x</text></band></report>",
        "<report><band><text size=\"huge\">x</text></band></report>",
        "<report><master><row/></master></report>",
        "<report><master dataset=\"a\"><body/></master></report>",
        "<report><band><columns><text/></columns></band></report>",
        "<report><band><rule char=\"ab\"/></band></report>",
        "<report><band><text>unclosed</band></report>",
        "<report paper=\"abc\"/>",
    };
    for (const char *xml : cases) {
        QString error;
        // Refusal alone is not enough: the error text must say something as well.
        EXPECT_FALSE(ReportTemplate::parse(QByteArray(xml), &error).has_value()) << xml;
        EXPECT_FALSE(error.isEmpty()) << xml;
    }
}

TEST(ReportLayoutTest, master_band_repeats_rows_and_sums_in_its_footer)
{
    // On 32 columns the amount cell is 6 wide and the name cell takes the remaining 26.
    const QString xml = wrapBody(QStringLiteral(
        "<band><text align=\"center\">[frxDBtw.StoreName]</text></band>"
        "<master dataset=\"frxDBmx\">"
        "  <header><columns><cell>品名</cell><cell width=\"6\" "
        "align=\"right\">金额</cell></columns></header>"
        "  <row><columns><cell>[Line].[frxDBmx.ProductName]</cell>"
        "       <cell width=\"6\" align=\"right\">[frxDBmx.Money|0.00]</cell></columns>"
        "       <text when=\"[frxDBmx.Flavor]\">  口味:[frxDBmx.Flavor]</text></row>"
        "  <footer><rule/><text align=\"right\">合计 [sum(frxDBmx.Money)|0.00]</text></footer>"
        "</master>"));
    // The store name is 8 columns wide, so centring on 32 puts 12 spaces before it; 合计 42.50 is 10
    // columns, so right alignment puts 22 spaces before it. The flavor line is printed only for
    // the first dish, since the rice row has an empty Flavor.
    EXPECT_EQ(printedLines(xml, dishes()),
              QStringList({QStringLiteral("            川味小馆"),
                           QStringLiteral("品名                        金额"),
                           QStringLiteral("1.宫保鸡丁                 36.50"),
                           QStringLiteral("口味:微辣"),
                           QStringLiteral("2.米饭                      6.00"),
                           QString(32, QLatin1Char('-')),
                           QStringLiteral("                      合计 42.50")}));
}

TEST(ReportLayoutTest, a_master_band_named_in_another_case_still_repeats_its_rows)
{
    // The master names the data set in capitals while its row uses another case; both must resolve
    // to frxDBmx.
    const QString xml = wrapBody(QStringLiteral(
        "<master dataset=\"FRXDBMX\"><row><text>[Line].[frxDBmx.ProductName]</text></row></master>"
        "<band><text>[frxdbmx.ProductName]</text></band>"));
    // The plain band after the master still reads the first row, not the last one printed.
    EXPECT_EQ(printedLines(xml, dishes()),
              QStringList({QStringLiteral("1.宫保鸡丁"), QStringLiteral("2.米饭"),
                           QStringLiteral("宫保鸡丁")}));
}

TEST(ReportLayoutTest, an_empty_data_set_hides_its_band_unless_asked)
{
    // frxDBfkd is not bound in dishes, so the master has no rows; %1 takes an optional showEmpty
    // attribute.
    const QString body = QStringLiteral(
        "<master dataset=\"frxDBfkd\" %1><header><text>付款</text></header>"
        "<row><text>[frxDBfkd.PaymentMethod]</text></row>"
        "<footer><text>合计 [sum(frxDBfkd.PaymentMoney)|0.00]</text></footer></master>");
    EXPECT_TRUE(printedLines(wrapBody(body.arg(QString())), dishes()).isEmpty());
    // With showEmpty the header and footer print around no rows, and the sum over no rows reads
    // 0.00.
    EXPECT_EQ(printedLines(wrapBody(body.arg(QStringLiteral("showEmpty=\"true\""))), dishes()),
              QStringList({QStringLiteral("付款"), QStringLiteral("合计 0.00")}));
}

TEST(ReportLayoutTest, chinese_characters_take_two_columns_and_are_never_split)
{
    ReportData data;
    // Twelve characters at two columns each make 24 columns.
    data.setVariable(QStringLiteral("name"),
                     QStringLiteral("特级秘制红烧狮子头配米饭")); // 24 columns
    // The line is 12 columns: the name cell is 9 wide and the right-aligned x2 cell is 3 wide.
    const QStringList lines = printedLines(
        wrapBody(QStringLiteral("<band><columns><cell width=\"9\">[name]</cell>"
                                "<cell width=\"3\" align=\"right\">x2</cell></columns></band>"),
                 12),
        data);
    // 9 columns hold four characters (8 columns); the fifth goes to the next line.
    EXPECT_EQ(lines,
              QStringList({QStringLiteral("特级秘制  x2"), QStringLiteral("红烧狮子"),
                           QStringLiteral("头配米饭")}));
    // ColumnText::width counts Chinese characters as two columns each, so this checks no line
    // passes 12.
    for (const QString &line : lines)
        EXPECT_LE(ColumnText::width(line), 12);
}

TEST(ReportLayoutTest, wide_lines_get_half_the_columns)
{
    // On 32 columns a wide or double line holds 16 characters, so the rule repeats = 16 times and
    // AB right-aligned gets 14 leading spaces.
    const PreparedReport prepared = ReportEngine::prepare(
        parsed(wrapBody(QStringLiteral("<band><rule size=\"double\" char=\"=\"/>"
                                       "<text size=\"wide\" align=\"right\">AB</text>"
                                       "<text size=\"tall\" bold=\"true\">tall</text></band>"))),
        ReportData(), kNow);
    const QVector<PreparedLine> lines = prepared.pages.at(0).lines;
    ASSERT_EQ(lines.size(), 3);
    // PreparedLine compares text, size and bold together.
    EXPECT_EQ(lines.at(0), (PreparedLine {QString(16, QLatin1Char('=')), TextSize::Double, false}));
    EXPECT_EQ(lines.at(1).text, QString(14, QLatin1Char(' ')) + QStringLiteral("AB"));
    EXPECT_EQ(lines.at(2), (PreparedLine {QStringLiteral("tall"), TextSize::Tall, true}));
}

TEST(ReportLayoutTest, when_hides_empty_and_zero_values_and_bang_inverts)
{
    ReportData data;
    data.setVariable(QStringLiteral("empty"), QString());
    data.setVariable(QStringLiteral("zero"), QStringLiteral("0.00"));
    data.setVariable(QStringLiteral("some"), QStringLiteral("x"));
    // Hidden: a for an empty value, b for 0.00 read as zero, e for a negated non-empty value; the
    // blank element prints one empty line.
    const QStringList lines
        = printedLines(wrapBody(QStringLiteral(
                           "<band><text when=\"[empty]\">a</text><text when=\"[zero]\">b</text>"
                           "<text when=\"[some]\">c</text><text when=\"![empty]\">d</text>"
                           "<text when=\"![some]\">e</text><blank/></band>")),
                       data);
    EXPECT_EQ(lines, QStringList({QStringLiteral("c"), QStringLiteral("d"), QString()}));

    // Comparisons of trimmed texts; "=" inside brackets belongs to the expression.
    data.setVariable(QStringLiteral("mark"), QStringLiteral(" 等叫 "));
    // The mark value is trimmed before comparing, so f matches and g does not; h shows the bang
    // negating the whole comparison; i compares x with 等叫; j compares an empty value with empty
    // text and so prints.
    EXPECT_EQ(printedLines(wrapBody(QStringLiteral("<band><text when=\"[mark]=等叫\">f</text>"
                                                   "<text when=\"[mark]&lt;&gt;等叫\">g</text>"
                                                   "<text when=\"![mark]=等叫\">h</text>"
                                                   "<text when=\"[some] = [mark]\">i</text>"
                                                   "<text when=\"[empty]=\">j</text></band>")),
                           data),
              QStringList({QStringLiteral("f"), QStringLiteral("j")}));
}

TEST(ReportLayoutTest, a_fit_cell_keeps_its_text_whole_and_apart_beside_a_wrapping_one)
{
    ReportData data;
    // Five characters at two columns make 10 columns.
    data.setVariable(QStringLiteral("name"), QStringLiteral("红烧狮子头")); // 10 columns
    const QString body = QStringLiteral("<band><columns><cell>[name]</cell>"
                                        "<cell width=\"fit\" align=\"right\">%1</cell>"
                                        "</columns></band>");
    // On 16 columns the fit cell keeps 12.5份 on one line, so the name wraps and its last character
    // moves to the next line.
    EXPECT_EQ(printedLines(wrapBody(body.arg(QStringLiteral("12.5份")), 16), data),
              QStringList({QStringLiteral("红烧狮子  12.5份"), QStringLiteral("头")}));
    // At most half the line.
    EXPECT_EQ(printedLines(wrapBody(body.arg(QStringLiteral("一二三四")), 12), data),
              QStringList({QStringLiteral("红烧狮一二三"), QStringLiteral("子头      四")}));
}

TEST(ReportLayoutTest, data_never_injects_printer_commands)
{
    ReportData data;
    // The literal is split so each hex escape stops before the letter that follows; otherwise the
    // B would be read as part of the escape.
    data.setVariable(QStringLiteral("evil"),
                     QStringLiteral("A\x1b"
                                    "p\x00"
                                    "B\tC\nD"));
    const QStringList lines
        = printedLines(wrapBody(QStringLiteral("<band><text>[evil]</text></band>")), data);
    // Each control character prints as one space, and the newline starts a new line.
    EXPECT_EQ(lines, QStringList({QStringLiteral("A p B C"), QStringLiteral("D")}));
}

TEST(ReportLayoutTest, page_lines_break_pages_with_their_header_and_footer)
{
    ReportData data;
    QVector<QVector<QVariant>> rows;
    for (int i = 1; i <= 5; ++i)
        rows.append({QStringLiteral("item%1").arg(i)});
    data.bind(QStringLiteral("d"), ReportDataSet({QStringLiteral("Name")}, rows));
    // pageLines 4 leaves room for the header, two rows and the footer on each page, so five rows
    // fill three pages with item5 alone on the last.
    const PreparedReport prepared = ReportEngine::prepare(
        parsed(wrapBody(
            QStringLiteral("<pageHeader><text>page [Page]</text></pageHeader>"
                           "<master dataset=\"d\"><row><text>[d.Name]</text></row></master>"
                           "<pageFooter><text>--</text></pageFooter>"),
            32, QStringLiteral("pageLines=\"4\""))),
        data, kNow);
    // toText puts a form-feed line between pages but not after the last.
    EXPECT_EQ(ReportRender::toText(prepared),
              QStringLiteral("page 1\nitem1\nitem2\n--\n\f\npage 2\nitem3\nitem4\n--\n\f\n"
                             "page 3\nitem5\n--\n"));
}

} // namespace
