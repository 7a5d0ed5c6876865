/*
 * Builds both pages of a QStackedWidget in the constructor and opens on page 1. "下一步" resets page
 * 2 to the Selection defaults. "结束" reads the choices, maps the port through m_portDevice and the
 * serial lists through SpoolfitChoices, and passes the result to InstallReceiptPrinter with
 * m_system. Only a successful install accepts the dialog, which makes RunSpoolfit return 0. Tests
 * replace m_portDevice and m_system so that no real device or CUPS is touched.
 */
#include "spoolfitwizard.h"

#include <common/untPublicConst.h>
#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/qttranslations.h>
#include <frontdesk/foundation/ui/touchstyle.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QSysInfo>
#include <QVBoxLayout>

namespace {

// Gives the widget its object name and a 48-pixel minimum height.
template<typename T>
T *named(T *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    widget->setMinimumHeight(48);
    return widget;
}

QPushButton *button(const QString &text, const char *name, QWidget *parent)
{
    auto *b = named(new QPushButton(text, parent), name);
    b->setMinimumWidth(120);
    return b;
}

QComboBox *list(const QStringList &items, const char *name, QWidget *parent)
{
    auto *box = named(new QComboBox(parent), name);
    box->addItems(items);
    return box;
}

// Keeps the product name when it mentions Linux and wraps it otherwise, so "Fedora" becomes "Linux
// (Fedora)".
QString detectedSystem()
{
    const QString pretty = QSysInfo::prettyProductName();
    return pretty.contains(QLatin1String("Linux"), Qt::CaseInsensitive)
        ? pretty
        : QStringLiteral("Linux (%1)").arg(pretty);
}

} // namespace

SpoolfitWizard::SpoolfitWizard(const QString &printersIniPath, QWidget *parent)
    : QDialog(parent)
    , m_printersIni(printersIniPath)
    , m_portDevice(&SpoolfitChoices::portDevice)
    , m_system(ReceiptPrinterSystem::local())
{
    setObjectName(QStringLiteral("SpoolfitWizard"));
    pages = new QStackedWidget(this);
    pages->addWidget(buildSystemPage());
    pages->addWidget(buildSettingsPage());
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pages);
    // Must come after both pages are built, because it checks rbSystem and rbChinese.
    showSystemPage();
}

QWidget *SpoolfitWizard::buildSystemPage()
{
    auto *page = new QWidget(this);
    auto *systems = new QGroupBox(QStringLiteral("选择安装的操作系统"), page);
    rbSystem = named(new QRadioButton(detectedSystem(), systems), "rbSystem");
    (new QVBoxLayout(systems))->addWidget(rbSystem);
    auto *languages = new QGroupBox(QStringLiteral("选择安装语言"), page);
    rbChinese = named(new QRadioButton(QStringLiteral("中文"), languages), "rbChinese");
    rbEnglish = named(new QRadioButton(QStringLiteral("英文"), languages), "rbEnglish");
    // Only Chinese can be chosen, and page 1 has nowhere to go back to.
    rbEnglish->setEnabled(false);
    auto *languageLayout = new QHBoxLayout(languages);
    languageLayout->addWidget(rbChinese);
    languageLayout->addWidget(rbEnglish);
    btnBack = button(QStringLiteral("后退"), "btnBack", page);
    btnBack->setEnabled(false);
    btnNext = button(QStringLiteral("下一步"), "btnNext", page);
    btnExit = button(QStringLiteral("退出"), "btnExit", page);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnBack);
    buttons->addWidget(btnNext);
    buttons->addWidget(btnExit);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(systems);
    layout->addWidget(languages);
    layout->addStretch();
    layout->addLayout(buttons);
    connect(btnNext, &QPushButton::clicked, this, &SpoolfitWizard::showSettingsPage);
    connect(btnExit, &QPushButton::clicked, this, &QDialog::reject);
    return page;
}

