#include "untMouseKeyEvent.h"

#include <common/untPublicConst.h>
#include <platform/process/companionprocesses.h>

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <array>

namespace {

bool g_capsLock = false;

struct ModifierKey
{
    Qt::KeyboardModifier modifier;
    int key;
};

// Press order; released in reverse.
constexpr std::array<ModifierKey, 3> modifierKeys {{
    {Qt::ControlModifier, Qt::Key_Control},
    {Qt::ShiftModifier, Qt::Key_Shift},
    {Qt::AltModifier, Qt::Key_Alt},
}};

// The text a US keyboard produces, which is what QLineEdit and friends insert.
QString keyText(int key, Qt::KeyboardModifiers modifiers)
{
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier))
        return {};
    const bool shift = modifiers & Qt::ShiftModifier;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QStringLiteral("\r");
    case Qt::Key_Tab:
        return QStringLiteral("\t");
    case Qt::Key_Backspace:
        return QString(QChar(0x08));
    case Qt::Key_Escape:
        return QString(QChar(0x1b));
    case Qt::Key_Delete:
        return QString(QChar(0x7f));
    default:
        break;
    }
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        const bool upper = g_capsLock != shift;
        return QString(QChar(upper ? key : key - Qt::Key_A + 'a'));
    }
    if (key >= Qt::Key_0 && key <= Qt::Key_9 && shift)
        return QString(QLatin1Char(")!@#$%^&*("[key - Qt::Key_0]));
    if (key >= 0x20 && key <= 0x7e)
        return QString(QChar(key));
    return {};
}

QWidget *focusedReceiver()
{
    if (QWidget *focused = QApplication::focusWidget())
        return focused;
    return QApplication::activeWindow();
}

// Without a fixed receiver each event goes to the widget focused at that moment, as a real key
// would; a fixed receiver that a handler deleted gets nothing more.
class KeySender
{
public:
    explicit KeySender(QWidget *fixedReceiver)
        : m_fixed(fixedReceiver)
        , m_hasFixed(fixedReceiver != nullptr)
    { }

    void send(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers,
              const QString &text = {}) const
    {
        QWidget *receiver = m_hasFixed ? m_fixed.data() : focusedReceiver();
        if (!receiver)
            return;
        QKeyEvent event(type, key, modifiers, text);
        QCoreApplication::sendEvent(receiver, &event);
    }

private:
    QPointer<QWidget> m_fixed;
    bool m_hasFixed;
};

void stroke(int keyCode, Qt::KeyboardModifiers modifiers, QWidget *fixedReceiver)
{
    const KeySender sender(fixedReceiver);
    const int key = keyCode & ~Qt::KeyboardModifierMask;
    const auto keypad = Qt::KeyboardModifiers(keyCode & Qt::KeyboardModifierMask);

    Qt::KeyboardModifiers held;
    for (const ModifierKey &m : modifierKeys) {
        if (modifiers & m.modifier) {
            held |= m.modifier;
            sender.send(QEvent::KeyPress, m.key, held);
        }
    }
    if (key == Qt::Key_CapsLock)
        g_capsLock = !g_capsLock;
    const QString text = keyText(key, held);
    sender.send(QEvent::KeyPress, key, held | keypad, text);
    sender.send(QEvent::KeyRelease, key, held | keypad, text);
    for (auto m = modifierKeys.rbegin(); m != modifierKeys.rend(); ++m) {
        if (modifiers & m->modifier) {
            held &= ~m->modifier;
            sender.send(QEvent::KeyRelease, m->key, held);
        }
    }
}

} // namespace

bool KillProcessByName(const QString &name)
{
    return CompanionProcesses::terminateAll(name, GstrAppPath);
}

bool FindProcessByName(const QString &name)
{
    return CompanionProcesses::isRunning(name, GstrAppPath);
}

bool StartCompanion(const QString &name, const QStringList &args)
{
    return CompanionProcesses::startDetached(name, GstrAppPath, args);
}

void SimulateKeyStroke(int key, Qt::KeyboardModifiers modifiers, bool extended)
{
    Q_UNUSED(extended)
    stroke(key, modifiers, nullptr);
}

void SendKeyToWindow(int key, QWidget *target, bool focus)
{
    if (!target)
        return;
    QWidget *control = focus ? ControlFromHandle(target) : nullptr;
    if (!control) {
        SimulateKeyStroke(key, Qt::NoModifier, false);
        return;
    }
    control->setFocus(Qt::OtherFocusReason);
    // Straight to the focused box even when its window is not the active one (a window
    // manager that let the keyboard take the activation).
    QWidget *receiver = control->window()->focusWidget();
    stroke(key, Qt::NoModifier, receiver ? receiver : control);
}

int DelayWithMessages(int ms)
{
    if (!QCoreApplication::instance()) {
        if (ms > 0)
            QThread::msleep(static_cast<unsigned long>(ms));
        return 0;
    }
    // The old loop spun on the message queue; an event loop with a timer keeps the window
    // just as responsive without burning a core.
    if (ms > 0) {
        QEventLoop loop;
        QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
    }
    QCoreApplication::processEvents();
    return 0;
}

void BringWindowToFront(QWidget *window)
{
    if (!window)
        return;
    QWidget *topLevel = window->window();
    if (topLevel->isMinimized())
        topLevel->showNormal();
    else
        topLevel->show();
    topLevel->raise();
    // The on-screen keyboards never take the activation from the form they type into.
    if (!topLevel->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus))
        topLevel->activateWindow();
    DelayWithMessages(100);
}

QWidget *ControlFromHandle(QWidget *handle)
{
    if (!handle)
        return nullptr;
    // Compared by address only: a stale pointer is never dereferenced.
    return QApplication::allWidgets().contains(handle) ? handle : nullptr;
}

bool IsCapsLockOn()
{
    return g_capsLock;
}

void SetCapsLockOn(bool on)
{
    g_capsLock = on;
}

void StrokeInCase(bool upper, const std::function<void()> &stroke)
{
    const bool capsLock = g_capsLock;
    g_capsLock = upper;
    stroke();
    g_capsLock = capsLock;
}
