/*
 * Builds the member-card payment page: a read-only display of the card, a swipe row with an
 * optional password box, a points-to-cash row and five buttons. m_rules holds the bill and the
 * card. It looks up the card, checks the password, and checks and confirms the payment; the page
 * only shows or hides rows according to its answers. Calls go in order: EdskEnter looks up the
 * card, edmmEnter checks the password when one is pending, and bskqrClick books the payment, drops
 * the card and emits paymentAdded. The host checkout also listens to leaveRequested and
 * pageRequested. OfferChargedCards deals with card charges already booked for bills that were
 * never settled.
 */
#include "memberpage.h"

#include <frontdesk/foundation/lstvdata.h>
#include <frontdesk/foundation/ui/fieldkeyboards.h>
#include <frontdesk/foundation/ui/formwidgets.h>
#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/onscreenkeyboard.h>
#include <frontdesk/foundation/ui/runrule.h>
#include <frontdesk/members/memberbookings.h>
#include <frontdesk/tables/salelines.h>

#include <common/GlobalVal.h>
#include <common/membercodes.h>
#include <common/untPublicConst.h>
#include <platform/db/storageerror.h>

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The display fields show any text the cloud sends, so the combos are editable.
QComboBox *displayCombo(const char *name, const QStringList &items)
{
    // The edit text is cleared after the items are added, so the combo starts blank rather than
    // showing its first item.
    auto *combo = named(new QComboBox, name);
    combo->setEditable(true);
    combo->addItems(items);
    combo->setEditText(QString());
    return combo;
}

} // namespace

