/*
 * Tests TemplateDesign, the editor over a parsed ReportTemplate. Each accepted edit is applied to
 * a fresh design built from the same small template. The result must equal the parse of an
 * expected XML and must survive a toXml-and-reparse round trip. Each refused edit must return
 * false, fill the error text and leave the report equal to the unedited parse. Places are built
 * with TemplatePlace: ofBand picks a band and optionally a part, and atLine and atCell go deeper.
 * A final test checks that problems() attaches each faulty expression or unknown data set to the
 * place of the item that holds it.
 */
#include <platform/report/templatedesign.h>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

using Part = TemplatePlace::Part;

const QByteArray kBase = R"(<report name="t" paper="58" columns="32" feed="3" cut="true">
  <band><text>A</text><columns><cell>x</cell><cell width="8">y</cell></columns><rule char="-"/></band>
  <master dataset="frxDBmx"><header><text>H</text></header><row><text>[frxDBmx.ProductName]</text></row></master>
</report>)";

// On a parse failure this records a test failure with the error and the source. It then returns a
// default ReportTemplate, so later comparisons fail instead of the test dereferencing an empty
// optional.
ReportTemplate parsed(const QByteArray &xml)
{
    QString error;
    const auto report = ReportTemplate::parse(xml, &error);
    EXPECT_TRUE(report) << error.toStdString() << "\n" << xml.toStdString();
    return report.value_or(ReportTemplate());
}

// Each call builds a new design from kBase, so one case's edits never carry into the next.
TemplateDesign base()
{
    return TemplateDesign(parsed(kBase));
}

// The base with its two bands' inner XML replaced, and its report attributes.
QByteArray baseWith(const QByteArray &bands,
                    const QByteArray &attributes = R"(paper="58" columns="32" feed="3" cut="true")")
{
    // The attributes argument replaces the whole default string. A case that changes settings must
    // therefore spell out every report attribute it expects.
    return "<report name=\"t\" " + attributes + ">" + bands + "</report>";
}

// These are the exact texts of kBase's two bands, so baseWith(kStatic + kMaster) describes the
// unedited report. Edited cases splice changed bands around these pieces.
const QByteArray kStatic
    = R"(<band><text>A</text><columns><cell>x</cell><cell width="8">y</cell></columns><rule char="-"/></band>)";
const QByteArray kMaster
    = R"(<master dataset="frxDBmx"><header><text>H</text></header><row><text>[frxDBmx.ProductName]</text></row></master>)";

// Fixed places in the base: the text, columns and rule lines of band 0. kRows names the row part
// of the master band without choosing a line.
const TemplatePlace kText = TemplatePlace::ofBand(0).atLine(0);
const TemplatePlace kCells = TemplatePlace::ofBand(0).atLine(1);
const TemplatePlace kRule = TemplatePlace::ofBand(0).atLine(2);
const TemplatePlace kRows = TemplatePlace::ofBand(1, Part::Rows);

