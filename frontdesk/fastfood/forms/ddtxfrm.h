#pragma once

#include <QDialog>
#include <QRect>

#include <functional>

class QLabel;
class QPushButton;
class QSoundEffect;

/**
 * "订单提醒": the small always-on-top strip in the room the screen under it keeps free, that says,
 * with a sound, that online orders came in since this till last looked. A tap anywhere on it marks
 * them seen (the till's zw stamp), closes it and opens the order list; its "关闭" button only
 * closes it.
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
    /** Where the reminder lies: the room a screen keeps free for it. */
    struct Room
    {
        /** The modal window it lies over, which it becomes a child window of; or none. */
        QWidget *window = nullptr;
        /** In screen coordinates; the reminder shows at its lower left. */
        QRect area;
    };
    /** The room to lie in; without one it shows at the primary screen's lower left. */
    std::function<Room()> freeSpot;

    /** Moves the showing reminder into the room freeSpot gives now. */
    void placeAtLowerLeft();

protected:
    void showEvent(QShowEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QSoundEffect *m_sound = nullptr;
    bool m_moving = false;
};
