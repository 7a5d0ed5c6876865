#pragma once

#include "onscreenkeyboard.h"

class QFrame;

/**
 * The numeric pad of the main window's search box and of other whole-number boxes: digits,
 * Backspace, Enter and a close key, placed at the right edge of the screen just below where the
 * user touched, as far as the screen and the box allow.
 */
class TfrmKeyBoardForNum : public OnScreenKeyboard
{
    Q_OBJECT
public:
    explicit TfrmKeyBoardForNum(QWidget *parent = nullptr);

    /** Top-left corner of the pad on a screen of that geometry, for a touch at cursor. */
    static QPoint placeFor(const QRect &screen, const QPoint &cursor);

    QPoint FpointCursorForNum; // where the pad was asked for, screen coordinates
    QFrame *panlsz = nullptr;

protected:
    void prepareShow() override;
};
