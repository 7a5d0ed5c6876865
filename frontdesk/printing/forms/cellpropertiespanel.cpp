/*
 * A panel that edits one line or cell of a template design. showPlace reads the line and the cell
 * at a place, picks which form rows apply, and fills the controls. It does this with m_loading
 * set, so the text boxes' change signals are not taken as edits. Each control's signal wraps a
 * design setter in apply. apply emits edited on success; otherwise it shows the refusal and calls
 * showPlace again so the control returns to the design's state. An event filter records which of
 * the text and condition boxes last took focus, and insertExpression writes into that box.
 */
#include "cellpropertiespanel.h"

#include <frontdesk/foundation/ui/formwidgets.h>
#include <frontdesk/foundation/ui/messageboxes.h>

#include <common/untPublicConst.h>

#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The order matches cbWidth's items, so the combo index is compared directly with these values.
enum WidthMode { Shared, Fit, Fixed };

QPushButton *toggle(const char *name, const QString &caption)
{
    QPushButton *b = touchButton(name, caption);
    b->setCheckable(true);
    return b;
}

QLineEdit *touchEdit(const char *name)
{
    auto *e = named(new QLineEdit, name);
    e->setMinimumHeight(touchHeight);
    return e;
}

QComboBox *touchCombo(const char *name, const QStringList &items)
{
    auto *c = named(new QComboBox, name);
    c->setMinimumHeight(touchHeight);
    c->addItems(items);
    return c;
}

} // namespace