QWidget *SpoolfitWizard::buildSettingsPage()
{
    using namespace SpoolfitChoices;
    auto *page = new QWidget(this);
    cbModel = named(new QComboBox(page), "cbModel");
    for (const Model &model : models())
        cbModel->addItem(model.text, model.name);
    auto *printer = new QGroupBox(QStringLiteral("打印机设置"), page);
    chkDefault = named(new QCheckBox(QStringLiteral("设为默认打印机"), printer), "chkDefault");
    edPrinterName = named(new QLineEdit(printer), "edPrinterName");
    edPrinterName->setReadOnly(true);
    auto *printerLayout = new QFormLayout(printer);
    printerLayout->addRow(chkDefault);
    printerLayout->addRow(QStringLiteral("打印机名称 :"), edPrinterName);

    auto *port = new QGroupBox(QStringLiteral("打印机端口设置"), page);
    cbPort = list(ports(), "cbPort", port);
    cbBaud = list(baudRates(), "cbBaud", port);
    cbDataBits = list(dataBits(), "cbDataBits", port);
    cbStopBits = list(stopBits(), "cbStopBits", port);
    // Linux gives a port 1 or 2 stop bits only: the item stays in sight, greyed.
    if (auto *items = qobject_cast<QStandardItemModel *>(cbStopBits->model()))
        items->item(unavailableStopBits)->setEnabled(false);
    cbParity = list(parities(), "cbParity", port);
    cbFlow = list(flowControls(), "cbFlow", port);
    auto *portLayout = new QFormLayout(port);
    portLayout->addRow(QStringLiteral("端口"), cbPort);
    portLayout->addRow(QStringLiteral("波特率"), cbBaud);
    portLayout->addRow(QStringLiteral("字节长度"), cbDataBits);
    portLayout->addRow(QStringLiteral("停止位"), cbStopBits);
    portLayout->addRow(QStringLiteral("校验位"), cbParity);
    portLayout->addRow(QStringLiteral("流控制"), cbFlow);

    btnPrevious = button(QStringLiteral("上一步"), "btnPrevious", page);
    btnFinish = button(QStringLiteral("结束"), "btnFinish", page);
    btnQuit = button(QStringLiteral("退出"), "btnQuit", page);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnPrevious);
    buttons->addWidget(btnFinish);
    buttons->addWidget(btnQuit);
    auto *top = new QFormLayout;
    top->addRow(QStringLiteral("驱动名称"), cbModel);
    auto *groups = new QHBoxLayout;
    groups->addWidget(printer);
    groups->addWidget(port);
    auto *layout = new QVBoxLayout(page);
    layout->addLayout(top);
    layout->addLayout(groups);
    layout->addStretch();
    layout->addLayout(buttons);

    // Keeps the read-only name field in step with the chosen model.
    connect(cbModel, &QComboBox::currentIndexChanged, this,
            [this] { edPrinterName->setText(cbModel->currentData().toString()); });
    connect(cbPort, &QComboBox::currentIndexChanged, this, &SpoolfitWizard::portChanged);
    connect(btnPrevious, &QPushButton::clicked, this, &SpoolfitWizard::showSystemPage);
    connect(btnFinish, &QPushButton::clicked, this, &SpoolfitWizard::finishClick);
    connect(btnQuit, &QPushButton::clicked, this, &QDialog::reject);
    return page;
}

void SpoolfitWizard::showSystemPage()
{
    setWindowTitle(QStringLiteral("选择操作系统"));
    rbSystem->setChecked(true);
    rbChinese->setChecked(true);
    pages->setCurrentIndex(0);
}

