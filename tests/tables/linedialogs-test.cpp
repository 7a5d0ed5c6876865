// The bill screen's line work as a cashier touches it: each control to its dialog or refusal,
// and the dialogs themselves, offscreen with scripted message boxes.
#include "../checkout/takeawayscreendouble.h"
#include "../support/fingertyping.h"
#include "../support/scriptedmessageboxes.h"
#include "../support/tillscreens.h"
#include "billlinestest.h"

#include <frontdesk/foundation/ui/numberkeypad.h>
#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/tables/billremark.h>
#include <frontdesk/tables/forms/dpzkyhfrm.h>
#include <frontdesk/tables/forms/dpztfrm.h>
#include <frontdesk/tables/forms/kcgbslfrm.h>
#include <frontdesk/tables/forms/tcfrm.h>
#include <frontdesk/tables/forms/tcghfrm.h>
#include <frontdesk/tables/forms/tilegrid.h>
#include <frontdesk/tables/forms/tjkwfrm.h>
#include <frontdesk/tables/forms/untDishesNumChange.h>
#include <frontdesk/tables/forms/wnAccountDetails.h>
#include <frontdesk/tables/forms/zdbzfrm.h>
#include <frontdesk/tables/lineflavours.h>
#include <frontdesk/tables/linemove.h>
#include <frontdesk/tables/linepricing.h>
#include <frontdesk/tables/linereturns.h>
#include <frontdesk/tables/lineservices.h>
#include <frontdesk/tables/lineticks.h>
#include <frontdesk/tables/salelines.h>

#include <platform/db/query.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>

#include <functional>
#include <memory>

namespace {

/** The fast-food screen with its line query, counting the reloads of its totals. */
class FastFoodScreen : public TakeAwayScreenDouble
{
public:
    // Points the screen's qkcmx at its own lines query. The bill number is the one the fast-food
    // tests insert their lines under.
    FastFoodScreen()
    {
        qkcmx = &lines;
        txtkcdh->setText(QStringLiteral("000000117"));
    }
    // Counts refreshes instead of drawing totals, so a test can check how many reloads one action
    // causes.
    void RefreshMoneyAndpaidInNewTakeAway() override { ++totalsShown; }
    // Reopens the query on the bill's unpaid lines (Checkout=0) in zj order, then makes line zj
    // current. Closing first makes the query pick up lines inserted since it last opened.
    void standOn(qint64 zj)
    {
        lines.setSql(QStringLiteral("select * from xsmx where OddNumbers=? and Checkout=0 "
                                    "order by zj"),
                     {txtkcdh->text()});
        lines.close();
        lines.open();
        lines.locate(QStringLiteral("zj"), zj);
    }

    Query lines;
    int totalsShown = 0;
};

// Fixture for the bill screen's line controls. It builds an occupied desk "A1" on the fixture's
// bill with four guests, grants the price, discount and gift rights, and seeds three flavours and
// two return reasons.
class LineDialogsTest : public BillLinesTest
{
protected:
    void SetUp() override
    {
        BillLinesTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ensureTestApplication();
        m_desk.strSerialNumber = desk;
        m_desk.strDeskName = QStringLiteral("A1");
        m_desk.strOddNumbers = bill;
        m_desk.strStatus = QStringLiteral("占用");
        m_desk.intFlag = 1;
        m_desk.intGuestNumber = 4;
        // With every right on, each case can switch off only the one right it tests.
        GintSkyChangePrice = GintSkyDiscount = GintSkyDiscountYH = GintSkyGive = 1;
        GintGzzOrderMode = 0;
        // The third flavour name holds a doubled quote and a "%", so names with quote and wildcard
        // characters pass through the tiles.
        db().exec(QStringLiteral("insert into kw (SerialNumber, Names, AddPrice) values "
                                 "('01', '不要辣', 0), ('02', '加辣', 2), ('03', '多''醋%', 3)"));
        // The two return reasons appear in the reason combo in this order; the delete test picks
        // index 1, "太咸".
        db().exec(QStringLiteral("insert into tcly (SerialNumber, RetreatReason) values "
                                 "('01', '上错菜'), ('02', '太咸')"));
        m_boxes = std::make_unique<ScriptedMessageBoxes>();
    }

    void TearDown() override
    {
        // The form and the boxes go first. The line-adjustment handler is cleared so a handler
        // that captures one test's locals is not called in a later test.
        m_form.reset();
        m_boxes.reset();
        accountDetailsLineAdjustment() = nullptr;
        // The global dialogs point at this test's screens; the next test makes its own.
        delete tcfom;
        tcfom = nullptr;
        delete tjkwfom;
        tjkwfom = nullptr;
        delete zdbzfom;
        zdbzfom = nullptr;
        delete dpzkyhfom;
        dpzkyhfom = nullptr;
        delete dpztfom;
        dpztfom = nullptr;
        delete tcghfom;
        tcghfom = nullptr;
        delete kcgbslfom;
        kcgbslfom = nullptr;
        BillLinesTest::TearDown();
    }

