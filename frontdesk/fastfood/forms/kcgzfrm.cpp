/*
 * A dialog that lists held fast-food sales and either holds the screen's current bill or recalls
 * one of the listed sales onto the screen. Each show triggered by the program refills the table
 * from HeldSales::list. "挂账" holds the bill numbered in txtkcdh and moves the screen to the next
 * bill. "提取挂账", or a double-click on a row, recalls the selected sale, but only while the current
 * bill has no open lines. ShowHoldForm creates the single instance on first use and fills in the
 * query, captions and screen before showing it modally.
 */
#include "kcgzfrm.h"

#include "WnTakeAway.h"

#include <frontdesk/fastfood/fastfoodbills.h>
#include <frontdesk/fastfood/heldsales.h>
#include <frontdesk/foundation/ui/formwidgets.h>
#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/runrule.h>
#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/tables/billscreen.h>
#include <frontdesk/tables/salelines.h>

#include <common/GlobalVal.h>
#include <common/untPublicConst.h>
#include <platform/db/query.h>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

// The destructor clears this pointer, so ShowHoldForm creates a new form after the old one is
// deleted.
Tkcgzfom *kcgzfom = nullptr;

Tkcgzfom::Tkcgzfom(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("kcgzfom"));
    setWindowTitle(QStringLiteral("挂账操作"));
    m_sales = new QStandardItemModel(this);

    auto *layout = new QVBoxLayout(this);
    auto *head = new QHBoxLayout;
    txtkcdh = namedLabel("txtkcdh");
    txtrls = namedLabel("txtrls");
    head->addWidget(new QLabel(QStringLiteral("当前单号")));
    head->addWidget(txtkcdh);
    head->addWidget(txtrls);
    head->addStretch(1);
    layout->addLayout(head);
    layout->addWidget(new QLabel(QStringLiteral("已挂账销售单")));
    grdHeld = named(new QTableView(this), "grdHeld");
    grdHeld->setModel(m_sales);
    grdHeld->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdHeld->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdHeld->setSelectionMode(QAbstractItemView::SingleSelection);
    grdHeld->verticalHeader()->setDefaultSectionSize(touchHeight);
    layout->addWidget(grdHeld, 1);
    auto *buttons = new QHBoxLayout;
    bgz = touchButton("bgz", QStringLiteral("挂账"), this);
    btg = touchButton("btg", QStringLiteral("提取挂账"), this);
    bfh = touchButton("bfh", QStringLiteral("返回"), this);
    for (QPushButton *b : {bgz, btg, bfh})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    resize(720, 480);

    connect(bgz, &QPushButton::clicked, this, &Tkcgzfom::bgzClick);
    connect(btg, &QPushButton::clicked, this, &Tkcgzfom::btgClick);
    connect(bfh, &QPushButton::clicked, this, &Tkcgzfom::bfhClick);
    connect(grdHeld, &QTableView::doubleClicked, this, &Tkcgzfom::btgClick);
}

Tkcgzfom::~Tkcgzfom()
{
    if (kcgzfom == this)
        kcgzfom = nullptr;
}

void Tkcgzfom::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only shows the program triggers reload the list; a spontaneous show from the window system,
    // such as a restore, does not.
    if (!event->spontaneous())
        FormShow();
}

void Tkcgzfom::FormShow()
{
    RunRule([&] { showHeldSales(); });
}

void Tkcgzfom::showHeldSales()
{
    // clear() also removes the header labels, which is why they are set again each time.
    m_sales->clear();
    m_sales->setHorizontalHeaderLabels({QStringLiteral("单号"), QStringLiteral("日流水"),
                                        QStringLiteral("点餐数量"), QStringLiteral("金额合计"),
                                        QStringLiteral("实收合计"), QStringLiteral("桌帐编号"),
                                        QStringLiteral("桌帐名称")});
    for (const HeldSale &s : HeldSales::list(Database::main())) {
        QList<QStandardItem *> row;
        for (const QString &text :
             {s.oddNumbers, s.serial, QuantityText(s.number), MoneyText(RoundTillMoney(s.money)),
              MoneyText(RoundTillMoney(s.paidIn)), s.deskNo, s.deskName})
            row << new QStandardItem(text);
        m_sales->appendRow(row);
    }
    // Selecting the first row lets "提取挂账" work without a tap on the table first.
    if (m_sales->rowCount() > 0)
        grdHeld->setCurrentIndex(m_sales->index(0, 0));
}

void Tkcgzfom::bgzClick()
{
    if (!AskYesNo(HeldSaleText::holdQuestion))
        return;
    const bool ran = RunRule([&] {
        const FastFoodBill next
            = HeldSales::hold(Database::main(), txtkcdh->text().trimmed(), GstrMachineNo);
        if (m_takeAway)
            m_takeAway->moveToBill(next);
    });
    if (!ran)
        return;
    // The dialog closes only when RunRule reports that the hold ran.
    accept();
}

void Tkcgzfom::btgClick()
{
    const QModelIndex current = grdHeld->currentIndex();
    if (m_sales->rowCount() == 0 || !current.isValid())
        return;
    const QString oddNumbers = m_sales->item(current.row(), 0)->text();
    const bool ran = RunRule([&] {
        Database db = Database::main();
        // Recall is refused while the screen's bill still has open lines; the dialog is rejected
        // and accept is never reached.
        if (BillOrdering::openLineCount(db, txtkcdh->text().trimmed()) > 0) {
            ShowMessageBox(HeldSaleText::saleInHand, GstrMsgCaption);
            reject();
            return false;
        }
        if (!AskYesNo(HeldSaleText::recallQuestion))
            return false;
        const RecallOutcome out = HeldSales::recall(db, oddNumbers);
        if (!out.ok()) {
            ShowMessageBox(out.refusal, GstrMsgCaption);
            // After a refusal the list is reloaded, so it shows what is still held now.
            showHeldSales();
            return false;
        }
        if (m_takeAway)
            m_takeAway->moveToBill(out.bill);
        return true;
    });
    if (!ran)
        return;
    accept();
}

void Tkcgzfom::bfhClick()
{
    reject();
}

void ShowHoldForm(QWidget *takeAway)
{
    auto *screen = qobject_cast<TfrmTakeAway *>(takeAway);
    // Does nothing for any widget that is not a TfrmTakeAway.
    if (!screen)
        return;
    if (!kcgzfom)
        kcgzfom = new Tkcgzfom;
    kcgzfom->FqkcmxForKcgzfom = screen->qkcmx;
    kcgzfom->txtkcdh->setText(screen->txtkcdh->text());
    kcgzfom->txtrls->setText(screen->txtrls->text());
    kcgzfom->setTakeAway(screen);
    ShowModal(kcgzfom);
}
