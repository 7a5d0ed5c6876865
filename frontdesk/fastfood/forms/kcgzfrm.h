#pragma once

#include <QDialog>
#include <QPointer>

class Query;
class QLabel;
class QPushButton;
class QStandardItemModel;
class QTableView;
class TakeAwayScreen;

/**
 * "挂账操作": holds the fast-food sale in hand (its open xsmx lines get bs3 "挂账") and moves
 * the screen to the next bill, or recalls a held sale of any till onto the screen, through
 * HeldSales. The opener sets FqkcmxForKcgzfom, the captions of txtkcdh and txtrls and the screen
 * (setTakeAway) before each show. One instance (kcgzfom) lives for the whole program.
 */
class Tkcgzfom : public QDialog
{
    Q_OBJECT
public:
    explicit Tkcgzfom(QWidget *parent = nullptr);
    ~Tkcgzfom() override;

    QPointer<Query> FqkcmxForKcgzfom;
    QLabel *txtkcdh = nullptr; // "当前单号": the screen's bill number
    QLabel *txtrls = nullptr; // its daily serial
    QTableView *grdHeld = nullptr; // "已挂账销售单"
    QPushButton *bgz = nullptr; // "挂账"
    QPushButton *btg = nullptr; // "提取挂账"
    QPushButton *bfh = nullptr; // "返回"

    /** The screen that a hold or a recall moves to its new bill. */
    void setTakeAway(TakeAwayScreen *screen) { m_takeAway = screen; }

    void FormShow();
    void bgzClick();
    void btgClick();
    void bfhClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showHeldSales();

    QStandardItemModel *m_sales = nullptr;
    TakeAwayScreen *m_takeAway = nullptr;
};

/** The hold form, created with the other global forms. */
extern Tkcgzfom *kcgzfom;

/**
 * "挂账" of the settings menu while the fast-food screen is open: the hold form on the screen's
 * bill (settingsMenuForms().holdTakeAwayBill). Nothing without a fast-food screen.
 */
void ShowHoldForm(QWidget *takeAway);
