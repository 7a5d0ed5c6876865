#pragma once

#include "receiptprinterinstall.h"
#include "spoolfitchoices.h"

#include <QDialog>

#include <functional>

class QApplication;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;

/**
 * The receipt-printer installer's two pages: "选择操作系统" shows the detected system,
 * "详细设置" the model, default-printer box, port and serial lists; "结束" installs the
 * printer into the till's printers.ini and reports how it went.
 */
class SpoolfitWizard : public QDialog
{
    Q_OBJECT
public:
    /** printersIniPath: the till's printers.ini in its program folder. */
    explicit SpoolfitWizard(const QString &printersIniPath, QWidget *parent = nullptr);

    /** Page 1, opened afresh: the system detected, "中文" checked. */
    void showSystemPage();
    /** Page 2 with its defaults, whatever was chosen before. */
    void showSettingsPage();
    /** "结束": installs; ends the wizard when the printer was installed. */
    void finishClick();
    /** The choices of page 2 as they stand. */
    SpoolfitChoices::Selection selection() const;

    /** Tests: where the ports lead, and the machine the installation asks. */
    void setPortDevices(std::function<QString(int)> portDevice);
    void setSystem(const ReceiptPrinterSystem &system);

    QStackedWidget *pages = nullptr;
    // Page 1
    QRadioButton *rbSystem = nullptr;
    QRadioButton *rbChinese = nullptr;
    QRadioButton *rbEnglish = nullptr;
    QPushButton *btnBack = nullptr;
    QPushButton *btnNext = nullptr;
    QPushButton *btnExit = nullptr;
    // Page 2
    QComboBox *cbModel = nullptr;
    QCheckBox *chkDefault = nullptr;
    QLineEdit *edPrinterName = nullptr;
    QComboBox *cbPort = nullptr;
    QComboBox *cbBaud = nullptr;
    QComboBox *cbDataBits = nullptr;
    QComboBox *cbStopBits = nullptr;
    QComboBox *cbParity = nullptr;
    QComboBox *cbFlow = nullptr;
    QPushButton *btnPrevious = nullptr;
    QPushButton *btnFinish = nullptr;
    QPushButton *btnQuit = nullptr;

private:
    QWidget *buildSystemPage();
    QWidget *buildSettingsPage();
    void portChanged();

    QString m_printersIni;
    std::function<QString(int)> m_portDevice;
    ReceiptPrinterSystem m_system;
};

/** Spoolfit's program as a till's: Qt's texts in Chinese, every control finger-sized. */
void PrepareSpoolfitApplication(QApplication *app);

/**
 * Spoolfit as its program runs: where it may not install (as root) it says why at once, before
 * any page; otherwise the wizard. The program's exit code: 0 when a printer was installed.
 */
int RunSpoolfit(const QString &printersIniPath,
                const ReceiptPrinterSystem &system = ReceiptPrinterSystem::local());
