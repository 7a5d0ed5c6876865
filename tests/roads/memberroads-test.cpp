#include "road.h"

#include <platform/db/database.h>
#include <platform/db/dbrows.h>
#include <platform/money/money.h>
#include <tools/cloudsim/cloudsimserver.h>
#include <tools/cloudsim/cloudsimstore.h>

#include <QLineEdit>

namespace {

using namespace MoneyLiterals;

const QString members = QStringLiteral("hyczfom");

/** A value of member V0001 as the cloud double holds it. */
QString cloudValue(CloudSimServer *cloud, const char *column)
{
    const int at = CloudSimStore::memberColumns().indexOf(QLatin1String(column));
    const QStringList values = cloud->member(QStringLiteral("V0001"));
    return at >= 0 && at < values.size() ? values.at(at) : QString();
}

/**
 * The till's member log, a row a line: card, operation, amount, balance before and after,
 * points.
 */
std::string memberLog(Road &road)
{
    return road.onScreen([] {
        QStringList rows;
        DbRows q = Database::main().rows(QStringLiteral("select CardNo, Operate, Money, "
                                                        "BeforeMoney, AfterMoney, Integral "
                                                        "from czjl order by zj"));
        while (q.next()) {
            rows << QStringLiteral("%1 %2 %3 %4→%5 %6")
                        .arg(q.value(0).toString(), q.value(1).toString(),
                             Money::fromVariant(q.value(2)).toString(),
                             Money::fromVariant(q.value(3)).toString(),
                             Money::fromVariant(q.value(4)).toString())
                        .arg(q.value(5).toDouble());
        }
        return rows.join(QLatin1Char('\n')).toStdString();
    });
}

/** Reads card C0001 on the form by finger; its member shows once it was found. */
bool readCardC0001(Road &road, const QString &form)
{
    return road.typeByFinger(QStringLiteral("edkh"), QStringLiteral("C0001\r"), form)
        && road.waitUntil(
            [&form] {
                auto *name = qobject_cast<QLineEdit *>(Road::shown(QStringLiteral("edxm"), form));
                return name && name->text() == QStringLiteral("王小明");
            },
            QStringLiteral("王小明 shown on ") + form);
}

/**
 * The form opened by its button on the member menu and card C0001 read on it by finger; the
 * form keeps its place while the member shows. Its place, or an empty one when a step failed.
 */
QRect openOnCardC0001(Road &road, const QString &button, const QString &form)
{
    if (!road.tap(button, members) || !road.waitForWindow(form)
        || !road.tap(QStringLiteral("edkh"), form))
        return QRect();
    const QRect opened = road.windowPlace(form);
    if (!readCardC0001(road, form))
        return QRect();
    EXPECT_EQ(road.windowPlace(form), opened) << form.toStdString() << " moved";
    return opened;
}

class MemberRoad : public RoadTest
{
};

// C0001 recharged by 100 and 20 of its points given back, each through its form reached from
// the member menu: every amount typed on the keyboard the form shows lands in its box, the forms
// keep their place while the member shows, and the cloud's card and the till's log follow.
TEST_P(MemberRoad, recharge_and_points_back_reach_the_cloud)
{
    walk([this](Road &road) {
        ASSERT_TRUE(LogInAsCashier(road));
        ASSERT_TRUE(road.tap(QStringLiteral("suiImageButton3"), QStringLiteral("frmmain")));

        const QString recharge = QStringLiteral("qtczfom");
        const QRect rechargeOpened = openOnCardC0001(road, QStringLiteral("bhycz"), recharge);
        ASSERT_FALSE(rechargeOpened.isEmpty());
        EXPECT_EQ(road.boxText(QStringLiteral("edyye"), recharge), QStringLiteral("500"));
        // The keyboard went along to the amount the form moved to.
        ASSERT_TRUE(road.touchKeys(QStringLiteral("edczje"), QStringLiteral("100"), recharge));
        EXPECT_EQ(road.boxText(QStringLiteral("edxye"), recharge), QStringLiteral("600"));
        ASSERT_TRUE(road.tap(QStringLiteral("b1"), recharge));
        ASSERT_TRUE(
            road.answerMessage(QStringLiteral("确定要充值<100元>吗?"), QStringLiteral("确定")));
        ASSERT_TRUE(road.answerMessage(QStringLiteral("充值完成！"), QStringLiteral("确定")));
        EXPECT_EQ(Money::fromText(cloudValue(cloud(), "surplusMoney")), 600_yuan);
        EXPECT_EQ(road.windowPlace(recharge), rechargeOpened);
        ASSERT_TRUE(road.tap(QStringLiteral("b3"), recharge));

        const QString giveBack = QStringLiteral("qtfhfom");
        const QRect giveBackOpened = openOnCardC0001(road, QStringLiteral("bjffh"), giveBack);
        ASSERT_FALSE(giveBackOpened.isEmpty());
        EXPECT_EQ(road.boxText(QStringLiteral("edyjf"), giveBack), QStringLiteral("120"));
        ASSERT_TRUE(road.touchKeys(QStringLiteral("edkcjf"), QStringLiteral("20"), giveBack));
        EXPECT_EQ(road.boxText(QStringLiteral("edxjf"), giveBack), QStringLiteral("100"));
        ASSERT_TRUE(road.tap(QStringLiteral("b1"), giveBack));
        ASSERT_TRUE(
            road.answerMessage(QStringLiteral("确定要扣除积分<20>分吗?"), QStringLiteral("确定")));
        ASSERT_TRUE(road.answerMessage(QStringLiteral("积分返还成功！"), QStringLiteral("确定")));
        ASSERT_TRUE(road.answerMessage(QStringLiteral("返还完成！"), QStringLiteral("确定")));
        EXPECT_EQ(cloudValue(cloud(), "surplusCredists").toDouble(), 100);
        EXPECT_EQ(Money::fromText(cloudValue(cloud(), "surplusMoney")), 600_yuan);
        EXPECT_EQ(road.windowPlace(giveBack), giveBackOpened);
        ASSERT_TRUE(road.tap(QStringLiteral("b3"), giveBack));
        ASSERT_TRUE(road.waitForWindow(members));

        EXPECT_EQ(memberLog(road),
                  "C0001 充值 100 500→600 0\n"
                  "C0001 返还 0 600→600 -20");
    });
}

INSTANTIATE_ROADS(MemberRoad);

} // namespace
