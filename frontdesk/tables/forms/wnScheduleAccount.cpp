/*
 * Reserves a desk from a dialog. The constructor lays out the fields, a digit keypad and two
 * buttons, and sends the fields' key presses through eventFilter. Each show goes through showEvent
 * to FormShow, which resets the fields to their defaults and refills the desk chooser with the
 * free desks. The chooser's text is turned into a desk through the main window (deskOfChooser),
 * and the desk the caller passed in FLstvData is the fallback. btydqrClick checks the guest count
 * and hands the fields to Reservation::reserve; on success it records the desk in FcurLstvData and
 * sets Fboolresult before accepting, and ShowScheduleAccount returns both.
 */
#include "wnScheduleAccount.h"

#include "managerformlayout.h"

#include <frontdesk/foundation/ui/fieldkeyboards.h>
#include <frontdesk/foundation/ui/formwidgets.h>
#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/runrule.h>
#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/foundation/untDataBase.h>
#include <frontdesk/main/forms/mainfrm.h>
#include <frontdesk/tables/opentable.h>
#include <frontdesk/tables/reservation.h>

#include <common/timetext.h>
#include <common/untPublicConst.h>

#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

namespace {
// Pixel size of the form's font. setFont in the constructor applies it to the whole dialog, so
// child widgets inherit it.
constexpr int fontPixels = 18;
const QString hint = QStringLiteral("提示");
} // namespace

