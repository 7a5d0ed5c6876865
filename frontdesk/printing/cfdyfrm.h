#pragma once

#include "printoutcome.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class Query;

/**
 * The print-service form ("厨房打印"): a requester fills its boxes and the print globals and
 * calls a button's handler; the handler queues print tasks (dyrw) for the printer monitor and
 * reports nothing to the cashier. Each handler runs in one transaction that joins the
 * requester's. The rules live in KitchenTickets and BillSlips; code that needs a result calls
 * those directly or reads lastOutcome().
 */
class Tcfdyfom : public QObject
{
    Q_OBJECT
public:
    explicit Tcfdyfom(QObject *parent = nullptr);

    // The boxes; each keeps its last value, so a requester sets every box its button reads.
    QString eddh; // bill number (xsmx.OddNumbers)
    QString edzh; // desk number (zzdyj.DeskNo); "快餐" for fast food
    QString edch; // dish number (xsmx.ProductNo)
    QString eddcdfb; // order batch (xsmx.bs2)
    QString edfcjzbz; // split-checkout mark (xsmx.bz6, fkd.Remarks)
    QString edzj; // zzczjl.zj of a desk-move slip
    QString edkd = QStringLiteral("58"); // width of a template being edited
    QString Edjzsj;

    /** The calling form's line query; refreshed after a hold release, when still open. */
    QPointer<Query> QryXsmxOfcfdyfom;
    QPointer<Query> qryTkOrCz;

    void bcfClick(); // 厨打下单: GintXtcsKitchenMode, GstrPrintCaller ("kc": no marks)
    void bccClick(); // 催菜
    void bdpccClick(); // 单品催菜
    void bjqClick(); // 叫起
    void bdpjqClick(); // 单品叫起
    void bdcClick(); // 划菜单
    void bdcfbClick(); // 划菜单副本
    void bzdClick(); // 预结单: GstrPrintLineFilter, emptied afterwards
    void bfkdClick(); // 付款单: GintJzdgs, GintXtcsReceiptNumber
    void bfcfkdClick(); // 分拆付款单
    void bkcjzdClick(); // 快餐结账单: GstrGzzAccountPrinter
    void bdpztdClick(); // 单品转台单
    void bhtbtdClick(); // 换台并台单
    /** 外卖送餐单, printed at once (deliveryslip.cpp): GstrGzzAccountPrinter, GstrPrintMode. */
    void bwmscdClick();

    /** Runs the handler of a button by its name; false for a name it does not know. */
    bool click(const QString &button);

    /** What the last handler did. */
    const PrintOutcome &lastOutcome() const { return m_lastOutcome; }

    /** Whether the account printer is on this till; the CUPS/printers.ini check by default. */
    void setPrinterCheck(std::function<bool(const QString &)> check);

private:
    void refreshCallerQuery();

    PrintOutcome m_lastOutcome;
    std::function<bool(const QString &)> m_printerInstalled;
};

/** The one instance, created by InstallPrintService. */
extern Tcfdyfom *cfdyfom;

/** Creates cfdyfom and hands the main window its print-service entry. */
void InstallPrintService();
