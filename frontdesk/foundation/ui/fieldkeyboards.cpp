#include "fieldkeyboards.h"

#include "untKeyBoardForNum.h"
#include "untKeyBoardmin.h"

#include <common/GlobalVal.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QTextEdit>

namespace {

const char keysProperty[] = "fieldKeys";
const QString watchName = QStringLiteral("fieldKeyboardWatch");

// The keyboard these boxes opened over the window, shown or not.
OnScreenKeyboard *keyboardOf(const QWidget *window)
{
    for (auto *keyboard :
         window->findChildren<OnScreenKeyboard *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (keyboard->property(keysProperty).isValid())
            return keyboard;
    }
    return nullptr;
}

// Closes the keyboard with the window it types into: a form hidden for its next use must not
// leave it standing on the screen.
class WindowWatch : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Hide && watched->isWidgetType()) {
            if (OnScreenKeyboard *keyboard = keyboardOf(static_cast<QWidget *>(watched)))
                keyboard->close();
        }
        return false;
    }
};

// A message box or another form over the window takes the taps: a keyboard opened now would
// stand over it and answer nothing.
bool blockedByModal(const QWidget *window)
{
    const QWidget *modal = QApplication::activeModalWidget();
    if (!modal)
        return false;
    for (const QWidget *w = window; w; w = w->parentWidget()) {
        if (w == modal)
            return false;
    }
    return true;
}

// Whether the cashier can still type into the box: shown, enabled in its window (a form busy
// with the cloud is disabled whole for a moment, its boxes stay the cashier's) and writable.
bool stillTypable(const QWidget *box)
{
    const QWidget *window = box->window();
    if (!box->isVisible() || !box->isEnabledTo(window))
        return false;
    auto *edit = qobject_cast<const QLineEdit *>(box);
    return !edit || !edit->isReadOnly();
}

bool takesTyping(const QWidget *widget)
{
    if (auto *combo = qobject_cast<const QComboBox *>(widget))
        return combo->isEditable();
    return qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget)
        || qobject_cast<const QTextEdit *>(widget) || qobject_cast<const QPlainTextEdit *>(widget);
}

} // namespace

// Touches and focus moves in the window of a field keyboard: the keys go where the cashier
// types now, or nowhere.
class FieldKeyboardWatch : public QObject
{
public:
    explicit FieldKeyboardWatch(OnScreenKeyboard *keyboard);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void moved(QWidget *now, bool touched);
    void close();

    OnScreenKeyboard *m_keyboard;
};

FieldKeyboards::FieldKeyboards(QLineEdit *box, Keys keys)
    : QObject(box)
    , m_box(box)
    , m_keys(keys)
{
    box->installEventFilter(this);
}

void FieldKeyboards::attach(QLineEdit *box, Keys keys)
{
    new FieldKeyboards(box, keys);
}

void FieldKeyboards::attach(std::initializer_list<QLineEdit *> boxes, Keys keys)
{
    for (QLineEdit *box : boxes)
        attach(box, keys);
}

void FieldKeyboards::open(QLineEdit *box)
{
    if (auto *keys = box->findChild<FieldKeyboards *>(QString(), Qt::FindDirectChildrenOnly))
        keys->openFor(box->mapToGlobal(box->rect().center()));
}

void FieldKeyboards::leaveRoomBelow(QWidget *window)
{
    QScreen *screen = window->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    QRect placed = window->frameGeometry();
    const int spare = area.height() - placed.height() - TfrmKeyBoardmin::keyboardSize().height();
    if (spare < 0)
        return;
    placed.moveTopLeft(
        QPoint(area.left() + (area.width() - placed.width()) / 2, area.top() + spare / 2));
    window->move(placed.topLeft());
}

OnScreenKeyboard *FieldKeyboards::shownOver(const QWidget *window)
{
    OnScreenKeyboard *keyboard = window ? keyboardOf(window) : nullptr;
    return keyboard && keyboard->isVisible() ? keyboard : nullptr;
}

bool FieldKeyboards::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_box && event->type() == QEvent::MouseButtonPress && m_box->isEnabled()
        && !m_box->isReadOnly()) {
        const QPoint touch = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
        // After the press has put the caret into the box: the show runs the event loop.
        QMetaObject::invokeMethod(
            this, [this, touch] { openFor(touch); }, Qt::QueuedConnection);
    }
    return false;
}

