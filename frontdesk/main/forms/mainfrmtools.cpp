// The online-order reminder, the desk filters menu and the developer tools of the main window.
#include "mainfrm.h"

#include <frontdesk/main/developertools.h>
#include <frontdesk/main/mainforms.h>
#include <frontdesk/main/onlineorderreminder.h>

#include <frontdesk/foundation/cloud/cloudoperations.h>
#include <frontdesk/foundation/cloud/transferInfoService.h>
#include <frontdesk/foundation/ui/formwidgets.h>
#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/runrule.h>
#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/foundation/untDataBase.h>
#include <frontdesk/foundation/wnCommon.h>

#include <common/GlobalVal.h>
#include <common/untPublicConst.h>
#include <platform/db/storageerror.h>

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>

namespace {

// Title of every message box and input dialog that the developer tools and the print-service
// confirmations open.
const QString hintCaption = QStringLiteral("提示");

// Windows that show orders or bills: the reminder waits while one of them is up.
const char *const ordersOrBillsWindows[]
    = {"wlddfom", "frmTakeAway", "ddtxfom", "frmAccountDetails"};

// Calls a form entry only when one is set. An empty entry means the form is not in this build, so
// the click does nothing and no error is shown.
void run(const std::function<void(Tfrmmain &)> &entry, Tfrmmain &window)
{
    if (entry)
        entry(window);
}

} // namespace

// Creates the desk filter menu and the developer button strip. The strip starts hidden, and
// showDeveloperTools reveals it together with Memo1. This must run before connectDeveloperTools,
// which connects the objects created here.
void Tfrmmain::buildDeveloperTools()
{
    pmShowDesk = new QMenu(this);
    pmShowDesk->setObjectName(QStringLiteral("pmShowDesk"));
    // Each action gets an object name, so the menu entries can be found by name like the window's
    // other widgets.
    auto entry = [this](const char *name, const QString &caption) {
        QAction *action = pmShowDesk->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    U1 = entry("U1", QStringLiteral("显示全部桌帐(&U)"));
    V1 = entry("V1", QStringLiteral("显示空闲桌帐(&V)"));
    W1 = entry("W1", QStringLiteral("显示占用桌帐(&W)"));
    X1 = entry("X1", QStringLiteral("显示预定桌帐(&X)"));
    Y1 = entry("Y1", QStringLiteral("显示结账桌帐(&Y)"));
    Z1 = entry("Z1", QStringLiteral("显示停用桌帐(&Z)"));
    sizeForTouch(pmShowDesk);

    pnlShowDesktest = named(new QFrame(this), "pnlShowDesktest");
    auto *row = new QHBoxLayout(pnlShowDesktest);
    row->setContentsMargins(0, 0, 0, 0);
    // Captures row by reference, so the lambda is valid only inside this function, which is the
    // only place it is called.
    auto tool = [&](const char *name, const QString &caption) {
        QPushButton *b = touchButton(name, caption, pnlShowDesktest);
        row->addWidget(b);
        return b;
    };
    suiImageButton2 = tool("suiImageButton2", QStringLiteral("桌帐"));
    suiImageButton1 = tool("suiImageButton1", QStringLiteral("操作"));
    btnBpdy0 = tool("btnBpdy0", QStringLiteral("补票"));
    btnClearAllTable = tool("btnClearAllTable", QStringLiteral("ClearAllTable"));
    Button2 = tool("Button2", QStringLiteral("上传服务器json"));
    Button4 = tool("Button4", QStringLiteral("fkd"));
    btndata = tool("btndata", QStringLiteral("数据"));
    Button5 = tool("Button5", QStringLiteral("deletex"));
    Button6 = tool("Button6", QStringLiteral("deletefkd"));
    btnTest = tool("btnTest", QStringLiteral("btnTest"));
    pnlShowDesktest->hide();
    // A permanent widget sits at the right of the status bar and is not covered by temporary
    // status messages.
    statusBar()->addPermanentWidget(pnlShowDesktest);
}

void Tfrmmain::connectDeveloperTools()
{
    connect(U1, &QAction::triggered, this, &Tfrmmain::U1Click);
    connect(V1, &QAction::triggered, this, &Tfrmmain::V1Click);
    connect(W1, &QAction::triggered, this, &Tfrmmain::W1Click);
    connect(X1, &QAction::triggered, this, &Tfrmmain::X1Click);
    connect(Y1, &QAction::triggered, this, &Tfrmmain::Y1Click);
    connect(Z1, &QAction::triggered, this, &Tfrmmain::Z1Click);
    // The two menu buttons pop their menu up at the mouse position. pmOperat is read when the
    // button is clicked, not when the connection is made.
    connect(suiImageButton2, &QPushButton::clicked, this, [this] { PopupAtCursor(pmShowDesk); });
    connect(suiImageButton1, &QPushButton::clicked, this, [this] { PopupAtCursor(pmOperat); });
    connect(btnBpdy0, &QPushButton::clicked, this, &Tfrmmain::btnBpdyClick);
    connect(btnClearAllTable, &QPushButton::clicked, this, &Tfrmmain::btnClearAllTableClick);
    connect(Button2, &QPushButton::clicked, this, &Tfrmmain::Button2Click);
    connect(Button4, &QPushButton::clicked, this, &Tfrmmain::Button4Click);
    connect(btndata, &QPushButton::clicked, this, &Tfrmmain::btndataClick);
    connect(Button5, &QPushButton::clicked, this, &Tfrmmain::Button5Click);
    connect(Button6, &QPushButton::clicked, this, &Tfrmmain::Button6Click);
    connect(btnTest, &QPushButton::clicked, this, &Tfrmmain::btnTestClick);
}

// Memo1 and the developer strip are shown and hidden together, following the debug flag.
void Tfrmmain::showDeveloperTools(bool debugMode)
{
    Memo1->setVisible(debugMode);
    pnlShowDesktest->setVisible(debugMode);
}

// --- Online orders

void Tfrmmain::bwlddClick()
{
    // The stamp is written before the order list opens. Orders already seen then count as old for
    // TimddtxTimer, which only reminds about orders newer than this till's stamp.
    CloseNumKeyboard();
    try {
        // The stamp is stored under this till's machine number, so each till keeps its own
        // reminder state.
        OnlineOrderReminder::stamp(Database::main(), GstrMachineNo, QDateTime::currentDateTime());
    } catch (const StorageError &e) {
        // The list still opens; the same orders only remind once more.
        WriteDebugLog(e.logText());
    }
    run(mainWindowForms().onlineOrders, *this);
}

// The reminder stays quiet when bwldd is hidden, which finishFirstShow does when online orders are
// off. It also stays quiet when any visible top-level window has one of the names in
// ordersOrBillsWindows. ddtxfom is in that list, so a reminder already on screen blocks a second
// one.
bool Tfrmmain::reminderQuiet() const
{
    if (bwldd->isHidden())
        return true;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->isVisible())
            continue;
        for (const char *name : ordersOrBillsWindows) {
            // The comparison uses the object name, so a window counts only if its form set that
            // exact name.
            if (w->objectName() == QLatin1String(name))
                return true;
        }
    }
    return false;
}

