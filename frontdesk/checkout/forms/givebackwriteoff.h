#pragma once

#include <platform/db/database.h>

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;
class QLabel;

/**
 * "会员卡核销": what a checkout reversal owes the cards and the cloud refused for good, and a card
 * charge taken off a bill or a member-desk operation (bill "") whose outcome the card can no
 * longer tell, is settled another way with the customer once a manager proves themselves; each is
 * recorded in the member log (MemberBookings::writeOffGiveBacks). Without it such a bill could
 * never be settled again, nor such a member served at the member desk.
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
 * When the bill (or, for "", the member desk) has something a manager may write off, lists it,
 * asks whether a manager writes it off and shows the form. True when it was written off.
 */
bool OfferGiveBackWriteOff(Database db, const QString &oddNumbers);