TfrmScheduleAccount::TfrmScheduleAccount(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmScheduleAccount"));
    setWindowTitle(QStringLiteral("预订管理"));
    QFont large = font();
    large.setPixelSize(fontPixels);
    setFont(large);
    auto *grid = new QGridLayout(this);
    grid->setSpacing(8);
    int row = 0;
    // Adds a caption and its widget as a new grid row and then advances row, so the rows appear in
    // the order of the calls below.
    const auto add = [&](const QString &caption, QWidget *widget) {
        widget->setMinimumHeight(touchHeight);
        grid->addWidget(new QLabel(caption), row, 0);
        grid->addWidget(widget, row++, 1);
    };
    combzh = named(new QComboBox, "combzh");
    // Editable so a desk number can be typed. NoInsert keeps typed text out of the item list,
    // which FormShow refills on each show.
    combzh->setEditable(true);
    combzh->setInsertPolicy(QComboBox::NoInsert);
    add(QStringLiteral("桌号"), combzh);
    edtGuestNumber = named(new QLineEdit, "edtGuestNumber");
    add(QStringLiteral("人数"), edtGuestNumber);
    edtServicerNo = named(new QLineEdit, "edtServicerNo");
    add(QStringLiteral("服务员"), edtServicerNo);
    edtGuestInfo = named(new QLineEdit, "edtGuestInfo");
    add(QStringLiteral("客人信息"), edtGuestInfo);
    // The keypad below has digits only; a guest's name or remark takes letters.
    FieldKeyboards::attach(edtGuestInfo, FieldKeyboards::Keys::Text);
    lblScheduleTimeValue = namedLabel("lblScheduleTimeValue");
    add(QStringLiteral("预订时间"), lblScheduleTimeValue);
    dtpSchedule = named(new QDateEdit, "dtpSchedule");
    sizeForTouch(dtpSchedule);
    dtpSchedule->setDisplayFormat(QStringLiteral("yyyy年M月d日"));
    medtSchedule = named(new QLineEdit, "medtSchedule");
    // Mask for hh:mm:ss: the first hour digit is optional and a blank fills empty places. The text
    // goes to Reservation as typed, and Reservation reports a bad value as badHeldTime.
    medtSchedule->setInputMask(QStringLiteral("90:00:00; "));
    auto *held = new QHBoxLayout;
    held->addWidget(dtpSchedule);
    held->addWidget(medtSchedule);
    dtpSchedule->setMinimumHeight(touchHeight);
    medtSchedule->setMinimumHeight(touchHeight);
    grid->addWidget(new QLabel(QStringLiteral("保留到")), row, 0);
    grid->addLayout(held, row++, 1);

    QGridLayout *keypad = deskNumberKeypad(b, bb, be);
    grid->addLayout(keypad, row++, 0, 1, 2);

    btydqr = touchButton("btydqr", QStringLiteral("预  订"));
    btqx = touchButton("btqx", QStringLiteral("取  消"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btydqr);
    buttons->addWidget(btqx);
    grid->addLayout(buttons, row, 0, 1, 2);

    // Every input field goes through eventFilter, so Enter moves on and Escape cancels. Keys typed
    // into an editable combo reach its own line edit, so that line edit is registered separately
    // below.
    for (QWidget *w : {static_cast<QWidget *>(combzh), static_cast<QWidget *>(edtGuestNumber),
                       static_cast<QWidget *>(edtServicerNo), static_cast<QWidget *>(edtGuestInfo),
                       static_cast<QWidget *>(dtpSchedule), static_cast<QWidget *>(medtSchedule)})
        w->installEventFilter(this);
    if (combzh->lineEdit())
        combzh->lineEdit()->installEventFilter(this);
    // Keeps FcurLstvData in step with the chooser. FormShow blocks signals while it refills, so
    // its reset to nullptr stands until the user changes the text.
    connect(combzh, &QComboBox::currentTextChanged, this, &TfrmScheduleAccount::combzhChange);
    connect(btydqr, &QPushButton::clicked, this, &TfrmScheduleAccount::btydqrClick);
    connect(btqx, &QPushButton::clicked, this, &TfrmScheduleAccount::btqxClick);
}

void TfrmScheduleAccount::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfrmScheduleAccount::FormShow()
{
    // A show starts with no result, so showing the form again does not report an earlier
    // reservation.
    Fboolresult = false;
    FcurLstvData = nullptr;
    edtGuestNumber->setText(QStringLiteral("1"));
    edtServicerNo->clear();
    edtGuestInfo->clear();
    const QDateTime now = QDateTime::currentDateTime();
    // The scheduled time is the moment the form opened, and the hold-until date and time start at
    // that same moment. For example, opened at 18:05:30, the desk is held until 18:05:30 today
    // unless edited.
    lblScheduleTimeValue->setText(now.toString(TimeText::format));
    dtpSchedule->setDate(now.date());
    medtSchedule->setText(now.toString(QStringLiteral("hh:mm:ss")));
    combzh->blockSignals(true);
    combzh->clear();
    // Only free desks are listed. The passed desk is then set as edit text in the form
    // "serial|name", which deskOfChooser parses back through Reservation::deskNumberOf, so it
    // shows even when it is not among the listed items.
    RunRule([&] { combzh->addItems(Reservation::freeDesks(Database::main())); });
    if (FLstvData)
        combzh->setEditText(FLstvData->strSerialNumber + QLatin1Char('|') + FLstvData->strDeskName);
    combzh->blockSignals(false);
    // Focus starts on the guest count with its text selected, so the first typed digit replaces
    // the default 1.
    edtGuestNumber->setFocus();
    edtGuestNumber->selectAll();
}

TLstvData *TfrmScheduleAccount::deskOfChooser() const
{
    const QString number = Reservation::deskNumberOf(combzh->currentText());
    // An empty number or a missing main window gives nullptr; btydqrClick then falls back to
    // FLstvData.
    if (number.isEmpty() || !Ffrmmain)
        return nullptr;
    return Ffrmmain->GetLstvData(number);
}

void TfrmScheduleAccount::combzhChange()
{
    FcurLstvData = deskOfChooser();
}

bool TfrmScheduleAccount::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses are handled here; every other event goes on to QDialog.
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    const bool escape = key->key() == Qt::Key_Escape;
    // In the chooser, Enter reserves, and any key that is not a digit, Escape or Backspace is
    // swallowed: typing "a" does nothing, while "7" reaches the line edit.
    if (watched == combzh || (combzh->lineEdit() && watched == combzh->lineEdit())) {
        if (enter) {
            btydqr->click();
            return true;
        }
        const QString text = key->text();
        const bool digit = text.size() == 1 && text.at(0).isDigit();
        if (!digit && !escape && key->key() != Qt::Key_Backspace)
            return true; // only digits reach the chooser
        return QDialog::eventFilter(watched, event);
    }
    // Outside the chooser, Escape clicks the cancel button, so btqxClick runs just as for a mouse
    // click.
    if (escape) {
        btqx->click();
        return true;
    }
    if (!enter)
        return QDialog::eventFilter(watched, event);
    // Enter walks from guest count to servicer to guest info, and on the last of these it
    // reserves. On the date or time fields it falls through to the dialog.
    if (watched == edtGuestNumber) {
        edtServicerNo->setFocus();
        return true;
    }
    if (watched == edtServicerNo) {
        edtGuestInfo->setFocus();
        return true;
    }
    if (watched == edtGuestInfo) {
        btydqr->click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmScheduleAccount::btydqrClick()
{
    // The question comes before any check, so answering no leaves the form open and unchanged.
    if (!AskYesNo(Reservation::question))
        return;
    // A non-empty text means the guest count was refused; the field is reselected so it can be
    // retyped.
    const QString guestRefusal = OpenTable::guestNumberRefusal(edtGuestNumber->text());
    if (!guestRefusal.isEmpty()) {
        ShowMessageBox(guestRefusal, hint);
        edtGuestNumber->selectAll();
        edtGuestNumber->setFocus();
        return;
    }
    // The chooser's desk takes precedence over the one passed in. With neither, the click ends
    // without a message.
    TLstvData *desk = deskOfChooser();
    if (!desk)
        desk = FLstvData;
    if (!desk)
        return;
    ReservationInput input;
    input.guestNumberText = edtGuestNumber->text();
    input.servicerNoText = edtServicerNo->text();
    input.guestInfo = edtGuestInfo->text();
    input.scheduledTime = lblScheduleTimeValue->text();
    input.heldDate = dtpSchedule->date();
    input.heldTimeText = medtSchedule->text();
    QString refusal;
    const bool ran = RunRule([&] {
        refusal = Reservation(Database::main(), MachineNoAsConflict()).reserve(*desk, input);
    });
    // When RunRule reports false, the form stays open and this method shows no message of its own.
    if (!ran)
        return;
    // Only a bad hold-until time is shown under the hint caption and moves focus to the time
    // field; other refusals use the program's caption.
    if (refusal == Reservation::badHeldTime) {
        ShowMessageBox(refusal, hint);
        medtSchedule->setFocus();
        return;
    }
    if (!refusal.isEmpty()) {
        ShowMessageBox(refusal, GstrMsgCaption);
        return;
    }
    // Both results are set before accept, so ShowScheduleAccount can read them once the modal loop
    // returns.
    FcurLstvData = desk;
    Fboolresult = true;
    accept();
}

void TfrmScheduleAccount::btqxClick()
{
    reject();
}

DeskFormResult ShowScheduleAccount(Tfrmmain &window, TLstvData *desk)
{
    // A new parentless form is created for each call, and unique_ptr deletes it after the results
    // have been copied out.
    auto form = std::make_unique<TfrmScheduleAccount>();
    form->FLstvData = desk;
    form->Ffrmmain = &window;
    form->FcurLstvData = nullptr;
    // Returns when the form closes; after a cancel, Fboolresult is still false from FormShow.
    ShowModal(form.get());
    return {form->Fboolresult, form->FcurLstvData};
}
