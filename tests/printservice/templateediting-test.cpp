/*
 * Tests the report-template editing. This covers the checker that finds problems in template
 * expressions against sample data, and the edit buttons that pick a template file by paper width.
 * It also covers the TemplateEditor, whose XML view, structure tree, property panels, field
 * picker, preview and save button must stay in step. TemplateEditingTest runs once per database
 * engine, with a modal hook that records which file an editor was opened on instead of showing it.
 * TemplateEditorTest needs no database: it has its own program folder and a two-set sample.
 * ScriptedMessageBoxes captures message texts and supplies queued answers.
 */
#include "printservicetest.h"

#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/printing/forms/cellpropertiespanel.h>
#include <frontdesk/printing/forms/fieldpicker.h>
#include <frontdesk/printing/forms/reportsettingspanel.h>
#include <frontdesk/printing/forms/templateediting.h>
#include <frontdesk/printing/forms/templatepreviewpanel.h>
#include <frontdesk/printing/forms/templatestructurepanel.h>
#include <frontdesk/printing/salesreports.h>

#include <platform/report/reportengine.h>
#include <platform/report/reportrenderers.h>
#include <platform/report/templatestore.h>

#include <tests/support/salelinerow.h>
#include <tests/support/scriptedmessageboxes.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

namespace {

using namespace MoneyLiterals;

// One band with one text line, so a single expression string can be checked on its own.
ReportTemplate withText(const QString &text)
{
    ReportTemplate t;
    TemplateBand band;
    TemplateLine line;
    line.text = text;
    band.lines << line;
    t.bands << band;
    return t;
}

// The problems the editor finds, over the data sets the program fills.
QStringList problemTexts(const ReportTemplate &report, const ReportData &data)
{
    // TemplateDataSetNames() supplies the data set names the program fills. A set among them that
    // the sample lacks is therefore not reported as unknown.
    QStringList texts;
    for (const TemplateProblem &p : TemplateDesign(report).problems(data, TemplateDataSetNames()))
        texts << p.text;
    return texts;
}

ReportData sample()
{
    // frxDBmx has two fields and one row. frxDBfkd has a field but no rows, which is still enough
    // for count() and field checks.
    ReportData data;
    data.bind(QStringLiteral("frxDBmx"),
              ReportDataSet({QStringLiteral("ProductName"), QStringLiteral("Money")},
                            {{QStringLiteral("米饭"), 2.0}}));
    data.bind(QStringLiteral("frxDBfkd"), ReportDataSet({QStringLiteral("PaymentMethod")}, {}));
    return data;
}

TEST(TemplateProblems, expressions_are_checked_against_the_sample_data)
{
    struct Case
    {
        const char *text;
        const char *problem; // nullptr: none
    };
    // Aggregates, a format after "|", and bare variables such as zdss and Now all pass. "[["
    // starts literal text, and field names match regardless of case. An unclosed bracket, an
    // unsupported function, sum over a set instead of a field, and an empty expression are each
    // reported once. An unknown set is reported whether used directly or in count().
    const Case cases[] = {
        {"[frxDBmx.ProductName] [sum(frxDBmx.Money)|0.00] [count(frxDBfkd)] [zdss] [Now]", nullptr},
        {"[[literal] and [frxDBmx.productname]", nullptr},
        {"品名: [frxDBmx.ProductName", "表达式不完整: [frxDBmx.ProductName"},
        {"[avg(frxDBmx.Money)]", "表达式有误: [avg(frxDBmx.Money)]"},
        {"[sum(frxDBmx)]", "表达式有误: [sum(frxDBmx)]"},
        {"[]", "表达式有误: []"},
        {"[frxDBxx.Money]", "未知数据集: frxDBxx"},
        {"[count(frxDBxy)]", "未知数据集: frxDBxy"},
        // A data set the program fills but the sample lacks: its fields cannot be checked.
        {"[frxDBsc.Address] [count(frxDBsc)]", nullptr},
        {"[frxDBmx.Price|0.00]", "未知字段: frxDBmx.Price"},
    };
    for (const Case &c : cases) {
        const QStringList problems = problemTexts(withText(QString::fromUtf8(c.text)), sample());
        // When a problem is expected, it must be the only one.
        if (c.problem)
            EXPECT_EQ(problems, QStringList {QString::fromUtf8(c.problem)}) << c.text;
        else
            EXPECT_TRUE(problems.isEmpty()) << c.text << ": " << problems.join(',').toStdString();
    }
    // A condition is checked like a text.
    ReportTemplate t = withText(QString());
    // The "when" condition of a line goes through the same checks as its text.
    t.bands[0].lines[0].when = QStringLiteral("[frxDBmx.Nope]");
    EXPECT_EQ(problemTexts(t, sample()), QStringList {QStringLiteral("未知字段: frxDBmx.Nope")});
}

class TemplateEditingTest : public PrintServiceTest
{
protected:
    // The base setup runs first, and nothing else happens if it was skipped or failed. The hook
    // replaces showing a dialog modally: it records the file of any TemplateEditor and answers
    // Rejected at once, so no test blocks on a dialog. TearDown restores the previous hook.
    void SetUp() override
    {
        PrintServiceTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ensureTestApplication();
        QDir().mkpath(m_folder->file(QStringLiteral("report")));
        m_previous = setShowModalHook([this](QDialog *dialog) {
            if (auto *editor = qobject_cast<TemplateEditor *>(dialog))
                opened << editor->fileName();
            return int(QDialog::Rejected);
        });
    }
    void TearDown() override
    {
        setShowModalHook(m_previous);
        PrintServiceTest::TearDown();
    }

