#pragma once

#include <QDialog>

class Query;
class QPushButton;
class QStandardItemModel;
class QTableView;
class TakeAwayScreen;
class TfrmAccountDetails;

/**
 * "套餐内容更换": the alternatives (tcnr) of a set content line's choice group, one of which
 * takes the line's place (SetMealSwap::swap). The caller sets GstrSetMealSwapCaller ("dc" with
 * FfrmAccountDetailsForTcgh and its current line, "kc" with FfrmTakeAwayForTcgh and the line
 * qkcmx stands on), GstrSwapPackageNo, GstrSwapFoodGroupNo and GdouSwapSetNumber.
 */
class Ttcghfom : public QDialog
{
    Q_OBJECT
public:
    explicit Ttcghfom(QWidget *parent = nullptr);

    TfrmAccountDetails *FfrmAccountDetailsForTcgh = nullptr;
    TakeAwayScreen *FfrmTakeAwayForTcgh = nullptr;

    QTableView *grdtcnrh = nullptr;
    QPushButton *bjz = nullptr;
    QPushButton *bqx = nullptr;
    Query *q = nullptr;

    void FormShow();
    void bjzClick();
    void bqxClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QStandardItemModel *m_alternatives = nullptr;
};

/** The one instance, created at start-up. */
extern Ttcghfom *tcghfom;
/** tcghfom, created when it is not there yet. */
Ttcghfom *SetSwapDialog();
/**
 * "套餐更换" of the fast-food screen for the content line qkcmx stands on: nothing for a line
 * outside a set; the screen's lines are reloaded afterwards.
 */
void ShowSetMealSwapForTakeAway(TakeAwayScreen &screen);
/**
 * Splits the content line's set mark into GstrSwapPackageNo and GstrSwapFoodGroupNo and reads
 * the sets ordered into GdouSwapSetNumber; false when bs1 belongs to no content line.
 */
bool PrepareSetMealSwap(const QString &bill, const QString &bs1);