MemberPage::MemberPage(const CheckoutBill &bill, QWidget *parent)
    : QWidget(parent)
    , m_rules(HTTPRIO1, bill)
{
    setObjectName(QStringLiteral("memberPage"));
    const QStringList yesNo {MemberCodes::kYes, QStringLiteral("否")};

    Edhybh = named(new QLineEdit, "Edhybh");
    Edhyxm = named(new QLineEdit, "Edhyxm");
    Combxb = displayCombo("Combxb", {QStringLiteral("男"), QStringLiteral("女")});
    Edhyye = named(new QLineEdit, "Edhyye");
    Edhyjf = named(new QLineEdit, "Edhyjf");
    Edhyxycs = named(new QLineEdit, "Edhyxycs");
    Edhykl = named(new QLineEdit, "Edhykl");
    Combsfcz = displayCombo("Combsfcz", yesNo);
    Combzkxs = displayCombo(
        "Combzkxs",
        {MemberCodes::kDiscountNone, MemberCodes::kDiscountFixed, MemberCodes::kDiscountFloating});
    Edhyzkl = named(new QLineEdit, "Edhyzkl");
    Combsfjf = displayCombo("Combsfjf", yesNo);
    Edhyjfjs = named(new QLineEdit, "Edhyjfjs");
    Combsfxc = displayCombo("Combsfxc", yesNo);
    edhysycs = named(new QLineEdit, "edhysycs");
    combsfhyj = displayCombo("combsfhyj", yesNo);

    auto *data = named(new QGroupBox(QStringLiteral("会员资料")), "gbMemberData");
    // The card data is display only; a disabled group keeps the cashier from editing it.
    data->setEnabled(false);
    auto *grid = new QGridLayout(data);
    const QList<QPair<QString, QWidget *>> fields {
        {QStringLiteral("编号"), Edhybh},           {QStringLiteral("姓名"), Edhyxm},
        {QStringLiteral("性别"), Combxb},           {QStringLiteral("卡类型"), Edhykl},
        {QStringLiteral("卡内余额"), Edhyye},       {QStringLiteral("卡内积分"), Edhyjf},
        {QStringLiteral("是否允许充值"), Combsfcz}, {QStringLiteral("是否允许积分"), Combsfjf},
        {QStringLiteral("折扣形式"), Combzkxs},     {QStringLiteral("折扣率"), Edhyzkl},
        {QStringLiteral("积分基数"), Edhyjfjs},     {QStringLiteral("是否享受会员价"), combsfhyj},
        {QStringLiteral("是否为限次卡"), Combsfxc}, {QStringLiteral("限用次数"), Edhyxycs},
        {QStringLiteral("使用次数"), edhysycs},
    };
    // Two fields share a row, and each takes three columns: label, field and unit. For example,
    // field 9 (Edhyzkl) goes to row 4, column 4, with "%" at column 5.
    for (int i = 0; i < fields.size(); ++i) {
        const int row = i / 2;
        const int column = (i % 2) * 3;
        grid->addWidget(new QLabel(fields[i].first), row, column);
        grid->addWidget(fields[i].second, row, column + 1);
        if (fields[i].second == Edhyzkl)
            grid->addWidget(new QLabel(QStringLiteral("%")), row, column + 2);
        else if (fields[i].second == Edhyjfjs)
            grid->addWidget(new QLabel(QStringLiteral("元积一分")), row, column + 2);
    }

    pask = named(new QFrame, "pask");
    Edsk = named(new QLineEdit, "Edsk");
    Edsk->setEchoMode(QLineEdit::Password);
    pamm = named(new QFrame, "pamm");
    edmm = named(new QLineEdit, "edmm");
    edmm->setEchoMode(QLineEdit::Password);
    // A card reader types into the card box as a keyboard does; a finger types on the keyboard.
    for (QLineEdit *box : {Edsk, edmm})
        box->setMinimumHeight(touchHeight);
    FieldKeyboards::attach({Edsk, edmm}, FieldKeyboards::Keys::Text);
    auto *passwordRow = new QHBoxLayout(pamm);
    passwordRow->addWidget(new QLabel(QStringLiteral("密码>>")));
    passwordRow->addWidget(edmm);
    // The password beside the card box and the hint under both: the page keeps room for
    // every row it may show and still fits a 1024 x 768 screen.
    auto *swipe = new QGridLayout(pask);
    swipe->addWidget(new QLabel(QStringLiteral("请刷卡>>>")), 0, 0);
    swipe->addWidget(Edsk, 0, 1);
    swipe->addWidget(pamm, 0, 2);
    swipe->addWidget(new QLabel(QStringLiteral("(回车确认，ESC返回)")), 1, 0, 1, 3);
    // The password row stays hidden until a lookup says a password is pending.
    pamm->hide();

    panljfdx = named(new QFrame, "panljfdx");
    edjfdx = named(new QLineEdit(QStringLiteral("0")), "edjfdx");
    edjfdx->setMinimumHeight(touchHeight);
    FieldKeyboards::attach(edjfdx, FieldKeyboards::Keys::Number);
    auto *pointsRow = new QHBoxLayout(panljfdx);
    pointsRow->addWidget(new QLabel(QStringLiteral("积分抵现数")));
    pointsRow->addWidget(edjfdx);
    panljfdx->hide();

    btsk = named(new QPushButton(QStringLiteral("刷卡")), "btsk");
    bskqr = named(new QPushButton(QStringLiteral("刷卡确认")), "bskqr");
    btqx = named(new QPushButton(QStringLiteral("取消")), "btqx");
    bqx2 = named(new QPushButton(QStringLiteral("暂不结账")), "bqx2");
    btzw = named(new QPushButton(QStringLiteral("指纹")), "btzw");
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {btsk, bskqr, btqx, bqx2, btzw}) {
        // With autoDefault off, no button becomes a dialog's default for Return, so Return in a
        // box reaches returnPressed.
        b->setAutoDefault(false);
        b->setMinimumHeight(touchHeight);
        buttons->addWidget(b);
    }
    // The on-screen keyboard is opened over the card box after the reset.
    connect(btsk, &QPushButton::clicked, this, [this] {
        btskClick();
        FieldKeyboards::open(Edsk);
    });
    connect(bskqr, &QPushButton::clicked, this, &MemberPage::bskqrClick);
    connect(btqx, &QPushButton::clicked, this, &MemberPage::btqxClick);
    connect(bqx2, &QPushButton::clicked, this, &MemberPage::bqx2Click);
    connect(btzw, &QPushButton::clicked, this, &MemberPage::btzwClick);
    connect(Edsk, &QLineEdit::returnPressed, this, &MemberPage::EdskEnter);
    connect(edmm, &QLineEdit::returnPressed, this, &MemberPage::edmmEnter);
    Edsk->installEventFilter(this);
    edmm->installEventFilter(this);

    // Rows come and go with the card (the swipe, a card's password, points to cash): each
    // keeps its room while hidden, so the checkout never grows when one shows and moves its
    // buttons under the finger.
    for (QFrame *row : {pask, pamm, panljfdx})
        keepRoomWhenHidden(row);

    auto *cardRow = new QHBoxLayout;
    cardRow->addWidget(pask);
    cardRow->addWidget(panljfdx, 0, Qt::AlignTop);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(data);
    layout->addLayout(cardRow);
    layout->addStretch();
    layout->addLayout(buttons);

    setBill(bill);
}