// Runs on each Timddtx tick. It counts orders newer than this till's stamp and opens the reminder
// only when there is at least one.
void Tfrmmain::TimddtxTimer()
{
    if (reminderQuiet())
        return;
    int found = 0;
    try {
        const Database db = Database::main();
        found
            = OnlineOrderReminder::newOrders(db, OnlineOrderReminder::readStamp(db, GstrMachineNo));
    } catch (const StorageError &e) {
        WriteDebugLog(e.logText());
        return;
    }
    if (found > 0)
        run(mainWindowForms().showReminder, *this);
}

// --- Desk filters

void Tfrmmain::U1Click()
{
    ShowDesksByFlag();
}

void Tfrmmain::V1Click()
{
    ShowDesksByFlag(QStringLiteral("0"));
}

void Tfrmmain::W1Click()
{
    ShowDesksByFlag(QStringLiteral("1"));
}

void Tfrmmain::X1Click()
{
    ShowDesksByFlag(QStringLiteral("2"));
}

void Tfrmmain::Y1Click()
{
    ShowDesksByFlag(QStringLiteral("4"));
}

void Tfrmmain::Z1Click()
{
    ShowDesksByFlag(QStringLiteral("3"));
}

// --- Developer tools. On the network edition the database is every till's: ask again.

bool Tfrmmain::confirmOnServer(const QString &what)
{
    // An empty server name means the database is local to this till, so the extra question is
    // skipped and the action goes ahead.
    const QString server = DeveloperTools::serverDatabase(Database::mainConfig());
    if (server.isEmpty())
        return true;
    // The question names the action and the server, so the cashier confirms a change that reaches
    // every till on that server.
    return AskOkCancel(what + QStringLiteral("将作用于服务器数据库 ") + server
                           + QStringLiteral(" 上所有收银机的数据，确定继续吗?"),
                       hintCaption);
}

