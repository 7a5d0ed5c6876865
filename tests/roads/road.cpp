/*
 * Road drives a running till from a thread of its own: it reads widgets and the database through
 * onScreen, polls every condition until it holds or 30 s pass, and taps with XTest fake mouse
 * events on its own X connection, counting the releases the program got so each tap is known to
 * have arrived. Helpers built on Road log in, open a desk, order, read a card and count payments.
 * RoadTest forks a process per walk, starts an X server of the parameter's size and a program with
 * a cloud double, an update server and a temporary folder, starts the driver thread and runs the
 * event loop until the walk ends and quits every loop.
 */
#include "road.h"

#include "xserver.h"

#include <tests/support/testdatabase.h>

#include <frontdesk/app/globalforms.h>
#include <frontdesk/app/programfolder.h>
#include <frontdesk/app/startupsequence.h>
#include <frontdesk/app/tillapplication.h>
#include <frontdesk/foundation/ui/fieldkeyboards.h>
#include <frontdesk/foundation/ui/onscreenkeyboard.h>
#include <frontdesk/foundation/ui/qttranslations.h>
#include <frontdesk/foundation/ui/tillfont.h>
#include <frontdesk/foundation/ui/touchstyle.h>
#include <platform/db/database.h>
#include <platform/db/dbrows.h>

#include <tests/support/fingertyping.h>
#include <tests/support/localhttpserver.h>
#include <tools/cloudsim/cloudsimserver.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Every wait checks its condition, sleeps 10 ms and tries again; after 30 s it records a failure
// with the scene.
constexpr auto pollStep = std::chrono::milliseconds(10);
constexpr auto waitBound = std::chrono::seconds(30);

/** Counts the mouse releases the program got from the X server. */
class ReleaseCounter : public QObject
{
public:
    // Atomic because the event filter counts on the program's thread while tapAt reads it on the
    // driver thread.
    std::atomic<int> releases {0};

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Once per tap: a release goes on to the parents of a widget that ignores it.
        if (event->type() == QEvent::MouseButtonRelease && event->spontaneous()
            && watched->isWidgetType())
            ++releases;
        // The counter only watches: the event goes on unchanged.
        return QObject::eventFilter(watched, event);
    }
};

QString describe(const QPoint &p)
{
    return QStringLiteral("(%1,%2)").arg(p.x()).arg(p.y());
}

// A widget counts as reachable when it is visible, enabled and its own window is the top-level
// under its centre, the point every tap aims at.
bool reachable(const QWidget *widget)
{
    return widget->isVisible() && widget->isEnabled()
        && Road::topWindowAt(Road::aimAt(widget)) == widget->window();
}

QLineEdit *box(const QString &name, const QString &window)
{
    return qobject_cast<QLineEdit *>(Road::shown(name, window));
}

// Nothing lies over any part of the window: its corners and its middle are its own.
bool wholeOnTop(const QWidget *top)
{
    // Inset by 2 pixels so the five test points fall inside the frame, not on its edge.
    const QRect r = top->frameGeometry().adjusted(2, 2, -2, -2);
    for (const QPoint &p : {r.center(), r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()})
        if (Road::topWindowAt(p) != top)
            return false;
    return true;
}

OnScreenKeyboard *keyboardFor(QLineEdit *edit)
{
    if (!edit)
        return nullptr;
    // Only a visible keyboard whose focus owner is exactly this edit counts; a keyboard open for
    // another box of the same window gives null, so waits for this box's keyboard go on.
    OnScreenKeyboard *keyboard = FieldKeyboards::shownOver(edit->window());
    return keyboard && keyboard->isVisible() && keyboard->FHandleParentFocusDef == edit ? keyboard
                                                                                        : nullptr;
}

} // namespace

// A display that cannot be opened is recorded as a failure, but the Road still exists with a null
// connection, and tapAt and dragAt then return false.
Road::Road(const QString &display, const std::atomic<int> *releases)
    : m_x(XOpenDisplay(display.toLatin1().constData()))
    , m_releases(releases)
{
    if (!m_x)
        ADD_FAILURE() << "cannot open X display " << display.toStdString();
}

