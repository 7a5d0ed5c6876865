/*
 * Shows the shared TemplateDesign as a tree, and adds, moves and removes bands, lines and cells
 * through it. Under the root come the bands; a master band holds header, rows and footer parts,
 * other bands hold their lines directly, and each line holds its cells. Each item stores its place
 * coordinates under four data roles, and placeOf reads them back, so items and places convert both
 * ways. Each successful edit goes through apply, which rebuilds the whole tree, selects the
 * affected place and emits edited.
 */
#include "templatestructurepanel.h"

#include <frontdesk/foundation/ui/formwidgets.h>
#include <frontdesk/foundation/ui/messageboxes.h>

#include <common/untPublicConst.h>

#include <QGridLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Band, part, line and cell indices of an item's place, all stored on column 0.
enum Role { BandRole = Qt::UserRole, PartRole, LineRole, CellRole };

const QColor kProblemBackground(255, 220, 220);

// A null item yields the default place, which is the report root.
TemplatePlace placeOf(const QTreeWidgetItem *item)
{
    TemplatePlace p;
    if (!item)
        return p;
    p.band = item->data(0, BandRole).toInt();
    p.part = TemplatePlace::Part(item->data(0, PartRole).toInt());
    p.line = item->data(0, LineRole).toInt();
    p.cell = item->data(0, CellRole).toInt();
    return p;
}

// Texts longer than 24 characters are cut to 24 plus an ellipsis; a 30-character text shows its
// first 24.
QString shortened(const QString &text)
{
    constexpr int kShown = 24;
    return text.size() > kShown ? text.left(kShown) + QStringLiteral("…") : text;
}

QString bandLabel(const TemplateBand &band)
{
    switch (band.kind) {
    case TemplateBand::Kind::Static:
        return QStringLiteral("固定区");
    case TemplateBand::Kind::Master:
        return QStringLiteral("明细区 · %1").arg(band.dataSet);
    case TemplateBand::Kind::PageHeader:
        return QStringLiteral("页眉");
    case TemplateBand::Kind::PageFooter:
        return QStringLiteral("页脚");
    }
    return QString();
}

// A fitted cell is labelled as such whatever its width; a width of 0 or less is labelled as taking
// the remaining width.
QString cellLabel(const TemplateCell &cell)
{
    const QString width = cell.fit ? QStringLiteral("按内容")
        : cell.width > 0           ? QStringLiteral("%1字").arg(cell.width)
                                   : QStringLiteral("余宽");
    return QStringLiteral("格（%1）%2").arg(width, shortened(cell.text));
}

QString lineLabel(const TemplateLine &line)
{
    QString label;
    switch (line.kind) {
    case TemplateLine::Kind::Text:
        label = QStringLiteral("文字 ") + shortened(line.text);
        break;
    case TemplateLine::Kind::Cells: {
        QStringList texts;
        for (const TemplateCell &cell : line.cells)
            texts << cell.text;
        label = QStringLiteral("分栏 ") + shortened(texts.join(QStringLiteral(" | ")));
        break;
    }
    case TemplateLine::Kind::Rule:
        // A rule is shown as eight copies of its character.
        label = QStringLiteral("分隔线 ") + QString(8, line.ruleChar);
        break;
    case TemplateLine::Kind::Blank:
        label = QStringLiteral("空行");
        break;
    }
    if (!line.when.trimmed().isEmpty())
        label += QStringLiteral("  〔条件 %1〕").arg(shortened(line.when));
    return label;
}

// Expects a place that exists in the design: the band, line or cell is dereferenced without a
// check.
QString labelOf(const TemplateDesign &design, const TemplatePlace &place)
{
    if (place.isReport())
        return QStringLiteral("报表设置（纸宽%1毫米，每行%2字）")
            .arg(design.report().paperWidthMm)
            .arg(design.report().columns);
    if (place.isBand())
        return bandLabel(*design.band(place));
    if (place.isPart()) {
        switch (place.part) {
        case TemplatePlace::Part::Header:
            return QStringLiteral("表头");
        case TemplatePlace::Part::Rows:
            return QStringLiteral("每行");
        default:
            return QStringLiteral("表尾");
        }
    }
    if (place.isLine())
        return lineLabel(*design.line(place));
    return cellLabel(*design.cell(place));
}

