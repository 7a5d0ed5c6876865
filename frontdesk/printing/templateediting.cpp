/*
 * Lets staff edit print templates with a live preview and checks. TemplateEditingFace maps each
 * edit button to a template file, loads sample data from the bill number typed in, and opens
 * TemplateEditor on either the shipped XML or a blank skeleton. Every change to the text in the
 * editor re-parses it, marks the failing line or lists expression problems found by
 * TemplateProblems against that sample, and renders a text preview. Save is enabled only after a
 * successful parse. Print buttons, shown only when the debug folder exists, copy the bill number
 * and the width into cfdyfom and press its button of the same name.
 */
#include "templateediting.h"

#include "cfdyfrm.h"

#include <frontdesk/foundation/ui/formwidgets.h>
#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/showmodal.h>

#include <common/GlobalVal.h>
#include <common/untPublicConst.h>
#include <platform/db/query.h>
#include <platform/db/storageerror.h>
#include <platform/report/reportengine.h>
#include <platform/report/reportrenderers.h>
#include <platform/report/templatestore.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTextBlock>
#include <QVBoxLayout>

#include <memory>

namespace {

// One edit button: name is its object name and the key templateFile looks up; templateName is the
// file's base name; withWidth appends the typed paper width.
struct EditButton
{
    const char *name;
    const char *caption;
    const char *templateName;
    bool withWidth;
};

// Several buttons share a template: Button6 opens kcjzd like bbjkcjzd, and Button5 opens sc like
// bbjwmscd.
const EditButton kEditButtons[] = {
    {"bbcf", "编辑一菜一打单", "cf", true},        {"bbcfyzyd", "编辑一桌一打单", "cfyzyd", true},
    {"bbcc", "编辑催菜单", "cc", true},            {"bbjq", "编辑叫起单", "jq", true},
    {"bbdc", "编辑划菜单", "dc", true},            {"bbzd", "编辑预结单", "zd", true},
    {"bbjfkd", "编辑结账单", "fkd", true},         {"bbjfcjzd", "编辑分拆结账单", "fcfkd", true},
    {"bbjdpztd", "编辑单品转台单", "dpztd", true}, {"bbjhtbtd", "编辑换台并台单", "htbtd", true},
    {"bbjkcjzd", "编辑快餐结账单", "kcjzd", true}, {"Button6", "编辑补票", "kcjzd", true},
    {"bbjwmscd", "编辑外卖送餐单", "sc", true},    {"Button5", "编辑送餐", "sc", true},
    {"bbjkccwbb", "编辑财务报表", "kccwbb", true}, {"bbjkcdpbb", "编辑单品报表", "kcdpbb", true},
    {"bbjkcflbb", "编辑分类报表", "kcflbb", true}, {"bbjzzflbb", "编辑桌帐分类报表", "zzflbb", true},
    {"Button4", "编辑办卡", "bk", false},          {"Button1", "编辑充值", "cz", false},
    {"Button3", "编辑退款", "tk", false},
};

// Object names of the print buttons, which also serve as their captions and as the key passed to
// cfdyfom->click.
const char *const kPrintButtons[] = {"bcf",  "bdcfb", "bcc",    "bdpcc",  "bdc",    "bzd",
                                     "bjq",  "bdpjq", "bfkd",   "bfcfkd", "bdpztd", "bhtbtd",
                                     "bkcjzd", "bwmscd", "bkccwbb", "bkcdpbb", "bkcflbb",
                                     "bzzflbb"};

// Runs one bound statement and copies its rows. Unlike the sales reports, there is no snapshot and
// no between-statements hook.
ReportDataSet rowsOf(Database &db, const QString &sql, const QVariantList &values)
{
    Query q(db);
    q.setSql(sql, values);
    q.open();
    return ReportDataSet::fromQuery(q);
}

/** Every text of a line that may hold expressions: its text, its cells and its condition. */
QStringList textsOf(const TemplateLine &line)
{
    // The condition text (when) is checked like any other text, so expressions in it must also be
    // known.
    QStringList texts{line.text, line.when};
    for (const TemplateCell &cell : line.cells)
        texts << cell.text;
    return texts;
}

// Gathers the texts of every band's lines, header, rows and footer, in that order.
QStringList allTexts(const ReportTemplate &report)
{
    QStringList texts;
    for (const TemplateBand &band : report.bands) {
        for (const QVector<TemplateLine> *part : {&band.lines, &band.header, &band.rows, &band.footer})
            for (const TemplateLine &line : *part)
                texts << textsOf(line);
    }
    return texts;
}

} // namespace