Road::~Road()
{
    if (m_x)
        XCloseDisplay(m_x);
}

// Queued on qApp, so the call runs later in the application's event loop rather than in the
// caller.
void Road::post(std::function<void()> call)
{
    QMetaObject::invokeMethod(qApp, std::move(call), Qt::QueuedConnection);
}

// Any status but ready, a timeout included, is a failure that names the bound.
bool Road::answered(std::future_status status)
{
    if (status == std::future_status::ready)
        return true;
    ADD_FAILURE() << "the program did not answer within " << answerBoundSeconds << " s";
    return false;
}

// The condition is checked before the first sleep, so one that already holds returns at once; on
// timeout the failure carries what and a dump of the windows shown.
bool Road::waitUntil(const std::function<bool()> &condition, const QString &what)
{
    const auto end = std::chrono::steady_clock::now() + waitBound;
    while (!onScreen(condition)) {
        if (std::chrono::steady_clock::now() > end) {
            ADD_FAILURE() << "waited in vain: " << what.toStdString() << "\n"
                          << onScreen(&Road::scene).toStdString();
            return false;
        }
        std::this_thread::sleep_for(pollStep);
    }
    return true;
}

// One line per visible top-level: class, object name, title, size and place, the text of a message
// box or of the till's label "dh", and a mark when it is on top at its middle.
QString Road::scene()
{
    QStringList shown;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        const QRect g = top->frameGeometry();
        QString line = QStringLiteral("  %1 %2 \"%3\" %4x%5 at (%6,%7)")
                           .arg(QString::fromLatin1(top->metaObject()->className()),
                                top->objectName(), top->windowTitle())
                           .arg(g.width())
                           .arg(g.height())
                           .arg(g.x())
                           .arg(g.y());
        if (const auto *box = qobject_cast<QMessageBox *>(top))
            line += QStringLiteral(": ") + box->text();
        // The till's own boxes say it in their label "dh".
        else if (const auto *says = top->findChild<QLabel *>(QStringLiteral("dh")))
            line += QStringLiteral(": ") + says->text();
        if (topWindowAt(aimAt(top)) == top)
            line += QStringLiteral(" (on top at its middle)");
        shown << line;
    }
    // A picture of the screen for the one who looks into the failure.
    const QByteArray shots = qgetenv("TILL_ROAD_SHOTS");
    // Only when TILL_ROAD_SHOTS names a folder and a screen exists; the file is named by the
    // current milliseconds since the epoch, so pictures of one run sort by time.
    if (!shots.isEmpty() && QGuiApplication::primaryScreen()) {
        const QString file = QStringLiteral("%1/%2.png")
                                 .arg(QString::fromLocal8Bit(shots))
                                 .arg(QDateTime::currentMSecsSinceEpoch());
        QGuiApplication::primaryScreen()->grabWindow(0).save(file);
        shown << QStringLiteral("  picture: ") + file;
    }
    return QStringLiteral("windows shown:\n") + shown.join(QLatin1Char('\n'));
}

// A widget matches by object name or by a button's first text line with & removed, so a button
// "开台[&O]" is found as "开台[O]". An empty window searches every visible top-level. The first match
// that is reachable wins; otherwise the first visible match is returned, so callers can tell
// disabled or covered from absent.
QWidget *Road::shown(const QString &name, const QString &window)
{
    QWidget *first = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible() || (!window.isEmpty() && top->objectName() != window))
            continue;
        // The top-level itself is a candidate, so a window can be found by its own name.
        QList<QWidget *> candidates {top};
        candidates += top->findChildren<QWidget *>();
        for (QWidget *w : candidates) {
            const auto *button = qobject_cast<QAbstractButton *>(w);
            // A tile shows its name on the first line, its number and price below; a shortcut's
            // mark is no part of what the cashier reads.
            if (!w->isVisible()
                || (w->objectName() != name
                    && !(button
                         && button->text().section(QLatin1Char('\n'), 0, 0).remove(QLatin1Char('&'))
                             == name)))
                continue;
            if (reachable(w))
                return w;
            if (!first)
                first = w;
        }
    }
    return first;
}

