/*
 * Builds the parameter-settings dialog: a grid of labelled combos and a row of touch buttons.
 * FormShow runs on each show and fills the combos from this till's gzz row and from the Gint
 * globals. bbcClick saves in three steps: devices and business mode to the database, switches to a
 * freshly read sn.ini, then the mode to the cloud. It stops at the first failure and ends the
 * program only after all three succeed. csszfom is the one instance, made by
 * CreateParameterSettings and deleted by FreeParameterSettings.
 */
#include "csszfrm.h"

#include "formwidgets.h"
#include "messageboxes.h"
#include "orderingdevicerequest.h"
#include "runrule.h"
#include "settingscombos.h"
#include "showmodal.h"
#include "wnNetOrderSet.h"
#include "wnfrmSet.h"

#include <frontdesk/foundation/cloud/cloudoperations.h>
#include <frontdesk/foundation/tillparameters.h>
#include <frontdesk/foundation/untSnIni.h>

#include <common/GlobalVal.h>
#include <common/untPublicConst.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

Tcsszfom *csszfom = nullptr;

namespace {

// A null first adds no leading item, but an empty non-null one does. ports("不安装", "COM", 3) gives
// 不安装, COM1, COM2, COM3.
QStringList ports(const QString &first, const QString &prefix, int count)
{
    QStringList items;
    if (!first.isNull())
        items << first;
    for (int i = 1; i <= count; ++i)
        items << prefix + QString::number(i);
    return items;
}

} // namespace

Tcsszfom::Tcsszfom(QWidget *parent)
    : QDialog(parent)
    , FIniSetCssz(std::make_unique<SnIni>())
    , m_endProgram([] { QCoreApplication::quit(); })
{
    setObjectName(QStringLiteral("csszfom"));
    setWindowTitle(QStringLiteral("参数设置"));
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    int row = 0;
    // Each call fills the next grid row, label in column 0 and control in column 1.
    auto add = [&](const QString &label, QWidget *control) {
        grid->addWidget(new QLabel(label), row, 0);
        grid->addWidget(control, row, 1);
        ++row;
    };
    labbh = namedLabel("labbh");
    add(QStringLiteral("本机编号:"), labbh);
    using SettingsCombos::make;
    // The combo's index is what gets saved, so index 0 is none and index i is COMi.
    Combgxk = make("Combgxk", ports(QStringLiteral("不安装"), QStringLiteral("COM"), 8));
    add(QStringLiteral("顾客显示屏端口"), Combgxk);
    Combgx = make("Combgx", {QStringLiteral("LANPOS IC851A"), QStringLiteral("集成 LED8N顾显")});
    add(QStringLiteral("顾客显示屏型号"), Combgx);
    combdc = make("combdc", {QStringLiteral("单击点菜"), QStringLiteral("双击点菜 ")});
    add(QStringLiteral("触屏点菜方式"), combdc);
    // An empty first item, then LPT1–LPT4 and COM1–COM8: 13 items. This one is saved as text, not
    // as an index.
    combkqxk = make("combkqxk",
                    QStringList {QString()} + ports(QString(), QStringLiteral("LPT"), 4)
                        + ports(QString(), QStringLiteral("COM"), 8));
    add(QStringLiteral("开钱箱端口"), combkqxk);
    combdzck = make("combdzck", ports(QStringLiteral("没有安装"), QStringLiteral("COM"), 8));
    add(QStringLiteral("电子秤接口"), combdzck);
    combkqx = make("combkqx", SettingsCombos::noYes());
    add(QStringLiteral("结账时是否自动开钱箱"), combkqx);
    combjzdgs = make("combjzdgs", {QStringLiteral("合并打印"), QStringLiteral("拆分打印")});
    add(QStringLiteral("结账单格式"), combjzdgs);
    combjzddy = make("combjzddy", {QStringLiteral("默认打印"), QStringLiteral("默认不打印")});
    add(QStringLiteral("结账单打印"), combjzddy);
    combclwldd = make("combclwldd", SettingsCombos::noYes());
    add(QStringLiteral("是否允许处理网络订单"), combclwldd);
    cbbBusinessModel
        = make("cbbBusinessModel", {QStringLiteral("正餐模式"), QStringLiteral("快餐模式")});
    add(QStringLiteral("默认经营模式设置"), cbbBusinessModel);
    layout->addLayout(grid);

    auto *buttons = new QHBoxLayout;
    bbc = touchButton("bbc", QStringLiteral("保存参数"));
    bqx = touchButton("bqx", QStringLiteral("取消返回"));
    suiButtonNetOrder = touchButton("suiButtonNetOrder", QStringLiteral("网络订单下载参数配置"));
    bsc = touchButton("bsc", QStringLiteral("生成点菜机资料"));
    m_beditTemplates = touchButton("beditTemplates", QStringLiteral("编辑厨打"));
    for (QPushButton *b : {bbc, bqx, suiButtonNetOrder, bsc, m_beditTemplates})
        buttons->addWidget(b);
    layout->addLayout(buttons);

    connect(bbc, &QPushButton::clicked, this, &Tcsszfom::bbcClick);
    connect(bqx, &QPushButton::clicked, this, &Tcsszfom::bqxClick);
    connect(suiButtonNetOrder, &QPushButton::clicked, this, &Tcsszfom::suiButtonNetOrderClick);
    connect(bsc, &QPushButton::clicked, this, &Tcsszfom::bscClick);
    connect(m_beditTemplates, &QPushButton::clicked, this, &Tcsszfom::beditTemplatesClick);
    // Only the cashier's choices count, not the form's own settings while it shows.
    connect(cbbBusinessModel, &QComboBox::activated, this, &Tcsszfom::cbbBusinessModelChange);
    connect(combclwldd, &QComboBox::activated, this, &Tcsszfom::combclwlddChange);
}

