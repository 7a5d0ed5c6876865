// The fast-food screen as a cashier uses it: the bill shown, tiles and click modes, the keypads,
// line commands, hold and recall, the checkout and leaving.
#include "../support/modelsignals.h"
#include "../support/salelinegridcheck.h"
#include "../support/scriptedmessageboxes.h"
#include "../support/sqltracecapture.h"
#include "../support/tillscreens.h"
#include "takeawaytest.h"

#include <frontdesk/checkout/forms/kcjzfrm.h>
#include <frontdesk/fastfood/fastfoodbills.h>
#include <frontdesk/fastfood/fastfoodlines.h>
#include <frontdesk/fastfood/fastfoodordering.h>
#include <frontdesk/fastfood/forms/WnTakeAway.h>
#include <frontdesk/fastfood/forms/kcgzfrm.h>
#include <frontdesk/fastfood/heldsales.h>
#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/foundation/ui/untMouseKeyEvent.h>
#include <frontdesk/foundation/ui/wnfrmSet.h>
#include <frontdesk/printing/customersale.h>
#include <frontdesk/tables/forms/kcgbslfrm.h>
#include <frontdesk/tables/forms/tilegrid.h>
#include <frontdesk/tables/linepricing.h>
#include <frontdesk/tables/soldout.h>

#include <common/untPublicConst.h>
#include <platform/db/query.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QFile>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTableView>

#include <memory>

using namespace MoneyLiterals;

namespace {

// Opens the real fast-food form on the seeded menu, with message boxes scripted and the program's
// end only counted.
class TfrmTakeAwayTest : public TakeAwayTest
{
protected:
    void SetUp() override
    {
        TakeAwayTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // A cash payment method usable at the front desk, for the checkout to offer.
        db().exec(QStringLiteral("insert into fkfs (PaymentMethod, ReceptionUse) values (?, ?)"),
                  {QStringLiteral("现金"), QStringLiteral("true")});
        // Each right is granted, order mode 0, back-to-dining-room mode, no desk entry and no cash
        // drawer port; single tests change one of these to reach a refusal or another path.
        GstrReceptionUse = QStringLiteral("true");
        GintJzddy = 1;
        GintXtcsReceiptNumber = 1;
        GintGzzOrderMode = 0;
        GintSkyIsAllowed = 1;
        GintSkyBackstageFunction = 1;
        GrecSystemInfo.int_sky_tc = 1;
        GintXtcsTakeawayMode = 0;
        GintXtcsTADeskNo = 0;
        GstrGzzOpenMoneyBoxExport.clear();
        SetCapsLockOn(false);
        m_boxes = std::make_unique<ScriptedMessageBoxes>();
        // The till sold bill 14 before: the screen starts on bill 00000015.
        fastFoodLine(QStringLiteral("00000014"), 4).settled().insert(db());
    }

    // The form goes first; the checkout and hold dialogs are globals the tests may have created,
    // and the open flags are reset because showing the form sets them.
    void TearDown() override
    {
        m_form.reset();
        delete kcjzfom;
        delete kcgzfom;
        FreeSettingsMenu();
        m_boxes.reset();
        GboolTakeAwayOpen = false;
        GboolCheckoutOpen = false;
        TakeAwayTest::TearDown();
    }

    // The form is created once and reused, so a hide followed by open() shows the same form again,
    // as a cashier change does; the program's end is replaced by a counter.
    TfrmTakeAway &open()
    {
        if (!m_form) {
            m_form = std::make_unique<TfrmTakeAway>();
            m_form->setProgramEnd([this] { ++m_programEnds; });
        }
        m_form->show();
        // Activates the window and puts focus in the search box, as a cashier finds it on opening.
        QApplication::setActiveWindow(m_form.get());
        m_form->edtSearch->setFocus();
        return *m_form;
    }

    /** Touches the tile that shows the text, paging to it. */
    QPushButton *tile(TileGrid *grid, const QString &text)
    {
        // Takes the first tile whose caption contains the text; setCurrent pages the grid to it,
        // and the button index is counted from the page's top, e.g. tile 9 with top 6 is button 3.
        for (int i = 0; i < grid->count(); ++i)
            if (grid->textAt(i).contains(text)) {
                grid->setCurrent(i);
                return grid->button(i - grid->top());
            }
        // Returns null after recording the failure, so touch() clicks nothing.
        ADD_FAILURE() << "no tile for " << text.toStdString();
        return nullptr;
    }

    void touch(const QString &text, bool setMeal = false)
    {
        if (QPushButton *b = tile(setMeal ? m_form->grdtc : m_form->grdsp, text))
            b->click();
    }

    // The first word of each caption's second line, which is the dish number the tests compare,
    // e.g. "D01".
    QStringList tileNumbers(TileGrid *grid)
    {
        QStringList numbers;
        for (int i = 0; i < grid->count(); ++i)
            numbers
                << grid->textAt(i).section(QLatin1Char('\n'), 1, 1).section(QLatin1Char(' '), 0, 0);
        return numbers;
    }

    QString cell(int row, int column)
    {
        return m_form->d->model()->index(row, column).data().toString();
    }

    /** A key of a pad by its caption. */
    QPushButton *key(QWidget *pad, const QString &caption)
    {
        for (QPushButton *b : pad->findChildren<QPushButton *>())
            if (b->text() == caption)
                return b;
        ADD_FAILURE() << "no key " << caption.toStdString();
        return nullptr;
    }

    // Dish count, money, paid-in and YH money, in the same order as the fields of FormatBillTotals
    // that the read-back test compares them with.
    QString totals()
    {
        return QStringList {m_form->lblDishesNum->text(), m_form->txtys->text(),
                            m_form->txtss->text(), m_form->lblYHMoney->text()}
            .join(QLatin1Char(' '));
    }