/** A finger-sized menu on the button, one entry per kind of thing it adds. */
template<typename Kind, typename Add>
void addMenu(QPushButton *button, std::initializer_list<std::pair<const char *, Kind>> entries,
             Add add)
{
    auto *menu = new QMenu(button);
    sizeForTouch(menu);
    for (const auto &[caption, kind] : entries) {
        const Kind k = kind;
        menu->addAction(QString::fromUtf8(caption), button, [add, k] { add(k); });
    }
    button->setMenu(menu);
}

} // namespace

TemplateStructurePanel::TemplateStructurePanel(TemplateDesign *design, QWidget *parent)
    : QWidget(parent)
    , m_design(design)
{
    setObjectName(QStringLiteral("TemplateStructurePanel"));
    tree = named(new QTreeWidget, "tree");
    tree->setHeaderHidden(true);
    tree->setIndentation(18);
    tree->setStyleSheet(QStringLiteral("QTreeWidget::item { min-height: 40px; }"));
    tree->header()->setStretchLastSection(true);

    baddBand = touchButton("baddBand", QStringLiteral("加区"));
    baddLine = touchButton("baddLine", QStringLiteral("加行"));
    baddCell = touchButton("baddCell", QStringLiteral("加格"));
    bup = touchButton("bup", QStringLiteral("上移"));
    bdown = touchButton("bdown", QStringLiteral("下移"));
    bremove = touchButton("bremove", QStringLiteral("删除"));

    addMenu(baddBand,
            std::initializer_list<std::pair<const char *, TemplateBand::Kind>> {
                {"固定区（打印一次）", TemplateBand::Kind::Static},
                {"明细区（每行数据打印一次）", TemplateBand::Kind::Master},
                {"页眉", TemplateBand::Kind::PageHeader},
                {"页脚", TemplateBand::Kind::PageFooter},
            },
            [this](TemplateBand::Kind kind) { addBand(kind); });
    addMenu(baddLine,
            std::initializer_list<std::pair<const char *, TemplateLine::Kind>> {
                {"文字行", TemplateLine::Kind::Text},
                {"分栏行（几格并排）", TemplateLine::Kind::Cells},
                {"分隔线", TemplateLine::Kind::Rule},
                {"空行", TemplateLine::Kind::Blank},
            },
            [this](TemplateLine::Kind kind) { addLine(kind); });

    auto *buttons = new QGridLayout;
    buttons->addWidget(baddBand, 0, 0);
    buttons->addWidget(baddLine, 0, 1);
    buttons->addWidget(baddCell, 0, 2);
    buttons->addWidget(bup, 1, 0);
    buttons->addWidget(bdown, 1, 1);
    buttons->addWidget(bremove, 1, 2);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tree, 1);
    layout->addLayout(buttons);

    connect(baddCell, &QPushButton::clicked, this, &TemplateStructurePanel::addCell);
    connect(bup, &QPushButton::clicked, this, [this] { moveBy(-1); });
    connect(bdown, &QPushButton::clicked, this, [this] { moveBy(1); });
    connect(bremove, &QPushButton::clicked, this, &TemplateStructurePanel::removeCurrent);
    // Selection changes report the selected place; rebuild blocks the tree's signals, so its own
    // reselection emits nothing.
    connect(tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *item) { emit placeChanged(placeOf(item)); });
    rebuild();
}