// Sample data for previews and checks, from the bill typed in and the given till.
ReportData TemplateSampleData(Database db, const QString &bill, const QString &machineNo)
{
    ReportData data;
    const ReportDataSet lines = rowsOf(
        db, QStringLiteral("select * from xsmx where OddNumbers=? order by LargeClass,zj"), {bill});
    const ReportDataSet payments
        = rowsOf(db, QStringLiteral("select * from fkd where OddNumbers=? order by zj"), {bill});
    const ReportDataSet members
        = rowsOf(db, QStringLiteral("select * from hy where SerialNumber=?"), {QString()});
    // Each set is bound under two names, for example frxDBmx and frxDBmx2 both get the bill's
    // lines, so templates using either name preview.
    for (const auto &[names, set] :
         {std::pair{QStringList{QStringLiteral("frxDBmx"), QStringLiteral("frxDBmx2")}, lines},
          std::pair{QStringList{QStringLiteral("frxDBfkd"), QStringLiteral("frxDBfkd2")}, payments},
          std::pair{QStringList{QStringLiteral("frxDBhy"), QStringLiteral("frxDBhy2")}, members}})
        for (const QString &name : names)
            data.bind(name, set);
    // frxDBsc is bound only when the sc table exists, so on other databases a template using it is
    // reported as naming an unknown set.
    if (db.tableExists(QStringLiteral("sc")))
        data.bind(QStringLiteral("frxDBsc"),
                  rowsOf(db, QStringLiteral("select * from sc where OddNumbers=? and MachineNo=?"),
                         {bill, machineNo}));
    data.bind(QStringLiteral("frxDBDhyck"),
              rowsOf(db, QStringLiteral("select * from czjl where Operate=?"), {QString()}));
    // Card records with zj below 100, as a small sample of rows.
    const ReportDataSet someCards
        = rowsOf(db, QStringLiteral("select * from czjl where zj<? order by zj"), {100});
    data.bind(QStringLiteral("frxDBhyczjl"), someCards);
    data.bind(QStringLiteral("frxDBzzczjl"),
              rowsOf(db, QStringLiteral("select * from zzczjl where zj<? order by zj"), {100}));
    data.bind(QStringLiteral("frxDBtw"), rowsOf(db, QStringLiteral("select * from sjtw order by zj"), {}));
    return data;
}

// Lists problems of the template's bracket expressions, each text once, checked against the data
// sets in data.
QStringList TemplateProblems(const ReportTemplate &report, const ReportData &data)
{
    // Matches one bracket with no bracket inside, so "[a[b]" is not taken as a single expression.
    static const QRegularExpression expression(QStringLiteral("\\[([^\\[\\]]*)\\]"));
    QStringList problems;
    auto note = [&problems](const QString &text) {
        if (!problems.contains(text))
            problems << text;
    };
    // Reports a set missing from data, and a field missing from a set. The field check is skipped
    // for a null field (count) and for a set without field names.
    auto checkField = [&](const QString &setName, const QString &field) {
        const ReportDataSet *set = data.dataSet(setName.trimmed());
        if (!set)
            note(QStringLiteral("未知数据集: %1").arg(setName.trimmed()));
        else if (!field.isNull() && !set->fields().isEmpty() && set->fieldIndex(field.trimmed()) < 0)
            note(QStringLiteral("未知字段: %1.%2").arg(setName.trimmed(), field.trimmed()));
    };
    for (QString text : allTexts(report)) {
        // "[[" becomes two blanks, so an escaped bracket starts no expression while the positions
        // of the other characters stay the same.
        text.replace(QStringLiteral("[["), QStringLiteral("  "));
        int from = 0;
        while (true) {
            const int open = text.indexOf(QLatin1Char('['), from);
            if (open < 0)
                break;
            // The match must start at this very '['; otherwise the text is noted as incomplete
            // from there and its scanning stops.
            const QRegularExpressionMatch m = expression.match(text, open);
            if (!m.hasMatch() || m.capturedStart() != open) {
                note(QStringLiteral("表达式不完整: %1").arg(text.mid(open)));
                break;
            }
            from = m.capturedEnd();
            // Only the part before '|' is checked. For example, "[frxDBmx.数量|0.00]" checks set
            // frxDBmx and field 数量.
            const QString expr = m.captured(1).section(QLatin1Char('|'), 0, 0).trimmed();
            const int paren = expr.indexOf(QLatin1Char('('));
            if (paren >= 0) {
                const QString function = expr.left(paren).trimmed().toLower();
                // Drops the closing parenthesis when there is one: "sum(frxDBmx.金额)" gives
                // function "sum" and argument "frxDBmx.金额".
                const QString argument = expr.mid(paren + 1).chopped(expr.endsWith(QLatin1Char(')')) ? 1 : 0);
                if (!expr.endsWith(QLatin1Char(')'))
                    || (function != QLatin1String("sum") && function != QLatin1String("count"))) {
                    note(QStringLiteral("表达式有误: [%1]").arg(expr));
                } else if (function == QLatin1String("count")) {
                    // count takes a set name only, so only the set is checked.
                    checkField(argument, QString());
                } else if (!argument.contains(QLatin1Char('.'))) {
                    note(QStringLiteral("表达式有误: [%1]").arg(expr));
                } else {
                    checkField(argument.section(QLatin1Char('.'), 0, 0),
                               argument.section(QLatin1Char('.'), 1));
                }
            } else if (expr.isEmpty()) {
                note(QStringLiteral("表达式有误: []"));
            } else if (expr.contains(QLatin1Char('.'))) {
                // An expression without a dot (a variable) is not checked.
                checkField(expr.section(QLatin1Char('.'), 0, 0), expr.section(QLatin1Char('.'), 1));
            }
        }
    }
    return problems;
}

