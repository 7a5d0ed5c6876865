/*
 * Simulates a cashier's finger on the till's forms for tests. A tap is a pair of synthetic mouse
 * press and release events, and typing goes through the on-screen keyboard that the tapped box
 * opens. keyboardRuleBreak runs the whole check for one box: it hooks modal dialogs, taps the box,
 * and finds the keyboard as a modal dialog, as a keyboard shown over the form, or as the form's
 * own keypad. It then checks where the keyboard lies, types a sample through touchKeys and
 * compares the box's text. Placement checks use global screen rectangles from onScreen, and
 * roomFor decides whether a cover could have been avoided.
 */
#include "fingertyping.h"

#include <frontdesk/foundation/ui/fieldkeyboards.h>
#include <frontdesk/foundation/ui/onscreenkeyboard.h>
#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/foundation/ui/untKeyBoardmin.h>

#include <common/GlobalVal.h>

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTextEdit>
#include <QValidator>

#include <utility>

namespace {

QPushButton *keyOf(QWidget *page, const QString &caption)
{
    // findChildren searches the whole subtree, so the first visible button with that caption wins
    // and hidden keys of the other page are skipped.
    for (QPushButton *button : page->findChildren<QPushButton *>()) {
        if (button->text() == caption && button->isVisible())
            return button;
    }
    return nullptr;
}

QRect onScreen(const QWidget *widget)
{
    // A global rectangle (top-left mapped to screen coordinates, plus the size), so rectangles
    // from different windows can be compared.
    return {widget->mapToGlobal(QPoint(0, 0)), widget->size()};
}

// Where a grid's rows are, its header included: below the last row lies nothing to read or tap.
QRect rowsOnScreen(const QAbstractItemView *grid)
{
    QRect rows = onScreen(grid);
    const QAbstractItemModel *model = grid->model();
    const int count = model ? model->rowCount(grid->rootIndex()) : 0;
    const QRect viewport = onScreen(grid->viewport());
    // With no rows the bottom sits one pixel above the viewport, which leaves only the header
    // strip.
    int bottom = viewport.top() - 1;
    if (count > 0) {
        const QRect last = grid->visualRect(model->index(count - 1, 0, grid->rootIndex()));
        // When visualRect gives no valid rectangle for the last row, the grid's own bottom is
        // kept.
        if (last.isValid())
            bottom = grid->viewport()->mapToGlobal(last.bottomLeft()).y();
        else
            bottom = rows.bottom();
    }
    // qMin keeps a last row lying past the grid from stretching it. Example: grid at y 100..399
    // with the last row ending at global y 250 gives rows 100..250.
    rows.setBottom(qMin(rows.bottom(), bottom));
    return rows;
}

// The form's boxes, buttons and grids a keyboard typing into the box must leave in sight.
QList<std::pair<QString, QRect>> formControls(const QWidget *form, const QWidget *box)
{
    QList<std::pair<QString, QRect>> controls;
    for (QWidget *w : form->findChildren<QWidget *>()) {
        // A button disabled until the box is typed is the cashier's next tap.
        if (w == box || box->isAncestorOf(w) || w->window() != form || !w->isVisible())
            continue;
        // The line edit inside a spin box or a combo box is its box's.
        QWidget *parent = w->parentWidget();
        if (qobject_cast<QAbstractSpinBox *>(parent) || qobject_cast<QComboBox *>(parent))
            continue;
        // Other widgets, such as labels and frames, keep an empty area and are dropped below.
        QRect area;
        if (auto *grid = qobject_cast<QAbstractItemView *>(w))
            area = rowsOnScreen(grid);
        else if (qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w)
                 || qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QComboBox *>(w)
                 || qobject_cast<QTextEdit *>(w) || qobject_cast<QPlainTextEdit *>(w))
            area = onScreen(w);
        if (area.isEmpty())
            continue;
        QString name = w->objectName();
        if (auto *button = qobject_cast<QAbstractButton *>(w))
            name += QLatin1Char(' ') + button->text();
        // The name is the object name plus a button's caption; when both are blank the class name
        // is used, so no entry is empty.
        controls << std::make_pair(name.trimmed().isEmpty()
                                       ? QString::fromLatin1(w->metaObject()->className())
                                       : name.trimmed(),
                                   area);
    }
    return controls;
}

