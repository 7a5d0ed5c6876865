#pragma once

#include "memberform.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

/**
 * "会员卡充值": looks a stored-value card up, books a recharge with an optional gift at the
 * cloud, logs the "充值"/"赠送" rows in `czjl` and asks for the recharge slip.
 */
class Tqtczfom : public MemberForm
{
    Q_OBJECT
public:
    explicit Tqtczfom(QWidget *parent = nullptr);

    void FormShow();
    void b1Click();
    void b2Click();
    void chekzsClick();
    /** LookUpMember: the card number, or the member number with an empty card. */
    bool LookUpMember(const QString &cardNo, const QString &vipNo);

    MemberSearch *search;
    MemberInfoGroup *info;
    QLineEdit *edyye;
    QLineEdit *edxye;
    QLineEdit *edczje;
    QCheckBox *chekzs;
    QLineEdit *edzsje;
    QComboBox *Combdyxp;
    QPushButton *b1;
    QPushButton *b2;
    QPushButton *b3;
    QPushButton *bzwcx;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void clearMember();
    void updateNewBalance();
};

extern Tqtczfom *qtczfom;