// Only the first visible top-level of exactly that object name; children and being on top do not
// count here.
QWidget *Road::window(const QString &name)
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->objectName() == name && top->isVisible())
            return top;
    }
    return nullptr;
}

QWidget *Road::topWindowAt(const QPoint &point)
{
    return QApplication::topLevelAt(point);
}

// The widget's centre in global screen coordinates, the point taps aim at and reachability is
// checked at.
QPoint Road::aimAt(const QWidget *widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

// The release count is read before the fake press and release so a release the program already
// took is not mistaken for this one; XSync pushes the requests to the server before the wait. Any
// widget release counts, not only one at this point.
bool Road::tapAt(const QPoint &point)
{
    if (!m_x)
        return false;
    const int before = m_releases->load();
    XTestFakeMotionEvent(m_x, -1, point.x(), point.y(), CurrentTime);
    XTestFakeButtonEvent(m_x, 1, True, CurrentTime);
    XTestFakeButtonEvent(m_x, 1, False, CurrentTime);
    XSync(m_x, False);
    const auto end = std::chrono::steady_clock::now() + waitBound;
    while (m_releases->load() == before) {
        if (std::chrono::steady_clock::now() > end) {
            ADD_FAILURE() << "the program took no tap at " << describe(point).toStdString() << "\n"
                          << onScreen(&Road::scene).toStdString();
            return false;
        }
        std::this_thread::sleep_for(pollStep);
    }
    return true;
}

// No release is counted here: the drag returns true once all events were sent. From (0,0) to
// (100,50) the steps move to (10,5), (20,10) and so on to (100,50).
bool Road::dragAt(const QPoint &from, const QPoint &to)
{
    if (!m_x)
        return false;
    XTestFakeMotionEvent(m_x, -1, from.x(), from.y(), CurrentTime);
    XTestFakeButtonEvent(m_x, 1, True, CurrentTime);
    // A finger passes every point between: a view sees the drag start and follow it.
    constexpr int steps = 10;
    for (int i = 1; i <= steps; ++i) {
        const QPoint at = from + (to - from) * i / steps;
        XTestFakeMotionEvent(m_x, -1, at.x(), at.y(), CurrentTime);
        XSync(m_x, False);
        // The program takes each step before the next, as from a finger that takes its time.
        onScreen([] { QCoreApplication::processEvents(); });
    }
    XTestFakeButtonEvent(m_x, 1, False, CurrentTime);
    XSync(m_x, False);
    return true;
}

// Taps only once the widget is found, reachable, its window exposed, and its place the same on two
// polls in a row, that is still for at least one 10 ms step; found keeps the last poll's reason
// for the failure message.
bool Road::tap(const QString &name, const QString &window)
{
    QPoint at;
    QString found;
    QRect lastPlace;
    const bool ready = waitUntil(
        [&] {
            QWidget *w = shown(name, window);
            // Checked in this order: not found, then disabled, else named by the window at its
            // centre; when the widget turns out reachable this text goes unused.
            found = !w            ? QStringLiteral("not shown")
                : !w->isEnabled() ? QStringLiteral("disabled")
                                  : QStringLiteral("covered by ")
                    + (topWindowAt(aimAt(w)) ? topWindowAt(aimAt(w))->objectName()
                                             : QStringLiteral("nothing"));
            if (!w || !reachable(w))
                return false;
            // A finger comes down on what was drawn and has stopped moving, not on a window
            // the screen maps while the program still places it.
            const QWindow *drawn = w->window()->windowHandle();
            const QRect place(w->mapToGlobal(QPoint()), w->size());
            const bool settled = drawn && drawn->isExposed() && place == lastPlace;
            lastPlace = place;
            if (!settled)
                return false;
            at = aimAt(w);
            return true;
        },
        QStringLiteral("%1 to tap in %2").arg(name, window.isEmpty() ? "any window" : window));
    if (!ready) {
        ADD_FAILURE() << name.toStdString() << ": " << found.toStdString();
        return false;
    }
    return tapAt(at);
}

bool Road::typeByFinger(const QString &boxName, const QString &text, const QString &window)
{
    // The box is tapped first so its own keyboard opens; touchKeys then waits for that keyboard.
    return tap(boxName, window) && touchKeys(boxName, text, window);
}

// For each character nextKeyToward gives either the key that types it, setting types, or a page or
// case switch to tap first. After a switch the loop waits until the key it points to changes, so
// the next step sees the new page.
bool Road::touchKeys(const QString &boxName, const QString &text, const QString &window)
{
    if (!waitUntil([&] { return keyboardFor(box(boxName, window)) != nullptr; },
                   QStringLiteral("a keyboard for ") + boxName))
        return false;
    QString typed;
    // What the keys typed shows in the box before Enter hands it on (and may hide the box).
    const auto holdsTyped = [&] {
        QString holds;
        const bool ok = waitUntil(
            [&] {
                QLineEdit *edit = box(boxName, window);
                holds = edit ? edit->text() : QStringLiteral("(gone)");
                return edit && holds == typed;
            },
            QStringLiteral("%1 to hold %2").arg(boxName, typed));
        if (!ok)
            ADD_FAILURE() << boxName.toStdString() << " holds " << holds.toStdString();
        return ok;
    };
    // Enter first checks the box holds everything typed so far, since Enter may hand the text on
    // and hide the box; for "C0001\r" the box must hold "C0001" before Enter is tapped.
    for (const QChar c : text) {
        if (c == QLatin1Char('\r') && !holdsTyped())
            return false;
        bool types = false;
        // A page or case switch at most twice, then the key itself.
        for (int step = 0; step < 3 && !types; ++step) {
            // QPointer turns null if the key is deleted while the keyboard switches, so the later
            // comparison never reads a dangling button.
            QPointer<QPushButton> key;
            QString trouble;
            QPoint at;
            onScreen([&] {
                OnScreenKeyboard *keyboard = keyboardFor(box(boxName, window));
                if (!keyboard) {
                    trouble = QStringLiteral("the keyboard of %1 closed").arg(boxName);
                    return;
                }
                key = nextKeyToward(keyboard, c, &types);
                if (!key) {
                    trouble = QStringLiteral("no key for ") + c;
                    return;
                }
                at = aimAt(key);
                // A key under another window would send the tap there, so it stops the typing with
                // a failure.
                if (topWindowAt(at) != keyboard)
                    trouble = QStringLiteral("key %1 covered").arg(key->text());
            });
            if (!trouble.isEmpty()) {
                ADD_FAILURE() << trouble.toStdString();
                return false;
            }
            if (!tapAt(at))
                return false;
            // Each key lands in the box it is typing for, not in one beside or behind it.
            if (types && c != QLatin1Char('\r')) {
                // The character is added only for the check and chopped again, as it is added once
                // for good after the step loop.
                typed += c;
                if (!holdsTyped())
                    return false;
                typed.chop(1);
            }
            if (!types
                && !waitUntil(
                    [&] {
                        bool t = false;
                        OnScreenKeyboard *keyboard = keyboardFor(box(boxName, window));
                        return keyboard && nextKeyToward(keyboard, c, &t) != key;
                    },
                    QStringLiteral("the keyboard to switch")))
                return false;
        }
        // A character the three steps did not type is still added, so the next check of the box
        // fails on it.
        if (c != QLatin1Char('\r'))
            typed += c;
    }
    // Text ending in Enter skips the final check, as the box may be gone by then.
    return text.endsWith(QLatin1Char('\r')) || holdsTyped();
}

bool Road::waitForWindow(const QString &window)
{
    // The window must be visible and on top at its middle only; other parts of it may still be
    // covered.
    return waitUntil(
        [&] {
            const QWidget *top = Road::window(window);
            return top && topWindowAt(aimAt(top)) == top;
        },
        QStringLiteral("window %1 on top").arg(window));
}

QRect Road::windowPlace(const QString &window)
{
    // The frame geometry, window frame included; an empty rectangle when the window is not shown,
    // which callers test with isEmpty.
    return onScreen([&] {
        const QWidget *top = Road::window(window);
        return top ? top->frameGeometry() : QRect();
    });
}

QRect Road::placeOf(const QString &name, const QString &window)
{
    return onScreen([&] {
        QWidget *w = shown(name, window);
        return w ? QRect(w->mapToGlobal(QPoint(0, 0)), w->size()) : QRect();
    });
}

QString Road::boxText(const QString &name, const QString &window)
{
    // "(not shown)" keeps a missing box apart from an empty one.
    return onScreen([&] {
        const QLineEdit *edit = box(name, window);
        return edit ? edit->text() : QStringLiteral("(not shown)");
    });
}

QString Road::windowAt(const QPoint &point)
{
    return onScreen([&] {
        QWidget *top = topWindowAt(point);
        return top ? top->objectName() : QString();
    });
}

// Looks in column 0 of the view's model for the first exact match of the display text, such as
// "0001|A01"; each poll scrolls to it and the tap waits until its centre belongs to the view's
// window.
bool Road::tapItem(const QString &view, const QString &text, const QString &window)
{
    QPoint at;
    const bool ready = waitUntil(
        [&] {
            auto *list = qobject_cast<QAbstractItemView *>(shown(view, window));
            if (!list || !list->model())
                return false;
            const QModelIndexList found = list->model()->match(
                list->model()->index(0, 0), Qt::DisplayRole, text, 1, Qt::MatchExactly);
            if (found.isEmpty())
                return false;
            list->scrollTo(found.first());
            const QRect item = list->visualRect(found.first());
            at = list->viewport()->mapToGlobal(item.center());
            return topWindowAt(at) == list->window();
        },
        QStringLiteral("the row %1 of %2 to tap").arg(text, view));
    return ready && tapAt(at);
}

// The list is tapped to open its popup; the row is tapped once the popup shows it, compared with
// the popup's own window, and success needs the list to show the text with the popup closed.
bool Road::choose(const QString &listName, const QString &text, const QString &window)
{
    if (!tap(listName, window))
        return false;
    QPoint at;
    const bool ready = waitUntil(
        [&] {
            auto *list = qobject_cast<QComboBox *>(shown(listName, window));
            QAbstractItemView *rows = list ? list->view() : nullptr;
            if (!rows || !rows->isVisible())
                return false;
            const int row = list->findText(text);
            if (row < 0)
                return false;
            const QModelIndex item = list->model()->index(row, list->modelColumn());
            rows->scrollTo(item);
            at = rows->viewport()->mapToGlobal(rows->visualRect(item).center());
            return topWindowAt(at) == rows->window();
        },
        QStringLiteral("the row %1 of the list %2 to tap").arg(text, listName));
    return ready && tapAt(at)
        && waitUntil(
               [&] {
                   auto *list = qobject_cast<QComboBox *>(shown(listName, window));
                   return list && list->currentText() == text && !list->view()->isVisible();
               },
               QStringLiteral("%1 to show %2").arg(listName, text));
}

// The first tab of that caption in a visible bar decides: if it is covered this poll fails and the
// next one looks again.
bool Road::tapTab(const QString &caption, const QString &window)
{
    QPoint at;
    const bool ready = waitUntil(
        [&] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (!top->isVisible() || (!window.isEmpty() && top->objectName() != window))
                    continue;
                for (QTabBar *bar : top->findChildren<QTabBar *>()) {
                    for (int i = 0; bar->isVisible() && i < bar->count(); ++i) {
                        if (bar->tabText(i) != caption)
                            continue;
                        at = bar->mapToGlobal(bar->tabRect(i).center());
                        return topWindowAt(at) == top;
                    }
                }
            }
            return false;
        },
        QStringLiteral("the page %1 to tap").arg(caption));
    return ready && tapAt(at);
}

