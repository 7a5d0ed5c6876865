#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <ostream>

class CloudSimServer;
class QWidget;
struct _XDisplay;

/**
 * A cashier's finger and eyes on the real program running on an X server of its own. It lives
 * on a thread apart from the program's: taps go through the X server (XTest) to whatever
 * window is on top there, and what the cashier sees is read on the program's thread between
 * taps. Every step waits for what it needs (a control shown and not covered, a keyboard open)
 * within a bound and reports what it found instead; a failed step is a test failure.
 *
 *     ASSERT_TRUE(road.typeByFinger("edtLoginPwd", "123"));
 *     ASSERT_TRUE(road.tap("btnLogin"));
 *     ASSERT_TRUE(road.waitForWindow("frmmain"));
 */
class Road
{
public:
    Road(const QString &display, const std::atomic<int> *releases);
    ~Road();

    Road(const Road &) = delete;
    Road &operator=(const Road &) = delete;

    /**
     * Runs f on the program's thread, between its events (also inside a modal dialog), and
     * hands back its result; a default value and a failure when the program does not answer.
     */
    template<typename F>
    auto onScreen(F f) -> decltype(f())
    {
        using T = decltype(f());
        auto result = std::make_shared<std::promise<T>>();
        post([f, result]() mutable {
            if constexpr (std::is_void_v<T>) {
                f();
                result->set_value();
            } else {
                result->set_value(f());
            }
        });
        auto future = result->get_future();
        if (!answered(future.wait_for(std::chrono::seconds(answerBoundSeconds)))) {
            if constexpr (std::is_void_v<T>)
                return;
            else
                return T();
        }
        return future.get();
    }

    /** Polls the condition on the program's thread until it holds; false (a failure naming
     *  what) when it does not within the bound. */
    bool waitUntil(const std::function<bool()> &condition, const QString &what);

    /**
     * The shown widget of that objectName, or the shown button with that caption, in the
     * window of that objectName (any window when empty): the topmost of them a finger can reach
     * first. nullptr when none shows. For use inside onScreen.
     */
    static QWidget *shown(const QString &name, const QString &window = QString());
    /** The shown top-level window of that objectName, or nullptr. For use inside onScreen. */
    static QWidget *window(const QString &name);
    /** The top-level window of the X server at a point of the screen (no frame, no manager). */
    static QWidget *topWindowAt(const QPoint &point);
    /** A point of the widget a finger aims at: its middle. */
    static QPoint aimAt(const QWidget *widget);

    /** A finger on the screen at that point, once the program got its release. */
    bool tapAt(const QPoint &point);
    /**
     * A finger put down at one point, drawn to the other and lifted. What the program does
     * with it (a page scrolled) is for the caller to wait for: a view that takes the drag for
     * scrolling may keep the release to itself.
     */
    bool dragAt(const QPoint &from, const QPoint &to);
    /** Waits until the control shows and its window is on top at its middle, then taps it. */
    bool tap(const QString &name, const QString &window = QString());
    /**
     * Taps the box, waits for the keyboard that opens for it and touches the keys that type the
     * text, switching its pages and case as a cashier does; true once the box holds the text
     * ("\r" touches Enter once the box holds what came before).
     */
    bool typeByFinger(const QString &box, const QString &text, const QString &window = QString());
    /**
     * Touches the keys of the keyboard open for the box, as typeByFinger after its tap; each
     * key's character has to land in that box before the next key.
     */
    bool touchKeys(const QString &box, const QString &text, const QString &window = QString());
    /** Taps the row of a list or grid that shows the text, scrolled into view. */
    bool tapItem(const QString &view, const QString &text, const QString &window = QString());
    /** Taps the list box and then the row of its list that shows the text; true once chosen. */
    bool choose(const QString &list, const QString &text, const QString &window = QString());
    /** Taps the tab of a page by its caption once it is on top. */
    bool tapTab(const QString &caption, const QString &window = QString());
    /**
     * Waits for a message box or question with that text on top over its whole face (no
     * keyboard or other window over any part of it) and taps its button.
     */
    bool answerMessage(const QString &text, const QString &button);
    /** Waits until the window shows and is on top at its middle. */
    bool waitForWindow(const QString &window);
    /** The shown window's place and size on the screen; empty when it does not show. */
    QRect windowPlace(const QString &window);
    /** The control's place on the screen; empty when it does not show. */
    QRect placeOf(const QString &name, const QString &window = QString());
    /** The text of a box as the cashier reads it; "(not shown)" when it does not show. */
    QString boxText(const QString &name, const QString &window = QString());
    /**
     * The windows shown, with their places and a message box's text, for a failure (on the
     * program's thread); with a picture of the screen when TILL_ROAD_SHOTS names a folder.
     */
    static QString scene();
    /** The objectName of the window on top at a point, or empty. */
    QString windowAt(const QPoint &point);

