#include "printservicetest.h"

#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/printing/templateediting.h>

#include <platform/report/reportengine.h>
#include <platform/report/reportrenderers.h>
#include <platform/report/templatestore.h>

#include <tests/support/scriptedmessageboxes.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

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

ReportData sample()
{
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
    const Case cases[] = {
        {"[frxDBmx.ProductName] [sum(frxDBmx.Money)|0.00] [count(frxDBfkd)] [zdss] [Now]", nullptr},
        {"[[literal] and [frxDBmx.productname]", nullptr},
        {"品名: [frxDBmx.ProductName", "表达式不完整: [frxDBmx.ProductName"},
        {"[avg(frxDBmx.Money)]", "表达式有误: [avg(frxDBmx.Money)]"},
        {"[sum(frxDBmx)]", "表达式有误: [sum(frxDBmx)]"},
        {"[]", "表达式有误: []"},
        {"[frxDBxx.Money]", "未知数据集: frxDBxx"},
        {"[count(frxDBsc)]", "未知数据集: frxDBsc"},
        {"[frxDBmx.Price|0.00]", "未知字段: frxDBmx.Price"},
    };
    for (const Case &c : cases) {
        const QStringList problems = TemplateProblems(withText(QString::fromUtf8(c.text)), sample());
        if (c.problem)
            EXPECT_EQ(problems, QStringList{QString::fromUtf8(c.problem)}) << c.text;
        else
            EXPECT_TRUE(problems.isEmpty()) << c.text << ": " << problems.join(',').toStdString();
    }
    // A condition is checked like a text.
    ReportTemplate t = withText(QString());
    t.bands[0].lines[0].when = QStringLiteral("[frxDBmx.Nope]");
    EXPECT_EQ(TemplateProblems(t, sample()), QStringList{QStringLiteral("未知字段: frxDBmx.Nope")});
}

class TemplateEditingTest : public PrintServiceTest
{
protected:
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
    const QString bill = db().scalar(QStringLiteral("select min(OddNumbers) from xsmx")).toString();
    const ReportData data = TemplateSampleData(db(), bill, GstrMachineNo);
    ASSERT_GT(data.dataSet(QStringLiteral("frxDBmx"))->rowCount(), 0);
    const QByteArray xml = "<report name=\"t\" columns=\"32\"><master dataset=\"frxDBmx\"><row>"
                           "<columns><cell>[frxDBmx.ProductName]</cell><cell width=\"8\" "
                           "align=\"right\">[frxDBmx.PaidIn|0.00]</cell></columns></row>"
                           "</master></report>";
    TemplateEditor editor(QStringLiteral("t58.fr3"), xml, data);
    EXPECT_TRUE(editor.problems->text().isEmpty()) << editor.problems->text().toStdString();
    EXPECT_TRUE(editor.preview->toPlainText().contains(
        data.dataSet(QStringLiteral("frxDBmx"))->value(0, QStringLiteral("ProductName")).toString()));
    editor.bsaveClick();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("票样已保存！")});
    const auto saved = TemplateStore(m_folder->path()).load(QStringLiteral("t58.fr3"));
    ASSERT_TRUE(saved);
    EXPECT_EQ(editor.preview->toPlainText(), ReportRender::toText(ReportEngine::prepare(*saved, data)));

    // Broken: marked, not saved.
    editor.xmlView->setPlainText(QString::fromUtf8(xml).replace(QStringLiteral("</row>"), QString()));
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

TEST_P(TemplateEditingTest, edit_buttons_open_their_file_at_the_width_and_refuse_what_is_no_template)
{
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

    m_folder->writeFile(QStringLiteral("report/zd.fr3"), "<report name=\"zd\"/>");
    face.edkd->setText(QStringLiteral("80"));
    EXPECT_TRUE(face.editTemplate(QStringLiteral("bbzd")));
    EXPECT_EQ(opened, QStringList{QStringLiteral("zd80.fr3")});

    m_folder->writeFile(QStringLiteral("report/zd80.fr3"), "not a template");
    EXPECT_FALSE(face.editTemplate(QStringLiteral("bbzd")));
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_TRUE(boxes.texts().first().startsWith(QStringLiteral("不是票样文件: line ")));
    EXPECT_EQ(opened.size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, TemplateEditingTest, ::testing::ValuesIn(testEngines()), engineName);

} // namespace
