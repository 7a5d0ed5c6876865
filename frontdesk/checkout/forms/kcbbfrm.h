#pragma once

#include <frontdesk/printing/salesreports.h>

#include <QDialog>

class NumberKeypad;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;

/**
 * "销售报表": the four reports of the settled sales of a period for the logged-in cashier
 * (needs the report right GintSkyReport). The form only asks; the print service (cfdyfom)
 * reads and prints. "财务报表" and "桌帐分类报表" refuse an end before the start; every button
 * refuses a time that is no time ("时间范围有误！").
 */
class Tkcbbfom : public QDialog
{
    Q_OBJECT
public:
    explicit Tkcbbfom(QWidget *parent = nullptr);

    QDateEdit *dtpks = nullptr; // start date
    QDateEdit *dtpjs = nullptr; // end date
    QLineEdit *edkssj = nullptr; // start time "hh:mm"
    QLineEdit *edjssj = nullptr; // end time
    QComboBox *cbdl = nullptr; // "全部分类" or one dish category
    QComboBox *cbzzfl = nullptr; // "全部桌帐" or one desk class
    NumberKeypad *keypad = nullptr;
    QPushButton *bcwbb = nullptr; // "财务报表"
    QPushButton *bdpbb = nullptr; // "单品报表"
    QPushButton *bflbb = nullptr; // "分类报表"
    QPushButton *bzzflbb = nullptr; // "桌帐分类报表"
    QPushButton *bfh = nullptr; // "返回"

    void FormShow();
    void bcwbbClick();
    void bdpbbClick();
    void bflbbClick();
    void bzzflbbClick();

    /** The request the inputs make. */
    SalesReportRequest request() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void runReport(const QString &button, bool checksPeriod);
};

/** The instance of the fast-food screen, created at start-up. */
extern Tkcbbfom *kcbbfom;
/** Shows a Tkcbbfom made for this use (the main window's "报  表"). */
void ShowSalesReport();
/** Shows kcbbfom, creating it when it is not there yet (the fast-food screen's "报表"). */
void ShowSalesReportOfTakeAway();
