/*
 * Dialog that opens a desk for guests. The constructor lays out the desk, the start time, the
 * hidden reservation rows, three entry boxes and an on-screen keypad whose keys are sent as key
 * strokes. Each show fills the form from FLstvData and stamps the start time. Enter moves from
 * guest count to waiter to guest information and then presses open. btnOpenDeskClick hands the
 * entries to OpenTable::open inside RunRule and reports its refusal text, and ShowOpenAccount
 * returns whether the desk was opened.
 */
#include "wnOpenAccount.h"

#include <frontdesk/tables/opentable.h>

#include <frontdesk/foundation/ui/fieldkeyboards.h>
#include <frontdesk/foundation/ui/formwidgets.h>
#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/runrule.h>
#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/foundation/ui/untMouseKeyEvent.h>

#include <common/timetext.h>

#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

namespace {

// Large enough to read at arm's length and to hit with a finger.
constexpr int fontPixels = 18;
// The minimum size of each keypad key; keyHeight is also the minimum height of the open and cancel
// buttons.
constexpr int keyWidth = 88;
constexpr int keyHeight = 56;

// Returns the caption label so the reservation rows can name it and hide it together with its
// value.
QLabel *addCaption(QGridLayout *grid, int row, const QString &caption, QLabel *value)
{
    auto *label = new QLabel(caption);
    grid->addWidget(label, row, 0);
    grid->addWidget(value, row, 1);
    return label;
}

} // namespace

TfrmOpenAccount::TfrmOpenAccount(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmOpenAccount"));
    setWindowTitle(QStringLiteral("桌账开台"));
    QFont large = font();
    large.setPixelSize(fontPixels);
    setFont(large);
    auto *grid = new QGridLayout(this);
    grid->setSpacing(8);

    lblDesknames = namedLabel("lblDesknames");
    addCaption(grid, 0, QStringLiteral("桌号"), lblDesknames);
    lblStartTimeValue = namedLabel("lblStartTimeValue");
    addCaption(grid, 1, QStringLiteral("开台时间"), lblStartTimeValue);
    lblScheduleTimeValue = namedLabel("lblScheduleTimeValue");
    Label1 = named(addCaption(grid, 2, QStringLiteral("预定时间"), lblScheduleTimeValue), "Label1");
    lblRetentionTime = namedLabel("lblRetentionTime");
    Label2 = named(addCaption(grid, 3, QStringLiteral("最晚保留到"), lblRetentionTime), "Label2");
    // The reservation rows start hidden; FormShow shows them only for a reserved desk.
    for (QWidget *w :
         {static_cast<QWidget *>(Label1), static_cast<QWidget *>(Label2),
          static_cast<QWidget *>(lblScheduleTimeValue), static_cast<QWidget *>(lblRetentionTime)})
        w->setVisible(false);

    // Each box sits in column 1 with its caption in column 0, and this form filters its key
    // presses.
    auto edit = [&](QLineEdit *&e, const char *name, int row, const QString &caption) {
        e = named(new QLineEdit, name);
        e->setMinimumHeight(touchHeight);
        e->installEventFilter(this);
        grid->addWidget(new QLabel(caption), row, 0);
        grid->addWidget(e, row, 1);
    };
    edit(edtGuestNumber, "edtGuestNumber", 4, QStringLiteral("人数"));
    edit(edtServicerNo, "edtServicerNo", 5, QStringLiteral("服务员"));
    edit(edtGuestInfo, "edtGuestInfo", 6, QStringLiteral("客人信息"));
    // The keypad below has digits only; a guest's name or remark takes letters.
    FieldKeyboards::attach(edtGuestInfo, FieldKeyboards::Keys::Text);

    auto *keypad = new QGridLayout;
    keypad->setSpacing(6);
    // Each key is a button that, when clicked, sends key code k through SimulateKeyStroke. Names
    // are QStrings here because the digit names are built with arg.
    auto key = [&](QPushButton *&button, const QString &name, const QString &caption, int k,
                   int row, int column) {
        button = touchButton(nullptr, caption);
        button->setObjectName(name);
        button->setMinimumSize(keyWidth, keyHeight);
        keypad->addWidget(button, row, column);
        connect(button, &QPushButton::clicked, this, [k] { SimulateKeyStroke(k); });
    };
    // Digits 1 to 9 fill three rows from the top: 1 at (0, 0), 5 at (1, 1), 9 at (2, 2). Row 3
    // holds backspace, 0 and confirm. Qt::Key_0 + i works because the digit key codes are
    // consecutive.
    for (int i = 1; i <= 9; ++i)
        key(b[i], QStringLiteral("b%1").arg(i), QString::number(i), Qt::Key_0 + i, (i - 1) / 3,
            (i - 1) % 3);
    key(b[0], QStringLiteral("b0"), QStringLiteral("0"), Qt::Key_0, 3, 1);
    key(btnBackspace, QStringLiteral("btnBackspace"), QStringLiteral("←"), Qt::Key_Backspace, 3, 0);
    // The confirm key sends Return, so in an entry box it follows the same Enter chain as a
    // physical keyboard.
    key(btnEnter, QStringLiteral("btnEnter"), QStringLiteral("确定"), Qt::Key_Return, 3, 2);
    grid->addLayout(keypad, 7, 0, 1, 2);

    btnOpenDesk = touchButton("btnOpenDesk", QStringLiteral("开  台"));
    btnCancel = touchButton("btnCancel", QStringLiteral("取  消"));
    auto *buttons = new QHBoxLayout;
    for (QPushButton *button : {btnOpenDesk, btnCancel}) {
        button->setMinimumHeight(keyHeight);
        buttons->addWidget(button);
    }
    grid->addLayout(buttons, 8, 0, 1, 2);
    connect(btnOpenDesk, &QPushButton::clicked, this, &TfrmOpenAccount::btnOpenDeskClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmOpenAccount::btnCancelClick);
}