    ShowModalHook m_previous;
    QStringList opened;
    ScriptedMessageBoxes boxes;
};

TEST_P(TemplateEditingTest, the_preview_prints_the_sample_bill_as_the_saved_file_does)
{
    // Builds the sample from the smallest bill number in xsmx. The assertion makes sure that bill
    // yields at least one row.
    const QString bill = db().scalar(QStringLiteral("select min(OddNumbers) from xsmx")).toString();
    const ReportData data = TemplateSampleData(db(), bill, GstrMachineNo);
    ASSERT_GT(data.dataSet(QStringLiteral("frxDBmx"))->rowCount(), 0);
    const QByteArray xml = "<report name=\"t\" columns=\"32\"><master dataset=\"frxDBmx\"><row>"
                           "<columns><cell>[frxDBmx.ProductName]</cell><cell width=\"8\" "
                           "align=\"right\">[frxDBmx.PaidIn|0.00]</cell></columns></row>"
                           "</master></report>";
    // The constructor parses and prepares at once, so the problems and the preview are filled
    // before any user action.
    TemplateEditor editor(QStringLiteral("t58.fr3"), xml, data);
    EXPECT_TRUE(editor.problems->text().isEmpty()) << editor.problems->text().toStdString();
    EXPECT_TRUE(editor.preview->text().contains(data.dataSet(QStringLiteral("frxDBmx"))
                                                    ->value(0, QStringLiteral("ProductName"))
                                                    .toString()));
    // Saves into report/t58.fr3 under the program folder. Loading that file and preparing it with
    // the same data must give the same text, the same page count and the same lines with their
    // size and weight.
    editor.bsaveClick();
    EXPECT_EQ(boxes.texts(), QStringList {QStringLiteral("票样已保存！")});
    const auto saved = TemplateStore(m_folder->path()).load(QStringLiteral("t58.fr3"));
    ASSERT_TRUE(saved);
    // As printed: the same lines, each with its size and weight.
    const PreparedReport printed = ReportEngine::prepare(*saved, data);
    EXPECT_EQ(editor.preview->text(), ReportRender::toText(printed));
    ASSERT_EQ(editor.preview->prepared().pages.size(), printed.pages.size());
    EXPECT_TRUE(editor.preview->prepared().pages.first().lines == printed.pages.first().lines);

    // Broken: marked, not saved.
    editor.xmlView->setPlainText(
        QString::fromUtf8(xml).replace(QStringLiteral("</row>"), QString()));
    EXPECT_FALSE(editor.refresh());
    EXPECT_FALSE(editor.bsave->isEnabled());
    EXPECT_TRUE(editor.problems->text().startsWith(QStringLiteral("line ")));
    EXPECT_FALSE(editor.xmlView->extraSelections().isEmpty());
    boxes.clear();
    editor.bsaveClick();
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_TRUE(boxes.texts().first().startsWith(QStringLiteral("报表模板有误，没有保存")));
    QFile file(m_folder->file(QStringLiteral("report/t58.fr3")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), xml);
}

TEST_P(TemplateEditingTest,
       edit_buttons_open_their_file_at_the_width_and_refuse_what_is_no_template)
{
    // The button name and the width give the file. Button1 ignores the width.
    EXPECT_EQ(TemplateEditingFace::templateFile(QStringLiteral("bbzd"), QStringLiteral("80")),
              QStringLiteral("zd80.fr3"));
    EXPECT_EQ(TemplateEditingFace::templateFile(QStringLiteral("Button6"), QStringLiteral("58")),
              QStringLiteral("kcjzd58.fr3"));
    EXPECT_EQ(TemplateEditingFace::templateFile(QStringLiteral("Button1"), QStringLiteral("58")),
              QStringLiteral("cz.fr3"));
    TemplateEditingFace face;
    EXPECT_EQ(face.editButtons.size(), 21);
    face.FormShow();
    // Without the debug folder only the editing buttons are there.
    EXPECT_TRUE(face.printButtons.first()->isHidden());
    EXPECT_TRUE(face.bdk->isHidden());

    // Only zd.fr3 exists, yet the 80 width opens zd80.fr3, as the hook records.
    m_folder->writeFile(QStringLiteral("report/zd.fr3"), "<report name=\"zd\"/>");
    face.edkd->setCurrentText(QStringLiteral("80"));
    EXPECT_TRUE(face.editTemplate(QStringLiteral("bbzd")));
    EXPECT_EQ(opened, QStringList {QStringLiteral("zd80.fr3")});

    // Once zd80.fr3 exists but is not XML, editing is refused with one message, and the hook sees
    // no second editor.
    m_folder->writeFile(QStringLiteral("report/zd80.fr3"), "not a template");
    EXPECT_FALSE(face.editTemplate(QStringLiteral("bbzd")));
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_TRUE(boxes.texts().first().startsWith(QStringLiteral("不是票样文件: line ")));
    EXPECT_EQ(opened.size(), 1);
}

TEST_P(TemplateEditingTest, every_shipped_template_is_clean_against_its_sample)
{
    // A settled bill: the sales reports' sample is their own data over the bill's day.
    SaleLineRow(QStringLiteral("S1"))
        .desk(QStringLiteral("0001"))
        .dish(QStringLiteral("P01"), QStringLiteral("宫保鸡丁"))
        .priced(20_yuan, 2)
        .settled(QStringLiteral("2024-06-01 12:00:00"))
        .insert(db());
    db().insertColumns(QStringLiteral("fkd"),
                       {QStringLiteral("OddNumbers"), QStringLiteral("PaymentMethod"),
                        QStringLiteral("PaymentMoney"), QStringLiteral("PaymentTime"),
                        QStringLiteral("Checkout"), QStringLiteral("MachineNo")},
                       {QStringLiteral("S1"), QStringLiteral("现金"), 40.0,
                        QStringLiteral("2024-06-01 12:00:00"), 1, QStringLiteral("01")});
    // The shipped report folder is resolved relative to the fixtures directory. Every .fr3 file
    // there must load and show no problems against the sample TemplateSampleFor builds for that
    // file name.
    const QDir shipped(QStringLiteral(TILL_FIXTURES_DIR "/../../report"));
    const QStringList files = shipped.entryList({QStringLiteral("*.fr3")});
    ASSERT_FALSE(files.isEmpty());
    for (const QString &file : files) {
        const auto report = ReportTemplate::load(shipped.filePath(file));
        ASSERT_TRUE(report) << file.toStdString();
        const ReportData sample
            = TemplateSampleFor(db(), file, QStringLiteral("S1"), GstrMachineNo);
        EXPECT_EQ(problemTexts(*report, sample), QStringList()) << file.toStdString();
    }
    // The report's own fields and variables, as it prints.
    const ReportData dishes = TemplateSampleFor(db(), QStringLiteral("kcdpbb58.fr3"),
                                                QStringLiteral("S1"), GstrMachineNo);
    // This report's sample uses the report's own field name, not ProductName.
    EXPECT_EQ(dishes.dataSet(QStringLiteral("frxDBmx"))->value(0, QStringLiteral("品名")),
              QVariant(QStringLiteral("宫保鸡丁")));
    const ReportData finance = TemplateSampleFor(db(), QStringLiteral("kccwbb.fr3"),
                                                 QStringLiteral("S1"), GstrMachineNo);
    // tjxf is the paid total, 40.00. ksrq is the bill's settling day at midnight.
    EXPECT_EQ(ReportEngine::expand(QStringLiteral("[tjxf] [ksrq]"), finance),
              QStringLiteral("40.00 2024-06-01 00:00:00"));
    // A bill never settled: today's report, whose empty finance still has the shop header.
    const ReportData empty = TemplateSampleFor(db(), QStringLiteral("kccwbb58.fr3"),
                                               QStringLiteral("nope"), GstrMachineNo);
    // For a bill that does not exist, the finance sample still contains frxDBtw.
    EXPECT_NE(empty.dataSet(QStringLiteral("frxDBtw")), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Engines, TemplateEditingTest, ::testing::ValuesIn(testEngines()),
                         engineName);

/** The editor on a small template and sample, in a program folder of its own. */
class TemplateEditorTest : public ::testing::Test
{
protected:
    void SetUp() override { ensureTestApplication(); }

    // Two dish rows, 40.0 and 2.0, plus one store row. This is enough for every expression in xml.
    static ReportData sampleBill()
    {
        ReportData data;
        data.bind(
            QStringLiteral("frxDBmx"),
            ReportDataSet({QStringLiteral("ProductName"), QStringLiteral("PaidIn")},
                          {{QStringLiteral("宫保鸡丁"), 40.0}, {QStringLiteral("米饭"), 2.0}}));
        data.bind(QStringLiteral("frxDBtw"),
                  ReportDataSet({QStringLiteral("StoreName")}, {{QStringLiteral("川味小馆")}}));
        return data;
    }

    static QByteArray file(const QString &name)
    {
        QFile f(name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    TempProgramFolder folder;
    ScriptedMessageBoxes boxes;
    // Band 0 is a centred store name. Band 1 is a master over frxDBmx, with a name cell and an
    // 8-wide right-aligned amount cell.
    const QByteArray xml = R"(<report name="t58" paper="58" columns="32">
  <band><text align="center">[frxDBtw.StoreName]</text></band>
  <master dataset="frxDBmx"><row><columns><cell>[frxDBmx.ProductName]</cell><cell width="8" align="right">[frxDBmx.PaidIn|0.00]</cell></columns></row></master>
</report>)";
    const TemplatePlace amountCell
        = TemplatePlace::ofBand(1, TemplatePlace::Part::Rows).atLine(0).atCell(1);
};

TEST_F(TemplateEditorTest, a_cell_edited_through_the_structure_rewrites_the_xml_and_the_preview)
{
    TemplateEditor editor(QStringLiteral("t58.fr3"), xml, sampleBill());
    ASSERT_TRUE(editor.preview->text().contains(QStringLiteral("40.00")));
    ASSERT_TRUE(editor.structure->select(amountCell));
    EXPECT_EQ(editor.properties->edText->text(), QStringLiteral("[frxDBmx.PaidIn|0.00]"));

    // A text edit reaches the XML, the preview and the tree label immediately. The |0.0 format
    // gives 40.0, and right alignment puts padding before it, with the cell ending the line.
    editor.properties->edText->setText(QStringLiteral("共[frxDBmx.PaidIn|0.0]"));
    EXPECT_TRUE(editor.xmlView->toPlainText().contains(QStringLiteral("共[frxDBmx.PaidIn|0.0]")));
    EXPECT_TRUE(editor.preview->text().contains(QStringLiteral(" 共40.0\n")));
    EXPECT_TRUE(editor.structure->itemAt(amountCell)->text(0).contains(QStringLiteral("共")));
    // The XML view and the design say the same.
    EXPECT_TRUE(*ReportTemplate::parse(editor.xmlView->toPlainText().toUtf8())
                == editor.design().report());

    // A field picked from the list goes in at the cursor.
    editor.properties->edText->clear();
    editor.fields->cbSource->setCurrentText(QStringLiteral("frxDBmx"));
    editor.fields->cbItem->setCurrentText(QStringLiteral("ProductName"));
    ASSERT_EQ(editor.fields->expression(), QStringLiteral("[frxDBmx.ProductName]"));
    editor.fields->binsert->click();
    EXPECT_EQ(editor.properties->edText->text(), QStringLiteral("[frxDBmx.ProductName]"))
        << boxes.texts().join(',').toStdString();
    EXPECT_TRUE(editor.preview->text().contains(QStringLiteral("米饭")));
    // setCurrentIndex does not emit activated, which is the signal a user's choice sends, so the
    // test emits it by hand. The size lands on the columns element and on the last prepared line.
    editor.properties->cbSize->setCurrentIndex(int(TextSize::Double));
    emit editor.properties->cbSize->activated(int(TextSize::Double));
    EXPECT_TRUE(
        editor.xmlView->toPlainText().contains(QStringLiteral("<columns size=\"double\">")));
    EXPECT_EQ(editor.preview->prepared().pages.first().lines.last().size, TextSize::Double);
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(',').toStdString();
}

TEST_F(TemplateEditorTest, an_xml_edit_rebuilds_the_tree_and_a_broken_one_holds_it)
{
    TemplateEditor editor(QStringLiteral("t58.fr3"), xml, sampleBill());
    const TemplatePlace added = TemplatePlace::ofBand(0).atLine(1);
    EXPECT_EQ(editor.structure->itemAt(added), nullptr);
    editor.xmlView->setPlainText(QString::fromUtf8(xml).replace(
        QStringLiteral("</text></band>"), QStringLiteral("</text><text>欢迎光临</text></band>")));
    ASSERT_NE(editor.structure->itemAt(added), nullptr);
    EXPECT_TRUE(editor.structure->itemAt(added)->text(0).contains(QStringLiteral("欢迎光临")));
    EXPECT_TRUE(editor.preview->text().contains(QStringLiteral("欢迎光临")));

    // Broken: the tree keeps the last template and takes no edits until the XML parses.
    editor.xmlView->setPlainText(
        QString::fromUtf8(xml).replace(QStringLiteral("</band>"), QString()));
    EXPECT_NE(editor.structure->itemAt(added), nullptr);
    EXPECT_FALSE(editor.structure->isEnabled());
    EXPECT_TRUE(editor.preview->isEmpty());
    EXPECT_FALSE(editor.bsave->isEnabled());
    editor.xmlView->setPlainText(QString::fromUtf8(xml));
    EXPECT_TRUE(editor.structure->isEnabled());
    EXPECT_EQ(editor.structure->itemAt(added), nullptr);
}

TEST_F(TemplateEditorTest, a_wrong_field_is_marked_and_the_template_is_not_saved)
{
    TemplateEditor editor(QStringLiteral("t58.fr3"), xml, sampleBill());
    ASSERT_TRUE(editor.structure->select(amountCell));
    // One unknown field shows in four places: the editor's problems, the cell panel's problems,
    // the item tooltip and the item background. Saving is disabled as well.
    editor.properties->edText->setText(QStringLiteral("[frxDBmx.Paid|0.00]"));
    EXPECT_EQ(editor.problems->text(), QStringLiteral("未知字段: frxDBmx.Paid"));
    EXPECT_EQ(editor.properties->problems->text(), QStringLiteral("未知字段: frxDBmx.Paid"));
    QTreeWidgetItem *marked = editor.structure->itemAt(amountCell);
    EXPECT_EQ(marked->toolTip(0), QStringLiteral("未知字段: frxDBmx.Paid"));
    EXPECT_NE(marked->background(0), QBrush());
    EXPECT_FALSE(editor.bsave->isEnabled());

    // With nothing selected, a refused save moves the selection to the faulty cell and writes no
    // file.
    editor.structure->select(TemplatePlace());
    editor.bsaveClick();
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_TRUE(boxes.texts().first().startsWith(QStringLiteral("报表模板有误，没有保存")));
    EXPECT_EQ(editor.structure->currentPlace(), amountCell); // taken to the problem
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("report/t58.fr3"))));

