/*
 * Provides two dialogs: TemplateEditor edits one report template, and TemplateEditingFace picks
 * which template to open and with what sample data. TemplateEditor keeps a single TemplateDesign
 * that every panel shares, and mirrors it into an XML text view. Structure edits rewrite the XML,
 * and m_writingXml stops that rewrite from being parsed again. XML edits go through refresh, which
 * rebuilds the tree only when the parsed report differs from the design. After either kind of
 * edit, showOutputs recomputes the problems against the sample, marks them, re-prepares the
 * preview and enables saving only when there are none. TemplateEditingFace turns an editing button
 * plus the paper width into a file name, loads sample data for the bill in eddh and opens the
 * editor modally; its print buttons hand the bill and width to cfdyfom.
 */
#include "templateediting.h"

#include "bandpropertiespanel.h"
#include "cellpropertiespanel.h"
#include "cfdyfrm.h"
#include "fieldpicker.h"
#include "reportsettingspanel.h"
#include "templatepreviewpanel.h"
#include "templatestructurepanel.h"

#include <frontdesk/foundation/ui/formwidgets.h>
#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/runrule.h>
#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/printing/salesreports.h>

#include <common/GlobalVal.h>
#include <common/untPublicConst.h>
#include <platform/db/query.h>
#include <platform/report/reportengine.h>
#include <platform/report/reportrenderers.h>
#include <platform/report/templatestore.h>

#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextBlock>
#include <QVBoxLayout>

#include <memory>

namespace {

// One editing button: object name, caption, template file stem, and whether the width typed in
// edkd is appended to the stem, so "bbcf" at width "58" opens "cf58.fr3" while "Button4" opens
// "bk.fr3".
struct EditButton
{
    const char *name;
    const char *caption;
    const char *templateName;
    bool withWidth;
};

// Table order fixes each button's grid cell, four to a row; entries that share a stem, such as
// "Button6" and "bbjkcjzd", open the same file.
const EditButton kEditButtons[] = {
    {"bbcf", "编辑一菜一打单", "cf", true},
    {"bbcfyzyd", "编辑一桌一打单", "cfyzyd", true},
    {"bbcc", "编辑催菜单", "cc", true},
    {"bbjq", "编辑叫起单", "jq", true},
    {"bbdc", "编辑划菜单", "dc", true},
    {"bbzd", "编辑预结单", "zd", true},
    {"bbjfkd", "编辑结账单", "fkd", true},
    {"bbjfcjzd", "编辑分拆结账单", "fcfkd", true},
    {"bbjdpztd", "编辑单品转台单", "dpztd", true},
    {"bbjhtbtd", "编辑换台并台单", "htbtd", true},
    {"bbjkcjzd", "编辑快餐结账单", "kcjzd", true},
    {"Button6", "编辑补票", "kcjzd", true},
    {"bbjwmscd", "编辑外卖送餐单", "sc", true},
    {"Button5", "编辑送餐", "sc", true},
    {"bbjkccwbb", "编辑财务报表", "kccwbb", true},
    {"bbjkcdpbb", "编辑单品报表", "kcdpbb", true},
    {"bbjkcflbb", "编辑分类报表", "kcflbb", true},
    {"bbjzzflbb", "编辑桌帐分类报表", "zzflbb", true},
    {"Button4", "编辑办卡", "bk", false},
    {"Button1", "编辑充值", "cz", false},
    {"Button3", "编辑退款", "tk", false},
};

// Each print button is captioned with its own object name, laid out six to a row, and forwards
// that same name to cfdyfom->click.
const char *const kPrintButtons[] = {
    "bcf",    "bdcfb",  "bcc",    "bdpcc",  "bdc",    "bzd",     "bjq",     "bdpjq",   "bfkd",
    "bfcfkd", "bdpztd", "bhtbtd", "bkcjzd", "bwmscd", "bkccwbb", "bkcdpbb", "bkcflbb", "bzzflbb"};

} // namespace

