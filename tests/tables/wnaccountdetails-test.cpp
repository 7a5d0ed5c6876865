// The bill screen as a cashier uses it: tiles, ordering, sending, slips and closing.
#include "../support/fingertyping.h"
#include "../support/modelsignals.h"
#include "../support/salelinegridcheck.h"
#include "../support/salelinerow.h"
#include "../support/scriptedmessageboxes.h"
#include "../support/sqltracecapture.h"
#include "../support/testdatabase.h"
#include "../support/tillscreens.h"

#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/foundation/ui/untKeyBoardmin.h>
#include <frontdesk/foundation/ui/untMouseKeyEvent.h>
#include <frontdesk/main/forms/mainfrm.h>
#include <frontdesk/tables/billscreen.h>
#include <frontdesk/tables/forms/tilegrid.h>
#include <frontdesk/tables/forms/wnAccountDetails.h>
#include <frontdesk/tables/lineservices.h>
#include <frontdesk/tables/salelines.h>
#include <frontdesk/tables/soldout.h>

#include <common/GlobalVal.h>
#include <common/untPublicConst.h>
#include <platform/db/query.h>

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTableView>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// With a 2 by 2 grid a page holds 4 tiles, so 9 tiles give pages at 0, 4 and 8; page down from 8
// wraps to 0 and page up from 0 wraps to 8.
TEST(TileGridTest, pages_by_whole_pages_and_wraps_at_both_ends)
{
    ensureTestApplication();
    TileGrid grid(2, 2, QSize(40, 40));
    QVector<TileGrid::Tile> tiles;
    for (int i = 0; i < 9; ++i)
        tiles.append({QString::number(i), i});
    grid.setTiles(tiles);
    EXPECT_EQ(grid.current(), 0);

    struct Step
    {
        void (TileGrid::*move)();
        int top;
    };
    const Step steps[] = {{&TileGrid::pageDown, 4},
                          {&TileGrid::pageDown, 8},
                          {&TileGrid::pageDown, 0},
                          {&TileGrid::pageUp, 8},
                          {&TileGrid::pageUp, 4}};
    for (const Step &s : steps) {
        (grid.*s.move)();
        EXPECT_EQ(grid.top(), s.top);
    }
    // The short last page shows one tile; the other places stay empty and untouchable.
    grid.pageDown();
    EXPECT_FALSE(grid.button(0)->isHidden());
    EXPECT_TRUE(grid.button(1)->isHidden());
    grid.button(0)->click();
    EXPECT_EQ(grid.current(), 8);
    EXPECT_EQ(grid.currentKey().toInt(), 8);
    EXPECT_FALSE(grid.touch(9));
    EXPECT_EQ(grid.current(), 8);
}

// Counts how often a tile's caption room is asked for, which is how a caption is fitted.
class CaptionFitCount : public QProxyStyle
{
public:
    // Counts only the contents-rect queries of push buttons; every query is still answered by the
    // base style, so the layout is unchanged.
    QRect subElementRect(SubElement element, const QStyleOption *option,
                         const QWidget *widget) const override
    {
        if (element == SE_PushButtonContents)
            ++fits;
        return QProxyStyle::subElementRect(element, option, widget);
    }
    // Mutable because subElementRect is const.
    mutable int fits = 0;
};

TEST(TileGridTest, a_touch_marks_only_its_tile_and_fits_captions_only_on_a_new_page)
{
    ensureTestApplication();
    // Declared before the grid so it is destroyed after the buttons that point to it.
    CaptionFitCount style; // outlives the tiles that use it
    TileGrid grid(2, 2, QSize(40, 40));
    for (int i = 0; i < grid.pageSize(); ++i)
        grid.button(i)->setStyle(&style);
    QVector<TileGrid::Tile> tiles;
    for (int i = 0; i < 9; ++i)
        tiles.append({QStringLiteral("菜%1").arg(i), i});
    grid.setTiles(tiles);

    struct Step
    {
        int index;
        bool viaButton; // touched on the screen, else made current
        int top;
        bool fitted;
    };
    // Traced: touching 1 and making 3 current stay on page 0 and fit nothing; making 5 current
    // turns to page 4 and fits; touching 4 stays there; 8 turns to page 8 and 0 back to page 0,
    // each fitting; touching 2 stays on page 0.
    const Step steps[]
        = {{1, true, 0, false}, {3, false, 0, false}, {5, false, 4, true}, {4, true, 4, false},
           {8, false, 8, true}, {0, false, 0, true},  {2, true, 0, false}};
    for (const Step &s : steps) {
        SCOPED_TRACE(s.index);
        style.fits = 0;
        // The button is found by its place on the page, so the touched index must be on the page
        // shown before the step.
        if (s.viaButton)
            grid.button(s.index - grid.top())->click();
        else
            EXPECT_TRUE(grid.setCurrent(s.index));
        EXPECT_EQ(grid.current(), s.index);
        EXPECT_EQ(grid.top(), s.top);
        EXPECT_EQ(style.fits > 0, s.fitted);
        for (int i = 0; i < grid.pageSize(); ++i) {
            SCOPED_TRACE(i);
            // Only the current tile's button is checked, and every button shows the text of its
            // place on the page.
            EXPECT_EQ(grid.button(i)->isChecked(), s.top + i == s.index);
            EXPECT_EQ(grid.button(i)->text(), grid.textAt(s.top + i));
        }
    }
}

