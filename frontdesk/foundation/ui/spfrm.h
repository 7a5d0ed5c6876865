#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

/**
 * "屏幕锁定": covers the till while the cashier is away. It closes only when the password box
 * holds exactly the logged-in cashier's password (GstrCashierPwd, read at each try, so a
 * handover brings in the new cashier's); every other way of closing it is refused. Its other
 * way out asks the main window to close. Created once at start-up (spfom).
 */
class Tspfom : public QDialog
{
    Q_OBJECT
public:
    explicit Tspfom(QWidget *parent = nullptr);

    QLabel *txtsky = nullptr;
    QLineEdit *edmm = nullptr;
    QLabel *labcw = nullptr;
    QPushButton *bjs = nullptr;
    QPushButton *btc = nullptr;
    QPushButton *b0 = nullptr;
    QPushButton *b1 = nullptr;
    QPushButton *b2 = nullptr;
    QPushButton *b3 = nullptr;
    QPushButton *b4 = nullptr;
    QPushButton *b5 = nullptr;
    QPushButton *b6 = nullptr;
    QPushButton *b7 = nullptr;
    QPushButton *b8 = nullptr;
    QPushButton *b9 = nullptr;
    QPushButton *bb = nullptr;
    QPushButton *be = nullptr;

    void FormShow();
    void bjsClick();
    void btcClick();

    /** What "退  出" does: asks the main window to close (set at start-up). */
    std::function<void()> m_exitProgram;

    /** Refuses every close while the password is wrong, Escape included. */
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    bool passwordMatches() const;
    void refuse();
    bool m_unlocking = false;
};

extern Tspfom *spfom;

/** Creates spfom if it does not exist yet. */
void CreateScreenLock();
/** Deletes it (program end). */
void FreeScreenLock();
/** Shows spfom modally (the lock buttons of the main and the fast-food window). */
void ShowScreenLock();
