/*
 * Builds the online-order delivery dialog: eleven labels that the caller fills with the order, a
 * read-only deliverer field with a hidden job-number label, and three buttons. The deliverer
 * picker is shared between forms, so bscrClick tells it which fields to fill through
 * GstrDeliveryPickerCaller. bqdClick asks for confirmation and runs OnlineOrderDelivery::deliver
 * inside RunRule. After a successful delivery it prints kitchen tickets, moves a visible fast-food
 * screen to the next bill, requests delivery slips and closes with accept.
 */
#include "wlddscfrm.h"

#include "WnTakeAway.h"
#include "scqrfrm.h"
#include "scrxzfrm.h"

#include <common/GlobalVal.h>
#include <common/untPublicConst.h>
#include <frontdesk/fastfood/onlineorderdelivery.h>
#include <frontdesk/foundation/ui/formwidgets.h>
#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/runrule.h>

#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Tells the deliverer picker whose fields take its choice.
const QString pickerTag = QStringLiteral("wlddscfom");
} // namespace

Twlddscfom::Twlddscfom(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("wlddscfom"));
    setWindowTitle(QStringLiteral("网络订单送餐"));
    auto *info = new QFormLayout;
    // Each row holds a label pointer, its object name and its caption, so one loop can create,
    // name and add every row; rows appear in the order listed.
    const struct
    {
        QLabel **label;
        const char *name;
        const char *caption;
    } rows[] = {{&txtdh, "txtdh", "网络订单号"},   {&txtss, "txtss", "总金额"},
                {&txtkh, "txtkh", "订餐客户"},     {&txtdhhm, "txtdhhm", "联系电话"},
                {&txtdcsj, "txtdcsj", "点餐时间"}, {&txtscsj, "txtscsj", "要求送餐时间"},
                {&txtdz, "txtdz", "地址"},         {&txtyzm, "txtyzm", "验证码"},
                {&txtscf, "txtscf", "送餐费"},     {&txtfp, "txtfp", "发票抬头"},
                {&txtscyq, "txtscyq", "送餐要求"}};
    for (const auto &r : rows) {
        *r.label = named(new QLabel(this), r.name);
        info->addRow(QString::fromUtf8(r.caption), *r.label);
    }
    edscr = named(new QLineEdit(this), "edscr");
    // The field is read-only, so its text comes only from the picker, which also fills the hidden
    // job number.
    edscr->setReadOnly(true);
    edscr->setPlaceholderText(QStringLiteral("双击选择送餐人"));
    edscr->setMinimumHeight(touchHeight);
    // The filter turns a tap on the field into a picker call (see eventFilter).
    edscr->installEventFilter(this);
    info->addRow(QStringLiteral("送餐人"), edscr);
    labfwybh = named(new QLabel(this), "labfwybh");
    // Holds the picked deliverer's job number; bqdClick treats a blank value as "no deliverer
    // chosen".
    labfwybh->hide();
    // Registers the field pair under pickerTag, so the picker fills these two widgets only while
    // GstrDeliveryPickerCaller carries that tag.
    SetDelivererFields(pickerTag, {edscr, labfwybh});

    bscr = touchButton("bscr", QStringLiteral("选择送餐人"), this);
    bfh = touchButton("bfh", QStringLiteral("返回"), this);
    bqd = touchButton("bqd", QStringLiteral("确定送出"), this);
    connect(bscr, &QPushButton::clicked, this, &Twlddscfom::bscrClick);
    connect(bfh, &QPushButton::clicked, this, &QDialog::reject);
    connect(bqd, &QPushButton::clicked, this, &Twlddscfom::bqdClick);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {bscr, bqd, bfh})
        buttons->addWidget(b);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(info, 1);
    layout->addLayout(buttons);
    fitToScreen(this, QSize(624, 560));
}

bool Twlddscfom::eventFilter(QObject *watched, QEvent *event)
{
    // A tap opens the picker as 选择送餐人 does: a finger's double tap is no sure thing.
    if (watched == edscr && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton
        && edscr->rect().contains(static_cast<QMouseEvent *>(event)->position().toPoint())) {
        // After the release is done: the picker's show runs an event loop of its own.
        QMetaObject::invokeMethod(this, &Twlddscfom::bscrClick, Qt::QueuedConnection);
        // Returning true consumes the release, so the line edit itself does not act on it.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void Twlddscfom::bscrClick()
{
    GstrDeliveryPickerCaller = pickerTag;
    PickDeliverer();
    // Cleared right after the picker returns, so a picker opened from another form cannot write
    // into this dialog's fields.
    GstrDeliveryPickerCaller.clear();
}

void Twlddscfom::bqdClick()
{
    const bool chosen = !labfwybh->text().trimmed().isEmpty();
    // Without a job number a different question is asked, because deliver() then records the
    // cashier's name as the deliverer.
    if (!AskYesNo(chosen ? DeliveryText::confirmInfo : DeliveryText::confirmInfoNoDeliverer))
        return;
    OnlineDeliveryOutcome out;
    const bool ran = RunRule([&] {
        out = OnlineOrderDelivery::deliver(Database::main(), txtdh->text().trimmed(),
                                           {labfwybh->text().trimmed(), edscr->text().trimmed()},
                                           {GstrCashierNo, GstrCashierName, GstrMachineNo},
                                           QDateTime::currentDateTime());
    });
    // When RunRule reports that the delivery did not run to the end, the dialog stays open and
    // nothing more happens.
    if (!ran)
        return;
    // A refusal (for example, the order was already handled, had no dishes, or an amount was out
    // of range) keeps the dialog open so the cashier can close it.
    if (!out.refusal.isEmpty()) {
        ShowMessageBox(out.refusal, GstrMsgCaption);
        return;
    }
    // Printing runs under its own RunRule, apart from the delivery, which has already been
    // committed.
    RunRule([&] { OnlineOrderDelivery::printTickets(out); });
    if (frmTakeAway && frmTakeAway->isVisible())
        frmTakeAway->moveToBill(out.next);
    RequestDeliverySlips(out.bill);
    ShowMessageBox(QStringLiteral("网络订单送餐完成!"), GstrMsgCaption);
    accept();
}