QTreeWidgetItem *TemplateStructurePanel::addItem(QTreeWidgetItem *parent,
                                                 const TemplatePlace &place)
{
    auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
    item->setText(0, labelOf(*m_design, place));
    item->setData(0, BandRole, place.band);
    item->setData(0, PartRole, int(place.part));
    item->setData(0, LineRole, place.line);
    item->setData(0, CellRole, place.cell);
    return item;
}

// list is a band or a band part; each line gets one child item per cell.
void TemplateStructurePanel::addLines(QTreeWidgetItem *parent, const TemplatePlace &list)
{
    const QVector<TemplateLine> *lines = m_design->lines(list);
    for (int l = 0; l < lines->size(); ++l) {
        QTreeWidgetItem *item = addItem(parent, list.atLine(l));
        for (int c = 0; c < lines->at(l).cells.size(); ++c)
            addItem(item, list.atLine(l).atCell(c));
    }
}

// Rebuilds every item from the design, keeping the selection and scroll position where they still
// make sense.
void TemplateStructurePanel::rebuild()
{
    TemplatePlace keep = currentPlace();
    const int scrolled = tree->verticalScrollBar()->value();
    const QSignalBlocker blocker(tree);
    tree->clear();
    const ReportTemplate &report = m_design->report();
    QTreeWidgetItem *root = addItem(nullptr, TemplatePlace());
    for (int b = 0; b < report.bands.size(); ++b) {
        QTreeWidgetItem *bandItem = addItem(root, TemplatePlace::ofBand(b));
        // Only master bands get the three part items; other bands hold their lines directly.
        if (report.bands.at(b).kind != TemplateBand::Kind::Master) {
            addLines(bandItem, TemplatePlace::ofBand(b));
            continue;
        }
        for (const auto part : {TemplatePlace::Part::Header, TemplatePlace::Part::Rows,
                                TemplatePlace::Part::Footer}) {
            const TemplatePlace list = TemplatePlace::ofBand(b, part);
            addLines(addItem(bandItem, list), list);
        }
    }
    tree->expandAll();
    // The nearest item that is still there: the place itself, else its line, band or root.
    while (!m_design->contains(keep)) {
        if (keep.cell >= 0)
            keep.cell = -1;
        else if (keep.line >= 0)
            keep.line = -1;
        else if (keep.part != TemplatePlace::Part::Lines)
            keep.part = TemplatePlace::Part::Lines;
        else
            keep = TemplatePlace();
    }
    tree->setCurrentItem(itemAt(keep));
    tree->verticalScrollBar()->setValue(scrolled);
}

// Refreshes texts only, for edits that keep the tree's shape; items whose place has gone are left
// as they are.
void TemplateStructurePanel::updateLabels()
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        const TemplatePlace place = placeOf(*it);
        if (m_design->contains(place))
            (*it)->setText(0, labelOf(*m_design, place));
    }
}

// Groups problem texts per item; items without problems lose any earlier mark, and problems whose
// place has no item are ignored.
void TemplateStructurePanel::setProblems(const QVector<TemplateProblem> &problems)
{
    QHash<QTreeWidgetItem *, QStringList> marked;
    for (const TemplateProblem &p : problems) {
        if (QTreeWidgetItem *item = itemAt(p.place))
            marked[item] << p.text;
    }
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        QTreeWidgetItem *item = *it;
        const QStringList texts = marked.value(item);
        item->setBackground(0, texts.isEmpty() ? QBrush() : QBrush(kProblemBackground));
        item->setToolTip(0, texts.join(QLatin1Char('\n')));
    }
}

TemplatePlace TemplateStructurePanel::currentPlace() const
{
    return placeOf(tree->currentItem());
}

// Linear search over all items; returns null when no item holds the place.
QTreeWidgetItem *TemplateStructurePanel::itemAt(const TemplatePlace &place) const
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if (placeOf(*it) == place)
            return *it;
    }
    return nullptr;
}

