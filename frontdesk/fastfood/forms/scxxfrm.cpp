/*
 * Edits the delivery details of one bill (customer, phones, address and deliverer) and shows them
 * next to the bill's due and paid-in amounts. FormShow loads the amounts for the bill number in
 * txtdh. When the hidden txtbz holds the edit mode, it also loads the stored delivery details; in
 * any other mode the boxes start from a default DeliveryInfo. The customer and deliverer can be
 * typed or taken from the pickers, which open from their buttons or by double-clicking their
 * boxes. bqdClick checks the input and saves the customer, then either updates the stored bill
 * (edit mode) or passes the details to scqrfom (send mode) before the form closes.
 */
#include "scxxfrm.h"

#include "scqrfrm.h"
#include "scrxzfrm.h"

#include <frontdesk/checkout/forms/khxzfrm.h>
#include <frontdesk/fastfood/deliveries.h>
#include <frontdesk/foundation/ui/fieldkeyboards.h>
#include <frontdesk/foundation/ui/formwidgets.h>
#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/runrule.h>
#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/tables/salelines.h>

#include <common/GlobalVal.h>

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

Tscxxfom *scxxfom = nullptr;

namespace {
// These are the two values txtbz can hold. FormShow and bqdClick compare the label text to them
// exactly, so any other text acts as neither mode.
const QString sendMode = QStringLiteral("送餐");
const QString editMode = QStringLiteral("修改");
} // namespace

Tscxxfom::Tscxxfom(QWidget *parent)
    : GlobalForm(::scxxfom, "scxxfom", QStringLiteral("送餐信息"), parent)
{
    auto *layout = new QVBoxLayout(this);
    auto *head = new QHBoxLayout;
    txtdh = namedLabel("txtdh");
    txtrls = namedLabel("txtrls");
    txtys = namedLabel("txtys");
    txtss = namedLabel("txtss");
    txtbz = namedLabel("txtbz");
    txtbz->hide();
    labfwybh = namedLabel("labfwybh");
    labfwybh->hide();
    head->addWidget(new QLabel(QStringLiteral("送餐单号")));
    head->addWidget(txtdh);
    head->addWidget(txtrls);
    head->addStretch(1);
    head->addWidget(new QLabel(QStringLiteral("应收")));
    head->addWidget(txtys);
    head->addWidget(new QLabel(QStringLiteral("实收")));
    head->addWidget(txtss);
    layout->addLayout(head);

    auto *grid = new QGridLayout;
    // Each line edit gets the touch height and this form as its event filter, which gives it the
    // Enter-to-next and double-click behaviour in eventFilter.
    const auto edit = [this](const char *name) {
        auto *e = named(new QLineEdit(this), name);
        e->setMinimumHeight(touchHeight);
        e->installEventFilter(this);
        return e;
    };
    edkh = edit("edkh");
    eddh = edit("eddh");
    edsj = edit("edsj");
    edsj->setMaxLength(11);
    eddz = edit("eddz");
    edscr = edit("edscr");
    // Read-only, so the name can't be typed apart from the job number in labfwybh, which bqdClick
    // saves with it.
    edscr->setReadOnly(true);
    FieldKeyboards::attach({edkh, eddz}, FieldKeyboards::Keys::Text);
    FieldKeyboards::attach({eddh, edsj}, FieldKeyboards::Keys::Number);
    bxzkh = touchButton("bxzkh", QStringLiteral("选择客户"), this);
    bscr = touchButton("bscr", QStringLiteral("选择送餐人"), this);
    grid->addWidget(new QLabel(QStringLiteral("订餐客户")), 0, 0);
    grid->addWidget(edkh, 0, 1);
    grid->addWidget(bxzkh, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("联系电话")), 1, 0);
    grid->addWidget(eddh, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("手机")), 2, 0);
    grid->addWidget(edsj, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("地址")), 3, 0);
    grid->addWidget(eddz, 3, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("送餐人")), 4, 0);
    grid->addWidget(edscr, 4, 1);
    grid->addWidget(bscr, 4, 2);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    layout->addStretch(1);
    auto *buttons = new QHBoxLayout;
    bqd = touchButton("bqd", QStringLiteral("确定"), this);
    bfh = touchButton("bfh", QStringLiteral("返回"), this);
    buttons->addStretch(1);
    buttons->addWidget(bqd);
    buttons->addWidget(bfh);
    layout->addLayout(buttons);
    resize(640, 440);

    SetDelivererFields(QString(), {edscr, labfwybh});

    connect(bxzkh, &QPushButton::clicked, this, &Tscxxfom::bxzkhClick);
    connect(bscr, &QPushButton::clicked, this, &Tscxxfom::bscrClick);
    connect(bqd, &QPushButton::clicked, this, &Tscxxfom::bqdClick);
    connect(bfh, &QPushButton::clicked, this, &Tscxxfom::bfhClick);
}

