#pragma once

#include <QRect>
#include <QVector>

class QWidget;

/**
 * Window animations: the window shrinks towards its centre (imploding) or grows back to its
 * start rectangle, in steps of a fifth (a quarter for the outline) of what is left.
 */
class TWindowImploder
{
public:
    /** The rectangles the window passes through, the last one included. */
    static QVector<QRect> steps(const QRect &from, const QRect &start, bool imploding);
    /** Runs the animation on the window, 10 ms per step; returns when it has ended. */
    static void run(QWidget *window, QRect &startRect, bool imploding);
};

/** The same as an outline drawn over the screen while the window stays in place. */
class TWindowOutlineImploder
{
public:
    static QVector<QRect> steps(const QRect &from, const QRect &start, bool imploding);
    static void run(QWidget *window, QRect &startRect, bool imploding);
};