TEST(TileGridTest, new_tiles_fit_only_the_captions_that_changed_and_every_one_after_a_resize)
{
    ensureTestApplication();
    CaptionFitCount style;
    TileGrid grid(2, 2, QSize(40, 40));
    for (int i = 0; i < grid.pageSize(); ++i)
        grid.button(i)->setStyle(&style);
    // The grid is sized and shown so captions are really laid out and fitted.
    grid.resize(100, 100);
    grid.show();
    const auto tilesOf = [](const QStringList &texts) {
        QVector<TileGrid::Tile> tiles;
        for (const QString &text : texts)
            tiles.append({text, text});
        return tiles;
    };
    grid.setTiles(tilesOf({QStringLiteral("菜0"), QStringLiteral("菜1")}));

    struct Step
    {
        QStringList texts;
        QSize gridSize;
        int fits;
    };
    // Fits are counted per place: 菜0 菜1 to 菜2 changes places 0 and 1, the second going empty, 2
    // fits; the same tiles again, 0; a resize refits all 4 places, empty ones too; 菜3 菜4 菜5 after
    // 菜2 changes places 0 to 2, 3 fits.
    const Step steps[] = {
        {{QStringLiteral("菜0"), QStringLiteral("菜1")}, QSize(100, 100), 0},
        {{QStringLiteral("菜2")}, QSize(100, 100), 2},
        {{QStringLiteral("菜2")}, QSize(100, 100), 0},
        {{QStringLiteral("菜2")}, QSize(160, 160), 4},
        {{QStringLiteral("菜3"), QStringLiteral("菜4"), QStringLiteral("菜5")}, QSize(160, 160), 3},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.texts.join(QLatin1Char(' ')).toStdString());
        style.fits = 0;
        grid.resize(s.gridSize);
        grid.setTiles(tilesOf(s.texts));
        EXPECT_EQ(style.fits, s.fits);
        for (int i = 0; i < grid.pageSize(); ++i)
            EXPECT_EQ(grid.button(i)->text(), grid.textAt(i));
    }
}

class TfrmAccountDetailsTest : public DbTest
{
protected:
    // Desk 0001 is set up as occupied with bill 00011 and four guests, and the ordering globals
    // are set to the kitchen-printing, no-direct-checkout mode the tests expect unless they change
    // it.
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ensureTestApplication();
        // billscreen.sql holds the dishes, classes and set meals the tiles show.
        m_database->seed(QStringLiteral("billscreen.sql"));
        // Slip printers of desk 0001, so pre-bills and serving lists become tasks.
        for (const char *slip : {"预结单", "划菜单"})
            db().exec(QStringLiteral("insert into zzdyj (DeskNo, Bill, Printer, width) values "
                                     "('0001', ?, '收银', '80')"),
                      {QString::fromUtf8(slip)});
        GstrMachineNo = QStringLiteral("001");
        GstrCashierNo = QStringLiteral("01");
        GstrCashierName = QStringLiteral("王");
        GintGzzOrderMode = 0;
        GintXtcsIsKitchenPrint = 1;
        GintXtcsPrintMemuCopy = 0;
        GintXtcsKitchenMode = 0;
        GboolDirectCheckout = false;
        m_desk.strSerialNumber = QStringLiteral("0001");
        m_desk.strDeskName = QStringLiteral("A1");
        m_desk.strOddNumbers = QStringLiteral("00011");
        m_desk.strStatus = QStringLiteral("占用");
        m_desk.intFlag = 1;
        m_desk.intGuestNumber = 4;
        m_desk.strServicerNo = QStringLiteral("0005");
        m_desk.strServicerName = QStringLiteral("小张");
        m_boxes = std::make_unique<ScriptedMessageBoxes>();
    }

    void TearDown() override
    {
        // The form goes first, while the scripted boxes and the database it may use on closing
        // still exist.
        m_form.reset();
        m_boxes.reset();
        DbTest::TearDown();
    }

    TfrmAccountDetails &open()
    {
        // Replacing m_form destroys any form an earlier open made.
        m_form = std::make_unique<TfrmAccountDetails>();
        m_form->FLstvDataAccDetFrm = &m_desk;
        m_form->show();
        return *m_form;
    }

    /** Touches the dish tile of a dish number on the page shown. */
    void touchDish(const QString &productNo)
    {
        TileGrid *grid = m_form->grdsp;
        for (int i = 0; i < grid->count(); ++i)
            if (grid->textAt(i).contains(productNo)) {
                grid->setCurrent(i);
                grid->button(i - grid->top())->click();
                return;
            }
        // Reached only when no tile text holds the number.
        ADD_FAILURE() << "no tile for " << productNo.toStdString();
    }

    int count(const QString &sql) { return db().scalar(sql).toInt(); }
    // The number of print tasks of one slip type queued in dyrw.
    int tasks(const QString &printType)
    {
        return db()
            .scalar(QStringLiteral("select count(*) from dyrw where PrintType=?"), {printType})
            .toInt();
    }
    int gridRows() const { return m_form->dbgrdhDishes->model()->rowCount(); }

    TLstvData m_desk;
    std::unique_ptr<ScriptedMessageBoxes> m_boxes;
    std::unique_ptr<TfrmAccountDetails> m_form;
};

TEST_P(TfrmAccountDetailsTest, shows_the_desk_with_class_and_dish_tiles)
{
    db().exec(QStringLiteral("insert into dl (SerialNumber, LargeClass) values ('01', '热菜')"));
    db().exec(QStringLiteral("insert into dl (SerialNumber, LargeClass) values ('02', '凉菜')"));
    TfrmAccountDetails &form = open();
    EXPECT_EQ(form.Label1->text(), QStringLiteral("0001|A1"));
    EXPECT_EQ(form.LabelOddNumbers->text(), QStringLiteral("00011"));
    // Label21 carries the bill number with a trailing blank.
    EXPECT_EQ(form.Label21->text(), QStringLiteral("00011 "));
    EXPECT_EQ(form.grdsp->count(), 4);
    // A dish tile shows the name, then code and price on a second line.
    EXPECT_EQ(form.grdsp->textAt(0),
              QStringLiteral("宫保鸡丁\nD01  ") + MoneyText(Money::yuan(28))
                  + QStringLiteral("元"));
    // Outside debug mode a touch orders one, served normally: the detail panels stay hidden.
    EXPECT_TRUE(form.pnlrightB->isHidden());
    EXPECT_TRUE(form.pnlleftT->isHidden());

    ASSERT_EQ(form.grddl->count(), 2);
    ASSERT_EQ(form.grddl->textAt(1), QStringLiteral("凉菜"));
    // Touching a class narrows the dish tiles to that class.
    form.grddl->button(1)->click();
    ASSERT_EQ(form.grdsp->count(), 1);
    EXPECT_TRUE(form.grdsp->textAt(0).startsWith(QStringLiteral("拍黄瓜")));
    EXPECT_TRUE(m_boxes->texts().isEmpty());
}