    // Mended: saved, and nothing is marked any more.
    editor.properties->edText->setText(QStringLiteral("[frxDBmx.PaidIn|0.00]"));
    EXPECT_TRUE(editor.bsave->isEnabled());
    EXPECT_TRUE(editor.structure->itemAt(amountCell)->toolTip(0).isEmpty());
    editor.bsaveClick();
    EXPECT_EQ(boxes.texts().last(), QStringLiteral("票样已保存！"));
    EXPECT_TRUE(*ReportTemplate::parse(file(folder.file(QStringLiteral("report/t58.fr3"))))
                == editor.design().report());
    // Saved: closing asks nothing.
    editor.show();
    boxes.clear();
    editor.bclose->click();
    EXPECT_FALSE(editor.isVisible());
    EXPECT_TRUE(boxes.texts().isEmpty());
}

TEST_F(TemplateEditorTest, structure_buttons_add_move_and_remove_and_the_xml_follows)
{
    TemplateEditor editor(QStringLiteral("t58.fr3"), xml, sampleBill());
    // reread parses the XML view afresh, so each check sees what the structure buttons wrote, not
    // the panel's own state.
    TemplateStructurePanel *s = editor.structure;
    const auto reread
        = [&editor] { return *ReportTemplate::parse(editor.xmlView->toPlainText().toUtf8()); };
    // A line needs a band to go in.
    s->select(TemplatePlace());
    // With no band selected, adding a line is refused with one message.
    EXPECT_FALSE(s->addLine(TemplateLine::Kind::Rule));
    EXPECT_EQ(boxes.texts().size(), 1);

    // A master band takes new lines in its rows, after the selected line.
    ASSERT_TRUE(s->select(TemplatePlace::ofBand(1)));
    // The rule goes after the selected line, at index 1 of the rows. Moving it up by one puts it
    // at index 0, and the selection follows it.
    ASSERT_TRUE(s->addLine(TemplateLine::Kind::Rule));
    EXPECT_EQ(reread().bands.at(1).rows.size(), 2);
    EXPECT_EQ(reread().bands.at(1).rows.at(1).kind, TemplateLine::Kind::Rule);
    ASSERT_TRUE(s->moveBy(-1));
    EXPECT_EQ(reread().bands.at(1).rows.at(0).kind, TemplateLine::Kind::Rule);
    EXPECT_EQ(s->currentPlace(), TemplatePlace::ofBand(1, TemplatePlace::Part::Rows).atLine(0));

    // A cell after the selected one.
    const TemplatePlace cells = TemplatePlace::ofBand(1, TemplatePlace::Part::Rows).atLine(1);
    ASSERT_TRUE(s->select(cells.atCell(0)));
    ASSERT_TRUE(s->addCell());
    EXPECT_EQ(reread().bands.at(1).rows.at(1).cells.size(), 3);
    EXPECT_EQ(s->currentPlace(), cells.atCell(1));
    ASSERT_TRUE(s->removeCurrent());
    EXPECT_EQ(reread().bands.at(1).rows.at(1).cells.size(), 2);

    // A band goes only when the manager says so.
    ASSERT_TRUE(s->select(TemplatePlace::ofBand(0)));
    // Answer 0 keeps the band, and answer 1 removes it. Removing band 0 takes the store name out
    // of the preview.
    boxes.queueAnswer(0);
    EXPECT_FALSE(s->removeCurrent());
    EXPECT_EQ(reread().bands.size(), 2);
    boxes.queueAnswer(1);
    EXPECT_TRUE(s->removeCurrent());
    EXPECT_EQ(reread().bands.size(), 1);
    EXPECT_TRUE(reread() == editor.design().report());
    EXPECT_FALSE(editor.preview->text().contains(QStringLiteral("川味小馆")));

    // Unsaved changes go only when the manager says so.
    editor.show();
    boxes.clear();
    // Closing with unsaved changes asks first. Answer 0 keeps the editor open, and answer 1 closes
    // it.
    boxes.queueAnswer(0);
    editor.bclose->click();
    EXPECT_TRUE(editor.isVisible());
    EXPECT_EQ(boxes.texts(), QStringList {QStringLiteral("票样已修改，不保存就关闭吗?")});
    boxes.queueAnswer(1);
    editor.bclose->click();
    EXPECT_FALSE(editor.isVisible());
}

