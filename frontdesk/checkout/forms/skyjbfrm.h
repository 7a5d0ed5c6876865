#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

/**
 * "收款员交班": the shift of the logged-in cashier on this till, from its start (skyjb) to the
 * moment the form opened. "打印交班报表" prints (or previews) the shift's finance report;
 * "交班确认" closes the shift once a report was printed, previewed or found no sales, and sets
 * GboolShiftHandedOver; "取消交班" writes nothing. Created for each use.
 */
class Tskyjbfom : public QDialog
{
    Q_OBJECT
public:
    explicit Tskyjbfom(QWidget *parent = nullptr);

    QLabel *labskybh = nullptr;
    QLabel *labskyxm = nullptr;
    QLabel *labkssj = nullptr;
    QLabel *labjssj = nullptr;
    QLabel *labbb = nullptr; // prints so far, two digits; hidden
    QCheckBox *ckyl = nullptr; // "打印交班报表前预览"
    QPushButton *bqd = nullptr; // "打印交班报表"
    QPushButton *suiButton1 = nullptr; // "交班确认"
    QPushButton *suiButton2 = nullptr; // "取消交班"

    void FormShow();
    void bqdClick();
    void suiButton1Click();
    void suiButton2Click();

protected:
    void showEvent(QShowEvent *event) override;
};

/** Shows a Tskyjbfom made for this use (the main window's and the fast-food screen's "交班"). */
void ShowShiftHandover();