void Tfrmmain::btnClearAllTableClick()
{
    // Two questions guard the reset: a general one first, then the server one when the database is
    // shared. Cancelling either leaves the data untouched.
    if (!AskOkCancel(QStringLiteral("确定要清空数据库吗"), hintCaption))
        return;
    if (!confirmOnServer(QStringLiteral("清空数据库")))
        return;
    // When RunRule returns false the click ends there, with no success message and the window left
    // open.
    if (!RunRule([&] { ResetAllData(true); }))
        return;
    ShowMessageBox(QStringLiteral("数据库清空完毕！"), hintCaption);
    // close() goes through closeEvent, which asks the exit question unless it was already
    // confirmed.
    close();
}

void Tfrmmain::Button2Click()
{
    if (confirmOnServer(QStringLiteral("上传销售数据")))
        run(mainWindowForms().uploadSalesOnce, *this);
}

void Tfrmmain::Button4Click()
{
    if (confirmOnServer(QStringLiteral("上传付款数据")))
        run(mainWindowForms().uploadPaymentsOnce, *this);
}

// One confirmation covers both uploads. Sales run before payments.
void Tfrmmain::btndataClick()
{
    if (!confirmOnServer(QStringLiteral("上传销售和付款数据")))
        return;
    run(mainWindowForms().uploadSalesOnce, *this);
    run(mainWindowForms().uploadPaymentsOnce, *this);
}

void Tfrmmain::Button5Click()
{
    withdrawOne(false);
}

void Tfrmmain::Button6Click()
{
    withdrawOne(true);
}

// Asks for a record key, builds the withdrawal text from the local row, confirms twice and sends a
// delete request to the cloud. payments selects table fkd, otherwise table xsmx.
void Tfrmmain::withdrawOne(bool payments)
{
    const QString table = payments ? QStringLiteral("fkd") : QStringLiteral("xsmx");
    QInputDialog ask(this);
    ask.setObjectName(QStringLiteral("withdrawalKey"));
    ask.setWindowTitle(hintCaption);
    ask.setLabelText(QStringLiteral("请输入要撤回的 ") + table + QStringLiteral(" 记录编号(zj):"));
    ask.setInputMode(QInputDialog::TextInput);
    // Cancelling the dialog ends the withdrawal before anything is read.
    if (ShowModal(&ask) != QDialog::Accepted)
        return;
    // parseKey gives no value for text that is not an integer. For example "12a" stops here with
    // the integer message.
    const std::optional<qint64> key = DeveloperTools::parseKey(ask.textValue());
    if (!key) {
        ShowMessageBox(QStringLiteral("记录编号必须是整数！"), hintCaption);
        return;
    }
    QString text;
    // The text is built inside RunRule. When RunRule reports false the click ends silently; an
    // empty text means the key matched no row.
    const bool ran = RunRule([&] {
        text = DeveloperTools::withdrawalText(Database::main(), payments, *key, GstrStoreCode,
                                              GstrEnterpriseNo);
    });
    if (!ran)
        return;
    if (text.isEmpty()) {
        ShowMessageBox(table + QStringLiteral(" 中没有这条记录！"), hintCaption);
        return;
    }
    const QString what
        = QStringLiteral("从服务器撤回 ") + table + QLatin1Char(' ') + QString::number(*key);
    // The cashier is asked about the exact table and key, and then the server question follows
    // when the database is shared.
    if (!AskOkCancel(QStringLiteral("确定要") + what + QStringLiteral("吗?"), hintCaption))
        return;
    if (!confirmOnServer(what))
        return;
    TTransferInfoService client;
    QString reply;
    // reply receives the server's answer. A refusal is only logged, so the cashier sees nothing
    // when the server declines.
    const bool done = payments ? CloudStorePayDataDelete(client, text, reply)
                               : CloudStoreDetailDataDelete(client, text, reply);
    if (done)
        ShowMessageBox(payments ? QStringLiteral("fkd:服务器处理数据成功")
                                : QStringLiteral("xsmx: 服务器处理数据成功"),
                       GstrMsgCaption);
    else
        WriteDebugLog(QStringLiteral("withdrawal test refused: ") + reply);
}

// Starts the order-terminal timer through its entry. Without that entry the button does nothing.
void Tfrmmain::btnTestClick()
{
    run(mainWindowForms().terminalTimerOn, *this);
}