TEST_F(TemplateEditorTest, report_settings_typed_out_of_range_are_refused_and_shown_back)
{
    TemplateEditor editor(QStringLiteral("t58.fr3"), xml, sampleBill());
    editor.structure->select(TemplatePlace());
    const QString before = editor.xmlView->toPlainText();
    struct Case
    {
        QLineEdit *box;
        const char *typed;
        const char *message;
    };
    // Each bad entry is refused with its own message. The box then shows its earlier value again,
    // and the XML stays unchanged.
    const Case cases[] = {
        {editor.settings->edColumns, "7", "每行字数应在8到400之间"},
        {editor.settings->edPaper, "12", "纸宽应在20到500毫米之间"},
        {editor.settings->edFeed, "三", "请输入数字"},
    };
    for (const Case &c : cases) {
        boxes.clear();
        const QString shown = c.box->text();
        c.box->setText(QString::fromUtf8(c.typed));
        EXPECT_FALSE(editor.settings->apply()) << c.typed;
        EXPECT_EQ(boxes.texts(), QStringList {QString::fromUtf8(c.message)});
        EXPECT_EQ(c.box->text(), shown);
        EXPECT_EQ(editor.xmlView->toPlainText(), before);
    }
    // Valid values reach both the XML and the preview's column count.
    editor.settings->edColumns->setText(QStringLiteral("48"));
    editor.settings->edPaper->setText(QStringLiteral("80"));
    EXPECT_TRUE(editor.settings->apply());
    EXPECT_EQ(ReportTemplate::parse(editor.xmlView->toPlainText().toUtf8())->columns, 48);
    EXPECT_EQ(editor.preview->prepared().columns, 48);
}