    std::unique_ptr<ScriptedMessageBoxes> m_boxes;
    std::unique_ptr<TfrmTakeAway> m_form;
    // How many times the form asked to end the program.
    int m_programEnds = 0;
};

TEST_P(TfrmTakeAwayTest, a_show_prepares_the_next_bill)
{
    // A settled line of bill 14 whose bz9 is "00041"; the screen offers "00042" next, while the
    // bill 00000015 with water number 5 follows the bill 14 that SetUp settled.
    fastFoodLine(QStringLiteral("00000014"), 4)
        .settled()
        .set(QStringLiteral("bz9"), QStringLiteral("00041"))
        .insert(db());
    TfrmTakeAway &form = open();
    EXPECT_TRUE(GboolTakeAwayOpen);
    EXPECT_EQ(form.txtkcdh->text(), QStringLiteral("00000015"));
    EXPECT_EQ(GstrFastBillOddNumbers, QStringLiteral("00000015"));
    EXPECT_EQ(GintFastBillWaterNo, 5);
    EXPECT_EQ(form.txtrls->text(), QStringLiteral("00042"));
    EXPECT_EQ(totals(), QStringLiteral("0 0 0 0"));
    EXPECT_EQ(form.d->model()->rowCount(), 0);
    EXPECT_EQ(form.txtxs->text(), QStringLiteral("销售"));
    EXPECT_EQ(form.bxs->text(), QStringLiteral("退菜"));
    EXPECT_EQ(form.btc->text(), QStringLiteral("显示套餐"));
    EXPECT_TRUE(form.panlsz->isVisible());
    EXPECT_FALSE(form.panlzm->isVisible());
    EXPECT_FALSE(form.grdtc->isVisible());
    EXPECT_FALSE(form.pnlMiddle->isVisible());
    EXPECT_FALSE(form.bkqx->isVisible());
    // The hidden drawer leaves no gap: "交班" follows "报表" directly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // The step from the report button to the handover button equals the step between two
    // neighbouring buttons, so the hidden drawer button takes up no space.
    EXPECT_EQ(form.bjb->pos() - form.bqd->pos(), form.suiButton63->pos() - form.suiButton61->pos());
    EXPECT_FALSE(form.edzh->isVisible());
    EXPECT_EQ(form.suiButtonBackOrExit->text(), QStringLiteral("返回正餐"));
    EXPECT_EQ(form.rz2->text(), QStringLiteral("0009 - 张三"));
    EXPECT_EQ(form.rz4->text(), QStringLiteral("本机编号: 001"));
    EXPECT_EQ(form.windowTitle(),
              GstrProductTitle + "(版本:" + GstrVersion + ")-" + GstrTakeAwayTitle);
    EXPECT_EQ(QApplication::focusWidget(), form.edtSearch);

    // Classes in their order, without set meals; every dish and set meal listed.
    EXPECT_EQ(form.grddl->count(), 3);
    EXPECT_EQ(form.grddl->textAt(0), QStringLiteral("热菜"));
    EXPECT_EQ(tileNumbers(form.grdsp), (QStringList {"D01", "D02", "D03", "D04", "D05", "D06"}));
    EXPECT_EQ(tileNumbers(form.grdtc), (QStringList {"T01", "T02"}));
}

TEST_P(TfrmTakeAwayTest, every_control_and_bill_line_takes_a_finger_on_each_screen)
{
    // A fresh form on each till screen; the controls that are too small are joined into one
    // string, so a failure names them.
    for (QScreen *screen : tillScreens()) {
        m_form = std::make_unique<TfrmTakeAway>();
        placeOnScreen(m_form.get(), screen);
        EXPECT_EQ(tooSmallForFinger(m_form.get()).join(QStringLiteral(", ")).toStdString(), "")
            << screen->name().toStdString();
    }
}

TEST_P(TfrmTakeAwayTest, the_screen_fits_every_till_screen)
{
    for (QScreen *screen : tillScreens()) {
        SCOPED_TRACE(screen->size().width());
        m_form = std::make_unique<TfrmTakeAway>();
        placeOnScreen(m_form.get(), screen);
        EXPECT_TRUE(fitsScreen(m_form.get(), screen));
        for (QWidget *w : std::initializer_list<QWidget *> {
                 m_form->bjz, m_form->suiButton13, m_form->bxs, m_form->bjs,
                 m_form->suiButtonBackOrExit, m_form->grdsp->button(0)})
            EXPECT_TRUE(reachableOnScreen(w)) << w->objectName().toStdString();
        // One page of dish tiles holds exactly the columns times the rows that the layout computes
        // for this screen size.
        const TakeAwayPanels panels = TakeAwayPanels::forScreen(screen->size());
        EXPECT_EQ(m_form->grdsp->pageSize(), panels.dishColumns * panels.dishRows);
        // Every column of the bill grid in sight, its header whole.
        QHeaderView *header = m_form->d->horizontalHeader();
        // The header fits inside the viewport, and each section is at least as wide as its own
        // title text.
        EXPECT_LE(header->length(), m_form->d->viewport()->width());
        for (int c = 0; c < header->count(); ++c)
            EXPECT_GE(header->sectionSize(c),
                      header->fontMetrics().horizontalAdvance(
                          m_form->d->model()->headerData(c, Qt::Horizontal).toString()))
                << m_form->d->model()->headerData(c, Qt::Horizontal).toString().toStdString();
    }
    // The layout's counts, never zero however narrow the screen.
    const struct
    {
        QSize screen;
        int classRows, dishColumns, dishRows, setMealColumns;
    } cases[] = {{{1024, 768}, 4, 4, 6, 5},
                 {{1280, 800}, 5, 5, 7, 6},
                 {{1280, 1024}, 7, 5, 9, 6},
                 {{1024, 1024}, 5, 4, 9, 5},
                 {{400, 100}, 1, 1, 1, 1}};
    for (const auto &c : cases) {
        const TakeAwayPanels p = TakeAwayPanels::forScreen(c.screen);
        EXPECT_EQ(p.classRows, c.classRows);
        EXPECT_EQ(p.dishColumns, c.dishColumns);
        EXPECT_EQ(p.dishRows, c.dishRows);
        EXPECT_EQ(p.setMealColumns, c.setMealColumns);
    }
}

TEST_P(TfrmTakeAwayTest, dish_tiles_are_of_one_size_and_their_captions_fit)
{
    db().exec(QStringLiteral("update sp set ProductName=?, Ename=? where ProductNo='D01'"),
              {QStringLiteral("宫保鸡丁盖浇饭"), QStringLiteral("gongbaojiding")});
    // Too long for any tile at a readable size: shortened at its end, never cut at both sides.
    db().exec(QStringLiteral("update sp set Ename=? where ProductNo='D02'"),
              {QStringLiteral("Steamed rice with chicken and mushrooms")});
    for (QScreen *screen : tillScreens()) {
        SCOPED_TRACE(screen->size().width());
        m_form = std::make_unique<TfrmTakeAway>();
        placeOnScreen(m_form.get(), screen);
        for (TileGrid *grid : {m_form->grdsp, m_form->grddl}) {
            SCOPED_TRACE(grid->objectName().toStdString());
            // Every button on the page is compared with the first one, so columns and rows are
            // uniform.
            const QSize first = grid->button(0)->size();
            for (int i = 0; i < grid->pageSize(); ++i) {
                QPushButton *b = grid->button(i);
                // Whole columns and rows: a pixel of rounding at most.
                EXPECT_LE(std::abs(b->width() - first.width()), 1) << i;
                EXPECT_LE(std::abs(b->height() - first.height()), 1) << i;
                // Hidden buttons fill the empty slots of a page and carry no text to measure.
                if (b->isHidden())
                    continue;
                // Each caption line must fit the width less a 4-pixel margin.
                const QFontMetrics metrics(b->font());
                const QStringList lines = b->text().split(QLatin1Char('\n'));
                for (const QString &line : lines)
                    EXPECT_LE(metrics.horizontalAdvance(line), b->width() - 4)
                        << line.toStdString();
                // A pinyin of usual length is shown whole: the button's text equals the grid's
                // caption.
                if (grid->textAt(grid->top() + i).contains(QStringLiteral("gongbaojiding"))) {
                    EXPECT_EQ(b->text(), grid->textAt(grid->top() + i));
                }
                // All the lines stacked together must fit the button's height.
                EXPECT_LE(metrics.lineSpacing() * lines.size(), b->height())
                    << b->text().toStdString();
            }
        }
    }
}

// A long dish name is not shrunk out of reading: it takes a second line, and what does not fit
// there either ends in an ellipsis.
TEST_P(TfrmTakeAwayTest, a_long_dish_name_stays_readable_over_two_lines_on_each_screen)
{
    // The smallest text a cashier reads at a glance on the till's screens.
    constexpr int readablePixelSize = 12;
    // longName cannot fit even on two lines of a tile, while fairlyLong can.
    const QString longName = QStringLiteral("招牌秘制香辣小龙虾配时蔬盖浇饭加大份");
    const QString fairlyLong = QStringLiteral("香辣小龙虾盖浇饭");
    db().exec(QStringLiteral("update sp set ProductName=? where ProductNo='D01'"), {longName});
    db().exec(QStringLiteral("update sp set ProductName=? where ProductNo='D02'"), {fairlyLong});
    for (QScreen *screen : tillScreens()) {
        SCOPED_TRACE(screen->size().width());
        m_form = std::make_unique<TfrmTakeAway>();
        placeOnScreen(m_form.get(), screen);
        TileGrid *grid = m_form->grdsp;
        int checked = 0;
        for (int i = 0; i < grid->pageSize(); ++i) {
            const QString caption = grid->textAt(grid->top() + i);
            // The caption's first line is the dish name; the other dishes are skipped.
            const QString name = caption.section(QLatin1Char('\n'), 0, 0);
            if (name != longName && name != fairlyLong)
                continue;
            ++checked;
            QPushButton *b = grid->button(i);
            SCOPED_TRACE(b->text().toStdString());
            EXPECT_GE(QFontInfo(b->font()).pixelSize(), readablePixelSize);
            const QFontMetrics metrics(b->font());
            QStringList lines = b->text().split(QLatin1Char('\n'));
            for (const QString &line : lines)
                EXPECT_LE(metrics.horizontalAdvance(line), b->width() - 4);
            EXPECT_LE(metrics.lineSpacing() * lines.size(), b->height());
            // The number and price line stays whole under the name.
            EXPECT_TRUE(lines.contains(caption.section(QLatin1Char('\n'), 1, 1)));
            ASSERT_GE(lines.size(), 2);
            // When the button has more lines than the caption, the name was wrapped, so its first
            // two lines are joined; e.g. a caption with one "\n" has 2 lines, and a button with 3
            // lines wrapped the name.
            QString shownName = lines.at(0);
            if (lines.size() > caption.count(QLatin1Char('\n')) + 1)
                shownName += lines.at(1);
            // fairlyLong must appear in full, while longName must end in an ellipsis after a
            // prefix of at least 8 characters.
            if (name == fairlyLong) {
                EXPECT_EQ(shownName, name);
            } else {
                ASSERT_TRUE(shownName.endsWith(QChar(0x2026)));
                shownName.chop(1);
                EXPECT_TRUE(name.startsWith(shownName));
                EXPECT_GE(shownName.size(), 8);
            }
        }
        // Both renamed dishes must lie on the first page of every screen.
        EXPECT_EQ(checked, 2);
    }
}

TEST_P(TfrmTakeAwayTest, tiles_are_wide_enough_for_a_usual_pinyin_at_the_screen_s_font)
{
    db().exec(QStringLiteral("update sp set ProductName=?, Ename=? where ProductNo='D01'"),
              {QStringLiteral("宫保鸡丁"), QStringLiteral("gongbaojiding")});
    db().exec(QStringLiteral("update sp set ProductName=?, Ename=? where ProductNo='D02'"),
              {QStringLiteral("麻婆豆腐"), QStringLiteral("mapodoufu")});
    for (QScreen *screen : tillScreens()) {
        SCOPED_TRACE(screen->size().width());
        m_form = std::make_unique<TfrmTakeAway>();
        placeOnScreen(m_form.get(), screen);
        // Every tile on the page is at least 96 pixels wide and one finger high.
        const auto wideEnough = [](TileGrid *grid) {
            for (int i = 0; i < grid->pageSize(); ++i) {
                EXPECT_GE(grid->button(i)->width(), 96) << i;
                EXPECT_GE(grid->button(i)->height(), fingerHeight) << i;
            }
        };
        wideEnough(m_form->grdsp);
        for (int i = 0; i < m_form->grdsp->pageSize(); ++i) {
            const QString caption = m_form->grdsp->textAt(m_form->grdsp->top() + i);
            if (!caption.contains(QStringLiteral("gongbaojiding"))
                && !caption.contains(QStringLiteral("mapodoufu")))
                continue;
            // Whole, and not in a smaller font than the rest of the screen.
            QPushButton *b = m_form->grdsp->button(i);
            // The caption is whole and the tile has no style sheet of its own, so its font is the
            // screen's font.
            EXPECT_EQ(b->text(), caption);
            EXPECT_EQ(b->styleSheet(), QString()) << caption.toStdString();
        }
        m_form->btc->click(); // the set meals take the classes' place
        QApplication::processEvents();
        ASSERT_TRUE(m_form->grdtc->isVisible());
        wideEnough(m_form->grdtc);
    }
}

TEST_P(TfrmTakeAwayTest, a_touch_adds_by_the_tills_order_mode)
{
    struct Case
    {
        int mode;
        int afterClick;
        int afterDoubleClick;
    };
    // In mode 0 a click adds 1 and the double click adds 2 more (3 in all); in mode 1 only the
    // double click adds, 1 in all; in mode 2 neither adds.
    for (const Case &c : {Case {0, 1, 3}, Case {1, 0, 1}, Case {2, 0, 0}}) {
        SCOPED_TRACE(c.mode);
        // Clears the open lines so each mode counts from zero; the form is reused from one case to
        // the next.
        db().exec(QStringLiteral("delete from xsmx where Checkout=0"));
        GintGzzOrderMode = c.mode;
        TfrmTakeAway &form = open();
        QPushButton *rice = tile(form.grdsp, QStringLiteral("米饭"));
        ASSERT_TRUE(rice);
        rice->click();
        // Whatever the mode, the click shows the dish's price of 2.
        EXPECT_EQ(form.Edjg->text(), QStringLiteral("2"));
        EXPECT_EQ(lines({QStringLiteral("Number")}).join(QLatin1Char(',')),
                  c.afterClick ? QString::number(c.afterClick) : QString());
        // A double click: press, release, double click, release.
        const QPointF at(rice->rect().center());
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                  QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, at, rice->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                              Qt::NoModifier);
            QApplication::sendEvent(rice, &event);
        }
        // Sums the quantities of every open line, not just the first one.
        EXPECT_EQ(
            count(QStringLiteral("select coalesce(sum(Number),0) from xsmx where Checkout=0")),
            c.afterDoubleClick);
    }
}

