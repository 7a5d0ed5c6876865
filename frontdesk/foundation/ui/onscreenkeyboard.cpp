#include "onscreenkeyboard.h"

#include "untMouseKeyEvent.h"

#include <common/GlobalVal.h>

#include <QEventLoop>
#include <QHideEvent>
#include <QPushButton>

OnScreenKeyboard::OnScreenKeyboard(QWidget *parent, Qt::WindowFlags extraFlags)
    : QDialog(parent,
              Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                  | Qt::WindowDoesNotAcceptFocus | extraFlags)
{
    setFocusPolicy(Qt::NoFocus);
}

OnScreenKeyboard::~OnScreenKeyboard()
{
    // Deleted by its opener while exec() waits: let exec() return.
    if (m_loop)
        m_loop->quit();
}

void OnScreenKeyboard::open()
{
    // A window without owner would be blocked by a modal opener; owned, it stays usable.
    if (!parentWidget() && Ffrmparent)
        setParent(Ffrmparent->window(), windowFlags());
    setWindowModality(Qt::NonModal);
    setResult(0);
    prepareShow();
    if (!GintKeyTargetHandle && FHandleParentFocusDef)
        GintKeyTargetHandle = FHandleParentFocusDef;
    BringWindowToFront(this);
}

int OnScreenKeyboard::exec()
{
    QPointer<OnScreenKeyboard> self(this);
    open();
    // The 100 ms of BringWindowToFront process events: the keyboard may be gone already.
    if (!self)
        return Rejected;
    if (!isVisible())
        return result();
    QEventLoop loop;
    m_loop = &loop;
    loop.exec(QEventLoop::DialogExec);
    if (!self)
        return Rejected;
    m_loop = nullptr;
    return result();
}

void OnScreenKeyboard::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    if (m_loop && !event->spontaneous())
        m_loop->quit();
}

QPushButton *OnScreenKeyboard::addButton(QWidget *page, const QString &caption,
                                         const QRect &geometry, int pixelSize)
{
    auto button = new QPushButton(caption, page);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoDefault(false);
    button->setGeometry(geometry);
    QFont font = button->font();
    font.setPixelSize(pixelSize);
    font.setBold(true);
    button->setFont(font);
    return button;
}

QPushButton *OnScreenKeyboard::addKey(QWidget *page, const QString &caption, int key,
                                      const QRect &geometry, int pixelSize)
{
    QPushButton *button = addButton(page, caption, geometry, pixelSize);
    connect(button, &QPushButton::clicked, this, [this, key] { sendKey(key); });
    return button;
}

void OnScreenKeyboard::sendKey(int key)
{
    SendKeyToWindow(key, GintKeyTargetHandle, true);
}
