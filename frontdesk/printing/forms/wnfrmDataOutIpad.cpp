/*
 * Runs the ordering-device download dialog: one button writes the device menu files, reports
 * success and closes; one starts the tablet generator; one closes. Every way of ending the dialog,
 * whether a close event or done() from escape or accept, stops the generator again. One global
 * instance is created on first use, shown modally, and freed by resetting the pointer, so a show
 * after a free builds a new form.
 */
#include "wnfrmDataOutIpad.h"

#include <frontdesk/printing/tabletgenerator.h>

#include <frontdesk/foundation/ui/formwidgets.h>
#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/orderingdevicerequest.h>
#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/foundation/untDataBase.h>

#include <common/untPublicConst.h>

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>

#include <utility>

TfrmDataOutIpad *frmDataOutIpad = nullptr;

TfrmDataOutIpad::TfrmDataOutIpad(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmDataOutIpad"));
    setWindowTitle(QStringLiteral("点菜机菜单下载"));
    auto *layout = new QHBoxLayout(this);
    bsc = touchButton("bsc", QStringLiteral("点菜宝菜单下载"));
    suiButton1 = touchButton("suiButton1", QStringLiteral("平板电脑资料生成"));
    bfh = touchButton("bfh", QStringLiteral("返回"));
    for (QPushButton *b : {bsc, suiButton1, bfh}) {
        b->setMinimumSize(180, 72);
        layout->addWidget(b);
    }
    connect(bsc, &QPushButton::clicked, this, &TfrmDataOutIpad::bscClick);
    connect(suiButton1, &QPushButton::clicked, this, &TfrmDataOutIpad::suiButton1Click);
    connect(bfh, &QPushButton::clicked, this, &TfrmDataOutIpad::bfhClick);
}

void TfrmDataOutIpad::bscClick()
{
    // When writing fails the dialog stays open and no success message is shown.
    if (!WriteOrderingDeviceFiles(OrderingDeviceFiles::Variant::DeviceMenu))
        return;
    ShowMessageBox(QStringLiteral("生成资料完成，请将点菜宝开机！"), GstrMsgCaption);
    // The device program is a foreign window this desktop does not let us raise.
    WriteDebugLog(QStringLiteral("ordering-device files written; the device program is not "
                                 "brought to the front"));
    // close() runs closeEvent(), which stops the tablet generator.
    close();
}

void TfrmDataOutIpad::suiButton1Click()
{
    // The generator keeps running until the dialog is closed or done.
    TabletGenerator::start();
}

void TfrmDataOutIpad::bfhClick()
{
    close();
}

void TfrmDataOutIpad::closeEvent(QCloseEvent *event)
{
    TabletGenerator::stop();
    QDialog::closeEvent(event);
}

void TfrmDataOutIpad::done(int result)
{
    // Escape and accept end here without a close event.
    TabletGenerator::stop();
    QDialog::done(result);
}

void CreateOrderingDeviceData()
{
    // Repeated calls reuse the one form.
    if (!frmDataOutIpad)
        frmDataOutIpad = new TfrmDataOutIpad;
}

void FreeOrderingDeviceData()
{
    // The pointer is nulled as the form is deleted, so the next Create builds a fresh one instead
    // of reusing a dangling pointer.
    delete std::exchange(frmDataOutIpad, nullptr);
}

void ShowOrderingDeviceData()
{
    CreateOrderingDeviceData();
    ShowModal(frmDataOutIpad);
}