MemberPage::~MemberPage() = default;

void MemberPage::setBill(const CheckoutBill &bill)
{
    // A new bill starts from nothing: no last payment, no card, empty boxes and points set to "0".
    m_rules.setBill(bill);
    m_lastPayment = MemberPaymentResult();
    clearDisplay();
    Edsk->clear();
    edmm->clear();
    edjfdx->setText(QStringLiteral("0"));
    pamm->hide();
    panljfdx->hide();
    // The dine-in screen opens with the swipe panel up, the fast-food screen without.
    pask->setVisible(bill.isDineIn());
    // The fingerprint button appears only when GintFingerprint is 1.
    btzw->setVisible(GintFingerprint == 1);
}

void MemberPage::setPaidSource(std::function<Money()> paid)
{
    // Read at confirm time. If it is unset, the paid amount is a zero Money.
    m_paid = std::move(paid);
}

void MemberPage::setReductionEdit(QLineEdit *edit)
{
    m_reductionEdit = edit;
}

void MemberPage::setDesk(TLstvData *desk)
{
    m_desk = desk;
}

void MemberPage::forgetCard()
{
    // Clears only the number box and the rules' card. The other displayed fields stay until
    // clearDisplay.
    Edhybh->clear();
    m_rules.dropCard();
}

void MemberPage::pageChanged(int index)
{
    // On the fast-food screen, any page change drops the card. Reaching page 1 starts a fresh
    // swipe on either screen.
    if (isFastFood()) {
        Edsk->clear();
        forgetCard();
    }
    if (index == 1)
        btskClick();
}

void MemberPage::btskClick()
{
    Edsk->clear();
    forgetCard();
    Edhyxm->clear();
    // Without the swipe right, the fast-food screen uses its information box, while the dine-in
    // screen hides the panel and shows a message box.
    if (GintSkyBrushCard == 0) {
        if (isFastFood()) {
            ShowInfo(MemberPayText::noSwipeRight);
        } else {
            pask->hide();
            ShowMessageBox(MemberPayText::noSwipeRight, GstrMsgCaption);
        }
        return;
    }
    restart();
}

// The swipe panel up, no password asked, an empty card box to type into.
void MemberPage::restart()
{
    pask->show();
    pamm->hide();
    Edsk->clear();
    Edsk->setFocus();
}

void MemberPage::EdskEnter()
{
    // An empty or blank card box is ignored, so a stray Return changes nothing.
    if (Edsk->text().trimmed().isEmpty())
        return;
    // Whatever card was on the page goes, with its password question.
    clearDisplay();
    pamm->hide();
    const CardLookup lookup = m_rules.lookUpCard(Edsk->text());
    // The state-update failure, if any, is shown before the lookup's own message. The card box is
    // then cleared for another swipe.
    if (!lookup.accepted()) {
        if (lookup.stateUpdateFailed)
            ShowMessageBox(MemberPayText::stateUpdateFailed, GstrProductTitle);
        ShowMessageBox(lookup.message, GstrMsgCaption);
        Edsk->clear();
        Edsk->setFocus();
        return;
    }
    showCard(m_rules.card());
    edjfdx->clear();
    // The points row appears only for cards the rules allow to turn points into cash.
    panljfdx->setVisible(m_rules.pointsToCashAllowed());
    // The card is held by m_rules either way. With a password pending, the card box is emptied and
    // the password box takes focus; otherwise the keyboard and the swipe panel go away.
    if (m_rules.passwordPending()) {
        Edsk->clear();
        pamm->show();
        edmm->clear();
        edmm->setFocus();
    } else {
        closeKeyboard();
        pask->hide();
    }
}

