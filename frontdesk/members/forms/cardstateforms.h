#pragma once

#include "memberform.h"

class QLineEdit;
class QPushButton;

/**
 * The loss report, unfreeze and cancellation forms: find a member, check the card's state and
 * change it at the cloud (lossCardNo), logged in `czjl`. Told apart by their MemberUse.
 */
class CardStateForm : public MemberForm
{
    Q_OBJECT
public:
    void FormShow();
    /** QueryMember: exactly one of the three is given. */
    void QueryMember(const QString &cardNo, const QString &vipNo, const QString &personId);
    void b1Click();
    void b2Click();

    MemberSearch *search;
    MemberInfoGroup *info;
    QPushButton *b1;
    QPushButton *b2;
    QPushButton *b3;
    QLineEdit *Edit9 = nullptr; // cancellation: the balance of the member found

protected:
    CardStateForm(MemberUse use, QWidget *parent);
    void showEvent(QShowEvent *event) override;

private:
    void clearMember();

    MemberUse m_use;
};

/** "挂失": reports a card lost. */
class Tgsfom : public CardStateForm
{
    Q_OBJECT
public:
    explicit Tgsfom(QWidget *parent = nullptr);
};

/** "解挂": lifts a loss report. */
class Tjgfom : public CardStateForm
{
    Q_OBJECT
public:
    explicit Tjgfom(QWidget *parent = nullptr);
};

/** "注销": cancels a card without money on it for good. */
class Tzxfom : public CardStateForm
{
    Q_OBJECT
public:
    explicit Tzxfom(QWidget *parent = nullptr);
};

extern Tgsfom *gsfom;
extern Tjgfom *jgfom;
extern Tzxfom *zxfom;
