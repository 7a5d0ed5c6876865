/*
 * Builds and runs the card issue dialog, a MemberForm with a single tab and a batch tab. The
 * single tab works in stages. The number in edbh is checked against unanswered issues and the
 * cloud. Then the card swiped into edkh is checked, which unlocks the personal groups and the type
 * choice. Choosing a type fills the read-only card group and enables the prepaid and points boxes,
 * and bbk gathers every field into a SingleCardIssue for CardIssue. The batch tab validates a
 * range and type into a BatchRun held in m_run, then issues card after card through Edit20 until
 * no free number remains or Esc stops it. FormShow resets both tabs on every show.
 */
#include "qtbkfrm.h"

#include <frontdesk/foundation/cloud/cloudcall.h>
#include <frontdesk/foundation/cloud/cloudoperations.h>
#include <frontdesk/foundation/ui/fieldkeyboards.h>
#include <frontdesk/foundation/ui/formwidgets.h>
#include <frontdesk/foundation/ui/messageboxes.h>

#include <common/GlobalVal.h>
#include <common/untPublicConst.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QVBoxLayout>

Tqtbkfom *qtbkfom = nullptr;

namespace {

// box() compares the pattern by content, so only a box given this pattern, or an equal string,
// gets the number keyboard; other patterns such as "[0-9.]*" get the text keyboard.
const char wholeNumber[] = "[0-9]*";

// Without a pattern the box takes any text and gets the text keyboard.
QLineEdit *box(const char *name, QWidget *parent, const char *allowed = nullptr)
{
    auto *b = named(new QLineEdit(parent), name);
    b->setMinimumHeight(touchHeight);
    if (allowed)
        b->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QString::fromLatin1(allowed)), b));
    // Names and addresses too: their pinyin or a number at least, without a keyboard.
    const bool digitsOnly = allowed && qstrcmp(allowed, wholeNumber) == 0;
    FieldKeyboards::attach(b,
                           digitsOnly ? FieldKeyboards::Keys::Number : FieldKeyboards::Keys::Text);
    return b;
}

// Rows close together: with the password boxes shown the single issue still fits a 1024 x 768
// screen, every box a finger high.
void compact(QGridLayout *grid)
{
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setVerticalSpacing(4);
}

// Wide enough to show the longest text the box takes whole (with its frame and margins).
void holdWhole(QLineEdit *box, const QString &longest)
{
    // Example: if the 18 sample characters measure 150 pixels, the box is at least 166 wide. The
    // sample text only sets a width and is never entered.
    box->setMinimumWidth(box->fontMetrics().horizontalAdvance(longest) + 16);
}

QComboBox *combo(const char *name, const QStringList &items, QWidget *parent)
{
    auto *c = named(new QComboBox(parent), name);
    c->addItems(items);
    c->setMinimumHeight(touchHeight);
    return c;
}

QDateEdit *dateBox(const char *name, QWidget *parent)
{
    auto *d = named(new QDateEdit(parent), name);
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    // sizeForTouch is applied before the minimum height, so the height set last is the one this
    // function guarantees.
    sizeForTouch(d);
    d->setMinimumHeight(touchHeight);
    return d;
}

void addRow(QGridLayout *grid, int row, int column, const QString &label, QWidget *w)
{
    // Each logical column takes two grid columns. The label shares the widget's parent, so it sits
    // inside the same group box.
    grid->addWidget(new QLabel(label, w->parentWidget()), row, column * 2);
    grid->addWidget(w, row, column * 2 + 1);
}

const QStringList kYesNo = {QStringLiteral("否"), QStringLiteral("是")};
const QStringList kDiscounts
    = {QStringLiteral("不能折扣"), QStringLiteral("固定折扣"), QStringLiteral("浮动折扣")};

// The rate is stored as a fraction and shown as a percent, for example 0.9 as 90. On these
// non-editable combos, setCurrentText selects a matching item only; a text that is not among the
// items leaves the earlier selection.
void showType(const CardTypeInfo &t, QComboBox *recharge, QComboBox *discount, QLineEdit *rate,
              QComboBox *integral, QLineEdit *perPoint, QComboBox *limited, QLineEdit *uses,
              QComboBox *memberPrice)
{
    recharge->setCurrentText(t.recharge);
    discount->setCurrentText(t.discount);
    rate->setText(QString::number(t.discountRate * 100));
    integral->setCurrentText(t.integral);
    perPoint->setText(QString::number(t.integralNumber));
    limited->setCurrentText(t.limitTime);
    uses->setText(QString::number(t.time));
    memberPrice->setCurrentText(t.memberPrice);
}

} // namespace