// Finds a top-level on top at its middle with a visible label of exactly the text, then waits
// until all five points of it are its own before tapping the button by name or caption in it. A
// box with an empty object name makes tap look in any window.
bool Road::answerMessage(const QString &text, const QString &button)
{
    QString window;
    const bool shownOnTop = waitUntil(
        [&] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (!top->isVisible() || topWindowAt(aimAt(top)) != top)
                    continue;
                // The program's own question boxes show the text in a label.
                bool says = false;
                for (const QLabel *label : top->findChildren<QLabel *>())
                    says = says || (label->isVisible() && label->text() == text);
                if (says) {
                    window = top->objectName();
                    return wholeOnTop(top);
                }
            }
            return false;
        },
        QStringLiteral("the message \"%1\" on top").arg(text));
    return shownOnTop && tap(button, window);
}

std::ostream &operator<<(std::ostream &out, const QRect &rect)
{
    return out << rect.width() << "x" << rect.height() << " at (" << rect.x() << "," << rect.y()
               << ")";
}

bool LogInAsCashier(Road &road, const QString &password)
{
    // The chain stops at the first step that fails; each step has already recorded its own
    // failure.
    return road.waitForWindow(QStringLiteral("frmLogin"))
        && road.typeByFinger(QStringLiteral("edtLoginPwd"), password)
        && road.tap(QStringLiteral("btnLogin"))
        && road.answerMessage(QStringLiteral("进入正餐模式！"), QStringLiteral("确定"))
        && road.waitForWindow(QStringLiteral("frmmain"));
}

