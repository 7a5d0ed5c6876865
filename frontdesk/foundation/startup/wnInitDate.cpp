/*
 * Runs the till's start-up check behind a frameless splash. A zero-interval timer calls
 * Timer1Timer once the event loop turns. That pass stops the tray helpers and checks the required
 * files (TestFile), proves the update manifest can be fetched (LinkRemoteServer), then brings
 * newer files in (VersionDelections) through the shared m_fetcher. Its verdicts stay in
 * isNeedRestart, FisNeedInteger, FDestFileName and m_lastPass for the caller to read after the
 * dialog closes. ProcessSelfUpgrade depends on FDestFileName and m_lastPass from that pass. Every
 * path past the finished guard ends in closeSplash, which stops the timer and accepts.
 */
#include "wnInitDate.h"

#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/untMouseKeyEvent.h>

#include <common/tillsettings.h>
#include <common/untPublicConst.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

TfrmInitDate::TfrmInitDate(QWidget *parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog)
{
    setObjectName(QStringLiteral("frmInitDate"));
    setFixedSize(333, 131);
    auto *layout = new QVBoxLayout(this);
    lblInit = new QLabel(QStringLiteral("ZuviPelmo云餐饮管理系统"), this);
    lblInit->setObjectName(QStringLiteral("lblInit"));
    lblInit->setAlignment(Qt::AlignCenter);
    QFont big = lblInit->font();
    big.setPointSize(big.pointSize() + 4);
    big.setBold(true);
    lblInit->setFont(big);
    lblIFCap = new QLabel(QStringLiteral("正在初始化,请稍候...."), this);
    lblIFCap->setObjectName(QStringLiteral("lblIFCap"));
    lblUpdate = new QLabel(this);
    lblUpdate->setObjectName(QStringLiteral("lblUpdate"));
    // Stays hidden until SelfUpdate's onUpdating callback puts a file name in it.
    lblUpdate->hide();
    layout->addWidget(lblInit);
    layout->addWidget(lblIFCap);
    layout->addWidget(lblUpdate);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // The check starts as soon as the splash is up: a cashier waits for every second here.
    Timer1->setInterval(0);
    connect(Timer1, &QTimer::timeout, this, &TfrmInitDate::Timer1Timer);
    Timer1->start();

    // Holds the temp folder until VersionDelections stores the staged program's path here;
    // ProcessSelfUpgrade acts only when this equals stagedProgramPath.
    FDestFileName = QDir::tempPath() + QLatin1Char('/');
}

void TfrmInitDate::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // With no primary screen the dialog keeps the position it was given.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    FormShow();
}

void TfrmInitDate::FormShow()
{
    lblIFCap->setText(QStringLiteral("正在检测本地文件...."));
    lblInit->setText(QStringLiteral("ZuviPelmo云餐饮管理系统"));
}

void TfrmInitDate::pause(int milliseconds)
{
    // With pauses switched off through setPausesEnabled(false), only pending events are handled,
    // so tests do not wait out the delay.
    if (m_pauses)
        DelayWithMessages(milliseconds);
    else
        QCoreApplication::processEvents();
}

void TfrmInitDate::closeSplash()
{
    Timer1->stop();
    accept();
}

void TfrmInitDate::Timer1Timer()
{
    // Debug mode sets finished so a later tick does nothing. isNeedRestart and FisNeedInteger keep
    // their defaults, so the program simply runs on.
    if (IsDebugMode()) {
        finished = true;
        Timer1->stop();
        lblIFCap->setText(QStringLiteral("调试模式不升级！"));
        pause(1000);
        closeSplash();
        return;
    }
    // Stopped at once: the network waits below run the event loop, and a second tick must
    // not start a second pass.
    Timer1->stop();
    if (finished)
        return;
    finished = true;

    if (TestFile()) {
        // A missing required file sets the verdict that ends the program; no update is tried.
        isNeedRestart = true;
        closeSplash();
        return;
    }
    // However the update server answers, the check takes no longer than this.
    m_fetcher.setDeadline(QDeadlineTimer(
        TillSettings::value(QStringLiteral("Update/CheckLimitMs"), QStringLiteral("60000"))
            .toInt()));
    // A failed fetch past the deadline closes silently; before the deadline the cashier chooses,
    // and answering no ends the program.
    if (!LinkRemoteServer()) {
        if (m_fetcher.deadlineReached()) {
            // No answer in time is no update this time: the till starts as it is.
            closeSplash();
            return;
        }
        if (!AskQuestionBox(QStringLiteral("连接远程服务器失败！是否继续运行软件？"),
                            QStringLiteral("提示")))
            isNeedRestart = true;
        closeSplash();
        return;
    }
    // The manifest is fetched again here; LinkRemoteServer only proved that it could be fetched.
    VersionDelections();
    lblUpdate->hide();
    lblIFCap->setText(FisNeedInteger == 1 ? QStringLiteral("主程序需要重新启动以使更新生效！")
                                          : QStringLiteral("检测完毕！"));
    // Only the restart is worth a moment's reading; "检测完毕！" needs none.
    if (FisNeedInteger == 1)
        pause(400);
    else
        QCoreApplication::processEvents();
    closeSplash();
}

