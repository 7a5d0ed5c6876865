#pragma once

#include <QDialog>
#include <QPoint>
#include <QPointer>

class QEventLoop;
class QPushButton;

/**
 * What the two touch keyboards share. A keyboard types into GintKeyTargetHandle through
 * SendKeyToWindow; its buttons never take the focus and its window never takes the activation,
 * so the edit box of the opener keeps both.
 *
 * Its modal show leaves the opener usable: exec() (what ShowModal calls) shows the keyboard
 * without window modality and waits in its own event loop until it closes, so the opener's code
 * still continues only afterwards while the user keeps typing and touching in the opener.
 */
class OnScreenKeyboard : public QDialog
{
    Q_OBJECT
public:
    ~OnScreenKeyboard() override;

    /** Shows the keyboard without blocking anything and returns at once. */
    void open() override;
    /** Shows it as open() does and returns when it closes; the opener stays usable. */
    int exec() override;

    QPointer<QWidget> Ffrmparent; // the opening form
    QPointer<QWidget> FHandleParentFocusDef; // its edit box, the target when none is set

    /**
     * Where a keyboard of that size goes in a screen's free area when it would go at wanted:
     * whole in the area, and off the edit box it types into (below the box or above it,
     * whichever side it leans to first, else beside it). All in screen coordinates.
     */
    static QPoint placeBeside(const QRect &area, const QRect &box, const QSize &size,
                              const QPoint &wanted);

    /**
     * As placeBeside, and clear of the form's controls too (its boxes, buttons and grids): the
     * first place beside the box, below or above it, then right or left of it, that covers none
     * of them; else the place nearest the box anywhere in the area that covers none of them, at
     * last one that covers only spare parts (a grid's empty rows); else the one beside the box
     * that covers least of the controls.
     */
    static QPoint placeClear(const QRect &area, const QRect &box, const QSize &size,
                             const QPoint &wanted, const QList<QRect> &controls,
                             const QList<QRect> &spare = {});

protected:
    OnScreenKeyboard(QWidget *parent, Qt::WindowFlags extraFlags = {});

    /**
     * The keyboard's own part of the show: pages, title, the position it wants. The show then
     * moves it beside the edit box, whole on the screen.
     */
    virtual void prepareShow() = 0;

    QPushButton *addButton(QWidget *page, const QString &caption, const QRect &geometry,
                           int pixelSize);
    /** A button that types the key into the target. */
    QPushButton *addKey(QWidget *page, const QString &caption, int key, const QRect &geometry,
                        int pixelSize);
    void sendKey(int key);

    void hideEvent(QHideEvent *event) override;

private:
    void keepBesideBox();

    QEventLoop *m_loop = nullptr;
};