bool OpenDeskAndOrder(Road &road)
{
    return road.tapItem(QStringLiteral("lstvdesk"), QStringLiteral("0001|A01"))
        && road.tap(QStringLiteral("开台[O]"), QStringLiteral("frmmain"))
        && road.tap(QStringLiteral("btnOpenDesk"), QStringLiteral("frmOpenAccount"))
        && road.tap(QStringLiteral("宫保鸡丁"), QStringLiteral("frmAccountDetails"));
}

bool OpenDeskToCheckout(Road &road)
{
    return OpenDeskAndOrder(road)
        && road.tap(QStringLiteral("结账"), QStringLiteral("frmAccountDetails"))
        && road.answerMessage(QStringLiteral("此单有未下单菜品，要下单吗？"), QStringLiteral("bqd"))
        && road.waitForWindow(QStringLiteral("frmCheckOut"));
}

bool OrderOnFastFood(Road &road)
{
    const QString fastFood = QStringLiteral("frmTakeAway");
    return road.tap(QStringLiteral("btnTakeAway")) && road.waitForWindow(fastFood)
        && road.tap(QStringLiteral("宫保鸡丁"), fastFood);
}

bool ReadCardC0001(Road &road, const QString &checkout)
{
    // The box goes once the card was taken.
    return road.typeByFinger(QStringLiteral("Edsk"), QStringLiteral("C0001\r"), checkout)
        && road.waitUntil(
            [&checkout] { return Road::shown(QStringLiteral("Edsk"), checkout) == nullptr; },
            QStringLiteral("C0001 read"));
}

