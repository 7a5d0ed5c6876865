#pragma once

#include <frontdesk/foundation/lstvdata.h>
#include <frontdesk/main/mainforms.h>

#include <QDialog>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class Tfrmmain;

/**
 * "预订管理": reserves the desk chosen or typed in combzh, by default the one the main window
 * selected (FLstvData), through Reservation. Fboolresult and FcurLstvData tell the caller
 * what was reserved.
 */
class TfrmScheduleAccount : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmScheduleAccount(QWidget *parent = nullptr);

    TLstvData *FLstvData = nullptr;
    Tfrmmain *Ffrmmain = nullptr;
    TLstvData *FcurLstvData = nullptr;
    bool Fboolresult = false;

    QComboBox *combzh = nullptr;
    QLineEdit *edtGuestNumber = nullptr;
    QLineEdit *edtServicerNo = nullptr;
    QLineEdit *edtGuestInfo = nullptr;
    QDateEdit *dtpSchedule = nullptr;
    QLineEdit *medtSchedule = nullptr;
    QLabel *lblScheduleTimeValue = nullptr;
    QPushButton *btydqr = nullptr;
    QPushButton *btqx = nullptr;
    QPushButton *b[10] = {};
    QPushButton *bb = nullptr;
    QPushButton *be = nullptr;

    void FormShow();
    void combzhChange();
    void btydqrClick();
    void btqxClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    /** The desk of the chooser's text, or nullptr. */
    TLstvData *deskOfChooser() const;
};

/** The main window's entry: shows the form for the desk. */
DeskFormResult ShowScheduleAccount(Tfrmmain &window, TLstvData *desk);
