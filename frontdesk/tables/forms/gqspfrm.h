#pragma once

#include <QDialog>

class Query;
class QLabel;
class QPushButton;
class QStandardItemModel;
class QTableView;

/**
 * "估清菜品设置": today's sold-out dishes (gqsp). Opening it drops the rows of earlier days;
 * "选择菜品" adds a dish through the dish picker (spxzfom), "删除" takes the current one off the
 * list after a yes/no question. Created once at start-up (gqspfom), opened from the settings
 * menu.
 */
class Tgqspfom : public QDialog
{
    Q_OBJECT
public:
    explicit Tgqspfom(QWidget *parent = nullptr);

    QTableView *DBGridEh2 = nullptr;
    QPushButton *bxz = nullptr;
    QPushButton *bsc = nullptr;
    QPushButton *bfh = nullptr;
    Query *qgqsp = nullptr;

    void FormShow();
    void FormClose();
    void bxzClick();
    void bscClick();
    void bfhClick();

    /** "记录数" and today's row count, as the grid's footer shows it. */
    QString footerText() const;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void openList();

    QStandardItemModel *m_model = nullptr;
    QLabel *m_footer = nullptr;
};

extern Tgqspfom *gqspfom;

/** Creates gqspfom and the dish picker spxzfom if they do not exist yet. */
void CreateSoldOutForms();
/** Deletes both (program end). */
void FreeSoldOutForms();
/** Shows gqspfom modally (the settings menu's "菜品估清"). */
void ShowSoldOutDishes();
