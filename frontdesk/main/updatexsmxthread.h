#pragma once

#include "billupload.h"

#include <QThread>

class Tfrmmain;

/**
 * One background upload cycle (BillUpload) on a thread with its own connection and cloud
 * client. Frees itself when the cycle ends, after RefreshCon has shown the cycle's status on
 * the main window. At most one runs at a time: a tick while one runs is skipped.
 */
class TUpdateXsmxThread : public QThread
{
    Q_OBJECT
public:
    explicit TUpdateXsmxThread(UploadAccount account, QObject *parent = nullptr);
    ~TUpdateXsmxThread() override;

    /** Starts a cycle unless one runs; false when skipped. */
    static bool startCycle(UploadAccount account,
                           std::function<void(const UploadCycleResult &)> done = {});
    /** Whether a cycle runs now. */
    static bool running();
    /** Waits for a running cycle to end (program end, tests). */
    static void waitForCycle();

    UploadCycleResult result() const { return m_result; }

protected:
    void run() override;

private:
    UploadAccount m_account;
    UploadCycleResult m_result;
};

/**
 * tmrUpdateXsmx: stops the timer, starts a cycle unless a checkout form is open
 * (GboolCheckoutOpen) or a cycle still runs, and starts the timer again.
 */
void tmrUpdateXsmxTimer(Tfrmmain &window);

/** The main window's status pane rz1: the company name and the last cycle's status. */
void RefreshCon(Tfrmmain &window);

/** Puts the upload into the main window's entries (uploadTick, and the developer tools' uploads).
 */
void InstallBillUpload();
