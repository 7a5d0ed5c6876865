/*
 * Builds and runs the dialog that adjusts one open sale line: four tabs (rate, amount, gift, list
 * price), each with a confirm button and a back button, and an on-screen keypad. The keypad sends
 * made-up key presses to whichever widget has focus. Each confirm runs inside RunRule. A
 * LineAdjustments object for the line keyed by FintZjforzk checks the typed value first. A refusal
 * is shown and the dialog stays open; otherwise the cashier is asked and the change is applied,
 * which closes the dialog with accept. ShowLineAdjustment must fill the product text, the line
 * list and the key before the modal show, because the handlers read them.
 */
#include "kczkyhfrm.h"

#include <frontdesk/checkout/lineadjustments.h>

#include <frontdesk/foundation/ui/formwidgets.h>
#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/runrule.h>
#include <frontdesk/foundation/ui/showmodal.h>

#include <common/untPublicConst.h>
#include <platform/db/query.h>

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

// Created lazily by ShowLineAdjustment when it is still null.
Tkczkyhfom *kczkyhfom = nullptr;

namespace {

// Puts the optional content above a stretch, then a right-aligned row holding ok and back. The
// list-price tab passes null, so its page holds only the two buttons.
QWidget *page(QWidget *content, QPushButton *ok, QPushButton *back)
{
    auto *w = new QWidget;
    auto *layout = new QVBoxLayout(w);
    if (content)
        layout->addWidget(content);
    layout->addStretch();
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(back);
    layout->addLayout(row);
    return w;
}

} // namespace

Tkczkyhfom::Tkczkyhfom(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("kczkyhfom"));
    setWindowTitle(QStringLiteral("快餐单品折扣优惠"));
    txtsp = named(new QLabel, "txtsp");

    edzk = named(new QLineEdit, "edzk");
    edzk->setPlaceholderText(QStringLiteral("回车确认，<ESC>取消"));
    edyh = named(new QLineEdit, "edyh");
    for (QLineEdit *e : {edzk, edyh})
        e->installEventFilter(this);
    bzk = touchButton("bzk", QStringLiteral("确定"));
    bfh1 = touchButton("bfh1", QStringLiteral("返回"));
    byh = touchButton("byh", QStringLiteral("确定"));
    bfh2 = touchButton("bfh2", QStringLiteral("返回"));
    bzs = touchButton("bzs", QStringLiteral("确定"));
    bfh3 = touchButton("bfh3", QStringLiteral("返回"));
    suiButton13 = touchButton("suiButton13", QStringLiteral("确定"));
    suiButton14 = touchButton("suiButton14", QStringLiteral("返回"));

    auto *rate = new QWidget;
    auto *rateRow = new QHBoxLayout(rate);
    rateRow->addWidget(edzk);
    rateRow->addWidget(new QLabel(QStringLiteral("%")));
    RzPageControl1 = named(new QTabWidget, "RzPageControl1");
    RzPageControl1->addTab(page(rate, bzk, bfh1), QStringLiteral("折扣"));
    RzPageControl1->addTab(page(edyh, byh, bfh2), QStringLiteral("优惠"));
    RzPageControl1->addTab(page(new QLabel(QStringLiteral("单品赠送")), bzs, bfh3),
                           QStringLiteral("赠送"));
    RzPageControl1->addTab(page(nullptr, suiButton13, suiButton14), QStringLiteral("执行原价"));
    // Only pages 0 and 1 have an amount box. Moving to the gift or list-price page leaves focus
    // where it was.
    connect(RzPageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        // Each amount page starts empty.
        QLineEdit *edit = index == 0 ? edzk : index == 1 ? edyh : nullptr;
        if (edit) {
            edit->clear();
            edit->setFocus();
        }
    });

    panlsz = named(new QWidget, "panlsz");
    auto *keys = new QGridLayout(panlsz);
    // The 14 keys fill a grid four to a row, at row i / 4 and column i % 4. For example, index 13
    // ("←┘") lands at row 3, column 1.
    const QList<QPair<QString, int>> keyList {
        {"1", Qt::Key_1},         {"2", Qt::Key_2},      {"3", Qt::Key_3},
        {"4", Qt::Key_4},         {"5", Qt::Key_5},      {"6", Qt::Key_6},
        {"7", Qt::Key_7},         {"8", Qt::Key_8},      {"9", Qt::Key_9},
        {"0", Qt::Key_0},         {"·", Qt::Key_Period}, {"Del", Qt::Key_Delete},
        {"≮", Qt::Key_Backspace}, {"←┘", Qt::Key_Return}};
    for (int i = 0; i < keyList.size(); ++i) {
        auto *key = touchButton(nullptr, keyList[i].first);
        keys->addWidget(key, i / 4, i % 4);
        const int code = keyList[i].second;
        // Digits send their own label and the period key sends "."; Delete, Backspace and Return
        // send empty text. The eventFilter lets empty text through to the box and handles Return
        // itself.
        const QString text = code == Qt::Key_Period  ? QStringLiteral(".")
            : code >= Qt::Key_0 && code <= Qt::Key_9 ? keyList[i].first
                                                     : QString();
        connect(key, &QPushButton::clicked, this, [this, code, text] {
            // The press goes to the dialog's focus widget. If nothing has focus, the key does
            // nothing.
            QWidget *target = focusWidget();
            if (!target)
                return;
            QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
            QCoreApplication::sendEvent(target, &press);
        });
    }

    connect(bzk, &QPushButton::clicked, this, &Tkczkyhfom::bzkClick);
    connect(byh, &QPushButton::clicked, this, &Tkczkyhfom::byhClick);
    connect(bzs, &QPushButton::clicked, this, &Tkczkyhfom::bzsClick);
    connect(suiButton13, &QPushButton::clicked, this, &Tkczkyhfom::suiButton13Click);
    // All four back buttons reject, so the caller sees the same result whichever tab was open.
    for (QPushButton *back : {bfh1, bfh2, bfh3, suiButton14})
        connect(back, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(txtsp);
    layout->addWidget(RzPageControl1);
    layout->addWidget(panlsz);
}