TEST_F(TemplateEditorTest, a_typed_cell_width_is_checked_before_it_reaches_the_template)
{
    TemplateEditor editor(QStringLiteral("t58.fr3"), xml, sampleBill());
    ASSERT_TRUE(editor.structure->select(amountCell));
    CellPropertiesPanel *p = editor.properties;
    p->cbWidth->setCurrentIndex(2); // 固定字数
    const QString before = editor.xmlView->toPlainText();
    // Non-numeric, zero and 401 are each refused. The box shows the design's 8 again, and the XML
    // stays unchanged.
    for (const char *typed : {"x", "0", "401"}) {
        boxes.clear();
        p->edWidth->setText(QString::fromLatin1(typed));
        EXPECT_FALSE(p->applyWidth()) << typed;
        ASSERT_EQ(boxes.texts().size(), 1) << typed;
        EXPECT_TRUE(boxes.texts().first().startsWith(QStringLiteral("格宽应在1到400之间")))
            << typed;
        EXPECT_EQ(p->edWidth->text(), QStringLiteral("8")) << typed; // the design's again
        EXPECT_EQ(editor.xmlView->toPlainText(), before);
    }
    // 10 is accepted into the design. The fit choice then writes width="fit" and keeps the cell's
    // alignment.
    p->edWidth->setText(QStringLiteral("10"));
    EXPECT_TRUE(p->applyWidth());
    EXPECT_EQ(editor.design().cell(amountCell)->width, 10);
    p->cbWidth->setCurrentIndex(1); // 按内容
    EXPECT_TRUE(p->applyWidth());
    EXPECT_TRUE(editor.xmlView->toPlainText().contains(
        QStringLiteral("<cell width=\"fit\" align=\"right\">")));
}

} // namespace