// Whether a keyboard of that size has a place on the screen off the box that covers none of the
// controls: every place on a 4-pixel raster and lined up with every edge is tried.
bool roomFor(const QSize &size, const QRect &area, const QRect &box,
             const QList<std::pair<QString, QRect>> &controls)
{
    QList<int> xs;
    QList<int> ys;
    // QRect's right edge is inclusive, hence the +1. Example: area x 0..799 with a keyboard 300
    // wide tries x = 0, 4, …, 500.
    for (int x = area.left(); x + size.width() <= area.right() + 1; x += 4)
        xs << x;
    for (int y = area.top(); y + size.height() <= area.bottom() + 1; y += 4)
        ys << y;
    QList<QRect> edges {box};
    for (const auto &control : controls)
        edges << control.second;
    // Also tries places flush against either side of the box and of each control, so a gap
    // narrower than the raster can still be found.
    for (const QRect &r : std::as_const(edges)) {
        for (const int x : {r.left() - size.width(), r.right() + 1})
            if (x >= area.left() && x + size.width() <= area.right() + 1)
                xs << x;
        for (const int y : {r.top() - size.height(), r.bottom() + 1})
            if (y >= area.top() && y + size.height() <= area.bottom() + 1)
                ys << y;
    }
    // The first place clear of the box and every control answers true; duplicate coordinates only
    // cost time.
    for (const int y : std::as_const(ys)) {
        for (const int x : std::as_const(xs)) {
            const QRect placed(QPoint(x, y), size);
            if (placed.intersects(box))
                continue;
            bool clear = true;
            for (const auto &control : controls) {
                if (placed.intersects(control.second)) {
                    clear = false;
                    break;
                }
            }
            if (clear)
                return true;
        }
    }
    return false;
}

bool accepts(const QLineEdit *box, const QString &text)
{
    // Text longer than maxLength can never be typed, whatever the validator says.
    if (box->maxLength() < text.size())
        return false;
    const QValidator *validator = box->validator();
    if (!validator)
        return true;
    QString probe = text;
    int at = 0;
    // Intermediate counts as accepted, since typing a value partway must pass through it.
    return validator->validate(probe, at) != QValidator::Invalid;
}

// A keypad of the form itself beside the box: the nearest key of that caption among the box's
// surroundings, the box's own page first.
QPushButton *formKey(const QWidget *box, const QString &caption)
{
    // Climbs from the box's parent and searches each ancestor's subtree, so the nearest enclosing
    // widget that holds the key wins; the climb stops at the window, and keys of other windows are
    // ignored.
    for (const QWidget *around = box->parentWidget(); around; around = around->parentWidget()) {
        for (QPushButton *key : around->findChildren<QPushButton *>()) {
            if (key->text() == caption && key->isVisible() && key->isEnabled()
                && key->window() == box->window())
                return key;
        }
        if (around->isWindow())
            break;
    }
    return nullptr;
}

// What the key that types c shows.
QString keyCaption(QChar c)
{
    // '.' and carriage return map to the captions the keyboards show; any other character is its
    // own caption.
    return c == QLatin1Char('.') ? QStringLiteral("·")
        : c == QLatin1Char('\r') ? QStringLiteral("←┘")
                                 : QString(c);
}

} // namespace

QList<QLineEdit *> typableBoxes(const QWidget *window)
{
    QList<QLineEdit *> boxes;
    for (QLineEdit *box : window->findChildren<QLineEdit *>()) {
        QWidget *parent = box->parentWidget();
        // Edits inside spin boxes and combo boxes are excluded, as in formControls, and boxes of
        // child windows are excluded by the window check.
        if (box->window() == window && box->isVisible() && box->isEnabled() && !box->isReadOnly()
            && !qobject_cast<QAbstractSpinBox *>(parent) && !qobject_cast<QComboBox *>(parent))
            boxes << box;
    }
    return boxes;
}

QStringList keyboardCoversWithRoom(const OnScreenKeyboard *keyboard)
{
    QWidget *form = keyboard->Ffrmparent ? keyboard->Ffrmparent->window() : nullptr;
    QWidget *box = keyboard->FHandleParentFocusDef;
    // Without a form or a target box there is nothing to judge, so the result is empty.
    if (!form || !box)
        return {};
    const QList<std::pair<QString, QRect>> controls = formControls(form, box);
    QStringList covered;
    for (const auto &control : controls) {
        if (keyboard->frameGeometry().intersects(control.second))
            covered << control.first;
    }
    // A cover is reported only when roomFor finds a place on the box's screen that avoids the box
    // and every control; otherwise the cover is accepted as unavoidable.
    if (covered.isEmpty()
        || !roomFor(keyboard->frameGeometry().size(), box->screen()->availableGeometry(),
                    onScreen(box), controls))
        return {};
    return covered;
}

