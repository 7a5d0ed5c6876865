#pragma once

#include <frontdesk/printing/printoutcome.h>
#include <frontdesk/printing/salesreports.h>

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class PrinterBackend;
class Query;
struct PreparedReport;

/** How a direct print on the account printer went. */
struct ReportPrintOutcome
{
    enum class Outcome {
        Printed,
        Previewed, // shown and closed without printing
        NoData, // "没有营业数据！" was said; nothing printed
        NoPrinter, // the account printer is not on this till; nothing printed
        Prepared, // neither "dy" nor "yl": prepared only
        Refused, // a period that is no period, or sums past the largest amount (message)
        Failed, // no template, or the printer did not take the job (message)
    };
    Outcome outcome = Outcome::Prepared;
    QString message;
    QString text; // the report as plain text, as it was printed or shown

    /** Printed, shown, or nothing to print: what a shift handover may go on from. */
    bool done() const
    {
        return outcome == Outcome::Printed || outcome == Outcome::Previewed
            || outcome == Outcome::NoData;
    }
};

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
    // Member-card slips, printed at once on the account printer from the czjl key(s) in edzj
    // (bcz: "k1" or "k1,k2"), whatever GstrPrintMode; "yl" previews them first.
    void bbkClick(); // 办卡
    void btkClick(); // 退款
    void bczClick(); // 充值
    /** The printers the card slips go to (tests); the till's own printers by default. */
    void setCardSlipPrinters(PrinterBackend *printers);

    // Direct prints on the account printer. The report a requester asks
    // for, as values; GstrPrintMode says "dy" print or "yl" preview.
    SalesReportRequest reportRequest;
    void bkccwbbClick(); // 财务报表 (kccwbb)
    void bkcdpbbClick(); // 单品报表 (kcdpbb)
    void bkcflbbClick(); // 分类报表 (kcflbb)
    void bzzflbbClick(); // 桌帐分类报表 (zzflbb)
    const ReportPrintOutcome &lastReport() const { return m_lastReport; }
    /** The printers of the direct prints; the till's printers (printers.ini, CUPS) by
     *  default. Not owned. */
    void setReportPrinters(PrinterBackend *printers);
    /** How "yl" shows a report: true when the cashier asks to print it. A
     *  ReportPreviewDialog by default. */
    void setReportPreview(std::function<bool(const PreparedReport &)> preview);
    /** 外卖送餐单, printed at once: GstrGzzAccountPrinter, GstrPrintMode. */
    void bwmscdClick();

    /** Runs the handler of a button by its name; false for a name it does not know. */
    bool click(const QString &button);

    /** What the last handler did. */
    const PrintOutcome &lastOutcome() const { return m_lastOutcome; }

    /** Whether the account printer is on this till; the CUPS/printers.ini check by default. */
    void setPrinterCheck(std::function<bool(const QString &)> check);

private:
    void refreshCallerQuery();

    void printReport(const SalesReport &report);
    bool clickDirectPrint(const QString &button);

    PrintOutcome m_lastOutcome;
    std::function<bool(const QString &)> m_printerInstalled;
    PrinterBackend *m_cardSlipPrinters = nullptr;
    ReportPrintOutcome m_lastReport;
    PrinterBackend *m_reportPrinters = nullptr;
    std::function<bool(const PreparedReport &)> m_reportPreview;
};

/** The one instance, created by InstallPrintService. */
extern Tcfdyfom *cfdyfom;

/** Creates cfdyfom and hands the main window its print-service entry. */
void InstallPrintService();