void MemberPage::edmmEnter()
{
    // On a wrong password the card stays pending in m_rules and the box is cleared for another
    // try.
    if (m_rules.checkPassword(edmm->text())) {
        edmm->clear();
        closeKeyboard();
        pamm->hide();
        pask->hide();
        return;
    }
    ShowMessageBox(MemberPayText::wrongPassword, GstrMsgCaption);
    edmm->clear();
    edmm->setFocus();
}

void MemberPage::btqxClick()
{
    // Declining the question keeps the card and the password state as they are.
    if (!ask(MemberPayText::askCancel))
        return;
    forgetCard();
    restart();
}

void MemberPage::bqx2Click()
{
    emit leaveRequested();
}

void MemberPage::btzwClick()
{
    // No fingerprint reader is supported: the button only answers for the cashier's right.
    if (GintFingerprint != 1)
        ShowMessageBox(MemberPayText::fingerprintOff, GstrMsgCaption);
    else if (GintSkyBrushCard == 0)
        ShowMessageBox(MemberPayText::noSwipeRight, GstrMsgCaption);
}

void MemberPage::bskqrClick()
{
    // An empty points box counts as "0" for both the check and the confirm.
    if (edjfdx->text().isEmpty())
        edjfdx->setText(QStringLiteral("0"));
    auto paid = [this] { return m_paid ? m_paid() : Money(); };
    MemberPaymentResult result;
    const bool ran = RunRule([&] {
        Database db = Database::main();
        // The check and the confirm use the same connection, points text and paid amount.
        const MemberPaymentCheck check = m_rules.checkPayment(db, edjfdx->text(), paid());
        if (!check.refusal.isEmpty()) {
            showRefusal(check.refusal);
            if (check.pointsRefused)
                edjfdx->setFocus();
            return false;
        }
        if (!ask(MemberPayText::askConfirm))
            return false;
        result = m_rules.confirmPayment(db, edjfdx->text(), paid());
        return true;
    });
    if (!ran)
        return;
    // confirmPayment can still refuse after a passed check. Its refusal and points focus are
    // handled like the check's.
    if (!result.paid()) {
        showRefusal(result.refusal);
        if (result.pointsRefused)
            edjfdx->setFocus();
        return;
    }
    m_lastPayment = result;
    closeKeyboard();
    // The desk's current reductions follow the payment only when a desk is set and the result
    // carries a value.
    if (m_desk && result.deskReductions)
        m_desk->douCurDiscountYHed = *result.deskReductions;
    // The member-price answer stays on screen after the payment, while the rest of the card
    // display is cleared.
    clearDisplay(true);
    // The card is dropped so that a further payment needs a new swipe. m_lastPayment keeps the
    // result.
    m_rules.dropCard();
    emit paymentAdded();
}