Tqtbkfom::Tqtbkfom(QWidget *parent)
    : MemberForm(parent)
{
    setObjectName(QStringLiteral("qtbkfom"));
    setWindowTitle(QStringLiteral("会员办卡"));
    auto *layout = new QVBoxLayout(this);
    PageControl1 = named(new QTabWidget(this), "PageControl1");
    PageControl1->addTab(buildSingleTab(), QStringLiteral("    单张办卡    "));
    PageControl1->addTab(buildBatchTab(), QStringLiteral("    批量办卡    "));
    layout->addWidget(PageControl1);
    // currentChanged also fires when FormShow switches back to tab 0, so resetSingle can run from
    // both places.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 0)
            TabSheet1Show();
        else
            TabSheet2Show();
    });
}

QWidget *Tqtbkfom::buildSingleTab()
{
    auto *page = named(new QWidget, "TabSheet1");
    auto *grid = new QGridLayout(page);
    compact(grid);
    // The member number accepts letters, digits and dots, but is typed on the text keyboard.
    edbh = box("edbh", page, "[0-9A-Za-z.]*");
    labelkh = new QLabel(QStringLiteral("刷卡>>>"), page);
    edkh = searchBox("edkh", page);
    // The card box is masked and, through searchBox, limited to reader characters; it stays hidden
    // until the number is accepted.
    edkh->setEchoMode(QLineEdit::Password);
    // Empty until FormShow loads the card type names.
    combkl = combo("combkl", {}, page);
    grid->addWidget(new QLabel(QStringLiteral("编号："), page), 0, 0);
    grid->addWidget(edbh, 0, 1);
    grid->addWidget(labelkh, 0, 2);
    grid->addWidget(edkh, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("卡类型选择："), page), 0, 4);
    grid->addWidget(combkl, 0, 5);

    cardGroup = new QGroupBox(QStringLiteral("卡信息"), page);
    auto *cg = new QGridLayout(cardGroup);
    compact(cg);
    combsfcz = combo("combsfcz", kYesNo, cardGroup);
    combzk = combo("combzk", kDiscounts, cardGroup);
    edzkl = box("edzkl", cardGroup);
    combsfjf = combo("combsfjf", kYesNo, cardGroup);
    edjfjs = box("edjfjs", cardGroup);
    combsfxc = combo("combsfxc", kYesNo, cardGroup);
    edxycs = box("edxycs", cardGroup);
    combhyj = combo("combhyj", kYesNo, cardGroup);
    addRow(cg, 0, 0, QStringLiteral("是否允许充值"), combsfcz);
    addRow(cg, 0, 1, QStringLiteral("折扣形式分类"), combzk);
    addRow(cg, 0, 2, QStringLiteral("折扣率%"), edzkl);
    addRow(cg, 0, 3, QStringLiteral("是否允许积分"), combsfjf);
    addRow(cg, 1, 0, QStringLiteral("积分基数(元积一分)"), edjfjs);
    addRow(cg, 1, 1, QStringLiteral("是否为限次卡"), combsfxc);
    addRow(cg, 1, 2, QStringLiteral("限用次数"), edxycs);
    addRow(cg, 1, 3, QStringLiteral("是否享受会员价"), combhyj);
    // The card group only displays a type's settings; combklChange fills it and nothing here
    // enables it.
    cardGroup->setEnabled(false);
    grid->addWidget(cardGroup, 1, 0, 1, 6);

    baseGroup = new QGroupBox(QStringLiteral("基本资料"), page);
    auto *bg = new QGridLayout(baseGroup);
    compact(bg);
    edxm = box("edxm", baseGroup);
    combxb = combo("combxb", {QStringLiteral("男"), QStringLiteral("女")}, baseGroup);
    dtyxq = dateBox("dtyxq", baseGroup);
    combzt = combo("combzt", {QStringLiteral("禁用"), QStringLiteral("启用")}, baseGroup);
    edsfz = box("edsfz", baseGroup);
    // Eighteen characters bound the ID-card number, and holdWhole sizes the box so all of them
    // stay visible.
    edsfz->setMaxLength(18);
    holdWhole(edsfz, QStringLiteral("00000000000000000X"));
    edgddh = box("edgddh", baseGroup);
    holdWhole(edgddh, QStringLiteral("0000-00000000"));
    // The mobile number takes digits only, up to eleven of them.
    edyddh = box("edyddh", baseGroup, wholeNumber);
    edyddh->setMaxLength(11);
    holdWhole(edyddh, QStringLiteral("00000000000"));
    CheckBox1 = named(new QCheckBox(QStringLiteral("设置密码"), baseGroup), "CheckBox1");
    CheckBox1->setMinimumHeight(touchHeight);
    passwordPanel = new QWidget(baseGroup);
    auto *pg = new QHBoxLayout(passwordPanel);
    pg->setContentsMargins(0, 0, 0, 0);
    edmm = box("edmm", passwordPanel);
    edmmqr = box("edmmqr", passwordPanel);
    edmm->setEchoMode(QLineEdit::Password);
    edmmqr->setEchoMode(QLineEdit::Password);
    pg->addWidget(new QLabel(QStringLiteral("输入密码"), passwordPanel));
    pg->addWidget(edmm);
    pg->addWidget(new QLabel(QStringLiteral("确认密码"), passwordPanel));
    pg->addWidget(edmmqr);
    addRow(bg, 0, 0, QStringLiteral("姓名"), edxm);
    addRow(bg, 0, 1, QStringLiteral("性别"), combxb);
    addRow(bg, 0, 2, QStringLiteral("有效期至"), dtyxq);
    addRow(bg, 0, 3, QStringLiteral("状态"), combzt);
    addRow(bg, 1, 0, QStringLiteral("身份证号"), edsfz);
    addRow(bg, 1, 1, QStringLiteral("固定电话"), edgddh);
    addRow(bg, 1, 2, QStringLiteral("移动电话"), edyddh);
    bg->addWidget(CheckBox1, 1, 6);
    // The password row spans all eight columns of the group and is shown only while CheckBox1 is
    // checked.
    bg->addWidget(passwordPanel, 2, 0, 1, 8);
    grid->addWidget(baseGroup, 2, 0, 1, 6);

    otherGroup = new QGroupBox(QStringLiteral("其他资料"), page);
    auto *og = new QGridLayout(otherGroup);
    compact(og);
    eddz = box("eddz", otherGroup);
    dtsr = dateBox("dtsr", otherGroup);
    Checksrtx = named(new QCheckBox(QStringLiteral("生日提醒"), otherGroup), "Checksrtx");
    Checksrtx->setMinimumHeight(touchHeight);
    edah = box("edah", otherGroup);
    edbz = box("edbz", otherGroup);
    addRow(og, 0, 0, QStringLiteral("地址"), eddz);
    addRow(og, 0, 1, QStringLiteral("生日"), dtsr);
    og->addWidget(Checksrtx, 0, 4);
    addRow(og, 1, 0, QStringLiteral("爱好"), edah);
    addRow(og, 1, 1, QStringLiteral("备注"), edbz);
    grid->addWidget(otherGroup, 3, 0, 1, 6);

    auto *money = new QGridLayout;
    // Nested in the compact grid a row would inherit no gap: labels and buttons would touch.
    money->setHorizontalSpacing(grid->horizontalSpacing());
    Edycje = box("Edycje", page, "[0-9.]*");
    Edysjf = box("Edysjf", page, wholeNumber);
    Edywybh = box("Edywybh", page);
    Edywymc = box("Edywymc", page);
    Edywymc->setReadOnly(true);
    Combdyxp = combo("Combdyxp", {QStringLiteral("不打印小票"), QStringLiteral("打印小票")}, page);
    addRow(money, 0, 0, QStringLiteral("预存金额"), Edycje);
    addRow(money, 0, 1, QStringLiteral("预送积分"), Edysjf);
    addRow(money, 0, 2, QStringLiteral("业务员编号"), Edywybh);
    addRow(money, 0, 3, QStringLiteral("业务员名称"), Edywymc);
    grid->addLayout(money, 4, 0, 1, 6);
    bbk = touchButton("bbk", QStringLiteral("办卡"), page);
    btc = touchButton("btc", QStringLiteral("退出"), page);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(grid->horizontalSpacing());
    buttons->addWidget(Combdyxp);
    buttons->addStretch();
    buttons->addWidget(bbk);
    buttons->addWidget(btc);
    grid->addLayout(buttons, 5, 0, 1, 6);

    connect(edbh, &QLineEdit::returnPressed, this, &Tqtbkfom::edbhEnter);
    connect(edkh, &QLineEdit::returnPressed, this, &Tqtbkfom::edkhEnter);
    connect(CheckBox1, &QCheckBox::clicked, this, &Tqtbkfom::CheckBox1Click);
    connect(combkl, &QComboBox::activated, this, &Tqtbkfom::combklChange);
    connect(Edywybh, &QLineEdit::returnPressed, this, &Tqtbkfom::EdywybhEnter);
    // Enter moves focus in order edmm, edmmqr, edxm, edsfz, edgddh, edyddh, combkl; the address
    // and hobby boxes have chains of their own.
    connect(edmm, &QLineEdit::returnPressed, edmmqr, qOverload<>(&QWidget::setFocus));
    connect(edmmqr, &QLineEdit::returnPressed, edxm, qOverload<>(&QWidget::setFocus));
    connect(edxm, &QLineEdit::returnPressed, edsfz, qOverload<>(&QWidget::setFocus));
    connect(edsfz, &QLineEdit::returnPressed, edgddh, qOverload<>(&QWidget::setFocus));
    connect(edgddh, &QLineEdit::returnPressed, edyddh, qOverload<>(&QWidget::setFocus));
    connect(edyddh, &QLineEdit::returnPressed, combkl, qOverload<>(&QWidget::setFocus));
    connect(eddz, &QLineEdit::returnPressed, dtsr, qOverload<>(&QWidget::setFocus));
    connect(edah, &QLineEdit::returnPressed, edbz, qOverload<>(&QWidget::setFocus));
    // The points box is skipped when the chosen type takes no points and has disabled it.
    connect(Edycje, &QLineEdit::returnPressed, this,
            [this] { (Edysjf->isEnabled() ? Edysjf : Edywybh)->setFocus(); });
    connect(Edysjf, &QLineEdit::returnPressed, Edywybh, qOverload<>(&QWidget::setFocus));
    connect(bbk, &QPushButton::clicked, this, &Tqtbkfom::bbkClick);
    connect(btc, &QPushButton::clicked, this, &QDialog::reject);
    return page;
}

