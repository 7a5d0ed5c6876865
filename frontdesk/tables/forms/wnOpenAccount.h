#pragma once

#include <frontdesk/foundation/lstvdata.h>

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

/**
 * "桌账开台": opens the desk of FLstvData (OpenTable). Fboolresult tells the caller whether
 * the desk was opened; the caller locks and unlocks the desk around the form.
 */
class TfrmOpenAccount : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmOpenAccount(QWidget *parent = nullptr);

    TLstvData *FLstvData = nullptr;
    bool Fboolresult = false;

    QLineEdit *edtGuestNumber = nullptr;
    QLineEdit *edtServicerNo = nullptr;
    QLineEdit *edtGuestInfo = nullptr;
    QLabel *lblDesknames = nullptr;
    QLabel *lblStartTimeValue = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *lblScheduleTimeValue = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *lblRetentionTime = nullptr;
    QPushButton *btnOpenDesk = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *b[10] = {};
    QPushButton *btnBackspace = nullptr;
    QPushButton *btnEnter = nullptr;

    void FormShow();
    void btnOpenDeskClick();
    void btnCancelClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_reserved = false;
};

/** Shows the form for the desk and returns whether it was opened (the main window's entry). */
bool ShowOpenAccount(TLstvData *desk);
