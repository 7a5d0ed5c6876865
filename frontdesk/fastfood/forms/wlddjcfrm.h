#pragma once

#include <frontdesk/fastfood/onlineorderseating.h>

#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;

/**
 * "网络订单就餐": seats the online reservation that the order list filled into the labels at a
 * free desk the cashier types or picks ("<number>|<name>" of the free desks of this till).
 * "自助订单下单" (Tzzddjcfom) below places one self-service turn on the desk the guest
 * scanned. Both check the desk, ask, and run OnlineOrderSeating; a refusal keeps them open.
 */
class Twlddjcfom : public QDialog
{
    Q_OBJECT
public:
    explicit Twlddjcfom(QWidget *parent = nullptr);

    void FormShow();
    void bthtqrClick();

    QLabel *labddh = nullptr;
    QLabel *labxm = nullptr;
    QLabel *labdh = nullptr;
    QLabel *labdcsj = nullptr;
    QLabel *labrs = nullptr;
    QLabel *labje = nullptr;
    QLabel *labddsj = nullptr;
    QLabel *lably = nullptr;
    QLabel *labyzm = nullptr;
    QComboBox *edxth = nullptr;
    QPushButton *bthtqr = nullptr;
    QPushButton *btqx = nullptr;
    /** Refreshes the dining room after a seating (the main window's btnRefresh). */
    std::function<void()> FfrmmainForWlddjc;

protected:
    void showEvent(QShowEvent *event) override;
};

class Tzzddjcfom : public QDialog
{
    Q_OBJECT
public:
    explicit Tzzddjcfom(QWidget *parent = nullptr);

    void bthtqrClick();

    QLabel *labddh = nullptr;
    QLabel *labxm = nullptr;
    QLabel *labdcsj = nullptr;
    QLabel *labrs = nullptr;
    QLabel *labje = nullptr;
    QLabel *labcs = nullptr; // the turn, hidden
    QLabel *txtzh = nullptr;
    QPushButton *bthtqr = nullptr;
    QPushButton *btqx = nullptr;
    std::function<void()> FfrmmainForZzddjc;
};
