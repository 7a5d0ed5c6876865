#pragma once

#include "storesetup.h"
#include <frontdesk/foundation/cloud/transferInfoService.h>

#include <QDialog>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QWidget;

/**
 * The store settings ("参数配置"), second step of the start. Its creation prepares the
 * database, reads the store account from sn.ini and, on a till that is set up, logs the store
 * in and downloads the configuration; the form is shown (FboolIsNeedShowModal) only for a new
 * till or when that failed, so the user can enter the store code, identification code and
 * machine number. FboolInifrmTerminate tells the program block to end.
 */
class TIniFrm : public QDialog
{
    Q_OBJECT
public:
    explicit TIniFrm(QWidget *parent = nullptr);

    QLabel *lblInifrmCation = nullptr;
    QWidget *pnlSettings = nullptr;
    QLineEdit *edtStoreCode = nullptr;
    QLineEdit *edtBranchName = nullptr;
    QLineEdit *edtBranchPwd = nullptr;
    QLineEdit *edthtcode = nullptr;
    QLabel *lblServerInfo = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btn1 = nullptr;
    QPushButton *btnClose = nullptr;
    QProgressBar *sprgrsbrDownload = nullptr;

    QString CCode;
    bool Finished = false;
    bool FboolIsNeedShowModal = true;
    bool FboolInifrmTerminate = false;
    TTransferInfoService HTTPRIO1;

    void FormCreate();
    void FormShow();
    void btnOkClick();
    void btn1Click();
    void btnCloseClick();
    void StepProgress(int step);
    bool LoginStoreAndDownload(const QString &appName, const QString &appPwd,
                               const QString &storeCode, const QString &storeName,
                               const QString &storeAlias, const QString &machineNo,
                               const QString &machineId);

    /** The system close (window button, Escape) ends the program like btnClose. */
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void finishWithSuccess();

    StoreSetup m_setup;
};