QWidget *Tqtbkfom::buildBatchTab()
{
    auto *page = named(new QWidget, "TabSheet2");
    auto *layout = new QVBoxLayout(page);
    auto *grid = new QGridLayout;
    ComboBox14 = combo("ComboBox14", {}, page);
    batchType = new QLabel(page);
    // Start and end numbers of the range; digits only, so CardIssue::batchRefusal sees plain
    // numbers.
    Edit18 = box("Edit18", page, wholeNumber);
    Edit19 = box("Edit19", page, wholeNumber);
    DateTimePicker3 = dateBox("DateTimePicker3", page);
    Edywybh2 = box("Edywybh2", page);
    Edywymc2 = box("Edywymc2", page);
    Edywymc2->setReadOnly(true);
    labelycje2 = new QLabel(QStringLiteral("预存金额"), page);
    edycje2 = box("edycje2", page, "[0-9.]*");
    labelysjf2 = new QLabel(QStringLiteral("预送积分"), page);
    edysjf2 = box("edysjf2", page, wholeNumber);
    addRow(grid, 0, 0, QStringLiteral("卡类型选折："), ComboBox14);
    grid->addWidget(batchType, 0, 2, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("起止编号："), page), 1, 0);
    grid->addWidget(Edit18, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("----"), page), 1, 2);
    grid->addWidget(Edit19, 1, 3);
    addRow(grid, 2, 0, QStringLiteral("有效期至："), DateTimePicker3);
    addRow(grid, 3, 0, QStringLiteral("业务员编号"), Edywybh2);
    addRow(grid, 3, 1, QStringLiteral("业务员名称"), Edywymc2);
    grid->addWidget(labelycje2, 4, 0);
    grid->addWidget(edycje2, 4, 1);
    grid->addWidget(labelysjf2, 4, 2);
    grid->addWidget(edysjf2, 4, 3);
    layout->addLayout(grid);
    // When checked, no card is swiped: the card text is built from the prefix edqh, the number and
    // the suffix edhh.
    Czjbk = named(new QCheckBox(QStringLiteral("不刷卡直接办卡"), page), "Czjbk");
    pnlknm = named(new QWidget(page), "pnlknm");
    auto *knm = new QHBoxLayout(pnlknm);
    edqh = box("edqh", pnlknm, wholeNumber);
    edhh = box("edhh", pnlknm, wholeNumber);
    knm->addWidget(new QLabel(QStringLiteral("卡内码："), pnlknm));
    knm->addWidget(edqh);
    knm->addWidget(new QLabel(QStringLiteral("+编号+"), pnlknm));
    knm->addWidget(edhh);
    Czjbk->setMinimumHeight(touchHeight);
    layout->addWidget(Czjbk);
    layout->addWidget(pnlknm);
    auto *buttons = new QHBoxLayout;
    bksbk = touchButton("bksbk", QStringLiteral("开始办卡"), page);
    bpltc = touchButton("bpltc", QStringLiteral("退出"), page);
    buttons->addStretch();
    buttons->addWidget(bksbk);
    buttons->addWidget(bpltc);
    layout->addLayout(buttons);

    // The swipe panel stays hidden until bksbkClick has a valid run.
    Panel3 = named(new QWidget(page), "Panel3");
    auto *swipe = new QGridLayout(Panel3);
    swipe->addWidget(new QLabel(QStringLiteral("提示：请连续刷卡，按<ESC>键停止办卡并返回，"
                                               "上下方向键改变编号。"),
                                Panel3),
                     0, 0, 1, 4);
    Label52 = namedLabel("Label52", QString(), Panel3);
    Label49 = namedLabel("Label49", QString(), Panel3);
    Label51 = namedLabel("Label51", QString(), Panel3);
    Edit20 = searchBox("Edit20", Panel3);
    // The filter gives Edit20 its Esc, Up and Down keys while a run is active.
    Edit20->installEventFilter(this);
    swipe->addWidget(new QLabel(QStringLiteral("请刷第________张卡"), Panel3), 1, 0);
    swipe->addWidget(Label52, 1, 1);
    swipe->addWidget(new QLabel(QStringLiteral("将要办卡编号："), Panel3), 2, 0);
    swipe->addWidget(Label49, 2, 1);
    swipe->addWidget(new QLabel(QStringLiteral("请刷卡>>>"), Panel3), 3, 0);
    swipe->addWidget(Edit20, 3, 1);
    swipe->addWidget(Label51, 3, 2);
    layout->addWidget(Panel3);
    layout->addStretch();

    connect(ComboBox14, &QComboBox::activated, this, &Tqtbkfom::ComboBox14Change);
    connect(Czjbk, &QCheckBox::clicked, this, &Tqtbkfom::CzjbkClick);
    connect(Edywybh2, &QLineEdit::returnPressed, this, &Tqtbkfom::Edywybh2Enter);
    connect(Edit18, &QLineEdit::returnPressed, Edit19, qOverload<>(&QWidget::setFocus));
    // Enter in the end box starts the run the same way the button does.
    connect(Edit19, &QLineEdit::returnPressed, this, &Tqtbkfom::bksbkClick);
    connect(bksbk, &QPushButton::clicked, this, &Tqtbkfom::bksbkClick);
    connect(bpltc, &QPushButton::clicked, this, &QDialog::reject);
    connect(Edit20, &QLineEdit::returnPressed, this, &Tqtbkfom::Edit20Enter);
    return page;
}

