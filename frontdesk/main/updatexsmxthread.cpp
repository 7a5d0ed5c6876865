#include "updatexsmxthread.h"

#include "mainforms.h"

#include <frontdesk/foundation/cloud/transferInfoService.h>
#include <frontdesk/foundation/untDataBase.h>
#include <frontdesk/main/forms/mainfrm.h>

#include <common/GlobalVal.h>
#include <common/untPublicConst.h>
#include <platform/db/storageerror.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <atomic>

namespace {

// The cycle in flight; cycles never overlap, or both would send the same bills.
std::atomic<bool> s_running {false};
QPointer<TUpdateXsmxThread> s_thread;

} // namespace

TUpdateXsmxThread::TUpdateXsmxThread(UploadAccount account, QObject *parent)
    : QThread(parent)
    , m_account(std::move(account))
{ }

TUpdateXsmxThread::~TUpdateXsmxThread()
{
    wait();
}

void TUpdateXsmxThread::run()
{
    {
        TTransferInfoService FHTTPRIO;
        try {
            BillUpload upload(Database::main(), FHTTPRIO, m_account);
            m_result = upload.run();
        } catch (const StorageError &e) {
            // The claimed rows stay unmarked and go again next cycle.
            m_result.refusals << e.logText();
        }
    }
    Database::closeAllConnections();
}

bool TUpdateXsmxThread::startCycle(UploadAccount account,
                                   std::function<void(const UploadCycleResult &)> done)
{
    bool idle = false;
    if (!s_running.compare_exchange_strong(idle, true))
        return false;
    auto *thread = new TUpdateXsmxThread(std::move(account));
    s_thread = thread;
    QObject::connect(thread, &QThread::finished, thread, [thread, done] {
        const UploadCycleResult result = thread->result();
        s_running = false;
        thread->deleteLater();
        if (done)
            done(result);
    });
    thread->start();
    return true;
}

bool TUpdateXsmxThread::running()
{
    return s_running;
}

void TUpdateXsmxThread::waitForCycle()
{
    if (s_thread)
        s_thread->wait();
    // Let the finished handler run, so the next cycle may start.
    for (int i = 0; i < 100 && s_running; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// One cycle sends the waiting lines and payments together; a cycle already running is left
// to finish, so the developer buttons never run a second one beside the timer's.
static void startUploadCycle(Tfrmmain &window)
{
    QPointer<Tfrmmain> target(&window);
    TUpdateXsmxThread::startCycle(UploadAccount::fromGlobals(),
                                  [target](const UploadCycleResult &result) {
                                      for (const QString &refusal : result.refusals)
                                          WriteDebugLog(refusal);
                                      if (!result.withdrawalFailures.isEmpty())
                                          WriteDebugLog(result.withdrawalFailures);
                                      if (result.serverStatus.isEmpty())
                                          return;
                                      GstrServerStatus = result.serverStatus;
                                      if (target)
                                          RefreshCon(*target);
                                  });
}

void tmrUpdateXsmxTimer(Tfrmmain &window)
{
    window.tmrUpdateXsmx->stop();
    if (!GboolCheckoutOpen)
        startUploadCycle(window);
    window.tmrUpdateXsmx->start();
}

void RefreshCon(Tfrmmain &window)
{
    // The status replaces the last one instead of growing the pane by a word every cycle.
    window.rz1->setText(GstrCompanyName + QStringLiteral("   ") + GstrServerStatus);
}

void InstallBillUpload()
{
    mainWindowForms().uploadTick = tmrUpdateXsmxTimer;
    mainWindowForms().uploadSalesOnce = startUploadCycle;
    mainWindowForms().uploadPaymentsOnce = startUploadCycle;
}
