/*
 * Dialog that moves, merges or copies a desk's bill onto another desk, with the choice made by
 * FintChangeOrMergeOrCopy through mode(). Each show resets the result and fills the source from
 * FLstvData. The two number boxes take digits only, and Enter pads a number, looks the desk up
 * through the main window and moves focus on. The action button reads both boxes again and refuses
 * a missing, held or identical desk. It then lets DeskMove check, asks the user and runs the move,
 * and ShowChangeorMergeAccount returns Fboolresult with the target desk.
 */
#include "wnChangeorMergeAccount.h"

#include "managerformlayout.h"

#include <frontdesk/foundation/ui/formwidgets.h>
#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/runrule.h>
#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/foundation/untDataBase.h>
#include <frontdesk/main/forms/mainfrm.h>

#include <common/untPublicConst.h>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

namespace {
// Set as a pixel size, so the text does not scale with the screen's DPI setting.
constexpr int fontPixels = 18;
} // namespace

TfrmChangeorMergeAccount::TfrmChangeorMergeAccount(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmChangeorMergeAccount"));
    QFont large = font();
    large.setPixelSize(fontPixels);
    setFont(large);
    auto *grid = new QGridLayout(this);
    grid->setSpacing(8);
    edtSerialNumberold = named(new QLineEdit, "edtSerialNumberold");
    edtSerialNumberNew = named(new QLineEdit, "edtSerialNumberNew");
    lblDeskvalueOld = namedLabel("lblDeskvalueOld");
    lblDeskvalueNew = namedLabel("lblDeskvalueNew");
    grid->addWidget(new QLabel(QStringLiteral("原台号")), 0, 0);
    grid->addWidget(edtSerialNumberold, 0, 1);
    grid->addWidget(lblDeskvalueOld, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("新台号")), 1, 0);
    grid->addWidget(edtSerialNumberNew, 1, 1);
    grid->addWidget(lblDeskvalueNew, 1, 2);
    // Key presses in both boxes pass through eventFilter first, which keeps them to digits,
    // Backspace, Enter and Escape.
    for (QLineEdit *edit : {edtSerialNumberold, edtSerialNumberNew}) {
        edit->setMinimumHeight(touchHeight);
        edit->installEventFilter(this);
    }

    QGridLayout *keypad = deskNumberKeypad(b, bb, be);
    grid->addLayout(keypad, 2, 0, 1, 3);

    // The caption starts empty; FormShow sets it for the mode on every show.
    btnChangeorMerge = touchButton("btnChangeorMerge", QString());
    btqx = touchButton("btqx", QStringLiteral("取  消"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnChangeorMerge);
    buttons->addWidget(btqx);
    grid->addLayout(buttons, 3, 0, 1, 3);
    connect(btnChangeorMerge, &QPushButton::clicked, this,
            &TfrmChangeorMergeAccount::btnChangeorMergeClick);
    connect(btqx, &QPushButton::clicked, this, &TfrmChangeorMergeAccount::btqxClick);
}

DeskMoveMode TfrmChangeorMergeAccount::mode() const
{
    // Any value other than 1 or 2, a negative one included, means Change.
    switch (FintChangeOrMergeOrCopy) {
    case 1:
        return DeskMoveMode::Merge;
    case 2:
        return DeskMoveMode::Copy;
    default:
        return DeskMoveMode::Change;
    }
}

void TfrmChangeorMergeAccount::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

// Runs on every show, so a form shown again starts with no result and no target. The title and
// button caption follow the mode that was set before showing. With a source desk, focus goes to
// the new-number box; without one, to the old-number box.
void TfrmChangeorMergeAccount::FormShow()
{
    FlstvDataChangeorMerge = nullptr;
    Fboolresult = false;
    setWindowTitle(DeskMove::title(mode()));
    btnChangeorMerge->setText(DeskMove::actionCaption(mode()));
    edtSerialNumberNew->clear();
    lblDeskvalueNew->clear();
    if (FLstvData) {
        edtSerialNumberold->setText(FLstvData->strSerialNumber);
        lblDeskvalueOld->setText(FLstvData->strSerialNumber + QLatin1Char('|')
                                 + FLstvData->strDeskName);
        edtSerialNumberNew->setFocus();
    } else {
        edtSerialNumberold->clear();
        lblDeskvalueOld->clear();
        edtSerialNumberold->setFocus();
    }
}

TLstvData *TfrmChangeorMergeAccount::findDesk(const QString &number) const
{
    // With no main window or empty text, the result is nullptr and no lookup is made. The number
    // is padded with PadZerosLeft to width 4 first, the same form the Enter handlers write back,
    // so typed and normalised numbers are looked up alike.
    if (!m_frmmain || number.isEmpty())
        return nullptr;
    return m_frmmain->GetLstvData(PadZerosLeft(number, 4));
}

