/*
 * Provides the pieces shared by the member operation forms: message boxes under one caption, a
 * slip-printer hook, builders for read-only fields and combo boxes, two display groups filled from
 * a MemberRecord, a two-mode search widget and the MemberForm base dialog. A derived form calls
 * lookUp, which fills m_member and m_found only when the query and the use check both pass. Each
 * cloud call runs inside a Busy scope, which disables the form while the call runs. report shows
 * an outcome. done clears the member state and the member globals on every close. A
 * non-spontaneous show queues fitOnScreen, so sizing runs after the derived form's own show
 * handling.
 */
#include "memberform.h"

#include <frontdesk/foundation/ui/fieldkeyboards.h>
#include <frontdesk/foundation/ui/formwidgets.h>
#include <frontdesk/foundation/ui/messageboxes.h>

#include <common/GlobalVal.h>

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QShowEvent>

QString memberCaption()
{
    return QStringLiteral("系统信息");
}

void showMemberMessage(const QString &text)
{
    ShowMessageBox(text, memberCaption());
}

bool askMember(const QString &question)
{
    return AskOkCancel(question, memberCaption());
}

// The printer is a function-local static, so every caller shares one instance; it tests false
// until something assigns it.
std::function<void(const QString &, const QString &)> &memberSlipPrinter()
{
    static std::function<void(const QString &, const QString &)> printer;
    return printer;
}

// Any failed condition makes this a silent no-op: choice 0 ("不打印小票"), an operation not done, no
// written log keys, or no printer installed. For example, choice 1 with a done result but empty
// logKeys prints nothing.
void printMemberSlip(const QString &button, const MemberOperationResult &result, int choice)
{
    if (choice == 1 && result.done() && !result.logKeys.isEmpty() && memberSlipPrinter())
        memberSlipPrinter()(button, result.slipKeys());
}

static QLineEdit *field(const char *name, QWidget *parent)
{
    // Read-only, so the member fields show looked-up data and cannot be typed into.
    auto *box = named(new QLineEdit(parent), name);
    box->setReadOnly(true);
    box->setMinimumHeight(touchHeight);
    return box;
}

static QComboBox *choice(const char *name, const QStringList &items, QWidget *parent)
{
    auto *box = named(new QComboBox(parent), name);
    box->addItems(items);
    // Index -1 leaves the box blank until a record is shown, rather than showing the first item as
    // if it were a value.
    box->setCurrentIndex(-1);
    box->setMinimumHeight(touchHeight);
    return box;
}

static void setChoice(QComboBox *box, const QString &text)
{
    // findText returns -1 for a text that is not among the items, so an empty or unknown value
    // blanks the box instead of keeping the previous member's choice.
    box->setCurrentIndex(box->findText(text));
}

// Label and field pairs, `columns` pairs a row; the last field takes the rest of its row.
static void layOutFields(QGridLayout *grid, const QList<QPair<QString, QWidget *>> &rows,
                         int columns, QWidget *parent)
{
    // Each pair takes two grid columns: the label at (i % columns) * 2 and the field one column to
    // its right. With seven rows and two columns, the seventh pair (i = 6) lands on row 3, column
    // 0, with span 2 * 2 - 0 - 1 = 3, so its field covers columns 1 to 3.
    for (int i = 0; i < rows.size(); ++i) {
        const int column = (i % columns) * 2;
        grid->addWidget(new QLabel(rows[i].first, parent), i / columns, column);
        const int span = i + 1 == rows.size() ? columns * 2 - column - 1 : 1;
        grid->addWidget(rows[i].second, i / columns, column + 1, 1, span);
    }
}

QLineEdit *searchBox(const char *name, QWidget *parent)
{
    auto *box = named(new QLineEdit(parent), name);
    box->setMinimumHeight(touchHeight);
    // The validator rejects any keystroke that is not a letter, digit or dot, so pasted or reader
    // text with spaces or dashes cannot enter.
    box->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Za-z.]*")), box));
    FieldKeyboards::attach(box, FieldKeyboards::Keys::Text);
    return box;
}

// --- MemberInfoGroup ---------------------------------------------------------------------------

