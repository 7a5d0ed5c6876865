/*
 * Wraps a `QSystemTrayIcon` whose desktop activations `handleActivation` turns into the `Do*`
 * calls. Each of these passes its message to `act` and then emits its signal. `act` compares the
 * message with `RestoreOn` and `PopupMenuOn`. A one-second timer steps through the icon list while
 * animating. `Update` pushes the current icon and hint together.
 */
#include "TrayIcon.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

TTrayIcon::TTrayIcon(QWidget *owner)
    : QObject(owner)
    , m_owner(owner)
{
    FTimer.setInterval(1000);
    connect(&FTimer, &QTimer::timeout, this, &TTrayIcon::DoAnimate);
    connect(&m_tray, &QSystemTrayIcon::activated, this, &TTrayIcon::handleActivation);
    SetDefaultIcon();
}

TTrayIcon::~TTrayIcon()
{
    m_tray.hide();
}

QIcon TTrayIcon::defaultIcon()
{
    // Falls back to a drawn 32 by 32 square with a white character when the application has no
    // icon.
    const QIcon app = QApplication::windowIcon();
    if (!app.isNull())
        return app;
    QPixmap pixmap(32, 32);
    pixmap.fill(QColor(0x2b, 0x57, 0x9a));
    QPainter painter(&pixmap);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(22);
    painter.setFont(font);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("印"));
    return QIcon(pixmap);
}

void TTrayIcon::setVisible(bool value)
{
    FVisible = value;
    // The icon is still set visible after the warning.
    if (value && !available())
        qWarning("%s: the desktop has no notification area",
                 qPrintable(QCoreApplication::applicationName()));
    m_tray.setVisible(value);
}

void TTrayIcon::setHint(const QString &value)
{
    if (value == FHint || value.size() >= 64)
        return;
    FHint = value;
    Update();
}

void TTrayIcon::setIcons(const QList<QIcon> &icons)
{
    FIconList = icons;
    if (FIconList.isEmpty()) {
        setAnimate(false);
        SetDefaultIcon();
    } else {
        // Keeps the current index where possible but clamps it into the new list; index 5 with 3
        // icons becomes 2.
        SetIconIndex(qBound(0, FIconIndex, int(FIconList.size()) - 1));
    }
}

void TTrayIcon::setAnimate(bool value)
{
    // Animation only runs with icons to cycle; otherwise the timer is stopped.
    FAnimate = value && !FIconList.isEmpty();
    if (FAnimate)
        FTimer.start();
    else
        FTimer.stop();
}

bool TTrayIcon::available()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TTrayIcon::Minimize()
{
    if (m_owner) {
        if (available()) {
            m_owner->hide();
        } else {
            // No icon to restore it from: it stays in the task bar, and below the other
            // windows where nothing minimises it, so the dining room stays in front.
            m_owner->setAttribute(Qt::WA_ShowWithoutActivating);
            m_owner->showMinimized();
            m_owner->lower();
        }
    }
    // Emitted in every case, also when the owner is gone.
    emit OnMinimize();
}

void TTrayIcon::Restore()
{
    if (m_owner) {
        // Clears the no-activation flag that `Minimize` may have set, so the restored window takes
        // focus.
        m_owner->setAttribute(Qt::WA_ShowWithoutActivating, false);
        m_owner->showNormal();
        m_owner->raise();
        m_owner->activateWindow();
    }
    emit OnRestore();
}

void TTrayIcon::Update()
{
    m_tray.setIcon(FIcon);
    m_tray.setToolTip(FHint);
}

void TTrayIcon::ShowMenu()
{
    // `FPopupMenu` is a `QPointer`, so a deleted menu reads as null and nothing opens.
    if (!FPopupMenu)
        return;
    if (QWidget *active = QApplication::activeWindow())
        active->activateWindow();
    FPopupMenu->popup(QCursor::pos());
}

void TTrayIcon::SetIconIndex(int value)
{
    FIconIndex = value;
    // An out-of-range index is stored, but the icon stays as it was.
    if (value >= 0 && value < FIconList.size())
        FIcon = FIconList.at(value);
    Update();
}

void TTrayIcon::SetDefaultIcon()
{
    FIcon = defaultIcon();
    Update();
}

void TTrayIcon::act(TTrayIconMessage message)
{
    // Both checks are independent, so one message can both restore and open the menu.
    if (RestoreOn == message)
        Restore();
    if (PopupMenuOn == message)
        ShowMenu();
}

void TTrayIcon::DoClick()
{
    act(imClick);
    emit OnClick();
}

void TTrayIcon::DoDblClick()
{
    act(imDoubleClick);
    emit OnDblClick();
}

void TTrayIcon::DoMouseDown(Qt::MouseButton button)
{
    act(imMouseDown);
    emit OnMouseDown(button);
}

void TTrayIcon::DoMouseUp(Qt::MouseButton button)
{
    act(imMouseUp);
    emit OnMouseUp(button);
}

void TTrayIcon::DoAnimate()
{
    if (FIconList.isEmpty())
        return;
    // Wraps to the first icon after the last.
    SetIconIndex(FIconIndex + 1 >= FIconList.size() ? 0 : FIconIndex + 1);
    emit OnAnimate();
}

void TTrayIcon::handleActivation(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    // A left click runs `act` four times, with mouse down, click, mouse up and left-click-up in
    // that order. `RestoreOn` or `PopupMenuOn` set to any of these fires on a single click.
    case QSystemTrayIcon::Trigger: // left button released
        DoMouseDown(Qt::LeftButton);
        DoClick();
        DoMouseUp(Qt::LeftButton);
        act(imLeftClickUp);
        break;
    case QSystemTrayIcon::DoubleClick:
        DoDblClick();
        act(imLeftDoubleClick);
        break;
    // A right click yields only down, up and right-click-up. Nothing here reports
    // `imRightDoubleClick`.
    case QSystemTrayIcon::Context: // right button
        DoMouseDown(Qt::RightButton);
        DoMouseUp(Qt::RightButton);
        act(imRightClickUp);
        break;
    case QSystemTrayIcon::MiddleClick:
        DoMouseDown(Qt::MiddleButton);
        DoMouseUp(Qt::MiddleButton);
        break;
    case QSystemTrayIcon::Unknown:
        break;
    }
}