bool TfrmChangeorMergeAccount::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses in the two number boxes are filtered; every other event goes on to QDialog.
    if (event->type() != QEvent::KeyPress
        || (watched != edtSerialNumberold && watched != edtSerialNumberNew))
        return QDialog::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() == Qt::Key_Escape) {
        btqx->click();
        return true;
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        if (watched == edtSerialNumberold)
            edtSerialNumberoldEnter();
        else
            edtSerialNumberNewEnter();
        return true;
    }
    // A key whose text is not a single digit is swallowed unless it is Backspace, so arrows,
    // Delete and Tab also do nothing in these boxes.
    const QString text = key->text();
    const bool digit = text.size() == 1 && text.at(0).isDigit();
    if (!digit && key->key() != Qt::Key_Backspace)
        return true; // desk numbers are digits
    return QDialog::eventFilter(watched, event);
}

void TfrmChangeorMergeAccount::edtSerialNumberoldEnter()
{
    // Blank text leaves focus where it is. Otherwise the padded number is written back and shown
    // with the desk name, or with an empty name when no desk matches, and focus still moves on.
    if (edtSerialNumberold->text().trimmed().isEmpty())
        return;
    const QString number = PadZerosLeft(edtSerialNumberold->text(), 4);
    edtSerialNumberold->setText(number);
    const TLstvData *desk = findDesk(number);
    lblDeskvalueOld->setText(number + QLatin1Char('|') + (desk ? desk->strDeskName : QString()));
    edtSerialNumberNew->setFocus();
}

void TfrmChangeorMergeAccount::edtSerialNumberNewEnter()
{
    if (edtSerialNumberNew->text().trimmed().isEmpty())
        return;
    const QString number = PadZerosLeft(edtSerialNumberNew->text(), 4);
    // Entering the source's own number clears the box with no message; the action button refuses
    // this case as well.
    if (number == PadZerosLeft(edtSerialNumberold->text(), 4)) {
        edtSerialNumberNew->clear();
        return;
    }
    edtSerialNumberNew->setText(number);
    const TLstvData *desk = findDesk(number);
    lblDeskvalueNew->setText(number + QLatin1Char('|') + (desk ? desk->strDeskName : QString()));
    btnChangeorMerge->setFocus();
}

void TfrmChangeorMergeAccount::refuse(const QString &message)
{
    ShowMessageBox(message, GstrMsgCaption);
}

// Every refusal shows a message and leaves the dialog open with Fboolresult false. The source
// lookup runs outside RunRule and replaces FLstvData even when a later step refuses.
void TfrmChangeorMergeAccount::btnChangeorMergeClick()
{
    using namespace DeskMoveText;
    const QString sourceText = edtSerialNumberold->text().trimmed();
    if (sourceText.isEmpty())
        return refuse(enterSource);
    TLstvData *source = findDesk(sourceText);
    if (!source)
        return refuse(noSource);
    FLstvData = source;
    RunRule([&] {
        // A conflict above zero that is not this machine's number means another machine holds the
        // source desk. Zero, or this machine's own number, lets the move go on.
        const int conflict = GetDeskConflict(source);
        if (conflict > 0 && conflict != MachineNoAsConflict())
            return refuse(sourceHeld);
        const QString targetText = edtSerialNumberNew->text().trimmed();
        if (targetText.isEmpty())
            return refuse(enterTarget);
        TLstvData *target = findDesk(targetText);
        // The target is stored before the remaining checks, so the caller still sees it when the
        // move is refused afterwards.
        FlstvDataChangeorMerge = target;
        if (!target)
            return refuse(noTarget);
        if (target == source)
            return refuse(sameDesk);
        // check runs before the question, so the user is only asked about a move that passed it;
        // run can still refuse after the user confirms.
        DeskMove move(Database::main(), MachineNoAsConflict());
        QString refusal = move.check(mode(), *source, *target);
        if (!refusal.isEmpty())
            return refuse(refusal);
        if (!AskOkCancel(DeskMove::question(mode()), GstrMsgCaption))
            return;
        refusal = move.run(mode(), *source, *target);
        if (!refusal.isEmpty())
            return refuse(refusal);
        Fboolresult = true;
        accept();
    });
}

void TfrmChangeorMergeAccount::btqxClick()
{
    reject();
}

DeskFormResult ShowChangeorMergeAccount(Tfrmmain &window, TLstvData *desk, int mode)
{
    auto form = std::make_unique<TfrmChangeorMergeAccount>();
    form->setMainWindow(&window);
    form->FLstvData = desk;
    form->FintChangeOrMergeOrCopy = mode;
    ShowModal(form.get());
    // The results are copied out before the form, which has no parent, is destroyed at the end of
    // this call.
    return {form->Fboolresult, form->FlstvDataChangeorMerge};
}
