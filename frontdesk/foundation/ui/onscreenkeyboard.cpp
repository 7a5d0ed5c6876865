#include "onscreenkeyboard.h"

#include "untMouseKeyEvent.h"

#include <common/GlobalVal.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHideEvent>
#include <QPushButton>
#include <QScreen>

namespace {

// Between the keyboard and the box, so the box's frame stays in sight.
constexpr int boxGap = 2;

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

QPoint OnScreenKeyboard::placeClear(const QRect &area, const QRect &box, const QSize &size,
                                    const QPoint &wanted, const QList<QRect> &controls)
{
    const auto covered = [&controls](const QRect &placed) {
        qint64 pixels = 0;
        for (const QRect &control : controls) {
            const QRect both = placed.intersected(control);
            pixels += qint64(both.width()) * both.height();
        }
        return pixels;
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
                break;
        }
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
    // The form's own buttons and grids stay in sight: the cashier types, then taps them.
    QList<QRect> controls;
    if (QWidget *form = Ffrmparent ? Ffrmparent->window() : nullptr) {
        for (QWidget *control : form->findChildren<QWidget *>()) {
            if ((qobject_cast<QAbstractButton *>(control)
                 || qobject_cast<QAbstractItemView *>(control))
                && control->window() == form && control->isVisible())
                controls << QRect(control->mapToGlobal(QPoint(0, 0)), control->size());
        }
    }
    move(placeClear(screen->availableGeometry(), boxArea, size(), pos(), controls));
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