// Dialog around one template: the XML on the left, the rendered preview on the right, and problems
// below them.
TemplateEditor::TemplateEditor(const QString &fileName, const QByteArray &xml,
                               const ReportData &sample, QWidget *parent)
    : QDialog(parent)
    , m_fileName(fileName)
    , m_sample(sample)
{
    setObjectName(QStringLiteral("TemplateEditor"));
    setWindowTitle(QStringLiteral("编辑票样 - ") + fileName);
    xmlView = named(new QPlainTextEdit, "xmlView");
    xmlView->setPlainText(QString::fromUtf8(xml));
    preview = named(new QPlainTextEdit, "preview");
    preview->setReadOnly(true);
    preview->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    preview->setLineWrapMode(QPlainTextEdit::NoWrap);
    problems = namedLabel("problems");
    problems->setStyleSheet(QStringLiteral("color: #b00020;"));
    problems->setWordWrap(true);
    fields = named(new QComboBox, "fields");
    fields->setMinimumHeight(touchHeight);
    // The first entry is a prompt, not a field; an entry is listed for every field of each known
    // sample set.
    fields->addItem(QStringLiteral("插入字段…"));
    for (const char *set : {"frxDBmx", "frxDBfkd", "frxDBhy", "frxDBtw", "frxDBzzczjl",
                            "frxDBhyczjl"}) {
        if (const ReportDataSet *s = m_sample.dataSet(QLatin1String(set)))
            for (const QString &field : s->fields())
                fields->addItem(QLatin1Char('[') + QLatin1String(set) + QLatin1Char('.') + field
                                + QLatin1Char(']'));
    }
    bsave = touchButton("bsave", QStringLiteral("保存"));
    bclose = touchButton("bclose", QStringLiteral("关闭"));

    auto *panes = new QHBoxLayout;
    panes->addWidget(xmlView, 3);
    panes->addWidget(preview, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(fields, 2);
    buttons->addStretch(1);
    buttons->addWidget(bsave);
    buttons->addWidget(bclose);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(panes, 1);
    layout->addWidget(problems);
    layout->addLayout(buttons);

    connect(xmlView, &QPlainTextEdit::textChanged, this, &TemplateEditor::refresh);
    // Inserts the chosen field at the cursor, then goes back to the prompt so that the same field
    // can be chosen again.
    connect(fields, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        if (index > 0)
            xmlView->insertPlainText(fields->itemText(index));
        fields->setCurrentIndex(0);
    });
    connect(bsave, &QPushButton::clicked, this, &TemplateEditor::bsaveClick);
    connect(bclose, &QPushButton::clicked, this, &QDialog::reject);
    // The first refresh fills the preview and problems before the dialog is shown.
    refresh();
}

// Returns whether the text parses. Runs on every change of the text, so the preview, the problems
// and the save button always follow the latest text.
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
            mark.cursor = QTextCursor(xmlView->document()->findBlockByNumber(m.captured(1).toInt() - 1));
            marks << mark;
        }
        xmlView->setExtraSelections(marks);
        bsave->setEnabled(false);
        return false;
    }
    // An empty list clears the mark a previous failed parse left.
    xmlView->setExtraSelections(marks);
    // Problems do not disable saving; only a parse failure does.
    problems->setText(TemplateProblems(*report, m_sample).join(QLatin1Char('\n')));
    preview->setPlainText(ReportRender::toText(ReportEngine::prepare(*report, m_sample)));
    bsave->setEnabled(true);
    return true;
}

