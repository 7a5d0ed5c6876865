#pragma once

#include <platform/db/database.h>

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;
class QLabel;

/**
 * "会员卡退回核销": what a checkout reversal owes the cards and the cloud refused for good is
 * settled another way (cash back to the customer) once a manager proves themselves; each is
 * recorded in the member log (MemberBookings::writeOffGiveBacks). Without it such a bill could
 * never be settled again.
 */
class TGiveBackWriteOffForm : public QDialog
{
public:
    TGiveBackWriteOffForm(Database db, const QString &oddNumbers, QWidget *parent = nullptr);

    QLabel *labowed = nullptr;
    QLineEdit *edczybh = nullptr;
    QLineEdit *edczymm = nullptr;
    QPushButton *bhx = nullptr;
    QPushButton *btqx = nullptr;

    void bhxClick();

private:
    Database m_db;
    QString m_oddNumbers;
};

/**
 * After a settlement refused for owed give-backs: when the cloud refused some of them, asks
 * whether a manager writes them off and shows the form. True when nothing refused is owed any
 * more.
 */
bool OfferGiveBackWriteOff(Database db, const QString &oddNumbers);
