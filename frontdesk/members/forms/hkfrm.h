#pragma once

#include "memberform.h"

class QLabel;
class QLineEdit;
class QPushButton;

/** "换卡": moves a member whose card was reported lost to a new card no member holds. */
class Thkfom : public MemberForm
{
    Q_OBJECT
public:
    explicit Thkfom(QWidget *parent = nullptr);

    void FormShow();
    void QueryMember(const QString &vipNo, const QString &personId);
    /** The new card swiped: accepted only when no member holds it. */
    void edxkhEnter();
    void b1Click();
    void b2Click();

    MemberSearch *search;
    MemberInfoGroup *info;
    QLabel *labelxkh;
    QLineEdit *edxkh;
    QPushButton *b1;
    QPushButton *b2;
    QPushButton *b3;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void clearMember();
    QString m_newCard;
};

extern Thkfom *hkfom;