    /** The screen open on the bill, past its first two seconds, the line current. */
    TfrmAccountDetails &open(qint64 current = 0)
    {
        // A fresh screen for each call, on the fixture's desk record.
        m_form = std::make_unique<TfrmAccountDetails>();
        m_form->FLstvDataAccDetFrm = &m_desk;
        m_form->show();
        // Zeroing the show time stops the two-second guard from swallowing the test's touches, as
        // the test of that guard shows.
        m_form->FintShowTime = 0;
        if (current) {
            EXPECT_TRUE(m_form->selectLine(current));
        }
        // Boxes raised while opening are dropped, so each check sees only the boxes caused by the
        // action.
        m_boxes->clear();
        return *m_form;
    }

public:
    // Finds the grid row whose column-0 UserRole value is zj. It selects that row and emits
    // clicked at the given column, as a touch on that cell would. It records a failure if no row
    // carries that line.
    void touchCell(qint64 zj, int column)
    {
        const QAbstractItemModel *model = m_form->dbgrdhDishes->model();
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->index(r, 0).data(Qt::UserRole).toLongLong() == zj) {
                m_form->dbgrdhDishes->selectRow(r);
                emit m_form->dbgrdhDishes->clicked(model->index(r, column));
                return;
            }
        ADD_FAILURE() << "no row for line " << zj;
    }

protected:
    static QPushButton *key(QWidget *keypad, const QString &caption)
    {
        // static_cast with no check: the widget passed in must be a NumberKeypad.
        return static_cast<NumberKeypad *>(keypad)->key(caption);
    }

    TLstvData m_desk;
    std::unique_ptr<ScriptedMessageBoxes> m_boxes;
    std::unique_ptr<TfrmAccountDetails> m_form;
};

// Grid column indices that touchCell uses for the tick, quantity and flavour cells.
enum Column { Tick = 0, Quantity = 3, Flavour = 6 };