void FieldKeyboards::openFor(const QPoint &touch)
{
    QWidget *window = m_box->window();
    if (!m_box->isVisible() || !window)
        return;
    OnScreenKeyboard *keyboard = keyboardOf(window);
    if (blockedByModal(window)) {
        // The form moved on under a message: the keys must not stay with the box it left.
        if (keyboard && keyboard->isVisible()) {
            if (GintKeyTargetHandle == keyboard->FHandleParentFocusDef)
                GintKeyTargetHandle = nullptr;
            keyboard->close();
        }
        return;
    }
    if (keyboard && keyboard->property(keysProperty).toInt() != int(m_keys)) {
        keyboard->close();
        delete keyboard;
        keyboard = nullptr;
    }
    if (!keyboard) {
        if (m_keys == Keys::Number)
            keyboard = new TfrmKeyBoardForNum(window);
        else
            keyboard = new TfrmKeyBoardmin(window);
        keyboard->setProperty(keysProperty, int(m_keys));
        new FieldKeyboardWatch(keyboard);
        if (!window->findChild<QObject *>(watchName, Qt::FindDirectChildrenOnly)) {
            auto *watch = new WindowWatch(window);
            watch->setObjectName(watchName);
            window->installEventFilter(watch);
        }
    }
    keyboard->Ffrmparent = window;
    keyboard->FHandleParentFocusDef = m_box;
    if (auto *pad = qobject_cast<TfrmKeyBoardForNum *>(keyboard))
        pad->FpointCursorForNum = touch;
    // The keys follow the box touched last.
    GintKeyTargetHandle = m_box;
    keyboard->open();
}

FieldKeyboardWatch::FieldKeyboardWatch(OnScreenKeyboard *keyboard)
    : QObject(keyboard)
    , m_keyboard(keyboard)
{
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        // Within the window only: a window taking the activation back moves nothing. A form
        // disabled while it asks the cloud has dropped the focus: the box it focuses next comes
        // from nowhere.
        if (now && (!old || old->window() == now->window()))
            moved(now, QGuiApplication::mouseButtons() != Qt::NoButton);
    });
}

bool FieldKeyboardWatch::eventFilter(QObject *watched, QEvent *event)
{
    // The box went out of the cashier's reach (hidden, its page left, disabled, made read-only):
    // keys typed now would land where nobody sees them.
    if (watched == m_keyboard->FHandleParentFocusDef && m_keyboard->isVisible()
        && (event->type() == QEvent::Hide || event->type() == QEvent::EnabledChange
            || event->type() == QEvent::ReadOnlyChange)) {
        const QPointer<QWidget> box = m_keyboard->FHandleParentFocusDef;
        // After the change is whole: a page switch hides the box before its window knows.
        QMetaObject::invokeMethod(
            this,
            [this, box] {
                if (box && box == m_keyboard->FHandleParentFocusDef && !stillTypable(box))
                    close();
            },
            Qt::QueuedConnection);
    }
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        auto *touched = static_cast<QWidget *>(watched);
        // A text box takes its touches in its viewport.
        if (!takesTyping(touched) && touched->parentWidget()
            && takesTyping(touched->parentWidget()))
            touched = touched->parentWidget();
        moved(touched, true);
    }
    return false;
}

void FieldKeyboardWatch::moved(QWidget *now, bool touched)
{
    QWidget *box = m_keyboard->FHandleParentFocusDef;
    if (!m_keyboard->isVisible() || now == box || now->window() != m_keyboard->Ffrmparent
        || !takesTyping(now))
        return;
    if (auto *keys = now->findChild<FieldKeyboards *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (now->isEnabled() && !keys->m_box->isReadOnly()) {
            // A touched box opens its keyboard itself; one the form moved to is opened here.
            if (!touched) {
                const QPoint at = now->mapToGlobal(now->rect().center());
                QMetaObject::invokeMethod(
                    keys, [keys, at] { keys->openFor(at); }, Qt::QueuedConnection);
            }
            return;
        }
    }
    // Another box takes the typing now: the keys must not go on into the one the cashier left.
    close();
}

void FieldKeyboardWatch::close()
{
    if (GintKeyTargetHandle == m_keyboard->FHandleParentFocusDef)
        GintKeyTargetHandle = nullptr;
    m_keyboard->close();
}
