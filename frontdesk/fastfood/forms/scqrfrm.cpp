/*
 * Holds the last step before a bill from the take-away screen is sent. prepare() must run before
 * the show, because it sets the bill label, the delivery info and the screen that the later steps
 * use. Each show resets the pages and the per-show flags, and reloads the surcharge items and the
 * remark requests. Discounts and reductions go through WholeBillAdjustments, surcharges through
 * Surcharges, and the remark through BillRemark; each success calls refreshTotals, which rereads
 * the totals and refreshes the screen. Sending goes through Deliveries::send and then prints the
 * slips. Putting off takes back a discount only when m_discounted shows that one was given during
 * this show.
 */
#include "scqrfrm.h"

#include <frontdesk/fastfood/fastfoodbills.h>

#include <frontdesk/checkout/adjustmentjournal.h>
#include <frontdesk/checkout/forms/discountpage.h>
#include <frontdesk/checkout/surcharges.h>
#include <frontdesk/checkout/wholebilladjustments.h>
#include <frontdesk/foundation/ui/formwidgets.h>
#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/numberkeypad.h>
#include <frontdesk/foundation/ui/runrule.h>
#include <frontdesk/printing/forms/cfdyfrm.h>
#include <frontdesk/tables/billremark.h>
#include <frontdesk/tables/forms/requestpicker.h>
#include <frontdesk/tables/lineflavours.h>
#include <frontdesk/tables/salelines.h>

#include <common/GlobalVal.h>
#include <common/adjustmentcodes.h>
#include <common/untPublicConst.h>
#include <platform/db/query.h>

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QVBoxLayout>

Tscqrfom *scqrfom = nullptr;

namespace {

// Builds a fast-food CheckoutBill that carries only the bill number, for the adjustments and the
// journal.
CheckoutBill fastFoodBill(const QString &oddNumbers)
{
    CheckoutBill b;
    b.kind = CheckoutKind::FastFood;
    b.oddNumbers = oddNumbers;
    return b;
}

} // namespace

