/*
 * Two dialogs seat an online order on a desk. Twlddjcfom handles reservations, with a desk chosen
 * from the free desks or typed with an on-screen keypad. Tzzddjcfom handles self-service orders,
 * whose desk comes fixed from the order. Both build a SeatingRequest from labels filled by the
 * caller, run OnlineOrderSeating::check, and ask for confirmation naming the desk the check
 * returned. Both then call seatOrder, which seats the order, prints tickets, calls the caller's
 * desk refresh and reports the result; each dialog accepts only when seatOrder returns true.
 */
#include "wlddjcfrm.h"

#include <common/GlobalVal.h>
#include <common/untPublicConst.h>
#include <frontdesk/foundation/ui/formwidgets.h>
#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/runrule.h>
#include <frontdesk/foundation/ui/untMouseKeyEvent.h>

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QVBoxLayout>

namespace {

// Takes the cashier number, cashier name and machine number at the moment of the call and records
// them on each request.
OrderConverter converter()
{
    return {GstrCashierNo, GstrCashierName, GstrMachineNo};
}

/** The keys "1".."9", "0", Backspace and Enter, typed into the focused box. */
QGridLayout *keypad(QWidget *form)
{
    auto *grid = new QGridLayout;
    const struct
    {
        const char *name;
        const char *caption;
        int key;
    } keys[] = {{"b1", "1", Qt::Key_1}, {"b2", "2", Qt::Key_2},
                {"b3", "3", Qt::Key_3}, {"b4", "4", Qt::Key_4},
                {"b5", "5", Qt::Key_5}, {"b6", "6", Qt::Key_6},
                {"b7", "7", Qt::Key_7}, {"b8", "8", Qt::Key_8},
                {"b9", "9", Qt::Key_9}, {"bb", "退格", Qt::Key_Backspace},
                {"b0", "0", Qt::Key_0}, {"be", "确认", Qt::Key_Return}};
    int i = 0;
    // Keys are laid out three per row by position. For example, entry 9 ("bb") goes to row 3,
    // column 0, and entry 11 ("be") goes to row 3, column 2.
    for (const auto &k : keys) {
        QPushButton *b = touchButton(k.name, QString::fromUtf8(k.caption), form);
        const int key = k.key;
        // key is captured by value, so each button keeps its own key after the loop.
        QObject::connect(b, &QPushButton::clicked, form, [key] { SimulateKeyStroke(key); });
        grid->addWidget(b, i / 3, i % 3);
        ++i;
    }
    return grid;
}

QLabel *value(QWidget *form, const char *name)
{
    return named(new QLabel(form), name);
}

/** Runs the seating after the question; shows the outcome. True when seated. */
bool seatOrder(const SeatingRequest &request, const QString &done,
               const std::function<void()> &refreshDesks)
{
    SeatingOutcome outcome;
    // A failed rule or a refusal in the outcome both return false, with no printing, desk refresh
    // or done message.
    if (!RunRule([&] {
            outcome
                = OnlineOrderSeating::seat(Database::main(), request, QDateTime::currentDateTime());
        }))
        return false;
    if (!outcome.refusal.isEmpty()) {
        ShowMessageBox(outcome.refusal, GstrMsgCaption);
        return false;
    }
    // The desk is seated; its lines can still be sent from the bill screen.
    RunRule([&] { OnlineOrderSeating::printTickets(outcome); });
    if (refreshDesks)
        refreshDesks();
    ShowMessageBox(done, GstrMsgCaption);
    return true;
}

} // namespace

Twlddjcfom::Twlddjcfom(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("wlddjcfom"));
    setWindowTitle(QStringLiteral("网络订单就餐"));
    auto *info = new QFormLayout;
    const struct
    {
        QLabel **label;
        const char *name;
        const char *caption;
    } rows[] = {{&labddh, "labddh", "网络订单号:"},
                {&labxm, "labxm", "客户姓名:"},
                {&labdh, "labdh", "客户电话:"},
                {&labdcsj, "labdcsj", "点餐时间:"},
                {&labrs, "labrs", "人数:"},
                {&labje, "labje", "总金额:"},
                {&labddsj, "labddsj", "预计到店时间:"},
                {&lably, "lably", "订单来源:"},
                {&labyzm, "labyzm", "验证码:"}};
    // Each row stores its new label through the member pointer in the table.
    for (const auto &r : rows) {
        *r.label = value(this, r.name);
        info->addRow(QString::fromUtf8(r.caption), *r.label);
    }
    edxth = named(new QComboBox(this), "edxth");
    // Editable so a desk not in the free list can be typed; OnlineOrderSeating::check decides
    // whether it is accepted.
    edxth->setEditable(true);
    edxth->setMinimumHeight(touchHeight);
    info->addRow(QStringLiteral("就餐桌帐"), edxth);

    bthtqr = touchButton("bthtqr", QStringLiteral("安排就餐"), this);
    btqx = touchButton("btqx", QStringLiteral("取  消"), this);
    connect(bthtqr, &QPushButton::clicked, this, &Twlddjcfom::bthtqrClick);
    connect(btqx, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(bthtqr);
    buttons->addWidget(btqx);

    auto *right = new QVBoxLayout;
    right->addLayout(keypad(this));
    right->addLayout(buttons);
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(info, 1);
    layout->addLayout(right);
    fitToScreen(this, QSize(720, 520));
}

