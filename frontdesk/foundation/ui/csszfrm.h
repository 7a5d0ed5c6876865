#pragma once

#include <frontdesk/foundation/cloud/transferInfoService.h>

#include <QDialog>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class SnIni;

/**
 * "参数设置": this till's devices (its gzz row), the store's default business mode
 * (xtcs.TakeawayMode and the cloud) and the slip and online-order switches of sn.ini. A save
 * ends the program; the values take effect at the next start. Created once at start-up
 * (csszfom).
 */
class Tcsszfom : public QDialog
{
    Q_OBJECT
public:
    explicit Tcsszfom(QWidget *parent = nullptr);
    ~Tcsszfom() override;

    QLabel *labbh = nullptr;
    QComboBox *Combgxk = nullptr;
    QComboBox *Combgx = nullptr;
    QComboBox *combdc = nullptr;
    QComboBox *combkqxk = nullptr;
    QComboBox *combdzck = nullptr;
    QComboBox *combkqx = nullptr;
    QComboBox *combjzdgs = nullptr;
    QComboBox *combjzddy = nullptr;
    QComboBox *combclwldd = nullptr;
    QComboBox *cbbBusinessModel = nullptr;
    QPushButton *bbc = nullptr;
    QPushButton *bqx = nullptr;
    QPushButton *suiButtonNetOrder = nullptr;
    QPushButton *bsc = nullptr; // "生成点菜机资料"
    QPushButton *m_beditTemplates = nullptr; // "编辑厨打": the print service's template editing

    std::unique_ptr<SnIni> FIniSetCssz;
    int FintcbbBusinessModelItemIndex = 0;
    TTransferInfoService HTTPRIO1;

    void FormShow();
    void bbcClick();
    void bqxClick();
    void cbbBusinessModelChange();
    void combclwlddChange();
    void suiButtonNetOrderClick();
    void bscClick();
    void beditTemplatesClick();

    /** Ends the program after a save (tests put their own in). */
    std::function<void()> m_endProgram;

protected:
    void showEvent(QShowEvent *event) override;
};

extern Tcsszfom *csszfom;

void CreateParameterSettings();
void FreeParameterSettings();
/** Shows csszfom modally (the settings menu's "参数设置"). */
void ShowParameterSettings();
