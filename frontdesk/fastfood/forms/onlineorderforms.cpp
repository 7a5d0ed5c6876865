/*
 * Creates the global order-list and order-reminder forms and fills the main window's hooks for
 * opening them. The closures look up frmTakeAway each time they run, so they follow whether the
 * fast-food screen is showing. The hooks use the forms, so CreateOnlineOrderForms must run before
 * any hook fires. FreeOnlineOrderForms deletes both forms and nulls the pointers.
 */
#include "onlineorderforms.h"

#include "WnTakeAway.h"
#include "ddtxfrm.h"
#include "wlddfrm.h"

#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/main/forms/mainfrm.h>
#include <frontdesk/main/mainforms.h>
#include <platform/db/query.h>

#include <QPointer>
#include <QPushButton>
#include <QTabWidget>

Twlddfom *wlddfom = nullptr;
Tddtxfom *ddtxfom = nullptr;

void CreateOnlineOrderForms()
{
    wlddfom = new Twlddfom;
    ddtxfom = new Tddtxfom;
    // Busy only while the screen is visible and its qkcmx query is open with at least one row.
    wlddfom->takeAwayBusy = [] {
        return frmTakeAway && frmTakeAway->isVisible() && frmTakeAway->qkcmx
            && frmTakeAway->qkcmx->isActive() && frmTakeAway->qkcmx->recordCount() > 0;
    };
    mainWindowForms().onlineOrders = [](Tfrmmain &main) {
        wlddfom->PageControl1->setCurrentIndex(0);
        // The refresh callback holds main by reference, so it is valid only while that main window
        // lives.
        wlddfom->FfrmmainForWldd = [&main] { main.btnRefresh->click(); };
        ShowModal(wlddfom);
    };
    // Over the fast-food screen the reminder opens the list itself (the reminder stamped).
    ddtxfom->fastFoodOrders = [] {
        if (!frmTakeAway || !frmTakeAway->isVisible())
            return false;
        wlddfom->PageControl1->setCurrentIndex(0);
        ShowModal(wlddfom);
        return true;
    };
    mainWindowForms().showReminder = [](Tfrmmain &main) {
        ddtxfom->FfrmmainForDDtc = [&main] { main.bwldd->click(); };
        // Through the QPointer, a deleted main window yields an empty rect, which sends the
        // reminder to the primary screen.
        ddtxfom->freeSpot = [window = QPointer<Tfrmmain>(&main)] {
            if (frmTakeAway && frmTakeAway->isVisible())
                return Tddtxfom::Room {frmTakeAway, frmTakeAway->noticeSpot()};
            return Tddtxfom::Room {nullptr, window ? window->noticeSpot() : QRect()};
        };
        ddtxfom->placeAtLowerLeft();
        ddtxfom->show();
    };
}

void placeReminder()
{
    // Not isVisible(): a child window hides with the screen that closes, to come back over it.
    if (ddtxfom && !ddtxfom->isHidden())
        ddtxfom->placeAtLowerLeft();
}

void FreeOnlineOrderForms()
{
    delete ddtxfom;
    ddtxfom = nullptr;
    delete wlddfom;
    wlddfom = nullptr;
}
