#pragma once

#include "managerformlayout.h"
#include "reversecheckout.h"

#include <frontdesk/foundation/cloud/transferInfoService.h>
#include <frontdesk/foundation/lstvdata.h>

#include <QDialog>

class Tfrmmain;

/**
 * "整桌反结账": a manager reopens the last settled bill of FLstvDataforZzfjz (ReverseCheckout).
 * A global form (zzfjzfom); the main window tests the cloud, sets both fields and shows it.
 */
class Tzzfjzfom : public QDialog
{
    Q_OBJECT
public:
    explicit Tzzfjzfom(QWidget *parent = nullptr);

    Tfrmmain *FfrmmainForZzfjz = nullptr;
    TLstvData *FLstvDataforZzfjz = nullptr;

    QLabel *txtzz = nullptr;
    QLabel *txtdcsl = nullptr;
    QLabel *txthjje = nullptr;
    QLabel *labdh = nullptr;
    QLineEdit *edczybh = nullptr;
    QLineEdit *edczymm = nullptr;
    QPushButton *btfjz = nullptr;
    QPushButton *btqx = nullptr;
    TTransferInfoService HTTPRIO1;

    void FormShow();
    void btfjzClick();
    void btqxClick();
    void FormClose();

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    /** The reversal after the checks; false when it stopped. */
    bool reverse(const ManagerAccount &manager);

    ManagerFormWidgets m_widgets;
    ReversalBill m_bill;
};

/** The global instance, created at start-up. */
extern Tzzfjzfom *zzfjzfom;

/** The main window's entry: shows zzfjzfom for the desk. */
void ShowReverseCheckout(Tfrmmain &window, TLstvData *desk);