CellPropertiesPanel::CellPropertiesPanel(TemplateDesign *design, QWidget *parent)
    : QWidget(parent)
    , m_design(design)
{
    setObjectName(QStringLiteral("CellPropertiesPanel"));
    title = namedLabel("title");
    title->setStyleSheet(QStringLiteral("font-weight: bold;"));
    edText = touchEdit("edText");
    edWhen = touchEdit("edWhen");
    edWhen->setPlaceholderText(QStringLiteral("空: 总是打印；如 [frxDBmx.Flag]=退菜"));
    bleft = toggle("bleft", QStringLiteral("靠左"));
    bcenter = toggle("bcenter", QStringLiteral("居中"));
    bright = toggle("bright", QStringLiteral("靠右"));
    // The group makes the three buttons exclusive and gives each its TextAlign value as id, so
    // idClicked converts back with TextAlign(id) and showPlace finds the button by the same id.
    m_align = new QButtonGroup(this);
    m_align->addButton(bleft, int(TextAlign::Left));
    m_align->addButton(bcenter, int(TextAlign::Center));
    m_align->addButton(bright, int(TextAlign::Right));
    m_alignRow = new QWidget;
    auto *alignLayout = new QHBoxLayout(m_alignRow);
    alignLayout->setContentsMargins(0, 0, 0, 0);
    for (QPushButton *b : {bleft, bcenter, bright})
        alignLayout->addWidget(b);
    // The item index is read as a TextSize value, both by the activated handler and by showPlace,
    // so the item order must match that enum.
    cbSize = touchCombo("cbSize",
                        {QStringLiteral("普通"), QStringLiteral("倍宽"), QStringLiteral("倍高"),
                         QStringLiteral("倍宽倍高")});
    bbold = toggle("bbold", QStringLiteral("粗体"));
    bwrap = toggle("bwrap", QStringLiteral("自动换行"));
    auto *styleRow = new QWidget;
    auto *styleLayout = new QHBoxLayout(styleRow);
    styleLayout->setContentsMargins(0, 0, 0, 0);
    styleLayout->addWidget(cbSize, 1);
    styleLayout->addWidget(bbold);
    cbWidth = touchCombo(
        "cbWidth",
        {QStringLiteral("分剩下的宽度"), QStringLiteral("按内容"), QStringLiteral("固定字数")});
    edWidth = touchEdit("edWidth");
    edWidth->setMaximumWidth(80);
    m_widthRow = new QWidget;
    auto *widthLayout = new QHBoxLayout(m_widthRow);
    widthLayout->setContentsMargins(0, 0, 0, 0);
    widthLayout->addWidget(cbWidth, 1);
    widthLayout->addWidget(edWidth);
    edRule = touchEdit("edRule");
    edRule->setMaxLength(1);
    edRule->setMaximumWidth(80);
    problems = namedLabel("problems");
    problems->setWordWrap(true);
    problems->setStyleSheet(QStringLiteral("color: #b00020;"));

    // setRowVisible finds a row by its field widget; the size row is later reached through
    // cbSize's parent, styleRow.
    m_form = new QFormLayout(this);
    m_form->setContentsMargins(0, 0, 0, 0);
    m_form->addRow(title);
    m_form->addRow(QStringLiteral("文字"), edText);
    m_form->addRow(QStringLiteral("对齐"), m_alignRow);
    m_form->addRow(QStringLiteral("宽度"), m_widthRow);
    m_form->addRow(QStringLiteral("分隔符"), edRule);
    m_form->addRow(QStringLiteral("换行"), bwrap);
    m_form->addRow(QStringLiteral("字号"), styleRow);
    m_form->addRow(QStringLiteral("打印条件"), edWhen);
    m_form->addRow(problems);

    // The filters let eventFilter see focus arriving; until then, insertions go to the text box.
    edText->installEventFilter(this);
    edWhen->installEventFilter(this);
    m_insertInto = edText;

    // Typed texts: the boxes are filled from the design too, which is no edit.
    connect(edText, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (!m_loading)
            apply([&](QString *e) { return m_design->setText(m_place, text, e); });
    });
    connect(edWhen, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (!m_loading)
            apply([&](QString *e) { return m_design->setWhen(m_place, text, e); });
    });
    // idClicked, activated and clicked fire only on user action, not on the programmatic updates
    // in showPlace, so these handlers need no m_loading check.
    connect(m_align, &QButtonGroup::idClicked, this, [this](int id) {
        apply([&](QString *e) { return m_design->setAlign(m_place, TextAlign(id), e); });
    });
    connect(cbSize, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        apply([&](QString *e) { return m_design->setSize(m_place, TextSize(index), e); });
    });
    connect(bbold, &QPushButton::clicked, this, [this](bool checked) {
        apply([&](QString *e) { return m_design->setBold(m_place, checked, e); });
    });
    connect(bwrap, &QPushButton::clicked, this, [this](bool checked) {
        apply([&](QString *e) { return m_design->setWrap(m_place, checked, e); });
    });
    // Choosing fixed width while the number box is empty only enables the box; the edit comes from
    // the box's editingFinished once a number is typed.
    connect(cbWidth, qOverload<int>(&QComboBox::activated), this, [this](int mode) {
        edWidth->setEnabled(mode == Fixed);
        if (mode == Fixed && edWidth->text().trimmed().isEmpty())
            return; // waits for the number
        applyWidth();
    });
    connect(edWidth, &QLineEdit::editingFinished, this, &CellPropertiesPanel::applyWidth);
    // textEdited fires only on typing, not on setText; clearing the box sends nothing, so the
    // design keeps its rule character.
    connect(edRule, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (!text.isEmpty())
            apply([&](QString *e) { return m_design->setRuleChar(m_place, text.at(0), e); });
    });
    // An empty place hides every setting.
    showPlace(TemplatePlace());
}

void CellPropertiesPanel::setRowShown(QWidget *field, bool shown)
{
    m_form->setRowVisible(field, shown);
}