bool Tscxxfom::eventFilter(QObject *watched, QEvent *event)
{
    // A double-click opens the matching picker but isn't consumed, so the box still gets its
    // normal double-click handling.
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == edkh)
            bxzkhClick();
        else if (watched == edscr)
            bscrClick();
    }
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter moves focus edkh, eddh, edsj, eddz, then the OK button, and is consumed. On
            // edscr or any other watched object, next stays null and the key passes on to
            // QDialog's filter.
            QWidget *next = watched == edkh ? static_cast<QWidget *>(eddh)
                : watched == eddh           ? static_cast<QWidget *>(edsj)
                : watched == edsj           ? static_cast<QWidget *>(eddz)
                : watched == eddz           ? static_cast<QWidget *>(bqd)
                                            : nullptr;
            if (next) {
                next->setFocus();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void Tscxxfom::FormShow()
{
    // The bill number is whatever txtdh holds when the form is shown, trimmed; with the machine
    // number it keys both the summary and the info lookup.
    const QString bill = txtdh->text().trimmed();
    RunRule([&] {
        Database db = Database::main();
        const CollectionSummary s = Deliveries::summary(db, bill, GstrMachineNo);
        txtys->setText(MoneyText(s.due));
        // Paid-in goes through RoundTillMoney before display, while the due amount is shown as
        // stored.
        txtss->setText(MoneyText(RoundTillMoney(s.paidIn)));
        // Stays default unless in edit mode, so in send mode every box is overwritten from an
        // empty DeliveryInfo instead of keeping the previous bill's values.
        DeliveryInfo info;
        if (txtbz->text() == editMode)
            info = Deliveries::info(db, bill, GstrMachineNo);
        edkh->setText(info.customer.name);
        eddh->setText(info.customer.tel);
        edsj->setText(info.customer.mobileTel);
        eddz->setText(info.customer.address);
        labfwybh->setText(info.deliverer.jobNo);
        edscr->setText(info.deliverer.name);
    });
    edkh->setFocus();
}

void Tscxxfom::bxzkhClick()
{
    // Closing the picker without a choice leaves what was typed.
    const std::optional<Customer> chosen = PickCustomer(QStringLiteral("sc"));
    if (!chosen)
        return;
    edkh->setText(chosen->name);
    eddh->setText(chosen->tel);
    edsj->setText(chosen->mobileTel);
    eddz->setText(chosen->address);
}

void Tscxxfom::bscrClick()
{
    PickDeliverer();
}

void Tscxxfom::bqdClick()
{
    // The customer name is the only required field; phones, address and deliverer may be blank.
    if (edkh->text().trimmed().isEmpty()) {
        edkh->setFocus();
        ShowInfo(DeliveryText::enterCustomer);
        return;
    }
    // The question changes when no deliverer job number is set, so confirming without a deliverer
    // is an explicit choice.
    if (!AskYesNo(labfwybh->text().isEmpty() ? DeliveryText::confirmInfoNoDeliverer
                                             : DeliveryText::confirmInfo))
        return;
    DeliveryInfo info;
    info.customer.name = edkh->text();
    info.customer.tel = eddh->text();
    info.customer.mobileTel = edsj->text();
    info.customer.address = eddz->text();
    info.deliverer = {labfwybh->text(), edscr->text()};
    const QString bill = txtdh->text().trimmed();
    // Adding the customer and updating the bill run in one rule. If RunRule reports failure, the
    // form stays open with its input and nothing goes to scqrfom.
    const bool ran = RunRule([&] {
        Database db = Database::main();
        Customers::addIfNew(db, info.customer);
        if (txtbz->text() == editMode)
            Deliveries::updateInfo(db, bill, GstrMachineNo, info);
    });
    if (!ran)
        return;
    // Send mode hands the bill number, serial, entered details and originating screen to the
    // confirmation form, which is created on first use and kept afterwards. This form then closes
    // whatever that form returned.
    if (txtbz->text() == sendMode) {
        if (!scqrfom)
            scqrfom = new Tscqrfom;
        scqrfom->prepare(bill, txtrls->text(), info, FfrmTakeAwayForSCXX);
        ShowModal(scqrfom);
    }
    accept();
}

void Tscxxfom::bfhClick()
{
    reject();
}