QStringList StoredRows(Road &road, const QString &sql)
{
    // Each row's values are joined by '|' in column order, such as "WD0001|wangdian|123456|1",
    // rows in the order the query gives.
    return road.onScreen([&] {
        QStringList found;
        DbRows rows = Database::main().rows(sql);
        while (rows.next()) {
            QStringList row;
            for (int c = 0; c < rows.record().count(); ++c)
                row << rows.value(c).toString();
            found << row.join(QLatin1Char('|'));
        }
        return found;
    });
}

int CountPayments(Road &road, const char *where)
{
    // Counts fkd rows for the condition given, run on the program's side through onScreen.
    return road.onScreen([where] {
        return Database::main()
            .scalar(QStringLiteral("select count(*) from fkd where ") + QString::fromUtf8(where))
            .toInt();
    });
}

void ExpectPaidByCardC0001(Road &road)
{
    // Exactly one checked-out card payment for card C0001 and member V0001, and no card payment
    // whose card number is empty or null.
    EXPECT_EQ(CountPayments(road,
                            "PaymentMethod like '会员卡(%' and MemberCardNo='C0001' and "
                            "MemberNo='V0001' and Checkout=1"),
              1);
    EXPECT_EQ(CountPayments(road, "PaymentMethod like '会员卡%' and coalesce(MemberCardNo,'')=''"),
              0);
}