Tscqrfom::Tscqrfom(QWidget *parent)
    : GlobalForm(::scqrfom, "scqrfom", QStringLiteral("送餐确认"), parent)
{
    auto *layout = new QVBoxLayout(this);
    auto *head = new QHBoxLayout;
    txtjzdh = namedLabel("txtjzdh");
    txtrls = namedLabel("txtrls");
    // Starts at "1" and is reset to it on each show; bzdzkClick writes the given factor here.
    labzk = namedLabel("labzk", QStringLiteral("1"));
    labzk->hide();
    edys = named(new QLineEdit(this), "edys");
    edss = named(new QLineEdit(this), "edss");
    for (QLineEdit *e : {edys, edss}) {
        e->setReadOnly(true);
        e->setMinimumHeight(touchHeight);
        e->setFocusPolicy(Qt::NoFocus);
    }
    head->addWidget(new QLabel(QStringLiteral("单号")));
    head->addWidget(txtjzdh);
    head->addWidget(txtrls);
    head->addStretch(1);
    head->addWidget(new QLabel(QStringLiteral("应收金额")));
    head->addWidget(edys);
    head->addWidget(new QLabel(QStringLiteral("实收金额")));
    head->addWidget(edss);
    layout->addLayout(head);

    pcjz = named(new QTabWidget(this), "pcjz");
    discountPage = new DiscountPage(DiscountPage::Keys::FastFood, pcjz);
    edyhje = named(discountPage->amount, "edyhje");
    edzkl = named(discountPage->rate, "edzkl");
    bzdyh = named(discountPage->reduce, "bzdyh");
    bzdzk = named(discountPage->discount, "bzdzk");
    // Sending and putting off sit once below the pages, where the finger finds them on each.
    bjz = named(discountPage->back, "bjz");
    bjz->setText(QStringLiteral("送出确认"));
    bqx = named(discountPage->leave, "bqx");
    bqx->setText(QStringLiteral("暂不送出"));
    // Both buttons become children of the form and go into the bottom row built below, outside
    // every tab.
    bjz->setParent(this);
    bqx->setParent(this);
    pcjz->addTab(discountPage, QStringLiteral("折扣优惠"));

    auto *surcharges = new QWidget(pcjz);
    auto *grid = new QGridLayout(surcharges);
    combjs = named(new QComboBox(surcharges), "combjs");
    combjs->setMinimumHeight(touchHeight);
    edjsje = named(new QLineEdit(surcharges), "edjsje");
    edjsbl = named(new QLineEdit(surcharges), "edjsbl");
    for (QLineEdit *e : {edjsje, edjsbl}) {
        e->setMinimumHeight(touchHeight);
        // Only digits and dots can be typed; Surcharges::check decides whether the value is
        // usable.
        e->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), e));
    }
    bjsxm = touchButton("bjsxm", QStringLiteral("添加"), surcharges);
    bjsbl = touchButton("bjsbl", QStringLiteral("添加"), surcharges);
    grid->addWidget(new QLabel(QStringLiteral("加收项目")), 0, 0);
    grid->addWidget(combjs, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("加收金额")), 1, 0);
    grid->addWidget(edjsje, 1, 1);
    grid->addWidget(bjsxm, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("加收比例")), 2, 0);
    grid->addWidget(edjsbl, 2, 1);
    grid->addWidget(bjsbl, 2, 2);
    // The discount page brings its own keypad; this one types into the surcharge boxes.
    panlsz = new NumberKeypad(surcharges);
    grid->addWidget(panlsz, 0, 3, 4, 1);
    grid->setRowStretch(3, 1);
    pcjz->addTab(surcharges, QStringLiteral("加收项目"));

    auto *remarkPage = new QWidget(pcjz);
    auto *remarkLayout = new QVBoxLayout(remarkPage);
    remarks = new RequestPicker({"labzdbz", "grdzdbz", "edlsBz", "blsBz",
                                 QStringLiteral("添加临时备注"), QStringLiteral("确认")},
                                remarkPage);
    remarkLayout->addWidget(remarks, 1);
    pcjz->addTab(remarkPage, QStringLiteral("整单备注"));
    layout->addWidget(pcjz, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bjz);
    buttons->addWidget(bqx);
    layout->addLayout(buttons);
    resize(900, 600);

    connect(bzdyh, &QPushButton::clicked, this, &Tscqrfom::bzdyhClick);
    connect(bzdzk, &QPushButton::clicked, this, &Tscqrfom::bzdzkClick);
    connect(bjsxm, &QPushButton::clicked, this, &Tscqrfom::bjsxmClick);
    connect(bjsbl, &QPushButton::clicked, this, &Tscqrfom::bjsblClick);
    connect(edjsje, &QLineEdit::returnPressed, this, &Tscqrfom::bjsxmClick);
    connect(edjsbl, &QLineEdit::returnPressed, this, &Tscqrfom::bjsblClick);
    // From any page the answer comes back to the first, as it always has.
    connect(bjz, &QPushButton::clicked, this, [this] {
        // Every answer first switches back to the first tab and only then runs the action.
        pcjz->setCurrentIndex(0);
        bjzClick();
    });
    connect(bqx, &QPushButton::clicked, this, [this] {
        pcjz->setCurrentIndex(0);
        bqxClick();
    });
    connect(remarks, &RequestPicker::picked, this, [this](int index) {
        QString text = remarks->text->text();
        // appendRequest edits the text in place and returns whether it did; the box is rewritten
        // only then.
        if (LineFlavours::appendRequest(text, remarks->requestAt(index)))
            remarks->text->setText(text);
    });
    connect(remarks->suiButton13, &QPushButton::clicked, this, &Tscqrfom::remarkConfirmClick);
    // Tab 2 is the remark page. Opening it reloads the saved remark, which replaces any text typed
    // but not confirmed.
    connect(pcjz, &QTabWidget::currentChanged, this, [this](int index) {
        if (index != 2)
            return;
        RunRule([&] { remarks->text->setText(BillRemark::read(Database::main(), bill())); });
    });
}

QString Tscqrfom::bill() const
{
    return txtjzdh->text().trimmed();
}

