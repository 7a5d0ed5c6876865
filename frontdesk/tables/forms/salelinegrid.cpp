/*
 * Shows a bill's sale lines in a touch table. SaleLineModel turns each row of a line query into a
 * Line snapshot, reading only the fields the query has, and serves the columns listed at
 * construction in that order. refresh matches new snapshots to shown rows by their zj key. When
 * the old rows keep their places it reports only changed or appended rows, otherwise it resets.
 * refreshKeys does the same for named keys and returns how the bill totals moved. SaleLineGrid is
 * a single-row-selecting QTableView over its own model, and refits its column widths to the
 * viewport on every resize.
 */
#include "salelinegrid.h"

#include <frontdesk/foundation/ui/formwidgets.h>
#include <frontdesk/tables/salelines.h>

#include <platform/db/query.h>

#include <QBrush>
#include <QEvent>
#include <QHash>
#include <QHeaderView>
#include <QResizeEvent>
#include <QStyle>

#include <algorithm>

namespace SaleLineGridText {
const QString tickAll = QStringLiteral("全选");
const QString untickAll = QStringLiteral("反选");
const QString flavourHint = QStringLiteral("点击添加口味");
} // namespace SaleLineGridText

namespace {

// headerData never asks this for the Selected column, which shows m_selectionTitle instead; a
// value outside the enumerators gets an empty title.
QString titleOf(SaleLineColumn kind)
{
    switch (kind) {
    case SaleLineColumn::Selected:
        return SaleLineGridText::tickAll;
    case SaleLineColumn::RunningNumber:
        return QStringLiteral("序号");
    case SaleLineColumn::Name:
        return QStringLiteral("品名");
    case SaleLineColumn::OrderState:
    case SaleLineColumn::Flag:
        return QStringLiteral("状态");
    case SaleLineColumn::Quantity:
        return QStringLiteral("数量");
    case SaleLineColumn::Price:
        return QStringLiteral("单价");
    case SaleLineColumn::PaidIn:
        return QStringLiteral("实收");
    case SaleLineColumn::Flavour:
        return QStringLiteral("口味");
    case SaleLineColumn::Amount:
        return QStringLiteral("金额");
    case SaleLineColumn::Unit:
        return QStringLiteral("单位");
    case SaleLineColumn::ServiceMark:
        return QStringLiteral("上菜标志");
    case SaleLineColumn::OrderRemark:
        return QStringLiteral("整单备注");
    }
    return QString();
}

// Wanted widths in pixels before fitColumns squeezes them; a value outside the enumerators gets
// 80.
int widthOf(SaleLineColumn kind)
{
    switch (kind) {
    case SaleLineColumn::Quantity:
        return 40;
    case SaleLineColumn::Selected:
    case SaleLineColumn::RunningNumber:
    case SaleLineColumn::OrderState:
    case SaleLineColumn::Flag:
    case SaleLineColumn::Price:
        return 50;
    case SaleLineColumn::PaidIn:
        return 70;
    case SaleLineColumn::Amount:
    case SaleLineColumn::Unit:
    case SaleLineColumn::ServiceMark:
    case SaleLineColumn::OrderRemark:
        return 80;
    case SaleLineColumn::Name:
    case SaleLineColumn::Flavour:
        return 100;
    }
    return 80;
}

} // namespace

// Every shown field takes part, so refresh can skip a row whose snapshot is unchanged and emit
// nothing for it.
bool SaleLineModel::Line::operator==(const Line &o) const
{
    return zj == o.zj && selected == o.selected && name == o.name && sent == o.sent
        && flag == o.flag && number == o.number && returned == o.returned && price == o.price
        && paidIn == o.paidIn && flavour == o.flavour && amount == o.amount && unit == o.unit
        && serviceMark == o.serviceMark && orderRemark == o.orderRemark;
}

SaleLineModel::SaleLineModel(const QVector<SaleLineColumn> &columns, QObject *parent)
    : QAbstractTableModel(parent)
    , m_columns(columns)
    , m_selectionTitle(SaleLineGridText::tickAll)
{ }