bool MemberPage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || (watched != Edsk && watched != edmm))
        return QWidget::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    switch (key) {
    case Qt::Key_F1:
    case Qt::Key_F2:
    case Qt::Key_F3:
        // F1, F2 and F3 ask for pages 0, 1 and 2.
        emit pageRequested(key - Qt::Key_F1);
        return true;
    case Qt::Key_Escape:
        // In the password box, Escape asks to cancel the card. In the card box, it hides the swipe
        // panel on the fast-food screen and leaves the checkout on the dine-in screen.
        if (watched == edmm) {
            btqxClick();
        } else if (isFastFood()) {
            Edsk->clear();
            pask->hide();
        } else {
            bqx2Click();
        }
        return true;
    case Qt::Key_Backspace:
        // Only an empty card box leaves the page, so a typing slip can still be taken back.
        if (watched == Edsk && Edsk->text().isEmpty()
            && (!m_reductionEdit || m_reductionEdit->text().isEmpty())) {
            emit pageRequested(0);
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void MemberPage::closeKeyboard()
{
    // Any box of the page: the points box's pad too, which would stand over the checkout's keypad.
    OnScreenKeyboard *keyboard = FieldKeyboards::shownOver(window());
    // The keyboard is closed only when the box it serves lies inside this page, so a keyboard for
    // another part of the window stays up.
    if (keyboard && keyboard->FHandleParentFocusDef
        && isAncestorOf(keyboard->FHandleParentFocusDef))
        keyboard->close();
}

void MemberPage::showCard(const MemberRecord &card)
{
    Edhybh->setText(card.vipNo);
    Edhyxm->setText(card.name);
    Combxb->setEditText(card.sex);
    Edhyye->setText(MoneyText(card.surplusMoney));
    Edhyjf->setText(QuantityText(card.surplusCredists));
    Edhyxycs->setText(QString::number(card.limitTime));
    Edhykl->setText(card.typeName);
    Combsfcz->setEditText(card.valueCard);
    Combzkxs->setEditText(card.discountCard);
    // The rate is held as a fraction and shown as a percentage: 0.85 is shown as 85, beside "%".
    Edhyzkl->setText(QuantityText(card.discountRate * 100.0));
    Combsfjf->setEditText(card.creditsCard);
    Edhyjfjs->setText(QuantityText(card.creditsRate));
    Combsfxc->setEditText(card.usetimeCard);
    edhysycs->setText(QString::number(card.useTime));
    combsfhyj->setEditText(card.vipPrice);
}

void MemberPage::clearDisplay(bool keepMemberPrice)
{
    for (QLineEdit *e :
         {Edhybh, Edhyxm, Edhyye, Edhyjf, Edhyxycs, Edhykl, Edhyzkl, Edhyjfjs, edhysycs})
        e->clear();
    for (QComboBox *c : {Combxb, Combsfcz, Combzkxs, Combsfjf, Combsfxc})
        c->setEditText(QString());
    // bskqrClick passes true so the member-price answer outlives the card.
    if (!keepMemberPrice)
        combsfhyj->setEditText(QString());
}

void MemberPage::showRefusal(const QString &text)
{
    // The fast-food screen answers a missing card in its own information box.
    if (text == MemberPayText::swipeFirst && isFastFood())
        ShowInfo(text);
    else
        ShowMessageBox(text, GstrMsgCaption);
}

bool MemberPage::ask(const QString &question)
{
    // The fast-food screen asks with Yes/No; the dine-in screen asks with OK/Cancel under
    // GstrMsgCaption.
    if (isFastFood())
        return AskYesNo(question);
    return AskOkCancel(question, GstrMsgCaption);
}

namespace ChargedCardText {
const QString question = QStringLiteral(
    "此单的会员卡付款已从卡上扣除，还没有结账。\n确定：现在结账；取消：把扣款退回会员卡。");
const QString kept = QStringLiteral("\n此会员卡付款暂时保留，下次结账或启动时再处理。");
} // namespace ChargedCardText

// Returns false only after calling settleNow; the caller should then stop its own closing. Returns
// true when nothing was charged or after the reversal was tried, even when a reversal failed.
bool OfferChargedCards(TTransferInfoService &client, const QString &oddNumbers,
                       const std::function<void()> &settleNow, bool yesNoBox)
{
    QVector<MemberBooking> charged;
    // If the lookup fails to run, charged stays empty and the caller is let through.
    RunRule([&] { charged = MemberBookings::unsettled(Database::main(), oddNumbers); });
    if (charged.isEmpty())
        return true;
    const bool now = yesNoBox ? AskYesNo(ChargedCardText::question)
                              : AskOkCancel(ChargedCardText::question, GstrMsgCaption);
    if (now) {
        settleNow();
        return false;
    }
    QString problem;
    try {
        MemberBookings bookings(client);
        // Reversal stops at the first booking that reports a problem, and later bookings are not
        // tried. A StorageError counts as a problem too, and its message is shown with the note
        // that the payment is kept.
        for (const MemberBooking &b : charged) {
            problem = bookings.reverse(Database::main(), b);
            if (!problem.isEmpty())
                break;
        }
    } catch (const StorageError &e) {
        problem = e.message();
    }
    if (!problem.isEmpty())
        ShowMessageBox(problem + ChargedCardText::kept, GstrMsgCaption);
    return true;
}