// Built fresh for each click, with the rights taken from the globals and the lines a delivery
// selects.
WholeBillAdjustments Tscqrfom::adjustmentsOfBill() const
{
    return WholeBillAdjustments(fastFoodBill(bill()), WholeBillRights::fromGlobals(),
                                WholeBillSelection::Delivery);
}

// FormShow never sets these, so a show without a prior prepare() works on the previous bill.
void Tscqrfom::prepare(const QString &oddNumbers, const QString &serial, const DeliveryInfo &info,
                       TakeAwayScreen *screen)
{
    txtjzdh->setText(oddNumbers);
    txtrls->setText(serial);
    m_info = info;
    m_screen = screen;
}

void Tscqrfom::FormShow()
{
    // Clears the state of the previous show so that neither a send nor a discount carries over.
    m_sent = false;
    m_discounted = false;
    labzk->setText(QStringLiteral("1"));
    pcjz->setCurrentIndex(0);
    discountPage->clear();
    edjsje->clear();
    edjsbl->clear();
    remarks->text->clear();
    RunRule([&] {
        Database db = Database::main();
        combjs->clear();
        combjs->addItems(Surcharges::items(db));
        // Index -1 leaves no item chosen, so each surcharge needs an explicit pick.
        combjs->setCurrentIndex(-1);
        // The request list comes from running the SQL and values that LineFlavours gives.
        const PanelSelection requests = LineFlavours::requests();
        Query kw(db);
        kw.setSql(requests.sql, requests.values);
        kw.open();
        remarks->setRequests(kw);
    });
    refreshTotals();
    edzkl->setFocus();
}

void Tscqrfom::refreshTotals()
{
    RunRule([&] {
        const CheckoutTotals t = ReadCheckoutTotals(Database::main(), bill());
        edys->setText(MoneyText(t.due));
        edss->setText(MoneyText(t.toCollect));
    });
    // The screen's money is refreshed even when rereading the totals here did not succeed.
    if (m_screen)
        m_screen->RefreshMoneyAndpaidInNewTakeAway();
}

void Tscqrfom::bzdyhClick()
{
    WholeBillAdjustments adjustments = adjustmentsOfBill();
    const bool ran = RunRule([&] {
        Database db = Database::main();
        // Checked first, then confirmed, then applied; the reduction can still be refused after
        // the yes.
        const WholeBillCheck check = adjustments.checkReduction(db, edyhje->text());
        if (!check.ok()) {
            ShowInfo(check.refusal);
            edyhje->setFocus();
            return false;
        }
        if (!AskYesNo(WholeBillText::confirmReduction))
            return false;
        const WholeBillResult r = adjustments.reduce(db, edyhje->text());
        if (!r.given()) {
            ShowInfo(r.refusal);
            return false;
        }
        return true;
    });
    if (!ran)
        return;
    refreshTotals();
    edyhje->clear();
    edyhje->setFocus();
}

void Tscqrfom::bzdzkClick()
{
    WholeBillAdjustments adjustments = adjustmentsOfBill();
    const bool ran = RunRule([&] {
        Database db = Database::main();
        const WholeBillCheck check = adjustments.checkDiscount(db, edzkl->text());
        if (!check.ok()) {
            ShowInfo(check.refusal);
            edzkl->setFocus();
            return false;
        }
        if (!AskYesNo(WholeBillText::confirmDiscount))
            return false;
        const WholeBillResult r = adjustments.discount(db, edzkl->text());
        if (!r.given()) {
            ShowInfo(r.refusal);
            return false;
        }
        // Set only after a discount was actually given, so bqxClick takes back nothing when none
        // was.
        m_discounted = true;
        labzk->setText(QString::number(check.factor));
        return true;
    });
    if (!ran)
        return;
    refreshTotals();
    edzkl->clear();
    edzkl->setFocus();
}