namespace {

// The sample a box takes, as the keyboard shown can type it.
QString sampleFor(const QLineEdit *box, const OnScreenKeyboard *keyboard)
{
    // Only a TfrmKeyBoardmin is taken to have letters; it gets "C8801", else "12.5" if the box
    // accepts one of them, and every other case gets "123".
    const bool letters = qobject_cast<const TfrmKeyBoardmin *>(keyboard) != nullptr;
    if (letters && accepts(box, QStringLiteral("C8801")))
        return QStringLiteral("C8801");
    if (letters && accepts(box, QStringLiteral("12.5")))
        return QStringLiteral("12.5");
    return QStringLiteral("123");
}

// The keyboard's place, then the sample typed on it.
QString checkKeyboard(OnScreenKeyboard *keyboard, QLineEdit *box, const QString &sample)
{
    // A validator that accepts "C8801" marks a box that takes letters; a box without a validator
    // is never flagged here.
    if (!qobject_cast<TfrmKeyBoardmin *>(keyboard) && box->validator()
        && accepts(box, QStringLiteral("C8801")))
        return QStringLiteral("a number pad for a box that takes letters");
    // Checks run in order and the first failure is returned, so typing happens only once the
    // keyboard's place passes.
    if (keyboard->frameGeometry().intersects(onScreen(box)))
        return QStringLiteral("keyboard covers the box");
    if (!box->screen()->availableGeometry().contains(keyboard->frameGeometry()))
        return QStringLiteral("keyboard runs off the screen");
    const QStringList covered = keyboardCoversWithRoom(keyboard);
    if (!covered.isEmpty())
        return QStringLiteral("keyboard covers ") + covered.join(QStringLiteral(", "))
            + QStringLiteral(" where the screen has room");
    return touchKeys(keyboard, sample);
}

} // namespace

QString keyboardRuleBreak(QLineEdit *box)
{
    QWidget *form = box->window();
    // The old text is saved and the box cleared, so the typed sample is compared from empty; the
    // old text is restored at the end.
    const QString before = box->text();
    box->clear();
    QString broke;
    QString sample;
    bool modalKeyboard = false;
    // A form may show its keyboard as a dialog of its own: it is checked while it is up.
    ShowModalHook previous;
    // Intercepts modal dialogs: anything other than an OnScreenKeyboard goes to the previous hook
    // (or yields 0), while a keyboard is shown with open(), checked in place, closed, and answered
    // with 0.
    previous = setShowModalHook([&](QDialog *dialog) {
        auto *keyboard = qobject_cast<OnScreenKeyboard *>(dialog);
        if (!keyboard)
            return previous ? previous(dialog) : 0;
        modalKeyboard = true;
        keyboard->open();
        // The keyboard passes if either its focus target or GintKeyTargetHandle is this box.
        if (keyboard->FHandleParentFocusDef != box && GintKeyTargetHandle != box) {
            broke = QStringLiteral("the keyboard types into another box");
        } else {
            sample = sampleFor(box, keyboard);
            broke = checkKeyboard(keyboard, box, sample);
        }
        keyboard->close();
        return 0;
    });
    // A till's screen leaves the activation with the form; the offscreen platform may have given
    // it to the keyboard of the box before.
    QApplication::setActiveWindow(form);
    box->setFocus(Qt::MouseFocusReason);
    tapWidget(box);
    QCoreApplication::processEvents();
    // The hook is restored right after the tap, so later dialogs are not intercepted.
    setShowModalHook(previous);
    OnScreenKeyboard *keyboard = FieldKeyboards::shownOver(form);
    if (modalKeyboard) {
        // checked while it was up
    } else if (keyboard && keyboard->FHandleParentFocusDef == box) {
        sample = sampleFor(box, keyboard);
        broke = checkKeyboard(keyboard, box, sample);
    } else if (formKey(box, QStringLiteral("1"))) {
        // The form's own keypad stands beside its boxes.
        sample = QStringLiteral("123");
        // A missing key is skipped here; the text comparison below then reports the shortfall.
        for (const QChar c : sample) {
            if (QPushButton *key = formKey(box, QString(c)))
                key->click();
        }
    } else {
        broke = QStringLiteral("no keyboard opened");
    }
    // A box with an input mask shows its separators between the keys typed ("12:3").
    const QString held = box->inputMask().isEmpty()
        ? box->text()
        : box->text().remove(QRegularExpression(QStringLiteral("[^0-9A-Za-z.]")));
    // The text comparison runs only when no earlier check broke. Example: a sample of "123" that
    // leaves "12" in the box reports "typed 123, the box holds 12".
    if (broke.isEmpty() && held != sample)
        broke = QStringLiteral("typed %1, the box holds %2").arg(sample, box->text());
    // A keyboard still shown over the form is closed, so it does not carry over to the next box
    // checked.
    if (keyboard && keyboard->isVisible())
        keyboard->close();
    box->setText(before);
    return broke;
}

