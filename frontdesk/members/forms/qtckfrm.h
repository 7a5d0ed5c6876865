#pragma once

#include "memberform.h"

class QLineEdit;
class QPushButton;

/** "会员信息查询": shows one member's card data from the cloud; changes nothing. */
class Tqtckfom : public MemberForm
{
    Q_OBJECT
public:
    explicit Tqtckfom(QWidget *parent = nullptr);

    void FormShow();
    void edkhEnter();

    QLineEdit *edkh;
    MemberCardPanel *panel;
    QPushButton *btc;

protected:
    void showEvent(QShowEvent *event) override;
};

extern Tqtckfom *qtckfom;