// Where a line query holds what the grid shows of a line; -1 for a column it lacks.
struct SaleLineModel::Columns
{
    // Field positions are found once per query instead of by name for every row.
    explicit Columns(const Query &lines)
    {
        const auto at
            = [&lines](const char *name) { return lines.fieldIndex(QLatin1String(name)); };
        zj = at("zj"), selected = at("IsSelected"), name = at("ProductName"), sent = at("IsOrder"),
        flag = at("Flag"), number = at("Number"), returned = at("bf1"), price = at("Price"),
        paidIn = at("PaidIn"), flavour = at("Flavor"), amount = at("Money"), unit = at("Unit"),
        serviceMark = at("ServiceMark"), orderRemark = at("OrderRemarks");
    }
    int zj, selected, name, sent, flag, number, returned, price, paidIn, flavour, amount, unit,
        serviceMark, orderRemark;
};

SaleLineModel::Line SaleLineModel::lineAt(const Query &lines, const Columns &c, int r)
{
    // A field the query lacks reads as an invalid QVariant, which converts to 0, false or an empty
    // string.
    const auto value
        = [&lines, r](int column) { return column < 0 ? QVariant() : lines.valueAt(r, column); };
    Line l;
    l.zj = value(c.zj).toLongLong();
    // Only the value 1 counts as true, so 2 or -1 leave the line unselected; sent follows the same
    // rule.
    l.selected = value(c.selected).toInt() == 1;
    l.name = value(c.name).toString();
    l.sent = value(c.sent).toInt() == 1;
    l.flag = value(c.flag).toString();
    l.number = value(c.number).toDouble();
    l.returned = value(c.returned).toDouble();
    l.price = Money::fromVariant(value(c.price));
    l.paidIn = Money::fromVariant(value(c.paidIn));
    l.flavour = value(c.flavour).toString();
    l.amount = Money::fromVariant(value(c.amount));
    l.unit = value(c.unit).toString();
    l.serviceMark = value(c.serviceMark).toString();
    l.orderRemark = value(c.orderRemark).toString();
    return l;
}

void SaleLineModel::refresh(const Query &lines)
{
    QVector<Line> rows;
    // An inactive query yields no rows: with rows shown this resets the grid to empty, and with
    // none it changes nothing.
    if (lines.isActive()) {
        const Columns columns(lines);
        rows.reserve(lines.recordCount());
        for (int r = 0; r < lines.recordCount(); ++r)
            rows << lineAt(lines, columns, r);
    }
    // The lines shown so far must stand in the same places; else the grid starts afresh.
    const int kept = m_rows.size();
    // Example: with keys 7 and 8 shown, new keys 7, 8, 9 keep their places and row 2 is inserted;
    // new keys 7, 9, or 7 alone, reset the model.
    bool samePlaces = rows.size() >= kept;
    for (int r = 0; samePlaces && r < kept; ++r)
        samePlaces = rows.at(r).zj == m_rows.at(r).zj;
    if (!samePlaces) {
        beginResetModel();
        m_rows = rows;
        endResetModel();
        return;
    }
    // Changed rows are reported as one span from the first to the last changed, so unchanged rows
    // between them repaint too.
    int firstChanged = -1, lastChanged = -1;
    for (int r = 0; r < kept; ++r) {
        if (rows.at(r) == m_rows.at(r))
            continue;
        m_rows[r] = rows.at(r);
        if (firstChanged < 0)
            firstChanged = r;
        lastChanged = r;
    }
    if (firstChanged >= 0)
        emit dataChanged(index(firstChanged, 0), index(lastChanged, columnCount() - 1));
    // Rows beyond the old count are appended after the changes, in a single insert notification.
    if (rows.size() > kept) {
        beginInsertRows(QModelIndex(), kept, rows.size() - 1);
        m_rows << rows.mid(kept);
        endInsertRows();
    }
}

