#pragma once

#include <QIcon>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>

#include <QMenu>
class QWidget;

/** The mouse action that restores the program or opens the icon's menu. */
enum TTrayIconMessage {
    imClick,
    imDoubleClick,
    imMouseDown,
    imMouseUp,
    imLeftClickUp,
    imLeftDoubleClick,
    imRightClickUp,
    imRightDoubleClick,
    imNone
};

/**
 * The program's icon in the desktop's notification area (QSystemTrayIcon): a hint, an
 * optional menu, an optional animation over a list of icons, and minimising the main window
 * to the icon and restoring it. The desktop reports clicks (left button released), double
 * clicks, context clicks (right button) and middle clicks; each is dispatched like the mouse
 * action it stands for.
 */
class TTrayIcon : public QObject
{
    Q_OBJECT
public:
    explicit TTrayIcon(QWidget *owner);
    ~TTrayIcon() override;

    void setVisible(bool value);
    QString Hint() const { return FHint; }
    /** Ignored when equal to the current hint or 64 characters or longer. */
    void setHint(const QString &value);
    void setPopupMenu(QMenu *menu) { FPopupMenu = menu; }
    void setIcons(const QList<QIcon> &icons);
    int IconIndex() const { return FIconIndex; }
    void setAnimate(bool value);

    TTrayIconMessage RestoreOn = imDoubleClick;
    TTrayIconMessage PopupMenuOn = imNone;

    /** True when the desktop has a notification area for the icon. */
    static bool available();
    /** Hides the window to the icon; without a notification area minimises it instead. */
    void Minimize();
    void Restore();
    void Update();
    void ShowMenu();
    void SetIconIndex(int value);
    void SetDefaultIcon();
    /** What the desktop reported, dispatched as its mouse action. */
    void handleActivation(QSystemTrayIcon::ActivationReason reason);

    void DoClick();
    void DoDblClick();
    void DoMouseDown(Qt::MouseButton button);
    void DoMouseUp(Qt::MouseButton button);
    void DoAnimate();

    /** The application's icon, or a drawn printer sign when it has none. */
    static QIcon defaultIcon();

signals:
    void OnMinimize();
    void OnRestore();
    void OnClick();
    void OnDblClick();
    void OnMouseDown(Qt::MouseButton button);
    void OnMouseUp(Qt::MouseButton button);
    void OnAnimate();

private:
    void act(TTrayIconMessage message);

    QPointer<QWidget> m_owner;
    QSystemTrayIcon m_tray;
    QPointer<QMenu> FPopupMenu;
    QList<QIcon> FIconList;
    QIcon FIcon;
    QTimer FTimer;
    QString FHint;
    int FIconIndex = 0;
    bool FVisible = false;
    bool FAnimate = false;
};
