/*
 * Edits the whole-report settings of a TemplateDesign. load copies the design's settings into the
 * boxes, and apply runs when a box finishes editing or the cut button is clicked. apply parses all
 * four numbers, hands changed settings to the design and then reloads the boxes from it. It shows
 * a message when a value is refused and emits edited() only after a change is accepted.
 */
#include "reportsettingspanel.h"

#include <frontdesk/foundation/ui/formwidgets.h>
#include <frontdesk/foundation/ui/messageboxes.h>

#include <common/untPublicConst.h>

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Builds the narrow, touch-height box used for each of the four numbers.
QLineEdit *numberEdit(const char *name)
{
    auto *e = named(new QLineEdit, name);
    e->setMinimumHeight(touchHeight);
    e->setMaximumWidth(120);
    return e;
}

} // namespace

ReportSettingsPanel::ReportSettingsPanel(TemplateDesign *design, QWidget *parent)
    : QWidget(parent)
    , m_design(design)
{
    setObjectName(QStringLiteral("ReportSettingsPanel"));
    edPaper = numberEdit("edPaper");
    edColumns = numberEdit("edColumns");
    edFeed = numberEdit("edFeed");
    bcut = touchButton("bcut", QStringLiteral("切纸"));
    bcut->setCheckable(true);
    edPageLines = numberEdit("edPageLines");
    auto *title = new QLabel(QStringLiteral("报表设置"));
    title->setStyleSheet(QStringLiteral("font-weight: bold;"));
    auto *hint = new QLabel(QStringLiteral("58毫米纸每行32字，80毫米纸每行48字；一个汉字占两个字"));
    hint->setWordWrap(true);
    auto *form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    form->addRow(title);
    form->addRow(QStringLiteral("纸宽(毫米)"), edPaper);
    form->addRow(QStringLiteral("每行字数"), edColumns);
    form->addRow(hint);
    form->addRow(QStringLiteral("切纸前走纸行数"), edFeed);
    form->addRow(QStringLiteral("打印完"), bcut);
    form->addRow(QStringLiteral("每页行数(0为连续纸)"), edPageLines);
    // editingFinished fires on Return or when focus leaves, so each box applies on its own without
    // a separate save step.
    for (QLineEdit *e : {edPaper, edColumns, edFeed, edPageLines})
        connect(e, &QLineEdit::editingFinished, this, &ReportSettingsPanel::apply);
    connect(bcut, &QPushButton::clicked, this, &ReportSettingsPanel::apply);
    load();
}

void ReportSettingsPanel::load()
{
    // While set, apply returns false at once, so filling the boxes never feeds half-loaded values
    // back to the design.
    m_loading = true;
    const TemplateSettings s = m_design->settings();
    edPaper->setText(QString::number(s.paperWidthMm));
    edColumns->setText(QString::number(s.columns));
    edFeed->setText(QString::number(s.feedLines));
    bcut->setChecked(s.cut);
    edPageLines->setText(QString::number(s.pageLines));
    m_loading = false;
}

bool ReportSettingsPanel::apply()
{
    if (m_loading)
        return false;
    TemplateSettings s;
    // A single box that is not a number, such as "58mm" for the paper, fails the whole apply with
    // "请输入数字" and nothing is stored.
    bool numbers[4] = {};
    s.paperWidthMm = edPaper->text().trimmed().toDouble(&numbers[0]);
    s.columns = edColumns->text().trimmed().toInt(&numbers[1]);
    s.feedLines = edFeed->text().trimmed().toInt(&numbers[2]);
    s.cut = bcut->isChecked();
    s.pageLines = edPageLines->text().trimmed().toInt(&numbers[3]);
    QString error;
    bool ok = numbers[0] && numbers[1] && numbers[2] && numbers[3];
    if (!ok)
        error = QStringLiteral("请输入数字");
    else if (s == m_design->settings())
        return true; // leaving a box unchanged is no edit
    else
        ok = m_design->setSettings(s, &error);
    // Shown as the design holds them: refused values go back, the paper as it is stored.
    load();
    // Both a parse error and a refusal by the design end here, after the boxes have been reset to
    // the stored values.
    if (!ok) {
        ShowMessageBox(error, GstrMsgCaption);
        return false;
    }
    // Reached only when the design accepted settings that differ from what it held.
    emit edited();
    return true;
}
