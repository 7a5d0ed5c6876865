/*
 * A dialog edits the web-shop account: three text fields and three no/yes combos. Each time it is
 * shown, FormShow reads the stored account through RunRule and fills the fields, or resets the
 * combos when there is none. It also records in boolhasdata whether one was read. Saving checks
 * the entries with WebshopAccounts::refusal, saves with that flag, and only then copies the three
 * choices into the global settings. A single instance is kept in frmNetOrderSet: it is created on
 * first use and freed by FreeNetOrderSettings.
 */
#include "wnNetOrderSet.h"

#include "fieldkeyboards.h"
#include "formwidgets.h"
#include "messageboxes.h"
#include "orderingdevicerequest.h"
#include "runrule.h"
#include "settingscombos.h"
#include "showmodal.h"

#include <frontdesk/foundation/untDataBase.h>
#include <frontdesk/foundation/webshopaccount.h>

#include <common/GlobalVal.h>
#include <common/untPublicConst.h>
#include <platform/db/storageerror.h>

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

TfrmNetOrderSet *frmNetOrderSet = nullptr;

namespace {

// A statement the engine refused is told in the form's own words; the engine's text, which
// tells a cashier nothing, goes to the debug log for whoever helps. A cause the layer names (a
// full disk, a lost server) keeps its own words.
template<typename Step>
auto inOwnWords(const QString &failed, Step step)
{
    // The message and the step are copied into the returned lambda, so it can run after this call
    // returns. Errors with another cause are rethrown unchanged.
    return [failed, step] {
        try {
            step();
        } catch (const StorageError &e) {
            if (e.cause() != StorageError::Cause::Statement)
                throw;
            WriteDebugLog(e.logText());
            // A statement error is logged with the engine's text and then replaced by a new error
            // that carries only the form's message.
            throw StorageError(failed);
        }
    };
}

const QString readFailed = QStringLiteral("网络订单下载参数读取失败，请联系技术支持！");
const QString saveFailed = QStringLiteral("网络订单下载参数保存失败，参数未保存，请联系技术支持！");

} // namespace

