#pragma once

#include <QDialog>

class QComboBox;
class QPushButton;
class QWidget;

/**
 * "会员管理": the member menu that opens every member-card form modally; its hidden panel holds
 * the customer screen's size for "显  示".
 */
class Thyczfom : public QDialog
{
    Q_OBJECT
public:
    explicit Thyczfom(QWidget *parent = nullptr);

    void FormShow();
    void bhyczClick();
    void bhycxClick();
    void bhybkClick();
    void bjffhClick();
    void suiButton1Click();
    void suiButton3Click();
    void suiButton4Click();
    void suiButton5Click();
    void suiButton6Click();
    void suiButton7Click();

    QPushButton *bhycz;
    QPushButton *bhycx;
    QPushButton *bhybk;
    QPushButton *bjffh;
    QPushButton *suiButton3;
    QPushButton *suiButton4;
    QPushButton *suiButton5;
    QPushButton *suiButton6;
    QPushButton *suiButton7;
    QPushButton *btc;
    QPushButton *suiButton1;
    QWidget *Panel1;
    QComboBox *combk;
    QComboBox *combg;

protected:
    void showEvent(QShowEvent *event) override;
};

extern Thyczfom *hyczfom;

/** Shows the member menu modally (the main window's and the fast-food screen's entry). */
void ShowMemberMenu();
/** Deletes the member forms (program end). */
void FreeMemberForms();