TEST(TemplateDesign, edits_write_and_read_back_as_the_template_they_describe)
{
    // An edit may chain several calls with &&, so the first refusal stops the rest and its error
    // is reported.
    struct Case
    {
        const char *name;
        std::function<bool(TemplateDesign &, QString *)> edit;
        QByteArray expected;
    };
    const Case cases[] = {
        {"static band first",
         [](TemplateDesign &d, QString *e) {
             // Inserting at index 0 shifts both existing bands down. A static band needs no data
             // set, and a new one writes as a bare <band/>.
             return d.insertBand(0, TemplateBand::Kind::Static, QString(), e);
         },
         baseWith("<band/>" + kStatic + kMaster)},
        {"master band last",
         [](TemplateDesign &d, QString *e) {
             // Index 2 equals the band count, so the new band is appended. The data set name
             // passed with blanks around it is expected written trimmed, as frxDBfkd.
             return d.insertBand(2, TemplateBand::Kind::Master, QStringLiteral(" frxDBfkd "), e);
         },
         baseWith(kStatic + kMaster + R"(<master dataset="frxDBfkd"/>)")},
        {"page footer",
         [](TemplateDesign &d, QString *e) {
             return d.insertBand(1, TemplateBand::Kind::PageFooter, QString(), e);
         },
         baseWith(kStatic + "<pageFooter/>" + kMaster)},
        {"band moved up",
         [](TemplateDesign &d, QString *e) { return d.move(TemplatePlace::ofBand(1), 0, e); },
         baseWith(kMaster + kStatic)},
        {"band removed",
         [](TemplateDesign &d, QString *e) { return d.remove(TemplatePlace::ofBand(0), e); },
         baseWith(kMaster)},
        {"text line inserted",
         [](TemplateDesign &d, QString *e) {
             return d.insertLine(TemplatePlace::ofBand(0), 1, TemplateLine::Kind::Text, e);
         },
         baseWith(
             R"(<band><text>A</text><text/><columns><cell>x</cell><cell width="8">y</cell></columns><rule char="-"/></band>)"
             + kMaster)},
        {"columns line starts with one cell",
         [](TemplateDesign &d, QString *e) {
             // Index 1 is just after the row part's only line, so this appends. A new columns line
             // starts with one empty cell.
             return d.insertLine(kRows, 1, TemplateLine::Kind::Cells, e);
         },
         baseWith(
             kStatic
             + R"(<master dataset="frxDBmx"><header><text>H</text></header><row><text>[frxDBmx.ProductName]</text><columns><cell/></columns></row></master>)")},
        {"rule into an empty footer",
         [](TemplateDesign &d, QString *e) {
             // The master has no footer yet. Inserting into Part::Footer creates one, and it is
             // written after the row element.
             return d.insertLine(TemplatePlace::ofBand(1, Part::Footer), 0,
                                 TemplateLine::Kind::Rule, e);
         },
         baseWith(
             kStatic
             + R"(<master dataset="frxDBmx"><header><text>H</text></header><row><text>[frxDBmx.ProductName]</text></row><footer><rule/></footer></master>)")},
        {"line moved to the top", [](TemplateDesign &d, QString *e) { return d.move(kRule, 0, e); },
         baseWith(
             R"(<band><rule char="-"/><text>A</text><columns><cell>x</cell><cell width="8">y</cell></columns></band>)"
             + kMaster)},
        {"last row line removed",
         [](TemplateDesign &d, QString *e) { return d.remove(kRows.atLine(0), e); },
         baseWith(kStatic
                  + R"(<master dataset="frxDBmx"><header><text>H</text></header></master>)")},
        {"cell inserted first",
         [](TemplateDesign &d, QString *e) { return d.insertCell(kCells, 0, e); },
         baseWith(
             R"(<band><text>A</text><columns><cell/><cell>x</cell><cell width="8">y</cell></columns><rule char="-"/></band>)"
             + kMaster)},
        {"cell moved left",
         [](TemplateDesign &d, QString *e) { return d.move(kCells.atCell(1), 0, e); },
         baseWith(
             R"(<band><text>A</text><columns><cell width="8">y</cell><cell>x</cell></columns><rule char="-"/></band>)"
             + kMaster)},
        {"cell removed",
         [](TemplateDesign &d, QString *e) { return d.remove(kCells.atCell(0), e); },
         baseWith(
             R"(<band><text>A</text><columns><cell width="8">y</cell></columns><rule char="-"/></band>)"
             + kMaster)},
        {"line text with blanks and markup",
         [](TemplateDesign &d, QString *e) {
             // Leading and trailing blanks make the writer add space="preserve". The characters <,
             // > and & are escaped in the XML, while [[ is kept exactly as given.
             return d.setText(kText, QStringLiteral("  <合计> & [[x] "), e);
         },
         baseWith(
             R"(<band><text space="preserve">  &lt;合计&gt; &amp; [[x] </text><columns><cell>x</cell><cell width="8">y</cell></columns><rule char="-"/></band>)"
             + kMaster)},
        {"cell text, align and wrap",
         [](TemplateDesign &d, QString *e) {
             // Align, wrap and text set on a cell are written on that cell element, unlike the
             // settings in the next case.
             return d.setText(kCells.atCell(1), QStringLiteral("[sum(frxDBmx.Money)|0.00]"), e)
                 && d.setAlign(kCells.atCell(1), TextAlign::Right, e)
                 && d.setWrap(kCells.atCell(1), false, e);
         },
         baseWith(
             R"(<band><text>A</text><columns><cell>x</cell><cell width="8" align="right" wrap="false">[sum(frxDBmx.Money)|0.00]</cell></columns><rule char="-"/></band>)"
             + kMaster)},
        {"size, bold and condition of a cell go to its line",
         [](TemplateDesign &d, QString *e) {
             // These are addressed to cell 0, but size, bold and when are written on the enclosing
             // columns element, so they govern the whole line.
             return d.setSize(kCells.atCell(0), TextSize::Double, e)
                 && d.setBold(kCells.atCell(0), true, e)
                 && d.setWhen(kCells.atCell(0), QStringLiteral("[frxDBmx.Flag]<>退菜"), e);
         },
         baseWith(
             R"(<band><text>A</text><columns size="double" bold="true" when="[frxDBmx.Flag]&lt;&gt;退菜"><cell>x</cell><cell width="8">y</cell></columns><rule char="-"/></band>)"
             + kMaster)},
        {"line align and rule character",
         [](TemplateDesign &d, QString *e) {
             // On a text line, align is written on the text element, and setRuleChar replaces the
             // rule's existing char attribute.
             return d.setAlign(kText, TextAlign::Center, e)
                 && d.setRuleChar(kRule, QLatin1Char('='), e);
         },
         baseWith(
             R"(<band><text align="center">A</text><columns><cell>x</cell><cell width="8">y</cell></columns><rule char="="/></band>)"
             + kMaster)},
        {"cell widths: fit, then shared, then fixed",
         [](TemplateDesign &d, QString *e) {
             // fit=true writes width="fit". Width 0 without fit drops the attribute, as for the
             // second cell. A positive width is written as a number. The third cell is inserted at
             // index 2, the end of a two-cell line, before its width is set.
             return d.setCellWidth(kCells.atCell(0), 0, true, e)
                 && d.setCellWidth(kCells.atCell(1), 0, false, e) && d.insertCell(kCells, 2, e)
                 && d.setCellWidth(kCells.atCell(2), 10, false, e);
         },
         baseWith(
             R"(<band><text>A</text><columns><cell width="fit">x</cell><cell>y</cell><cell width="10"/></columns><rule char="-"/></band>)"
             + kMaster)},
        {"report settings",
         [](TemplateDesign &d, QString *e) {
             // The fields go in the order paper, columns, feed, cut, pageLines, as the expected
             // attributes show. A nonzero pageLines adds the pageLines attribute.
             return d.setSettings({80, 48, 0, false, 40}, e);
         },
         baseWith(kStatic + kMaster,
                  R"(paper="80" columns="48" feed="0" cut="false" pageLines="40")")},
        {"a paper width keeps tenths of a millimetre",
         [](TemplateDesign &d, QString *e) {
             // 57.5499 is written as 57.5, so the paper width keeps one decimal. A pageLines of 0
             // writes no attribute at all.
             return d.setSettings({57.5499, 32, 3, true, 0}, e);
         },
         baseWith(kStatic + kMaster, R"(paper="57.5" columns="32" feed="3" cut="true")")},
        {"master data set and empty header",
         [](TemplateDesign &d, QString *e) {
             // Unlike the place-based setters, setDataSet and setShowEmpty take a plain band
             // index. Band 1 is the master.
             return d.setDataSet(1, QStringLiteral("frxDBmx2"), e) && d.setShowEmpty(1, true, e);
         },
         baseWith(
             kStatic
             + R"(<master dataset="frxDBmx2" showEmpty="true"><header><text>H</text></header><row><text>[frxDBmx.ProductName]</text></row></master>)")},
    };
    for (const Case &c : cases) {
        TemplateDesign design = base();
        QString error;
        ASSERT_TRUE(c.edit(design, &error)) << c.name << ": " << error.toStdString();
        // Comparing parsed models rather than XML bytes makes attribute order and whitespace
        // irrelevant. toXml is printed only to help read a failure.
        EXPECT_TRUE(design.report() == parsed(c.expected)) << c.name << "\n"
                                                           << design.toXml().toStdString();
        QString parseError;
        // Reparsing what was written proves that the writer emits every edited form in a way the
        // reader accepts and maps back to the same model.
        const auto again = ReportTemplate::parse(design.toXml(), &parseError);
        ASSERT_TRUE(again) << c.name << ": " << parseError.toStdString();
        EXPECT_TRUE(*again == design.report()) << c.name;
    }
}

