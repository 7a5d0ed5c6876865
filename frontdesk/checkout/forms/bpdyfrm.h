#pragma once

#include <QDialog>

class NumberKeypad;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;

/**
 * "补票打印": prints the fast-food checkout slip of a bill once more. Lists the settled
 * fast-food sales of the last 30 days, finds lines by desk ("桌号查找") or dish number
 * ("菜号查找"); "确定" queues the slip of the bill in eddh through the print service (bkcjzd)
 * when the bill has any sale line, else says "无此销售单号！".
 */
class Tbpdyfom : public QDialog
{
    Q_OBJECT
public:
    explicit Tbpdyfom(QWidget *parent = nullptr);

    QLineEdit *eddh = nullptr; // bill number
    QLineEdit *Edzh = nullptr; // desk or dish number searched
    QTableView *grid = nullptr;
    QStandardItemModel *lines = nullptr;
    NumberKeypad *keypad = nullptr;
    QPushButton *bzhcz = nullptr; // "桌号查找"
    QPushButton *bchcz = nullptr; // "菜号查找"
    QPushButton *bdy = nullptr; // "确定"
    QPushButton *bfh = nullptr; // "返回"

    void FormShow();
    void bzhczClick();
    void bchczClick();
    void bdyClick();
    /** Moving in the grid: the row's desk and bill into the boxes. */
    void rowChanged(int row);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void list(const QString &sql, const QVariantList &values);
};

/** The one instance, created at start-up. */
extern Tbpdyfom *bpdyfom;
/** Shows bpdyfom, creating it when it is not there yet. */
void ShowSlipReprint();