void TfrmOpenAccount::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfrmOpenAccount::FormShow()
{
    Fboolresult = false;
    // intFlag 2 is what marks the desk as reserved here; only then are the scheduled and retention
    // times filled in and shown.
    m_reserved = FLstvData && FLstvData->intFlag == 2;
    if (m_reserved) {
        lblScheduleTimeValue->setText(FLstvData->strScheduledTime);
        lblRetentionTime->setText(FLstvData->strRetentionTime);
    }
    for (QWidget *w :
         {static_cast<QWidget *>(Label1), static_cast<QWidget *>(Label2),
          static_cast<QWidget *>(lblScheduleTimeValue), static_cast<QWidget *>(lblRetentionTime)})
        w->setVisible(m_reserved);
    if (FLstvData)
        lblDesknames->setText(FLstvData->strSerialNumber + QLatin1Char('|')
                              + FLstvData->strDeskName);
    // Guest count defaults to 1 and is selected, so the first digit typed replaces it.
    edtGuestNumber->setText(QStringLiteral("1"));
    edtServicerNo->clear();
    edtGuestInfo->clear();
    // The start time is taken when the form is shown, not when open is pressed, and is passed on
    // as this text.
    lblStartTimeValue->setText(QDateTime::currentDateTime().toString(TimeText::format));
    edtGuestNumber->setFocus();
    edtGuestNumber->selectAll();
}

bool TfrmOpenAccount::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    // Enter steps from guest count to waiter to guest information and then presses open; Escape
    // cancels only from the guest count box.
    if (watched == edtGuestNumber && enter) {
        edtServicerNo->setFocus();
        return true;
    }
    if (watched == edtGuestNumber && key == Qt::Key_Escape) {
        btnCancel->click();
        return true;
    }
    if (watched == edtServicerNo && enter) {
        edtGuestInfo->setFocus();
        return true;
    }
    if (watched == edtGuestInfo && enter) {
        btnOpenDesk->click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmOpenAccount::btnOpenDeskClick()
{
    // With no desk the button does nothing. When RunRule returns false, the dialog is left exactly
    // as it is.
    if (!FLstvData)
        return;
    OpenTableInput input;
    input.guestNumberText = edtGuestNumber->text();
    input.servicerNoText = edtServicerNo->text();
    input.guestInfo = edtGuestInfo->text();
    input.startTime = lblStartTimeValue->text();
    input.reserved = m_reserved;
    input.scheduledTime = lblScheduleTimeValue->text();
    input.retentionTime = lblRetentionTime->text();
    QString refusal;
    const bool ran
        = RunRule([&] { refusal = OpenTable::open(Database::main(), *FLstvData, input); });
    if (!ran)
        return;
    // The not-free refusal shows its message and then closes the dialog as rejected. Any other
    // refusal keeps the dialog open with the guest count selected for another try. An empty
    // refusal means the desk was opened.
    if (refusal == OpenTable::notFreeRefusal) {
        ShowMessageBox(refusal, QStringLiteral("提示"));
        reject();
        return;
    }
    if (!refusal.isEmpty()) {
        ShowMessageBox(refusal, QStringLiteral("提示"));
        edtGuestNumber->selectAll();
        edtGuestNumber->setFocus();
        return;
    }
    Fboolresult = true;
    accept();
}

void TfrmOpenAccount::btnCancelClick()
{
    reject();
}

bool ShowOpenAccount(TLstvData *desk)
{
    // The form has no parent and is destroyed on return, after Fboolresult has been read.
    auto form = std::make_unique<TfrmOpenAccount>();
    form->FLstvData = desk;
    ShowModal(form.get());
    return form->Fboolresult;
}