BillTotals SaleLineModel::refreshKeys(const Query &lines, const QVector<qint64> &keys)
{
    const auto sums = [](const Line &l) { return BillTotals {l.amount, l.paidIn, l.number}; };
    const Columns columns(lines);
    // Without a zj field no key can be found, so the whole query is shown again and the totals
    // report no change.
    if (columns.zj < 0) {
        refresh(lines);
        return BillTotals();
    }
    QVector<int> readAt; // each key's row in the query, -1 when it went
    BillTotals change;
    for (qint64 key : keys) {
        // The search runs from the last row back, so a key found twice resolves to its later row.
        int r = lines.recordCount() - 1;
        while (r >= 0 && lines.valueAt(r, columns.zj).toLongLong() != key)
            --r;
        readAt << r;
        // The shown line's sums are removed and the query line's added: 20 shown and 30 read gives
        // +10; a key gone from the query only subtracts, and a new key only adds.
        const int shown = rowOf(key);
        if (shown >= 0)
            change -= sums(m_rows.at(shown));
        if (r >= 0)
            change += sums(lineAt(lines, columns, r));
    }
    // A line changed in its place, or new lines after the last shown: only those are told.
    int next = m_rows.size();
    // Every key must still be in the query: a shown key at its old row, each new key at the next
    // row after those shown, in key order. With 5 rows shown, keys at rows 3, 5, 6 of a 7-row
    // query pass; rows 6 then 5 fail.
    bool inPlace = lines.recordCount() >= next;
    for (int i = 0; inPlace && i < keys.size(); ++i) {
        const int r = readAt.at(i), shown = rowOf(keys.at(i));
        inPlace = r >= 0 && (shown >= 0 ? shown == r : r == next++);
    }
    // next must also reach the query's row count, so rows that no key names force a full refresh;
    // the returned totals still cover only the given keys.
    if (!inPlace || next != lines.recordCount()) {
        refresh(lines);
        return change;
    }
    const int kept = m_rows.size();
    for (int i = 0; i < keys.size(); ++i) {
        const int r = readAt.at(i);
        // Rows at or past the old count are new, and the insert below adds them.
        if (r >= kept)
            continue;
        const Line l = lineAt(lines, columns, r);
        if (l == m_rows.at(r))
            continue;
        m_rows[r] = l;
        emit dataChanged(index(r, 0), index(r, columnCount() - 1));
    }
    if (next > kept) {
        beginInsertRows(QModelIndex(), kept, next - 1);
        for (int r = kept; r < next; ++r)
            m_rows << lineAt(lines, columns, r);
        endInsertRows();
    }
    return change;
}

void SaleLineModel::clear()
{
    // An empty model skips the reset, so views hear of no change.
    if (m_rows.isEmpty())
        return;
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

qint64 SaleLineModel::key(int row) const
{
    // 0 stands for no line when the row is out of range.
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).zj : 0;
}

int SaleLineModel::rowOf(qint64 zj) const
{
    // Linear search returning the first row with the key, or -1.
    for (int r = 0; r < m_rows.size(); ++r)
        if (m_rows.at(r).zj == zj)
            return r;
    return -1;
}

void SaleLineModel::setSelectionTitle(const QString &title)
{
    m_selectionTitle = title;
    const int column = columnOf(SaleLineColumn::Selected);
    // Views are told only when the Selected column is among this model's columns.
    if (column >= 0)
        emit headerDataChanged(Qt::Horizontal, column, column);
}

int SaleLineModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: a valid parent has no children.
    return parent.isValid() ? 0 : m_rows.size();
}

int SaleLineModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_columns.size();
}

QVariant SaleLineModel::display(const Line &line, int row, SaleLineColumn kind) const
{
    switch (kind) {
    case SaleLineColumn::Selected:
        return QVariant();
    case SaleLineColumn::RunningNumber:
        // Lines are numbered by row from 1, so row 0 shows 1; a line without a name gets no
        // number.
        return line.name.isEmpty() ? QString() : QString::number(row + 1);
    case SaleLineColumn::Name:
        return line.name;
    case SaleLineColumn::OrderState:
        return line.sent ? QStringLiteral("下单") : QStringLiteral("未下单");
    case SaleLineColumn::Flag:
        return line.flag;
    case SaleLineColumn::Quantity:
        return QuantityText(line.number);
    case SaleLineColumn::Price:
        return MoneyText(line.price);
    case SaleLineColumn::PaidIn:
        return MoneyText(line.paidIn);
    case SaleLineColumn::Flavour:
        // An empty flavour shows the hint, which the foreground role paints gray.
        return line.flavour.isEmpty() ? SaleLineGridText::flavourHint : line.flavour;
    case SaleLineColumn::Amount:
        return MoneyText(line.amount);
    case SaleLineColumn::Unit:
        return line.unit;
    case SaleLineColumn::ServiceMark:
        return line.serviceMark;
    case SaleLineColumn::OrderRemark:
        return line.orderRemark;
    }
    return QVariant();
}

