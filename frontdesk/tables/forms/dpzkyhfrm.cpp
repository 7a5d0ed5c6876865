/*
 * The single-line price dialog: setMode chooses the captions and which inputs show, and each show
 * puts the focus on the entry or on the confirm button. The confirm button runs LinePricing
 * against the bill screen's current line in three steps: the check of the entry, a yes/no
 * question, then the change. Only a change that went through closes the dialog with accept. The
 * one instance is made on first use by LinePriceDialog and kept in dpzkyhfom.
 */
#include "dpzkyhfrm.h"

#include "wnAccountDetails.h"

#include <frontdesk/foundation/ui/formwidgets.h>
#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/numberkeypad.h>
#include <frontdesk/foundation/ui/runrule.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

// Stays null until LinePriceDialog creates the dialog.
Tdpzkyhfom *dpzkyhfom = nullptr;

Tdpzkyhfom::Tdpzkyhfom(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("dpzkyhfom"));
    setWindowTitle(QStringLiteral("单品操作"));
    tb = namedLabel("tb", QString(), this);
    tq = namedLabel("tq", QString(), this);
    labbf = namedLabel("labbf", QStringLiteral("%"), this);
    ed = named(new QLineEdit(this), "ed");
    ed->setMinimumHeight(touchHeight);
    ed->setPlaceholderText(QStringLiteral("回车确认，<ESC>取消"));
    // Only digits and dots can be typed, so no sign and no letters. Whether the text is a usable
    // number is left to LinePricing::checkEntry.
    ed->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), ed));
    panlsz = new NumberKeypad(this);
    bqd = touchButton("bqd", QStringLiteral("确  定"), this);
    bqx = touchButton("bqx", QStringLiteral("取  消"), this);

    auto *entry = new QHBoxLayout;
    entry->addWidget(tq);
    entry->addWidget(ed, 1);
    entry->addWidget(labbf);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bqd);
    buttons->addWidget(bqx);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tb);
    layout->addLayout(entry);
    layout->addWidget(panlsz);
    layout->addLayout(buttons);

    // Enter in the entry clicks the confirm button, so the keyboard and the touch button take the
    // same path through bqdClick.
    connect(ed, &QLineEdit::returnPressed, bqd, &QPushButton::click);
    connect(bqd, &QPushButton::clicked, this, &Tdpzkyhfom::bqdClick);
    connect(bqx, &QPushButton::clicked, this, &Tdpzkyhfom::bqxClick);
    // The captions are set in the constructor, so the labels are filled even before a caller picks
    // a mode.
    setMode(LinePriceMode::Price);
}

void Tdpzkyhfom::setMode(LinePriceMode mode)
{
    m_mode = mode;
    // Row i serves the mode whose integer value is i. A mode added to LinePriceMode needs its row
    // here, in the same position, or the index reads past the table.
    static const QString captions[][2] = {
        {QStringLiteral("单品变价"), QStringLiteral("新单价")},
        {QStringLiteral("单品折扣"), QStringLiteral("折扣率")},
        {QStringLiteral("单品优惠"), QStringLiteral("优惠金额")},
        {QStringLiteral("单品赠送"), QStringLiteral("单品赠送")},
    };
    const int i = static_cast<int>(mode);
    tb->setText(captions[i][0]);
    tq->setText(captions[i][1]);
    // The "%" sign shows only for the discount rate.
    labbf->setVisible(mode == LinePriceMode::Discount);
    // A gift needs no amount: only its confirmation.
    ed->setVisible(mode != LinePriceMode::Gift);
    panlsz->setVisible(mode != LinePriceMode::Gift);
}

void Tdpzkyhfom::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

// Runs on every show. A gift has no entry to type into, so the confirm button takes the focus and
// Enter confirms at once.
void Tdpzkyhfom::FormShow()
{
    if (m_mode == LinePriceMode::Gift)
        bqd->setFocus();
    else
        ed->setFocus();
}

void Tdpzkyhfom::bqdClick()
{
    // Without the bill screen there is no current line, and the click does nothing.
    if (!FAccountDetails)
        return;
    // A blank entry is treated as "0" before the check. This also covers the gift, whose entry is
    // hidden.
    if (ed->text().trimmed().isEmpty())
        ed->setText(QStringLiteral("0"));
    const bool ran = RunRule([&] {
        // The LinePricing is built anew on each click from the screen's bill and its current line
        // key, so it works on whichever line is current at that moment.
        LinePricing line(Database::main(), FAccountDetails->bill(),
                         FAccountDetails->currentLineKey());
        const QString refusal = line.checkEntry(m_mode, ed->text());
        if (!refusal.isEmpty()) {
            ShowInfo(refusal);
            ed->setFocus();
            return false;
        }
        // Answering no returns false without a message, and the dialog stays open with the entry
        // unchanged.
        if (!AskYesNo(LinePricing::question(m_mode)))
            return false;
        // apply gives "" when the change was made, or else a refusal that is shown like the
        // check's and keeps the dialog open.
        const QString changed = line.apply(m_mode, ed->text());
        if (!changed.isEmpty()) {
            ShowInfo(changed);
            ed->setFocus();
            return false;
        }
        return true;
    });
    if (!ran)
        return;
    // Reached only when the lambda returned true, after apply succeeded.
    accept();
}

void Tdpzkyhfom::bqxClick()
{
    reject();
}

Tdpzkyhfom *LinePriceDialog()
{
    if (!dpzkyhfom)
        dpzkyhfom = new Tdpzkyhfom;
    return dpzkyhfom;
}
