// A dine-in bill paid by a member card through the checkout screen, up to the cloud's ledger.
#include "memberpayfixture.h"

#include <frontdesk/checkout/forms/memberpage.h>
#include <frontdesk/checkout/forms/wnCheckOut.h>
#include <frontdesk/foundation/lstvdata.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

namespace {

using CheckoutRoadTest = MemberPayFixture;

// Pays a dine-in bill with a member card on the member page of the checkout form, then settles it
// and follows the payment into the cloud double and the database. The card is found by its number
// and password, each entered with Return, and confirmed; the form must then return to its first
// page with nothing owed. Settlement must succeed, send exactly one consume request, take the
// collected amount from the member's balance of 500, write one czjl row and leave no sale line of
// the bill open.
TEST_P(CheckoutRoadTest, a_card_payment_is_confirmed_on_the_member_page_and_charged_at_settlement)
{
    // Card C1 needs its password, 6688, which is entered below.
    addCard(QStringLiteral("C1"),
            {{PasswordLimit, QStringLiteral("1")}, {Password, QStringLiteral("6688")}});
    db().exec(QStringLiteral("insert into fkfs (PaymentMethod, ReceptionUse) values (?, 'true')"),
              {QStringLiteral("现金")});
    GstrReceptionUse = QStringLiteral("true");
    GrecSystemInfo.int_g_sfzjqt = 1;
    GintJzddy = 1;
    TLstvData desk;
    desk.strSerialNumber = QStringLiteral("0001");
    desk.strOddNumbers = QStringLiteral("00011");
    desk.intFlag = 1;
    TfrmCheckOut form;
    form.FLstvDataCheckOut = &desk;
    form.show();

    // Index 1 of pcjz is the member page held in TabSheet2.
    form.pcjz->setCurrentIndex(1);
    MemberPage &page = *form.TabSheet2;
    // sendEvent delivers the key press at once, so each Return handler has run before the next
    // line.
    const auto enter = [](QWidget *target) {
        QKeyEvent event(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    };
    page.Edsk->setText(QStringLiteral("C1"));
    enter(page.Edsk);
    page.edmm->setText(QStringLiteral("6688"));
    enter(page.edmm);
    page.bskqr->click();
    // Back on the first page means the card payment was accepted; on failure the message texts are
    // printed.
    ASSERT_EQ(form.pcjz->currentIndex(), 0) << m_boxes->texts().join(' ').toStdString();
    // The card paid the whole bill after its prices and discount: nothing is owed.
    EXPECT_EQ(form.rzpnltxtzl->text(), QStringLiteral("找零"));
    // The amount to collect, read back from the form, is the amount the card must cover and be
    // charged.
    const Money toCollect = Money::fromText(form.edtPaidIn->text()).value();
    // The amount-to-pay box equals the amount to collect.
    EXPECT_EQ(Money::fromText(form.edtyfje->text()).value(), toCollect);

    form.btnCheckout->click();

    EXPECT_TRUE(form.FboolCheckOutOk) << m_boxes->texts().join(' ').toStdString();
    EXPECT_EQ(m_cloud->requests(QStringLiteral("vipConsume")).size(), 1);
    // The balance falls by exactly the collected amount, from the 500 the member holds.
    EXPECT_EQ(Money::fromText(m_cloud->member(QStringLiteral("MC1")).value(Balance)).value(),
              Money::yuan(500) - toCollect);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from czjl where OddNumbers='00011'")).toInt(),
              1);
    // No sale line of bill 00011 is left with Checkout=0.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from xsmx where OddNumbers='00011' and "
                                    "Checkout=0"))
                  .toInt(),
              0);
}

INSTANTIATE_TEST_SUITE_P(Engines, CheckoutRoadTest, ::testing::ValuesIn(testEngines()), engineName);

} // namespace