QVariant SaleLineModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= m_columns.size())
        return QVariant();
    const Line &line = m_rows.at(index.row());
    const SaleLineColumn kind = m_columns.at(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return display(line, index.row(), kind);
    case Qt::UserRole:
        // The line key rides on the first column only, whatever kind that column is.
        return index.column() == 0 ? QVariant(line.zj) : QVariant();
    case Qt::CheckStateRole:
        // A line without a name shows no check box.
        if (kind == SaleLineColumn::Selected && !line.name.isEmpty())
            return line.selected ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    case Qt::ForegroundRole:
        // The first rule that holds wins: an empty flavour cell stays gray even on a returned
        // line, and a line both returned and negative shows red.
        if (kind == SaleLineColumn::Flavour && line.flavour.isEmpty())
            return QBrush(Qt::gray);
        if (line.returned > 0) // returned, wholly or in part
            return QBrush(Qt::red);
        if (line.number < 0) // a return line
            return QBrush(Qt::darkGreen);
        return QVariant();
    default:
        return QVariant();
    }
}

QVariant SaleLineModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Anything but a horizontal display title falls back to the base class.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0
        || section >= m_columns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    const SaleLineColumn kind = m_columns.at(section);
    return kind == SaleLineColumn::Selected ? m_selectionTitle : titleOf(kind);
}

// The model is the view's child and is deleted with it; m_wanted keeps each column's wanted width
// for fitColumns.
SaleLineGrid::SaleLineGrid(const QVector<SaleLineColumn> &columns, QWidget *parent)
    : QTableView(parent)
    , m_lines(new SaleLineModel(columns, this))
{
    setModel(m_lines);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // A line is picked by finger (returns, discounts, flavours); row numbers would only add a
    // corner too small to tap.
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(touchHeight);
    // The header's own least width follows the face's widest glyph, in the till's Chinese face
    // more than a narrow column needs: it would push the columns past the room fitColumns()
    // shares out.
    horizontalHeader()->setMinimumSectionSize(1);
    for (int c = 0; c < columns.size(); ++c) {
        m_wanted << widthOf(columns.at(c));
        setColumnWidth(c, m_wanted.last());
    }
}

void SaleLineGrid::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    // Widths are refitted from m_wanted and not from the current widths, so a grid that shrinks
    // and grows again gets its wanted widths back.
    fitColumns();
}

int SaleLineGrid::headerWidth(int column) const
{
    const QHeaderView *header = horizontalHeader();
    const QString text = m_lines->headerData(column, Qt::Horizontal).toString();
    // The header text's width, plus the style's header margin on both sides, plus 4 pixels.
    return header->fontMetrics().horizontalAdvance(text)
        + 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 4;
}

// A grid narrower than its columns gives each what its header needs and shares the rest in
// proportion to what the column wants, so no column hides behind a sideways scroll.
void SaleLineGrid::fitColumns()
{
    // Example: room 300 and four columns wanting 100 with headers needing 40 give wanted 400 and
    // least 160, so each gets 40 + 60 × 140 / 240 = 75. With room 160 or less each gets just its
    // header width; with 400 or more, its wanted width.
    const int room = viewport()->width();
    QVector<int> least;
    QVector<int> wanted;
    int leastSum = 0;
    int wantedSum = 0;
    for (int c = 0; c < m_wanted.size(); ++c) {
        least << headerWidth(c);
        // A column never wants less than its header needs.
        wanted << std::max(m_wanted.at(c), least.last());
        leastSum += least.last();
        wantedSum += wanted.last();
    }
    for (int c = 0; c < wanted.size(); ++c) {
        int width = wanted.at(c);
        if (wantedSum > room && leastSum >= room)
            width = least.at(c);
        else if (wantedSum > room)
            width = least.at(c)
                + (wanted.at(c) - least.at(c)) * (room - leastSum) / (wantedSum - leastSum);
        setColumnWidth(c, width);
    }
}

qint64 SaleLineGrid::currentKey() const
{
    const QModelIndex index = currentIndex();
    // 0 when no row is current, the same value key() gives for an out-of-range row.
    return index.isValid() ? m_lines->key(index.row()) : 0;
}

bool SaleLineGrid::selectKey(qint64 zj)
{
    const int row = m_lines->rowOf(zj);
    // A key not shown leaves the selection as it was.
    if (row < 0)
        return false;
    selectRow(row);
    return true;
}