// Table-driven test. Each case arranges one line, opens the screen on it and acts on one control.
// It then checks the message texts and the name of the modal dialog shown, if any. Every dialog is
// rejected at once.
TEST_P(LineDialogsTest, each_control_opens_its_dialog_or_shows_its_refusal)
{
    struct Case
    {
        const char *name;
        std::function<qint64()> arrange; // the current line
        std::function<void(LineDialogsTest &, TfrmAccountDetails &, qint64)> act;
        QStringList texts;
        QString dialog; // the modal dialog shown, by its name
    };
    // Turns a pointer to a button member into an action that clicks that button on the open form;
    // trigger does the same for menu actions, and cell touches a grid cell.
    const auto click = [](QPushButton *TfrmAccountDetails::*button) {
        return [button](LineDialogsTest &, TfrmAccountDetails &f, qint64) { (f.*button)->click(); };
    };
    const auto trigger = [](QAction *TfrmAccountDetails::*action) {
        return
            [action](LineDialogsTest &, TfrmAccountDetails &f, qint64) { (f.*action)->trigger(); };
    };
    const auto cell = [](int column) {
        return [column](LineDialogsTest &t, TfrmAccountDetails &, qint64 zj) {
            t.touchCell(zj, column);
        };
    };
    // The fourth argument separates a sent line from an unsent one. tickedSent also stores
    // IsSelected=1, so the line starts out ticked.
    const auto unsent = [this] { return line("D01", 28_yuan, 2, false).insert(db()); };
    const auto sent = [this] { return line("D01", 28_yuan, 2, true).insert(db()); };
    const auto tickedSent
        = [this] { return line("D01", 28_yuan, 2, true).set("IsSelected", 1).insert(db()); };
    const Case cases[] = {
        {"delete, nothing ticked",
         unsent,
         click(&TfrmAccountDetails::suibtnClear),
         {LineReturnText::nothingTicked},
         {}},
        {"delete, sent, no right",
         [&] {
             // The right is switched off inside arrange, after the loop has reset it, so it holds
             // only for this case.
             GintSkyRetreat = 0;
             return tickedSent();
         },
         click(&TfrmAccountDetails::suibtnClear),
         {LineReturnText::noRight},
         {}},
        {"delete, sent", tickedSent, click(&TfrmAccountDetails::suibtnClear), {}, "tcfom"},
        {"return, unsent",
         unsent,
         click(&TfrmAccountDetails::btnRetreatFood),
         {LineReturnText::confirm},
         {}},
        {"return, sent",
         sent,
         click(&TfrmAccountDetails::suiButton25),
         {LineReturnText::sentQuestion},
         "tcfom"},
        {"return, returned",
         [this] { return line("D01", 28_yuan, 2, true).set("bf1", 2).insert(db()); },
         click(&TfrmAccountDetails::btnRetreatFood),
         {LineReturnText::alreadyReturned},
         {}},
        {"new price, no right",
         [&] {
             // Switched off in the same way; the loop turns it back on for the next case.
             GintSkyChangePrice = 0;
             return sent();
         },
         trigger(&TfrmAccountDetails::N1),
         {LinePricingText::noPriceRight},
         {}},
        {"discount, no discounts",
         [this] {
             // A line stored with IsDiscount "否" is refused a discount before any dialog opens.
             return line("D01", 28_yuan, 2, true)
                 .set("IsDiscount", QStringLiteral("否"))
                 .insert(db());
         },
         trigger(&TfrmAccountDetails::N3),
         {LinePricingText::noDiscountAllowed},
         {}},
        {"new price", sent, trigger(&TfrmAccountDetails::N1), {}, "dpzkyhfom"},
        {"amount off", sent, trigger(&TfrmAccountDetails::N5), {}, "dpzkyhfom"},
        {"gift of a gift",
         [this] {
             // A line already flagged "赠送" gets the cancel-gift question instead of a second gift.
             return line("D01", 28_yuan, 2, true).set("Flag", QStringLiteral("赠送")).insert(db());
         },
         trigger(&TfrmAccountDetails::N7),
         {LinePricingText::cancelGift},
         {}},
        {"list price",
         sent,
         trigger(&TfrmAccountDetails::N28),
         {LineAdjustText::confirmListPrice},
         {}},
        {"per-line discount, none ticked",
         sent,
         click(&TfrmAccountDetails::suiButton26),
         {LinePricingText::pickOne},
         {}},
        {"flavours, sent",
         sent,
         click(&TfrmAccountDetails::suiButton52),
         {LineFlavourText::sentLine},
         {}},
        {"flavours", unsent, click(&TfrmAccountDetails::suiButton52), {}, "tjkwfom"},
        {"flavour column", unsent, cell(Flavour), {}, "tjkwfom"},
        {"remark, sent",
         sent,
         click(&TfrmAccountDetails::suiButton27),
         {BillRemarkText::sentLines},
         {}},
        {"remark", unsent, click(&TfrmAccountDetails::bzdbz), {}, "zdbzfom"},
        {"move, unsent in the bill",
         unsent,
         trigger(&TfrmAccountDetails::N40),
         {LineMoveText::unsentFirst},
         {}},
        // Cancelled: no line moved, so no word of one.
        {"move", sent, trigger(&TfrmAccountDetails::N40), {}, "dpztfom"},
        {"quantity column", unsent, cell(Quantity), {}, "frmDishesNumChange"},
        {"quantity column, a return line",
         [this] { return line("D01", 28_yuan, 1, true).returned(28_yuan, 1).insert(db()); },
         cell(Quantity),
         {LineServiceText::quantityReturned},
         {}},
        {"tick a set content",
         [this] { return setContent(bill, "D01", "G1", 1, false); },
         cell(Tick),
         {LineTickText::setContent},
         {}},
        {"set swap",
         [this] {
             // The set header comes first and the content line is current, so the swap opens from
             // a content row.
             setHeader(bill, 60_yuan, 1, false);
             return setContent(bill, "D01", "G1", 1, false);
         },
         click(&TfrmAccountDetails::tcgh),
         {},
         "tcghfom"},
    };
    // Clearing xsmx leaves only the arranged line, so earlier cases cannot affect later ones.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        db().exec(QStringLiteral("delete from xsmx"));
        GintSkyRetreat = GintSkyChangePrice = 1;
        const qint64 zj = c.arrange();
        QStringList dialogs;
        // Records the name of every modal dialog and rejects it, so no dialog changes data.
        ScopedShowModalHook hook([&dialogs](QDialog *d) {
            dialogs << d->objectName();
            return int(QDialog::Rejected);
        });
        TfrmAccountDetails &form = open(zj);
        // A question before a dialog is answered "确定", any other "取消".
        m_boxes->setDefaultAnswer(c.dialog.isEmpty() ? 0 : 1);
        c.act(*this, form, zj);
        EXPECT_EQ(m_boxes->texts(), c.texts);
        EXPECT_EQ(dialogs, c.dialog.isEmpty() ? QStringList() : QStringList {c.dialog});
        // Restored after each case, so a leftover answer cannot reach the next case's setup.
        m_boxes->setDefaultAnswer(1);
        // Destroying the form here lets the next open() build a new screen on the new line.
        m_form.reset();
    }
}

