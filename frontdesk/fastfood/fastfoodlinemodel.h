#pragma once

#include <QAbstractTableModel>
#include <QPointer>

class Query;

/**
 * The bill grid of the fast-food screen over its line query (qkcmx, xsmx rows): "全选" check
 * boxes, the running number, name, state, quantity, price, to collect, flavour (or the hint
 * "点击添加口味"), amount, unit and whole-order remark. Read-only: every change goes through
 * the screen's commands, which call reload() after reopening the query.
 */
class FastFoodLineModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column {
        Selected,
        RunningNumber,
        Name,
        State,
        Quantity,
        Price,
        PaidIn,
        Flavour,
        Amount,
        Unit,
        OrderRemark,
        ColumnCount
    };

    explicit FastFoodLineModel(Query *lines, QObject *parent = nullptr);

    /** The grid follows the query after it was reopened. */
    void reload();
    /** The column widths in pixels, by column. */
    static int columnWidth(int column);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    /** The header of "全选" reads "全选" or "反选". */
    void setSelectionTitle(const QString &title);
    QString selectionTitle() const { return m_selectionTitle; }

private:
    QVariant field(int row, const char *name) const;

    QPointer<Query> m_lines;
    QString m_selectionTitle;
};
