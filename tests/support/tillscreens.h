#pragma once

#include <QList>
#include <QSize>
#include <QStringList>

class QScreen;
class QWidget;

/**
 * The touch screens a till runs on, as the tests see them: the offscreen platform gets one
 * virtual screen of each size (the smallest first, so a form shown anywhere starts on a
 * 1024 x 768 screen). ensureTestApplication() sets the platform up this way.
 *
 *     for (QScreen *screen : tillScreens()) {
 *         placeOnScreen(&form, screen);
 *         EXPECT_TRUE(fitsScreen(&form, screen));
 *     }
 */
const QList<QSize> &tillScreenSizes();

/**
 * The platform option of the offscreen platform with a screen of every till size, written to
 * a file of its own on first use; empty when the tests run on another platform.
 */
QByteArray tillScreensPlatform(const QByteArray &platform);

/** The screens of tillScreenSizes(), in that order; fewer when the platform has no such screen. */
QList<QScreen *> tillScreens();

/** Puts a top-level widget on the screen, shows it and lets its layout settle. */
void placeOnScreen(QWidget *window, QScreen *screen);

/** Whether the window, frame included, lies within the screen's available area. */
bool fitsScreen(const QWidget *window, const QScreen *screen);

/** Whether the widget shows and lies within its window's screen: a finger can reach it. */
bool reachableOnScreen(const QWidget *widget);

/** Finger size of a touch control, in pixels. */
constexpr int fingerHeight = 48;
/** Size of the mark of a radio button or check box that a finger sees. */
constexpr int fingerMark = 24;

/**
 * The controls a cashier taps in a window that are smaller than a finger, one text each
 * ("btnOk 确定: 24 px"): shown buttons, radio buttons and check boxes (and their marks), tab
 * headers, combo boxes (and their width) and the rows of their pop-up lists, the rows of the
 * window's menus, the rows of the grids a cashier picks from (a table's row height even while it
 * is empty), and the day cells and buttons of the date boxes' pop-up calendars.
 * Empty when every one is finger-sized.
 *
 *     for (QScreen *screen : tillScreens()) {
 *         placeOnScreen(&form, screen);
 *         EXPECT_EQ(tooSmallForFinger(&form).join(QStringLiteral(", ")).toStdString(), "")
 *             << screen->name().toStdString();
 *     }
 */
QStringList tooSmallForFinger(const QWidget *window);