void Tqtbkfom::showEvent(QShowEvent *event)
{
    // The base queues the fit first; FormShow then runs at once, so the fit sees the panels as
    // FormShow left them.
    MemberForm::showEvent(event);
    FormShow();
}

void Tqtbkfom::FormShow()
{
    // Both type lists are reloaded on every show, so types added since the last show appear.
    const QStringList types = CardTypeInfo::names(Database::main());
    combkl->clear();
    combkl->addItems(types);
    ComboBox14->clear();
    ComboBox14->addItems(types);
    ComboBox14->setCurrentIndex(-1);
    // Slip printing defaults to on only when the member ticket setting is 1.
    Combdyxp->setCurrentIndex(GintXtcsMemberTicket == 1 ? 1 : 0);
    dtyxq->setDate(defaultValidUntil(QDate::currentDate()));
    dtsr->setDate(QDate(2000, 1, 1));
    Checksrtx->setChecked(false);
    combxb->setCurrentIndex(0);
    // Chain-wide cards are never issued in a batch.
    PageControl1->setTabVisible(1, GintFdChainMembers != 1);
    PageControl1->setCurrentIndex(0);
    resetSingle();
    // A run left over from an earlier show is dropped together with its swipe panel.
    m_run.reset();
    Panel3->hide();
    QString message;
    // A failed connect only shows a box; the form stays open.
    if (!CloudConnect(client(), message))
        ShowMessageBox(QStringLiteral("连接服务器失败：") + message, GstrMsgCaption);
}