void Twlddjcfom::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void Twlddjcfom::FormShow()
{
    edxth->clear();
    RunRule(
        [&] { edxth->addItems(OnlineOrderSeating::freeDesks(Database::main(), GstrMachineNo)); });
    // No desk is preselected: index -1 and empty edit text, so the cashier must choose or type
    // one.
    edxth->setCurrentIndex(-1);
    edxth->setEditText(QString());
    edxth->setFocus();
}

void Twlddjcfom::bthtqrClick()
{
    SeatingRequest request;
    request.kind = OnlineOrderKind::Reservation;
    request.orderNum = labddh->text().trimmed();
    // currentText is the edit text, which may have been typed rather than chosen.
    request.table = edxth->currentText();
    request.by = converter();
    auto refuse = [this](const QString &text) {
        ShowMessageBox(text, GstrMsgCaption);
        edxth->lineEdit()->selectAll();
        edxth->setFocus();
    };
    SeatingCheck check;
    if (!RunRule([&] { check = OnlineOrderSeating::check(Database::main(), request); }))
        return;
    // A refusal keeps the dialog open and selects the desk text so it can be retyped.
    if (!check.refusal.isEmpty()) {
        refuse(check.refusal);
        return;
    }
    // The question names check.table, the desk as the check resolved it, not the typed text.
    if (!AskOkCancel(QStringLiteral("确定要将网络订单%1安排到%2号桌就餐吗?")
                         .arg(request.orderNum, check.table),
                     GstrMsgCaption))
        return;
    if (seatOrder(request, QStringLiteral("网络订单下单完成!"), FfrmmainForWlddjc))
        accept();
}

Tzzddjcfom::Tzzddjcfom(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("zzddjcfom"));
    setWindowTitle(QStringLiteral("自助订单下单"));
    auto *info = new QFormLayout;
    const struct
    {
        QLabel **label;
        const char *name;
        const char *caption;
    } rows[] = {{&labddh, "labddh", "订单号:"},     {&labxm, "labxm", "点餐客户:"},
                {&labdcsj, "labdcsj", "点餐时间:"}, {&labrs, "labrs", "人数:"},
                {&labje, "labje", "总金额:"},       {&txtzh, "txtzh", "就餐桌号"}};
    for (const auto &r : rows) {
        *r.label = value(this, r.name);
        info->addRow(QString::fromUtf8(r.caption), *r.label);
    }
    // A hidden label for the order type that Twlddfom copies in; bthtqrClick sends it as
    // request.turn.
    labcs = value(this, "labcs");
    labcs->hide();

    bthtqr = touchButton("bthtqr", QStringLiteral("安排下单"), this);
    btqx = touchButton("btqx", QStringLiteral("取  消"), this);
    connect(bthtqr, &QPushButton::clicked, this, &Tzzddjcfom::bthtqrClick);
    connect(btqx, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(bthtqr);
    buttons->addWidget(btqx);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(info, 1);
    layout->addLayout(buttons);
    fitToScreen(this, QSize(520, 420));
}

void Tzzddjcfom::bthtqrClick()
{
    SeatingRequest request;
    request.kind = OnlineOrderKind::SelfService;
    request.orderNum = labddh->text().trimmed();
    request.turn = labcs->text().trimmed();
    request.table = txtzh->text().trimmed();
    request.by = converter();
    SeatingCheck check;
    if (!RunRule([&] { check = OnlineOrderSeating::check(Database::main(), request); }))
        return;
    if (!check.refusal.isEmpty()) {
        ShowMessageBox(check.refusal, GstrMsgCaption);
        return;
    }
    // An occupied desk isn't refused; instead the question asks whether to add to it.
    const QString question = check.occupied
        ? QStringLiteral("就餐桌帐不是空闲状态,要继续下单加菜吗？")
        : QStringLiteral("确定要将自助点餐订单%1安排到%2号桌就餐吗?")
              .arg(request.orderNum, check.table);
    if (!AskOkCancel(question, GstrMsgCaption))
        return;
    // Set only after the question and from the same check, so seating joins the open bill exactly
    // when the cashier agreed to add to an occupied desk.
    request.joinOpenBill = check.occupied;
    if (seatOrder(request, QStringLiteral("自助订单下单完成!"), FfrmmainForZzddjc))
        accept();
}
