/*
 * Shows the delivery list: this till's bills that are out for delivery and not yet collected. A
 * single instance, wmscfom, is opened modally by ShowDeliveryList for a TakeAwayScreen, which it
 * keeps in FfrmTakeAwayForwmsc. FormShow reloads the list and copies the screen's current bill
 * number and daily serial into the footer. Each button fills and opens a shared dialog: scxxfom to
 * send the screen's bill or edit a listed one, scjzfom to collect payment on a listed one. The
 * list is reloaded after each of these dialogs closes. m_list and the grid rows are filled
 * together, so a grid row number is an index into m_list.
 */
#include "wmscfrm.h"

#include "WnTakeAway.h"
#include "scjzfrm.h"
#include "scxxfrm.h"

#include <frontdesk/fastfood/fastfoodbills.h>
#include <frontdesk/foundation/ui/formwidgets.h>
#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/runrule.h>
#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/tables/billscreen.h>
#include <frontdesk/tables/salelines.h>
#include <frontdesk/tables/takeawayscreen.h>

#include <common/GlobalVal.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

Twmscfom *wmscfom = nullptr;

Twmscfom::Twmscfom(QWidget *parent)
    : GlobalForm(::wmscfom, "wmscfom", QStringLiteral("外卖送餐"), parent)
{
    m_rows = new QStandardItemModel(this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("送餐未结款销售单")));
    DBGridEh1 = pickerGrid("DBGridEh1", m_rows, this);
    layout->addWidget(DBGridEh1, 1);
    auto *foot = new QHBoxLayout;
    txtkcdh = namedLabel("txtkcdh");
    txtrls = namedLabel("txtrls");
    foot->addWidget(new QLabel(QStringLiteral("当前单号")));
    foot->addWidget(txtkcdh);
    foot->addWidget(txtrls);
    foot->addStretch(1);
    suiButton1 = touchButton("suiButton1", QStringLiteral("送餐收款"), this);
    btg = touchButton("btg", QStringLiteral("信息修改"), this);
    bgz = touchButton("bgz", QStringLiteral("本单送餐"), this);
    bfh = touchButton("bfh", QStringLiteral("返回"), this);
    for (QPushButton *b : {suiButton1, btg, bgz, bfh})
        foot->addWidget(b);
    layout->addLayout(foot);
    resize(900, 560);

    connect(suiButton1, &QPushButton::clicked, this, &Twmscfom::suiButton1Click);
    connect(btg, &QPushButton::clicked, this, &Twmscfom::btgClick);
    connect(bgz, &QPushButton::clicked, this, &Twmscfom::bgzClick);
    connect(bfh, &QPushButton::clicked, this, &Twmscfom::bfhClick);
    // A double click on a row does the same as "信息修改".
    connect(DBGridEh1, &QTableView::doubleClicked, this, &Twmscfom::btgClick);
}

void Twmscfom::FormShow()
{
    // On showing, the last (newest) row is selected.
    showList(true);
    if (FfrmTakeAwayForwmsc) {
        // Each label is copied only if the screen has it.
        if (FfrmTakeAwayForwmsc->txtkcdh)
            txtkcdh->setText(FfrmTakeAwayForwmsc->txtkcdh->text());
        if (FfrmTakeAwayForwmsc->txtrls)
            txtrls->setText(FfrmTakeAwayForwmsc->txtrls->text());
    }
}

void Twmscfom::showList(bool onLast)
{
    // clear() also drops the header labels, so they are set again on every reload.
    m_rows->clear();
    m_rows->setHorizontalHeaderLabels({QStringLiteral("送出时间"), QStringLiteral("单号"),
                                       QStringLiteral("数量"), QStringLiteral("金额合计"),
                                       QStringLiteral("实收合计"), QStringLiteral("客人信息"),
                                       QStringLiteral("送餐人"), QStringLiteral("日流水")});
    // If the query does not run through, the list is emptied so the grid and m_list stay in step.
    if (!RunRule([&] { m_list = Deliveries::pending(Database::main(), GstrMachineNo); }))
        m_list.clear();
    for (const PendingDelivery &d : m_list) {
        QList<QStandardItem *> row;
        // Cell order matches the eight header labels above, with the daily serial last.
        for (const QString &text :
             {d.sentAt, d.oddNumbers, QuantityText(d.number), MoneyText(d.money),
              MoneyText(d.paidIn), d.customer, d.deliverer, d.serial})
            row << new QStandardItem(text);
        m_rows->appendRow(row);
    }
    // One width per header; the loop count of 8 must match both arrays.
    const int widths[] = {212, 102, 36, 68, 70, 156, 79, 68};
    for (int i = 0; i < 8; ++i)
        DBGridEh1->setColumnWidth(i, widths[i]);
    if (!m_list.isEmpty())
        DBGridEh1->setCurrentIndex(m_rows->index(onLast ? m_list.size() - 1 : 0, 0));
}