// Deletes two ticked lines, one unsent and one sent, through the reason dialog. A cancel changes
// nothing. A confirm deletes the unsent line and writes a return of the sent one: Number -2 with
// the chosen reason. It also clears the ticks and brings the bill to 0.
TEST_P(LineDialogsTest, delete_asks_a_reason_and_cancel_leaves_every_line)
{
    GintSkyRetreat = 1;
    const qint64 unsent = line("D02", 12_yuan, 1, false).insert(db());
    const qint64 sent = line("D01", 28_yuan, 2, true).insert(db());
    TfrmAccountDetails &form = open();
    touchCell(unsent, Tick);
    touchCell(sent, Tick);
    EXPECT_TRUE(m_boxes->texts().isEmpty());
    EXPECT_EQ(count(QStringLiteral("IsSelected=1")), 2);

    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm);
        QStringList reasons;
        ScopedShowModalHook hook([&](QDialog *d) {
            auto *dialog = qobject_cast<Ttcfom *>(d);
            // The dialog must be the return dialog, opened in its delete mode for this screen.
            EXPECT_TRUE(dialog && dialog->fboolIsDeleteForAccountDetails);
            if (!dialog)
                return 0;
            dialog->show();
            for (int i = 0; i < dialog->Combtcly->count(); ++i)
                reasons << dialog->Combtcly->itemText(i);
            dialog->Combtcly->setCurrentIndex(1);
            (confirm ? dialog->bqd : dialog->bqx)->click();
            return dialog->result();
        });
        form.suibtnClear->click();
        EXPECT_EQ(reasons, (QStringList {QStringLiteral("上错菜"), QStringLiteral("太咸")}));
        if (!confirm) {
            // After a cancel, the unsent line is still there and no return line has been written.
            EXPECT_EQ(count(QStringLiteral("zj=?"), {unsent}), 1);
            EXPECT_EQ(count(QStringLiteral("Flag='退菜'")), 0);
        }
    }
    EXPECT_EQ(count(QStringLiteral("zj=?"), {unsent}), 0);
    EXPECT_EQ(count(QStringLiteral("Flag='退菜' and RetreatReason='太咸' and Number=-2")), 1);
    EXPECT_EQ(count(QStringLiteral("IsSelected=1")), 0);
    EXPECT_EQ(form.lblMoney->text(), MoneyText(0_yuan));
    // The delete-mode flag is cleared again after use.
    EXPECT_FALSE(tcfom->fboolIsDeleteForAccountDetails);
}

// bf1 holds the quantity returned so far. Of 2 ordered with 0.5 already returned, the dialog
// offers 1.5, and after the return bf1 is 0.5 + 1.5 = 2.
TEST_P(LineDialogsTest, minus_on_a_sent_line_leads_to_the_return_dialog_with_the_right_of_now)
{
    const qint64 zj = line("D01", 28_yuan, 2, true).set("bf1", 0.5).insert(db());
    // The window's copy of the right says no; the cashier logged in now may return.
    GrecSystemInfo.intRetreat = 0;
    GintSkyRetreat = 1;
    TfrmAccountDetails &form = open(zj);
    QStringList shown;
    ScopedShowModalHook hook([&](QDialog *d) {
        shown << d->objectName();
        // On a sent line, minus in the step dialog first asks whether to return. A yes leads on to
        // the return dialog, which the branch below confirms.
        if (auto *step = qobject_cast<TfrmDishesNumChange *>(d)) {
            step->show();
            step->sljian->click();
            return step->result();
        }
        auto *dialog = qobject_cast<Ttcfom *>(d);
        if (!dialog)
            return 0;
        dialog->show();
        EXPECT_EQ(dialog->edsl->text(), QStringLiteral("1.5"));
        EXPECT_EQ(dialog->txtcm->text(), QStringLiteral("D01"));
        dialog->bqd->click();
        return dialog->result();
    });
    touchCell(zj, Quantity);
    EXPECT_EQ(shown, (QStringList {QStringLiteral("frmDishesNumChange"), QStringLiteral("tcfom")}));
    EXPECT_EQ(m_boxes->texts(),
              (QStringList {LineServiceText::sentAskReturn, LineReturnText::confirm}));
    // The return is written as a separate sent line (IsOrder=1) for -1.5.
    EXPECT_EQ(count(QStringLiteral("Flag='退菜' and Number=-1.5 and IsOrder=1")), 1);
    EXPECT_EQ(value(zj, QStringLiteral("bf1")).toDouble(), 2);

    // Without the right now, whatever the window's copy says.
    GrecSystemInfo.intRetreat = 1;
    GintSkyRetreat = 0;
    const qint64 other = line("D02", 12_yuan, 1, true).insert(db());
    // Refreshed so the new line is in the grid before it is selected.
    form.refreshQryXsmx();
    form.selectLine(other);
    m_boxes->clear();
    shown.clear();
    // Minus on the screen itself is refused by the current right alone, without opening any
    // dialog.
    form.sljian->click();
    EXPECT_EQ(m_boxes->texts(), QStringList {LineServiceText::noReturnRight});
    EXPECT_TRUE(shown.isEmpty());
}