QStringList TfrmInitDate::requiredFiles()
{
    const QString list = TillSettings::value(
        QStringLiteral("Startup/RequiredFiles"),
        QStringLiteral("data/kzqddbe.mdb,report/fkd80.fr3,Prentwatch,Netfetcha,Tillora"));
    QStringList files;
    // SkipEmptyParts drops empty entries, and the trim check drops blank ones: "a.mdb, ,Tillora"
    // gives a.mdb and Tillora.
    for (const QString &name : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (!name.trimmed().isEmpty())
            files << name.trimmed();
    }
    return files;
}

bool TfrmInitDate::TestFile()
{
    // The main window starts the printer monitor again; both may hold files being replaced.
    KillProcessByName(QStringLiteral("Prentwatch"));
    KillProcessByName(QStringLiteral("Netfetcha"));
    for (const QString &name : requiredFiles()) {
        // The name is appended to GstrAppPath as it stands, with no separator added between them.
        const QString path = GstrAppPath + name;
        if (!QFileInfo::exists(path)) {
            ShowMessageBox(QStringLiteral("本地文件丢失，程序将关闭，请联系客服！%1").arg(path),
                           QStringLiteral("提示"));
            // The check stops at the first missing file, so the cashier sees one message naming
            // one path.
            return true;
        }
    }
    return false;
}

bool TfrmInitDate::LinkRemoteServer()
{
    lblIFCap->setText(QStringLiteral("正在连接远程服务器...."));
    QCoreApplication::processEvents();
    QString error;
    const QByteArray manifest = m_fetcher.get(updateManifestUrl(), &error);
    // A manifest of only whitespace counts as unreachable, the same as a failed fetch.
    if (manifest.trimmed().isEmpty()) {
        qWarning().noquote() << "update server not reachable:" << error;
        return false;
    }
    return true;
}

void TfrmInitDate::VersionDelections()
{
    lblIFCap->setText(QStringLiteral("正在进行文件版本检测...."));
    QCoreApplication::processEvents();
    const QByteArray text = m_fetcher.get(updateManifestUrl());
    // An empty second fetch leaves FisNeedInteger at 0 and FDestFileName unchanged.
    if (text.trimmed().isEmpty())
        return;

    SelfUpdate update(GstrAppPath);
    // Both callbacks run inside update.run; processEvents repaints the label between files.
    update.onUpdating = [this](const QString &file) {
        lblUpdate->setText(QStringLiteral("正在更新：%1").arg(file));
        lblUpdate->show();
        QCoreApplication::processEvents();
    };
    update.onFailed = [this](const QString &file) {
        // Past the check's time limit every file fails at once; the log names them.
        if (m_fetcher.deadlineReached())
            return;
        ShowMessageBox(QStringLiteral("文件%1更新失败！请联系客服！").arg(file),
                       QStringLiteral("提示"));
    };
    m_lastPass = update.run(UpdateManifest::fromText(text), m_fetcher);
    // The staged path is kept even when nothing is to be installed; FisNeedInteger becomes 1 only
    // when programToInstall is also set.
    if (m_lastPass.programStaged) {
        FDestFileName = update.stagedProgramPath();
        if (m_lastPass.programToInstall)
            FisNeedInteger = 1;
    }
}

bool TfrmInitDate::ProcessSelfUpgrade(const QStringList &arguments,
                                      const std::function<void()> &beforeStart)
{
    SelfUpdate update(GstrAppPath);
    // Nothing happens unless this pass staged the program and the file is still there.
    if (FDestFileName != update.stagedProgramPath() || !QFileInfo::exists(FDestFileName))
        return false;
    QString error;
    if (!update.installStagedProgram(&error)) {
        qWarning().noquote() << "new program not installed:" << error;
        ShowMessageBox(
            QStringLiteral("文件%1更新失败！请联系客服！").arg(SelfUpdate::programFileName()),
            QStringLiteral("提示"));
        return false;
    }
    // The pending stamp is stored only after the install succeeded.
    if (!m_lastPass.pendingStamp.isEmpty())
        update.storeStamp(m_lastPass.pendingStamp);
    if (beforeStart)
        beforeStart();
    // The result stays true even if the start fails, because the program file has already been
    // replaced.
    if (!QProcess::startDetached(update.programPath(), arguments, GstrAppPath))
        qWarning() << "new program installed but not started:" << update.programPath();
    return true;
}
