#pragma once

#include "memberform.h"

class QLineEdit;
class QPushButton;

/** "返还": takes points off a card when the member takes a reward, logged as "返还". */
class Tqtfhfom : public MemberForm
{
    Q_OBJECT
public:
    explicit Tqtfhfom(QWidget *parent = nullptr);

    void FormShow();
    /** The lookup by card (astrCardNo) or member number (astrCardVip). */
    void Downdata(const QString &astrCardNo, const QString &astrCardVip);
    void b1Click();
    void b2Click();

    MemberSearch *search;
    MemberInfoGroup *info;
    QLineEdit *edyjf;
    QLineEdit *edxjf;
    QLineEdit *edkcjf;
    QPushButton *b1;
    QPushButton *b2;
    QPushButton *b3;
    QPushButton *bzwcx;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void clearMember();
    void edkcjfKeyUp();
};

extern Tqtfhfom *qtfhfom;
