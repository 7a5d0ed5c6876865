#include "road.h"

#include <QAbstractButton>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QWidget>

#include <map>
#include <string>
#include <vector>

namespace {

/** Where a window and the controls a finger goes for lie at one step of a road. */
struct Places
{
    std::string when;
    std::map<std::string, QRect> at;
};

/** The window and each named control (an objectName or a button's caption) as shown now. */
Places look(Road &road, const std::string &when, const QString &window,
            const std::vector<const char *> &controls)
{
    Places p {when, {}};
    p.at["the window"] = road.windowPlace(window);
    for (const char *name : controls)
        p.at[name] = road.placeOf(QString::fromUtf8(name), window);
    return p;
}

/** Every control shown at every step and where it was at the first. */
void expectStayingPut(const std::vector<Places> &seen)
{
    ASSERT_FALSE(seen.empty());
    for (const Places &p : seen) {
        for (const auto &[name, place] : seen.front().at) {
            EXPECT_FALSE(p.at.at(name).isEmpty()) << name << " not shown: " << p.when;
            EXPECT_EQ(p.at.at(name), place) << name << ": " << p.when;
        }
    }
}

bool visible(const QString &name, const QString &window)
{
    return Road::shown(name, window) != nullptr;
}

class StayPutRoad : public RoadTest
{
};

// The password changed on the login window and then used: 登录, 修改密码 and the password box
// stay under the finger while the change panel opens (hiding the password's caption), closes
// and opens again.
TEST_P(StayPutRoad, login_keeps_its_controls_through_a_password_change)
{
    walk([](Road &road) {
        const QString login = QStringLiteral("frmLogin");
        const std::vector<const char *> controls
            = {"btnLogin", "suiImageButton2", "edtLoginPwd", "cbbLoginUser"};
        std::vector<Places> seen;
        ASSERT_TRUE(road.waitForWindow(login));
        seen.push_back(look(road, "at the start", login, controls));

        ASSERT_TRUE(road.tap(QStringLiteral("suiImageButton2"), login));
        ASSERT_TRUE(road.waitUntil([&] { return visible(QStringLiteral("edtOrgPwd"), login); },
                                   QStringLiteral("the change panel")));
        seen.push_back(look(road, "the change panel opened", login, controls));
        ASSERT_TRUE(road.tap(QStringLiteral("siCancel"), login));
        ASSERT_TRUE(road.waitUntil([&] { return !visible(QStringLiteral("edtOrgPwd"), login); },
                                   QStringLiteral("the change panel closed")));
        seen.push_back(look(road, "the change cancelled", login, controls));

        ASSERT_TRUE(road.tap(QStringLiteral("suiImageButton2"), login));
        ASSERT_TRUE(road.typeByFinger(QStringLiteral("edtOrgPwd"), QStringLiteral("123"), login));
        ASSERT_TRUE(road.typeByFinger(QStringLiteral("edtNewPwd"), QStringLiteral("321"), login));
        ASSERT_TRUE(road.typeByFinger(QStringLiteral("edtNewPwdOk"), QStringLiteral("321"), login));
        seen.push_back(look(road, "the new password typed", login, controls));
        ASSERT_TRUE(road.tap(QStringLiteral("siok"), login));
        ASSERT_TRUE(road.answerMessage(QStringLiteral("密码修改成功！"), QStringLiteral("确定")));
        ASSERT_TRUE(road.waitUntil([&] { return !visible(QStringLiteral("edtOrgPwd"), login); },
                                   QStringLiteral("the change panel closed")));
        seen.push_back(look(road, "the password changed", login, controls));
        expectStayingPut(seen);

        // The new password opens the till.
        EXPECT_TRUE(LogInAsCashier(road, QStringLiteral("321")));
    });
}

// A wrong password on the screen lock: the error line shows in room kept for it, every key of
// the pad stays, and the password typed again on the same keys unlocks.
TEST_P(StayPutRoad, screen_lock_keeps_its_keys_after_a_wrong_password)
{
    walk([](Road &road) {
        const QString lock = QStringLiteral("spfom");
        const std::vector<const char *> controls
            = {"b0", "b1", "b2", "b3", "b4",  "b5",  "b6",  "b7",
               "b8", "b9", "bb", "be", "bjs", "btc", "edmm"};
        ASSERT_TRUE(LogInAsCashier(road));
        ASSERT_TRUE(road.tap(QStringLiteral("btnLock"), QStringLiteral("frmmain")));
        ASSERT_TRUE(road.waitForWindow(lock));
        std::vector<Places> seen {look(road, "locked", lock, controls)};

        ASSERT_TRUE(road.tap(QStringLiteral("b9"), lock));
        ASSERT_TRUE(road.tap(QStringLiteral("bjs"), lock));
        ASSERT_TRUE(road.waitUntil([&] { return visible(QStringLiteral("labcw"), lock); },
                                   QStringLiteral("the wrong password said")));
        seen.push_back(look(road, "a wrong password said", lock, controls));
        expectStayingPut(seen);

        for (const char *key : {"b1", "b2", "b3", "bjs"})
            ASSERT_TRUE(road.tap(QString::fromLatin1(key), lock));
        EXPECT_TRUE(road.waitForWindow(QStringLiteral("frmmain")));
    });
}

// A lost card changed for a new one: the form keeps its rows when the new card's row comes with
// the member found and when it goes with the new card taken.
TEST_P(StayPutRoad, card_change_keeps_its_rows_when_the_new_card_row_comes_and_goes)
{
    walk([](Road &road) {
        const QString members = QStringLiteral("hyczfom");
        const QString lost = QStringLiteral("gsfom");
        const QString change = QStringLiteral("hkfom");
        const QString personId = QStringLiteral("110101199001011234");
        ASSERT_TRUE(LogInAsCashier(road));
        ASSERT_TRUE(road.tap(QStringLiteral("suiImageButton3"), QStringLiteral("frmmain")));
        ASSERT_TRUE(road.tap(QStringLiteral("suiButton6"), members));
        ASSERT_TRUE(road.tap(QStringLiteral("RadioButton2"), lost));
        ASSERT_TRUE(road.typeByFinger(QStringLiteral("edsfz"), personId + "\r", lost));
        ASSERT_TRUE(road.tap(QStringLiteral("b1"), lost));
        ASSERT_TRUE(road.tap(QStringLiteral("确定"), QStringLiteral("okCancelMessageBox")));
        ASSERT_TRUE(road.tap(QStringLiteral("确定"), QStringLiteral("systemMessageBox")));
        ASSERT_TRUE(road.tap(QStringLiteral("b3"), lost));

        ASSERT_TRUE(road.tap(QStringLiteral("suiButton4"), members));
        ASSERT_TRUE(road.waitForWindow(change));
        const std::vector<const char *> controls
            = {"RadioButton1", "RadioButton2", "edsfz", "edxm", "b1", "b2", "b3"};
        std::vector<Places> seen {look(road, "the form opened", change, controls)};
        ASSERT_TRUE(road.tap(QStringLiteral("RadioButton2"), change));
        ASSERT_TRUE(road.typeByFinger(QStringLiteral("edsfz"), personId + "\r", change));
        ASSERT_TRUE(road.waitUntil([&] { return visible(QStringLiteral("edxkh"), change); },
                                   QStringLiteral("the new card's row")));
        seen.push_back(look(road, "the new card's row shown", change, controls));
        ASSERT_TRUE(road.typeByFinger(QStringLiteral("edxkh"), QStringLiteral("C0009\r"), change));
        ASSERT_TRUE(road.waitUntil([&] { return !visible(QStringLiteral("edxkh"), change); },
                                   QStringLiteral("the new card taken")));
        seen.push_back(look(road, "the new card taken", change, controls));
        expectStayingPut(seen);
    });
}

// The bill about to go out: 送出确认 and 暂不送出 are at one place on every page of the
// delivery confirmation.
TEST_P(StayPutRoad, delivery_confirmation_keeps_send_and_put_off_on_every_page)
{
    walk([](Road &road) {
        const QString fastFood = QStringLiteral("frmTakeAway");
        const QString info = QStringLiteral("scxxfom");
        const QString confirm = QStringLiteral("scqrfom");
        ASSERT_TRUE(LogInAsCashier(road));
        ASSERT_TRUE(OrderOnFastFood(road));
        ASSERT_TRUE(road.tap(QStringLiteral("bwmsc"), fastFood));
        ASSERT_TRUE(road.tap(QStringLiteral("bgz"), QStringLiteral("wmscfom")));
        ASSERT_TRUE(road.typeByFinger(QStringLiteral("edkh"), QStringLiteral("li"), info));
        ASSERT_TRUE(road.tap(QStringLiteral("bqd"), info));
        ASSERT_TRUE(road.tap(QStringLiteral("bqd"), QStringLiteral("dhkxzfom")));
        ASSERT_TRUE(road.waitForWindow(confirm));

        const std::vector<const char *> controls = {"送出确认", "暂不送出"};
        std::vector<Places> seen {look(road, "折扣优惠 at the start", confirm, controls)};
        for (const char *page : {"加收项目", "整单备注", "折扣优惠"}) {
            ASSERT_TRUE(road.tapTab(QString::fromUtf8(page), confirm));
            ASSERT_TRUE(road.waitUntil(
                [&] {
                    auto *tabs
                        = qobject_cast<QTabWidget *>(Road::shown(QStringLiteral("pcjz"), confirm));
                    return tabs && tabs->tabText(tabs->currentIndex()) == QString::fromUtf8(page);
                },
                QStringLiteral("the page ") + QString::fromUtf8(page)));
            seen.push_back(look(road, page, confirm, controls));
        }
        expectStayingPut(seen);
    });
}

// The shift report's preview of a day with a sale is longer than the screen: a finger dragging
// the page up scrolls it, and the scroll bar is a finger wide.
TEST_P(StayPutRoad, print_preview_scrolls_by_a_finger_drag)
{
    walk([](Road &road) {
        const QString fastFood = QStringLiteral("frmTakeAway");
        const QString checkout = QStringLiteral("kcjzfom");
        const QString handover = QStringLiteral("skyjbfom");
        const QString preview = QStringLiteral("ReportPreviewDialog");
        ASSERT_TRUE(LogInAsCashier(road));
        ASSERT_TRUE(OrderOnFastFood(road));
        ASSERT_TRUE(road.tap(QStringLiteral("bjz"), fastFood));
        ASSERT_TRUE(road.tap(QStringLiteral("b100"), checkout));
        ASSERT_TRUE(road.tap(QStringLiteral("bjz"), checkout));
        ASSERT_TRUE(road.tap(QStringLiteral("bqd"), QStringLiteral("dhkxzfom")));
        ASSERT_TRUE(road.waitForWindow(fastFood));
        ASSERT_TRUE(road.tap(QStringLiteral("bjb"), fastFood));
        ASSERT_TRUE(road.waitForWindow(handover));
        // A check box takes the tap on its mark and caption, left in its row.
        const QRect tick = road.placeOf(QStringLiteral("ckyl"), handover);
        ASSERT_TRUE(road.tapAt(QPoint(tick.left() + tick.height() / 2, tick.center().y())));
        ASSERT_TRUE(road.waitUntil(
            [&] {
                auto *box = qobject_cast<QAbstractButton *>(
                    Road::shown(QStringLiteral("ckyl"), handover));
                return box && box->isChecked();
            },
            QStringLiteral("the preview ticked")));
        ASSERT_TRUE(road.tap(QStringLiteral("bqd"), handover));
        ASSERT_TRUE(road.waitForWindow(preview));

        const auto pages = [&preview] {
            return qobject_cast<QScrollArea *>(Road::shown(QStringLiteral("pages"), preview));
        };
        QRect page;
        int barWidth = 0;
        ASSERT_TRUE(road.waitUntil(
            [&] {
                QScrollArea *area = pages();
                if (!area || !area->verticalScrollBar()->isVisible()
                    || area->verticalScrollBar()->maximum() == 0)
                    return false;
                page = QRect(area->viewport()->mapToGlobal(QPoint(0, 0)), area->viewport()->size());
                barWidth = area->verticalScrollBar()->width();
                return true;
            },
            QStringLiteral("the preview longer than its window")));
        EXPECT_GE(barWidth, 48);

        ASSERT_TRUE(road.dragAt(page.center() + QPoint(0, page.height() / 4),
                                page.center() - QPoint(0, page.height() / 4)));
        EXPECT_TRUE(road.waitUntil(
            [&] {
                QScrollArea *area = pages();
                return area && area->verticalScrollBar()->value() > 0;
            },
            QStringLiteral("the page scrolled by the drag")));
    });
}

INSTANTIATE_ROADS(StayPutRoad);

} // namespace
