/*
 * Builds and fills the side panel for one desk: a grid of caption and value labels, a three-column
 * list of bill lines, and a row of three totals. The constructor lays everything out once. `clear`
 * empties every value and hides the bill captions. `showDesk` clears first and then writes only
 * the number, name and state, while `showBill` overwrites the desk fields, lines and totals
 * without clearing. Both show paths go through `showDeskFields`, which also decides whether the
 * guest, bill-number and time captions are visible.
 */
#include "deskpanel.h"

#include <frontdesk/foundation/ui/formwidgets.h>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

DeskPanel::DeskPanel(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("pnlDesk"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    lblDeskName = namedLabel("lblDeskName", QString(), this);
    lblDeskStatus = namedLabel("lblDeskStatus", QString(), this);
    labrs = namedLabel("labrs", QStringLiteral("人数:"), this);
    lblGuestNum = namedLabel("lblGuestNum", QString(), this);
    labdh = namedLabel("labdh", QStringLiteral("单号:"), this);
    lblDeskDanHao = namedLabel("lblDeskDanHao", QString(), this);
    labsj = namedLabel("labsj", QStringLiteral("时间:"), this);
    lblDeskStartTime = namedLabel("lblDeskStartTime", QString(), this);
    // Row 0 has the name spanning columns 1 to 3. Row 1 has the state in column 1, then the guest
    // caption and count in columns 2 and 3. Rows 2 and 3 span like row 0. Columns 1 and 3 stretch
    // equally, so the values take the spare width while the captions stay narrow.
    auto *info = new QGridLayout;
    info->setHorizontalSpacing(6);
    // These two captions are not kept as members, so they stay visible at all times; only labrs,
    // labdh and labsj are ever hidden.
    info->addWidget(namedLabel(nullptr, QStringLiteral("桌帐:"), this), 0, 0);
    info->addWidget(lblDeskName, 0, 1, 1, 3);
    info->addWidget(namedLabel(nullptr, QStringLiteral("状态:"), this), 1, 0);
    info->addWidget(lblDeskStatus, 1, 1);
    info->addWidget(labrs, 1, 2);
    info->addWidget(lblGuestNum, 1, 3);
    info->addWidget(labdh, 2, 0);
    info->addWidget(lblDeskDanHao, 2, 1, 1, 3);
    info->addWidget(labsj, 3, 0);
    info->addWidget(lblDeskStartTime, 3, 1, 1, 3);
    info->setColumnStretch(1, 1);
    info->setColumnStretch(3, 1);
    layout->addLayout(info);

    lstb = named(new QTreeWidget(this), "lstb");
    lstb->setColumnCount(3);
    lstb->setHeaderLabels(
        {QStringLiteral("品  名"), QStringLiteral("数量"), QStringLiteral("金额")});
    // No root decoration, no selection and no focus: the list is a read-out and never takes focus
    // from the dining room.
    lstb->setRootIsDecorated(false);
    lstb->setSelectionMode(QAbstractItemView::NoSelection);
    lstb->setFocusPolicy(Qt::NoFocus);
    // The name column takes the spare width and the two number columns fit their text; without
    // setStretchLastSection(false) the amount column would take the spare width instead.
    lstb->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    lstb->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    lstb->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    lstb->header()->setStretchLastSection(false);
    // Stretch factor 1 gives the list all leftover height; the info grid and the totals keep their
    // natural height.
    layout->addWidget(lstb, 1);

    lblNumbers = namedLabel("lblNumbers", QString(), this);
    lblMoneys = namedLabel("lblMoneys", QString(), this);
    lblPaidIns = namedLabel("lblPaidIns", QString(), this);
    auto *totals = new QHBoxLayout;
    for (QLabel *total : {lblNumbers, lblMoneys, lblPaidIns})
        totals->addWidget(total);
    layout->addLayout(totals);

    // The panel starts in the same state that clear leaves it in.
    setBillCaptionsVisible(false);
}

QString DeskPanel::quantityText(double value)
{
    // 'g' with 15 significant digits drops trailing zeros: 2.0 gives "2", 0.5 gives "0.5". The
    // limit of 15 hides binary noise, so 0.1 + 0.2 prints "0.3" rather than "0.30000000000000004".
    return QString::number(value, 'g', 15);
}

QString DeskPanel::wholeText(double value)
{
    // llround sends halves away from zero: 72.5 gives 73, 72.4 gives 72, -72.5 gives -73.
    return QString::number(std::llround(value));
}

QString DeskPanel::wholeText(Money value)
{
    return value.rounded(0).toString();
}

void DeskPanel::clear()
{
    // Only the value labels are emptied; the three bill captions are hidden instead, on the next
    // line.
    for (QLabel *label : {lblDeskName, lblDeskStatus, lblGuestNum, lblDeskDanHao, lblDeskStartTime,
                          lblNumbers, lblMoneys, lblPaidIns})
        label->clear();
    lstb->clear();
    setBillCaptionsVisible(false);
}

void DeskPanel::showDesk(const TLstvData &desk)
{
    // Cleared first because showDeskFields with false writes only the name and state; without this
    // the guest count, bill number, time, lines and totals of the previously shown desk would
    // stay.
    clear();
    showDeskFields(desk, false);
}

void DeskPanel::showBill(const TLstvData &desk, const QVector<DeskPanelLine> &lines,
                         const DeskPanelTotals &totals)
{
    // No clear here: every value label is written below, and existing rows are reused rather than
    // dropped.
    showDeskFields(desk, true);
    // The rows shown are written over, not made anew: a desk is shown again after every change
    // of it, mostly with the lines it had.
    const int kept = std::min(int(lines.size()), lstb->topLevelItemCount());
    for (int i = 0; i < kept; ++i) {
        QTreeWidgetItem *row = lstb->topLevelItem(i);
        const DeskPanelLine &line = lines.at(i);
        row->setText(0, line.productName);
        row->setText(1, quantityText(line.number));
        row->setText(2, line.price.toString(2));
    }
    // Rows are removed from the end so the indexes of the rows still to remove stay valid;
    // takeTopLevelItem hands the item back, so it must be deleted here.
    while (lstb->topLevelItemCount() > kept)
        delete lstb->takeTopLevelItem(lstb->topLevelItemCount() - 1);
    // New rows are gathered and added in one call.
    QList<QTreeWidgetItem *> rows;
    for (int i = kept; i < lines.size(); ++i) {
        const DeskPanelLine &line = lines.at(i);
        auto *row = new QTreeWidgetItem(
            {line.productName, quantityText(line.number), line.price.toString(2)});
        // Alignment is set only when a row is made; reused rows keep the alignment they were given
        // then.
        row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        row->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        rows << row;
    }
    lstb->addTopLevelItems(rows);
    lblNumbers->setText(QStringLiteral("数量合计:") + wholeText(totals.numbers));
    lblMoneys->setText(QStringLiteral("金额合计:") + wholeText(totals.moneys));
    lblPaidIns->setText(QStringLiteral("实收合计:") + wholeText(totals.paidIns));
}

void DeskPanel::showDeskFields(const TLstvData &desk, bool withBill)
{
    // The name shows as number, bar, name, e.g. "12|A".
    lblDeskName->setText(desk.strSerialNumber + QLatin1Char('|') + desk.strDeskName);
    lblDeskStatus->setText(desk.strStatus);
    setBillCaptionsVisible(withBill);
    // Without a bill, guest, bill number and time are left as they are; showDesk has already
    // emptied them.
    if (!withBill)
        return;
    // A guest count of 0 shows as an empty field, not "0".
    lblGuestNum->setText(desk.intGuestNumber == 0 ? QString()
                                                  : QString::number(desk.intGuestNumber));
    lblDeskDanHao->setText(desk.strOddNumbers);
    lblDeskStartTime->setText(desk.strStartTime);
}

void DeskPanel::setBillCaptionsVisible(bool visible)
{
    for (QLabel *caption : {labrs, labdh, labsj})
        caption->setVisible(visible);
}
