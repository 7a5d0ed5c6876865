#pragma once

#include "managerformlayout.h"

#include <frontdesk/foundation/lstvdata.h>
#include <frontdesk/tables/deskclaims.h>
#include <frontdesk/tables/managercheck.h>

#include <QDialog>

#include <memory>
#include <optional>

struct BillSums;
class Tfrmmain;

/**
 * The face that the whole-table cancel and the checkout reversal share: the desk, bill and
 * manager widgets, the desk claimed for this till (zzgl.Conflict) from showing to closing, the
 * manager check of the action button and the main window's search edit focused after closing.
 */
class ManagerCheckForm : public QDialog
{
    Q_OBJECT
public:
    QLabel *txtzz = nullptr;
    QLabel *txtdcsl = nullptr;
    QLabel *txthjje = nullptr;
    QLabel *labdh = nullptr;
    QLineEdit *edczybh = nullptr;
    QLineEdit *edczymm = nullptr;
    QPushButton *btqx = nullptr;

    virtual void FormShow() = 0;
    virtual void FormClose() = 0;
    void btqxClick();
    /** Shows the form modally, its login and password empty. */
    void showForManager();

protected:
    ManagerCheckForm(const QString &name, const QString &title, const char *actionName,
                     const QString &actionCaption, const QStringList &warning,
                     QWidget *parent = nullptr);

    /** The action button (btzzqx, btfjz). */
    QPushButton *actionButton() const { return m_widgets.action; }
    /**
     * Claims the desk for this till until the form closes. False when another till holds it:
     * the refusal is shown and the form closes.
     */
    bool claimDesk(const TLstvData &desk);
    /**
     * The start of a show: the desk claimed and named in txtzz. False, the form closing, without
     * a desk (noDesk said) or when another till holds it.
     */
    bool showDesk(const TLstvData *desk, const QString &noDesk);
    /** The end of a show: the bill's quantity and amount, and the login to type. */
    void showSums(const BillSums &sums);
    /**
     * The manager of the typed login and password; nothing after "请输入操作员编号!" (focus
     * on the login) or "管理员登录名或口令错误！". Throws StorageError.
     */
    std::optional<ManagerAccount> checkManager();
    /** The action's manager check; nothing without a desk. Throws StorageError. */
    std::optional<ManagerAccount> checkManagerFor(const TLstvData *desk);
    /** Selects and focuses the main window's search edit. */
    static void focusSearch(Tfrmmain *window);

    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    ManagerFormWidgets m_widgets;
    std::unique_ptr<DeskClaims> m_claim;
};
