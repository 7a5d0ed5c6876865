#pragma once

#include <frontdesk/tables/salelines.h>

#include <platform/money/money.h>

#include <QAbstractTableModel>
#include <QTableView>
#include <QVector>

class Query;

/** Texts of the bill grids. */
namespace SaleLineGridText {
extern const QString tickAll; // "全选"  title of the tick column; touched, ticks every line
extern const QString untickAll; // "反选"  the title once every line was ticked
extern const QString flavourHint; // "点击添加口味"  in the flavour column of a line without one
} // namespace SaleLineGridText

/** What a column of a bill grid shows of its line (xsmx). */
enum class SaleLineColumn {
    Selected, // IsSelected as a check box
    RunningNumber, // the line's place in the grid, from 1
    Name, // ProductName
    OrderState, // IsOrder: "下单" or "未下单"
    Flag, // Flag
    Quantity, // Number
    Price,
    PaidIn,
    Flavour, // Flavor, or the hint
    Amount, // Money
    Unit,
    ServiceMark,
    OrderRemark, // OrderRemarks
};

/**
 * The lines of one bill as a grid shows them, read from the screen's line query. A refresh
 * tells the view only what changed: a line added at the end is inserted, a line whose values
 * changed is repainted, and only a bill whose lines went or moved is shown afresh. The key of
 * a row (xsmx.zj) is the first column's Qt::UserRole.
 */
class SaleLineModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    SaleLineModel(const QVector<SaleLineColumn> &columns, QObject *parent = nullptr);

    /** Takes the query's rows; an inactive query shows none. */
    void refresh(const Query &lines);
    /**
     * Takes the query's rows of these lines only (after Query::refreshKeys), and returns what
     * they add to the bill's sums now less what they added as shown before.
     */
    BillTotals refreshKeys(const Query &lines, const QVector<qint64> &keys);
    void clear();

    SaleLineColumn kind(int column) const { return m_columns.at(column); }
    /** Where the grid shows that column; -1 when it does not. */
    int columnOf(SaleLineColumn kind) const { return m_columns.indexOf(kind); }
    /** The key of the row's line; 0 outside the rows. */
    qint64 key(int row) const;
    /** The row of the line with that key; -1 when not shown. */
    int rowOf(qint64 zj) const;

    /** The tick column's title: "全选" or "反选". */
    void setSelectionTitle(const QString &title);
    QString selectionTitle() const { return m_selectionTitle; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    struct Line
    {
        qint64 zj = 0;
        bool selected = false;
        QString name;
        bool sent = false;
        QString flag;
        double number = 0;
        double returned = 0; // bf1
        Money price;
        Money paidIn;
        QString flavour;
        Money amount;
        QString unit;
        QString serviceMark;
        QString orderRemark;

        bool operator==(const Line &o) const;
    };
    struct Columns;
    static Line lineAt(const Query &lines, const Columns &columns, int row);
    QVariant display(const Line &line, int row, SaleLineColumn kind) const;

    QVector<SaleLineColumn> m_columns;
    QVector<Line> m_rows;
    QString m_selectionTitle;
};

/**
 * The read-only grid of a bill's lines that the bill screen and the fast-food screen share:
 * whole rows picked one at a time, rows of 25 pixels, each kind of column its width.
 */
class SaleLineGrid : public QTableView
{
    Q_OBJECT
public:
    explicit SaleLineGrid(const QVector<SaleLineColumn> &columns, QWidget *parent = nullptr);

    SaleLineModel *lines() const { return m_lines; }
    /** The key of the picked line, 0 when none. */
    qint64 currentKey() const;
    /** Picks the line with that key; false when it is not shown. */
    bool selectKey(qint64 zj);
    /** What a column needs to show its header whole. */
    int headerWidth(int column) const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitColumns();

    SaleLineModel *m_lines;
    QVector<int> m_wanted; // each column's width where the grid has room
};
