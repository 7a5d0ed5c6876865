#pragma once

#include <frontdesk/tables/deskmove.h>

#include <frontdesk/foundation/lstvdata.h>
#include <frontdesk/main/mainforms.h>

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class Tfrmmain;

/**
 * "桌账换台", "桌账并台" or "整桌复制" (FintChangeOrMergeOrCopy 0, 1, 2) of the bill of the
 * source desk typed in edtSerialNumberold onto the desk typed in edtSerialNumberNew
 * (DeskMove). Fboolresult and FlstvDataChangeorMerge tell the caller what was done.
 */
class TfrmChangeorMergeAccount : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmChangeorMergeAccount(QWidget *parent = nullptr);

    int FintChangeOrMergeOrCopy = 0;
    TLstvData *FLstvData = nullptr;
    TLstvData *FlstvDataChangeorMerge = nullptr;
    bool Fboolresult = false;

    QLineEdit *edtSerialNumberold = nullptr;
    QLineEdit *edtSerialNumberNew = nullptr;
    QLabel *lblDeskvalueOld = nullptr;
    QLabel *lblDeskvalueNew = nullptr;
    QPushButton *btnChangeorMerge = nullptr;
    QPushButton *btqx = nullptr;
    QPushButton *b[10] = {};
    QPushButton *bb = nullptr;
    QPushButton *be = nullptr;

    /** The main window whose desk records the form looks desks up in. */
    void setMainWindow(Tfrmmain *window) { m_frmmain = window; }

    void FormShow();
    void btnChangeorMergeClick();
    void btqxClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    DeskMoveMode mode() const;
    TLstvData *findDesk(const QString &number) const;
    void edtSerialNumberoldEnter();
    void edtSerialNumberNewEnter();
    void refuse(const QString &message);

    Tfrmmain *m_frmmain = nullptr;
};

/** The main window's entry: the form in its mode for the desk (which may be nullptr). */
DeskFormResult ShowChangeorMergeAccount(Tfrmmain &window, TLstvData *desk, int mode);
