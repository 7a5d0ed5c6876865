/*
 * Lists the alternatives of a set meal's choice group and swaps the chosen one into the set
 * content line. PrepareSetMealSwap fills the package, group and set-count globals from a line's
 * set mark. FormShow reads the alternatives for those globals into the grid, keeping each
 * alternative's key in its first cell. bjzClick takes the line key and bill from the screen that
 * GstrSetMealSwapCaller names and calls SetMealSwap::swap. ShowSetMealSwapForTakeAway runs this
 * whole sequence for the fast-food screen.
 */
#include "tcghfrm.h"

#include "wnAccountDetails.h"

#include <frontdesk/foundation/ui/formwidgets.h>
#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/runrule.h>
#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/tables/rulecall.h>
#include <frontdesk/tables/salelines.h>
#include <frontdesk/tables/setmealswap.h>
#include <frontdesk/tables/takeawayscreen.h>

#include <common/GlobalVal.h>
#include <platform/db/query.h>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

Ttcghfom *tcghfom = nullptr;

Ttcghfom::Ttcghfom(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("tcghfom"));
    setWindowTitle(QStringLiteral("套餐内容更换"));
    q = new Query(this);
    m_alternatives = new QStandardItemModel(this);
    grdtcnrh = named(new QTableView(this), "grdtcnrh");
    grdtcnrh->setModel(m_alternatives);
    grdtcnrh->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdtcnrh->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdtcnrh->setSelectionMode(QAbstractItemView::SingleSelection);
    grdtcnrh->verticalHeader()->setDefaultSectionSize(touchHeight);
    grdtcnrh->verticalHeader()->hide(); // and with it the corner button, too small to tap
    grdtcnrh->horizontalHeader()->setStretchLastSection(true);
    grdtcnrh->setMinimumSize(480, 240);
    bjz = touchButton("bjz", QStringLiteral("更  换"), this);
    bqx = touchButton("bqx", QStringLiteral("返  回"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bjz);
    buttons->addWidget(bqx);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(grdtcnrh, 1);
    layout->addLayout(buttons);

    connect(grdtcnrh, &QTableView::doubleClicked, bjz, &QPushButton::click);
    connect(bjz, &QPushButton::clicked, this, &Ttcghfom::bjzClick);
    connect(bqx, &QPushButton::clicked, this, &Ttcghfom::bqxClick);
}

void Ttcghfom::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void Ttcghfom::FormShow()
{
    // clear() also drops the header labels, so they are set again on every showing.
    m_alternatives->clear();
    m_alternatives->setHorizontalHeaderLabels({QStringLiteral("编号"), QStringLiteral("品名"),
                                               QStringLiteral("单位"), QStringLiteral("数量")});
    // When the selection cannot be opened the grid stays empty, and bjzClick then does nothing.
    if (!OpenSelection(*q, SetMealSwap::alternatives(GstrSwapPackageNo, GstrSwapFoodGroupNo)))
        return;
    for (q->first(); !q->eof(); q->next()) {
        QList<QStandardItem *> row;
        for (const char *column : {"ProductNo", "ProductName", "Unit"})
            row << new QStandardItem(q->asString(QLatin1String(column)));
        row << new QStandardItem(QuantityText(q->asFloat(QStringLiteral("Number"))));
        // The alternative's key rides in the first cell's UserRole; bjzClick reads it from there.
        row.first()->setData(q->value(QStringLiteral("zj")), Qt::UserRole);
        m_alternatives->appendRow(row);
    }
    if (m_alternatives->rowCount() > 0)
        grdtcnrh->selectRow(0);
}

void Ttcghfom::bjzClick()
{
    const QModelIndex current = grdtcnrh->currentIndex();
    if (m_alternatives->rowCount() == 0)
        return;
    // Without a current index the first row is taken, which FormShow preselects.
    const int row = current.isValid() ? current.row() : 0;
    const qint64 alternative = m_alternatives->item(row, 0)->data(Qt::UserRole).toLongLong();
    qint64 zj = 0;
    QString bill;
    // The fast-food caller takes the line key from qkcmx only when it stands on a record, else 0,
    // and the bill from the trimmed order-number field. Any other caller uses the bill screen's
    // current line and bill. With no screen set, key 0 and an empty bill go to swap.
    if (GstrSetMealSwapCaller == QStringLiteral("kc") && FfrmTakeAwayForTcgh) {
        Query *line = FfrmTakeAwayForTcgh->qkcmx;
        if (line && line->isActive() && !line->isEmpty())
            zj = line->value(QStringLiteral("zj")).toLongLong();
        if (FfrmTakeAwayForTcgh->txtkcdh)
            bill = FfrmTakeAwayForTcgh->txtkcdh->text().trimmed();
    } else if (FfrmAccountDetailsForTcgh) {
        zj = FfrmAccountDetailsForTcgh->currentLineKey();
        bill = FfrmAccountDetailsForTcgh->bill();
    }
    const bool ran = RunRule([&] {
        const QString refusal
            = SetMealSwap::swap(Database::main(), bill, zj, alternative, GdouSwapSetNumber);
        // A refusal is shown and closes the dialog as Rejected.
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

void Ttcghfom::bqxClick()
{
    // The query is closed before leaving; FormShow reopens it on the next showing.
    q->close();
    reject();
}

Ttcghfom *SetSwapDialog()
{
    if (!tcghfom)
        tcghfom = new Ttcghfom;
    return tcghfom;
}

bool PrepareSetMealSwap(const QString &bill, const QString &bs1)
{
    // An unparsable mark returns false and leaves the three globals as they were.
    const std::optional<SetContentMark> mark = SetContentMark::parse(bs1);
    if (!mark)
        return false;
    GstrSwapPackageNo = mark->packageNo;
    GstrSwapFoodGroupNo = mark->foodGroupNo;
    GdouSwapSetNumber = SetMealSwap::setNumber(Database::main(), bill, mark->mark);
    return true;
}

void ShowSetMealSwapForTakeAway(TakeAwayScreen &screen)
{
    Query *line = screen.qkcmx;
    if (!line || !line->isActive() || line->isEmpty())
        return;
    const QString bill = screen.txtkcdh ? screen.txtkcdh->text().trimmed() : QString();
    // Set before preparing, since bjzClick reads this tag to take the line from this screen.
    GstrSetMealSwapCaller = QStringLiteral("kc");
    const bool ran = RunRule([&] {
        if (!PrepareSetMealSwap(bill, line->asString(QStringLiteral("bs1"))))
            return false;
        return true;
    });
    if (!ran)
        return;
    Ttcghfom *dialog = SetSwapDialog();
    dialog->FfrmTakeAwayForTcgh = &screen;
    ShowModal(dialog);
    // The screen's lines are reloaded after the dialog closes, whether or not a swap was made.
    screen.refreshQryXsmxOnetimesTakeAway();
}
