#pragma once

#include <QDialog>

class Query;
class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;
class QTreeWidget;

/**
 * "菜品选择": picks a dish by class tree or by search. With the caller tag
 * GstrDishPickerCaller "gqsp" its "选择" adds the dish to today's sold-out list (gqsp) and
 * closes; FboolDishAdded then tells the list form to reload.
 */
class Tspxzfom : public QDialog
{
    Q_OBJECT
public:
    explicit Tspxzfom(QWidget *parent = nullptr);

    QTreeWidget *Tv1 = nullptr;
    QTableView *DBGridEh2 = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *edtcx = nullptr;
    QPushButton *bcx = nullptr;
    QPushButton *bxz = nullptr;
    QPushButton *bfh = nullptr;
    QLineEdit *Edsl = nullptr;
    QLineEdit *Edjg = nullptr;
    Query *qsp = nullptr;
    bool FboolDishAdded = false;

    void FormShow();
    void Tv1Click();
    void bcxClick();
    void bxzClick();
    void bgbClick();
    void DataSource1DataChange();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void openDishes(const QString &sql, const QVariantList &values);

    QStandardItemModel *m_model = nullptr;
    QLabel *m_count = nullptr;
};

/** The picker of the program (created with gqspfom, CreateSoldOutForms()). */
extern Tspxzfom *spxzfom;
