#pragma once

#include <QDialog>

struct TLstvData;
class Query;
class QLabel;
class QLineEdit;
class QPushButton;
class RequestPicker;
class TakeAwayScreen;
class TfrmAccountDetails;
class TileGrid;

/**
 * "添加口味": flavours of one line with their surcharge (kw, LineFlavours::apply), for the
 * bill screen (GstrOrderScreen "dc", FfrmAccountDetailsForTjkw, its current line) or the
 * fast-food screen ("kc", FfrmTakeAwayForTjkw, the line qkcmx stands on). The caller sets txtcm
 * (the dish) and labkw (the line's flavours). Closing from the title bar writes nothing.
 */
class Ttjkwfom : public QDialog
{
    Q_OBJECT
public:
    explicit Ttjkwfom(QWidget *parent = nullptr);

    TfrmAccountDetails *FfrmAccountDetailsForTjkw = nullptr;
    TakeAwayScreen *FfrmTakeAwayForTjkw = nullptr;
    TLstvData *FLstvDataForTjkw = nullptr;
    bool FboolClear = false;

    QLabel *txtcm = nullptr;
    QLabel *labkw = nullptr;
    TileGrid *grdkw = nullptr;
    QLineEdit *edlskw = nullptr;
    QPushButton *blskw = nullptr;
    QPushButton *suiButton17 = nullptr;
    QPushButton *suiButton18 = nullptr;
    QPushButton *suiButton20 = nullptr;
    QPushButton *suiButton13 = nullptr;
    QPushButton *bxz = nullptr;
    Query *qkw = nullptr;

    void FormShow();
    void bxzClick(int index);
    void suiButton20Click();
    void suiButton13Click();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    RequestPicker *m_picker = nullptr;
};

/** The one instance, created at start-up. */
extern Ttjkwfom *tjkwfom;
/** tjkwfom, created when it is not there yet. */
Ttjkwfom *FlavourDialog();
/** "添加口味" of the fast-food screen for its current line; refreshes its lines and totals. */
void ShowFlavoursForTakeAway(TakeAwayScreen &screen);