TEST_P(TfrmTakeAwayTest, dishes_and_set_meals_go_on_the_bill_with_their_totals)
{
    TfrmTakeAway &form = open();
    // Two touches of the same dish merge into one line of quantity 2: 2 × 28 gives the 56 in the
    // totals.
    touch(QStringLiteral("宫保鸡丁"));
    touch(QStringLiteral("宫保鸡丁"));
    EXPECT_EQ(form.d->model()->rowCount(), 1);
    EXPECT_EQ(cell(0, 1), QStringLiteral("1"));
    EXPECT_EQ(cell(0, 4), QStringLiteral("2"));
    EXPECT_EQ(cell(0, 7), QStringLiteral("点击添加口味"));
    EXPECT_EQ(totals(), QStringLiteral("2 56 56 0"));
    EXPECT_EQ(form.txtrls->text(), QStringLiteral("00001"));

    // A class shows its dishes, other tills' ones too; "全部" every dish.
    form.grddl->touch(1);
    EXPECT_EQ(tileNumbers(form.grdsp), (QStringList {"D02", "D04", "D06"}));
    form.grddl->touch(2);
    EXPECT_EQ(form.grdsp->count(), 6);

    // The set meal panel replaces the right-hand panel; the set meal adds 4 grid rows and moves
    // the totals from 2 and 56 to 7 and 91.
    form.btc->click();
    EXPECT_EQ(form.btc->text(), QStringLiteral("隐藏套餐"));
    EXPECT_FALSE(form.pnlrightMR->isVisible());
    EXPECT_TRUE(form.grdtc->isVisible());
    touch(QStringLiteral("午餐套餐"), true);
    EXPECT_EQ(form.d->model()->rowCount(), 5);
    EXPECT_EQ(totals(), QStringLiteral("7 91 91 0"));
    form.btc->click();
    EXPECT_TRUE(form.pnlrightMR->isVisible());

    // Sold out: refused in a message box, nothing added.
    SoldOut::addDish(db(), {QStringLiteral("D02"), QStringLiteral("拍黄瓜"), QString(), QString()},
                     today());
    touch(QStringLiteral("拍黄瓜"));
    EXPECT_EQ(m_boxes->texts(), QStringList {SoldOut::refusal});
    EXPECT_EQ(m_boxes->shown().value(0).kind, MessageBoxKind::System);
    EXPECT_EQ(form.d->model()->rowCount(), 5);
}

