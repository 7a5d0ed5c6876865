/*
 * Describes the till's screen sizes to Qt's offscreen platform and checks forms against them.
 * tillScreensPlatform writes a screen description file that ensureTestApplication hands to the
 * platform before the application starts. tillScreens then finds those screens by size, and
 * placeOnScreen shows a form on one, so fitsScreen, reachableOnScreen and tooSmallForFinger can
 * measure the laid-out widgets. tooSmallForFinger walks the window's children kind by kind and
 * collects one fault text per control below fingerHeight or fingerMark.
 */
#include "tillscreens.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QRadioButton>
#include <QSaveFile>
#include <QScreen>
#include <QStyle>
#include <QTabBar>
#include <QTableView>
#include <QTreeView>
#include <QWidget>

const QList<QSize> &tillScreenSizes()
{
    static const QList<QSize> sizes {{1024, 768}, {1280, 800}};
    return sizes;
}

QByteArray tillScreensPlatform(const QByteArray &platform)
{
    // Any platform but offscreen gets no option, and the caller keeps its own.
    if (!platform.isEmpty() && platform != "offscreen")
        return QByteArray();
    // The screens side by side, each at the ordinary 96 dpi of a till's panel.
    QJsonArray screens;
    int x = 0;
    for (const QSize &size : tillScreenSizes()) {
        screens.append(
            QJsonObject {{"name", QStringLiteral("till%1x%2").arg(size.width()).arg(size.height())},
                         {"x", x},
                         {"y", 0},
                         {"width", size.width()},
                         {"height", size.height()},
                         {"logicalDpi", 96},
                         {"logicalBaseDpi", 96},
                         {"dpr", 1}});
        // Each screen starts where the last one ended: 1024 x 768 at x 0, then 1280 x 800 at x
        // 1024.
        x += size.width();
    }
    // One file for every test process (ctest starts one a test), written whole or not at all.
    const QByteArray json = QJsonDocument(QJsonObject {{"screens", screens}}).toJson();
    const QString path = QDir::temp().filePath(QStringLiteral("till-test-screens.json"));
    QFile existing(path);
    // The file is rewritten only when its content differs. QSaveFile writes a temporary file and
    // commits it by renaming, so another process never reads half a file, and any write failure
    // returns empty.
    if (!existing.open(QIODevice::ReadOnly) || existing.readAll() != json) {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size() || !file.commit())
            return QByteArray();
    }
    return "offscreen:configfile=" + QFile::encodeName(path);
}

QList<QScreen *> tillScreens()
{
    QList<QScreen *> found;
    for (const QSize &size : tillScreenSizes()) {
        for (QScreen *screen : QGuiApplication::screens()) {
            // Screens are matched by exact size, taking the first screen of each size; a size with
            // no screen is left out, so the list may be shorter.
            if (screen->geometry().size() == size) {
                found << screen;
                break;
            }
        }
    }
    return found;
}

void placeOnScreen(QWidget *window, QScreen *screen)
{
    window->setScreen(screen);
    // The available area's top-left, so the window starts inside the area fitsScreen checks.
    window->move(screen->availableGeometry().topLeft());
    window->show();
    // Twice: a first pass may show or hide parts that change the layout once more.
    for (int pass = 0; pass < 2; ++pass)
        QApplication::processEvents();
}

bool fitsScreen(const QWidget *window, const QScreen *screen)
{
    // frameGeometry includes the window frame, so a form whose client area fits but whose title
    // bar does not still fails.
    return screen->availableGeometry().contains(window->frameGeometry());
}

