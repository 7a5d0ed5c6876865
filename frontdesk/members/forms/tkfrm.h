#pragma once

#include "memberform.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

/** "退款": pays money back from a stored-value card, logged as "退款", with its slip. */
class Ttkfom : public MemberForm
{
    Q_OBJECT
public:
    explicit Ttkfom(QWidget *parent = nullptr);

    void FormShow();
    /** QueryMember: by card or by member number. */
    void QueryMember(const QString &cardNo, const QString &vipNo);
    void b1Click();

    MemberSearch *search;
    MemberCardPanel *panel;
    QLineEdit *edtk;
    QComboBox *Combdyxp;
    QPushButton *b1;
    QPushButton *b2;
    QLabel *labelkh;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void clearMember();
};

extern Ttkfom *tkfom;