// A touch costs its statements, not a grid built anew: a merged dish repaints its row, a new
// line is inserted at the end, the lines above stay as they were.
TEST_P(TfrmTakeAwayTest, a_touch_changes_only_its_line_in_the_grid)
{
    TfrmTakeAway &form = open();
    touch(QStringLiteral("宫保鸡丁"));
    ASSERT_EQ(form.d->model()->rowCount(), 1);
    {
        // Records what the model announces during one touch: a merge must change only row 0, with
        // no reset and no insert.
        ModelSignals told(form.d->model());
        touch(QStringLiteral("宫保鸡丁"));
        EXPECT_EQ(told.resets, 0);
        EXPECT_TRUE(told.inserted.isEmpty());
        EXPECT_EQ(told.changed, (QVector<QPair<int, int>> {{0, 0}}));
        EXPECT_EQ(cell(0, 4), QStringLiteral("2"));
    }
    // A new dish is inserted as row 1, becomes the current row, and nothing else changes; the
    // totals become 3 and 68, i.e. 56 + 12.
    ModelSignals told(form.d->model());
    touch(QStringLiteral("拍黄瓜"));
    EXPECT_EQ(told.resets, 0);
    EXPECT_EQ(told.inserted, (QVector<QPair<int, int>> {{1, 1}}));
    EXPECT_TRUE(told.changed.isEmpty());
    EXPECT_EQ(form.d->currentIndex().row(), 1);
    EXPECT_EQ(totals(), QStringLiteral("3 68 68 0"));
}

// A touch reads back only the lines it wrote and moves the totals by them, exactly: grid and
// totals stay those of the bill in the database, online-order lines counted but not shown.
TEST_P(TfrmTakeAwayTest, a_touch_reads_back_only_its_lines_and_keeps_grid_and_totals_true)
{
    // Two lines already on bill 15: a priced rice line and an online-order line, which counts in
    // the totals but is not shown in the grid.
    fastFoodLine(QStringLiteral("00000015"), 15)
        .dish("D03", "米饭")
        .priced(2_yuan, 3, 90, 1_yuan)
        .set("PriceMode", "售价")
        .insert(db());
    fastFoodLine(QStringLiteral("00000015"), 15)
        .dish("D01", "宫保鸡丁")
        .priced(28_yuan)
        .set("PriceMode", "网络订单")
        .insert(db());
    TfrmTakeAway &form = open();
    ASSERT_EQ(form.currentBill().oddNumbers, QStringLiteral("00000015"));
    struct Step
    {
        const char *name;
        QString tile;
        bool setMeal;
        QString quantity;
    };
    const Step steps[] = {
        {"a dish", QStringLiteral("宫保鸡丁"), false, QStringLiteral("1")},
        {"the same dish merged into its line", QStringLiteral("宫保鸡丁"), false,
         QStringLiteral("2")},
        {"a dish by 2.5", QStringLiteral("拍黄瓜"), false, QStringLiteral("2.5")},
        {"a set meal", QStringLiteral("午餐套餐"), true, QStringLiteral("1")},
    };
    // The selection of all open lines; no touch may send it again.
    const PanelSelection whole = FastFoodOrdering::openLines(QStringLiteral("00000015"));
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        // Switches the visible panel to the grid that the step touches.
        if (step.setMeal != form.grdtc->isVisible())
            form.btc->click();
        // The quantity for the next touch, e.g. 2.5.
        form.Edsl->setText(step.quantity);
        SqlTraceCapture trace;
        touch(step.tile, step.setMeal);
        const QString statements = trace.text();
        ASSERT_TRUE(m_boxes->texts().isEmpty()) << m_boxes->texts().join('|').toStdString();
        // After each touch the grid must still match the stored lines, and the labels must equal
        // the totals computed from the database.
        expectNoWholeReread(statements, whole);
        ASSERT_NO_FATAL_FAILURE(expectGridShowsStoredLines(db(), form.d->lines(), whole));
        const BillTotalsText t = FormatBillTotals(ReadBillTotals(db(), QStringLiteral("00000015")));
        EXPECT_EQ(totals(),
                  QStringList({t.lblDishesNum, t.lblMoney, t.lblPaidIn, t.lblYHMoney})
                      .join(QLatin1Char(' ')));
    }
}