void Tqtbkfom::TabSheet1Show()
{
    resetSingle();
}

void Tqtbkfom::TabSheet2Show()
{
    // Entering the batch tab hides the amount boxes until a type is chosen there. The validity
    // date returns to its default each time.
    DateTimePicker3->setDate(defaultValidUntil(QDate::currentDate()));
    pnlknm->setVisible(Czjbk->isChecked());
    for (QWidget *w : {static_cast<QWidget *>(labelycje2), static_cast<QWidget *>(edycje2),
                       static_cast<QWidget *>(labelysjf2), static_cast<QWidget *>(edysjf2)})
        w->hide();
    Edit18->setFocus();
}

// Returns the single tab to its first stage, where only the number box works. Prepaid and points
// go back to "0" and stay disabled until a type is chosen.
void Tqtbkfom::resetSingle()
{
    passwordPanel->hide();
    labelkh->hide();
    edkh->hide();
    edkh->clear();
    CheckBox1->setChecked(false);
    CheckBox1->setEnabled(false);
    baseGroup->setEnabled(false);
    otherGroup->setEnabled(false);
    combkl->setCurrentIndex(-1);
    combkl->setEnabled(false);
    combzt->setCurrentIndex(1);
    for (QComboBox *c : {combsfcz, combzk, combsfjf, combsfxc, combhyj})
        c->setCurrentIndex(-1);
    for (QLineEdit *b : {edzkl, edjfjs, edxycs, Edywybh, Edywymc, edxm, edsfz, edgddh, edyddh, eddz,
                         edah, edbz, edbh, edmm, edmmqr})
        b->clear();
    Edycje->setText(QStringLiteral("0"));
    Edysjf->setText(QStringLiteral("0"));
    Edycje->setEnabled(false);
    Edysjf->setEnabled(false);
    edbh->setFocus();
}