TEST_P(TfrmAccountDetailsTest, touching_a_dish_adds_a_line_and_updates_the_totals)
{
    TfrmAccountDetails &form = open();
    EXPECT_EQ(gridRows(), 0);
    touchDish(QStringLiteral("D01"));
    touchDish(QStringLiteral("D02"));
    EXPECT_TRUE(m_boxes->texts().isEmpty()) << m_boxes->texts().join('|').toStdString();
    ASSERT_EQ(gridRows(), 2);
    EXPECT_EQ(form.dbgrdhDishes->model()->index(1, 1).data().toString(), QStringLiteral("拍黄瓜"));
    EXPECT_EQ(form.dbgrdhDishes->model()->index(1, 2).data().toString(), QStringLiteral("未下单"));
    // D01 at 28 and D02 together make 40; both lines are stored as not yet sent (IsOrder 0).
    EXPECT_EQ(form.lblMoney->text(), MoneyText(Money::yuan(40)));
    EXPECT_EQ(form.lblDishesNum->text(), QStringLiteral("2"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from xsmx where OddNumbers='00011' and "
                                   "IsOrder=0")),
              2);

    // In this order mode a touch only makes the dish current, so no line is added.
    GintGzzOrderMode = 1; // a touch then only picks
    touchDish(QStringLiteral("D03"));
    EXPECT_EQ(gridRows(), 2);
}

// A touch costs its statements, not a grid built anew: the new line is inserted at the end and
// picked, the lines above stay as they were.
TEST_P(TfrmAccountDetailsTest, a_touch_adds_its_line_to_the_grid_as_it_stands)
{
    TfrmAccountDetails &form = open();
    touchDish(QStringLiteral("D01"));
    ASSERT_EQ(gridRows(), 1);
    // ModelSignals counts the model's resets, inserted ranges and changed cells from here on.
    ModelSignals told(form.dbgrdhDishes->model());
    touchDish(QStringLiteral("D02"));
    EXPECT_EQ(told.resets, 0);
    // One row inserted at row 1, the end, with no reset and no other row changed.
    EXPECT_EQ(told.inserted, (QVector<QPair<int, int>> {{1, 1}}));
    EXPECT_TRUE(told.changed.isEmpty());
    EXPECT_EQ(form.dbgrdhDishes->currentIndex().row(), 1);
    EXPECT_EQ(form.lblMoney->text(), MoneyText(Money::yuan(40)));
}

// An order reads back only the lines it wrote and moves the totals by them, exactly: grid and
// totals stay those of the bill in the database.
TEST_P(TfrmAccountDetailsTest, an_order_reads_back_only_its_lines_and_keeps_grid_and_totals_true)
{
    using namespace MoneyLiterals;
    // Lines on the bill before: one discounted, one of another desk, which the screen leaves out.
    SaleLineRow(QStringLiteral("00011"))
        .desk(QStringLiteral("0001"))
        .dish("D04", "鱼")
        .priced(25.8_yuan, 1, 90, 1_yuan)
        .insert(db());
    SaleLineRow(QStringLiteral("00011"))
        .desk(QStringLiteral("0002"))
        .dish("D03", "米饭")
        .priced(2_yuan, 3)
        .insert(db());
    TfrmAccountDetails &form = open();
    enum class Way { Tile, SetMealTile, Code };
    struct Step
    {
        const char *name;
        Way way;
        QString number;
        QString quantity;
    };
    const Step steps[] = {
        {"a dish", Way::Tile, QStringLiteral("D01"), QStringLiteral("1")},
        {"a dish by 2.5", Way::Tile, QStringLiteral("D02"), QStringLiteral("2.5")},
        {"a set meal", Way::SetMealTile, QStringLiteral("T01"), QStringLiteral("2")},
        {"the first dish again", Way::Tile, QStringLiteral("D01"), QStringLiteral("3")},
        {"a dish by its code", Way::Code, QStringLiteral("D03"), QString()},
    };
    // The selection of bill 00011's lines at desk 0001, the lines the screen shows.
    const PanelSelection whole
        = BillOrdering::billLines(QStringLiteral("0001"), QStringLiteral("00011"));
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        const bool setMeals = step.way == Way::SetMealTile;
        // btc reads hideSetMeals while set meals are shown, so it is clicked only when the shown
        // state differs from the step's.
        if (setMeals != (form.btc->text() == BillScreenText::hideSetMeals))
            form.btc->click();
        // Only the statements of this one step are captured.
        SqlTraceCapture trace;
        if (step.way == Way::Code) {
            form.edtProductNo->setText(step.number);
            form.btnSearchDishesClick();
        } else {
            form.Edsl->setText(step.quantity);
            TileGrid *grid = setMeals ? form.grdtc : form.grdsp;
            bool touched = false;
            for (int i = 0; i < grid->count() && !touched; ++i)
                if (grid->textAt(i).contains(step.number)) {
                    grid->setCurrent(i);
                    grid->button(i - grid->top())->click();
                    touched = true;
                }
            ASSERT_TRUE(touched);
        }
        const QString statements = trace.text();
        ASSERT_TRUE(m_boxes->texts().isEmpty()) << m_boxes->texts().join('|').toStdString();
        // Fails if any captured statement reads the bill's whole selection again.
        expectNoWholeReread(statements, whole);
        ASSERT_NO_FATAL_FAILURE(
            expectGridShowsStoredLines(db(), form.dbgrdhDishes->lines(), whole));
        EXPECT_EQ(form.dbgrdhDishes->currentIndex().row(),
                  form.dbgrdhDishes->lines()->rowCount() - 1);
        // The totals read fresh from the database are what the labels must show.
        const BillTotalsText t = FormatBillTotals(
            ReadBillTotals(db(), QStringLiteral("00011"), QStringLiteral("0001")));
        EXPECT_EQ(QStringList({form.lblMoney->text(), form.lblPaidIn->text(),
                               form.lblDishesNum->text(), form.lblYHMoney->text()}),
                  QStringList({t.lblMoney, t.lblPaidIn, t.lblDishesNum, t.lblYHMoney}));
    }
}