// Two plus presses and one minus take the set from 2 to 3. Its content scales from 4 to 6, two per
// set, and the bill becomes 3 × 60 = 180. The dialog stays open after each press, and suiButton1
// closes it.
TEST_P(LineDialogsTest, the_step_dialog_scales_a_set_and_stays_for_more_presses)
{
    const qint64 header = setHeader(bill, 60_yuan, 2, false);
    const qint64 content = setContent(bill, "D02", "G2", 4, false);
    TfrmAccountDetails &form = open(header);
    ScopedShowModalHook hook([&](QDialog *d) {
        auto *step = qobject_cast<TfrmDishesNumChange *>(d);
        if (!step)
            return 0;
        step->show();
        EXPECT_TRUE(step->windowTitle().endsWith(QStringLiteral(" - 数量修改")));
        step->sljia->click();
        step->sljia->click();
        step->sljian->click();
        EXPECT_TRUE(step->isVisible());
        step->suiButton1->click();
        return step->result();
    });
    touchCell(header, Quantity);
    EXPECT_TRUE(m_boxes->texts().isEmpty()) << m_boxes->texts().join('|').toStdString();
    EXPECT_EQ(number(header), 3);
    EXPECT_EQ(number(content), 6);
    EXPECT_EQ(form.lblMoney->text(), MoneyText(180_yuan));
}

// Runs once per order mode. Choosing "加辣" on a line of 2 × 10 stores a surcharge of 2 per unit in
// bf2 and a Money of 2 × (10 + 2) = 24. Clearing the flavours brings Money back to 20.
TEST_P(LineDialogsTest, flavour_tiles_pick_by_order_mode_and_confirm_writes_the_money)
{
    const qint64 zj = line("D01", 10_yuan, 2, false).insert(db());
    TfrmAccountDetails &form = open(zj);
    for (const int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        GintGzzOrderMode = mode;
        ScopedShowModalHook hook([&](QDialog *d) {
            auto *dialog = qobject_cast<Ttjkwfom *>(d);
            if (!dialog)
                return 0;
            dialog->show();
            EXPECT_EQ(dialog->grdkw->count(), 3);
            dialog->grdkw->button(1)->click(); // 加辣, 2 a unit
            // In mode 1 a single touch does not pick the tile; the double touch does.
            if (mode == 1) {
                EXPECT_EQ(dialog->labkw->text(), QString());
                dialog->grdkw->doubleTouch(1);
            }
            dialog->grdkw->button(1)->click(); // once only, however often touched
            dialog->grdkw->doubleTouch(1);
            // Typed text is appended with its quote, "%" and spaces kept as typed.
            dialog->edlskw->setText(QStringLiteral("  少'盐% "));
            dialog->blskw->click();
            EXPECT_EQ(dialog->labkw->text(), QStringLiteral("加辣 少'盐% "));
            dialog->suiButton13->click();
            return dialog->result();
        });
        form.suiButton52->click();
        EXPECT_TRUE(m_boxes->texts().isEmpty());
        EXPECT_EQ(value(zj, QStringLiteral("Flavor")).toString(), QStringLiteral("加辣 少'盐% "));
        EXPECT_EQ(money(zj, QStringLiteral("bf2")), 2_yuan);
        EXPECT_EQ(money(zj, QStringLiteral("Money")), 24_yuan);
        // "清除" and "确定": the surcharge goes again.
        ScopedShowModalHook clear([](QDialog *d) {
            auto *dialog = qobject_cast<Ttjkwfom *>(d);
            if (!dialog)
                return 0;
            dialog->show();
            dialog->suiButton20->click();
            dialog->suiButton13->click();
            return dialog->result();
        });
        form.suiButton52->click();
        EXPECT_EQ(money(zj, QStringLiteral("Money")), 20_yuan);
        EXPECT_EQ(value(zj, QStringLiteral("Flavor")).toString(), QString());
    }
}

