#pragma once

#include <QDialog>

class QPushButton;

/**
 * "点菜机菜单下载": writes the ordering devices' menu files and starts the tablet menu
 * generator, which every way of closing the form stops again. Created once at start-up
 * (frmDataOutIpad).
 */
class TfrmDataOutIpad : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmDataOutIpad(QWidget *parent = nullptr);

    QPushButton *bsc = nullptr;
    QPushButton *suiButton1 = nullptr;
    QPushButton *bfh = nullptr;

    void bscClick();
    void suiButton1Click();
    void bfhClick();

protected:
    void closeEvent(QCloseEvent *event) override;
    void done(int result) override;
};

extern TfrmDataOutIpad *frmDataOutIpad;

void CreateOrderingDeviceData();
void FreeOrderingDeviceData();
/** Shows frmDataOutIpad modally (the settings menu's "点菜机菜单下载"). */
void ShowOrderingDeviceData();
