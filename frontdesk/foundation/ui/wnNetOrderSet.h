#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

/**
 * "网络订单下载参数": the store's online shop (webserv) that the order receiver logs in with,
 * and which kinds of online orders the store takes. Also writes the ordering-device files.
 * Created once at start-up (frmNetOrderSet).
 */
class TfrmNetOrderSet : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmNetOrderSet(QWidget *parent = nullptr);

    QLineEdit *RzEditNo = nullptr;
    QLineEdit *RzEditName = nullptr;
    QLineEdit *RzEditPwd = nullptr;
    QComboBox *RzComboBoxYD = nullptr;
    QComboBox *RzComboBoxWM = nullptr;
    QComboBox *RzComboBoxZZ = nullptr;
    QPushButton *suiButtonsave = nullptr;
    QPushButton *bfh = nullptr;
    QPushButton *suiButton2 = nullptr;
    QPushButton *bsc = nullptr;

    /** A row existed when the form was shown. */
    bool boolhasdata = false;

    void FormShow();
    void suiButtonsaveClick();
    void bfhClick();
    void suiButton2Click();
    void bscClick();

protected:
    void showEvent(QShowEvent *event) override;
};

extern TfrmNetOrderSet *frmNetOrderSet;

void CreateNetOrderSettings();
void FreeNetOrderSettings();
/** Shows frmNetOrderSet modally. */
void ShowNetOrderSettings();