void Tkczkyhfom::showEvent(QShowEvent *event)
{
    // FormShow runs after the base show, so each showing starts on page 0 with an empty, focused
    // rate box.
    QDialog::showEvent(event);
    FormShow();
}

void Tkczkyhfom::FormShow()
{
    RzPageControl1->setCurrentIndex(0);
    edzk->clear();
    edzk->setFocus();
}

bool Tkczkyhfom::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses on the two amount boxes are filtered; everything else takes the normal
    // route.
    if ((watched != edzk && watched != edyh) || event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        (watched == edzk ? bzk : byh)->click();
        return true;
    case Qt::Key_Escape:
        (watched == edzk ? bfh1 : bfh2)->click();
        return true;
    default:
        break;
    }
    const QString text = key->text();
    // Non-printable keys (Backspace, Delete, arrows) reach the box unchanged. Printable characters
    // get through only if they are a digit or "."; for example "8" is typed and "a" is swallowed.
    if (text.isEmpty() || !text.at(0).isPrint())
        return false;
    return !(text.at(0).isDigit() || text.at(0) == QLatin1Char('.'));
}

void Tkczkyhfom::finish(const QString &refusal, QLineEdit *focus)
{
    // A refusal keeps the dialog open and, when a box is given, sends focus back to it for a
    // retry. An empty refusal means the change was made, so the dialog closes.
    if (!refusal.isEmpty()) {
        ShowMessageBox(refusal, GstrMsgCaption);
        if (focus)
            focus->setFocus();
        return;
    }
    accept();
}

void Tkczkyhfom::bzkClick()
{
    RunRule([&] {
        LineAdjustments line(Database::main(), FintZjforzk);
        double rate = 0.0;
        // checkDiscount fills rate only for the apply step. Answering no to the question returns
        // with the typed rate and the dialog untouched.
        const QString refusal = line.checkDiscount(txtsp->text(), edzk->text(), &rate);
        if (!refusal.isEmpty())
            return finish(refusal, edzk);
        if (!AskYesNo(LineAdjustmentText::confirmDiscount))
            return;
        // discount returns its own refusal or empty; the dialog closes only on empty.
        finish(line.discount(rate));
    });
}

void Tkczkyhfom::byhClick()
{
    RunRule([&] {
        LineAdjustments line(Database::main(), FintZjforzk);
        Money amount;
        // Same order as the rate page: check and fill amount, ask, then reduce.
        const QString refusal = line.checkReduction(txtsp->text(), edyh->text(), &amount);
        if (!refusal.isEmpty())
            return finish(refusal, edyh);
        if (!AskYesNo(LineAdjustmentText::confirmReduction))
            return;
        finish(line.reduce(amount));
    });
}

void Tkczkyhfom::bzsClick()
{
    RunRule([&] {
        LineAdjustments line(Database::main(), FintZjforzk);
        // The gift takes no typed value, so a refusal is shown without moving focus.
        const QString refusal = line.checkGift();
        if (!refusal.isEmpty())
            return finish(refusal);
        if (!AskYesNo(LineAdjustmentText::confirmGift))
            return;
        finish(line.give());
    });
}

void Tkczkyhfom::suiButton13Click()
{
    // Unlike the other three pages, this one asks before anything is checked. Cancel leaves
    // without running any rule.
    if (!AskOkCancel(LineAdjustmentText::confirmListPrice, GstrMsgCaption))
        return;
    RunRule([&] {
        const QString refusal = LineAdjustments(Database::main(), FintZjforzk).listPrice();
        // On success the caller's line list is closed and reopened so it shows the restored price.
        // Because Fqkcmx is a QPointer, a list that has been deleted is skipped.
        if (refusal.isEmpty() && Fqkcmx) {
            Fqkcmx->close();
            Fqkcmx->open();
        }
        finish(refusal);
    });
}

void ShowLineAdjustment(const QString &caption, const QString &productNo,
                        const QString &productName, Query *lines, qint64 zj)
{
    if (!kczkyhfom)
        kczkyhfom = new Tkczkyhfom;
    kczkyhfom->setWindowTitle(caption);
    // For example, number "A01" and name "Rice" give "[A01] Rice".
    kczkyhfom->txtsp->setText(QLatin1Char('[') + productNo + QStringLiteral("] ") + productName);
    kczkyhfom->RzPageControl1->setCurrentIndex(0);
    kczkyhfom->edzk->clear();
    // The list and the key must be set before ShowModal, since every confirm handler reads them.
    kczkyhfom->Fqkcmx = lines;
    kczkyhfom->FintZjforzk = zj;
    ShowModal(kczkyhfom);
}