Tcsszfom::~Tcsszfom() = default;

void Tcsszfom::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void Tcsszfom::FormShow()
{
    labbh->setText(GstrMachineNo);
    TillDevices devices;
    // If RunRule fails, devices keeps its defaults. Every combo shows index 0, and the empty
    // drawer port finds the empty first item of combkqxk.
    RunRule([&devices] { devices = TillParameters::readDevices(Database::main(), GstrMachineNo); });
    SettingsCombos::select(Combgxk, devices.GuXinExport);
    SettingsCombos::select(Combgx, devices.GuXin);
    SettingsCombos::select(combdc, devices.OrderMode);
    SettingsCombos::select(combdzck, devices.ElectronicScale);
    SettingsCombos::select(combkqx, devices.OpenAccountBox);
    // A port typed in elsewhere that the list lacks shows as none: the list offers only its
    // items.
    SettingsCombos::select(combkqxk, combkqxk->findText(devices.OpenMoneyBoxExport.trimmed()));
    SettingsCombos::select(combjzdgs, GintJzdgs);
    SettingsCombos::select(combjzddy, GintJzddy);
    SettingsCombos::select(combclwldd, GintClwldd);
    // The net-order button shows only when the stored switch is 1.
    suiButtonNetOrder->setVisible(GintClwldd == 1);
    SettingsCombos::select(cbbBusinessModel, GintXtcsTakeawayMode);
    // Seeded here so a save without touching the combo keeps the current mode.
    FintcbbBusinessModelItemIndex = cbbBusinessModel->currentIndex();
}

void Tcsszfom::cbbBusinessModelChange()
{
    FintcbbBusinessModelItemIndex = cbbBusinessModel->currentIndex();
}

void Tcsszfom::combclwlddChange()
{
    // The choice is judged by the item's text "是", not by its index.
    if (combclwldd->currentText().trimmed() == QStringLiteral("是")) {
        suiButtonNetOrder->setVisible(true);
        // Turning the switch on opens the net-order settings at once.
        suiButtonNetOrder->click();
    } else {
        suiButtonNetOrder->setVisible(false);
    }
}

void Tcsszfom::suiButtonNetOrderClick()
{
    ShowNetOrderSettings();
}

void Tcsszfom::bbcClick()
{
    if (!AskOkCancel(QStringLiteral("确定要保存参数吗?"), GstrMsgCaption))
        return;
    // The order follows TillDevices' fields; the drawer port goes in as the combo's text.
    const TillDevices devices {Combgxk->currentIndex(),  Combgx->currentIndex(),
                               combdc->currentIndex(),   combkqxk->currentText(),
                               combdzck->currentIndex(), combkqx->currentIndex()};
    // When RunRule fails, nothing else is written and the program keeps running.
    if (!RunRule([this, &devices] {
            TillParameters::saveDevicesAndMode(Database::main(), GstrMachineNo, devices,
                                               FintcbbBusinessModelItemIndex);
        }))
        return;
    // Puts the combo back to the global value. The chosen mode is still in
    // FintcbbBusinessModelItemIndex, which is also what the cloud gets below.
    SettingsCombos::select(cbbBusinessModel, GintXtcsTakeawayMode);
    // Read afresh: the main window writes sn.ini after this form was made.
    FIniSetCssz = std::make_unique<SnIni>();
    QString error;
    const TillSwitches switches {combjzdgs->currentIndex(), combjzddy->currentIndex(),
                                 combclwldd->currentIndex()};
    // GintClwldd is the value before this save, so "first" is emptied only when the cashier
    // changed the switch.
    if (!TillParameters::saveSwitches(*FIniSetCssz, switches, GintClwldd, &error)) {
        ShowMessageBox(error, GstrMsgCaption);
        return;
    }
    QString message;
    // The mode goes to the cloud as a decimal string, for example "1" for the second item.
    if (!CloudAlterSystemParameter(HTTPRIO1, QString::number(FintcbbBusinessModelItemIndex),
                                   message)) {
        ShowMessageBox(QStringLiteral("默认经营模式设置失败！"), GstrMsgCaption);
        return;
    }
    // An empty m_endProgram leaves the program running after a full save.
    if (m_endProgram)
        m_endProgram();
}

void Tcsszfom::bqxClick()
{
    // Only closes; the instance in csszfom stays for the next ShowParameterSettings.
    close();
}

void Tcsszfom::bscClick()
{
    if (WriteOrderingDeviceFiles(OrderingDeviceFiles::Variant::Parameters))
        ShowMessageBox(QStringLiteral("生成资料完成，请使用点菜机通讯程序发送数据！"),
                       GstrMsgCaption);
}

void Tcsszfom::beditTemplatesClick()
{
    // The same editing face as the settings menu's "编辑票样"; none in a build without it.
    if (settingsMenuForms().templateEditing)
        settingsMenuForms().templateEditing();
}

void CreateParameterSettings()
{
    // Later calls reuse the existing form, keeping its sn.ini reader and cloud service.
    if (!csszfom)
        csszfom = new Tcsszfom;
}

void FreeParameterSettings()
{
    // csszfom is null before the delete runs, so a later CreateParameterSettings builds a new
    // form.
    delete std::exchange(csszfom, nullptr);
}

void ShowParameterSettings()
{
    CreateParameterSettings();
    ShowModal(csszfom);
}
