#pragma once

#include "cashierlogin.h"
#include <frontdesk/foundation/cloud/transferInfoService.h>

#include <QDialog>
#include <QStringList>
#include <QVector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

/**
 * The cashier login ("Zuvi餐饮管理-登录"), last step of the start and again after every shift
 * handover: the cashier picks his name, types his password; on success his rights and this
 * till's devices are in the globals and his shift is opened (skyjb). The panel pnlChangePWD
 * changes his password at the cloud. Closing the form archives the uploaded sales once the
 * database has grown to 100 MiB. FboolLoginSuccess tells the caller whether someone logged in.
 */
class TfrmLogin : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmLogin(QWidget *parent = nullptr);

    QLabel *lblLoginfrmCation = nullptr;
    QComboBox *cbbLoginUser = nullptr;
    QLabel *lblPWD = nullptr;
    QLineEdit *edtLoginPwd = nullptr;
    QPushButton *btnLogin = nullptr;
    QPushButton *btnClose = nullptr;
    QPushButton *btnMin = nullptr;
    QPushButton *suiImageButton2 = nullptr;
    QWidget *pnlChangePWD = nullptr;
    QLineEdit *edtOrgPwd = nullptr;
    QLineEdit *edtNewPwd = nullptr;
    QLineEdit *edtNewPwdOk = nullptr;
    QPushButton *siok = nullptr;
    QPushButton *siCancel = nullptr;

    QStringList FstrlSkyAndPwd; // "number|name=digest", one per cashier
    QString FstrSkyNameNewNo;
    QString FstrSkyNameNewPwd;
    bool FboolLoginSuccess = false;
    TTransferInfoService HTTPRIO1;

    void FormShow();
    void btnLoginClick();
    void btnCloseClick();
    void btnMinClick();
    void suiImageButton2Click();
    void siCancelClick();
    void siokClick();
    void cbbLoginUserChange();
    /** Runs once per showing when the form closes, whatever the outcome. */
    void FormClose();

    /** True when the last showing found no cashier at all. */
    bool noCashiers() const { return m_noCashiers; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void loadCashierList();
    /** The chosen cashier's row is gone since the list was read: said, and the list read anew. */
    void refuseRemovedCashier();
    void endWithoutCashiers();
    QString storedDigest() const;

    QVector<CashierEntry> m_cashiers;
    bool m_noCashiers = false;
    bool m_closeHandled = false;
};
