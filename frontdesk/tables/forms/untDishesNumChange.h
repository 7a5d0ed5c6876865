#pragma once

#include <QDialog>
#include <QPoint>
#include <QPointer>

class Query;
class QPushButton;
class TakeAwayScreen;
class TfrmAccountDetails;

/**
 * The quantity step dialog of the bill screen's and the fast-food screen's line grids: one more
 * or one less per press (LineServices::plusOne, minusOne), a set header scaling its set; a sent
 * line of the bill screen goes to the return dialog. Created for one use: the caller sets
 * FfrmAccForNumChange or FfrmTakeAwayForNumChange with FboolIsTakeAway, FqryForNuMChange
 * standing on the line, the title (the dish), FstrOddNumbersforNumChange and FpointCursor.
 */
class TfrmDishesNumChange : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmDishesNumChange(QWidget *parent = nullptr);

    TfrmAccountDetails *FfrmAccForNumChange = nullptr;
    TakeAwayScreen *FfrmTakeAwayForNumChange = nullptr;
    QPointer<Query> FqryForNuMChange;
    QString FstrOddNumbersforNumChange;
    QPoint FpointCursor;
    bool FboolIsTakeAway = false;
    bool FboolRetreatFoodForfrmDNumChange = false;

    QPushButton *sljia = nullptr;
    QPushButton *sljian = nullptr;
    QPushButton *suiButton1 = nullptr;

    void FormShow();
    void sljiaClick();
    void sljianClick();
    void suiButton1Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    qint64 lineKey() const;
    /** The caller's lines and totals anew, the query on the line again. */
    void refreshCaller(qint64 zj);
};

/** The dialog for the fast-food screen's current line (qkcmx) at the point. */
void ShowDishesNumChangeForTakeAway(TakeAwayScreen &screen, const QString &dish, const QPoint &at);