TEST_P(LineDialogsTest, the_single_line_dialog_types_on_its_keypad_and_refuses_bad_entries)
{
    const qint64 zj = line("D01", 28_yuan, 2, true).insert(db());
    TfrmAccountDetails &form = open(zj);
    ScopedShowModalHook hook([&](QDialog *d) {
        auto *dialog = qobject_cast<Tdpzkyhfom *>(d);
        if (!dialog)
            return 0;
        dialog->show();
        EXPECT_EQ(dialog->tb->text(), QStringLiteral("单品变价"));
        // The dialog opens as "单品变价" with labbf hidden.
        EXPECT_FALSE(dialog->labbf->isVisible());
        // "1..2" is refused with the zero-price box, and the dialog stays open.
        dialog->ed->setText(QStringLiteral("1..2"));
        dialog->bqd->click();
        EXPECT_TRUE(dialog->isVisible());
        dialog->ed->clear();
        dialog->ed->setFocus();
        for (const char *k : {"2", "·", "5"})
            key(dialog->panlsz, QString::fromUtf8(k))->click();
        EXPECT_EQ(dialog->ed->text(), QStringLiteral("2.5"));
        // The keypad's enter key confirms 2.5, so PaidIn becomes 2.5 × 2 = 5.
        key(dialog->panlsz, QStringLiteral("←┘"))->click();
        return dialog->result();
    });
    form.N1->trigger();
    EXPECT_EQ(m_boxes->texts(),
              (QStringList {LinePricingText::priceZero, LinePricingText::confirmPrice}));
    EXPECT_EQ(money(zj, QStringLiteral("Price")), 2.5_yuan);
    EXPECT_EQ(money(zj, QStringLiteral("PaidIn")), 5_yuan);
}

TEST_P(LineDialogsTest, the_per_line_discount_opens_for_the_one_ticked_line_and_clears_ticks)
{
    const qint64 zj = line("D01", 28_yuan, 2, true).set("IsSelected", 1).insert(db());
    QStringList opened;
    // Replaces the per-line adjustment window with a recorder of its arguments: caption, product
    // number, name, the screen's line query and the line's key.
    accountDetailsLineAdjustment() = [&](const QString &caption, const QString &number,
                                         const QString &name, Query *lines, qint64 key) {
        opened << caption << number << name << QString::number(key);
        EXPECT_TRUE(lines != nullptr);
    };
    TfrmAccountDetails &form = open();
    form.suiButton26->click();
    EXPECT_EQ(opened,
              (QStringList {QStringLiteral("单品折扣优惠"), QStringLiteral("D01"),
                            QStringLiteral("D01"), QString::number(zj)}));
    // The one tick is cleared once the adjustment has been opened.
    EXPECT_EQ(count(QStringLiteral("IsSelected=1")), 0);

    // A gift offers its cancelling instead.
    db().exec(QStringLiteral("update xsmx set IsSelected=1, Flag='赠送', ProductName='D01(赠)', "
                             "DiscountYHMoney=56, PaidIn=0"));
    opened.clear();
    form.suiButton26->click();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(m_boxes->texts(), QStringList {LinePricingText::cancelGift});
    EXPECT_EQ(value(zj, QStringLiteral("ProductName")).toString(), QStringLiteral("D01"));
    EXPECT_EQ(money(zj, QStringLiteral("PaidIn")), 56_yuan);
}

TEST_P(LineDialogsTest, a_move_typed_with_enter_confirms_and_reports_only_when_done)
{
    // Desk 0004 is occupied with bill 00041, the target of the move.
    db().exec(QStringLiteral(
        "insert into zzgl (SerialNumber, DeskName, Flag, Status, OddNumbers, GuestNumber, "
        "WaterNo, Conflict) values ('0004', 'A4', 1, '占用', '00041', 2, 1, 0)"));
    const qint64 zj = line("D01", 28_yuan, 2, true).insert(db());
    TfrmAccountDetails &form = open(zj);
    ScopedShowModalHook hook([&](QDialog *d) {
        auto *dialog = qobject_cast<Tdpztfom *>(d);
        if (!dialog)
            return 0;
        dialog->show();
        // The dialog opens showing the source desk "0001|A1" and the line's key.
        EXPECT_EQ(dialog->txtzz->text(), QStringLiteral("0001|A1"));
        EXPECT_EQ(dialog->labzj->text(), QString::number(zj));
        dialog->Edxth->setFocus();
        dialog->findChild<QPushButton *>(QStringLiteral("suiButton9"))->click();
        // Keypad 9 then suiButton16: there is no desk 9, so the dialog shows noSuchDesk and stays
        // open.
        dialog->findChild<QPushButton *>(QStringLiteral("suiButton16"))->click(); // no desk 9
        EXPECT_TRUE(dialog->isVisible());
        // Enter on "4" pads it to "0004" and fills in the target desk, then confirms and reports
        // the move done.
        dialog->Edxth->setText(QStringLiteral("4"));
        emit dialog->Edxth->returnPressed();
        EXPECT_EQ(dialog->Edxth->text(), QStringLiteral("0004"));
        EXPECT_EQ(dialog->txtxzz->text(), QStringLiteral("0004|A4"));
        return dialog->result();
    });
    form.N40->trigger();
    EXPECT_EQ(m_boxes->texts(),
              (QStringList {LineMoveText::noSuchDesk, LineMoveText::confirm, LineMoveText::done}));
    EXPECT_EQ(value(zj, QStringLiteral("OddNumbers")).toString(), QStringLiteral("00041"));
    // The moved line now belongs to bill 00041, so this bill's grid is empty.
    EXPECT_EQ(form.dbgrdhDishes->model()->rowCount(), 0);
}