void Tqtbkfom::edbhEnter()
{
    const QString number = edbh->text().trimmed();
    // Once the card stage has passed, otherGroup is enabled and Enter in the number box does
    // nothing, so the number cannot change under a half-filled form.
    if (busy() || number.isEmpty() || otherGroup->isEnabled())
        return;
    const QString bad = memberNumberRefusal(number);
    if (!bad.isEmpty()) {
        showMemberMessage(bad);
        return;
    }
    // A card of this number whose issue was not answered is looked up before anything else.
    std::optional<MemberOperationResult> settled;
    {
        Busy busy(*this);
        // An issue of this number that was never answered is decided before the number is judged
        // free. Only a settlement that is done prints a slip; every settlement ends with its
        // message and the number selected.
        settled = CardIssue::settleOpenIssue(client(), Database::main(), number);
    }
    if (settled) {
        if (settled->done())
            printMemberSlip(QStringLiteral("bbk"), *settled, Combdyxp->currentIndex());
        showMemberMessage(settled->message);
        edbh->setFocus();
        edbh->selectAll();
        return;
    }
    CloudMemberSearch found;
    {
        Busy busy(*this);
        found = CloudFindVipMember(client(), QString(), number);
    }
    // An unreachable cloud is reported, but unless found() is true the form still moves on to the
    // card stage.
    if (!found.reached)
        ShowMessageBox(cloudUnreachableText, GstrMsgCaption);
    if (found.found()) {
        showMemberMessage(QStringLiteral("此编号已经存在"));
        edbh->setFocus();
        edbh->selectAll();
        return;
    }
    // The number is free, so the masked card box appears for the swipe.
    labelkh->show();
    edkh->show();
    edkh->clear();
    edkh->setFocus();
}

void Tqtbkfom::edkhEnter()
{
    const QString card = edkh->text().trimmed();
    if (busy() || card.isEmpty())
        return;
    const QString bad = memberNumberRefusal(card);
    if (!bad.isEmpty()) {
        showMemberMessage(bad);
        // A refused card text is cleared so the next swipe starts from an empty box.
        edkh->clear();
        return;
    }
    CloudMemberSearch found;
    {
        Busy busy(*this);
        found = CloudFindVipMember(client(), card, QString());
    }
    if (!found.reached)
        ShowMessageBox(cloudUnreachableText, GstrMsgCaption);
    if (found.found()) {
        showMemberMessage(QStringLiteral("此卡已经被注册,请换卡!"));
        edkh->clear();
        edkh->setFocus();
        return;
    }
    // With the card free, the card box hides and the personal groups, password choice and type
    // choice unlock. Sex and state return to their defaults.
    labelkh->hide();
    edkh->hide();
    CheckBox1->setEnabled(true);
    CheckBox1->setFocus();
    baseGroup->setEnabled(true);
    otherGroup->setEnabled(true);
    combxb->setCurrentIndex(0);
    combzt->setCurrentIndex(1);
    combkl->setEnabled(true);
}

void Tqtbkfom::CheckBox1Click()
{
    passwordPanel->setVisible(CheckBox1->isChecked());
    if (CheckBox1->isChecked()) {
        edmm->clear();
        edmmqr->clear();
        edmm->setFocus();
    }
}

void Tqtbkfom::combklChange()
{
    // activated fires only on a user choice, so FormShow's reload and the -1 reset never call
    // this. A type that cannot be read changes nothing.
    const std::optional<CardTypeInfo> type
        = CardTypeInfo::read(Database::main(), combkl->currentText());
    if (!type)
        return;
    showType(*type, combsfcz, combzk, edzkl, combsfjf, edjfjs, combsfxc, edxycs, combhyj);
    // Any text other than "否", including an empty one, enables the box here; the batch tab enables
    // its boxes only for "是".
    const bool recharge = type->recharge != QStringLiteral("否");
    const bool points = type->integral != QStringLiteral("否");
    Edycje->setEnabled(recharge);
    Edysjf->setEnabled(points);
    // A disabled amount is forced to "0", so a value typed for the previous type is not sent.
    if (!recharge)
        Edycje->setText(QStringLiteral("0"));
    if (!points)
        Edysjf->setText(QStringLiteral("0"));
    (recharge ? Edycje : points ? Edysjf : Edywybh)->setFocus();
}

void Tqtbkfom::EdywybhEnter()
{
    const QString no = Edywybh->text().trimmed();
    // An empty salesman number is accepted and skips ahead to the address.
    if (no.isEmpty()) {
        eddz->setFocus();
        return;
    }
    const std::optional<QString> name = salesmanName(Database::main(), no);
    if (!name) {
        showMemberMessage(QStringLiteral("无此业务员编号！"));
        Edywybh->clear();
        Edywymc->clear();
        Edywybh->setFocus();
        return;
    }
    Edywymc->setText(*name);
    eddz->setFocus();
}

