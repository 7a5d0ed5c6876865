#pragma once

#include <QDialog>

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

protected:
    void showEvent(QShowEvent *event) override;

private:
    QSoundEffect *m_sound = nullptr;
};