MemberInfoGroup::MemberInfoGroup(const QString &title, QWidget *parent, int columns)
    : QGroupBox(title, parent)
{
    auto *grid = new QGridLayout(this);
    edxm = field("edxm", this);
    edbhxx = field("edbhxx", this);
    combxb = choice("combxb", {QStringLiteral("男"), QStringLiteral("女")}, this);
    // Disabled because the group only displays; show() sets the sex through setChoice.
    combxb->setEnabled(false);
    edzt = field("edzt", this);
    edyxq = field("edyxq", this);
    edkl = field("edkl", this);
    edsfzxx = field("edsfzxx", this);
    const QList<QPair<QString, QWidget *>> rows = {
        {QStringLiteral("姓名"), edxm},        {QStringLiteral("编号"), edbhxx},
        {QStringLiteral("性别"), combxb},      {QStringLiteral("状态"), edzt},
        {QStringLiteral("有效期"), edyxq},     {QStringLiteral("卡类"), edkl},
        {QStringLiteral("身份证号"), edsfzxx},
    };
    layOutFields(grid, rows, columns, this);
}

void MemberInfoGroup::show(const MemberRecord &m)
{
    edxm->setText(m.name);
    edbhxx->setText(m.vipNo);
    setChoice(combxb, m.sex);
    edzt->setText(m.state);
    edyxq->setText(m.validUntil);
    edkl->setText(m.typeName);
    edsfzxx->setText(m.identityNo);
}

void MemberInfoGroup::clear()
{
    for (QLineEdit *box : {edxm, edbhxx, edzt, edyxq, edkl, edsfzxx})
        box->clear();
    // Index -1 blanks the sex box the same way a fresh group starts.
    combxb->setCurrentIndex(-1);
}

// --- MemberCardPanel ---------------------------------------------------------------------------

MemberCardPanel::MemberCardPanel(QWidget *parent, int columns)
    : QGroupBox(QStringLiteral("会员卡资料"), parent)
{
    const QStringList yesNo = {QStringLiteral("否"), QStringLiteral("是")};
    auto *grid = new QGridLayout(this);
    edkl = field("edkl", this);
    edbhxx = field("edbhxx", this);
    edxm = field("edxm", this);
    combsfcz = choice("combsfcz", yesNo, this);
    edye = field("edye", this);
    combsfjf = choice("combsfjf", yesNo, this);
    edjf = field("edjf", this);
    combzk = choice(
        "combzk",
        {QStringLiteral("不能折扣"), QStringLiteral("固定折扣"), QStringLiteral("浮动折扣")}, this);
    edzkl = field("edzkl", this);
    combsfxc = choice("combsfxc", yesNo, this);
    edcs = field("edcs", this);
    edjfjs = field("edjfjs", this);
    const QList<QPair<QString, QWidget *>> rows = {
        {QStringLiteral("卡类型"), edkl},     {QStringLiteral("编号"), edbhxx},
        {QStringLiteral("姓名"), edxm},       {QStringLiteral("是否允许充值"), combsfcz},
        {QStringLiteral("卡内余额"), edye},   {QStringLiteral("是否允许积分"), combsfjf},
        {QStringLiteral("卡内积分"), edjf},   {QStringLiteral("折扣形式分类"), combzk},
        {QStringLiteral("折扣率(%)"), edzkl}, {QStringLiteral("是否为限次卡"), combsfxc},
        {QStringLiteral("限用次数"), edcs},   {QStringLiteral("积分基数(元积一分)"), edjfjs},
    };
    layOutFields(grid, rows, columns, this);
    // Display only: the combo boxes carry their items as values to show.
    for (QComboBox *box : {combsfcz, combsfjf, combzk, combsfxc})
        box->setEnabled(false);
}

void MemberCardPanel::show(const MemberRecord &m)
{
    edkl->setText(m.typeName);
    edbhxx->setText(m.vipNo);
    edxm->setText(m.name);
    setChoice(combsfcz, m.valueCard);
    // The money value is shown through its own toString, so the panel keeps that formatting.
    edye->setText(m.surplusMoney.toString());
    setChoice(combsfjf, m.creditsCard);
    edjf->setText(QString::number(m.surplusCredists));
    setChoice(combzk, m.discountCard);
    // The card keeps the rate as a fraction; the label, like card issue, says percent.
    edzkl->setText(QString::number(m.discountRate * 100, 'g', 10));
    setChoice(combsfxc, m.usetimeCard);
    edcs->setText(QString::number(m.limitTime));
    edjfjs->setText(QString::number(m.creditsRate));
}