    static constexpr int answerBoundSeconds = 60;

private:
    void post(std::function<void()> call);
    bool answered(std::future_status status);

    _XDisplay *m_x = nullptr;
    const std::atomic<int> *m_releases;
};

/**
 * A cashier's road through the real Tillora: the program started as the till starts it, on an
 * X server of the screen size of the parameter with the sample store of the cloud double, and
 * walked by the function on a thread of its own; the program ends when the walk does. Each
 * road runs in a process of its own, as the program it starts is one.
 */
class RoadTest : public ::testing::TestWithParam<QSize>
{
protected:
    enum class Screens {
        Till, // the till's screen alone
        TillAndGuests, // and the guests' screen right of it
    };

    void walk(const std::function<void(Road &)> &road, Screens screens = Screens::Till);
    /**
     * A road through another program: run starts it on the program's thread of a plain
     * application (and returns when it ends), while the road walks it as walk() does.
     */
    void walkProgram(const std::function<void()> &run, const std::function<void(Road &)> &road);

    /** The cloud double the till of walk() talks to (on the road's own process). */
    CloudSimServer *cloud() const { return m_cloud; }

private:
    void walkHere(const std::function<void(Road &)> &road, Screens screens);
    void inOwnProcess(const std::function<void()> &body);

    CloudSimServer *m_cloud = nullptr;
};

/** The screen sizes of a till every road is walked at. */
#define INSTANTIATE_ROADS(suite)                                                                   \
    INSTANTIATE_TEST_SUITE_P(, suite, ::testing::Values(QSize(1024, 768), QSize(1280, 800)),       \
                             [](const ::testing::TestParamInfo<QSize> &info) {                     \
                                 return std::to_string(info.param.width()) + "x"                   \
                                     + std::to_string(info.param.height());                        \
                             })

/** A place on the screen as failures show it: "676x643 at (174,50)". */
std::ostream &operator<<(std::ostream &out, const QRect &rect);

/** Logs in as cashier 001 with the password by finger: the main window is on top. */
bool LogInAsCashier(Road &road, const QString &password = QStringLiteral("123"));

/** Desk 0001 opened by finger and 宫保鸡丁 tapped on its bill frmAccountDetails. */
bool OpenDeskAndOrder(Road &road);

/**
 * As OpenDeskAndOrder, then 结账 tapped and the dish sent when asked: the dine-in checkout
 * frmCheckOut is on top.
 */
bool OpenDeskToCheckout(Road &road);

/** The fast-food screen opened from the main window by finger and 宫保鸡丁 tapped on it. */
bool OrderOnFastFood(Road &road);

/** Card C0001 typed by finger into the card box Edsk of the checkout: true once it was read. */
bool ReadCardC0001(Road &road, const QString &checkout);

/** The rows of the till's database the statement finds, each row's columns joined by "|". */
QStringList StoredRows(Road &road, const QString &sql);

/** The number of the till's card payments (fkd) that match the condition, read on the GUI thread.
 */
int CountPayments(Road &road, const char *where);

/** The bill settled has one card payment, C0001's of member V0001, and no card money without a
 * card. */
void ExpectPaidByCardC0001(Road &road);
