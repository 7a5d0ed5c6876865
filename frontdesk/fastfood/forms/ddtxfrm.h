#pragma once

#include <QDialog>
#include <QRect>

#include <functional>

class QLabel;
class QSoundEffect;

/**
 * "订单提醒": the small always-on-top window in the lower left corner that says, with a sound,
 * that online orders came in since this till last looked. Clicking its text marks them seen
 * (the till's zw stamp), closes it and opens the order list.
 */
class Tddtxfom : public QDialog
{
    Q_OBJECT
public:
    explicit Tddtxfom(QWidget *parent = nullptr);

    void FormShow();
    void RzURLLabel1Click();

    QLabel *RzURLLabel1 = nullptr;
    /** Opens the order list the way the main window's "网络订单" does. */
    std::function<void()> FfrmmainForDDtc;
    /** The fast-food screen's own way to the list, used while that screen shows. */
    std::function<bool()> fastFoodOrders;
    /**
     * What the reminder must leave free, in screen coordinates: the dining room's filters. It
     * shows on that area's screen, above it when the lower left corner would cover it.
     */
    std::function<QRect()> keepClear;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void placeAtLowerLeft();

    QSoundEffect *m_sound = nullptr;
};
