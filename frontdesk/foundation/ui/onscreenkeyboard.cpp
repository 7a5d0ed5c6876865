#include "onscreenkeyboard.h"

#include "untMouseKeyEvent.h"

#include <common/GlobalVal.h>

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHideEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>

#include <algorithm>
#include <optional>

namespace {

// Between the keyboard and the box, so the box's frame stays in sight.
constexpr int boxGap = 2;

// What a keyboard keeps clear of: what the cashier taps or reads on the form, a button disabled
// until the box is typed too.
bool isControl(const QWidget *w)
{
    return qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractButton *>(w)
        || qobject_cast<const QAbstractItemView *>(w) || qobject_cast<const QLineEdit *>(w)
        || qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QTextEdit *>(w)
        || qobject_cast<const QPlainTextEdit *>(w);
}

// The part of a grid the rows fill, its header included, from its top: below it lies nothing
// the cashier reads or taps.
int usedHeight(const QAbstractItemView *grid)
{
    const QAbstractItemModel *model = grid->model();
    const int rows = model ? model->rowCount(grid->rootIndex()) : 0;
    if (!grid->viewport())
        return grid->height();
    if (rows == 0)
        return grid->viewport()->mapTo(grid, QPoint(0, 0)).y();
    const QRect last = grid->visualRect(model->index(rows - 1, 0, grid->rootIndex()));
    if (!last.isValid())
        return grid->height();
    const int bottom = grid->viewport()->mapTo(grid, last.bottomLeft()).y() + 1;
    return qBound(0, bottom, grid->height());
}

} // namespace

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
    keepBesideBox();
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

QPoint OnScreenKeyboard::placeBeside(const QRect &area, const QRect &box, const QSize &size,
                                     const QPoint &wanted)
{
    const auto within = [](int position, int first, int last, int extent) {
        return qMax(first, qMin(position, last + 1 - extent));
    };
    const int x = within(wanted.x(), area.left(), area.right(), size.width());
    const int y = within(wanted.y(), area.top(), area.bottom(), size.height());
    QRect placed(QPoint(x, y), size);
    if (box.isEmpty() || !placed.intersects(box))
        return placed.topLeft();
    const int below = box.bottom() + 1 + boxGap;
    const int above = box.top() - boxGap - size.height();
    const bool fitsBelow = below + size.height() <= area.bottom() + 1;
    const bool fitsAbove = above >= area.top();
    const bool upFirst = placed.center().y() < box.center().y();
    if (fitsAbove && (upFirst || !fitsBelow))
        return {x, above};
    if (fitsBelow)
        return {x, below};
    const int right = box.right() + 1 + boxGap;
    const int left = box.left() - boxGap - size.width();
    if (right + size.width() <= area.right() + 1)
        return {right, y};
    if (left >= area.left())
        return {left, y};
    return placed.topLeft();
}

namespace {

qint64 coveredPixels(const QRect &placed, const QList<QRect> &controls)
{
    qint64 pixels = 0;
    for (const QRect &control : controls) {
        const QRect both = placed.intersected(control);
        pixels += qint64(both.width()) * both.height();
    }
    return pixels;
}

// How far a finger moves from the box to the keyboard.
int distance(const QRect &placed, const QRect &box)
{
    const int dx = qMax(0, qMax(box.left() - placed.right(), placed.left() - box.right()));
    const int dy = qMax(0, qMax(box.top() - placed.bottom(), placed.top() - box.bottom()));
    return dx + dy;
}

// The place nearest the box that covers none of the controls: the keyboard lines up with an edge
// of the area, the box or a control, on either side of it.
std::optional<QRect> nearestFree(const QRect &area, const QRect &box, const QSize &size,
                                 const QList<QRect> &controls)
{
    QList<int> xs {area.left(), area.right() + 1 - size.width()};
    QList<int> ys {area.top(), area.bottom() + 1 - size.height()};
    QList<QRect> edges = controls;
    edges << box.adjusted(-boxGap, -boxGap, boxGap, boxGap);
    for (const QRect &r : std::as_const(edges)) {
        xs << r.left() << r.right() + 1 << r.left() - size.width() << r.right() + 1 - size.width();
        ys << r.top() << r.bottom() + 1 << r.top() - size.height()
           << r.bottom() + 1 - size.height();
    }
    const auto usable = [](QList<int> &values, int first, int last) {
        std::sort(values.begin(), values.end());
        values.erase(std::unique(values.begin(), values.end()), values.end());
        values.erase(std::remove_if(values.begin(), values.end(),
                                    [&](int v) { return v < first || v > last; }),
                     values.end());
    };
    usable(xs, area.left(), area.right() + 1 - size.width());
    usable(ys, area.top(), area.bottom() + 1 - size.height());
    std::optional<QRect> best;
    int bestDistance = 0;
    for (const int y : std::as_const(ys)) {
        for (const int x : std::as_const(xs)) {
            const QRect placed(QPoint(x, y), size);
            if (placed.intersects(box))
                continue;
            const int d = distance(placed, box);
            if (best && d >= bestDistance)
                continue;
            if (coveredPixels(placed, controls) == 0) {
                best = placed;
                bestDistance = d;
            }
        }
    }
    return best;
}

} // namespace

