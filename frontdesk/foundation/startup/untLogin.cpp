/*
 * Runs the cashier login dialog and its change-password panel. Each time it is shown, FormShow
 * reloads the cashier list from the local database into the combo box, or ends the dialog when
 * there is none. btnLoginClick looks the chosen cashier up again, checks the password and loads
 * the rights. It then records the shift start and accepts. siokClick sends a password change to
 * the cloud and remembers the new password, so a login in the same showing accepts it. Every way
 * the dialog ends goes through done, whose FormClose archives uploaded sales rows once per
 * showing. FboolLoginSuccess tells the caller whether a cashier logged in.
 */
#include "untLogin.h"

#include "uploadarchive.h"
#include <frontdesk/foundation/cloud/cloudstore.h>
#include <frontdesk/foundation/ui/fieldkeyboards.h>
#include <frontdesk/foundation/ui/formwidgets.h>
#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/runrule.h>

#include <common/GlobalVal.h>
#include <common/untPublicConst.h>
#include <platform/db/storageerror.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

TfrmLogin::TfrmLogin(QWidget *parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Window)
{
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(QStringLiteral("Zuvi餐饮管理-登录"));
    resize(513, 300);

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    lblLoginfrmCation = new QLabel(this);
    lblLoginfrmCation->setObjectName(QStringLiteral("lblLoginfrmCation"));
    btnMin = new QPushButton(QStringLiteral("—"), this);
    btnMin->setObjectName(QStringLiteral("btnMin"));
    btnClose = new QPushButton(QStringLiteral("×"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    for (QPushButton *b : {btnMin, btnClose}) {
        b->setFlat(true);
        b->setAutoDefault(false);
        b->setMinimumSize(touchHeight, touchHeight);
    }
    top->addWidget(lblLoginfrmCation, 1);
    top->addWidget(btnMin);
    top->addWidget(btnClose);
    layout->addLayout(top);

    auto *form = new QFormLayout;
    cbbLoginUser = new QComboBox(this);
    cbbLoginUser->setObjectName(QStringLiteral("cbbLoginUser"));
    // Not editable, so the current text is always one of the loaded items, which the handlers
    // split at the first '|'.
    cbbLoginUser->setEditable(false);
    edtLoginPwd = new QLineEdit(this);
    edtLoginPwd->setObjectName(QStringLiteral("edtLoginPwd"));
    edtLoginPwd->setEchoMode(QLineEdit::Password);
    edtLoginPwd->setMinimumHeight(touchHeight);
    lblPWD = new QLabel(QStringLiteral("密    码:"), this);
    lblPWD->setObjectName(QStringLiteral("lblPWD"));
    form->addRow(QStringLiteral("收 款 员:"), cbbLoginUser);
    form->addRow(lblPWD, edtLoginPwd);
    layout->addLayout(form);

    auto *buttons = new QHBoxLayout;
    suiImageButton2 = new QPushButton(QStringLiteral("修改密码"), this);
    suiImageButton2->setObjectName(QStringLiteral("suiImageButton2"));
    btnLogin = new QPushButton(QStringLiteral("登录"), this);
    btnLogin->setObjectName(QStringLiteral("btnLogin"));
    for (QPushButton *b : {suiImageButton2, btnLogin}) {
        b->setAutoDefault(false);
        b->setMinimumSize(120, touchHeight);
    }
    buttons->addWidget(suiImageButton2);
    buttons->addStretch();
    buttons->addWidget(btnLogin);
    layout->addLayout(buttons);

    pnlChangePWD = new QWidget(this);
    pnlChangePWD->setObjectName(QStringLiteral("pnlChangePWD"));
    auto *panel = new QFormLayout(pnlChangePWD);
    auto secret = [this](const char *name) {
        auto *e = new QLineEdit(pnlChangePWD);
        e->setObjectName(QLatin1String(name));
        e->setEchoMode(QLineEdit::Password);
        e->setMinimumHeight(touchHeight);
        return e;
    };
    edtOrgPwd = secret("edtOrgPwd");
    edtNewPwd = secret("edtNewPwd");
    edtNewPwdOk = secret("edtNewPwdOk");
    panel->addRow(QStringLiteral("旧 密 码:"), edtOrgPwd);
    panel->addRow(QStringLiteral("新 密 码:"), edtNewPwd);
    panel->addRow(QStringLiteral("再输一次:"), edtNewPwdOk);
    auto *panelButtons = new QHBoxLayout;
    siok = new QPushButton(QStringLiteral("确定"), pnlChangePWD);
    siok->setObjectName(QStringLiteral("siok"));
    siCancel = new QPushButton(QStringLiteral("取消"), pnlChangePWD);
    siCancel->setObjectName(QStringLiteral("siCancel"));
    for (QPushButton *b : {siok, siCancel}) {
        b->setAutoDefault(false);
        b->setMinimumSize(120, touchHeight);
    }
    panelButtons->addStretch();
    panelButtons->addWidget(siok);
    panelButtons->addWidget(siCancel);
    panel->addRow(panelButtons);
    // The panel's room is kept while it is hidden: opening or closing it moves neither the
    // login nor the cashier's password box under the finger.
    pnlChangePWD->setMinimumWidth(513);
    keepRoomWhenHidden(pnlChangePWD);
    // lblPWD is hidden while the panel is open, so it also keeps its room.
    keepRoomWhenHidden(lblPWD);
    pnlChangePWD->hide();
    layout->addWidget(pnlChangePWD);

    connect(btnLogin, &QPushButton::clicked, this, &TfrmLogin::btnLoginClick);
    connect(btnClose, &QPushButton::clicked, this, &TfrmLogin::btnCloseClick);
    connect(btnMin, &QPushButton::clicked, this, &TfrmLogin::btnMinClick);
    connect(suiImageButton2, &QPushButton::clicked, this, &TfrmLogin::suiImageButton2Click);
    connect(siCancel, &QPushButton::clicked, this, &TfrmLogin::siCancelClick);
    connect(siok, &QPushButton::clicked, this, &TfrmLogin::siokClick);
    // activated fires only on the user's choice, not on setCurrentIndex, so loading the list does
    // not run this handler.
    connect(cbbLoginUser, &QComboBox::activated, this, &TfrmLogin::cbbLoginUserChange);
    // Return in the login password logs in. Return in the repeated new password confirms the
    // change.
    edtLoginPwd->installEventFilter(this);
    edtNewPwdOk->installEventFilter(this);
    // A password may hold letters.
    FieldKeyboards::attach({edtLoginPwd, edtOrgPwd, edtNewPwd, edtNewPwdOk},
                           FieldKeyboards::Keys::Text);
}

void TfrmLogin::showEvent(QShowEvent *event)
{
    // The password keyboard goes below the form, off the cashier's name and the buttons.
    if (!event->spontaneous())
        FieldKeyboards::leaveRoomBelow(this);
    QDialog::showEvent(event);
    FormShow();
}

void TfrmLogin::FormShow()
{
    pnlChangePWD->hide();
    lblPWD->show();
    // These are reset for each showing. m_closeHandled lets FormClose archive once again for this
    // showing.
    FboolLoginSuccess = false;
    m_closeHandled = false;
    lblLoginfrmCation->setText(GstrProductTitle + QStringLiteral("(") + GstrVersion
                               + QStringLiteral("  ") + GstrStoreCode + QStringLiteral(")-")
                               + GstrLoginTitle);
    GstrProgramDir = GstrAppPath;
    // Forgets a password changed in an earlier showing, so the stored digest decides again.
    FstrSkyNameNewNo.clear();
    FstrSkyNameNewPwd.clear();

    loadCashierList();
    // An empty list, including one left empty by a storage error, ends the dialog through
    // endWithoutCashiers.
    if (m_noCashiers) {
        // Not from inside the show: a dialog closed before its loop starts would never end.
        QMetaObject::invokeMethod(this, &TfrmLogin::endWithoutCashiers, Qt::QueuedConnection);
        return;
    }
    // A failure to load devices is only logged; logging in stays possible.
    try {
        CashierLogin::LoadTillDevices();
    } catch (const StorageError &e) {
        qWarning().noquote() << "till devices not loaded:" << e.logText();
    }
    edtLoginPwd->setFocus();
}

void TfrmLogin::loadCashierList()
{
    // The combo box, FstrlSkyAndPwd and m_cashiers are rebuilt together in the same order. Combo
    // index i is therefore m_cashiers[i], which storedDigest relies on.
    cbbLoginUser->clear();
    FstrlSkyAndPwd.clear();
    m_cashiers.clear();
    try {
        m_cashiers = CashierLogin::LoadCashiers();
    } catch (const StorageError &e) {
        // After a storage error the list stays empty, and m_noCashiers ends the showing.
        qWarning().noquote() << "cashier list not loaded:" << e.logText();
    }
    m_noCashiers = m_cashiers.isEmpty();
    for (const CashierEntry &c : m_cashiers) {
        FstrlSkyAndPwd << c.item() + QLatin1Char('=') + c.digest;
        cbbLoginUser->addItem(c.item());
    }
    if (!m_cashiers.isEmpty())
        cbbLoginUser->setCurrentIndex(0);
    edtLoginPwd->clear();
}

void TfrmLogin::endWithoutCashiers()
{
    // The cashier needs to know why the till ends.
    ShowMessageBox(QStringLiteral("没有收款员资料，无法登录！请先在后台设置收款员，程序将关闭。"),
                   GstrMsgCaption);
    // reject goes through done, so FormClose still archives before the dialog ends.
    reject();
}

void TfrmLogin::cbbLoginUserChange()
{
    edtLoginPwd->clear();
    edtLoginPwd->setFocus();
}

QString TfrmLogin::storedDigest() const
{
    const int index = cbbLoginUser->currentIndex();
    // Returns the digest as it was read at show time. It returns an empty string when nothing is
    // selected, for example index -1 on an empty combo box.
    return index >= 0 && index < m_cashiers.size() ? m_cashiers.at(index).digest : QString();
}

void TfrmLogin::btnLoginClick()
{
    FboolLoginSuccess = false;
    const QString item = cbbLoginUser->currentText().trimmed();
    if (item.isEmpty()) {
        cbbLoginUser->setFocus();
        ShowMessageBox(QStringLiteral("请选择收款员！"), GstrMsgCaption);
        return;
    }
    const QString password = edtLoginPwd->text().trimmed();
    if (password.isEmpty()) {
        edtLoginPwd->setFocus();
        ShowMessageBox(QStringLiteral("登录密码不能为空！"), GstrMsgCaption);
        return;
    }
    // Example: "07|AB" gives bar = 2, number "07" and name "AB". A text without '|' is the number
    // as a whole, with an empty name.
    const int bar = item.indexOf(QLatin1Char('|'));
    const QString number = bar < 0 ? item : item.left(bar);
    const QString name = bar < 0 ? QString() : item.mid(bar + 1);
    GrecSystemInfo.strCashierNo = number;
    GrecSystemInfo.strCashierName = name;

    // loggedIn is true only when the lambda returns true. Every refusal inside has already shown
    // its message and moved the focus.
    const bool loggedIn = RunRule([&]() -> bool {
        // The list was read when the form showed: the row counts as it stands now.
        const std::optional<CashierEntry> cashier = CashierLogin::FindCashier(number);
        if (!cashier) {
            refuseRemovedCashier();
            return false;
        }
        // A password changed in this form is not in the local sky row before the next download.
        const bool good = !FstrSkyNameNewNo.isEmpty() && number == FstrSkyNameNewNo
            ? password == FstrSkyNameNewPwd
            : CashierLogin::PasswordMatches(password, cashier->digest);
        if (!good) {
            ShowMessageBox(QStringLiteral("登录密码错误！"), GstrMsgCaption);
            edtLoginPwd->clear();
            edtLoginPwd->setFocus();
            return false;
        }
        // Missing rights are treated like a removed cashier: a message is shown and the list is
        // reloaded.
        if (!CashierLogin::LoadRights(number)) {
            refuseRemovedCashier();
            return false;
        }
        CashierLogin::SetCashier(number, name, password);
        CashierLogin::RecordShiftStart(number, name);
        return true;
    });
    if (!loggedIn)
        return;
    // This is the only place FboolLoginSuccess becomes true. accept then ends the dialog through
    // done.
    FboolLoginSuccess = true;
    accept();
}

void TfrmLogin::refuseRemovedCashier()
{
    ShowMessageBox(QStringLiteral("此收款员资料已被删除，请重新选择收款员！"), GstrMsgCaption);
    // Reloading drops the removed cashier from the combo box and clears the typed password.
    loadCashierList();
    cbbLoginUser->setFocus();
}

void TfrmLogin::btnCloseClick()
{
    FboolLoginSuccess = false;
    reject();
}

void TfrmLogin::btnMinClick()
{
    showMinimized();
}

void TfrmLogin::suiImageButton2Click()
{
    // The fields are cleared each time the panel opens, so text from an earlier attempt is never
    // sent.
    edtOrgPwd->clear();
    edtNewPwd->clear();
    edtNewPwdOk->clear();
    pnlChangePWD->show();
    lblPWD->hide();
    edtOrgPwd->setFocus();
}

void TfrmLogin::siCancelClick()
{
    pnlChangePWD->hide();
    lblPWD->show();
    edtLoginPwd->clear();
    edtLoginPwd->setFocus();
}

void TfrmLogin::siokClick()
{
    // Any remembered change is forgotten as soon as a new change is attempted, even if this
    // attempt is then refused.
    FstrSkyNameNewNo.clear();
    FstrSkyNameNewPwd.clear();
    const auto refuse = [](QLineEdit *edit, const QString &text) {
        ShowMessageBox(text, GstrMsgCaption);
        edit->selectAll();
        edit->setFocus();
    };
    const QString item = cbbLoginUser->currentText().trimmed();
    if (item.isEmpty()) {
        cbbLoginUser->setFocus();
        ShowMessageBox(QStringLiteral("请选择收款员！"), GstrMsgCaption);
        return;
    }
    const QString oldPassword = edtOrgPwd->text().trimmed();
    if (oldPassword.isEmpty())
        return refuse(edtOrgPwd, QStringLiteral("原密码不能为空！"));
    const QString oldDigest = CashierLogin::PasswordDigest(oldPassword);
    const QString newPassword = edtNewPwd->text().trimmed();
    const QString newDigest = CashierLogin::PasswordDigest(newPassword);
    // The old password is checked against the list read at show time, before the new fields are
    // looked at. A wrong old password is therefore reported first.
    if (oldDigest != storedDigest().trimmed().toUpper())
        return refuse(edtOrgPwd, QStringLiteral("旧密码错误！"));

    const int bar = item.indexOf(QLatin1Char('|'));
    const QString number = bar < 0 ? item : item.left(bar);
    const QString name = bar < 0 ? QString() : item.mid(bar + 1);
    if (newPassword.isEmpty())
        return refuse(edtNewPwd, QStringLiteral("新密码不能为空！"));
    if (edtNewPwdOk->text().trimmed().isEmpty())
        return refuse(edtNewPwdOk, QStringLiteral("新密码再输一次不能为空！"));
    if (newPassword != edtNewPwdOk->text().trimmed())
        return refuse(edtNewPwdOk, QStringLiteral("新密码与再输一次不同！"));

    QString message;
    // Only the two digests go to the cloud, never the typed passwords. On failure the panel stays
    // open with its fields.
    if (!CloudResetPassWD(HTTPRIO1, number, oldDigest, newDigest, message)) {
        ShowMessageBox(QStringLiteral("密码修改失败：") + message, GstrMsgCaption);
        return;
    }
    ShowMessageBox(QStringLiteral("密码修改成功！"), GstrMsgCaption);
    pnlChangePWD->hide();
    lblPWD->show();
    // btnLoginClick uses these until the next showing, because the local row still holds the old
    // digest.
    FstrSkyNameNewNo = number;
    FstrSkyNameNewPwd = newPassword;
    edtLoginPwd->clear();
    edtLoginPwd->setFocus();
    // A failed local record is only logged; the change at the cloud has already succeeded.
    try {
        CashierLogin::RecordPasswordChange(number, name, oldDigest, newDigest);
    } catch (const StorageError &e) {
        qWarning().noquote() << "password change not recorded:" << e.logText();
    }
}

// accept and reject both end here, so FormClose runs before the dialog closes.
void TfrmLogin::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void TfrmLogin::FormClose()
{
    if (m_closeHandled)
        return;
    m_closeHandled = true;
    // Moving a long history takes seconds: the cashier sees how far it got, never a frozen
    // screen. Nothing to move shows nothing.
    std::unique_ptr<QProgressDialog> progress;
    // The progress dialog is created on the first callback, and its range is fixed by that call's
    // total. The unique_ptr destroys the dialog when FormClose returns.
    ArchiveUploadedRows(100, [this, &progress](int moved, int total) {
        if (!progress) {
            progress = std::make_unique<QProgressDialog>(
                QStringLiteral("正在归档已上传的销售数据，请稍候..."), QString(), 0, total, this);
            progress->setWindowTitle(GstrMsgCaption);
            progress->setWindowModality(Qt::ApplicationModal);
            progress->setMinimumDuration(0);
            // No cancel button is shown, so the archive cannot be interrupted.
            progress->setCancelButton(nullptr);
            progress->show();
        }
        progress->setValue(moved);
        // Excluding user input lets the dialog repaint without accepting clicks while rows are
        // moved.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
}

bool TfrmLogin::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == edtLoginPwd) {
                btnLoginClick();
                return true;
            }
            if (watched == edtNewPwdOk) {
                siokClick();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}
