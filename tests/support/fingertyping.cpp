#include "fingertyping.h"

#include <frontdesk/foundation/ui/fieldkeyboards.h>
#include <frontdesk/foundation/ui/onscreenkeyboard.h>
#include <frontdesk/foundation/ui/untKeyBoardmin.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>

namespace {

QPushButton *keyOf(QWidget *page, const QString &caption)
{
    for (QPushButton *button : page->findChildren<QPushButton *>()) {
        if (button->text() == caption && button->isVisible())
            return button;
    }
    return nullptr;
}

// What the key that types c shows.
QString keyCaption(QChar c)
{
    return c == QLatin1Char('.') ? QStringLiteral("·")
        : c == QLatin1Char('\r') ? QStringLiteral("←┘")
                                 : QString(c);
}

} // namespace

QStringList keyboardCovers(const OnScreenKeyboard *keyboard)
{
    QStringList covered;
    QWidget *form = keyboard->Ffrmparent ? keyboard->Ffrmparent->window() : nullptr;
    if (!form)
        return covered;
    for (QWidget *control : form->findChildren<QWidget *>()) {
        if (!(qobject_cast<QPushButton *>(control) || qobject_cast<QAbstractItemView *>(control))
            || control->window() != form || !control->isVisible())
            continue;
        if (keyboard->frameGeometry().intersects(
                QRect(control->mapToGlobal(QPoint(0, 0)), control->size())))
            covered << control->objectName();
    }
    return covered;
}

void tapWidget(QWidget *widget)
{
    tapWidget(widget, QPointF(5, widget->height() / 2));
}

void tapWidget(QWidget *widget, const QPointF &at)
{
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
    QCoreApplication::processEvents();
}

QString typeByFinger(QLineEdit *box, const QString &text)
{
    tapWidget(box);
    OnScreenKeyboard *keyboard = FieldKeyboards::shownOver(box->window());
    if (!keyboard || keyboard->FHandleParentFocusDef != box)
        return QStringLiteral("no keyboard opened");
    const QRect boxArea(box->mapToGlobal(QPoint(0, 0)), box->size());
    if (keyboard->frameGeometry().intersects(boxArea))
        return QStringLiteral("keyboard covers the box");
    if (!box->screen()->availableGeometry().contains(keyboard->frameGeometry()))
        return QStringLiteral("keyboard runs off the screen");
    const QString covered = keyboardCovers(keyboard).join(QStringLiteral(", "));
    if (!covered.isEmpty())
        return QStringLiteral("keyboard covers ") + covered;
    return touchKeys(keyboard, text);
}

QPushButton *nextKeyToward(OnScreenKeyboard *keyboard, QChar c, bool *types)
{
    *types = false;
    if (auto *pages = qobject_cast<TfrmKeyBoardmin *>(keyboard)) {
        const bool onLetters = pages->panlzm->isVisible();
        QWidget *page = onLetters ? pages->panlzm : pages->panlsz;
        const QString other = onLetters ? QStringLiteral("数字") : QStringLiteral("字母");
        if (c.isLetter() && pages->upperCase() != c.isUpper())
            return onLetters ? keyOf(pages->panlzm, QStringLiteral("大写")) : keyOf(page, other);
        if (c != QLatin1Char('\r') && c.isLetter() != onLetters)
            return keyOf(page, other);
    }
    QPushButton *key = keyOf(keyboard, keyCaption(c));
    *types = key != nullptr;
    return key;
}

QString touchKeys(OnScreenKeyboard *keyboard, const QString &text)
{
    if (!keyboard || !keyboard->isVisible())
        return QStringLiteral("no keyboard shown");
    for (const QChar c : text) {
        // A page or case switch at most twice ("字母", then "大写"), then the key itself.
        bool types = false;
        for (int step = 0; step < 3 && !types; ++step) {
            QPushButton *key = nextKeyToward(keyboard, c, &types);
            if (!key)
                break;
            key->click();
        }
        if (!types)
            return QStringLiteral("no key ") + keyCaption(c);
    }
    return QString();
}