void CellPropertiesPanel::showPlace(const TemplatePlace &place)
{
    m_place = place;
    m_loading = true;
    // A negative line index means no line. A cell place also names its line, so line and cell can
    // both be set.
    const TemplateLine *line = place.line >= 0 ? m_design->line(place.lineOf()) : nullptr;
    const TemplateCell *cell = place.isCell() ? m_design->cell(place) : nullptr;
    // Text and rule count only for the line itself; a place on a cell counts as neither.
    const bool isText = line && line->kind == TemplateLine::Kind::Text && !place.isCell();
    const bool isRule = line && line->kind == TemplateLine::Kind::Rule && !place.isCell();
    const bool isCells = line && line->kind == TemplateLine::Kind::Cells;

    if (cell)
        title->setText(QStringLiteral("第%1格（字号、粗体和条件属于整行）").arg(place.cell + 1));
    else if (line)
        title->setText(isCells      ? QStringLiteral("分栏行（选一格编辑它的文字）")
                           : isRule ? QStringLiteral("分隔线")
                           : isText ? QStringLiteral("文字行")
                                    : QStringLiteral("空行"));
    else
        title->clear();

    m_hasText = cell || isText;
    setRowShown(edText, m_hasText);
    setRowShown(m_alignRow, cell || isText);
    setRowShown(m_widthRow, cell != nullptr);
    setRowShown(edRule, isRule);
    setRowShown(bwrap, cell || isText);
    setRowShown(cbSize->parentWidget(), line != nullptr);
    setRowShown(edWhen, line != nullptr);

    edText->setText(cell ? cell->text : line ? line->text : QString());
    const TextAlign align = cell ? cell->align : line ? line->align : TextAlign::Left;
    // With no line or cell, the defaults are Left checked and wrapping on.
    m_align->button(int(align))->setChecked(true);
    bwrap->setChecked(cell ? cell->wrap : line ? line->wrap : true);
    // The width controls are refilled only for a cell; for other places their row is hidden and
    // they keep old values.
    if (cell) {
        // fit wins over a width. For example, width 12 with fit off gives fixed mode and "12";
        // width 0 gives shared mode and an empty box.
        cbWidth->setCurrentIndex(cell->fit ? Fit : cell->width > 0 ? Fixed : Shared);
        edWidth->setText(cell->width > 0 ? QString::number(cell->width) : QString());
        edWidth->setEnabled(cbWidth->currentIndex() == Fixed);
    }
    edRule->setText(line ? QString(line->ruleChar) : QString());
    cbSize->setCurrentIndex(line ? int(line->size) : 0);
    bbold->setChecked(line && line->bold);
    edWhen->setText(line ? line->when : QString());
    // When no text box is shown, insertions go to the condition box.
    m_insertInto = m_hasText ? edText : edWhen;
    problems->clear();
    m_loading = false;
}

void CellPropertiesPanel::setProblems(const QStringList &texts)
{
    problems->setText(texts.join(QLatin1Char('\n')));
}

bool CellPropertiesPanel::eventFilter(QObject *watched, QEvent *event)
{
    // Only records the target; the event still goes on to the base filter.
    if (event->type() == QEvent::FocusIn && (watched == edText || watched == edWhen))
        m_insertInto = static_cast<QLineEdit *>(watched);
    return QWidget::eventFilter(watched, event);
}

bool CellPropertiesPanel::insertExpression(const QString &expression)
{
    if (!m_place.isLine() && !m_place.isCell())
        return false;
    // QLineEdit::insert replaces any selection and emits textChanged, so the insertion reaches the
    // design through the box's own handler.
    m_insertInto->insert(expression);
    return true;
}

bool CellPropertiesPanel::applyWidth()
{
    // Does nothing while loading or when the place is not a cell.
    if (m_loading || !m_place.isCell())
        return false;
    const int mode = cbWidth->currentIndex();
    bool number = true;
    // Non-fixed modes send width 0. In fixed mode "8" sends 8, while "abc" (not a number) and "0"
    // (below 1) are refused with a message before the design is called.
    const int width = mode == Fixed ? edWidth->text().trimmed().toInt(&number) : 0;
    return apply([&](QString *e) {
        if (!number || (mode == Fixed && width < 1)) {
            *e = QStringLiteral("格宽应在1到%1之间").arg(TemplateLimits::maxColumns);
            return false;
        }
        // Fit mode sets the fit flag; shared mode is width 0 with fit off.
        return m_design->setCellWidth(m_place, width, mode == Fit, e);
    });
}

// The edit writes any refusal reason into error.
bool CellPropertiesPanel::apply(const std::function<bool(QString *)> &edit)
{
    QString error;
    if (edit(&error)) {
        emit edited();
        return true;
    }
    ShowMessageBox(error, GstrMsgCaption);
    // The reload runs with m_loading set, so refilling the text boxes makes no new edits; it also
    // clears problems.
    showPlace(m_place);
    return false;
}