SingleCardIssue Tqtbkfom::singleIssue() const
{
    SingleCardIssue i;
    i.vipNo = edbh->text();
    i.cardNo = edkh->text();
    i.name = edxm->text();
    i.sex = combxb->currentText();
    i.prepaidText = Edycje->text();
    i.pointsText = Edysjf->text();
    i.limitTimeText = edxycs->text();
    i.setPassword = CheckBox1->isChecked();
    i.password = edmm->text();
    i.passwordAgain = edmmqr->text();
    // With no type chosen, the type name passes as empty.
    i.typeName = combkl->currentIndex() < 0 ? QString() : combkl->currentText();
    i.valueCard = combsfcz->currentText();
    i.discountCard = combzk->currentText();
    i.ratePercentText = edzkl->text();
    i.creditsCard = combsfjf->currentText();
    i.creditsRateText = edjfjs->text();
    i.usetimeCard = combsfxc->currentText();
    i.stateIndex = combzt->currentIndex();
    i.validUntil = dtyxq->date();
    i.identityNo = edsfz->text();
    i.address = eddz->text();
    i.phone = edgddh->text();
    i.mobile = edyddh->text();
    i.birthday = dtsr->date();
    i.hobby = edah->text();
    i.vipPrice = combhyj->currentText();
    i.salesmanNo = Edywybh->text();
    i.salesmanName = Edywymc->text();
    i.birthdayReminder = Checksrtx->isChecked();
    i.remark = edbz->text();
    return i;
}

void Tqtbkfom::bbkClick()
{
    if (busy())
        return;
    const SingleCardIssue issue = singleIssue();
    // All field checks run before any cloud call, and a refusal leaves the form as it is.
    const QString refusal = CardIssue::singleRefusal(issue);
    if (!refusal.isEmpty()) {
        showMemberMessage(refusal);
        return;
    }
    MemberOperationResult result;
    {
        Busy busy(*this);
        result = CardIssue::issueSingle(client(), Database::main(), issue);
    }
    // These statuses keep every field, so the cashier can correct or retry. Any other status
    // prints, resets and shows the message.
    if (result.status == MemberOperationResult::Status::CloudRefused
        || result.status == MemberOperationResult::Status::Refused
        || result.status == MemberOperationResult::Status::Unknown) {
        showMemberMessage(result.message);
        return;
    }
    // printMemberSlip repeats its own checks, so a result that is not done prints nothing here.
    printMemberSlip(QStringLiteral("bbk"), result, Combdyxp->currentIndex());
    resetSingle();
    showMemberMessage(result.message);
    edbh->setFocus();
}

// --- Batch -----------------------------------------------------------------------------------

void Tqtbkfom::ComboBox14Change()
{
    const std::optional<CardTypeInfo> type
        = CardTypeInfo::read(Database::main(), ComboBox14->currentText());
    if (!type)
        return;
    // Example: recharge "是", integral "否", discount "固定折扣" and rate 0.9 give "充值:是 积分:否 固定折扣 90%".
    batchType->setText(QStringLiteral("充值:%1 积分:%2 %3 %4%")
                           .arg(type->recharge, type->integral, type->discount)
                           .arg(type->discountRate * 100));
    const bool recharge = type->recharge == QStringLiteral("是");
    const bool points = type->integral == QStringLiteral("是");
    labelycje2->setVisible(recharge);
    edycje2->setVisible(recharge);
    // The prepaid box returns to "0" on each type change; the points box keeps its text.
    edycje2->setText(QStringLiteral("0"));
    labelysjf2->setVisible(points);
    edysjf2->setVisible(points);
    Edywybh2->setFocus();
}

void Tqtbkfom::CzjbkClick()
{
    pnlknm->setVisible(Czjbk->isChecked());
    // Toggling the check empties both code parts, so an earlier prefix or suffix is never reused.
    edqh->clear();
    edhh->clear();
}

void Tqtbkfom::Edywybh2Enter()
{
    const QString no = Edywybh2->text().trimmed();
    if (!no.isEmpty()) {
        const std::optional<QString> name = salesmanName(Database::main(), no);
        if (!name) {
            showMemberMessage(QStringLiteral("无此业务员编号！"));
            Edywybh2->clear();
            Edywymc2->clear();
            Edywybh2->setFocus();
            return;
        }
        Edywymc2->setText(*name);
    }
    Edit18->setFocus();
}