void SpoolfitWizard::showSettingsPage()
{
    // Defaults are applied on every visit, so earlier choices are discarded.
    const SpoolfitChoices::Selection defaults;
    setWindowTitle(QStringLiteral("详细设置"));
    cbModel->setCurrentIndex(defaults.model);
    // Set directly, because setCurrentIndex emits no signal when the index does not change.
    edPrinterName->setText(cbModel->currentData().toString());
    chkDefault->setChecked(defaults.makeDefault);
    cbBaud->setCurrentIndex(defaults.baud);
    cbDataBits->setCurrentIndex(defaults.dataBits);
    cbStopBits->setCurrentIndex(defaults.stopBits);
    cbParity->setCurrentIndex(defaults.parity);
    cbFlow->setCurrentIndex(defaults.flow);
    // The port is set last and portChanged is called explicitly for the same reason: returning
    // with LPT1 already selected emits nothing.
    cbPort->setCurrentIndex(defaults.port);
    portChanged();
    pages->setCurrentIndex(1);
}

void SpoolfitWizard::portChanged()
{
    const bool serial = SpoolfitChoices::isSerialPort(cbPort->currentIndex());
    // Only COM ports enable the serial lists; selection() still reads them for any port.
    for (QComboBox *box : {cbBaud, cbDataBits, cbStopBits, cbParity, cbFlow})
        box->setEnabled(serial);
}

SpoolfitChoices::Selection SpoolfitWizard::selection() const
{
    SpoolfitChoices::Selection s;
    s.model = cbModel->currentIndex();
    s.makeDefault = chkDefault->isChecked();
    s.port = cbPort->currentIndex();
    s.baud = cbBaud->currentIndex();
    s.dataBits = cbDataBits->currentIndex();
    s.stopBits = cbStopBits->currentIndex();
    s.parity = cbParity->currentIndex();
    s.flow = cbFlow->currentIndex();
    return s;
}

void SpoolfitWizard::setPortDevices(std::function<QString(int)> portDevice)
{
    m_portDevice = std::move(portDevice);
}

void SpoolfitWizard::setSystem(const ReceiptPrinterSystem &system)
{
    m_system = system;
}

void SpoolfitWizard::finishClick()
{
    const SpoolfitChoices::Selection chosen = selection();
    ReceiptPrinterInstall install;
    // The printer's name comes from the model's item data, not from the edit field.
    install.printerName = cbModel->currentData().toString();
    install.device = m_portDevice(chosen.port);
    install.makeDefault = chosen.makeDefault;
    install.serial = SpoolfitChoices::isSerialPort(chosen.port);
    if (install.serial) {
        QString error;
        const auto settings = SpoolfitChoices::serialSettings(chosen, &error);
        // An impossible serial choice shows its reason and keeps the wizard open on page 2.
        if (!settings) {
            ShowMessageBox(error, GstrMsgCaption);
            return;
        }
        install.serialSettings = *settings;
    }
    const ReceiptPrinterOutcome result = InstallReceiptPrinter(install, m_printersIni, m_system);
    if (!result.ok()) {
        // On failure the wizard stays open, so the user can change the port or model and try
        // again.
        ShowMessageBox(result.message, GstrMsgCaption);
        return;
    }
    // The CUPS warning, if there is one, follows the success message on its own line.
    ShowMessageBox(result.warning.isEmpty() ? result.message
                                            : result.message + QLatin1Char('\n') + result.warning,
                   GstrMsgCaption);
    accept();
}

void PrepareSpoolfitApplication(QApplication *app)
{
    // Sets the texts and style before any window exists.
    LoadQtTranslations(app);
    UseTouchStyle();
}

int RunSpoolfit(const QString &printersIniPath, const ReceiptPrinterSystem &system)
{
    // The root refusal is shown before any page opens. Exit code 1 also covers a wizard that was
    // closed without installing.
    if (const QString refusal = InstallerStartRefusal(system); !refusal.isEmpty()) {
        ShowMessageBox(refusal, GstrMsgCaption);
        return 1;
    }
    SpoolfitWizard wizard(printersIniPath);
    // The constructor took the local system, so this passes the caller's system on.
    wizard.setSystem(system);
    return wizard.exec() == QDialog::Accepted ? 0 : 1;
}
