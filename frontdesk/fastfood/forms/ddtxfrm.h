#pragma once

#include <QDialog>
#include <QRect>

#include <functional>

class QLabel;
class QPushButton;
class QSoundEffect;

/**
 * "订单提醒": the small always-on-top strip in the lower left corner that says, with a sound,
 * that online orders came in since this till last looked. A tap anywhere on it marks them seen
 * (the till's zw stamp), closes it and opens the order list; its "关闭" button only closes it.
 */
class Tddtxfom : public QDialog
{
    Q_OBJECT
public:
    explicit Tddtxfom(QWidget *parent = nullptr);

    void FormShow();
    void RzURLLabel1Click();

    QLabel *RzURLLabel1 = nullptr;
    QPushButton *btnClose = nullptr;
    /** Opens the order list the way the main window's "网络订单" does. */
    std::function<void()> FfrmmainForDDtc;
    /** The fast-food screen's own way to the list, used while that screen shows. */
    std::function<bool()> fastFoodOrders;
    /**
     * Where the reminder may lie, in screen coordinates: the main window's status line, which
     * is as high as the reminder. It shows at that area's lower left; without one at the
     * primary screen's.
     */
    std::function<QRect()> freeSpot;

protected:
    void showEvent(QShowEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void placeAtLowerLeft();

    QSoundEffect *m_sound = nullptr;
};