bool reachableOnScreen(const QWidget *widget)
{
    if (!widget->isVisible() || widget->width() <= 0 || widget->height() <= 0)
        return false;
    const QWidget *window = widget->window();
    const QScreen *screen = window->screen();
    const QRect onScreen(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    // The widget's global rectangle must lie in the screen's available area and in the window's
    // geometry, which excludes the frame. A child pushed past the window's edge fails, and so does
    // a window with no screen.
    return screen && screen->availableGeometry().contains(onScreen)
        && window->geometry().contains(onScreen);
}

namespace {

QString controlName(const QWidget *control, const QString &caption)
{
    QString name = control->objectName();
    if (name.isEmpty())
        name = QString::fromLatin1(control->metaObject()->className());
    // With no object name the class name stands in, so an unnamed QPushButton captioned Pay is
    // "QPushButton Pay".
    return caption.isEmpty() ? name : name + QLatin1Char(' ') + caption;
}

void checkHeight(QStringList &faults, const QString &what, int height)
{
    // A height of 40 gives "name: 40 px", while 48 or more passes.
    if (height < fingerHeight)
        faults << QStringLiteral("%1: %2 px").arg(what).arg(height);
}

/** A grid a cashier taps: shown, enabled and rows to pick. */
bool tappedGrid(const QAbstractItemView *view)
{
    // A view with NoSelection is only looked at, not picked from, and is not checked.
    return view->isVisible() && view->isEnabled()
        && view->selectionMode() != QAbstractItemView::NoSelection;
}

/** Rows of a grid, its empty grid's rows by the height it would give them. */
void checkRows(QStringList &faults, const QAbstractItemView *view)
{
    const QString name = controlName(view, QString());
    const QAbstractItemModel *model = view->model();
    if (const auto *table = qobject_cast<const QTableView *>(view)) {
        const QHeaderView *rows = table->verticalHeader();
        if (!model || model->rowCount() == 0) {
            // An empty table has no rows to measure, so the height new rows would get is checked
            // instead; otherwise every shown row is checked, numbered from 1.
            checkHeight(faults, name + QStringLiteral(" row"), rows->defaultSectionSize());
            return;
        }
        for (int r = 0; r < model->rowCount(); ++r) {
            if (!table->isRowHidden(r))
                checkHeight(faults, QStringLiteral("%1 row %2").arg(name).arg(r + 1),
                            table->rowHeight(r));
        }
    } else if (const auto *tree = qobject_cast<const QTreeView *>(view)) {
        if (!model)
            return;
        int shown = 0;
        // The first shown column, because a hidden column's cell has no visual rectangle to
        // measure.
        while (shown < model->columnCount(tree->rootIndex()) && tree->isColumnHidden(shown))
            ++shown;
        for (int r = 0; r < model->rowCount(tree->rootIndex()); ++r) {
            const QModelIndex index = model->index(r, shown, tree->rootIndex());
            if (!tree->isRowHidden(r, tree->rootIndex()))
                checkHeight(faults, QStringLiteral("%1 row %2").arg(name).arg(r + 1),
                            tree->visualRect(index).height());
        }
    }
}

/**
 * The day cells and month buttons of a date box's pop-up calendar, laid out as a tap on the
 * box would show it (off the screen) and hidden again.
 */
void checkCalendar(QStringList &faults, const QDateTimeEdit *edit)
{
    QCalendarWidget *calendar = edit->calendarWidget();
    QWidget *popup = calendar ? calendar->window() : nullptr;
    // There is no separate pop-up window to measure when the calendar sits in the edit's own
    // window.
    if (!popup || popup == edit->window())
        return;
    const bool offScreen = popup->testAttribute(Qt::WA_DontShowOnScreen);
    // WA_DontShowOnScreen lets the pop-up be shown and laid out without drawing it; its old value
    // is restored at the end, so the caller's setting survives.
    popup->setAttribute(Qt::WA_DontShowOnScreen, true);
    popup->resize(popup->sizeHint());
    popup->show();
    QApplication::processEvents();
    const QString name = controlName(edit, QString()) + QStringLiteral(" calendar");
    if (const auto *days = calendar->findChild<QTableView *>()) {
        // Every day has the same cell: the first row is the week-day header.
        if (days->model() && days->model()->rowCount() > 1 && days->model()->columnCount() > 0) {
            const int last = days->model()->columnCount() - 1;
            checkHeight(faults, name + QStringLiteral(" day"), days->rowHeight(1));
            checkHeight(faults, name + QStringLiteral(" day width"), days->columnWidth(last));
        }
    }
    for (const QAbstractButton *b : calendar->findChildren<QAbstractButton *>()) {
        // Hidden buttons of the calendar are not measured.
        if (b->isVisible())
            checkHeight(faults, name + QLatin1Char(' ') + controlName(b, b->text()), b->height());
    }
    popup->hide();
    popup->setAttribute(Qt::WA_DontShowOnScreen, offScreen);
}

} // namespace

QStringList tooSmallForFinger(const QWidget *window)
{
    QStringList faults;
    for (const QAbstractButton *b : window->findChildren<QAbstractButton *>()) {
        if (!b->isVisible() || qobject_cast<const QTabBar *>(b->parentWidget()))
            continue; // a tab bar's scroll arrows are the tab bar's
        const QString what = controlName(b, b->text());
        checkHeight(faults, what, b->height());
        // mark stays -1 for other buttons, so only radio buttons and check boxes have their
        // indicator measured against fingerMark.
        int mark = -1;
        if (qobject_cast<const QRadioButton *>(b))
            mark = b->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight, nullptr, b);
        else if (qobject_cast<const QCheckBox *>(b))
            mark = b->style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, b);
        if (mark >= 0 && mark < fingerMark)
            faults << QStringLiteral("%1 mark: %2 px").arg(what).arg(mark);
    }
    for (const QTabBar *bar : window->findChildren<QTabBar *>()) {
        if (!bar->isVisible())
            continue;
        for (int i = 0; i < bar->count(); ++i)
            checkHeight(faults, controlName(bar, bar->tabText(i)), bar->tabRect(i).height());
        // Tabs that need the bar's scroll arrows hide behind arrows a finger cannot hit.
        for (const QAbstractButton *arrow : bar->findChildren<QAbstractButton *>()) {
            if (arrow->isVisible()) {
                // One fault per bar, however many arrows show.
                faults << QStringLiteral("%1: tabs behind scroll arrows")
                              .arg(controlName(bar, QString()));
                break;
            }
        }
    }
    for (const QComboBox *combo : window->findChildren<QComboBox *>()) {
        if (!combo->isVisible())
            continue;
        // Besides its height, a combo box must be at least twice fingerHeight, 96 px, wide.
        checkHeight(faults, controlName(combo, QString()), combo->height());
        // Narrower, the box shows its arrow and hardly its choice.
        if (combo->width() < 2 * fingerHeight)
            faults << QStringLiteral("%1 width: %2 px")
                          .arg(controlName(combo, QString()))
                          .arg(combo->width());
        // Each item's row height comes from the list view's size hint, so the pop-up need not be
        // opened.
        for (int i = 0; i < combo->count(); ++i)
            checkHeight(faults, controlName(combo, combo->itemText(i)),
                        combo->view()->sizeHintForRow(i));
    }
    for (const QAbstractItemView *view : window->findChildren<QAbstractItemView *>()) {
        if (tappedGrid(view))
            checkRows(faults, view);
    }
    for (const QDateTimeEdit *edit : window->findChildren<QDateTimeEdit *>()) {
        // Only the pop-up calendars of shown, enabled boxes are checked; a box without
        // calendarPopup has no calendar to tap.
        if (edit->isVisible() && edit->isEnabled() && edit->calendarPopup())
            checkCalendar(faults, edit);
    }
    // Menus are checked whether they are shown or not; only visible actions that are not
    // separators count.
    for (QMenu *menu : window->findChildren<QMenu *>()) {
        for (QAction *action : menu->actions()) {
            if (!action->isSeparator() && action->isVisible())
                checkHeight(faults, controlName(menu, action->text()),
                            menu->actionGeometry(action).height());
        }
    }
    // Faults come grouped by kind in the order of the loops above, each group in findChildren
    // order.
    return faults;
}