TEST_P(TfrmTakeAwayTest, the_keypads_type_into_the_search)
{
    TfrmTakeAway &form = open();
    // Shows the letter pad in place of the digit pad.
    form.suiButton20->click();
    EXPECT_TRUE(form.panlzm->isVisible());
    EXPECT_FALSE(form.panlsz->isVisible());
    for (const char *k : {"g", "b"})
        key(form.panlzm, QString::fromLatin1(k))->click();
    // Typed as the keys show them, found whatever the case of the dish's letters.
    EXPECT_EQ(form.edtSearch->text(), QStringLiteral("gb"));
    EXPECT_EQ(tileNumbers(form.grdsp), QStringList {"D01"});
    EXPECT_EQ(QApplication::focusWidget(), form.edtSearch);

    // Two backspaces empty the search before switching back to the digits.
    key(form.panlzm, QStringLiteral("←"))->click();
    key(form.panlzm, QStringLiteral("←"))->click();
    form.suiButton56->click();
    EXPECT_TRUE(form.panlsz->isVisible());
    for (const char *k : {"6", "9", "0", "1", "0", "0"})
        key(form.panlsz, QString::fromLatin1(k))->click();
    EXPECT_EQ(form.edtSearch->text(), QStringLiteral("690100"));
    // Till 002's cola is not found here.
    EXPECT_EQ(tileNumbers(form.grdsp), (QStringList {"D01", "D02", "D03", "D05", "D06"}));
    // The arrows move the dish under the cursor; Enter searches again.
    key(form.panlsz, QStringLiteral("↓"))->click();
    key(form.panlsz, QStringLiteral("↓"))->click();
    // Two presses of the down arrow move the cursor to tile 2, and the price box shows that dish's
    // price.
    EXPECT_EQ(form.grdsp->current(), 2);
    EXPECT_EQ(form.Edjg->text(), QStringLiteral("2"));
    // The "3" extends the search to "6901003", which, once searched again, leaves only D03; no
    // line is added.
    key(form.panlsz, QStringLiteral("3"))->click();
    key(form.panlsz, QStringLiteral("←┘"))->click();
    EXPECT_EQ(tileNumbers(form.grdsp), QStringList {"D03"});
    EXPECT_TRUE(lines({QStringLiteral("zj")}).isEmpty());
}

TEST_P(TfrmTakeAwayTest, return_mode_needs_the_right_and_rings_up_negative_lines)
{
    TfrmTakeAway &form = open();
    // Without the return right the mode is refused and stays on sale.
    GrecSystemInfo.int_sky_tc = 0;
    form.bxs->click();
    EXPECT_EQ(m_boxes->texts(), QStringList {FastFoodLineText::noReturnRight});
    EXPECT_EQ(form.txtxs->text(), QStringLiteral("销售"));

    GrecSystemInfo.int_sky_tc = 1;
    // With the right, the mode switches and the button offers the way back; one rice is rung as a
    // return and one as a sale.
    form.bxs->click();
    EXPECT_EQ(form.txtxs->text(), QStringLiteral("退菜"));
    EXPECT_EQ(form.bxs->text(), QStringLiteral("点菜"));
    touch(QStringLiteral("米饭"));
    form.bxs->click();
    EXPECT_EQ(form.txtxs->text(), QStringLiteral("点菜"));
    EXPECT_EQ(form.bxs->text(), QStringLiteral("退菜"));
    touch(QStringLiteral("米饭"));
    // The -1 and +1 lines cancel, so every total is zero.
    EXPECT_EQ(lines({QStringLiteral("Number"), QStringLiteral("Flag")}),
              (QStringList {"-1|退菜", "1|点菜"}));
    EXPECT_EQ(totals(), QStringLiteral("0 0 0 0"));
}