TEST_P(LineDialogsTest, the_title_ticks_every_line_and_then_clears_them)
{
    line("D01", 28_yuan, 2, true).insert(db());
    line("D02", 12_yuan, 1, false).insert(db());
    db().exec(QStringLiteral("update xsmx set IsSelected=0"));
    TfrmAccountDetails &form = open();
    QHeaderView *title = form.dbgrdhDishes->horizontalHeader();
    const auto caption = [&] { return form.dbgrdhDishes->model()->headerData(0, Qt::Horizontal); };
    EXPECT_EQ(caption().toString(), QStringLiteral("全选"));
    // A click on the first header toggles every tick and switches the caption between "全选" and
    // "反选".
    emit title->sectionClicked(0);
    EXPECT_EQ(count(QStringLiteral("IsSelected=1")), 2);
    EXPECT_EQ(caption().toString(), QStringLiteral("反选"));
    emit title->sectionClicked(0);
    EXPECT_EQ(count(QStringLiteral("IsSelected=1")), 0);
    EXPECT_EQ(caption().toString(), QStringLiteral("全选"));
}

TEST_P(LineDialogsTest, grid_touches_in_the_first_two_seconds_are_ignored)
{
    const qint64 zj = line("D01", 28_yuan, 2, false).insert(db());
    TfrmAccountDetails &form = open();
    // A show time of now makes the next touch fall within the first two seconds, so it is ignored.
    form.FintShowTime = QDateTime::currentSecsSinceEpoch();
    touchCell(zj, Tick);
    EXPECT_EQ(count(QStringLiteral("IsSelected=1")), 0);
    form.FintShowTime = 0;
    touchCell(zj, Tick);
    EXPECT_EQ(count(QStringLiteral("IsSelected=1")), 1);
}

TEST_P(LineDialogsTest, the_fast_food_quantity_dialog_writes_the_line_and_shows_the_whole_bill_anew)
{
    GintXtcsAccurate = 3;
    const QString fastBill = QStringLiteral("000000117");
    // A line of 10.5 on the fast-food bill, with three decimal places in force.
    const qint64 zj = line("D01", 10.5_yuan, 1, false).set("OddNumbers", fastBill).insert(db());
    FastFoodScreen screen;
    screen.standOn(zj);
    ScopedShowModalHook hook([&](QDialog *d) {
        auto *dialog = qobject_cast<Tkcgbslfom *>(d);
        if (!dialog)
            return 0;
        dialog->show();
        EXPECT_EQ(dialog->txtysl->text(), QStringLiteral("1"));
        // An empty entry and "1..2" each bring enterQuantity, and "0" brings quantityNotZero; the
        // dialog stays open through all three.
        for (const char *typed : {"", "1..2", "0"}) {
            dialog->edsl->setText(QLatin1String(typed));
            dialog->bqd->click();
        }
        EXPECT_TRUE(dialog->isVisible());
        dialog->edsl->setText(QStringLiteral("3"));
        // Enter on "3" accepts it and writes the quantity.
        emit dialog->edsl->returnPressed();
        return dialog->result();
    });
    ShowQuantityForTakeAway(screen);
    EXPECT_EQ(m_boxes->texts(),
              (QStringList {LineServiceText::enterQuantity, LineServiceText::enterQuantity,
                            LineServiceText::quantityNotZero}));
    EXPECT_EQ(number(zj), 3);
    // The whole bill anew, not two of its figures: the quantity total and the second screen too.
    EXPECT_EQ(screen.totalsShown, 1);
    // reloadedFor comes from TakeAwayScreenDouble; it holds the bill once, for the single reload.
    EXPECT_EQ(screen.reloadedFor, QStringList {fastBill});
}

