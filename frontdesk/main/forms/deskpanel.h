#pragma once

#include <frontdesk/main/deskroom.h>

#include <frontdesk/foundation/lstvdata.h>

#include <QFrame>
#include <QVector>

class QLabel;
class QTreeWidget;

/**
 * The panel of the selected desk beside the dining room: its number and name, state, guests,
 * bill number and opening time, and for a desk with a bill every line of that bill (xsmx)
 * with the sums of quantity, amount and amount paid.
 */
class DeskPanel : public QFrame
{
    Q_OBJECT
public:
    explicit DeskPanel(QWidget *parent = nullptr);

    /** No desk: every field empty, the captions of a bill hidden. */
    void clear();
    /** A desk without a bill to show (free or reserved): number, name and state only. */
    void showDesk(const TLstvData &desk);
    /** A desk with its bill: the desk's fields, the bill's lines and totals. */
    void showBill(const TLstvData &desk, const QVector<DeskPanelLine> &lines,
                  const DeskPanelTotals &totals);

    /** A quantity in its shortest decimal form ("2", "0.5"). */
    static QString quantityText(double value);
    /** A total as the panel shows it: rounded to a whole number ("73" for 72.5). */
    static QString wholeText(double value);
    static QString wholeText(Money value);

    QLabel *lblDeskName = nullptr;
    QLabel *lblDeskStatus = nullptr;
    QLabel *labrs = nullptr; // "人数:"
    QLabel *lblGuestNum = nullptr;
    QLabel *labdh = nullptr; // "单号:"
    QLabel *lblDeskDanHao = nullptr;
    QLabel *labsj = nullptr; // "时间:"
    QLabel *lblDeskStartTime = nullptr;
    QTreeWidget *lstb = nullptr;
    QLabel *lblNumbers = nullptr;
    QLabel *lblMoneys = nullptr;
    QLabel *lblPaidIns = nullptr;

private:
    void showDeskFields(const TLstvData &desk, bool withBill);
    void setBillCaptionsVisible(bool visible);
};
