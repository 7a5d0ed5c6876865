#pragma once

#include "onscreenkeyboard.h"

#include <QList>

class QFrame;
class QLabel;
class QPushButton;

/**
 * The small keyboard of the ordering screens: a digit page (digits, arrows, Backspace, Space,
 * decimal point, Delete, Enter) and a letter page (letters, arrows, "大写"), one shown at a time
 * below a title strip with a close button, centred on its opener as far as the screen, the box
 * it types into and the opener's buttons allow. Drag the title strip to move it. The letters
 * type the case their keys show: small letters on every show, capitals while "大写" is in.
 */
class TfrmKeyBoardmin : public OnScreenKeyboard
{
    Q_OBJECT
public:
    explicit TfrmKeyBoardmin(QWidget *parent = nullptr);

    QFrame *panlsz = nullptr; // digit page, shown first
    QFrame *panlzm = nullptr; // letter page

    /** The keyboard's size on the screen. */
    static QSize keyboardSize();

    /** Whether the letter keys show and type capitals ("大写" pressed in). */
    bool upperCase() const;

protected:
    void prepareShow() override;

    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void showLetterPage();
    void showDigitPage();
    void capsClick();
    void setUpperCase(bool upper);
    void letterClick(int letter);

    QLabel *m_title = nullptr;
    QPushButton *m_caps = nullptr;
    QList<QPushButton *> m_letters;
    bool m_upperCase = false;
    QPoint m_dragOffset;
    bool m_dragging = false;
};
