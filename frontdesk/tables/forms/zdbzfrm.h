#pragma once

#include <QDialog>

class Query;
class QLabel;
class QLineEdit;
class QPushButton;
class RequestPicker;
class TakeAwayScreen;
class TfrmAccountDetails;
class TileGrid;

/**
 * "整单备注": one remark for every open line of a bill (BillRemark::write), built from the
 * requests (kw) and typed remarks, for the bill screen (FfrmAccountDetailsForzdbz) or the
 * fast-food screen (fboolIsTakeAway, FfrmTakeAwayForzdbz); FstrOddNumbers is the bill. It
 * starts with the remark of the caller's current line. Closing from the title bar writes
 * nothing.
 */
class Tzdbzfom : public QDialog
{
    Q_OBJECT
public:
    explicit Tzdbzfom(QWidget *parent = nullptr);

    bool fboolIsTakeAway = false;
    QString FstrOddNumbers;
    TfrmAccountDetails *FfrmAccountDetailsForzdbz = nullptr;
    TakeAwayScreen *FfrmTakeAwayForzdbz = nullptr;

    QLabel *labzdbz = nullptr;
    TileGrid *grdzdbz = nullptr;
    QLineEdit *edlsBz = nullptr;
    QPushButton *blsBz = nullptr;
    QPushButton *suiButton17 = nullptr;
    QPushButton *suiButton18 = nullptr;
    QPushButton *suiButton20 = nullptr;
    QPushButton *suiButton13 = nullptr;
    QPushButton *bxz = nullptr;
    Query *qzdbz = nullptr;

    void FormShow();
    void bxzClick(int index);
    void suiButton13Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    RequestPicker *m_picker = nullptr;
};

/** The one instance, created at start-up. */
extern Tzdbzfom *zdbzfom;
/** zdbzfom, created when it is not there yet. */
Tzdbzfom *RemarkDialog();
/** "整单备注" of the fast-food screen for its bill (txtkcdh); it reloads the screen's lines. */
void ShowOrderRemarkForTakeAway(TakeAwayScreen &screen);