TEST(TemplateDesign, refused_edits_say_why_and_change_nothing)
{
    // A NaN paper width must be refused like any out-of-range number. The lambda captures it by
    // value.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char *name;
        std::function<bool(TemplateDesign &, QString *)> edit;
    };
    const Case cases[] = {
        {"band out of range",
         [](TemplateDesign &d, QString *e) {
             // With two bands, insertion indices run from 0 to 2, so 3 is past the end.
             return d.insertBand(3, TemplateBand::Kind::Static, QString(), e);
         }},
        {"master without data set",
         [](TemplateDesign &d, QString *e) {
             // A data set name that is blank after trimming is refused for a master band.
             return d.insertBand(0, TemplateBand::Kind::Master, QStringLiteral("  "), e);
         }},
        {"line into the report",
         [](TemplateDesign &d, QString *e) {
             // A default-constructed TemplatePlace names the report itself, which holds bands, not
             // lines.
             return d.insertLine(TemplatePlace(), 0, TemplateLine::Kind::Text, e);
         }},
        {"line into a master band outside its parts",
         [](TemplateDesign &d, QString *e) {
             // A master band's lines live only in its parts, so ofBand(1) without a part is
             // refused.
             return d.insertLine(TemplatePlace::ofBand(1), 0, TemplateLine::Kind::Text, e);
         }},
        {"header part on a static band",
         [](TemplateDesign &d, QString *e) {
             return d.insertLine(TemplatePlace::ofBand(0, Part::Header), 0,
                                 TemplateLine::Kind::Text, e);
         }},
        {"line past the end",
         [](TemplateDesign &d, QString *e) {
             // Band 0 has three lines, so valid insertion indices are 0 to 3.
             return d.insertLine(TemplatePlace::ofBand(0), 4, TemplateLine::Kind::Text, e);
         }},
        {"cell into a text line",
         [](TemplateDesign &d, QString *e) { return d.insertCell(kText, 0, e); }},
        {"removing the report", [](TemplateDesign &d, QString *e) { return d.remove({}, e); }},
        {"removing a part", [](TemplateDesign &d, QString *e) { return d.remove(kRows, e); }},
        {"removing a missing line",
         [](TemplateDesign &d, QString *e) { return d.remove(kRows.atLine(1), e); }},
        {"first band further up",
         [](TemplateDesign &d, QString *e) { return d.move(TemplatePlace::ofBand(0), -1, e); }},
        {"last line further down",
         [](TemplateDesign &d, QString *e) { return d.move(kRule, 3, e); }},
        {"text of a rule",
         [](TemplateDesign &d, QString *e) { return d.setText(kRule, QStringLiteral("x"), e); }},
        {"text of a columns line",
         [](TemplateDesign &d, QString *e) { return d.setText(kCells, QStringLiteral("x"), e); }},
        {"text with a line break",
         [](TemplateDesign &d, QString *e) { return d.setText(kText, QStringLiteral("a\nb"), e); }},
        {"condition with a tab",
         [](TemplateDesign &d, QString *e) { return d.setWhen(kText, QStringLiteral("a\tb"), e); }},
        {"rule character of a text line",
         [](TemplateDesign &d, QString *e) { return d.setRuleChar(kText, QLatin1Char('='), e); }},
        {"Chinese rule character",
         [](TemplateDesign &d, QString *e) { return d.setRuleChar(kRule, QChar(0x4e00), e); }},
        {"width of a line",
         [](TemplateDesign &d, QString *e) { return d.setCellWidth(kCells, 4, false, e); }},
        {"cell wider than any paper",
         [](TemplateDesign &d, QString *e) {
             // Any cell width above TemplateLimits::maxColumns is refused, whatever the report's
             // own columns setting is.
             return d.setCellWidth(kCells.atCell(0), TemplateLimits::maxColumns + 1, false, e);
         }},
        {"negative cell width",
         [](TemplateDesign &d, QString *e) {
             return d.setCellWidth(kCells.atCell(0), -1, false, e);
         }},
        {"too few columns",
         [](TemplateDesign &d, QString *e) {
             // A columns value of 7 is refused here and 401 in the next case, while 32 and 48 are
             // accepted in the cases above.
             return d.setSettings({58, 7, 3, true, 0}, e);
         }},
        {"too many columns",
         [](TemplateDesign &d, QString *e) {
             return d.setSettings({58, 401, 3, true, 0}, e);
         }},
        {"paper too narrow",
         [](TemplateDesign &d, QString *e) {
             // Paper widths of 19.9 and NaN are refused, while 57.5 and 58 are accepted.
             return d.setSettings({19.9, 32, 3, true, 0}, e);
         }},
        {"paper no number",
         [nan](TemplateDesign &d, QString *e) {
             return d.setSettings({nan, 32, 3, true, 0}, e);
         }},
        {"feed too long",
         [](TemplateDesign &d, QString *e) {
             // A feed of 21 is refused, while 0 and 3 are accepted. In the next case a pageLines
             // of -1 is refused, while 0 and 40 are accepted.
             return d.setSettings({58, 32, 21, true, 0}, e);
         }},
        {"negative page",
         [](TemplateDesign &d, QString *e) {
             return d.setSettings({58, 32, 3, true, -1}, e);
         }},
        {"data set of a static band",
         [](TemplateDesign &d, QString *e) {
             // Only a master band has a data set. A static band refuses one, and the next case
             // shows an empty name is refused too.
             return d.setDataSet(0, QStringLiteral("frxDBmx"), e);
         }},
        {"empty data set",
         [](TemplateDesign &d, QString *e) { return d.setDataSet(1, QString(), e); }},
    };
    // The reference is a separate parse of kBase. Comparing against it catches a chained or
    // partial change left behind by a refused edit.
    const ReportTemplate before = parsed(kBase);
    for (const Case &c : cases) {
        TemplateDesign design = base();
        QString error;
        EXPECT_FALSE(c.edit(design, &error)) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
        EXPECT_TRUE(design.report() == before) << c.name << "\n" << design.toXml().toStdString();
    }
}