// m_savedXml starts as the XML passed in, so closing without any edit does not ask for
// confirmation.
TemplateEditor::TemplateEditor(const QString &fileName, const QByteArray &xml,
                               const ReportData &sample, QWidget *parent)
    : QDialog(parent)
    , m_fileName(fileName)
    , m_sample(sample)
    , m_dataSets(TemplateDataSetNames())
    , m_savedXml(xml)
{
    setObjectName(QStringLiteral("TemplateEditor"));
    setWindowTitle(QStringLiteral("编辑票样 - ") + fileName);
    // XML that does not parse leaves m_design at its default report; the refresh at the end then
    // shows the parse error and disables the structure.
    if (const auto parsed = ReportTemplate::parse(xml))
        m_design.setReport(*parsed);

    structure = new TemplateStructurePanel(&m_design);
    // Bands added from the tree take the first name of TemplateDataSetNames as their data set.
    structure->setDefaultDataSet(m_dataSets.first());
    settings = new ReportSettingsPanel(&m_design);
    bandProperties = new BandPropertiesPanel(&m_design);
    bandProperties->setDataSetNames(m_dataSets);
    properties = new CellPropertiesPanel(&m_design);
    // Only one of the three panels shows at a time; showPlace picks the one that fits the selected
    // place.
    m_panels = new QStackedWidget;
    for (QWidget *panel : std::initializer_list<QWidget *> {settings, bandProperties, properties})
        m_panels->addWidget(panel);
    fields = new FieldPicker;
    fields->setCatalogue(m_sample, m_dataSets, TemplateVariables(fileName));

    xmlView = named(new QPlainTextEdit, "xmlView");
    xmlView->setLineWrapMode(QPlainTextEdit::NoWrap);
    xmlView->setPlainText(QString::fromUtf8(xml));
    preview = new TemplatePreviewPanel;
    problems = namedLabel("problems");
    problems->setStyleSheet(QStringLiteral("color: #b00020;"));
    problems->setWordWrap(true);
    bsave = touchButton("bsave", QStringLiteral("保存"));
    bclose = touchButton("bclose", QStringLiteral("关闭"));

    auto *structurePage = new QWidget;
    auto *structureLayout = new QVBoxLayout(structurePage);
    structureLayout->addWidget(m_panels);
    structureLayout->addStretch();
    tabs = named(new QTabWidget, "tabs");
    tabs->setStyleSheet(QStringLiteral("QTabBar::tab { min-height: 40px; min-width: 96px; }"));
    tabs->addTab(structurePage, QStringLiteral("属性"));
    tabs->addTab(xmlView, QStringLiteral("XML"));
    auto *middle = new QVBoxLayout;
    middle->addWidget(tabs, 1);
    middle->addWidget(fields);

    auto *panes = new QHBoxLayout;
    panes->addWidget(structure, 3);
    panes->addLayout(middle, 4);
    panes->addWidget(preview, 3);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(problems, 1);
    buttons->addWidget(bsave);
    buttons->addWidget(bclose);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(panes, 1);
    layout->addLayout(buttons);

    connect(structure, &TemplateStructurePanel::placeChanged, this, &TemplateEditor::showPlace);
    // A structure edit can add, move or remove items, so the labels-only path does not apply; the
    // panel has already rebuilt itself, and the current panel is refreshed for the selection that
    // apply chose.
    connect(structure, &TemplateStructurePanel::edited, this, [this] {
        structureEdited(false);
        showPlace(structure->currentPlace());
    });
    // The panels keep the tree's shape: only its texts change.
    auto labelsChanged = [this] { structureEdited(true); };
    connect(settings, &ReportSettingsPanel::edited, this, labelsChanged);
    connect(bandProperties, &BandPropertiesPanel::edited, this, labelsChanged);
    connect(properties, &CellPropertiesPanel::edited, this, labelsChanged);
    connect(fields, &FieldPicker::picked, this, &TemplateEditor::insertExpression);
    // setPlainText in structureEdited also fires textChanged; the flag keeps that regenerated text
    // from being parsed back into the design.
    connect(xmlView, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_writingXml)
            refresh();
    });
    connect(bsave, &QPushButton::clicked, this, &TemplateEditor::bsaveClick);
    connect(bclose, &QPushButton::clicked, this, &QDialog::reject);
    // The field picker starts on the data set of the first master band it recognises.
    for (const TemplateBand &band : m_design.report().bands) {
        if (band.kind == TemplateBand::Kind::Master && fields->selectSource(band.dataSet))
            break;
    }
    // Selecting the root shows the settings panel first; refresh then parses the XML view and
    // fills the preview and problems.
    structure->select(TemplatePlace());
    refresh();
}

