/*
 * Drives the till by taps on the X screen to switch on online orders in the parameter form, which
 * opens the online-shop form at once, then fills its number, name and password on the keyboards
 * the form shows and turns on delivery before saving. The form is then reopened from the parameter
 * form's button and must stand where it first opened and show what was typed. Last, the webserv
 * table is read, where the delivery choice 是 is stored as 1.
 */
#include "road.h"

#include <QComboBox>
#include <QLineEdit>

namespace {

const QString parameters = QStringLiteral("csszfom");
const QString shop = QStringLiteral("frmNetOrderSet");

/** What the online-shop form shows: its three boxes and whether it takes delivery orders. */
std::string shopShown(Road &road)
{
    // Reads the widgets through onScreen; a box or list that cannot be found reads "(not shown)",
    // so a missing one shows up in the compared string instead of crashing the test.
    return road.onScreen([] {
        QStringList shown;
        for (const char *name : {"RzEditNo", "RzEditName", "RzEditPwd"}) {
            auto *box = qobject_cast<QLineEdit *>(Road::shown(QLatin1String(name), shop));
            shown << (box ? box->text() : QStringLiteral("(not shown)"));
        }
        auto *delivery
            = qobject_cast<QComboBox *>(Road::shown(QStringLiteral("RzComboBoxWM"), shop));
        shown << (delivery ? delivery->currentText() : QStringLiteral("(not shown)"));
        return shown.join(QLatin1Char('|')).toStdString();
    });
}

class OnlineShopRoad : public RoadTest
{
};

// The online shop's account typed on the keyboards the form shows, saved, and shown again as
// stored when the form opens the next time.
TEST_P(OnlineShopRoad, the_account_typed_by_finger_is_saved_and_read_back)
{
    walk([](Road &road) {
        ASSERT_TRUE(LogInAsCashier(road));
        ASSERT_TRUE(road.tap(QStringLiteral("suiImageButton4"), QStringLiteral("frmmain")));
        ASSERT_TRUE(road.tap(QStringLiteral("bcssz"), QStringLiteral("frmSet")));
        ASSERT_TRUE(road.waitForWindow(parameters));
        // Allowing online orders opens the shop's account at once.
        ASSERT_TRUE(road.choose(QStringLiteral("combclwldd"), QStringLiteral("是"), parameters));
        ASSERT_TRUE(road.waitForWindow(shop));
        // The place the form took when it first opened; it must be the same after the typing and
        // after reopening, so neither the keyboards nor the save may move it.
        const QRect opened = road.windowPlace(shop);

        ASSERT_TRUE(road.typeByFinger(QStringLiteral("RzEditNo"), QStringLiteral("WD0001"), shop));
        ASSERT_TRUE(
            road.typeByFinger(QStringLiteral("RzEditName"), QStringLiteral("wangdian"), shop));
        ASSERT_TRUE(road.typeByFinger(QStringLiteral("RzEditPwd"), QStringLiteral("123456"), shop));
        ASSERT_TRUE(road.choose(QStringLiteral("RzComboBoxWM"), QStringLiteral("是"), shop));
        EXPECT_EQ(road.windowPlace(shop), opened);
        ASSERT_TRUE(road.tap(QStringLiteral("suiButtonsave"), shop));
        ASSERT_TRUE(road.answerMessage(QStringLiteral("参数保存成功！"), QStringLiteral("确定")));
        // Answering the save message leads back to the parameter form, whose button is tapped next
        // to reopen the shop form.
        ASSERT_TRUE(road.waitForWindow(parameters));

        ASSERT_TRUE(road.tap(QStringLiteral("suiButtonNetOrder"), parameters));
        ASSERT_TRUE(road.waitForWindow(shop));
        EXPECT_EQ(road.windowPlace(shop), opened);
        EXPECT_EQ(shopShown(road), "WD0001|wangdian|123456|是");
        ASSERT_TRUE(road.tap(QStringLiteral("suiButton2"), shop));
        ASSERT_TRUE(road.waitForWindow(parameters));

        EXPECT_EQ(StoredRows(road,
                             QStringLiteral("select WebshopSerialNumber, WebshopName, Pwd, "
                                            "TakeAway from webserv")),
                  QStringList {QStringLiteral("WD0001|wangdian|123456|1")});
    });
}

INSTANTIATE_ROADS(OnlineShopRoad);

} // namespace