// Another till changes the bill while the screen is open: the next touch shows the bill as
// stored, lines and totals.
TEST_P(TfrmAccountDetailsTest, a_touch_shows_what_another_till_changed_on_the_bill)
{
    using namespace MoneyLiterals;
    TfrmAccountDetails &form = open();
    touchDish(QStringLiteral("D01"));
    touchDish(QStringLiteral("D02"));
    ASSERT_EQ(form.lblMoney->text(), MoneyText(Money::yuan(40)));
    const PanelSelection whole
        = BillOrdering::billLines(QStringLiteral("0001"), QStringLiteral("00011"));
    const struct
    {
        const char *name;
        std::function<void()> change;
    } cases[] = {
        {"a line deleted",
         [&] {
             db().exec(QStringLiteral("delete from xsmx where OddNumbers='00011' and "
                                      "ProductNo='D02'"));
         }},
        {"a line added",
         [&] {
             SaleLineRow(QStringLiteral("00011"))
                 .desk(QStringLiteral("0001"))
                 .dish("D04", "鱼")
                 .priced(21.5_yuan, 1)
                 .insert(db());
         }},
        {"a quantity changed",
         [&] {
             db().exec(QStringLiteral("update xsmx set Number=2, Money=56, PaidIn=56 where "
                                      "OddNumbers='00011' and ProductNo='D01'"));
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The changes add up: each case starts from the bill the earlier ones left, and the next
        // touch must show all of it.
        c.change();
        touchDish(QStringLiteral("D03"));
        ASSERT_TRUE(m_boxes->texts().isEmpty()) << m_boxes->texts().join('|').toStdString();
        ASSERT_NO_FATAL_FAILURE(
            expectGridShowsStoredLines(db(), form.dbgrdhDishes->lines(), whole));
        const BillTotalsText t = FormatBillTotals(
            ReadBillTotals(db(), QStringLiteral("00011"), QStringLiteral("0001")));
        EXPECT_EQ(QStringList({form.lblMoney->text(), form.lblPaidIn->text(),
                               form.lblDishesNum->text(), form.lblYHMoney->text()}),
                  QStringList({t.lblMoney, t.lblPaidIn, t.lblDishesNum, t.lblYHMoney}));
    }
}

TEST_P(TfrmAccountDetailsTest, a_bill_that_cannot_be_read_says_so_and_shows_no_old_totals)
{
    TfrmAccountDetails &form = open();
    touchDish(QStringLiteral("D01"));
    ASSERT_EQ(form.lblMoney->text(), MoneyText(Money::yuan(28)));
    // The lines cannot be read for a moment (here: their table is away).
    db().exec(QStringLiteral("alter table xsmx rename to xsmx_away"));
    m_boxes->clear();
    form.refreshQryXsmx();
    db().exec(QStringLiteral("alter table xsmx_away rename to xsmx"));

    // Exactly one message, starting with refreshFailed; the totals go blank and the grid empty
    // rather than keep what the bill was before.
    ASSERT_EQ(m_boxes->texts().size(), 1);
    EXPECT_TRUE(m_boxes->texts().first().startsWith(BillScreenText::refreshFailed))
        << m_boxes->texts().first().toStdString();
    EXPECT_TRUE(form.lblMoney->text().isEmpty());
    EXPECT_TRUE(form.lblPaidIn->text().isEmpty());
    EXPECT_EQ(gridRows(), 0);

    m_boxes->clear();
    // With the table back, the next refresh shows the bill again.
    form.refreshQryXsmx();
    EXPECT_TRUE(m_boxes->texts().isEmpty());
    EXPECT_EQ(form.lblMoney->text(), MoneyText(Money::yuan(28)));
}

TEST_P(TfrmAccountDetailsTest, refusals_show_their_exact_text_and_add_nothing)
{
    // D03 is recorded as sold out from early today.
    db().exec(QStringLiteral("insert into gqsp (ProductNo, ProductName, StartTime) values "
                             "('D03', '米饭', ?)"),
              {QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + " 08:00:00"});
    struct Case
    {
        const char *name;
        std::function<void(TfrmAccountDetails &)> before;
        QString dish;
        QString text;
    };
    const Case cases[] = {
        {"sold out today", nullptr, "D03", SoldOut::refusal},
        {"no quantity", [](TfrmAccountDetails &f) { f.Edsl->clear(); }, "D01",
         BillScreenText::noQuantity},
        {"held by another till",
         [this](TfrmAccountDetails &) {
             // Conflict 9 marks the desk as held by another till.
             db().exec(QStringLiteral("update zzgl set Conflict=9 where SerialNumber='0001'"));
         },
         "D01", BillScreenText::heldByOtherTill},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh form, but the database changes of earlier cases stay; the held
        // desk comes last so it does not block the others.
        TfrmAccountDetails &form = open();
        if (c.before)
            c.before(form);
        m_boxes->clear();
        touchDish(c.dish);
        EXPECT_EQ(m_boxes->texts(), QStringList {c.text});
        EXPECT_EQ(m_boxes->shown().value(0).caption, QStringLiteral("系统信息"));
        // A refused touch adds no line, checked again for the whole table after the loop.
        EXPECT_EQ(gridRows(), 0);
        m_form.reset();
    }
    EXPECT_EQ(count(QStringLiteral("select count(*) from xsmx")), 0);
}

TEST_P(TfrmAccountDetailsTest, placing_the_order_marks_the_lines_and_queues_kitchen_tickets)
{
    TfrmAccountDetails &form = open();
    touchDish(QStringLiteral("D01"));
    touchDish(QStringLiteral("D02"));
    // suiButton28 places the order.
    form.suiButton28->click();
    EXPECT_TRUE(m_boxes->texts().isEmpty()) << m_boxes->texts().join('|').toStdString();
    // Each sent line is marked IsOrder 1 and gets a non-empty bs2.
    EXPECT_EQ(count(QStringLiteral("select count(*) from xsmx where IsOrder=1 and bs2<>''")), 2);
    // 凉菜 has no dyj row and still gets its ticket.
    EXPECT_EQ(count(QStringLiteral("select count(*) from dyrw")), 2);
    EXPECT_EQ(form.dbgrdhDishes->model()->index(0, 2).data().toString(), QStringLiteral("下单"));

    // Sent lines are the kitchen's now: closing asks nothing.
    form.reject();
    EXPECT_TRUE(m_boxes->texts().isEmpty());
}

TEST_P(TfrmAccountDetailsTest, the_main_windows_checkout_opens_the_checkout_and_closes_the_screen)
{
    GboolDirectCheckout = true;
    GintSkyIsAllowed = 1;
    // The guard puts the globals and the checkout hook back even when an assertion stops the test.
    const auto restore = qScopeGuard([] {
        GboolDirectCheckout = false;
        GintSkyIsAllowed = 0;
        accountDetailsCheckout() = nullptr;
    });
    // A sent line of 28 on the bill gives the checkout something to settle.
    SaleLineRow(QStringLiteral("00011"))
        .desk(QStringLiteral("0001"))
        .dish(QStringLiteral("D01"))
        .priced(Money::fromVariant(28))
        .sent()
        .insert(db());
    for (const bool settled : {false, true}) {
        SCOPED_TRACE(settled);
        int checkouts = 0;
        // The checkout is replaced by a counter whose result says whether the bill was settled.
        accountDetailsCheckout() = [&](TfrmAccountDetails &) {
            ++checkouts;
            return settled;
        };
        TfrmAccountDetails form;
        form.FLstvDataAccDetFrm = &m_desk;
        // The real modal loop: the screen must end it by itself.
        const int result = ShowModal(&form);
        EXPECT_EQ(checkouts, 1);
        // A settled checkout accepts the screen; an unsettled one rejects it.
        EXPECT_EQ(result, settled ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_FALSE(form.isVisible());
        EXPECT_TRUE(m_boxes->texts().isEmpty()) << m_boxes->texts().join(' ').toStdString();
    }
}

TEST_P(TfrmAccountDetailsTest, every_way_of_closing_asks_about_unsent_lines)
{
    struct Case
    {
        const char *name;
        std::function<void(TfrmAccountDetails &)> close;
        int answer;
    };
    // Escape is sent as a key press to the form itself.
    const auto escape = [](TfrmAccountDetails &f) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&f, &key);
    };
    const Case cases[] = {
        {"return button, cancel", [](TfrmAccountDetails &f) { f.suiButton1->click(); }, 0},
        {"escape, cancel", escape, 0},
        {"reject, cancel", [](TfrmAccountDetails &f) { f.reject(); }, 0},
        {"window close, send", [](TfrmAccountDetails &f) { f.close(); }, 1},
        {"escape, send", escape, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        db().exec(QStringLiteral("delete from xsmx"));
        // An unsettled payment row of the bill; after any way of closing, no unsettled payment row
        // of it remains.
        db().exec(QStringLiteral("insert into fkd (OddNumbers, PaymentMoney, Checkout) values "
                                 "('00011', 10, 0)"));
        TfrmAccountDetails &form = open();
        touchDish(QStringLiteral("D01"));
        m_boxes->clear();
        // Answer 0 keeps the line unsent, answer 1 sends it; either way the line stays and the
        // screen closes.
        m_boxes->queueAnswer(c.answer);
        c.close(form);
        EXPECT_EQ(m_boxes->texts(), QStringList {BillScreenText::unsentLinesQuestion});
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(count(QStringLiteral("select count(*) from xsmx where IsOrder=1")), c.answer);
        EXPECT_EQ(count(QStringLiteral("select count(*) from xsmx")), 1);
        EXPECT_EQ(count(QStringLiteral("select count(*) from fkd where Checkout=0")), 0);
        m_form.reset();
    }
}

TEST_P(TfrmAccountDetailsTest, closing_occupies_a_paid_desk_again_only_for_its_own_open_lines)
{
    struct Case
    {
        const char *name;
        // nullptr means no line is inserted.
        const char *lineDesk; // nullptr: no line
        bool settled;
        int flag;
        const char *status;
    };
    // The desk starts paid (Flag 4); closing turns it back to occupied only when an unsettled line
    // of the bill sits on this desk, not on another desk or settled.
    const Case cases[] = {
        {"open line on the desk", "0001", false, 1, "占用"},
        {"open line of the bill on another desk", "0002", false, 4, "结账"},
        {"settled line on the desk", "0001", true, 4, "结账"},
        {"no line", nullptr, false, 4, "结账"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        db().exec(QStringLiteral("delete from xsmx"));
        db().exec(
            QStringLiteral("update zzgl set Flag=4, Status='结账' where SerialNumber='0001'"));
        if (c.lineDesk) {
            SaleLineRow line(QStringLiteral("00011"));
            line.desk(QString::fromLatin1(c.lineDesk)).dish("D01", "宫保鸡丁").sent();
            if (c.settled)
                line.settled();
            line.insert(db());
        }
        open().close();
        EXPECT_EQ(count(QStringLiteral("select Flag from zzgl where SerialNumber='0001'")), c.flag);
        EXPECT_EQ(db().scalar(QStringLiteral("select Status from zzgl where SerialNumber='0001'"))
                      .toString(),
                  QString::fromUtf8(c.status));
        m_form.reset();
    }
}

TEST_P(TfrmAccountDetailsTest, pre_bill_and_serving_list_wait_for_unsent_lines)
{
    TfrmAccountDetails &form = open();
    touchDish(QStringLiteral("D01"));

    // The serving list is refused while a line is unsent and queues nothing.
    form.SpeedButton3->click(); // serving list
    EXPECT_EQ(m_boxes->texts(), QStringList {LineServiceText::unsentFirst});
    EXPECT_EQ(tasks(QStringLiteral("划菜单")), 0);

    // Cancel still prints the pre-bill, of the sent lines only.
    m_boxes->clear();
    // Answer 0 declines sending: the pre-bill is still queued and the unsent line stays.
    m_boxes->queueAnswer(0);
    form.SpeedButton4->click();
    EXPECT_EQ(m_boxes->texts(), QStringList {BillScreenText::unsentLinesQuestion});
    EXPECT_EQ(tasks(QStringLiteral("预结单")), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from xsmx where IsOrder=0")), 1);

    m_boxes->clear();
    // Answer 1 sends the line first, then queues a second pre-bill.
    m_boxes->queueAnswer(1);
    form.SpeedButton4->click();
    EXPECT_EQ(count(QStringLiteral("select count(*) from xsmx where IsOrder=0")), 0);
    EXPECT_EQ(tasks(QStringLiteral("预结单")), 2);

    m_boxes->clear();
    // With every line sent, the serving list needs no question and is queued.
    form.SpeedButton3->click();
    EXPECT_TRUE(m_boxes->texts().isEmpty());
    EXPECT_EQ(tasks(QStringLiteral("划菜单")), 1);
}

TEST_P(TfrmAccountDetailsTest, single_line_actions_act_on_the_current_line)
{
    TfrmAccountDetails &form = open();
    touchDish(QStringLiteral("D01"));
    form.dbgrdhDishes->selectRow(0);
    // Release refuses a line not yet sent.
    form.N14->trigger(); // release a line not yet sent
    EXPECT_EQ(m_boxes->texts(), QStringList {LineServiceText::lineNotSent});

    // Once sent, the line is not held, so release refuses it with the other text.
    form.btnPlaceOrder->click();
    form.dbgrdhDishes->selectRow(0);
    m_boxes->clear();
    form.N14->trigger();
    EXPECT_EQ(m_boxes->texts(), QStringList {LineServiceText::lineNotHeld});

    m_boxes->clear();
    form.N18->trigger(); // pre-bill of this line
    EXPECT_TRUE(m_boxes->texts().isEmpty());
    EXPECT_EQ(tasks(QStringLiteral("预结单")), 1);

    // The message must be exactly the amounts-by-ordering text of bill 00011.
    form.N31->trigger();
    ASSERT_EQ(m_boxes->texts().size(), 1);
    EXPECT_EQ(m_boxes->texts().first(),
              LineServices::amountsByOrdering(db(), QStringLiteral("00011")));

    m_boxes->clear();
    form.N12->trigger(); // rush the whole bill, all sent
    EXPECT_TRUE(m_boxes->texts().isEmpty());

    // Minus on a sent line asks about a return; declined, the line keeps its quantity.
    GintSkyRetreat = 1;
    m_boxes->clear();
    m_boxes->queueAnswer(0);
    form.dbgrdhDishes->selectRow(0);
    form.sljian->click();
    EXPECT_EQ(m_boxes->texts(), QStringList {LineServiceText::sentAskReturn});
    EXPECT_EQ(count(QStringLiteral("select count(*) from xsmx where Number=1")), 1);
    GintSkyRetreat = 0;
}

TEST_P(TfrmAccountDetailsTest, fits_every_till_screen_in_every_state_and_back_stays_in_reach)
{
    // A set meal whose name is wider than its tile, and more dishes than a page holds.
    db().exec(QStringLiteral("insert into tc (PackageNo, PackageName, PackagePrice) values "
                             "('T09', '豪华海鲜十人大餐套餐特别推荐', 999)"));
    // Thirty more dishes, E00 to E29, so the dish tiles need more than one page.
    for (int i = 0; i < 30; ++i)
        db().exec(
            QStringLiteral("insert into sp (ProductNo, ProductName, Unit, Price, "
                           "LargeClass, Flag) values (?, ?, '份', 10, '热菜', '菜品')"),
            {QStringLiteral("E%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("菜%1").arg(i)});
    // Each till screen size must have its screen, or a size would go untested.
    ASSERT_EQ(tillScreens().size(), tillScreenSizes().size());
    for (bool debug : {false, true}) {
        // Debug mode follows whether the debug directory exists; once made, it stays for the rest
        // of the loop.
        if (debug)
            QDir().mkpath(GstrDebugPath);
        for (QScreen *screen : tillScreens()) {
            SCOPED_TRACE(screen->name().toStdString() + (debug ? " debug" : ""));
            m_form = std::make_unique<TfrmAccountDetails>();
            m_form->FLstvDataAccDetFrm = &m_desk;
            TfrmAccountDetails &form = *m_form;
            placeOnScreen(&form, screen);
            ASSERT_EQ(IsDebugMode(), debug);
            const int width = form.width();
            // Set meals are shown and hidden again; the width must not change in any of the three
            // states.
            for (bool setMeals : {false, true, false}) {
                if (setMeals != (form.btc->text() == BillScreenText::hideSetMeals))
                    form.btc->click();
                QApplication::processEvents();
                EXPECT_EQ(form.grdtc->isVisible(), setMeals);
                EXPECT_EQ(form.width(), width) << "set meals shown: " << setMeals;
                EXPECT_TRUE(fitsScreen(&form, screen));
                EXPECT_TRUE(reachableOnScreen(form.suiButton1));
                for (QPushButton *b : form.findChildren<QPushButton *>()) {
                    if (!b->isVisible())
                        continue;
                    // Every visible button must be at least a finger high.
                    EXPECT_GE(b->height(), fingerHeight) << b->objectName().toStdString();
                }
            }
        }
    }
}

// Opened over the main window, the bill screen covers all of it: no strip of the dining room or
// of the status line shows above, below or beside it.
TEST_P(TfrmAccountDetailsTest, covers_the_main_window_it_opens_over_on_each_screen)
{
    for (QScreen *screen : tillScreens()) {
        SCOPED_TRACE(screen->name().toStdString());
        Tfrmmain main;
        placeOnScreen(&main, screen);
        QApplication::processEvents();
        m_form = std::make_unique<TfrmAccountDetails>();
        m_form->FLstvDataAccDetFrm = &m_desk;
        m_form->FfrmMain = &main;
        placeOnScreen(m_form.get(), screen);
        // The bill screen's frame must contain the main window's frame, so no part of the main
        // window shows around it.
        EXPECT_TRUE(m_form->frameGeometry().contains(main.frameGeometry()))
            << "bill " << m_form->frameGeometry().y() << "+" << m_form->frameGeometry().height()
            << ", main " << main.frameGeometry().y() << "+" << main.frameGeometry().height();
        EXPECT_TRUE(fitsScreen(m_form.get(), screen));
        EXPECT_TRUE(reachableOnScreen(m_form->suiButton1));
        m_form.reset();
    }
}

TEST_P(TfrmAccountDetailsTest, every_control_and_bill_line_takes_a_finger_on_each_screen)
{
    for (QScreen *screen : tillScreens()) {
        m_form = std::make_unique<TfrmAccountDetails>();
        m_form->FLstvDataAccDetFrm = &m_desk;
        placeOnScreen(m_form.get(), screen);
        // tooSmallForFinger lists the controls too small to touch; the list must be empty.
        EXPECT_EQ(tooSmallForFinger(m_form.get()).join(QStringLiteral(", ")).toStdString(), "")
            << screen->name().toStdString();
    }
}

// Without a keyboard the search box is typed on the on-screen keyboard it opens, beside it.
TEST_P(TfrmAccountDetailsTest, a_finger_types_a_dish_code_into_the_search_on_each_screen)
{
    for (QScreen *screen : tillScreens()) {
        SCOPED_TRACE(screen->name().toStdString());
        m_form = std::make_unique<TfrmAccountDetails>();
        m_form->FLstvDataAccDetFrm = &m_desk;
        placeOnScreen(m_form.get(), screen);
        // Typing D03 into the search narrows the dish tiles to the one match.
        EXPECT_EQ(typeByFinger(m_form->edtcx, QStringLiteral("D03")).toStdString(), "");
        ASSERT_EQ(m_form->grdsp->count(), 1);
        touchDish(QStringLiteral("D03"));
        EXPECT_EQ(count(QStringLiteral("select count(*) from xsmx where ProductNo='D03'")), 1);
        m_form.reset();
        // The line is removed so the next screen's count starts at zero.
        db().exec(QStringLiteral("delete from xsmx"));
    }
}

TEST_P(TfrmAccountDetailsTest, pages_the_dishes_by_whole_pages)
{
    for (int i = 0; i < 30; ++i)
        db().exec(
            QStringLiteral("insert into sp (ProductNo, ProductName, Unit, Price, "
                           "LargeClass, Flag) values (?, ?, '份', 10, '热菜', '菜品')"),
            {QStringLiteral("E%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("菜%1").arg(i)});
    TfrmAccountDetails &form = open();
    // The 4 seeded dishes and the 30 added make 34 tiles, 24 to a page, so the pages start at 0
    // and 24.
    ASSERT_EQ(form.grdsp->count(), 34);
    ASSERT_EQ(form.grdsp->pageSize(), 24);
    form.suiButton22->click();
    EXPECT_EQ(form.grdsp->top(), 24);
    form.suiButton22->click(); // past the end: back to the first page
    EXPECT_EQ(form.grdsp->top(), 0);
    form.suiButton21->click(); // before the start: the last page
    EXPECT_EQ(form.grdsp->top(), 24);
}

// Keys as the cashier types them, into the box they go to.
void type(QWidget *box, const QList<int> &keys)
{
    // Each key goes to the box through SendKeyToWindow, as the cashier's typing would.
    for (int key : keys)
        SendKeyToWindow(key, box, true);
}

void touchKey(TfrmKeyBoardmin &keyboard, const QString &caption)
{
    // Keys are found by their caption among the buttons of the keyboard's key panel.
    for (QPushButton *b : keyboard.panlsz->findChildren<QPushButton *>())
        if (b->text() == caption) {
            b->click();
            return;
        }
    ADD_FAILURE() << "no key " << caption.toStdString();
}

void pressMouseOn(QWidget *box)
{
    // A press only, two pixels into the box, with the global point mapped from it.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), box->mapToGlobal(QPointF(2, 2)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &press);
}

TEST_P(TfrmAccountDetailsTest, keyboard_types_into_the_box_touched_last_and_opens_once)
{
    TfrmAccountDetails &form = open();
    form.edtProductNo->clear();
    form.Edsl->clear();
    int keyboards = 0;
    // The hook stands in for the modal run: it opens the keyboard without blocking and touches its
    // keys, and its 0 is the dialog's result.
    ScopedShowModalHook hook([&](QDialog *dialog) {
        auto *keyboard = qobject_cast<TfrmKeyBoardmin *>(dialog);
        if (!keyboard) {
            ADD_FAILURE() << "not the keyboard: " << dialog->objectName().toStdString();
            return 0;
        }
        ++keyboards;
        EXPECT_EQ(form.frmkeyboardminForAccDeltails, keyboard);
        keyboard->open();
        // The first key goes to edtProductNo, the box of the button that opened the keyboard.
        touchKey(*keyboard, QStringLiteral("1")); // into the box of its button
        // While a keyboard is open this click must not open a second one, so keyboards stays 1.
        form.sbtOpenKB->click(); // one keyboard at a time
        // A press on Edsl makes it the keyboard's target; the · key types the point, giving 2.5.
        pressMouseOn(form.Edsl);
        touchKey(*keyboard, QStringLiteral("2"));
        touchKey(*keyboard, QStringLiteral("·"));
        touchKey(*keyboard, QStringLiteral("5"));
        return 0;
    });
    form.btnOpenKB->click();
    EXPECT_EQ(keyboards, 1);
    EXPECT_EQ(form.edtProductNo->text(), QStringLiteral("1"));
    EXPECT_EQ(form.Edsl->text(), QStringLiteral("2.5"));
    EXPECT_EQ(GintKeyTargetHandle, form.Edsl);
    // Once the hook has returned and the keyboard is gone, the form's pointer to it reads null.
    EXPECT_TRUE(form.frmkeyboardminForAccDeltails.isNull());

    // The last box pressed, not the last typed into, is the key target.
    pressMouseOn(form.edtcx);
    EXPECT_EQ(GintKeyTargetHandle, form.edtcx);
}

// The search keyboard leaves 下单, 结账, 整单备注 and the other buttons and boxes of the bill
// screen free where the screen has room (the bill list's empty rows).
TEST_P(TfrmAccountDetailsTest, the_search_keyboard_leaves_the_bill_screens_controls_free)
{
    for (QScreen *screen : tillScreens()) {
        SCOPED_TRACE(screen->name().toStdString());
        TfrmAccountDetails &form = open();
        placeOnScreen(&form, screen);
        form.setWindowState(Qt::WindowMaximized);
        QApplication::processEvents();
        bool opened = false;
        QStringList covered;
        ScopedShowModalHook hook([&](QDialog *dialog) {
            auto *keyboard = qobject_cast<TfrmKeyBoardmin *>(dialog);
            if (!keyboard)
                return 0;
            keyboard->open();
            opened = true;
            // Lists the bill screen's controls the keyboard covers although the screen had room to
            // place it elsewhere; the list must be empty.
            covered = keyboardCoversWithRoom(keyboard);
            keyboard->close();
            return 0;
        });
        form.sbtOpenKB->click();
        EXPECT_TRUE(opened);
        EXPECT_EQ(covered.join(QStringLiteral(", ")).toStdString(), "");
    }
}

TEST_P(TfrmAccountDetailsTest, closing_the_screen_closes_its_open_keyboard)
{
    TfrmAccountDetails &form = open();
    bool keyboardLeftOpen = false;
    // Clicks the back button once the keyboard's own run has started.
    QTimer::singleShot(0, &form, [&form] { form.suiButton1->click(); });
    // Only reached when the keyboard outlives the screen.
    QTimer::singleShot(3000, &form, [&form, &keyboardLeftOpen] {
        if (form.frmkeyboardminForAccDeltails) {
            keyboardLeftOpen = true;
            form.frmkeyboardminForAccDeltails->close();
        }
    });
    form.sbtOpenKB->click();
    EXPECT_FALSE(keyboardLeftOpen);
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(form.frmkeyboardminForAccDeltails.isNull());
}

TEST_P(TfrmAccountDetailsTest, quantity_takes_digits_and_the_point_and_enter_orders)
{
    TfrmAccountDetails &form = open();
    form.Edsl->clear();
    // The letter, the blank and the minus are dropped, the digits and the point make 2.5, and
    // Return orders the current dish, the first tile's D01.
    type(form.Edsl,
         {Qt::Key_A, Qt::Key_2, Qt::Key_Space, Qt::Key_Minus, Qt::Key_Period, Qt::Key_5,
          Qt::Key_Return});
    EXPECT_TRUE(m_boxes->texts().isEmpty()) << m_boxes->texts().join('|').toStdString();
    EXPECT_EQ(
        db().scalar(QStringLiteral("select Number from xsmx where ProductNo='D01'")).toDouble(),
        2.5);
    // After ordering the quantity goes back to 1 and the screen stays open.
    EXPECT_EQ(form.Edsl->text(), QStringLiteral("1"));
    EXPECT_TRUE(form.isVisible());
}

TEST_P(TfrmAccountDetailsTest, search_runs_on_typing_and_enter_and_up_down_move_the_dish)
{
    TfrmAccountDetails &form = open();
    // "d0" in lower case still finds the four D codes.
    type(form.edtcx, {Qt::Key_D, Qt::Key_0});
    ASSERT_EQ(form.grdsp->count(), 4); // D01 .. D04
    // Down twice and Up once move the current dish from 0 to 1, and the arrow keys leave the
    // search text unchanged.
    type(form.edtcx, {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up});
    EXPECT_EQ(form.grdsp->current(), 1);
    EXPECT_EQ(form.edtcx->text(), QStringLiteral("d0"));

    form.Edsl->setText(QStringLiteral("1"));
    // Return in the quantity box orders the current dish, D02.
    type(form.Edsl, {Qt::Key_Return});
    EXPECT_EQ(db().scalar(QStringLiteral("select ProductNo from xsmx")).toString(),
              QStringLiteral("D02"));

    form.edtcx->setText(QStringLiteral("gbjd"));
    // "gbjd" finds exactly one tile, 宫保鸡丁.
    type(form.edtcx, {Qt::Key_Return});
    ASSERT_EQ(form.grdsp->count(), 1);
    EXPECT_TRUE(form.grdsp->textAt(0).startsWith(QStringLiteral("宫保鸡丁")));

    // Set meals move the same way.
    form.btc->click();
    form.edtcx->clear();
    // With set meals shown, an empty search lists the one set meal, and Down keeps it current at
    // 0.
    type(form.edtcx, {Qt::Key_Return, Qt::Key_Down});
    EXPECT_EQ(form.grdtc->count(), 1);
    EXPECT_EQ(form.grdtc->current(), 0);
}

} // namespace

// The bill-screen suite runs once for each test engine, named by engineName.
INSTANTIATE_TEST_SUITE_P(Engines, TfrmAccountDetailsTest, ::testing::ValuesIn(testEngines()),
                         engineName);