// Shows the panel for the selected place: settings for the root, band properties for a band or
// band part, and cell properties for a line or cell.
void TemplateEditor::showPlace(const TemplatePlace &place)
{
    // Inside a master band the fields offered first are those of the set it repeats over.
    const TemplateBand *band = m_design.band(place);
    if (band && band->kind == TemplateBand::Kind::Master)
        fields->selectSource(band->dataSet);
    if (place.isReport()) {
        settings->load();
        m_panels->setCurrentWidget(settings);
    } else if (place.isBand() || place.isPart()) {
        bandProperties->showBand(place.band);
        m_panels->setCurrentWidget(bandProperties);
    } else {
        properties->showPlace(place);
        // Only problems recorded at exactly this place go to the cell panel.
        QStringList here;
        for (const TemplateProblem &p : m_problems) {
            if (p.place == place)
                here << p.text;
        }
        properties->setProblems(here);
        m_panels->setCurrentWidget(properties);
    }
}

// Rewrites the XML view from the design while m_writingXml is set; the line mark is cleared
// because text generated from the design has no parse error to point at.
void TemplateEditor::structureEdited(bool labelsOnly)
{
    m_writingXml = true;
    xmlView->setPlainText(QString::fromUtf8(m_design.toXml()));
    xmlView->setExtraSelections({});
    m_writingXml = false;
    if (labelsOnly)
        structure->updateLabels();
    showOutputs();
}

void TemplateEditor::showOutputs()
{
    // Duplicates are dropped only from the status label; the tree still gets every problem so that
    // each place is marked.
    m_problems = m_design.problems(m_sample, m_dataSets);
    QStringList texts;
    for (const TemplateProblem &p : m_problems) {
        if (!texts.contains(p.text))
            texts << p.text;
    }
    problems->setText(texts.join(QLatin1Char('\n')));
    structure->setProblems(m_problems);
    // The cell panel's list is refreshed only while it is showing, for the place it holds.
    if (m_panels->currentWidget() == properties) {
        QStringList here;
        for (const TemplateProblem &p : m_problems) {
            if (p.place == properties->place())
                here << p.text;
        }
        properties->setProblems(here);
    }
    preview->showReport(ReportEngine::prepare(m_design.report(), m_sample));
    // Saving is possible only while the design has no problems; bsaveClick checks again.
    bsave->setEnabled(m_problems.isEmpty());
}

// Parses the XML text; on failure shows the error, marks the named line and locks everything built
// from the design.
bool TemplateEditor::refresh()
{
    QString error;
    const std::optional<ReportTemplate> report
        = ReportTemplate::parse(xmlView->toPlainText().toUtf8(), &error);
    QList<QTextEdit::ExtraSelection> marks;
    if (!report) {
        problems->setText(error);
        preview->clear();
        // The parser names the line: marked in the XML view.
        static const QRegularExpression lineOf(QStringLiteral("^line (\\d+):"));
        const QRegularExpressionMatch m = lineOf.match(error);
        if (m.hasMatch()) {
            QTextEdit::ExtraSelection mark;
            mark.format.setBackground(QColor(255, 220, 220));
            mark.format.setProperty(QTextFormat::FullWidthSelection, true);
            mark.cursor
                = QTextCursor(xmlView->document()->findBlockByNumber(m.captured(1).toInt() - 1));
            marks << mark;
        }
        xmlView->setExtraSelections(marks);
        // The structure shows the last template that parsed; it waits until the XML does again.
        structure->setEnabled(false);
        m_panels->setEnabled(false);
        bsave->setEnabled(false);
        return false;
    }
    xmlView->setExtraSelections(marks);
    structure->setEnabled(true);
    m_panels->setEnabled(true);
    // Rebuilding only when the parsed report differs keeps the tree and panels as they are for
    // keystrokes that change nothing, such as whitespace.
    if (!(*report == m_design.report())) {
        m_design.setReport(*report);
        structure->rebuild();
        showPlace(structure->currentPlace());
    }
    showOutputs();
    return true;
}

