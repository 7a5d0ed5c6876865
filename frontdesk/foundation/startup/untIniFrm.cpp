/*
 * Builds the store-settings dialog and runs the till's store setup while the dialog is being
 * constructed. The constructor lays out the fields, routes StoreSetup's progress callbacks to the
 * progress bar and then calls FormCreate, before anyone can show the dialog. FormCreate reads
 * sn.ini and prepares the database. On a till that already has an app name and store code, it
 * either logs in and downloads at once or skips the form. btnOkClick checks the typed fields and
 * funnels into LoginStoreAndDownload, which maps the StoreSetup outcome onto the form. Finished,
 * FboolIsNeedShowModal and FboolInifrmTerminate are the results the caller reads.
 */
#include "untIniFrm.h"

#include <frontdesk/foundation/cloud/cloudcall.h>
#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/untDataBase.h>
#include <frontdesk/foundation/untSnIni.h>

#include <common/GlobalVal.h>
#include <common/tillsettings.h>
#include <common/untPublicConst.h>

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

// m_setup keeps a reference to HTTPRIO1. HTTPRIO1 is declared before m_setup in the class, so it
// is already constructed when m_setup binds to it.
TIniFrm::TIniFrm(QWidget *parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Window)
    , m_setup(HTTPRIO1)
{
    setObjectName(QStringLiteral("IniFrm"));
    setWindowTitle(GstrIniFormTitle);
    resize(460, 330);

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    lblInifrmCation = new QLabel(this);
    lblInifrmCation->setObjectName(QStringLiteral("lblInifrmCation"));
    btnClose = new QPushButton(QStringLiteral("×"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setFlat(true);
    btnClose->setAutoDefault(false);
    top->addWidget(lblInifrmCation, 1);
    top->addWidget(btnClose);
    layout->addLayout(top);

    pnlSettings = new QWidget(this);
    pnlSettings->setObjectName(QStringLiteral("pnlSettings"));
    auto *form = new QFormLayout(pnlSettings);
    auto edit = [this](const char *name) {
        auto *e = new QLineEdit(pnlSettings);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    edtStoreCode = edit("edtStoreCode");
    edtBranchName = edit("edtBranchName");
    edtBranchPwd = edit("edtBranchPwd");
    edtBranchPwd->setEchoMode(QLineEdit::Password);
    edthtcode = edit("edthtcode");
    edthtcode->setText(QStringLiteral("001"));
    // The pattern accepts only digits but also accepts an empty text, so btnOkClick still has to
    // refuse an empty machine number.
    edthtcode->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edthtcode));
    form->addRow(QStringLiteral("门店编码:"), edtStoreCode);
    form->addRow(QStringLiteral("门店名称:"), edtBranchName);
    form->addRow(QStringLiteral("店标识码:"), edtBranchPwd);
    form->addRow(QStringLiteral("本地机器号:"), edthtcode);
    layout->addWidget(pnlSettings);

    lblServerInfo = new QLabel(this);
    lblServerInfo->setObjectName(QStringLiteral("lblServerInfo"));
    lblServerInfo->setWordWrap(true);
    layout->addWidget(lblServerInfo);
    sprgrsbrDownload = new QProgressBar(this);
    sprgrsbrDownload->setObjectName(QStringLiteral("sprgrsbrDownload"));
    // StepProgress adds steps to the current value and clamps the sum to this maximum of 100.
    sprgrsbrDownload->setRange(0, 100);
    sprgrsbrDownload->hide();
    layout->addWidget(sprgrsbrDownload);

    auto *buttons = new QHBoxLayout;
    btnOk = new QPushButton(QStringLiteral("确定"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    // No button here becomes a default button, so Return in a field is handled only by
    // eventFilter.
    btnOk->setAutoDefault(false);
    btn1 = new QPushButton(QStringLiteral("取消"), this);
    btn1->setObjectName(QStringLiteral("btn1"));
    btn1->setAutoDefault(false);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btn1);
    layout->addLayout(buttons);

    connect(btnOk, &QPushButton::clicked, this, &TIniFrm::btnOkClick);
    connect(btn1, &QPushButton::clicked, this, &TIniFrm::btn1Click);
    connect(btnClose, &QPushButton::clicked, this, &TIniFrm::btnCloseClick);
    // Return in the identification code moves on to the machine number, and Return in the machine
    // number submits the form.
    edtBranchPwd->installEventFilter(this);
    edthtcode->installEventFilter(this);

    // Both callbacks run synchronously inside m_setup.LoginStoreAndDownload, so the form updates
    // while the download blocks the event loop.
    m_setup.onStep = [this](int step) { StepProgress(step); };
    m_setup.onDownloadStart = [this](const QString &text) {
        // Pending events are handled before the status text changes and the bar appears.
        QCoreApplication::processEvents();
        lblServerInfo->setText(text);
        sprgrsbrDownload->show();
    };

    // Because this runs in the constructor, a set-up till can finish its login and download before
    // exec. The caller then decides from FboolIsNeedShowModal whether to show the form at all.
    FormCreate();
}

void TIniFrm::FormCreate()
{
    // sn.ini first: the edition it names decides which database is prepared.
    StoreSetup::ReadSnIni();
    // An empty result means the schema is complete. Any other text ends the start below.
    const QString upgradeFailure = StoreSetup::PrepareDatabase();
    Finished = false;
    FboolIsNeedShowModal = true;
    GboolIniFormRun = true;
    // The dialog is not shown and the terminate flag is set. The method returns before the
    // timeouts, CCode and the fields are filled.
    if (!upgradeFailure.isEmpty()) {
        ShowMessageBox(QStringLiteral("数据库升级失败，程序将关闭：") + upgradeFailure,
                       GstrMsgCaption);
        FboolIsNeedShowModal = false;
        FboolInifrmTerminate = true;
        return;
    }

    // These 30-second timeouts cover the automatic login below. FormShow lowers the connect
    // timeout to 20 seconds once the form is shown.
    HTTPRIO1.setConnectTimeout(30000);
    HTTPRIO1.setReceiveTimeout(30000);
    CCode = StoreSetup::MachineIdentification();

    // Short-circuit order matters here: the question is asked only in debug mode on a till with no
    // store code, and the data is reset only on a yes.
    if (GstrStoreCode.isEmpty() && IsDebugMode()
        && AskQuestionBox(QStringLiteral("系统初始化操作，以前数据将全部丢失，请千万慎重操作！\r"
                                         "确定要初始化吗?"),
                          QStringLiteral("系统参数")))
        ResetAllData(true);

    edtStoreCode->setText(GstrStoreCode);
    edtBranchName->setText(GstrBranchName);
    edtBranchPwd->setText(GstrBranchPwd);
    // This replaces the constructor's "001" default with whatever sn.ini held, even when that is
    // empty.
    edthtcode->setText(GstrMachineNo);
    pnlSettings->show();

    // A failed connection leaves FboolIsNeedShowModal true, so the form is shown with the status
    // text.
    if (!GstrEnterpriseNo.isEmpty() && !GstrStoreCode.isEmpty()) {
        QString message;
        if (!CloudConnect(HTTPRIO1, message)) {
            lblServerInfo->setText(QStringLiteral("连接服务器失败！"));
            return;
        }
    }
    if (!GstrAppName.isEmpty() && !GstrStoreCode.isEmpty()) {
        // Only DbUpdate "1" triggers the download. Any other value treats the till as set up, and
        // the form is skipped.
        if (GstrDbUpdate == QLatin1String("1"))
            LoginStoreAndDownload(GstrAppName, GstrAppPwd, GstrStoreCode, GstrBranchName,
                                  GstrBranchPwd, GstrMachineNo, CCode);
        else
            FboolIsNeedShowModal = false;
    }
}

void TIniFrm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TIniFrm::FormShow()
{
    lblInifrmCation->setText(GstrProductTitle + QStringLiteral("(") + GstrVersion
                             + QStringLiteral(")-") + GstrIniFormTitle);
    // A shown form starts with the terminate flag cleared; only the closing paths set it again.
    FboolInifrmTerminate = false;
    HTTPRIO1.setConnectTimeout(20000);
}

void TIniFrm::StepProgress(int step)
{
    // Example: at 95 with a step of 10, the value becomes min(100, 105) = 100. processEvents
    // repaints the bar during the blocking download.
    sprgrsbrDownload->setValue(qMin(100, sprgrsbrDownload->value() + step));
    QCoreApplication::processEvents();
}

bool TIniFrm::LoginStoreAndDownload(const QString &appName, const QString &appPwd,
                                    const QString &storeCode, const QString &storeName,
                                    const QString &storeAlias, const QString &machineNo,
                                    const QString &machineId)
{
    // The flag is set first so that every failure leaves the form to be shown; only Done clears it
    // below.
    FboolIsNeedShowModal = true;
    const StoreLoginOutcome outcome = m_setup.LoginStoreAndDownload(
        {appName, appPwd, storeCode, storeName, storeAlias, machineNo, machineId});
    lblServerInfo->setText(outcome.statusText);
    // This re-enables the button that btnOkClick disabled, whatever the outcome.
    btnOk->setEnabled(true);
    switch (outcome.kind) {
    case StoreLoginOutcome::Kind::LoginFailed:
    case StoreLoginOutcome::Kind::DownloadFailed:
        return false;
    case StoreLoginOutcome::Kind::MachineTaken:
        // The proposed machine number replaces the typed one, so pressing OK again tries it.
        edthtcode->setText(outcome.nextMachineNo);
        return false;
    case StoreLoginOutcome::Kind::Done:
        break;
    }
    // The bar is filled to 100 even if the steps did not add up to it.
    sprgrsbrDownload->setValue(100);
    FboolIsNeedShowModal = false;
    // Failed optional tables are only reported; the login still counts as successful.
    if (!m_setup.optionalFailures().isEmpty())
        ShowMessageBox(QStringLiteral("下载服务器配置信息失败:") + m_setup.optionalFailures(),
                       GstrMsgCaption);
    finishWithSuccess();
    return true;
}

void TIniFrm::finishWithSuccess()
{
    Finished = true;
    // accept(), not close(): closing is the user's way of ending the program.
    QDialog::accept();
}

void TIniFrm::btnOkClick()
{
    // The button stays disabled for the whole attempt. It is re-enabled by refuse, or by
    // LoginStoreAndDownload.
    lblServerInfo->clear();
    btnOk->setEnabled(false);
    const auto refuse = [this](QLineEdit *edit, const QString &text) {
        edit->setFocus();
        ShowMessageBox(text, GstrMsgCaption);
        btnOk->setEnabled(true);
    };
    // The branch name is not required; only the code, identification code and machine number are.
    if (edtStoreCode->text().trimmed().isEmpty())
        return refuse(edtStoreCode, QStringLiteral("门店编码不能为空！"));
    if (edtBranchPwd->text().trimmed().isEmpty())
        return refuse(edtBranchPwd, QStringLiteral("店标识码不能为空！"));
    if (edthtcode->text().trimmed().isEmpty())
        return refuse(edthtcode, QStringLiteral("本地机器号不能为空！"));

    // The globals are updated before the login. The app credentials come from TillSettings, not
    // from the form.
    GstrStoreCode = edtStoreCode->text().trimmed();
    GstrMachineNo = edthtcode->text().trimmed();
    // Resetting to 0 is needed because StepProgress adds to whatever value the bar already holds.
    sprgrsbrDownload->setValue(0);
    LoginStoreAndDownload(TillSettings::storeLoginAppName(), TillSettings::storeLoginAppPassword(),
                          GstrStoreCode, edtBranchName->text().trimmed(),
                          edtBranchPwd->text().trimmed(), GstrMachineNo, CCode);
}

void TIniFrm::btn1Click()
{
    // The code kept in sn.ini decides: one only typed into the form configured nothing.
    if (SnIni().storeAccount().storeCode.trimmed().isEmpty()) {
        // Without a stored code the start cannot go on, so cancelling ends the program. Otherwise
        // accept lets it continue with the configuration already on the till, with Finished left
        // false.
        FboolInifrmTerminate = true;
        QDialog::reject();
        return;
    }
    QDialog::accept();
}

void TIniFrm::btnCloseClick()
{
    FboolInifrmTerminate = true;
    QDialog::reject();
}

// This covers Escape and the window's close button. btnCloseClick takes the same path by calling
// QDialog::reject directly.
void TIniFrm::reject()
{
    FboolInifrmTerminate = true;
    QDialog::reject();
}

// Only Return and Enter in the two watched fields are consumed; every other event goes on to
// QDialog.
bool TIniFrm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == edtBranchPwd) {
                edthtcode->setFocus();
                return true;
            }
            if (watched == edthtcode) {
                btnOkClick();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}
