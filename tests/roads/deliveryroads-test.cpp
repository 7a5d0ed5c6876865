#include "road.h"

#include <frontdesk/checkout/checkoutsettlement.h>
#include <frontdesk/checkout/customers.h>
#include <frontdesk/checkout/debts.h>
#include <frontdesk/fastfood/deliveries.h>

#include <platform/db/database.h>
#include <platform/money/money.h>

#include <QAbstractItemView>
#include <QLineEdit>

namespace {

using namespace MoneyLiterals;

const QString fastFood = QStringLiteral("frmTakeAway");
const QString deliveries = QStringLiteral("wmscfom");
const QString deliveryInfo = QStringLiteral("scxxfom");
const QString picker = QStringLiteral("khxzfom");
const QString debts = QStringLiteral("xsjzfom");

/** Picks 陈先生 in the customer picker by finger, with its question answered. */
bool pickChen(Road &road)
{
    return road.waitForWindow(picker)
        && road.tapItem(QStringLiteral("DBGridEh1"), QStringLiteral("陈先生"), picker)
        && road.tap(QStringLiteral("bxz"), picker)
        && road.answerMessage(CustomerText::confirmChoice, QStringLiteral("确定"));
}

/** The stored amount of the first row the statement finds. */
Money storedMoney(Road &road, const QString &sql, const QVariantList &values)
{
    return road.onScreen([&] { return Money::fromVariant(Database::main().scalar(sql, values)); });
}

class DeliveryRoad : public RoadTest
{
};

// A fast-food bill sent out to a customer picked from the list: the delivery form keeps its
// place while the picker comes and goes, shows what the customer has on file, and the bill goes
// out under that customer's name, telephones and address.
TEST_P(DeliveryRoad, a_bill_goes_out_to_a_customer_picked_by_finger)
{
    walk([](Road &road) {
        ASSERT_TRUE(LogInAsCashier(road));
        ASSERT_TRUE(OrderOnFastFood(road));
        ASSERT_TRUE(road.tap(QStringLiteral("bwmsc"), fastFood));
        ASSERT_TRUE(road.waitForWindow(deliveries));
        const QRect listOpened = road.windowPlace(deliveries);
        ASSERT_TRUE(road.tap(QStringLiteral("bgz"), deliveries));
        ASSERT_TRUE(road.waitForWindow(deliveryInfo));
        const QRect opened = road.windowPlace(deliveryInfo);

        ASSERT_TRUE(road.tap(QStringLiteral("bxzkh"), deliveryInfo));
        ASSERT_TRUE(pickChen(road));
        ASSERT_TRUE(road.waitForWindow(deliveryInfo));
        EXPECT_EQ(road.windowPlace(deliveryInfo), opened);
        const struct
        {
            const char *box;
            const char *shows;
        } filled[] = {
            {"edkh", "陈先生"},
            {"eddh", "83001234"},
            {"edsj", "13800001111"},
            {"eddz", "中山路8号"},
        };
        for (const auto &f : filled)
            EXPECT_EQ(road.boxText(QLatin1String(f.box), deliveryInfo), QString::fromUtf8(f.shows))
                << f.box;

        ASSERT_TRUE(road.tap(QStringLiteral("bqd"), deliveryInfo));
        ASSERT_TRUE(
            road.answerMessage(DeliveryText::confirmInfoNoDeliverer, QStringLiteral("确定")));
        ASSERT_TRUE(road.tap(QStringLiteral("bjz"), QStringLiteral("scqrfom")));
        ASSERT_TRUE(road.answerMessage(DeliveryText::confirmSend, QStringLiteral("确定")));
        ASSERT_TRUE(road.waitForWindow(deliveries));
        EXPECT_EQ(road.windowPlace(deliveries), listOpened);
        // The bill out waits in the list for its money, under the customer's name.
        EXPECT_TRUE(road.waitUntil(
            [] {
                auto *list = qobject_cast<QAbstractItemView *>(
                    Road::shown(QStringLiteral("DBGridEh1"), deliveries));
                return list && list->model()->rowCount() == 1
                    && list->model()->index(0, 5).data().toString() == QStringLiteral("陈先生");
            },
            QStringLiteral("the bill out listed under 陈先生")));

        EXPECT_EQ(StoredRows(road,
                             QStringLiteral("select Customer, Tel, phone, Address, Money "
                                            "from sc")),
                  QStringList {QStringLiteral("陈先生|83001234|13800001111|中山路8号|38")});
    });
}

const QString debtSql = QStringLiteral("select PaymentMoney from fkd where PaymentMethod=? and "
                                       "Customer=?");

/**
 * A fast-food bill signed to 陈先生, then, back on the dine-in side, the debt list found and its
 * part payment opened in cash: the amount box holds the whole debt selected.
 */
void signAndOpenPartPayment(Road &road)
{
    ASSERT_TRUE(LogInAsCashier(road));
    ASSERT_TRUE(OrderOnFastFood(road));
    ASSERT_TRUE(road.tap(QStringLiteral("bjz"), fastFood));
    const QString checkout = QStringLiteral("kcjzfom");
    ASSERT_TRUE(road.waitForWindow(checkout));
    ASSERT_TRUE(road.tapTab(QStringLiteral("签单挂账"), checkout));
    ASSERT_TRUE(road.tap(QStringLiteral("bqdkh"), checkout));
    ASSERT_TRUE(pickChen(road));
    ASSERT_TRUE(road.waitForWindow(checkout));
    EXPECT_EQ(road.boxText(QStringLiteral("edqdkh"), checkout), QStringLiteral("陈先生"));
    ASSERT_TRUE(road.tap(QStringLiteral("bqdqr"), checkout));
    ASSERT_TRUE(road.answerMessage(SettlementText::confirm, QStringLiteral("确定")));
    ASSERT_TRUE(road.waitForWindow(fastFood));
    ASSERT_EQ(storedMoney(road, debtSql, {SettlementText::debtMethod, QStringLiteral("陈先生")}),
              38_yuan);

    ASSERT_TRUE(road.tap(QStringLiteral("suiButtonBackOrExit"), fastFood));
    ASSERT_TRUE(road.waitForWindow(QStringLiteral("frmmain")));
    ASSERT_TRUE(road.tap(QStringLiteral("suiImageButton4"), QStringLiteral("frmmain")));
    ASSERT_TRUE(road.tap(QStringLiteral("suibtnPayOrGua"), QStringLiteral("frmSet")));
    ASSERT_TRUE(road.tap(QStringLiteral("bjs"), QStringLiteral("frmMoneyPay")));
    ASSERT_TRUE(road.waitForWindow(debts));
    ASSERT_TRUE(road.tap(QStringLiteral("bcx"), debts));
    ASSERT_TRUE(road.choose(QStringLiteral("Combfkfs"), QStringLiteral("现金"), debts));
    ASSERT_TRUE(road.tap(QStringLiteral("bbf"), debts));
    ASSERT_TRUE(road.waitUntil(
        [] {
            auto *box = qobject_cast<QLineEdit *>(Road::shown(QStringLiteral("edfkje"), debts));
            return box && box->hasSelectedText() && box->selectedText() == box->text()
                && box->text() == QStringLiteral("38");
        },
        QStringLiteral("the whole debt selected in the amount box")));
    EXPECT_EQ(road.boxText(QStringLiteral("Edkh"), debts), QStringLiteral("陈先生"));
}

// A signed bill's debt paid in part: what is typed replaces the whole debt in the box, and what
// is left is the debt less the part, to the cent.
TEST_P(DeliveryRoad, a_signed_bill_is_paid_in_part_to_the_cent)
{
    walk([](Road &road) {
        signAndOpenPartPayment(road);
        if (::testing::Test::HasFatalFailure())
            return;
        const QRect opened = road.windowPlace(debts);
        ASSERT_TRUE(road.touchKeys(QStringLiteral("edfkje"), QStringLiteral("12.34"), debts));
        ASSERT_TRUE(road.tap(QStringLiteral("bbfjk"), debts));
        ASSERT_TRUE(road.answerMessage(DebtText::confirmPart, QStringLiteral("确定")));
        // A part leaves a debt: the box says so with its mark.
        ASSERT_TRUE(
            road.answerMessage(DebtText::partDone + QStringLiteral("!"), QStringLiteral("确定")));
        ASSERT_TRUE(road.waitUntil(
            [] {
                auto *grid
                    = qobject_cast<QAbstractItemView *>(Road::shown(QStringLiteral("grd"), debts));
                return grid && grid->model()->rowCount() == 1
                    && grid->model()->index(0, 1).data().toString() == QStringLiteral("25.66");
            },
            QStringLiteral("the debt list to show 25.66 left")));
        EXPECT_EQ(road.windowPlace(debts), opened);

        EXPECT_EQ(
            storedMoney(road, debtSql, {SettlementText::debtMethod, QStringLiteral("陈先生")}),
            25.66_yuan);
        EXPECT_EQ(storedMoney(road, debtSql, {QStringLiteral("现金"), QStringLiteral("陈先生")}),
                  12.34_yuan);
    });
}

// The debt the cashier reads while typing the part stays in sight beside the keyboard at both
// sizes: at 1280 x 800 the keyboard once opened right of the amount box, over the debt.
TEST_P(DeliveryRoad, the_debt_stays_in_sight_while_the_part_is_typed)
{
    walk([](Road &road) {
        signAndOpenPartPayment(road);
        if (::testing::Test::HasFatalFailure())
            return;
        const QRect debtShown = road.placeOf(QStringLiteral("Edqkje"), debts);
        for (const QPoint &p : {debtShown.center(), debtShown.topLeft(), debtShown.bottomRight()})
            EXPECT_EQ(road.windowAt(p).toStdString(), debts.toStdString());
    });
}

INSTANTIATE_ROADS(DeliveryRoad);

} // namespace
