#pragma once

#include <QWidget>

class TTrayIcon;

/**
 * The window both companion programs share: its icon in the notification area, hiding to the
 * icon and coming back from it (left button released or double click on the icon, or the
 * program started again). Each program adds its own controls, texts and how it ends.
 */
class CompanionWindow : public QWidget
{
    Q_OBJECT
public:
    explicit CompanionWindow(QWidget *parent = nullptr);

    /** Hides the window to the icon; without a notification area it is minimised instead. */
    void bycClick();
    void FTrayIconMouseUp(Qt::MouseButton button);
    /** Shows the window in front, from the tray icon or when the program is started again. */
    void bringBack();

    TTrayIcon *FTrayIcon = nullptr;
    bool IsMinimized = false;

signals:
    void exitRequested();

protected:
    /** Centres the window and puts up the icon. */
    void showTrayIcon();
};
