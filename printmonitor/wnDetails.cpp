/*
 * A dialog that lists one printer's waiting print tasks for this till in a grid over its own Query
 * and lets the operator delete one after confirming. Each time it is shown, it reopens the query
 * through PrintTaskList for FstrPrintName and resets the model. A delete goes through
 * PrintTaskList::deleteWaitingTask and then reopens the list, so FstrPrintName must be set before
 * the dialog is shown.
 */
#include "wnDetails.h"

#include "printtasklist.h"
#include "querytablemodel.h"

#include <common/GlobalVal.h>
#include <common/untPublicConst.h>
#include <frontdesk/foundation/ui/messageboxes.h>
#include <platform/db/query.h>
#include <platform/db/storageerror.h>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

TfrmDetails::TfrmDetails(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmDetails"));
    setWindowTitle(QStringLiteral("详情"));
    resize(646, 268);
    // The dialog owns the query, and the model only reads it, so the grid lives exactly as long as
    // the dialog.
    qry = new Query(this);
    qry->setObjectName(QStringLiteral("qry"));
    m_model = new QueryTableModel(qry, this);
    DBGridEh1 = new QTableView;
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setToolTip(QStringLiteral("双击任务删除"));
    DBGridEh1->setModel(m_model);
    DBGridEh1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A task is picked by finger: rows a finger high, no row numbers to aim beside.
    DBGridEh1->verticalHeader()->setDefaultSectionSize(48);
    DBGridEh1->verticalHeader()->hide();
    suiButton1 = new QPushButton(QStringLiteral("删除"));
    suiButton1->setObjectName(QStringLiteral("suiButton1"));
    btc = new QPushButton(QStringLiteral("返回"));
    btc->setObjectName(QStringLiteral("btc"));
    for (QPushButton *b : {suiButton1, btc})
        b->setMinimumSize(112, 48);
    connect(suiButton1, &QPushButton::clicked, this, &TfrmDetails::suiButton1Click);
    connect(btc, &QPushButton::clicked, this, &TfrmDetails::btcClick);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(suiButton1);
    buttons->addWidget(btc);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(DBGridEh1);
    layout->addLayout(buttons);
}

TfrmDetails::~TfrmDetails() = default;

void TfrmDetails::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Reloading on every show means a dialog that is kept and shown again lists the tasks as they
    // are now.
    FormShow();
}

void TfrmDetails::FormShow()
{
    PrintTaskList::openTasksOf(*qry, FstrPrintName, GstrMachineNo);
    m_model->reset();
    DBGridEh1->setColumnWidth(0, 220);
    DBGridEh1->setColumnWidth(1, 200);
    DBGridEh1->setColumnWidth(2, 195);
    // With the first row selected, a delete acts on it without a tap; the delete also falls back
    // to row 0 when no row is current.
    if (qry->recordCount() > 0)
        DBGridEh1->selectRow(0);
}

void TfrmDetails::suiButton1Click()
{
    const int row = DBGridEh1->currentIndex().isValid() ? DBGridEh1->currentIndex().row() : 0;
    // A closed query, or a row past the records after a reopen shrank the list, ends the delete
    // without asking.
    if (!qry->isActive() || row >= qry->recordCount())
        return;
    qry->moveTo(row);
    // A row whose 单号 is blank is left alone, and no question is asked.
    if (qry->asString(QStringLiteral("单号")).trimmed().isEmpty())
        return;
    if (!AskYesNo(QStringLiteral(
            "清除当前点击的打印任务,将导致未完成打印的单据无法打印，\n确定要清除吗?")))
        return;
    try {
        // The key is sent together with this till's number. On a storage error the message is
        // shown and the grid is not reloaded.
        PrintTaskList::deleteWaitingTask(qry->value(QStringLiteral("主键")).toLongLong(),
                                         GstrMachineNo);
    } catch (const StorageError &e) {
        ShowMessageBox(e.message(), GstrMsgCaption);
        return;
    }
    // The list is reloaded before the success message, so the removed task is already gone from
    // the grid when the message appears.
    FormShow();
    ShowMessageBox(QStringLiteral("清除完成!"), GstrMsgCaption);
}

void TfrmDetails::btcClick()
{
    close();
}
