/*
 * Edits the whole-order remark in a single shared dialog. The constructor wraps a RequestPicker
 * and copies its widgets into the public fields. FormShow loads the request tiles from
 * LineFlavours::requests and starts the text from the OrderRemarks of the calling screen's current
 * line, and each picked tile is appended at most once. The confirm button writes the text through
 * BillRemark::write for the bill in FstrOddNumbers, reloads the calling screen and closes the
 * dialog. Callers set fboolIsTakeAway and a screen pointer before showing it;
 * ShowOrderRemarkForTakeAway does this for the fast-food screen.
 */
#include "zdbzfrm.h"

#include "requestpicker.h"
#include "wnAccountDetails.h"

#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/runrule.h>
#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/tables/billremark.h>
#include <frontdesk/tables/lineflavours.h>
#include <frontdesk/tables/takeawayscreen.h>

#include <platform/db/query.h>

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

Tzdbzfom *zdbzfom = nullptr;

Tzdbzfom::Tzdbzfom(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("zdbzfom"));
    setWindowTitle(QStringLiteral("整单备注"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    qzdbz = new Query(this);
    m_picker = new RequestPicker({"labzdbz", "grdzdbz", "edlsBz", "blsBz",
                                  QStringLiteral("添加临时备注"), QStringLiteral("确认")},
                                 this);
    labzdbz = m_picker->text;
    grdzdbz = m_picker->grid;
    edlsBz = m_picker->typed;
    blsBz = m_picker->add;
    suiButton17 = m_picker->suiButton17;
    suiButton18 = m_picker->suiButton18;
    suiButton20 = m_picker->suiButton20;
    suiButton13 = m_picker->suiButton13;
    bxz = m_picker->bxz;
    (new QVBoxLayout(this))->addWidget(m_picker);

    connect(m_picker, &RequestPicker::picked, this, &Tzdbzfom::bxzClick);
    connect(suiButton13, &QPushButton::clicked, this, &Tzdbzfom::suiButton13Click);
}

void Tzdbzfom::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void Tzdbzfom::FormShow()
{
    const PanelSelection requests = LineFlavours::requests();
    RunRule([&] {
        qzdbz->setSql(requests.sql, requests.values);
        qzdbz->open();
        m_picker->setRequests(*qzdbz);
    });
    // The starting text comes from the screen that matches fboolIsTakeAway. With no such screen,
    // an inactive query or no rows, the text starts empty.
    Query *lines = nullptr;
    if (fboolIsTakeAway && FfrmTakeAwayForzdbz)
        lines = FfrmTakeAwayForzdbz->qkcmx;
    else if (!fboolIsTakeAway && FfrmAccountDetailsForzdbz)
        lines = FfrmAccountDetailsForzdbz->qryXsmx;
    labzdbz->setText(lines && lines->isActive() && !lines->isEmpty()
                         ? lines->asString(QStringLiteral("OrderRemarks"))
                         : QString());
}

void Tzdbzfom::bxzClick(int index)
{
    QString text = labzdbz->text();
    // The label changes only when appendRequest returns true, so picking a request already in the
    // text changes nothing.
    if (LineFlavours::appendRequest(text, m_picker->requestAt(index)))
        labzdbz->setText(text);
}

void Tzdbzfom::suiButton13Click()
{
    // The bill number is trimmed before the write. The last argument is true for the bill screen
    // and false for the fast-food screen.
    const bool ran = RunRule([&] {
        const QString refusal = BillRemark::write(Database::main(), FstrOddNumbers.trimmed(),
                                                  labzdbz->text(), !fboolIsTakeAway);
        if (!refusal.isEmpty())
            ShowInfo(refusal);
    });
    if (!ran)
        return;
    // Reloads the lines of the screen that called, so they show the written remark.
    if (fboolIsTakeAway && FfrmTakeAwayForzdbz)
        FfrmTakeAwayForzdbz->refreshQryXsmxOnetimesTakeAway();
    else if (FfrmAccountDetailsForzdbz)
        FfrmAccountDetailsForzdbz->refreshQryXsmx();
    accept();
}

Tzdbzfom *RemarkDialog()
{
    // Creates the shared instance on first use and reuses it afterwards, so fields set by one
    // caller stay set until another caller changes them.
    if (!zdbzfom)
        zdbzfom = new Tzdbzfom;
    return zdbzfom;
}

void ShowOrderRemarkForTakeAway(TakeAwayScreen &screen)
{
    Tzdbzfom *dialog = RemarkDialog();
    dialog->fboolIsTakeAway = true;
    dialog->FstrOddNumbers = screen.txtkcdh ? screen.txtkcdh->text().trimmed() : QString();
    dialog->FfrmTakeAwayForzdbz = &screen;
    ShowModal(dialog);
    // Reset after the modal loop, so the next show takes the bill-screen path unless the flag is
    // set again.
    dialog->fboolIsTakeAway = false;
}