// The XML tab takes the expression at its cursor; otherwise only the cell panel can take it, and a
// message asks for a line or cell to be selected first.
void TemplateEditor::insertExpression(const QString &expression)
{
    if (tabs->currentWidget() == xmlView) {
        xmlView->insertPlainText(expression);
        return;
    }
    if (m_panels->currentWidget() != properties || !properties->insertExpression(expression))
        ShowMessageBox(QStringLiteral("请先在左边选一行或一格"), GstrMsgCaption);
}

// Saves the XML text as written, not regenerated from the design. It refuses text that does not
// parse or a design with problems, and selects the first problem's place in the tree.
void TemplateEditor::bsaveClick()
{
    const QByteArray xml = xmlView->toPlainText().toUtf8();
    QString error;
    if (!ReportTemplate::parse(xml, &error)) {
        ShowMessageBox(QStringLiteral("报表模板有误，没有保存: %1").arg(error), GstrMsgCaption);
        return;
    }
    if (!m_problems.isEmpty()) {
        structure->select(m_problems.first().place);
        ShowMessageBox(QStringLiteral("报表模板有误，没有保存: %1").arg(problems->text()),
                       GstrMsgCaption);
        return;
    }
    if (!TemplateStore::save(GstrProgramDir, m_fileName, xml, &error)) {
        ShowMessageBox(error, GstrMsgCaption);
        return;
    }
    // Later closes compare against this text, so closing right after a save does not ask.
    m_savedXml = xml;
    ShowMessageBox(QStringLiteral("票样已保存！"), GstrMsgCaption);
}

// Both bclose and Escape reach here; the UTF-8 bytes of the view are compared with the last saved
// XML.
void TemplateEditor::reject()
{
    if (xmlView->toPlainText().toUtf8() != m_savedXml
        && !AskOkCancel(QStringLiteral("票样已修改，不保存就关闭吗?"), GstrMsgCaption))
        return;
    QDialog::reject();
}

TemplateEditingFace::TemplateEditingFace(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("cfdyfom"));
    setWindowTitle(QStringLiteral("编辑票样"));
    eddh = named(new QLineEdit, "eddh");
    eddh->setMinimumHeight(touchHeight);
    eddh->setPlaceholderText(QStringLiteral("预览用这张单的数据"));
    edkd = named(new QComboBox, "edkd");
    edkd->setMinimumHeight(touchHeight);
    edkd->setEditable(true);
    // The combo is editable, so widths outside the list can be typed; 58 is the default.
    edkd->addItems({QStringLiteral("44"), QStringLiteral("58"), QStringLiteral("76"),
                    QStringLiteral("80"), QStringLiteral("120")});
    edkd->setCurrentText(QStringLiteral("58"));
    bdk = touchButton("bdk", QStringLiteral("打开mx"));
    auto *boxes = new QHBoxLayout;
    boxes->addWidget(new QLabel(QStringLiteral("单号:")));
    boxes->addWidget(eddh);
    boxes->addWidget(new QLabel(QStringLiteral("纸宽:")));
    boxes->addWidget(edkd);
    boxes->addWidget(bdk);
    auto *edits = new QGridLayout;
    int i = 0;
    for (const EditButton &b : kEditButtons) {
        QPushButton *button = touchButton(b.name, QString::fromUtf8(b.caption));
        editButtons << button;
        // Index i fills four columns, so the sixth entry (i = 5) lands at row 1, column 1.
        edits->addWidget(button, i / 4, i % 4);
        ++i;
        const QString name = QString::fromLatin1(b.name);
        connect(button, &QPushButton::clicked, this, [this, name] { editTemplate(name); });
    }
    auto *prints = new QGridLayout;
    i = 0;
    for (const char *name : kPrintButtons) {
        QPushButton *button = touchButton(name, QString::fromLatin1(name));
        printButtons << button;
        prints->addWidget(button, i / 6, i % 6);
        ++i;
        const QString button_name = QString::fromLatin1(name);
        // cfdyfom is installed on first use; each click copies the current bill number and width
        // into it before clicking the button of the same name.
        connect(button, &QPushButton::clicked, this, [this, button_name] {
            if (!cfdyfom)
                InstallPrintService();
            cfdyfom->eddh = eddh->text().trimmed();
            cfdyfom->edkd = edkd->currentText().trimmed();
            RunRule([&] { cfdyfom->click(button_name); });
        });
    }
    QPushButton *close = touchButton("bfh", QStringLiteral("返回"));
    auto *ends = new QHBoxLayout;
    ends->addStretch();
    ends->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(boxes);
    layout->addLayout(edits);
    layout->addLayout(prints);
    layout->addStretch();
    layout->addLayout(ends);
    connect(bdk, &QPushButton::clicked, this, &TemplateEditingFace::bdkClick);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

