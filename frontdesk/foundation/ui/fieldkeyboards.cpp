#include "fieldkeyboards.h"

#include "untKeyBoardForNum.h"
#include "untKeyBoardmin.h"

#include <common/GlobalVal.h>

#include <QEvent>
#include <QLineEdit>
#include <QMouseEvent>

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

} // namespace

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