TfrmNetOrderSet::TfrmNetOrderSet(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmNetOrderSet"));
    setWindowTitle(QStringLiteral("网络订单下载参数"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    // Each text field gets its object name and a touch-height minimum before it is added as a
    // labelled row.
    auto edit = [&](const char *name, const QString &label) {
        auto *e = named(new QLineEdit, name);
        e->setMinimumHeight(touchHeight);
        form->addRow(label, e);
        return e;
    };
    RzEditNo = edit("RzEditNo", QStringLiteral("网络餐厅编号"));
    RzEditName = edit("RzEditName", QStringLiteral("网络餐厅名称"));
    RzEditPwd = edit("RzEditPwd", QStringLiteral("通讯密码"));
    RzEditPwd->setEchoMode(QLineEdit::Password);
    FieldKeyboards::attach({RzEditNo, RzEditName, RzEditPwd}, FieldKeyboards::Keys::Text);
    const QStringList noYes = SettingsCombos::noYes();
    RzComboBoxYD = SettingsCombos::make("RzComboBoxYD", noYes);
    RzComboBoxWM = SettingsCombos::make("RzComboBoxWM", noYes);
    RzComboBoxZZ = SettingsCombos::make("RzComboBoxZZ", noYes);
    form->addRow(QStringLiteral("是否支持网络预订"), RzComboBoxYD);
    form->addRow(QStringLiteral("是否支持网络外卖"), RzComboBoxWM);
    form->addRow(QStringLiteral("是否支持自助点餐"), RzComboBoxZZ);
    layout->addLayout(form);

    auto *buttons = new QHBoxLayout;
    suiButtonsave = touchButton("suiButtonsave", QStringLiteral("保存"));
    bfh = touchButton("bfh", QStringLiteral("取消"));
    suiButton2 = touchButton("suiButton2", QStringLiteral("返回"));
    bsc = touchButton("bsc", QStringLiteral("点菜宝菜单下载"));
    for (QPushButton *b : {suiButtonsave, bfh, suiButton2, bsc})
        buttons->addWidget(b);
    layout->addLayout(buttons);

    connect(suiButtonsave, &QPushButton::clicked, this, &TfrmNetOrderSet::suiButtonsaveClick);
    connect(bfh, &QPushButton::clicked, this, &TfrmNetOrderSet::bfhClick);
    connect(suiButton2, &QPushButton::clicked, this, &TfrmNetOrderSet::suiButton2Click);
    connect(bsc, &QPushButton::clicked, this, &TfrmNetOrderSet::bscClick);
}

void TfrmNetOrderSet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfrmNetOrderSet::FormShow()
{
    // The flag is cleared before the read, so a read that yields nothing leaves it false for the
    // next save.
    boolhasdata = false;
    std::optional<WebshopAccount> account;
    RunRule(inOwnWords(readFailed, [&] { account = WebshopAccounts::read(Database::main()); }));
    // When no account was read, only the combos are reset, to their first entry. The text fields
    // keep whatever they held.
    if (!account) {
        for (QComboBox *c : {RzComboBoxYD, RzComboBoxWM, RzComboBoxZZ})
            c->setCurrentIndex(0);
        return;
    }
    boolhasdata = true;
    RzEditNo->setText(account->WebshopSerialNumber);
    RzEditName->setText(account->WebshopName);
    RzEditPwd->setText(account->Pwd);
    SettingsCombos::select(RzComboBoxYD, account->Schedule);
    SettingsCombos::select(RzComboBoxWM, account->TakeAway);
    SettingsCombos::select(RzComboBoxZZ, account->Selfhelp);
}

void TfrmNetOrderSet::suiButtonsaveClick()
{
    // The combos' current indexes are stored as the three choices, so each combo's option order is
    // the stored value.
    const WebshopAccount account {RzEditNo->text().trimmed(),   RzEditName->text().trimmed(),
                                  RzEditPwd->text().trimmed(),  RzComboBoxYD->currentIndex(),
                                  RzComboBoxWM->currentIndex(), RzComboBoxZZ->currentIndex()};
    const QString refusal = WebshopAccounts::refusal(account);
    if (!refusal.isEmpty()) {
        // The first empty field among the number and the name gets the focus. Otherwise the
        // password field does, for example with number "A1" and a blank name, the name field is
        // focused.
        QLineEdit *blank = account.WebshopSerialNumber.isEmpty() ? RzEditNo
            : account.WebshopName.isEmpty()                      ? RzEditName
                                                                 : RzEditPwd;
        blank->setFocus();
        ShowMessageBox(refusal, GstrMsgCaption);
        return;
    }
    // When RunRule reports failure, the globals, the success message and the close are all
    // skipped, and the dialog stays open with the entries intact.
    if (!RunRule(inOwnWords(
            saveFailed, [&] { WebshopAccounts::save(Database::main(), account, boolhasdata); })))
        return;
    // The globals change only after the save went through, so they always match what is stored.
    GintWebservSchedule = account.Schedule;
    GintWebservTakeAway = account.TakeAway;
    GintWebservSelfhelp = account.Selfhelp;
    ShowMessageBox(QStringLiteral("参数保存成功！"), GstrMsgCaption);
    close();
}

void TfrmNetOrderSet::bfhClick()
{
    close();
}

void TfrmNetOrderSet::suiButton2Click()
{
    close();
}

void TfrmNetOrderSet::bscClick()
{
    // The message is shown only when the file writer reports success.
    if (WriteOrderingDeviceFiles(OrderingDeviceFiles::Variant::OnlineOrders))
        ShowMessageBox(QStringLiteral("生成资料完成，请将点菜宝开机！"), GstrMsgCaption);
}

void CreateNetOrderSettings()
{
    // The form is created without a parent, once; later calls reuse it.
    if (!frmNetOrderSet)
        frmNetOrderSet = new TfrmNetOrderSet;
}

void FreeNetOrderSettings()
{
    // The pointer is cleared as the form is deleted, so a later CreateNetOrderSettings builds a
    // new one. Calling this with no form deletes null, which does nothing.
    delete std::exchange(frmNetOrderSet, nullptr);
}

void ShowNetOrderSettings()
{
    CreateNetOrderSettings();
    // The form is created here if it was freed or never made.
    ShowModal(frmNetOrderSet);
}
