/*
 * Computes the rectangles of a shrink or grow animation and plays them on a window or on an
 * outline. `animate` takes a step of a fixed fraction of what is left above the minimum size, so
 * the steps get smaller towards the small end. `run` blocks while it sets each rectangle and
 * pauses between them. When imploding, `run` first saves the window's geometry into `startRect`,
 * which a later growing call takes as its target.
 */
#include "TrayAnimation.h"

#include <QApplication>
#include <QRubberBand>
#include <QThread>
#include <QWidget>

namespace {

// Rounds the step, raises a zero step to 1, then makes it even so that both sides move by the same
// half; for example 2.6 rounds to 3 and becomes 4.
int stepOf(double value)
{
    int step = qRound(value);
    if (step == 0)
        step = 1;
    if (step % 2 != 0)
        step += 1;
    return step;
}

QVector<QRect> animate(QRect r, const QRect &start, bool imploding, int minW, int minH,
                       double factor)
{
    QVector<QRect> out;
    // The guard caps the loop at 10000 steps.
    for (int guard = 0; guard < 10000; ++guard) {
        const int dx = stepOf((r.width() - minW) * factor);
        const int dy = stepOf((r.height() - minH) * factor);
        if (imploding)
            r = QRect(r.x() + dx / 2, r.y() + dy / 2, r.width() - dx, r.height() - dy);
        else
            r = QRect(r.x() - dx / 2, r.y() - dy / 2, r.width() + dx, r.height() + dy);
        // When imploding, the step that reaches the minimum is dropped, so the last rectangle
        // stays above it. When growing, the overshooting step is dropped and the exact start
        // rectangle is appended instead; for example a width of 400 above a minimum of 120 loses
        // 56 in the first step.
        const bool done = imploding ? (r.width() <= minW || r.height() <= minH)
                                    : (r.width() >= start.width() || r.height() >= start.height());
        if (done)
            break;
        out.append(r);
    }
    if (!imploding)
        out.append(start);
    return out;
}

void pause()
{
    // The sleep sets the pace, and processing events lets the new geometry paint before the next
    // step.
    QThread::msleep(10);
    QApplication::processEvents();
}

} // namespace

QVector<QRect> TWindowImploder::steps(const QRect &from, const QRect &start, bool imploding)
{
    return animate(from, start, imploding, 120, 25, 0.2);
}

void TWindowImploder::run(QWidget *window, QRect &startRect, bool imploding)
{
    if (imploding)
        startRect = window->geometry();
    for (const QRect &r : steps(window->geometry(), startRect, imploding)) {
        window->setGeometry(r);
        pause();
    }
}

QVector<QRect> TWindowOutlineImploder::steps(const QRect &from, const QRect &start, bool imploding)
{
    // A growing outline starts as a 25 by 25 square centred in the start rectangle.
    const QRect origin = imploding ? from
                                   : QRect(start.x() + (start.width() - 25) / 2,
                                           start.y() + (start.height() - 25) / 2, 25, 25);
    return animate(origin, start, imploding, 25, 25, 0.25);
}

void TWindowOutlineImploder::run(QWidget *window, QRect &startRect, bool imploding)
{
    if (imploding)
        startRect = window->geometry();
    // The outline is local, so it disappears when `run` returns.
    QRubberBand outline(QRubberBand::Rectangle);
    for (const QRect &r : steps(window->geometry(), startRect, imploding)) {
        outline.setGeometry(r);
        outline.show();
        pause();
    }
}