const PendingDelivery *Twmscfom::currentDelivery() const
{
    const QModelIndex current = DBGridEh1->currentIndex();
    // The bound check keeps a stale grid index from reading past m_list. The returned pointer
    // stays valid only until the next showList.
    if (!current.isValid() || current.row() >= m_list.size())
        return nullptr;
    return &m_list.at(current.row());
}

void Twmscfom::bgzClick()
{
    const QString bill = txtkcdh->text().trimmed();
    // Sending needs a bill number with at least one open line. The lambda answers false for an
    // empty number or zero open lines, and that answer, together with RunRule, decides whether the
    // dialog opens.
    const bool ran = RunRule([&] {
        if (bill.isEmpty() || BillOrdering::openLineCount(Database::main(), bill) == 0)
            return false;
        return true;
    });
    if (!ran)
        return;
    // The dialog is created on first use and reused afterwards; every field it reads is set again
    // before each show.
    if (!scxxfom)
        scxxfom = new Tscxxfom;
    scxxfom->txtdh->setText(bill);
    scxxfom->txtrls->setText(txtrls->text());
    // txtbz tells scxxfom which job it has: "送餐" sends the screen's bill and "修改" edits a listed
    // one.
    scxxfom->txtbz->setText(QStringLiteral("送餐"));
    // Only this path hands the screen over; btgClick clears it so that an edit cannot act on the
    // screen.
    scxxfom->FfrmTakeAwayForSCXX = FfrmTakeAwayForwmsc;
    ShowModal(scxxfom);
    // The screen moved to its next bill when this one went out.
    if (FfrmTakeAwayForwmsc && FfrmTakeAwayForwmsc->txtkcdh && FfrmTakeAwayForwmsc->txtrls) {
        // The footer follows the screen, so the next "本单送餐" uses the new bill.
        txtkcdh->setText(FfrmTakeAwayForwmsc->txtkcdh->text());
        txtrls->setText(FfrmTakeAwayForwmsc->txtrls->text());
    }
    // After a send or an edit the first row is selected, not the last.
    showList(false);
}

void Twmscfom::btgClick()
{
    const PendingDelivery *d = currentDelivery();
    if (!d)
        return;
    if (!scxxfom)
        scxxfom = new Tscxxfom;
    // The listed bill's number and serial are used here, not the screen's.
    scxxfom->txtdh->setText(d->oddNumbers);
    scxxfom->txtrls->setText(d->serial);
    scxxfom->txtbz->setText(QStringLiteral("修改"));
    scxxfom->FfrmTakeAwayForSCXX = nullptr;
    ShowModal(scxxfom);
    showList(false);
}

void Twmscfom::suiButton1Click()
{
    const PendingDelivery *d = currentDelivery();
    if (!d)
        return;
    if (!scjzfom)
        scjzfom = new Tscjzfom;
    scjzfom->txtjzdh->setText(d->oddNumbers);
    scjzfom->txtrls->setText(d->serial);
    // The amount due and the amount paid come from the selected list row.
    scjzfom->edys->setText(MoneyText(d->money));
    scjzfom->edss->setText(MoneyText(d->paidIn));
    scjzfom->FfrmTakeAwayForScjz = FfrmTakeAwayForwmsc;
    ShowModal(scjzfom);
    showList(false);
}

void Twmscfom::bfhClick()
{
    reject();
}

void ShowDeliveryList(TakeAwayScreen &screen)
{
    if (!wmscfom)
        wmscfom = new Twmscfom;
    // The screen is set before the modal show so that FormShow and the buttons can reach it.
    wmscfom->FfrmTakeAwayForwmsc = &screen;
    ShowModal(wmscfom);
    // After the list closes, the screen refreshes its totals, since a send or a collection may
    // have changed them.
    screen.RefreshMoneyAndpaidInNewTakeAway();
}

void TfrmTakeAway::bwmscClick()
{
    // The takeaway screen's delivery button goes through the same entry point as any other caller.
    ShowDeliveryList(*this);
}
