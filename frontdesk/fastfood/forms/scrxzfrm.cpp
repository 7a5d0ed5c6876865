/*
 * Lists the servicers that can deliver, lets the cashier pick one, and copies the choice into the
 * fields of the form that asked. FormShow loads the deliverers into m_deliverers and, in the same
 * order, into the grid; bqdClick copies the selected row into m_chosen and accepts. Forms register
 * their name and job-number fields under a tag with SetDelivererFields. PickDeliverer shows the
 * picker modally and writes the choice into the fields registered under GstrDeliveryPickerCaller.
 */
#include "scrxzfrm.h"

#include <frontdesk/foundation/ui/formwidgets.h>
#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/runrule.h>
#include <frontdesk/foundation/ui/showmodal.h>

#include <common/GlobalVal.h>

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

Tscrxzfom *scrxzfom = nullptr;

Tscrxzfom::Tscrxzfom(QWidget *parent)
    : GlobalForm(::scrxzfom, "scrxzfom", QStringLiteral("送餐人选择"), parent)
{
    m_rows = new QStandardItemModel(this);

    auto *layout = new QVBoxLayout(this);
    q = pickerGrid("q", m_rows, this);
    layout->addWidget(q, 1);
    auto *buttons = new QHBoxLayout;
    bqd = touchButton("bqd", QStringLiteral("确定"), this);
    bfh = touchButton("bfh", QStringLiteral("返回"), this);
    buttons->addStretch(1);
    buttons->addWidget(bqd);
    buttons->addWidget(bfh);
    layout->addLayout(buttons);
    resize(420, 520);

    connect(bqd, &QPushButton::clicked, this, &Tscrxzfom::bqdClick);
    connect(bfh, &QPushButton::clicked, this, &Tscrxzfom::bfhClick);
    connect(q, &QTableView::doubleClicked, this, &Tscrxzfom::bqdClick);
}

void Tscrxzfom::FormShow()
{
    // Clears the previous choice so that "返回" reports no choice.
    m_hasChoice = false;
    m_chosen = {};
    m_rows->clear();
    m_rows->setHorizontalHeaderLabels({QStringLiteral("工号"), QStringLiteral("姓名")});
    // If loading fails the list is emptied, so the grid is empty and "确定" does nothing.
    if (!RunRule([&] { m_deliverers = Deliveries::deliverers(Database::main()); }))
        m_deliverers.clear();
    for (const Deliverer &d : m_deliverers)
        m_rows->appendRow({new QStandardItem(d.jobNo), new QStandardItem(d.name)});
    q->setColumnWidth(0, 130);
    q->setColumnWidth(1, 216);
    // The first row is preselected so "确定" works at once.
    if (!m_deliverers.isEmpty())
        q->setCurrentIndex(m_rows->index(0, 0));
}

void Tscrxzfom::bqdClick()
{
    const QModelIndex current = q->currentIndex();
    // Without a selected row that has a deliverer behind it, the form stays open.
    if (!current.isValid() || current.row() >= m_deliverers.size())
        return;
    m_chosen = m_deliverers.at(current.row());
    m_hasChoice = true;
    accept();
}

void Tscrxzfom::bfhClick()
{
    reject();
}

namespace {

struct HeldFields
{
    // QPointer turns null when its widget is destroyed, so fields of a destroyed form are skipped.
    QPointer<QLineEdit> edscr;
    QPointer<QLabel> labfwybh;
};

QHash<QString, HeldFields> &delivererFields()
{
    static QHash<QString, HeldFields> fields;
    return fields;
}

} // namespace

void SetDelivererFields(const QString &tag, DelivererFields fields)
{
    // A later call with the same tag replaces the fields named before.
    delivererFields()[tag] = {fields.edscr, fields.labfwybh};
}

bool PickDeliverer()
{
    if (!scrxzfom)
        scrxzfom = new Tscrxzfom;
    ShowModal(scrxzfom);
    if (!scrxzfom->hasChoice())
        return false;
    // An unregistered tag yields null pointers, so nothing is written, but the choice is still
    // reported as made.
    const HeldFields target = delivererFields().value(GstrDeliveryPickerCaller);
    if (target.edscr)
        target.edscr->setText(scrxzfom->chosen().name.trimmed());
    if (target.labfwybh)
        target.labfwybh->setText(scrxzfom->chosen().jobNo.trimmed());
    return true;
}
