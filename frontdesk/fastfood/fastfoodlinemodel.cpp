/*
 * Shows the rows of a shared line query as an eleven-column, read-only grid for the fast-food
 * bill. The model keeps only a guarded pointer to the query and the header text of the check-box
 * column. Every cell is read straight from the query by field name, so reload() just resets the
 * model once the query has been reopened. rowCount is 0 while the query is destroyed or inactive,
 * and that also stops data() from touching it.
 */
#include "fastfoodlinemodel.h"

#include "fastfoodlines.h"

#include <frontdesk/tables/salelines.h>

#include <platform/db/query.h>

#include <QBrush>

namespace {

// titles and widths are indexed by Column, so each must keep eleven entries in enum order. The
// first title is never shown; m_selectionTitle replaces it.
const char *const titles[] = {"全选", "序号", "品名", "状态", "数量", "单价",
                              "实收", "口味", "金额", "单位", "整单备注"};
const int widths[] = {50, 50, 100, 50, 40, 50, 70, 100, 80, 80, 80};
const QString flavourHint = QStringLiteral("点击添加口味");

} // namespace

FastFoodLineModel::FastFoodLineModel(Query *lines, QObject *parent)
    : QAbstractTableModel(parent)
    , m_lines(lines)
    , m_selectionTitle(FastFoodLineText::selectAll)
{ }

void FastFoodLineModel::reload()
{
    // There is no cached state, so an empty reset is enough to make views ask again for rowCount
    // and data.
    beginResetModel();
    endResetModel();
}

int FastFoodLineModel::columnWidth(int column)
{
    // A column outside the grid gets 0, e.g. columnWidth(ColumnCount).
    return column >= 0 && column < ColumnCount ? widths[column] : 0;
}

int FastFoodLineModel::rowCount(const QModelIndex &parent) const
{
    // QPointer goes null when the query is destroyed, so a deleted or inactive query shows no rows
    // instead of crashing.
    if (parent.isValid() || !m_lines || !m_lines->isActive())
        return 0;
    return m_lines->recordCount();
}

int FastFoodLineModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant FastFoodLineModel::field(int row, const char *name) const
{
    // The column is looked up by name on each read, so the grid does not depend on the query's
    // column order.
    return m_lines->valueAt(row, m_lines->fieldIndex(QLatin1String(name)));
}

QVariant FastFoodLineModel::data(const QModelIndex &index, int role) const
{
    // rowCount() is 0 when the query is null, so this check also guards every field() call below.
    if (!index.isValid() || index.row() >= rowCount())
        return QVariant();
    const int row = index.row();
    // A line without a name shows neither check box nor number.
    const bool named = !field(row, "ProductName").toString().isEmpty();
    const QString flavour = field(row, "Flavor").toString();
    switch (role) {
    case Qt::CheckStateRole:
        if (index.column() == Selected && named)
            return field(row, "IsSelected").toInt() == 1 ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    case Qt::ForegroundRole:
        // The flavour hint is drawn grey. Otherwise a negative quantity, such as a line added in
        // return mode, colours its cells dark green.
        if (index.column() == Flavour && flavour.isEmpty())
            return QBrush(Qt::gray);
        if (field(row, "Number").toDouble() < 0)
            return QBrush(Qt::darkGreen);
        return QVariant();
    case Qt::DisplayRole:
        break;
    default:
        return QVariant();
    }
    switch (index.column()) {
    case RunningNumber:
        // The number comes from the row index, e.g. row 0 shows "1". A nameless row leaves a gap
        // rather than renumbering the rows after it.
        return named ? QString::number(row + 1) : QString();
    case Name:
        return field(row, "ProductName");
    case State:
        return field(row, "Flag");
    case Quantity:
        return QuantityText(field(row, "Number").toDouble());
    case Price:
        return MoneyText(Money::fromVariant(field(row, "Price")));
    case PaidIn:
        return MoneyText(Money::fromVariant(field(row, "PaidIn")));
    case Flavour:
        return flavour.isEmpty() ? flavourHint : flavour;
    case Amount:
        return MoneyText(Money::fromVariant(field(row, "Money")));
    case Unit:
        return field(row, "Unit");
    case OrderRemark:
        return field(row, "OrderRemarks");
    default:
        return QVariant();
    }
}

QVariant FastFoodLineModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0
        || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    // Only the check-box column uses the switchable title; the others come from titles.
    return section == Selected ? m_selectionTitle : QString::fromUtf8(titles[section]);
}

void FastFoodLineModel::setSelectionTitle(const QString &title)
{
    m_selectionTitle = title;
    // Only the single check-box section is signalled, so views repaint just that header.
    emit headerDataChanged(Qt::Horizontal, Selected, Selected);
}