TEST_P(TfrmTakeAwayTest, lines_are_marked_deleted_and_adjusted_from_the_grid)
{
    TfrmTakeAway &form = open();
    touch(QStringLiteral("宫保鸡丁"));
    form.btc->click();
    touch(QStringLiteral("午餐套餐"), true);
    form.btc->click();
    touch(QStringLiteral("拍黄瓜"));
    // The dish, the set meal's header and its contents, then D02: 6 rows.
    ASSERT_EQ(form.d->model()->rowCount(), 6);

    // Marking the header marks its contents too: "011110" is IsSelected per line in zj order.
    form.d->clicked(form.d->model()->index(1, 0)); // the set meal's header
    EXPECT_EQ(lines({QStringLiteral("IsSelected")}).join(QString()), QStringLiteral("011110"));
    EXPECT_EQ(form.d->model()->index(2, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    // Marking a content on its own is refused, yet the set meal change button shows for it;
    // clicking the dish row hides the button again.
    form.d->clicked(form.d->model()->index(3, 0)); // a content
    EXPECT_EQ(m_boxes->texts(), QStringList {FastFoodLineText::contentNotAlone});
    EXPECT_TRUE(form.tcgh->isVisible());
    form.d->clicked(form.d->model()->index(0, 0));
    EXPECT_FALSE(form.tcgh->isVisible());

    m_boxes->clear();
    // The dish and the set meal are both marked, so the line command asks for a single line, in an
    // information box.
    form.bjs->click(); // two marked: the dish and the set meal
    EXPECT_EQ(m_boxes->texts(), QStringList {FastFoodLineText::chooseOne});
    EXPECT_EQ(m_boxes->shown().value(0).kind, MessageBoxKind::Information);

    m_boxes->clear();
    // The first answer declines the delete question, so all rows stay.
    m_boxes->queueAnswer(0);
    form.suiButton13->click();
    EXPECT_EQ(m_boxes->texts(), QStringList {FastFoodLineText::deleteQuestion});
    EXPECT_EQ(form.d->model()->rowCount(), 6);
    // The second click deletes the marked dish and set meal, leaving D02 alone: 1 dish and 12.
    form.suiButton13->click();
    EXPECT_EQ(lines({QStringLiteral("ProductNo")}), QStringList {"D02"});
    EXPECT_EQ(totals(), QStringLiteral("1 12 12 0"));

    m_boxes->clear();
    // With nothing marked, the delete asks for dishes to be chosen.
    form.suiButton13->click();
    EXPECT_EQ(m_boxes->texts(), QStringList {FastFoodLineText::chooseDishes});

    // "全选" marks every line and turns into "反选", which unmarks them.
    form.d->horizontalHeader()->sectionClicked(0);
    EXPECT_EQ(form.d->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("反选"));
    EXPECT_EQ(lines({QStringLiteral("IsSelected")}).join(QString()), QStringLiteral("1"));
    form.d->horizontalHeader()->sectionClicked(0);
    EXPECT_EQ(form.d->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("全选"));
    EXPECT_EQ(lines({QStringLiteral("IsSelected")}).join(QString()), QStringLiteral("0"));
}

TEST_P(TfrmTakeAwayTest, a_gift_taken_back_refreshes_the_totals)
{
    TfrmTakeAway &form = open();
    touch(QStringLiteral("宫保鸡丁"));
    // Turns the line into a marked gift with its money given away, then reloads the grid from the
    // database.
    db().exec(QStringLiteral("update xsmx set ProductName=?, Flag=?, DiscountYHMoney=28, "
                             "PaidIn=0, IsSelected=1"),
              {QStringLiteral("宫保鸡丁(赠)"), QStringLiteral("赠送")});
    form.refreshQryXsmxOnetimesTakeAway();
    // The line command on a marked gift cancels the gift: the name loses its suffix, the flag goes
    // back to a sale, and the 28 counts again.
    form.bjs->click();
    EXPECT_EQ(m_boxes->texts(), QStringList {LinePricingText::cancelGift});
    EXPECT_EQ(cell(0, 2), QStringLiteral("宫保鸡丁"));
    EXPECT_EQ(cell(0, 3), QStringLiteral("点菜"));
    EXPECT_EQ(totals(), QStringLiteral("1 28 28 0"));
}

TEST_P(TfrmTakeAwayTest, the_line_dialogs_are_shown_through_their_entries)
{
    TfrmTakeAway &form = open();
    form.btc->click();
    touch(QStringLiteral("午餐套餐"), true);
    QStringList shown;
    SetMealSwapLine swapped;
    TakeAwayLineDialogs &dialogs = takeAwayLineDialogs();
    // Each dialog entry is replaced by a recorder; the scope guard restores the default entries
    // when the test ends.
    dialogs.quantity = [&](TfrmTakeAway &s, const QPoint &) {
        shown << "quantity " + s.qkcmx->asString(QStringLiteral("ProductName"));
    };
    // Also raises the line by 2, so the totals after the click must show 35 + 2 = 37.
    dialogs.flavour = [&](TfrmTakeAway &s) {
        shown << "flavour " + s.qkcmx->asString(QStringLiteral("ProductName")) + " "
                + GstrOrderScreen;
        // The dialog's change: the screen's totals follow it.
        db().exec(QStringLiteral("update xsmx set Money=Money+2, PaidIn=PaidIn+2 where zj=?"),
                  {s.qkcmx->value(QStringLiteral("zj"))});
    };
    dialogs.setMealSwap = [&](TfrmTakeAway &, const SetMealSwapLine &line) {
        shown << "swap " + GstrSetMealSwapCaller;
        swapped = line;
    };
    dialogs.wholeOrderRemark
        = [&](TfrmTakeAway &s) { shown << "remark " + s.currentBill().oddNumbers; };
    dialogs.typedQuantity = [&](TfrmTakeAway &s) {
        shown << "typed " + s.qkcmx->asString(QStringLiteral("ProductName"));
    };
    const auto reset = qScopeGuard([] { takeAwayLineDialogs() = TakeAwayLineDialogs(); });

    // Column 4 of the header row opens the quantity dialog; column 7 of a content opens the
    // flavour dialog.
    form.d->clicked(form.d->model()->index(0, 4));
    form.d->clicked(form.d->model()->index(2, 7));
    EXPECT_EQ(totals(), QStringLiteral("5 37 37 0"));
    form.tcgh->click();
    form.suiButton51->click();
    // Looked up by object name, to check that the button found is the one with this caption.
    auto *typed = form.findChild<QPushButton *>(QStringLiteral("suiButton55"));
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->text(), QStringLiteral("修改数量"));
    typed->click();
    EXPECT_EQ(shown,
              (QStringList {"quantity 午餐套餐", "flavour 米饭(套) kc", "swap kc",
                            "remark 00000015", "typed 米饭(套)"}));
    // The swap entry receives the content's food group and its count of sets.
    EXPECT_EQ(swapped.foodGroupNo, QStringLiteral("G2"));
    EXPECT_EQ(swapped.sets, 1);
}

TEST_P(TfrmTakeAwayTest, a_typed_quantity_refreshes_every_figure_and_the_second_screen)
{
    TfrmTakeAway &form = open();
    touch(QStringLiteral("宫保鸡丁"));
    ASSERT_EQ(totals(), QStringLiteral("1 28 28 0"));
    QList<CustomerSaleLine> guestsSee;
    // Records what the customer screen would read each time the bill changes.
    CustomerSale::setListener(
        [&](const QString &bill) { guestsSee = CustomerSale::read(Database::main(), bill); });
    TakeAwayLineDialogs &dialogs = takeAwayLineDialogs();
    dialogs.typedQuantity = [](TfrmTakeAway &s) { ShowQuantityForTakeAway(s); };
    const auto reset = qScopeGuard([] {
        takeAwayLineDialogs() = TakeAwayLineDialogs();
        CustomerSale::setListener(nullptr);
        delete kcgbslfom;
        kcgbslfom = nullptr;
    });
    // Answers the real quantity dialog with 3 and confirms it; any other dialog returns 0 unshown.
    ScopedShowModalHook hook([](QDialog *dialog) {
        auto *quantity = qobject_cast<Tkcgbslfom *>(dialog);
        if (!quantity)
            return 0;
        quantity->show();
        quantity->edsl->setText(QStringLiteral("3"));
        quantity->bqd->click();
        return quantity->result();
    });

    form.suiButton55->click();

    // Quantity 3 at 28 gives 84 in the grid, in the labels and on the customer screen.
    EXPECT_EQ(cell(0, 4), QStringLiteral("3"));
    EXPECT_EQ(totals(), QStringLiteral("3 84 84 0"));
    ASSERT_EQ(guestsSee.size(), 1);
    EXPECT_EQ(guestsSee[0].Number, 3);
    EXPECT_EQ(CustomerSale::total(guestsSee), 84_yuan);
}

TEST_P(TfrmTakeAwayTest, hold_and_recall_move_the_screen_between_bills)
{
    TfrmTakeAway &form = open();
    touch(QStringLiteral("宫保鸡丁"));
    touch(QStringLiteral("米饭"));
    // Routes the hold command to the real hold form; the guard clears the entry afterwards.
    settingsMenuForms().holdTakeAwayBill = ShowHoldForm;
    const auto reset = qScopeGuard([] { settingsMenuForms().holdTakeAwayBill = nullptr; });
    int step = 0; // hold, then recall
    // The settings dialog is answered by pressing its hold-or-recall button; the hold form is
    // answered by hold the first time and by recall the second.
    ScopedShowModalHook hook([&](QDialog *dialog) {
        if (dialog == frmSet) {
            frmSet->suibtnPayOrGuaClick();
            return 0;
        }
        if (dialog != kcgzfom)
            return 0;
        kcgzfom->show();
        (step++ == 0 ? kcgzfom->bgz : kcgzfom->btg)->click();
        return kcgzfom->result();
    });
    form.suiButton66->click();
    EXPECT_EQ(m_boxes->texts(), QStringList {HeldSaleText::holdQuestion});
    // Holding moves the screen to bill 16 with serial 00002, an empty grid and a quantity of 1,
    // and leaves one held sale.
    EXPECT_EQ(form.txtkcdh->text(), QStringLiteral("00000016"));
    EXPECT_EQ(GstrFastBillOddNumbers, QStringLiteral("00000016"));
    EXPECT_EQ(form.txtrls->text(), QStringLiteral("00002"));
    EXPECT_EQ(form.d->model()->rowCount(), 0);
    EXPECT_EQ(totals(), QStringLiteral("0 0 0 0"));
    EXPECT_EQ(form.Edsl->text(), QStringLiteral("1"));
    EXPECT_EQ(HeldSales::list(db()).size(), 1);

    m_boxes->clear();
    form.suiButton66->click();
    EXPECT_EQ(m_boxes->texts(), QStringList {HeldSaleText::recallQuestion});
    // Recalling brings back bill 15 with water number 5, serial 00001 and its two lines worth 28 +
    // 2 = 30, and leaves no held sale.
    EXPECT_EQ(form.txtkcdh->text(), QStringLiteral("00000015"));
    EXPECT_EQ(GstrFastBillOddNumbers, QStringLiteral("00000015"));
    EXPECT_EQ(GintFastBillWaterNo, 5);
    EXPECT_EQ(form.txtrls->text(), QStringLiteral("00001"));
    EXPECT_EQ(form.d->model()->rowCount(), 2);
    EXPECT_EQ(totals(), QStringLiteral("2 30 30 0"));
    EXPECT_TRUE(HeldSales::list(db()).isEmpty());

    // A cashier change shows the screen anew: the recalled sale stays in hand.
    form.hide();
    open();
    EXPECT_EQ(form.txtkcdh->text(), QStringLiteral("00000015"));
    EXPECT_EQ(form.d->model()->rowCount(), 2);

    // With a sale in hand a recall is refused.
    touch(QStringLiteral("米饭"));
    HeldSales::hold(db(), QStringLiteral("00000015"), GstrMachineNo, today());
    fastFoodLine(QStringLiteral("00000016"), 6).insert(db());
    form.moveToBill(FastFoodBills::billOfLines(db(), QStringLiteral("00000016"), today()));
    m_boxes->clear();
    form.suiButton66->click();
    EXPECT_EQ(m_boxes->texts(), QStringList {HeldSaleText::saleInHand});
    EXPECT_EQ(form.txtkcdh->text(), QStringLiteral("00000016"));
}

TEST_P(TfrmTakeAwayTest, the_checkout_settles_the_bill_and_moves_the_screen_on)
{
    TfrmTakeAway &form = open();
    touch(QStringLiteral("宫保鸡丁"));
    touch(QStringLiteral("米饭"));
    int shown = 0;
    // The checkout dialog must show the bill, its serial, no desk and a pointer back to this form;
    // it is paid with 50.
    ScopedShowModalHook hook([&](QDialog *dialog) {
        if (dialog != kcjzfom)
            return 0;
        ++shown;
        EXPECT_EQ(kcjzfom->txtjzdh->text(), QStringLiteral("00000015"));
        EXPECT_EQ(kcjzfom->txtrls->text(), QStringLiteral("00001"));
        EXPECT_EQ(kcjzfom->txtjzdqzz->text(), QString());
        EXPECT_EQ(kcjzfom->FfrmTakeAway, &form);
        kcjzfom->show();
        kcjzfom->edje->setText(QStringLiteral("50"));
        kcjzfom->bjz->click();
        return kcjzfom->result();
    });
    form.bjz->click();
    ASSERT_EQ(shown, 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from xsmx where OddNumbers=? and Checkout=1"),
                    {QStringLiteral("00000015")}),
              2);
    EXPECT_EQ(form.txtkcdh->text(), QStringLiteral("00000016"));
    EXPECT_EQ(form.currentBill().waterNo, 6);
    EXPECT_EQ(form.txtrls->text(), QStringLiteral("00002"));
    EXPECT_EQ(form.d->model()->rowCount(), 0);
    EXPECT_EQ(totals(), QStringLiteral("0 0 0 0"));
    // 50 paid against 30 owed leaves 20 in change, shown for the last bill.
    EXPECT_EQ(form.labfk->text(), QStringLiteral("上笔 付款:50 找零:20"));

    // The next sale is rung up under the new number.
    touch(QStringLiteral("米饭"));
    // The next sale takes water number 6 and serial 00002.
    EXPECT_EQ(lines({QStringLiteral("WaterNo"), QStringLiteral("bz9")}, QStringLiteral("00000016")),
              QStringList {"6|00002"});
}