TEST(TemplateDesign, problems_name_the_item_that_holds_them)
{
    // Each fault sits in a different item: an unclosed bracket in a line's when, an unknown field
    // in a cell, a rejected aggregate in a text line, and an unknown data set on a master band.
    // The expression in that band's row line reports the same data set again. The other
    // expressions here, including [frxDBsc.Address] and the quoted field name, raise no problem.
    const TemplateDesign design(parsed(R"(<report name="t">
  <band>
    <text when="[frxDBmx.Flag">A</text>
    <columns><cell>[frxDBmx.ProductName]</cell><cell>[frxDBmx.Nope|0.00]</cell></columns>
    <text>[frxDBsc.Address] [avg(frxDBmx.Money)] [frxDBmx."ProductName"]</text>
  </band>
  <master dataset="frxDBxx"><row><text>[count(frxDBxx)]</text></row></master>
</report>)"));
    // The sample binds frxDBmx with field names only and no rows. Field checks need only those
    // names.
    ReportData sample;
    sample.bind(QStringLiteral("frxDBmx"),
                ReportDataSet({QStringLiteral("ProductName"), QStringLiteral("Flag")}, {}));
    // frxDBsc is known but not in the sample: its fields cannot be checked.
    const QStringList known {QStringLiteral("frxDBmx"), QStringLiteral("frxDBsc")};
    const QVector<TemplateProblem> problems = design.problems(sample, known);
    const TemplatePlace band0 = TemplatePlace::ofBand(0);
    // Five problems in all: one each for the line, the cell and the text line, and two for
    // frxDBxx, one on the band itself and one on its row line.
    const std::pair<TemplatePlace, QString> expected[] = {
        {band0.atLine(0), QStringLiteral("表达式不完整: [frxDBmx.Flag")},
        {band0.atLine(1).atCell(1), QStringLiteral("未知字段: frxDBmx.Nope")},
        {band0.atLine(2), QStringLiteral("表达式有误: [avg(frxDBmx.Money)]")},
        {TemplatePlace::ofBand(1), QStringLiteral("未知数据集: frxDBxx")},
        {TemplatePlace::ofBand(1, Part::Rows).atLine(0), QStringLiteral("未知数据集: frxDBxx")},
    };
    // Checking the exact count first stops an extra problem from slipping through. Each expected
    // pair is then searched for in any order.
    ASSERT_EQ(problems.size(), int(std::size(expected)));
    for (const auto &[place, text] : expected) {
        const bool found
            = std::any_of(problems.begin(), problems.end(), [&](const TemplateProblem &p) {
                  return p.place == place && p.text == text;
              });
        EXPECT_TRUE(found) << text.toStdString();
    }
}

} // namespace