QPoint OnScreenKeyboard::placeClear(const QRect &area, const QRect &box, const QSize &size,
                                    const QPoint &wanted, const QList<QRect> &controls,
                                    const QList<QRect> &spare)
{
    // Any pixel of a control weighs more than the whole of the spare parts.
    const auto covered = [&controls, &spare](const QRect &placed) {
        return (coveredPixels(placed, controls) << 24) + coveredPixels(placed, spare);
    };
    const auto inside = [&area, &size](int x, int y) {
        x = qMax(area.left(), qMin(x, area.right() + 1 - size.width()));
        y = qMax(area.top(), qMin(y, area.bottom() + 1 - size.height()));
        return QRect(QPoint(x, y), size);
    };
    QRect best(placeBeside(area, box, size, wanted), size);
    qint64 bestCovered = covered(best);
    if (bestCovered == 0 || box.isEmpty())
        return best.topLeft();
    const int below = box.bottom() + 1 + boxGap;
    const int above = box.top() - boxGap - size.height();
    const int right = box.right() + 1 + boxGap;
    const int left = box.left() - boxGap - size.width();
    const int xs[] = {best.x(), box.left(), box.right() + 1 - size.width(), area.left(),
                      area.right() + 1 - size.width()};
    const int ys[] = {best.y(), box.top(), box.bottom() + 1 - size.height(), area.top(),
                      area.bottom() + 1 - size.height()};
    QList<QRect> candidates;
    for (const int y : {below, above}) {
        for (const int x : xs)
            candidates << inside(x, y);
    }
    for (const int x : {right, left}) {
        for (const int y : ys)
            candidates << inside(x, y);
    }
    for (const QRect &placed : std::as_const(candidates)) {
        if (placed.intersects(box))
            continue;
        const qint64 pixels = covered(placed);
        if (pixels < bestCovered) {
            best = placed;
            bestCovered = pixels;
            if (pixels == 0)
                return best.topLeft();
        }
    }
    // Nothing free right beside the box: anywhere the screen has room, a grid's empty rows last.
    if (std::optional<QRect> free = nearestFree(area, box, size, controls + spare))
        return free->topLeft();
    if (!spare.isEmpty()) {
        if (std::optional<QRect> free = nearestFree(area, box, size, controls))
            return free->topLeft();
    }
    return best.topLeft();
}

void OnScreenKeyboard::keepBesideBox()
{
    QWidget *box = FHandleParentFocusDef;
    QScreen *screen = box && box->isVisible() ? box->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::screenAt(pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect boxArea
        = box && box->isVisible() ? QRect(box->mapToGlobal(QPoint(0, 0)), box->size()) : QRect();
    // The form's own boxes, buttons and grids stay in sight: the cashier types, reads the boxes
    // beside (a debt, the other fields of an address), then taps them.
    QList<QRect> controls;
    QList<QRect> spare;
    if (QWidget *form = Ffrmparent ? Ffrmparent->window() : nullptr) {
        for (QWidget *control : form->findChildren<QWidget *>()) {
            if (control == box || (box && box->isAncestorOf(control)) || control->window() != form
                || !control->isVisible() || !isControl(control))
                continue;
            const QRect onScreen(control->mapToGlobal(QPoint(0, 0)), control->size());
            // The other boxes give way before a button does when nothing is free; a field the
            // cashier reads while typing (a debt) does not.
            auto *field = qobject_cast<QLineEdit *>(control);
            if (!qobject_cast<QAbstractButton *>(control)
                && !qobject_cast<QAbstractItemView *>(control) && !(field && field->isReadOnly())) {
                spare << onScreen;
                continue;
            }
            auto *grid = qobject_cast<QAbstractItemView *>(control);
            const int used = grid ? usedHeight(grid) : onScreen.height();
            controls << QRect(onScreen.topLeft(), QSize(onScreen.width(), used));
            if (used < onScreen.height())
                spare << onScreen.adjusted(0, used, 0, 0);
        }
    }
    move(placeClear(screen->availableGeometry(), boxArea, size(), pos(), controls, spare));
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