// The set meal's change button belongs to a selected set content: an empty bill has none.
TEST_P(TfrmTakeAwayTest, after_the_checkout_the_empty_bill_offers_no_set_meal_change)
{
    ScopedShowModalHook hook([](QDialog *dialog) {
        if (dialog != kcjzfom)
            return 0;
        kcjzfom->show();
        kcjzfom->edje->setText(QStringLiteral("100"));
        kcjzfom->bjz->click();
        return kcjzfom->result();
    });
    // The same form is reused for each screen; each round settles its set meal with 100, which
    // covers it.
    for (QScreen *screen : tillScreens()) {
        SCOPED_TRACE(screen->name().toStdString());
        TfrmTakeAway &form = open();
        placeOnScreen(&form, screen);
        form.btc->click();
        touch(QStringLiteral("午餐套餐"), true);
        form.btc->click();
        ASSERT_GT(form.d->model()->rowCount(), 1);
        form.d->clicked(form.d->model()->index(1, 0)); // a content
        ASSERT_TRUE(form.tcgh->isVisible());
        form.bjz->click();
        ASSERT_EQ(form.d->model()->rowCount(), 0);
        EXPECT_FALSE(form.tcgh->isVisible());
    }
}

TEST_P(TfrmTakeAwayTest, the_checkout_is_refused_before_it_opens)
{
    int shown = 0;
    // Counts the checkout dialog but returns without running it.
    ScopedShowModalHook hook([&](QDialog *dialog) {
        if (dialog == kcjzfom)
            ++shown;
        return 0;
    });
    TfrmTakeAway &form = open();
    // An empty bill opens nothing and says nothing.
    form.bjz->click(); // nothing on the bill
    EXPECT_TRUE(m_boxes->texts().isEmpty());

    touch(QStringLiteral("米饭"));
    // Without the checkout right the refusal names the cashier, and it comes before the clock
    // check even though a future line exists.
    GintSkyIsAllowed = 0;
    // A line two days ahead makes the clock look set back.
    fastFoodLine(QStringLiteral("00000099"), 99)
        .set(
            QStringLiteral("StartTime"),
            QDateTime::currentDateTime().addDays(2).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")))
        .insert(db());
    form.bjz->click();
    EXPECT_EQ(m_boxes->texts(), QStringList {QStringLiteral("0009 - 张三没有结账权限！")});
    EXPECT_EQ(m_programEnds, 0);

    GintSkyIsAllowed = 1;
    m_boxes->clear();
    const QString before = DbTest::snapshot({QStringLiteral("xsmx"), QStringLiteral("fkd")});
    // A clock set back ends the program once and leaves xsmx and fkd as they were.
    form.bjz->click();
    EXPECT_EQ(m_boxes->texts(), QStringList {FastFoodText::clockSetBack});
    EXPECT_EQ(m_programEnds, 1);
    EXPECT_EQ(DbTest::snapshot({QStringLiteral("xsmx"), QStringLiteral("fkd")}), before);

    db().exec(QStringLiteral("delete from xsmx where OddNumbers='00000099'"));
    // Requires a desk; the field appears only when the form is shown again, and the checkout asks
    // for the desk without opening its dialog.
    GintXtcsTADeskNo = 1;
    form.hide();
    open();
    EXPECT_TRUE(form.edzh->isVisible());
    m_boxes->clear();
    form.bjz->click();
    EXPECT_EQ(m_boxes->texts(), QStringList {FastFoodText::enterDesk});
    EXPECT_EQ(shown, 0);

    // The desk entered: the lines take it and the checkout gets it.
    form.edzh->setText(QStringLiteral("5"));
    form.edzh->returnPressed();
    EXPECT_EQ(form.labzm->text(), QStringLiteral("外卖台"));
    EXPECT_EQ(lines({QStringLiteral("SerialNumber"), QStringLiteral("DeskName")}),
              QStringList {"0005|外卖台"});
    form.bjz->click();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(kcjzfom->txtjzdqzz->text(), QStringLiteral("0005|外卖台"));
}

TEST_P(TfrmTakeAwayTest, leaving_clears_the_sale_after_the_question)
{
    struct Case
    {
        const char *name;
        int takeawayMode;
        bool lines;
        int answer;
        bool closed;
        int ends;
        int linesAfter;
    };
    // The answer matters only when lines exist: 0 keeps them and the screen, 1 clears them; in
    // fast-food mode leaving ends the program, here only counted, and the form stays visible.
    const Case cases[] = {
        {"empty, back to the dining room", 0, false, 1, true, 0, 0},
        {"lines kept on no", 0, true, 0, false, 0, 1},
        {"lines cleared on yes", 0, true, 1, true, 0, 0},
        // The end itself is the program's; here it is only counted.
        {"fast-food mode ends the program", 1, false, 1, false, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case from an empty bill on the form reused from the previous case.
        db().exec(QStringLiteral("delete from xsmx where Checkout=0"));
        GintXtcsTakeawayMode = c.takeawayMode;
        m_programEnds = 0;
        m_boxes->clear();
        TfrmTakeAway &form = open();
        EXPECT_EQ(form.suiButtonBackOrExit->text(),
                  c.takeawayMode ? QStringLiteral("退出") : QStringLiteral("返回正餐"));
        if (c.lines)
            touch(QStringLiteral("米饭"));
        m_boxes->queueAnswer(c.answer);
        form.suiButtonBackOrExit->click();
        EXPECT_EQ(m_boxes->texts(),
                  c.lines ? QStringList {FastFoodText::leaveQuestion} : QStringList());
        EXPECT_EQ(form.isVisible(), !c.closed);
        EXPECT_EQ(m_programEnds, c.ends);
        EXPECT_EQ(count(QStringLiteral("select count(*) from xsmx where Checkout=0")),
                  c.linesAfter);
        // The open flag follows whether the form is still visible.
        EXPECT_EQ(GboolTakeAwayOpen, form.isVisible());
        form.hide();
    }
}

TEST_P(TfrmTakeAwayTest, a_failed_clearing_keeps_the_lines_and_the_screen)
{
    TfrmTakeAway &form = open();
    touch(QStringLiteral("米饭"));
    // A trigger that aborts every delete on xsmx: SQLite raises inside the trigger, PostgreSQL
    // through a plpgsql function.
    if (engine() == TestEngine::Sqlite) {
        db().exec(QStringLiteral("create trigger keepLines before delete on xsmx begin "
                                 "select raise(abort, 'no delete'); end"));
    } else {
        db().exec(QStringLiteral("create function keep_lines() returns trigger as $$ begin "
                                 "raise exception 'no delete'; end $$ language plpgsql"));
        db().exec(QStringLiteral("create trigger keepLines before delete on xsmx for each row "
                                 "execute function keep_lines()"));
    }
    m_boxes->queueAnswer(1);
    form.suiButtonBackOrExit->click();
    // The second message carries the database's error; the line, the grid row and the form all
    // remain.
    EXPECT_EQ(m_boxes->texts().size(), 2);
    EXPECT_TRUE(m_boxes->texts().value(1).contains(QStringLiteral("no delete")));
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(m_programEnds, 0);
    EXPECT_EQ(form.d->model()->rowCount(), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from xsmx where Checkout=0")), 1);
}

TEST_P(TfrmTakeAwayTest, settings_and_the_cash_drawer_follow_the_till)
{
    TfrmTakeAway &form = open();
    // Without the settings right the settings command is refused.
    GintSkyBackstageFunction = 0;
    form.suiButton66->click();
    EXPECT_EQ(m_boxes->texts(), QStringList {QStringLiteral("当前收款员没有操作设置权限!")});

    // No drawer port: hidden, and a click from code does nothing.
    m_boxes->clear();
    form.bkqx->click();
    EXPECT_TRUE(m_boxes->texts().isEmpty());
    // A writable device as the port shows the drawer button again, and its click raises no
    // message.
    GstrGzzOpenMoneyBoxExport = QStringLiteral("/dev/null");
    form.hide();
    open();
    EXPECT_TRUE(form.bkqx->isVisible());
    form.bkqx->click();
    EXPECT_TRUE(m_boxes->texts().isEmpty());
    // A plain file is no drawer: said, nothing written.
    const QString file = m_folder->file(QStringLiteral("drawer.txt"));
    m_folder->writeFile(QStringLiteral("drawer.txt"), QByteArray());
    GstrGzzOpenMoneyBoxExport = file;
    form.bkqx->click();
    EXPECT_EQ(m_boxes->texts().size(), 1);
    EXPECT_EQ(QFile(file).size(), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, TfrmTakeAwayTest, ::testing::ValuesIn(testEngines()), engineName);

} // namespace
