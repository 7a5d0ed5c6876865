#pragma once

#include "managercheckform.h"

#include <frontdesk/foundation/cloud/transferInfoService.h>
#include <frontdesk/foundation/lstvdata.h>
#include <frontdesk/tables/reversecheckout.h>

class Tfrmmain;

/**
 * "整桌反结账": a manager reopens the last settled bill of FLstvDataforZzfjz (ReverseCheckout).
 * The desk is claimed for this till while the form shows. A global form (zzfjzfom); the main
 * window tests the cloud, sets both fields and shows it.
 */
class Tzzfjzfom : public ManagerCheckForm
{
    Q_OBJECT
public:
    explicit Tzzfjzfom(QWidget *parent = nullptr);

    Tfrmmain *FfrmmainForZzfjz = nullptr;
    TLstvData *FLstvDataforZzfjz = nullptr;

    QPushButton *btfjz = nullptr;
    TTransferInfoService HTTPRIO1;

    void FormShow() override;
    void btfjzClick();
    void FormClose() override;

private:
    /** The reversal after the checks; false when it stopped. */
    bool reverse(const ManagerAccount &manager);

    ReversalBill m_bill;
};

/** The global instance, created at start-up. */
extern Tzzfjzfom *zzfjzfom;

/** The main window's entry: shows zzfjzfom for the desk. */
void ShowReverseCheckout(Tfrmmain &window, TLstvData *desk);