bool TemplateStructurePanel::select(const TemplatePlace &place)
{
    QTreeWidgetItem *item = itemAt(place);
    if (!item)
        return false;
    tree->setCurrentItem(item);
    tree->scrollToItem(item);
    return true;
}

// On failure only the error is shown. On success the tree is rebuilt first, because rebuild would
// restore the old selection, then the new place is selected and edited is emitted.
bool TemplateStructurePanel::apply(bool ok, const QString &error, const TemplatePlace &then)
{
    if (!ok) {
        ShowMessageBox(error, GstrMsgCaption);
        return false;
    }
    rebuild();
    select(then);
    emit edited();
    return true;
}

bool TemplateStructurePanel::addBand(TemplateBand::Kind kind)
{
    const TemplatePlace at = currentPlace();
    // From the root the band is appended; otherwise it goes after the selected item's band, so
    // with band 1 selected the new band becomes band 2 and is selected.
    const int index = at.isReport() ? m_design->report().bands.size() : at.band + 1;
    QString error;
    const bool ok = m_design->insertBand(index, kind, m_defaultDataSet, &error);
    return apply(ok, error, TemplatePlace::ofBand(index));
}

bool TemplateStructurePanel::addLine(TemplateLine::Kind kind)
{
    const TemplatePlace at = currentPlace();
    TemplatePlace list = at.list();
    int index = 0;
    // With a line or cell selected, the new line follows that line in the same list; otherwise it
    // is appended to the selected list.
    if (at.line >= 0) {
        index = at.line + 1;
    } else {
        // A master band takes new lines in its rows, the part that repeats.
        const TemplateBand *band = m_design->band(at);
        if (at.isBand() && band && band->kind == TemplateBand::Kind::Master)
            list = TemplatePlace::ofBand(at.band, TemplatePlace::Part::Rows);
        const QVector<TemplateLine> *lines = m_design->lines(list);
        index = lines ? lines->size() : 0;
    }
    QString error;
    const bool ok = m_design->insertLine(list, index, kind, &error);
    return apply(ok, error, list.atLine(index));
}

bool TemplateStructurePanel::addCell()
{
    const TemplatePlace at = currentPlace();
    const TemplateLine *line = at.line >= 0 ? m_design->line(at.lineOf()) : nullptr;
    // After the selected cell, else at the end of the selected line; with no line selected, index
    // 0 is passed and insertCell decides whether that is an error.
    const int index = at.isCell() ? at.cell + 1 : line ? line->cells.size() : 0;
    QString error;
    const bool ok = m_design->insertCell(at.lineOf(), index, &error);
    return apply(ok, error, at.lineOf().atCell(index));
}

bool TemplateStructurePanel::moveBy(int step)
{
    TemplatePlace at = currentPlace();
    // Moves the innermost selected index: the cell, else the line, else the band. Moving cell 2 up
    // asks for index 1 and then selects cell 1.
    int *index = at.isCell() ? &at.cell : at.isLine() ? &at.line : &at.band;
    const int to = *index + step;
    QString error;
    // Out-of-range targets are left to the design's move to refuse.
    const bool ok = m_design->move(currentPlace(), to, &error);
    *index = to;
    return apply(ok, error, at);
}

bool TemplateStructurePanel::removeCurrent()
{
    const TemplatePlace at = currentPlace();
    // Only removing a band asks for confirmation, since it takes all the band's lines with it.
    if (at.isBand() && m_design->contains(at)
        && !AskOkCancel(QStringLiteral("确定要删除这个区和它的所有行吗?"), GstrMsgCaption))
        return false;
    TemplatePlace then = at;
    if (at.isCell())
        then.cell = at.cell > 0 ? at.cell - 1 : -1;
    else if (at.isLine())
        then.line = at.line > 0 ? at.line - 1 : -1;
    else
        then = at.band > 0 ? TemplatePlace::ofBand(at.band - 1) : TemplatePlace();
    QString error;
    const bool ok = m_design->remove(at, &error);
    return apply(ok, error, then);
}
