#pragma once

#include <QDialog>

class NumberKeypad;
class QLabel;
class QLineEdit;
class QPushButton;
class TakeAwayScreen;

/**
 * "改变数量": a new quantity typed for the fast-food screen's current line (qkcmx,
 * LineServices::setQuantity), after which the screen shows the bill anew (its lines, totals
 * and second screen). The caller sets txtcm (the dish), txtysl (the old quantity), an empty
 * edsl and FfrmTakeAwayForKcgbsl.
 */
class Tkcgbslfom : public QDialog
{
    Q_OBJECT
public:
    explicit Tkcgbslfom(QWidget *parent = nullptr);

    TakeAwayScreen *FfrmTakeAwayForKcgbsl = nullptr;

    QLabel *txtcm = nullptr;
    QLabel *txtysl = nullptr;
    QLineEdit *edsl = nullptr;
    NumberKeypad *panlsz = nullptr;
    QPushButton *bqd = nullptr;
    QPushButton *bqx = nullptr;

    void FormShow();
    void bqdClick();
    void bqxClick();

protected:
    void showEvent(QShowEvent *event) override;
};

/** The one instance, created at start-up. */
extern Tkcgbslfom *kcgbslfom;

/** "修改数量" of the fast-food screen for its current line; creates kcgbslfom when missing. */
void ShowQuantityForTakeAway(TakeAwayScreen &screen);
