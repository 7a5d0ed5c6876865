#pragma once

#include "onscreenkeyboard.h"

class QFrame;
class QLabel;
class QPushButton;

/**
 * The small keyboard of the ordering screens: a digit page (digits, arrows, Backspace, Space,
 * decimal point, Delete, Enter) and a letter page (A-Z, arrows, Caps Lock), one shown at a time
 * below a title strip with a close button, centred on its opener as far as the screen and the
 * box it types into allow. Drag the title strip to move it.
 */
class TfrmKeyBoardmin : public OnScreenKeyboard
{
    Q_OBJECT
public:
    explicit TfrmKeyBoardmin(QWidget *parent = nullptr);

    QFrame *panlsz = nullptr; // digit page, shown first
    QFrame *panlzm = nullptr; // letter page

protected:
    void prepareShow() override;

    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void showLetterPage();
    void showDigitPage();
    void capsClick();

    QLabel *m_title = nullptr;
    QPushButton *m_caps = nullptr;
    QPoint m_dragOffset;
    bool m_dragging = false;
};
