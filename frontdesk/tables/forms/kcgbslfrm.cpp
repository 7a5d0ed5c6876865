/*
 * The quantity dialog for the fast-food screen's current line. ShowQuantityForTakeAway fills in
 * the dish name and the old quantity from the screen's qkcmx record, clears the entry, remembers
 * the screen and shows the dialog. The confirm button sends the new quantity to
 * LineServices::setQuantity for that line's zj on the bill in txtkcdh. It then refreshes the
 * screen's figures and accepts. After an accept the caller reloads the screen's line query.
 */
#include "kcgbslfrm.h"

#include <frontdesk/tables/lineservices.h>
#include <frontdesk/tables/salelines.h>

#include <frontdesk/foundation/ui/formwidgets.h>
#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/numberkeypad.h>
#include <frontdesk/foundation/ui/runrule.h>
#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/tables/takeawayscreen.h>

#include <platform/db/query.h>

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

Tkcgbslfom *kcgbslfom = nullptr;

Tkcgbslfom::Tkcgbslfom(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("kcgbslfom"));
    setWindowTitle(QStringLiteral("改变数量"));
    txtcm = namedLabel("txtcm", QString(), this);
    txtysl = namedLabel("txtysl", QString(), this);
    edsl = named(new QLineEdit(this), "edsl");
    edsl->setMinimumHeight(touchHeight);
    // Only digits and dots can be typed. Whether the quantity is valid is decided by setQuantity.
    edsl->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), edsl));
    panlsz = new NumberKeypad(this);
    bqd = touchButton("bqd", QStringLiteral("确定"), this);
    bqx = touchButton("bqx", QStringLiteral("取消"), this);

    auto *fields = new QFormLayout;
    fields->addRow(txtcm);
    fields->addRow(QStringLiteral("原数量"), txtysl);
    fields->addRow(QStringLiteral("新数量"), edsl);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bqd);
    buttons->addWidget(bqx);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(panlsz);
    layout->addLayout(buttons);

    // Enter in the quantity clicks the confirm button.
    connect(edsl, &QLineEdit::returnPressed, bqd, &QPushButton::click);
    connect(bqd, &QPushButton::clicked, this, &Tkcgbslfom::bqdClick);
    connect(bqx, &QPushButton::clicked, this, &Tkcgbslfom::bqxClick);
}

void Tkcgbslfom::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void Tkcgbslfom::FormShow()
{
    edsl->setFocus();
}

void Tkcgbslfom::bqdClick()
{
    // The screen is the one recorded by ShowQuantityForTakeAway. Without an active line query that
    // has a record, the click does nothing and the dialog stays open.
    TakeAwayScreen *screen = FfrmTakeAwayForKcgbsl;
    if (!screen || !screen->qkcmx || !screen->qkcmx->isActive() || screen->qkcmx->isEmpty())
        return;
    const QString bill = screen->txtkcdh ? screen->txtkcdh->text().trimmed() : QString();
    const bool ran = RunRule([&] {
        Database db = Database::main();
        // The line key is read at click time from qkcmx's current record. The typed text is passed
        // on unchanged.
        const LineServiceOutcome out = LineServices::setQuantity(
            db, bill, screen->qkcmx->value(QStringLiteral("zj")).toLongLong(), edsl->text());
        // A refusal is shown, the dialog stays open and the focus returns to the quantity.
        if (!out.ok()) {
            ShowInfo(out.refusal);
            edsl->setFocus();
            return false;
        }
        // Every figure of the bill, the quantity total and the second screen as well.
        screen->RefreshMoneyAndpaidInNewTakeAway();
        return true;
    });
    if (!ran)
        return;
    accept();
}

void Tkcgbslfom::bqxClick()
{
    reject();
}

void ShowQuantityForTakeAway(TakeAwayScreen &screen)
{
    // The dialog is created before the line is checked, so it exists afterwards even when nothing
    // is shown.
    if (!kcgbslfom)
        kcgbslfom = new Tkcgbslfom;
    Query *line = screen.qkcmx;
    // Without an active, non-empty line query there is no current line, and no dialog is shown.
    if (!line || !line->isActive() || line->isEmpty())
        return;
    kcgbslfom->txtcm->setText(line->asString(QStringLiteral("ProductName")));
    kcgbslfom->txtysl->setText(QuantityText(line->asFloat(QStringLiteral("Number"))));
    kcgbslfom->edsl->clear();
    kcgbslfom->FfrmTakeAwayForKcgbsl = &screen;
    // The line query is reloaded only after an accepted change. A cancel leaves the screen as it
    // was.
    if (ShowModal(kcgbslfom) == QDialog::Accepted)
        screen.refreshQryXsmxOnetimesTakeAway();
}