void Tscqrfom::addSurcharge(bool byPercentage)
{
    // The amount box or the percentage box, chosen by the basis; refusals and clearing act on that
    // box.
    QLineEdit *typed = byPercentage ? edjsbl : edjsje;
    const bool ran = RunRule([&] {
        Database db = Database::main();
        // The bill's lines supply the water number, desk number and desk name that the surcharge
        // target records.
        const FastFoodBill lines = FastFoodBills::billOfLines(db, bill());
        SurchargeBill target;
        target.oddNumbers = bill();
        target.waterNo = lines.waterNo;
        target.deskNo = lines.deskNo;
        target.deskName = lines.deskName;
        const SurchargeCheck check = Surcharges::check(
            db, target, combjs->currentText(),
            byPercentage ? SurchargeBasis::Percentage : SurchargeBasis::Amount, typed->text());
        if (!check.ok()) {
            ShowInfo(check.refusal);
            // A missing item sends the focus to the item list; any other refusal sends it to the
            // typed box.
            if (check.refusal == SurchargeText::chooseItem)
                combjs->setFocus();
            else
                typed->setFocus();
            return false;
        }
        if (!AskYesNo(SurchargeText::confirm))
            return false;
        // A count of 0 from add is reported as out of range and leaves the totals untouched.
        if (Surcharges::add(db, target, check) == 0) {
            ShowInfo(SurchargeText::pastRange);
            return false;
        }
        return true;
    });
    if (!ran)
        return;
    refreshTotals();
    // After a success the item choice resets to none and only the box that was used is cleared.
    combjs->setCurrentIndex(-1);
    typed->clear();
}

void Tscqrfom::bjsxmClick()
{
    addSurcharge(false);
}

void Tscqrfom::bjsblClick()
{
    addSurcharge(true);
}

void Tscqrfom::remarkConfirmClick()
{
    const bool ran = RunRule([&] {
        // The remark is saved trimmed; "确认" on the remark page then goes on to send the bill, with
        // its own question.
        BillRemark::write(Database::main(), bill(), remarks->text->text().trimmed(), false);
    });
    if (!ran)
        return;
    pcjz->setCurrentIndex(0);
    bjzClick();
}

void Tscqrfom::bqxClick()
{
    if (!AskYesNo(DeliveryText::confirmPutOff))
        return;
    // Only a discount given during this show is taken back, through the journal's last kDiscount
    // entry. If that fails the form stays open and the flag is kept. Reductions and surcharges
    // stay as they are.
    if (m_discounted) {
        const bool ran = RunRule([&] {
            AdjustmentJournal(fastFoodBill(bill()))
                .takeBackLast(Database::main(), AdjustmentCodes::kDiscount);
        });
        if (!ran)
            return;
        m_discounted = false;
    }
    // Totals and the screen are refreshed before closing, so the screen shows the bill after any
    // take-back.
    refreshTotals();
    reject();
}

void Tscqrfom::bjzClick()
{
    if (!AskYesNo(DeliveryText::confirmSend))
        return;
    SendResult r;
    const bool ran = RunRule([&] {
        // m_info is the customer and deliverer given to prepare().
        r = Deliveries::send(Database::main(), bill(), m_info, DeliverySettings::fromGlobals());
    });
    if (!ran)
        return;
    // A refused send is shown and leaves the form open, with m_sent still false.
    if (!r.sent()) {
        ShowInfo(r.refusal);
        return;
    }
    // Set before accept() so that sent() reads true once the modal show returns.
    m_sent = true;
    // The screen moves on to the bill that send reports as next.
    if (m_screen)
        m_screen->moveToBill(r.next);
    // The slips print at once, after the sending is saved.
    RequestDeliverySlips(bill());
    accept();
}

void RequestDeliverySlips(const QString &oddNumbers)
{
    if (!cfdyfom)
        return;
    // Without a print form nothing is requested. Each slip sets the width, the bill and the print
    // mode again before clicking "bwmscd"; a count of 0 or less requests none.
    for (int i = 0; i < GintXtcsReceiptNumber; ++i) {
        cfdyfom->edkd = GstrGzzAccountWidth;
        cfdyfom->eddh = oddNumbers;
        GstrPrintMode = QStringLiteral("dy");
        cfdyfom->click(QStringLiteral("bwmscd"));
    }
}