// FormShow runs on every show, after the base class has handled the event.
void TemplateEditingFace::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

// The debug controls appear only when GstrDebugPath exists; a print service that already exists
// restores the bill and width it last used.
void TemplateEditingFace::FormShow()
{
    // The print buttons serve the developers; the editing buttons are for everyone.
    const bool debug = QDir(GstrDebugPath).exists();
    bdk->setVisible(debug);
    for (QPushButton *b : printButtons)
        b->setVisible(debug);
    if (cfdyfom) {
        eddh->setText(cfdyfom->eddh);
        edkd->setCurrentText(cfdyfom->edkd);
    }
}

// Finds the entry by button name; an unknown name returns an empty string, which editTemplate
// treats as nothing to open.
QString TemplateEditingFace::templateFile(const QString &button, const QString &width)
{
    for (const EditButton &b : kEditButtons) {
        if (button == QLatin1String(b.name))
            return QString::fromLatin1(b.templateName) + (b.withWidth ? width.trimmed() : QString())
                + QStringLiteral(".fr3");
    }
    return QString();
}

// Reloads m_sample from the main database for the bill number in eddh and this machine's number.
void TemplateEditingFace::bdkClick()
{
    RunRule([&] {
        m_sample = TemplateSampleData(Database::main(), eddh->text().trimmed(), GstrMachineNo);
    });
}

// The sample is reloaded on every open; for a sales-report file a report-specific sample replaces
// it for this editor only, and m_sample keeps the bill sample.
bool TemplateEditingFace::editTemplate(const QString &button)
{
    const QString file = templateFile(button, edkd->currentText());
    if (file.isEmpty())
        return false;
    bdkClick();
    ReportData sample = m_sample;
    if (TemplateIsSalesReport(file)) {
        RunRule([&] {
            sample
                = TemplateSampleFor(Database::main(), file, eddh->text().trimmed(), GstrMachineNo);
        });
    }
    TemplateStore store(GstrProgramDir);
    const QString source = store.sourcePath(file);
    QByteArray xml;
    // With no stored source, a minimal one-band template is built, named after the file without
    // its four-character ".fr3" suffix, e.g. "cf58".
    if (source.isEmpty()) {
        // A template that was never shipped starts empty.
        xml = QStringLiteral("<report name=\"%1\" paper=\"58\" columns=\"32\">\n  <band>\n  "
                             "</band>\n</report>\n")
                  .arg(file.chopped(4))
                  .toUtf8();
    } else {
        QFile f(source);
        if (!f.open(QIODevice::ReadOnly)) {
            ShowMessageBox(f.errorString(), GstrMsgCaption);
            return false;
        }
        xml = f.readAll();
        QString error;
        // A stored file that does not parse is not opened, so the editor always starts on a
        // template that parsed.
        if (!ReportTemplate::parse(xml, &error)) {
            ShowMessageBox(QStringLiteral("不是票样文件: %1").arg(error), GstrMsgCaption);
            return false;
        }
    }
    // The editor lives on the stack; ShowModal returns only once it has closed.
    TemplateEditor editor(file, xml, sample, this);
    fitToScreen(&editor, QSize(1000, 700));
    ShowModal(&editor);
    return true;
}

void ShowTemplateEditing()
{
    TemplateEditingFace face;
    fitToScreen(&face, QSize(1000, 700));
    ShowModal(&face);
}