void MemberCardPanel::clear()
{
    for (QLineEdit *box : {edkl, edbhxx, edxm, edye, edjf, edzkl, edcs, edjfjs})
        box->clear();
    for (QComboBox *box : {combsfcz, combsfjf, combzk, combsfxc})
        box->setCurrentIndex(-1);
}

// --- MemberSearch ------------------------------------------------------------------------------

MemberSearch::MemberSearch(const Mode &first, const Mode &second, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Copying both modes into an array lets the two loops below index the radio, label and box by
    // the same i.
    const Mode modes[2] = {first, second};
    for (int i = 0; i < 2; ++i) {
        m_radios[i] = named(new QRadioButton(modes[i].radioCaption, this), modes[i].radioName);
        m_radios[i]->setMinimumHeight(touchHeight);
        layout->addWidget(m_radios[i]);
    }
    for (int i = 0; i < 2; ++i) {
        m_labels[i] = new QLabel(modes[i].label, this);
        m_boxes[i] = searchBox(modes[i].boxName, this);
        if (modes[i].masked)
            m_boxes[i]->setEchoMode(QLineEdit::Password);
        layout->addWidget(m_labels[i]);
        layout->addWidget(m_boxes[i], 1);
        // Each lambda captures its own i, so a radio always selects its own mode. An Enter in box
        // i reports mode i even though only the chosen box is visible.
        connect(m_radios[i], &QRadioButton::clicked, this, [this, i] { choose(i); });
        connect(m_boxes[i], &QLineEdit::returnPressed, this, [this, i] {
            const QString text = m_boxes[i]->text().trimmed();
            if (!text.isEmpty())
                emit entered(i, text);
        });
    }
    // Starting on mode 0 hides the second label and box before the widget is first shown.
    choose(0);
}

void MemberSearch::choose(int mode)
{
    m_mode = mode;
    m_radios[mode]->setChecked(true);
    for (int i = 0; i < 2; ++i) {
        m_labels[i]->setVisible(i == mode);
        m_boxes[i]->setVisible(i == mode);
    }
    // Clearing on every choice means switching modes discards a half-typed number instead of
    // searching with it in the other mode.
    m_boxes[mode]->clear();
    m_boxes[mode]->setFocus();
}

void MemberSearch::reset()
{
    // Both boxes are emptied, but only the current mode's box gets focus, and the chosen mode does
    // not change.
    m_boxes[0]->clear();
    m_boxes[1]->clear();
    box()->setFocus();
}

// --- MemberForm --------------------------------------------------------------------------------

MemberForm::MemberForm(QWidget *parent)
    : QDialog(parent)
    , m_operations(std::make_unique<MemberOperations>(m_client, Database::main()))
{ }

MemberForm::~MemberForm() = default;

void MemberForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A first show would make a busy form two thirds of the screen and squeeze its boxes; the
    // layout's own minimum keeps every box a finger high, and grows the form as panels show.
    // Fitted once the form's own show has shown and hidden its panels.
    if (!event->spontaneous()) {
        QMetaObject::invokeMethod(this, &MemberForm::fitOnScreen, Qt::QueuedConnection);
    }
}

void MemberForm::fitOnScreen()
{
    // Example: a size hint of 700 x 650 becomes 800 x 650; when the covered menu's frame is 1024 x
    // 768, the result grows to 1024 x 768.
    QSize wanted = sizeHint().expandedTo(QSize(800, 600));
    if (m_covered)
        wanted = wanted.expandedTo(m_covered->frameGeometry().size());
    fitToScreen(this, wanted);
    // The menu it was opened from would show around a smaller form: the cashier sees one
    // screen, the form, over the menu and within the screen.
    if (!m_covered || !screen())
        return;
    const QRect area = screen()->availableGeometry();
    QRect frame = frameGeometry();
    // The frame is centred on the menu, then clamped into the available area. Example: with an
    // area 1024 wide starting at 0, a frame 900 wide centred at x = 700 would start at 250. The
    // highest allowed left is 1024 - 900 = 124, so it starts at 124.
    frame.moveCenter(m_covered->frameGeometry().center());
    frame.moveLeft(qMax(area.left(), qMin(frame.left(), area.right() + 1 - frame.width())));
    frame.moveTop(qMax(area.top(), qMin(frame.top(), area.bottom() + 1 - frame.height())));
    move(frame.topLeft());
}

