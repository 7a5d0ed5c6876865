/*
 * Builds the "签单挂账" page shared by both checkout screens and fills its customer box from the
 * customer picker. The constructor lays out the customer row, then "签单确认" beside the leave button
 * the host passes in; only the dine-in build creates and wires "新增客户". The page wires only the
 * picker buttons: "签单确认" is left for the host to connect, and the SigningText strings are for the
 * host's own prompts.
 */
#include "signingpage.h"

#include "khxzfrm.h"

#include <frontdesk/foundation/ui/formwidgets.h>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace SigningText {
const QString noRight = QStringLiteral("当前收款员没有签单权限！");
const QString chooseCustomer = QStringLiteral("请选择签单客户！");
const QString confirm = QStringLiteral("确定签单结账吗?");
} // namespace SigningText

SigningPage::SigningPage(bool dineIn, QPushButton *leave, QWidget *parent)
    : QWidget(parent)
    , m_dineIn(dineIn)
{
    setObjectName(QStringLiteral("TabSheet4"));
    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    edqdkh = named(new QLineEdit(this), "edqdkh");
    // Disabled so the cashier cannot type a name; only the picker buttons below set its text.
    edqdkh->setEnabled(false);
    edqdkh->setMinimumHeight(touchHeight);
    bqdkh = touchButton("bqdkh", QStringLiteral("选择签单客户"), this);
    bqdkh->setToolTip(QStringLiteral("选择签单客户"));
    row->addWidget(new QLabel(QStringLiteral("签单客户"), this));
    row->addWidget(edqdkh, 1);
    row->addWidget(bqdkh);
    if (dineIn) {
        btnAdd = touchButton("btnAdd", QStringLiteral("新增客户"), this);
        row->addWidget(btnAdd);
        connect(btnAdd, &QPushButton::clicked, this, &SigningPage::btnAddClick);
    }
    layout->addLayout(row);
    layout->addStretch(1);
    auto *buttons = new QHBoxLayout;
    bqdqr = touchButton("bqdqr", QStringLiteral("签单确认"), this);
    buttons->addStretch(1);
    buttons->addWidget(bqdqr);
    // The host owns this button but adds it here, so it sits beside "签单确认" on this page.
    buttons->addWidget(leave);
    layout->addLayout(buttons);
    connect(bqdkh, &QPushButton::clicked, this, &SigningPage::bqdkhClick);
}

void SigningPage::bqdkhClick()
{
    const std::optional<Customer> chosen
        = PickCustomer(m_dineIn ? QStringLiteral("zz") : QStringLiteral("kc"));
    // A cancelled pick empties the box, so an earlier choice does not survive a second try.
    edqdkh->setText(chosen ? chosen->name : QString());
}

void SigningPage::btnAddClick()
{
    const std::optional<Customer> added = PickCustomer(QStringLiteral("CheckOutzz"), true);
    // The same picker in add mode; a cancelled add also empties the box.
    edqdkh->setText(added ? added->name : QString());
}
