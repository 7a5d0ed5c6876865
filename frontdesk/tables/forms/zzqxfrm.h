#pragma once

#include "managercheckform.h"

#include <frontdesk/foundation/lstvdata.h>
#include <frontdesk/tables/wholetablecancel.h>

class Tfrmmain;

/**
 * "整桌取消": a manager cancels the open bill of FLstvDataforZzqx (WholeTableCancel), the desk
 * claimed for this till while the form shows. A global form (zzqxfom); the main window sets
 * both fields and shows it.
 */
class Tzzqxfom : public ManagerCheckForm
{
    Q_OBJECT
public:
    explicit Tzzqxfom(QWidget *parent = nullptr);

    Tfrmmain *FfrmmainForZzqx = nullptr;
    TLstvData *FLstvDataforZzqx = nullptr;

    QPushButton *btzzqx = nullptr;

    void FormShow() override;
    void btzzqxClick();
    void FormClose() override;

private:
    BillSums m_shown;
};

/** The global instance, created at start-up. */
extern Tzzqxfom *zzqxfom;

/** The main window's entry: shows zzqxfom for the desk. */
void ShowWholeTableCancel(Tfrmmain &window, TLstvData *desk);