TEST_P(LineDialogsTest, the_fast_food_step_dialog_keeps_a_sent_line_and_shows_the_totals_anew)
{
    const QString fastBill = QStringLiteral("000000117");
    const qint64 sent = line("D01", 10_yuan, 2, true).set("OddNumbers", fastBill).insert(db());
    const qint64 unsent = line("D02", 12_yuan, 2, false).set("OddNumbers", fastBill).insert(db());
    FastFoodScreen screen;
    // The sent line is refused a change with sentNoQuantity. The unsent line goes from 2 to 1. The
    // totals are redrawn once, for the unsent line's change only.
    for (const qint64 zj : {sent, unsent}) {
        screen.standOn(zj);
        ScopedShowModalHook hook([&](QDialog *d) {
            auto *step = qobject_cast<TfrmDishesNumChange *>(d);
            if (!step)
                return 0;
            step->show();
            step->sljian->click();
            EXPECT_TRUE(step->isVisible());
            // Returns while the step dialog is still open, since the dialog stays open after a
            // press.
            return 0;
        });
        ShowDishesNumChangeForTakeAway(screen, QStringLiteral("菜"), QPoint(10, 10));
    }
    EXPECT_EQ(m_boxes->texts(), QStringList {LineServiceText::sentNoQuantity});
    EXPECT_EQ(number(sent), 2);
    EXPECT_EQ(number(unsent), 1);
    EXPECT_EQ(screen.totalsShown, 1);
}

TEST_P(LineDialogsTest, the_dialogs_fit_every_till_screen_with_finger_sized_controls)
{
    auto quantity = std::make_unique<Tkcgbslfom>();
    auto step = std::make_unique<TfrmDishesNumChange>();
    const std::vector<QDialog *> dialogs {ReturnDialog(),    FlavourDialog(),  RemarkDialog(),
                                          LinePriceDialog(), LineMoveDialog(), SetSwapDialog(),
                                          quantity.get(),    step.get()};
    for (QScreen *screen : tillScreens())
        for (QDialog *d : dialogs) {
            SCOPED_TRACE(d->objectName().toStdString());
            // The step dialog opens below the touch, here the screen's far corner.
            step->FpointCursor = screen->availableGeometry().bottomRight();
            // Each dialog is placed on each till screen, checked for fit and finger-sized
            // controls, then hidden before the next.
            placeOnScreen(d, screen);
            EXPECT_TRUE(fitsScreen(d, screen));
            // The return reasons are a combo box: its rows too.
            EXPECT_EQ(tooSmallForFinger(d).join(QStringLiteral(", ")).toStdString(), "");
            d->hide();
        }
}

// A request of the guest's own by finger: the typed box of the flavour and the whole-order remark
// dialogs opens a keyboard clear of the tiles and buttons, and what is typed lands in the box.
TEST_P(LineDialogsTest, a_typed_flavour_or_remark_is_typed_by_finger_on_each_screen)
{
    // For each dialog: the names of its typed box, of the button that adds the typed text, and of
    // the label that shows the result.
    struct Case
    {
        QDialog *dialog;
        const char *box;
        const char *add;
        const char *shown;
    };
    const Case cases[] = {
        {FlavourDialog(), "edlskw", "blskw", "labkw"},
        {RemarkDialog(), "edlsBz", "blsBz", "labzdbz"},
    };
    for (QScreen *screen : tillScreens()) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.dialog->objectName().toStdString() + " " + screen->name().toStdString());
            placeOnScreen(c.dialog, screen);
            QApplication::setActiveWindow(c.dialog);
            auto *box = c.dialog->findChild<QLineEdit *>(QLatin1String(c.box));
            ASSERT_TRUE(box);
            // An empty result means the keyboard opens without covering the dialog's tiles and
            // buttons.
            EXPECT_EQ(keyboardRuleBreak(box).toStdString(), "");
            box->clear();
            EXPECT_EQ(typeByFinger(box, QStringLiteral("SHAO")).toStdString(), "");
            c.dialog->findChild<QPushButton *>(QLatin1String(c.add))->click();
            EXPECT_EQ(c.dialog->findChild<QLabel *>(QLatin1String(c.shown))->text(),
                      QStringLiteral("SHAO "));
            // suiButton20 clears the choices, so the next screen's check starts from an empty
            // label.
            c.dialog->findChild<QPushButton *>(QStringLiteral("suiButton20"))->click();
            c.dialog->hide();
        }
    }
}

} // namespace

// Runs the line dialog tests once for each engine in testEngines(), named by engineName.
INSTANTIATE_TEST_SUITE_P(Engines, LineDialogsTest, ::testing::ValuesIn(testEngines()), engineName);