// Writes the current text under the program folder through TemplateStore. Save is enabled only
// after a successful parse, so this text parsed on its last change.
void TemplateEditor::bsaveClick()
{
    QString error;
    if (!TemplateStore::save(GstrProgramDir, m_fileName, xmlView->toPlainText().toUtf8(), &error)) {
        ShowMessageBox(error, GstrMsgCaption);
        return;
    }
    ShowMessageBox(QStringLiteral("票样已保存！"), GstrMsgCaption);
}

// The editing face: bill number and paper width, the edit buttons four per row, and the print
// buttons six per row.
TemplateEditingFace::TemplateEditingFace(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("cfdyfom"));
    setWindowTitle(QStringLiteral("编辑票样"));
    eddh = named(new QLineEdit, "eddh");
    edkd = named(new QLineEdit, "edkd");
    for (QLineEdit *e : {eddh, edkd})
        e->setMinimumHeight(touchHeight);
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
        edits->addWidget(button, i / 4, i % 4);
        ++i;
        const QString name = QString::fromLatin1(b.name);
        // The name is captured by value, so each button opens its own template.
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
        // cfdyfom gets the trimmed bill number and width before the click. A StorageError from the
        // click is shown as a message, not propagated.
        connect(button, &QPushButton::clicked, this, [this, button_name] {
            if (!cfdyfom)
                InstallPrintService();
            cfdyfom->eddh = eddh->text().trimmed();
            cfdyfom->edkd = edkd->text().trimmed();
            try {
                cfdyfom->click(button_name);
            } catch (const StorageError &e) {
                ShowMessageBox(e.message(), GstrMsgCaption);
            }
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

// Runs FormShow on each showing, not only the first.
void TemplateEditingFace::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

// The developer parts are visible only when the debug folder exists, and the bill number and width
// come back from cfdyfom's last use.
void TemplateEditingFace::FormShow()
{
    // The print buttons serve the developers; the editing buttons are for everyone.
    const bool debug = QDir(GstrDebugPath).exists();
    bdk->setVisible(debug);
    for (QPushButton *b : printButtons)
        b->setVisible(debug);
    if (cfdyfom) {
        eddh->setText(cfdyfom->eddh);
        edkd->setText(cfdyfom->edkd);
    }
}

// The file for a button: "bbzd" with width " 80 " gives "zd80.fr3", and "Button4" gives "bk.fr3"
// whatever the width. An unknown button gives an empty text.
QString TemplateEditingFace::templateFile(const QString &button, const QString &width)
{
    for (const EditButton &b : kEditButtons) {
        if (button == QLatin1String(b.name))
            return QString::fromLatin1(b.templateName) + (b.withWidth ? width.trimmed() : QString())
                + QStringLiteral(".fr3");
    }
    return QString();
}

// Reloads the sample from the bill typed in. On a StorageError the message is shown and the
// previous sample is kept.
void TemplateEditingFace::bdkClick()
{
    try {
        m_sample = TemplateSampleData(Database::main(), eddh->text().trimmed(), GstrMachineNo);
    } catch (const StorageError &e) {
        ShowMessageBox(e.message(), GstrMsgCaption);
    }
}

// Returns false when the button maps to no file or the template cannot be read or parsed, and true
// once the editor has closed.
bool TemplateEditingFace::editTemplate(const QString &button)
{
    const QString file = templateFile(button, edkd->text());
    if (file.isEmpty())
        return false;
    // The sample is reloaded first, so the editor checks against the bill typed in now.
    bdkClick();
    TemplateStore store(GstrProgramDir);
    const QString source = store.sourcePath(file);
    QByteArray xml;
    // chopped(4) removes ".fr3", so the skeleton's name is, for example, "zd80".
    if (source.isEmpty()) {
        // A template that was never shipped starts empty.
        xml = QStringLiteral("<report name=\"%1\" paper=\"58\" columns=\"32\">\n  <band>\n  </band>\n</report>\n")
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
        // A file that does not parse is refused before the editor opens, so the editor never
        // starts from a broken template.
        if (!ReportTemplate::parse(xml, &error)) {
            ShowMessageBox(QStringLiteral("不是票样文件: %1").arg(error), GstrMsgCaption);
            return false;
        }
    }
    TemplateEditor editor(file, xml, m_sample, this);
    fitToScreen(&editor, QSize(1000, 700));
    ShowModal(&editor);
    return true;
}

// Opens the editing face modally, fitted to the screen within 1000 by 700.
void ShowTemplateEditing()
{
    TemplateEditingFace face;
    fitToScreen(&face, QSize(1000, 700));
    ShowModal(&face);
}
