#pragma once

#include <frontdesk/tables/linepricing.h>

#include <QDialog>

class NumberKeypad;
class QLabel;
class QLineEdit;
class QPushButton;
class TfrmAccountDetails;

/**
 * "单品操作": a new price, a discount rate, an amount taken off or a gift of the bill screen's
 * current line (FAccountDetails, LinePricing). The menu item sets the mode (setMode) after its
 * checks, empties ed and calls ShowModal. A refusal or a "取消" in the question keeps the
 * dialog open; a change closes it.
 */
class Tdpzkyhfom : public QDialog
{
    Q_OBJECT
public:
    explicit Tdpzkyhfom(QWidget *parent = nullptr);

    TfrmAccountDetails *FAccountDetails = nullptr;

    QLabel *tb = nullptr; // the mode
    QLabel *tq = nullptr; // the prompt
    QLabel *labbf = nullptr; // "%", for the discount only
    QLineEdit *ed = nullptr;
    NumberKeypad *panlsz = nullptr;
    QPushButton *bqd = nullptr;
    QPushButton *bqx = nullptr;

    /** The captions of the mode. */
    void setMode(LinePriceMode mode);
    LinePriceMode mode() const { return m_mode; }

    void FormShow();
    void bqdClick();
    void bqxClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    LinePriceMode m_mode = LinePriceMode::Price;
};

/** The one instance, created at start-up. */
extern Tdpzkyhfom *dpzkyhfom;
/** dpzkyhfom, created when it is not there yet. */
Tdpzkyhfom *LinePriceDialog();
