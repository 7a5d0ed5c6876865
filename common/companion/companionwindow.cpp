/*
 * Ties the window to its TTrayIcon. A left-button release, a double click and a second start
 * (through CompanionStart) all end in bringBack, which clears IsMinimized and restores through the
 * icon. bycClick is the way down.
 */
#include "companionwindow.h"

#include "TrayIcon.h"

#include <QGuiApplication>
#include <QScreen>

CompanionWindow::CompanionWindow(QWidget *parent)
    : QWidget(parent)
{
    FTrayIcon = new TTrayIcon(this);
    // Every button reaches FTrayIconMouseUp, which acts only on the left one.
    connect(FTrayIcon, &TTrayIcon::OnMouseUp, this, &CompanionWindow::FTrayIconMouseUp);
    // The icon restores on a double click by itself; this also clears IsMinimized.
    connect(FTrayIcon, &TTrayIcon::OnDblClick, this, &CompanionWindow::bringBack);
}

void CompanionWindow::showTrayIcon()
{
    // Without a primary screen the window keeps its position.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    FTrayIcon->SetIconIndex(0);
    FTrayIcon->setVisible(true);
}

void CompanionWindow::bycClick()
{
    FTrayIcon->Minimize();
    IsMinimized = true;
}

void CompanionWindow::FTrayIconMouseUp(Qt::MouseButton button)
{
    if (button == Qt::LeftButton)
        bringBack();
}

void CompanionWindow::bringBack()
{
    IsMinimized = false;
    FTrayIcon->Restore();
}