QStringList keyboardCovers(const OnScreenKeyboard *keyboard)
{
    QStringList covered;
    QWidget *form = keyboard->Ffrmparent ? keyboard->Ffrmparent->window() : nullptr;
    if (!form)
        return covered;
    for (QWidget *control : form->findChildren<QWidget *>()) {
        // Stricter than keyboardCoversWithRoom: any push button or item view under the keyboard
        // counts, whole widget area, whether or not there was room.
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
    // Taps 5 px from the left edge, halfway down.
    tapWidget(widget, QPointF(5, widget->height() / 2));
}

void tapWidget(QWidget *widget, const QPointF &at)
{
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // The press carries LeftButton as held; the release carries no buttons.
        QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
    // Lets slots and widgets queued by the tap, such as a keyboard opening, run before the caller
    // looks.
    QCoreApplication::processEvents();
}

QString typeByFinger(QLineEdit *box, const QString &text)
{
    tapWidget(box);
    OnScreenKeyboard *keyboard = FieldKeyboards::shownOver(box->window());
    // The keyboard shown over the window must type into this box, not another one.
    if (!keyboard || keyboard->FHandleParentFocusDef != box)
        return QStringLiteral("no keyboard opened");
    const QRect boxArea(box->mapToGlobal(QPoint(0, 0)), box->size());
    if (keyboard->frameGeometry().intersects(boxArea))
        return QStringLiteral("keyboard covers the box");
    if (!box->screen()->availableGeometry().contains(keyboard->frameGeometry()))
        return QStringLiteral("keyboard runs off the screen");
    // Any covered button or grid fails here, unlike keyboardRuleBreak, which allows covers when
    // the screen has no room.
    const QString covered = keyboardCovers(keyboard).join(QStringLiteral(", "));
    if (!covered.isEmpty())
        return QStringLiteral("keyboard covers ") + covered;
    return touchKeys(keyboard, text);
}

QPushButton *nextKeyToward(OnScreenKeyboard *keyboard, QChar c, bool *types)
{
    *types = false;
    if (auto *pages = qobject_cast<TfrmKeyBoardmin *>(keyboard)) {
        // A visible panlzm means the letters page is up; the switch key carries the other page's
        // caption.
        const bool onLetters = pages->panlzm->isVisible();
        QWidget *page = onLetters ? pages->panlzm : pages->panlsz;
        const QString other = onLetters ? QStringLiteral("数字") : QStringLiteral("字母");
        // On a case mismatch the letters page offers "大写", while the digits page first switches to
        // letters.
        if (c.isLetter() && pages->upperCase() != c.isUpper())
            return onLetters ? keyOf(pages->panlzm, QStringLiteral("大写")) : keyOf(page, other);
        // A letter on the digits page or a non-letter on the letters page needs a page switch;
        // '\r' is typed from either page.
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
        // At most three touches per character. Example: an upper-case 'C' while the digits page
        // shows lower case goes "字母", then "大写", then "C".
        for (int step = 0; step < 3 && !types; ++step) {
            QPushButton *key = nextKeyToward(keyboard, c, &types);
            if (!key)
                break;
            key->click();
        }
        // Reached when a key is missing or three touches did not arrive at c's own key.
        if (!types)
            return QStringLiteral("no key ") + keyCaption(c);
    }
    return QString();
}
