#pragma once

#include "managerformlayout.h"
#include "wholetablecancel.h"

#include <frontdesk/foundation/lstvdata.h>

#include <QDialog>

class Tfrmmain;

/**
 * "整桌取消": a manager cancels the open bill of FLstvDataforZzqx (WholeTableCancel). A global
 * form (zzqxfom); the main window sets both fields and shows it.
 */
class Tzzqxfom : public QDialog
{
    Q_OBJECT
public:
    explicit Tzzqxfom(QWidget *parent = nullptr);

    Tfrmmain *FfrmmainForZzqx = nullptr;
    TLstvData *FLstvDataforZzqx = nullptr;

    QLabel *txtzz = nullptr;
    QLabel *txtdcsl = nullptr;
    QLabel *txthjje = nullptr;
    QLabel *labdh = nullptr;
    QLineEdit *edczybh = nullptr;
    QLineEdit *edczymm = nullptr;
    QPushButton *btzzqx = nullptr;
    QPushButton *btqx = nullptr;

    void FormShow();
    void btzzqxClick();
    void btqxClick();
    void FormClose();

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    ManagerFormWidgets m_widgets;
    BillSums m_shown;
};

/** The global instance, created at start-up. */
extern Tzzqxfom *zzqxfom;

/** The main window's entry: shows zzqxfom for the desk. */
void ShowWholeTableCancel(Tfrmmain &window, TLstvData *desk);
