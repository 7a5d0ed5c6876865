/*
 * Flavour dialog that builds up one line's flavour text from a picker of requests and writes it,
 * with its surcharge, to a line of either the bill screen or the fast-food screen. Each showing
 * reloads the request list into the picker through qkw, then empties the typed box and the
 * surcharge total. A pick appends a request to labkw and adds its surcharge; a clear empties both
 * and sets FboolClear. The confirm button takes the line key and bill from whichever screen
 * GstrOrderScreen names and passes everything to LineFlavours::apply. FlavourDialog hands out one
 * reused instance, so the caller's fields keep their last values until they are set again.
 */
#include "tjkwfrm.h"

#include "requestpicker.h"
#include "wnAccountDetails.h"

#include <frontdesk/foundation/ui/formwidgets.h>
#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/runrule.h>
#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/tables/lineflavours.h>
#include <frontdesk/tables/takeawayscreen.h>

#include <common/GlobalVal.h>
#include <platform/db/query.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Created by FlavourDialog on first use. Every caller gets this same dialog, so per-use fields
// such as FfrmTakeAwayForTjkw carry over between showings.
Ttjkwfom *tjkwfom = nullptr;

Ttjkwfom::Ttjkwfom(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("tjkwfom"));
    setWindowTitle(QStringLiteral("添加口味"));
    qkw = new Query(this);
    txtcm = namedLabel("txtcm", QString(), this);
    // The picker builds the labels, grid, typed box and buttons. The dialog only keeps pointers to
    // them under its own member names, so callers can set labkw and txtcm directly.
    m_picker = new RequestPicker({"labkw", "grdkw", "edlskw", "blskw",
                                  QStringLiteral("添加临时口味"), QStringLiteral("确定")},
                                 this);
    labkw = m_picker->text;
    grdkw = m_picker->grid;
    edlskw = m_picker->typed;
    blskw = m_picker->add;
    suiButton17 = m_picker->suiButton17;
    suiButton18 = m_picker->suiButton18;
    suiButton20 = m_picker->suiButton20;
    suiButton13 = m_picker->suiButton13;
    bxz = m_picker->bxz;
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(txtcm);
    // Stretch 1 gives the picker all the height the dish label does not need.
    layout->addWidget(m_picker, 1);

    connect(m_picker, &RequestPicker::picked, this, &Ttjkwfom::bxzClick);
    connect(m_picker, &RequestPicker::cleared, this, &Ttjkwfom::suiButton20Click);
    connect(suiButton13, &QPushButton::clicked, this, &Ttjkwfom::suiButton13Click);
}

void Ttjkwfom::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Reloading on every show matters because the instance is reused: the request list and the
    // surcharge start fresh each time.
    FormShow();
}

void Ttjkwfom::hideEvent(QHideEvent *event)
{
    // The request query is closed while hidden; FormShow opens it again on the next show.
    qkw->close();
    QDialog::hideEvent(event);
}

void Ttjkwfom::FormShow()
{
    const PanelSelection requests = LineFlavours::requests();
    // The picker is refilled from qkw only after open() has returned.
    RunRule([&] {
        qkw->setSql(requests.sql, requests.values);
        qkw->open();
        m_picker->setRequests(*qkw);
    });
    edlskw->clear();
    // The surcharge restarts at zero, so it counts only what is picked during this showing.
    GdouFlavorAddPrice = Money();
}

void Ttjkwfom::bxzClick(int index)
{
    // A pick after a clear cancels the clear flag. Only a clear with no later pick reaches apply()
    // with FboolClear set.
    FboolClear = false;
    QString text = labkw->text();
    // appendRequest edits a copy of the label text. When it returns false, neither the label nor
    // the surcharge changes.
    if (!LineFlavours::appendRequest(text, m_picker->requestAt(index)))
        return;
    labkw->setText(text);
    GdouFlavorAddPrice += m_picker->surchargeAt(index);
}

void Ttjkwfom::suiButton20Click()
{
    GdouFlavorAddPrice = Money();
    labkw->clear();
    FboolClear = true;
}

void Ttjkwfom::suiButton13Click()
{
    // "kc" selects the fast-food screen; any other value uses the bill screen.
    const bool fastFood = GstrOrderScreen == QStringLiteral("kc");
    qint64 zj = 0;
    QString bill;
    if (fastFood && FfrmTakeAwayForTjkw) {
        Query *line = FfrmTakeAwayForTjkw->qkcmx;
        // Only an open, non-empty query has a current row to read zj from.
        if (line && line->isActive() && !line->isEmpty())
            zj = line->value(QStringLiteral("zj")).toLongLong();
        if (FfrmTakeAwayForTjkw->txtkcdh)
            bill = FfrmTakeAwayForTjkw->txtkcdh->text().trimmed();
    } else if (!fastFood && FfrmAccountDetailsForTjkw) {
        zj = FfrmAccountDetailsForTjkw->currentLineKey();
        bill = FfrmAccountDetailsForTjkw->bill();
    }
    // A zj of 0 means no line was found on the chosen screen. The dialog then stays open and
    // nothing is written.
    if (!zj)
        return;
    // After a refusal the lambda returns false and reject() has already run. The false makes ran
    // false, so accept() below is skipped.
    const bool ran = RunRule([&] {
        const QString refusal = LineFlavours::apply(Database::main(), bill, zj, labkw->text(),
                                                    GdouFlavorAddPrice, FboolClear, !fastFood);
        if (!refusal.isEmpty()) {
            ShowInfo(refusal);
            reject();
            return false;
        }
        return true;
    });
    if (!ran)
        return;
    accept();
}

Ttjkwfom *FlavourDialog()
{
    if (!tjkwfom)
        tjkwfom = new Ttjkwfom;
    return tjkwfom;
}

void ShowFlavoursForTakeAway(TakeAwayScreen &screen)
{
    Query *line = screen.qkcmx;
    // Without an open, non-empty line query there is no current line, and the dialog is not shown.
    if (!line || !line->isActive() || line->isEmpty())
        return;
    Ttjkwfom *dialog = FlavourDialog();
    // suiButton13Click reads GstrOrderScreen to choose the screen, so it must be "kc" before the
    // dialog is confirmed.
    GstrOrderScreen = QStringLiteral("kc");
    dialog->txtcm->setText(line->asString(QStringLiteral("ProductName")));
    dialog->labkw->setText(line->asString(QStringLiteral("Flavor")));
    dialog->FfrmTakeAwayForTjkw = &screen;
    // The key is taken before the modal loop. After the refresh below, locate() can then put qkcmx
    // back on the same line.
    const qint64 zj = line->value(QStringLiteral("zj")).toLongLong();
    ShowModal(dialog);
    screen.refreshQryXsmxOnetimesTakeAway();
    screen.RefreshMoneyAndpaidInNewTakeAway();
    if (screen.qkcmx)
        screen.qkcmx->locate(QStringLiteral("zj"), zj);
}
