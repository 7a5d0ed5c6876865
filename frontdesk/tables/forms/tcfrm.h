#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TfrmAccountDetails;

/**
 * "退菜窗口": the return of a sent line of the bill screen with a reason from tcly
 * (LineReturns::returnLine), or, in the reason-only mode of "删除", only the reason. The
 * caller positions its qryXsmx on the line, sets FfrmAccountDetailsforTC, FstrOddNumbersforTc,
 * txtcm (the dish) and edsl (the quantity to return), or fboolIsDeleteForAccountDetails for the
 * reason only, and calls ShowModal: Accepted after "确  定", with the reason in FstrRetreat.
 */
class Ttcfom : public QDialog
{
    Q_OBJECT
public:
    explicit Ttcfom(QWidget *parent = nullptr);

    TfrmAccountDetails *FfrmAccountDetailsforTC = nullptr;
    QString FstrOddNumbersforTc;
    bool fboolIsDeleteForAccountDetails = false;
    QString FstrRetreat;

    QComboBox *Combtcly = nullptr;
    QLabel *txtcm = nullptr; // hidden: the dish
    QLineEdit *edsl = nullptr; // hidden: "退菜数量"
    QPushButton *bqd = nullptr;
    QPushButton *bqx = nullptr;

    void FormShow();
    void bqdClick();
    void bqxClick();

    /** Every close ends the mode: the next showing is a return unless told otherwise. */
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};

/** The one instance, created at start-up. */
extern Ttcfom *tcfom;
/** tcfom, created when it is not there yet. */
Ttcfom *ReturnDialog();