void MemberForm::done(int result)
{
    // A member form leaves no member behind for the next form or the checkout.
    m_member = MemberRecord();
    // Resetting here covers accept, reject and the close button alike, since all of them end in
    // done().
    m_found = false;
    clearMemberGlobals();
    // Opened next from elsewhere (the settings menu), it covers no menu.
    m_covered = nullptr;
    QDialog::done(result);
}

// An RAII guard: the constructor disables the form and sets the wait cursor, and the destructor
// undoes both in reverse order. busy() lets handlers ignore clicks and Enter keys that arrive
// during a call.
MemberForm::Busy::Busy(MemberForm &form)
    : m_form(form)
{
    m_form.m_busy = true;
    m_form.setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

MemberForm::Busy::~Busy()
{
    QApplication::restoreOverrideCursor();
    m_form.setEnabled(true);
    m_form.m_busy = false;
}

bool MemberForm::lookUp(const QString &cardNo, const QString &vipNo, const QString &personId,
                        MemberUse use, const QString &unreadablePrefix, bool newQuery,
                        MemberRecord::Names names)
{
    // Everything is reset first, so a failed lookup never leaves the previous member usable.
    m_found = false;
    m_member = MemberRecord();
    m_lastRefusal.clear();
    GstrVipQueryResult.clear();
    // The three inputs are checked together as one string; an empty concatenation is passed as it
    // is.
    const QString bad = memberNumberRefusal(cardNo + vipNo + personId);
    if (!bad.isEmpty()) {
        m_lastRefusal = bad;
        showMemberMessage(bad);
        return false;
    }
    MemberLookup found;
    {
        // The Busy scope closes before any message box, so the form is enabled again while the
        // cashier reads it.
        Busy busy(*this);
        found = newQuery ? lookUpMemberNew(m_client, cardNo, vipNo, personId, names)
                         : lookUpMember(m_client, cardNo, vipNo, names);
    }
    QString refusal = lookupFailureText(found, unreadablePrefix);
    // A state change whose answer was lost is decided by the card before its state is judged:
    // the cloud may have done it already.
    const bool changesState = use == MemberUse::Loss || use == MemberUse::Unfreeze
        || use == MemberUse::Cancel || use == MemberUse::ChangeCard;
    if (refusal.isEmpty() && changesState) {
        std::optional<MemberOperationResult> settled;
        {
            Busy busy(*this);
            settled = operations().settlePendingBooking(found.record);
        }
        // A pending booking settled with any status but Refused ends the lookup with its message,
        // and the member is not used. A Refused settlement queries again, because the card may
        // have changed. No settlement (nullopt) keeps the first answer.
        if (settled && settled->status != MemberOperationResult::Status::Refused) {
            m_lastRefusal = settled->message;
            showMemberMessage(settled->message);
            return false;
        }
        if (settled) {
            Busy busy(*this);
            found = newQuery ? lookUpMemberNew(m_client, cardNo, vipNo, personId, names)
                             : lookUpMember(m_client, cardNo, vipNo, names);
            refusal = lookupFailureText(found, unreadablePrefix);
        }
    }
    // The use check runs only on a record that was found; a query failure keeps its own text.
    if (refusal.isEmpty())
        refusal = memberRefusal(use, found.record);
    if (!refusal.isEmpty()) {
        m_lastRefusal = refusal;
        showMemberMessage(refusal);
        return false;
    }
    m_member = found.record;
    m_found = true;
    return true;
}

bool MemberForm::report(const MemberOperationResult &result)
{
    showMemberMessage(result.message);
    // Every outcome is shown, including a success, before the caller learns whether it was done.
    return result.done();
}

void MemberForm::addBalanceButtons(QBoxLayout *layout, const QString &confirmCaption,
                                   QPushButton *&b1, QPushButton *&b2, QPushButton *&b3,
                                   QPushButton *&bzwcx)
{
    auto *buttons = new QHBoxLayout;
    b1 = touchButton("b1", confirmCaption, this);
    b2 = touchButton("b2", QStringLiteral("取消"), this);
    b3 = touchButton("b3", QStringLiteral("退出"), this);
    bzwcx = touchButton("bzwcx", QStringLiteral("指纹查询"), this);
    // bzwcx comes first in the row even though it is made last. Only b3 is connected here; the
    // caller connects b1, b2 and bzwcx.
    for (QPushButton *b : {bzwcx, b1, b2, b3})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    connect(b3, &QPushButton::clicked, this, &QDialog::reject);
}
