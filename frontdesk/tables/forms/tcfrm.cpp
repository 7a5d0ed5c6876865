/*
 * Asks for the reason of a line return and, unless only the reason is wanted, returns a quantity
 * of the bill screen's current line. Each showing reloads the reasons. "确  定" either stores the
 * reason and accepts, or checks the quantity in edsl, asks for confirmation and calls
 * LineReturns::returnLine for the bill FstrOddNumbersforTc. Closing by any path clears the
 * reason-only mode in done.
 */
#include "tcfrm.h"

#include "wnAccountDetails.h"

#include <frontdesk/foundation/ui/formwidgets.h>
#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/runrule.h>
#include <frontdesk/tables/linereturns.h>

#include <platform/db/query.h>

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

Ttcfom *tcfom = nullptr;

Ttcfom::Ttcfom(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("tcfom"));
    setWindowTitle(QStringLiteral("退菜窗口"));
    txtcm = namedLabel("txtcm", QString(), this);
    txtcm->hide();
    edsl = named(new QLineEdit(this), "edsl");
    // Only digits and dots can be typed; LineReturns::checkQuantity judges the number itself.
    edsl->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), edsl));
    edsl->hide();
    Combtcly = named(new QComboBox(this), "Combtcly");
    Combtcly->setEditable(false);
    Combtcly->setMinimumSize(280, touchHeight);
    // Filtered so Enter and Escape in the combo act as the two buttons.
    Combtcly->installEventFilter(this);
    bqd = touchButton("bqd", QStringLiteral("确  定"), this);
    bqx = touchButton("bqx", QStringLiteral("取  消"), this);
    for (QPushButton *b : {bqd, bqx})
        b->setMinimumWidth(120);

    auto *reason = new QHBoxLayout;
    reason->addWidget(namedLabel(nullptr, QStringLiteral("退菜理由"), this));
    reason->addWidget(Combtcly, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bqd);
    buttons->addWidget(bqx);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(txtcm);
    layout->addWidget(edsl);
    layout->addLayout(reason);
    layout->addLayout(buttons);

    connect(bqd, &QPushButton::clicked, this, &Ttcfom::bqdClick);
    connect(bqx, &QPushButton::clicked, this, &Ttcfom::bqxClick);
}

void Ttcfom::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void Ttcfom::FormShow()
{
    FstrRetreat.clear();
    Combtcly->clear();
    // Reasons are reloaded on every showing, and the first one is preset when any exist.
    RunRule([&] { Combtcly->addItems(LineReturns::reasons(Database::main())); });
    if (Combtcly->count() > 0)
        Combtcly->setCurrentIndex(0);
    Combtcly->setFocus();
}

bool Ttcfom::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Combtcly && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            bqd->click();
            // Consumed, so the combo itself does not also handle the key.
            return true;
        }
        if (key == Qt::Key_Escape) {
            bqx->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void Ttcfom::bqdClick()
{
    // Reason-only mode touches no database; the caller reads FstrRetreat after Accepted.
    if (fboolIsDeleteForAccountDetails) {
        FstrRetreat = Combtcly->currentText();
        accept();
        return;
    }
    // Without a bill screen the click does nothing and the dialog stays open.
    if (!FfrmAccountDetailsforTC)
        return;
    const bool ran = RunRule([&] {
        Database db = Database::main();
        const qint64 zj = FfrmAccountDetailsforTC->currentLineKey();
        double quantity = 0;
        QString refusal = LineReturns::checkQuantity(db, FstrOddNumbersforTc.trimmed(), zj,
                                                     edsl->text(), &quantity);
        // A refused quantity keeps the dialog open for a correction or Escape. A refusal of the
        // return itself, after confirmation, closes it as Rejected.
        if (!refusal.isEmpty()) {
            ShowInfo(refusal);
            return false;
        }
        if (!AskYesNo(LineReturnText::confirm))
            return false;
        refusal = LineReturns::returnLine(db, FstrOddNumbersforTc.trimmed(), zj, quantity,
                                          Combtcly->currentText());
        if (!refusal.isEmpty()) {
            ShowInfo(refusal);
            reject();
            return false;
        }
        return true;
    });
    if (!ran)
        return;
    accept();
}

void Ttcfom::bqxClick()
{
    FstrRetreat.clear();
    reject();
}

void Ttcfom::done(int result)
{
    // Runs for accept, reject and every other close, so a caller wanting the reason only must set
    // the mode again before each showing.
    fboolIsDeleteForAccountDetails = false;
    QDialog::done(result);
}

Ttcfom *ReturnDialog()
{
    if (!tcfom)
        tcfom = new Ttcfom;
    return tcfom;
}