void Tqtbkfom::bksbkClick()
{
    // Checks run in order: range, type, salesman, prepaid amount. Each failure returns before
    // m_run is set.
    const QString refusal = CardIssue::batchRefusal(Edit18->text(), Edit19->text());
    if (!refusal.isEmpty()) {
        showMemberMessage(refusal);
        Edit18->setFocus();
        return;
    }
    // With no selection the type is not read at all and the type message shows.
    const std::optional<CardTypeInfo> type = ComboBox14->currentIndex() < 0
        ? std::nullopt
        : CardTypeInfo::read(Database::main(), ComboBox14->currentText());
    if (!type) {
        showMemberMessage(QStringLiteral("请选择卡类型！"));
        ComboBox14->setFocus();
        return;
    }
    QString salesman;
    if (!Edywybh2->text().trimmed().isEmpty()) {
        const std::optional<QString> name = salesmanName(Database::main(), Edywybh2->text());
        if (!name) {
            showMemberMessage(QStringLiteral("无此业务员编号！"));
            Edywybh2->clear();
            Edywymc2->clear();
            return;
        }
        salesman = *name;
        Edywymc2->setText(salesman);
    }
    CardIssue::BatchRun run;
    run.startText = Edit18->text().trimmed();
    run.endText = Edit19->text().trimmed();
    run.type = *type;
    // Amounts typed for a type that takes none are not used: their boxes are hidden.
    if (!edycje2->isHidden() && !edycje2->text().trimmed().isEmpty()) {
        const std::optional<Money> prepaid = CardIssue::readPrepaid(edycje2->text());
        if (!prepaid) {
            showMemberMessage(QStringLiteral("预存金额不正确！"));
            return;
        }
        run.prepaid = *prepaid;
    }
    // toInt gives 0 for an empty or unreadable text.
    if (!edysjf2->isHidden())
        run.points = edysjf2->text().trimmed().toInt();
    run.prefix = Czjbk->isChecked() ? edqh->text().trimmed() : QString();
    run.suffix = Czjbk->isChecked() ? edhh->text().trimmed() : QString();
    run.salesmanNo = Edywybh2->text().trimmed();
    run.salesmanName = salesman;
    run.validUntil = DateTimePicker3->date();

    // The first free number is searched from the start of the range; none free ends the run before
    // it begins.
    const std::optional<qint64> first
        = CardIssue::nextFreeNumber(Database::main(), run, run.start());
    if (!first) {
        endBatch(QStringLiteral("编号全部重复！"));
        return;
    }
    // m_run is set only here, after every check has passed; Edit20Enter and the key filter act
    // only while it holds a value.
    m_run = run;
    m_number = *first;
    m_count = 1;
    Panel3->show();
    Label51->hide();
    Label52->setText(QStringLiteral("1"));
    Label49->setText(run.numberText(m_number));
    nextSwipe();
}

void Tqtbkfom::nextSwipe()
{
    Edit20->clear();
    Edit20->setFocus();
    // With Czjbk checked no swipe is awaited. The card text is built, for example prefix "A",
    // shown number "105" and suffix "B" give "A105B". The queued Edit20Enter then issues it, so
    // the run repeats through the event loop instead of by recursion.
    if (m_run && Czjbk->isChecked()) {
        Edit20->setText(m_run->prefix + Label49->text() + m_run->suffix);
        QMetaObject::invokeMethod(this, &Tqtbkfom::Edit20Enter, Qt::QueuedConnection);
    }
}

void Tqtbkfom::endBatch(const QString &message)
{
    // Called for both the finished run and a run that cannot start; the start and end boxes are
    // emptied either way.
    m_run.reset();
    Panel3->hide();
    showMemberMessage(message);
    Edit18->clear();
    Edit19->clear();
    Edit18->setFocus();
}

void Tqtbkfom::Edit20Enter()
{
    const QString card = Edit20->text().trimmed();
    if (!m_run || card.isEmpty())
        return;
    // The number to issue is the one shown, which Up and Down may have moved away from m_number.
    const QString number = Label49->text();
    const MemberOperationResult result
        = CardIssue::issueBatchCard(Database::main(), *m_run, number, card);
    Label51->show();
    // A failed card keeps the same number and waits for another swipe; m_count counts successes
    // only.
    if (!result.done()) {
        Label51->setText(QStringLiteral("失败"));
        showMemberMessage(result.message);
        Edit20->clear();
        Edit20->setFocus();
        return;
    }
    Label51->setText(QStringLiteral("成功"));
    const std::optional<qint64> next
        = CardIssue::nextFreeNumber(Database::main(), *m_run, number.toLongLong() + 1);
    if (!next) {
        endBatch(QStringLiteral("连续办卡完成，共办卡%1张!").arg(m_count));
        return;
    }
    m_number = *next;
    Label49->setText(m_run->numberText(m_number));
    Label52->setText(QString::number(++m_count));
    nextSwipe();
}

bool Tqtbkfom::eventFilter(QObject *watched, QEvent *event)
{
    // Keys are filtered only in the swipe box and only while a run is active; otherwise they go to
    // the base.
    if (watched == Edit20 && event->type() == QEvent::KeyPress && m_run) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Escape) {
            if (askMember(QStringLiteral("批量办卡尚未全部完成，确定取消吗?"))) {
                m_run.reset();
                Panel3->hide();
                Edit18->clear();
                Edit19->clear();
                Edit18->setFocus();
            }
            // Esc is consumed whether or not the cancel is confirmed, so it never reaches the
            // dialog and closes it.
            return true;
        }
        const qint64 shown = Label49->text().toLongLong();
        // Up and Down stay inside the range. Example: with start 100, end 105 and 100 shown, Up is
        // not handled here and passes to the base, while Down shows 101 and empties the swipe box.
        if (key == Qt::Key_Up && shown - 1 >= m_run->start()) {
            Label49->setText(m_run->numberText(shown - 1));
            Edit20->clear();
            return true;
        }
        if (key == Qt::Key_Down && shown + 1 <= m_run->end()) {
            Label49->setText(m_run->numberText(shown + 1));
            Edit20->clear();
            return true;
        }
    }
    return MemberForm::eventFilter(watched, event);
}