void RoadTest::walk(const std::function<void(Road &)> &road, Screens screens)
{
    inOwnProcess([&] { walkHere(road, screens); });
}

void RoadTest::inOwnProcess(const std::function<void()> &body)
{
    // The program is one per process, with its globals, its X connection and its database:
    // each road gets a process of its own, whose failures it prints as they come.
    std::fflush(nullptr);
    // Output is flushed before the fork so buffered text is not printed twice by parent and child.
    const pid_t child = fork();
    ASSERT_GE(child, 0) << "cannot fork";
    if (child == 0) {
        body();
        StopXServer();
        std::fflush(nullptr);
        // _Exit runs no static destructors or exit handlers, so the program objects left alive on
        // purpose are never torn down; the exit code is 1 when the child recorded any failure.
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    // waitpid is retried when a signal interrupts it; the road passes only on a normal exit with
    // code 0.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << (WIFSIGNALED(status)
                ? "the road's program died of signal " + std::to_string(WTERMSIG(status))
                : std::string("the road failed (above)"));
}

namespace {

/** An X server of the size of the road, the program's settings for it; its name or empty. */
QString startScreen(const QSize &size, bool guests)
{
    QString error;
    // With guest screens the server is twice as wide, 1024x768 giving 2048x768, and then split
    // into till and guest halves.
    const QString display
        = StartXServer(guests ? QSize(2 * size.width(), size.height()) : size, &error);
    EXPECT_FALSE(display.isEmpty()) << error.toStdString();
    if (display.isEmpty())
        return display;
    if (guests && !SplitForGuestScreen(display, size, &error)) {
        ADD_FAILURE() << error.toStdString();
        return QString();
    }
    // Set before the application is built, so Qt connects over xcb to this display.
    qputenv("DISPLAY", display.toLatin1());
    qputenv("QT_QPA_PLATFORM", "xcb");
    // One pixel of the program is one of the screen, as on the till.
    qunsetenv("QT_SCALE_FACTOR");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    return display;
}

/** The road on a thread of its own; the program's event loops end when it does. */
std::thread startDriver(const QString &display, const std::atomic<int> *releases,
                        const std::function<void(Road &)> &road, std::atomic<bool> *walked)
{
    // The Road, and with it its X connection, goes before walked is set; road is held by
    // reference, so the caller must keep it alive until join.
    return std::thread([display, releases, &road, walked] {
        {
            Road cashier(display, releases);
            road(cashier);
        }
        *walked = true;
        // Every event loop ends, the modal ones too, and no new one starts.
        QMetaObject::invokeMethod(
            qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    });
}

/** Answers the walk until it is over, also after the program ended early. */
void finishWalk(std::thread &driver, const std::atomic<bool> &walked)
{
    // Keeps serving events, onScreen calls included, until the driver is done, even when the
    // program's loop already ended or never ran, then joins the thread.
    while (!walked)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    driver.join();
}

} // namespace

void RoadTest::walkProgram(const std::function<void()> &run,
                           const std::function<void(Road &)> &road)
{
    inOwnProcess([&] {
        const QString display = startScreen(GetParam(), false);
        ASSERT_FALSE(display.isEmpty());
        static int argc = 1;
        static char name[] = "road";
        static char *argv[] = {name, nullptr};
        // Lives as long as the process: the program's windows may outlive the walk.
        auto *app = new QApplication(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        auto *counter = new ReleaseCounter;
        app->installEventFilter(counter);
        std::atomic<bool> walked {false};
        std::thread driver = startDriver(display, &counter->releases, road, &walked);
        // A walk already over before the program runs skips run.
        if (!walked)
            run();
        finishWalk(driver, walked);
    });
}

void RoadTest::walkHere(const std::function<void(Road &)> &road, Screens screens)
{
    // Every step below runs in the forked child, so the process's statics and heap objects serve
    // one road only.
    const QString display = startScreen(GetParam(), screens == Screens::TillAndGuests);
    ASSERT_FALSE(display.isEmpty());
    QString error;

    // The program, the double and the folder last as long as the process (one road each): the
    // program's forms may still refer to any of them when the walk ends.
    static int argc = 1;
    static char name[] = "Tillora";
    static char *argv[] = {name, nullptr};
    auto *app = new TillApplication(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tillora"));
    UseTouchStyle();
    UseTillFont();
    LoadQtTranslations(app);
    QApplication::setQuitOnLastWindowClosed(false);
    auto *counter = new ReleaseCounter;
    app->installEventFilter(counter);

    auto *cloud = new CloudSimServer;
    // Kept so tests can reach the double through cloud() and read the member card it holds.
    m_cloud = cloud;
    ASSERT_TRUE(cloud->start()) << cloud->errorString().toStdString();
    auto *updates = new LocalHttpServer;
    ASSERT_TRUE(updates->isListening());
    // An update manifest without entries: the till looks for updates and finds none.
    updates->setFile(QStringLiteral("/uploadfiles/TilloraUpdata/RvqtUpData.ini"),
                     "[000000000000]\r\n");

    auto *folder = new QTemporaryDir;
    ProgramFolderSetup setup;
    setup.home = folder->path();
    setup.appName = QStringLiteral("jvx");
    setup.appPwd = QStringLiteral("jvx");
    setup.enterpriseNo = QStringLiteral("E0001");
    setup.storeCode = QStringLiteral("0001");
    setup.storeName = QStringLiteral("示例餐厅");
    setup.storeAlias = QStringLiteral("示例");
    setup.servicesBaseUrl = cloud->baseUrl();
    setup.updateServer = updates->url(QString());
    setup.requiredFiles = QStringList {QStringLiteral("data/kzqddbe.mdb")};
    Customer chen;
    chen.name = QStringLiteral("陈先生");
    chen.tel = QStringLiteral("83001234");
    chen.mobileTel = QStringLiteral("13800001111");
    chen.address = QStringLiteral("中山路8号");
    ASSERT_TRUE(SetUpProgramFolder(setup, &error)) << error.toStdString();
    ASSERT_TRUE(AddFirstCustomers(setup.home, {chen}, &error)) << error.toStdString();
    ASSERT_TRUE(WritePrinterFiles(
        setup.home, {QStringLiteral("前台"), QStringLiteral("厨房"), QStringLiteral("吧台")},
        &error))
        << error.toStdString();
    ASSERT_TRUE(CopyShippedTemplates(setup.home));
    ASSERT_TRUE(EnterProgramFolder(setup.home, &error)) << error.toStdString();

    // The lock file lies in the temporary folder, so each road's process has its own.
    auto *lock = new InstanceLock(folder->filePath(QStringLiteral("front.lock")));
    ASSERT_TRUE(AcquireSingleInstance(*lock));

    std::atomic<bool> walked {false};
    // The driver starts before the startup sequence, so its waits are served as the program's
    // events run.
    std::thread driver = startDriver(display, &counter->releases, road, &walked);
    StartupSequence startup({QStringLiteral("--home"), setup.home}, lock);
    bool mainForms = false;
    startup.createMainForms = [&mainForms] {
        mainForms = true;
        return CreateGlobalForms();
    };
    // The event loop runs only when startup reports Running and the walk is not already over.
    if (startup.run() == StartupSequence::Outcome::Running && !walked)
        QApplication::exec();
    // A start that ended early still answers the walk until it gives up.
    finishWalk(driver, walked);
    // Forms are freed only when startup got as far as creating them.
    if (mainForms)
        FreeGlobalForms();
}
