// The dining-room view: tiles and captions per state, filters, classes, search, desk panel.
#include "mainwindowtest.h"

#include <frontdesk/main/classstrip.h>
#include <frontdesk/main/deskroom.h>
#include <frontdesk/main/forms/deskpanel.h>

#include <common/GlobalVal.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTreeWidget>

namespace {

class DiningRoomTest : public MainWindowTest
{
protected:
    // Goes from serial to record with GetLstvData, then from record to list item, and reads the
    // flag the item keeps under Qt::UserRole + 1. It returns -1 when no item comes back, so a
    // missing tile never matches a real flag.
    int tileFlag(const QString &serial)
    {
        QListWidgetItem *item = form().GetLstvItemsfromLstvData(form().GetLstvData(serial));
        return item ? item->data(Qt::UserRole + 1).toInt() : -1;
    }
};

// Captions read "serial|name", and some desks get a second line with a start time and an amount.
// On this first load the occupied 0002 and 0101 show both, 0005 shows only "￥0", and the reserved
// 0003 shows neither; the refresh test below expects a time and an amount for it.
TEST_P(DiningRoomTest, first_load_lists_every_desk_with_the_caption_of_its_state)
{
    EXPECT_EQ(captions(),
              (QStringList {"0001|A1", "0002|A2\n12:30:15    ￥62", "0003|A3", "0004|A4",
                            "0005|A5\n    ￥0", "0012|B12", "0101|B1\n12:00:00    ￥15"}));
    // One flag per tile, read from the list item rather than the record; 0012 and 0101 are left
    // out of this table.
    const QList<std::pair<const char *, int>> tiles {
        {"0001", 0}, {"0002", 1}, {"0003", 2}, {"0004", 4}, {"0005", 3}};
    for (const auto &[serial, flag] : tiles)
        EXPECT_EQ(tileFlag(QString::fromLatin1(serial)), flag) << serial;
    // One record per listed desk, seven in all, the same count as the captions above.
    EXPECT_EQ(form().FLstvDataList.count(), 7);
    EXPECT_EQ(form().lblTitle->text(), QStringLiteral("测试餐厅"));
}

TEST_P(DiningRoomTest, a_refresh_shows_a_reserved_desk_with_time_and_amount_of_its_bill)
{
    form().btnRefresh->click();

    // Any state but "占用" sums every line of the bill, settled ones included.
    EXPECT_TRUE(captions().contains(QStringLiteral("0003|A3\n18:00:00    ￥12")));
    EXPECT_TRUE(captions().contains(QStringLiteral("0004|A4")));
    // After a plain refresh none of the filter buttons counts as active, not even the one for all
    // desks.
    EXPECT_FALSE(form().btnAll->property("active").toBool());
}

TEST_P(DiningRoomTest, state_filters_list_the_desks_of_that_state)
{
    // A pointer to member lets one table drive each filter button of whichever form fixture()
    // returns.
    struct Case
    {
        QPushButton *Tfrmmain::*button;
        QStringList desks;
    };
    const QList<Case> cases {
        {&Tfrmmain::btnWait, {"0001", "0012"}},
        {&Tfrmmain::btnUsed, {"0002", "0101"}},
        {&Tfrmmain::btnAll, {"0001", "0002", "0003", "0004", "0005", "0012", "0101"}},
    };
    for (const Case &c : cases) {
        QPushButton *button = form().*(c.button);
        button->click();
        EXPECT_EQ(listedDesks(), c.desks) << button->objectName().toStdString();
        // Exactly one of the three filter buttons carries "active" after a click: the one just
        // pressed.
        for (QPushButton *b : {form().btnAll, form().btnWait, form().btnUsed})
            EXPECT_EQ(b->property("active").toBool(), b == button);
    }
    // Flags 2, 3 and 4 have no button of their own here, so they go through ShowDesksByFlag, which
    // takes the flag as text.
    const QList<std::pair<QString, QStringList>> byFlag {
        {"2", {"0003"}}, {"4", {"0004"}}, {"3", {"0005"}}};
    for (const auto &[flag, desks] : byFlag) {
        form().ShowDesksByFlag(flag);
        EXPECT_EQ(listedDesks(), desks) << flag.toStdString();
    }
}

TEST_P(DiningRoomTest, a_class_lists_its_desks_and_the_strip_pages_by_four)
{
    // DBlab[1] is the second visible class label; clicking it lists that class's three desks and
    // marks the label.
    form().DBlab[1]->click();
    EXPECT_EQ(listedDesks(), (QStringList {"0005", "0012", "0101"}));
    EXPECT_TRUE(form().DBlab[1]->property("marked").toBool());

    form().bfl2->click(); // 包间 -> 三楼 (as far as the strip goes)
    // After paging, the current class and the first visible label differ, because the strip's top
    // and its current index move separately (see the ClassStrip test at the end).
    EXPECT_EQ(form().classStrip().currentClass(), QStringLiteral("三楼"));
    EXPECT_EQ(form().DBlab[0]->text(), QStringLiteral("雅座"));
    // The class now current has no desks, so the list is empty rather than left as it was.
    EXPECT_TRUE(listedDesks().isEmpty());

    // At the end nothing moves, and the list is not reloaded.
    form().lstvdesk->addItem(QStringLiteral("marker"));
    // A hand-added "marker" item survives only if nothing reloads the list, so the single caption
    // left proves that the click at the end did nothing.
    form().bfl2Click();
    EXPECT_EQ(captions(), QStringList {"marker"});

    form().bfl1->click();
    EXPECT_EQ(form().classStrip().currentClass(), QStringLiteral("包间"));
    // Paging back to the earlier class lists the same three desks again.
    EXPECT_EQ(listedDesks(), (QStringList {"0005", "0012", "0101"}));

    // A refresh by state unmarks the strip and starts it again.
    form().btnWait->click();
    EXPECT_FALSE(form().DBlab[1]->property("marked").toBool());
    // The strip starts again from its first class, index 0.
    EXPECT_EQ(form().classStrip().current(), 0);
}

TEST_P(DiningRoomTest, search_finds_a_desk_by_its_number_as_an_integer)
{
    // Both spellings must reach desk 0012. The occupied filter runs first, so the search also has
    // to widen the list to all seven desks.
    for (const QString &typed : {QStringLiteral("12"), QStringLiteral("0012")}) {
        form().btnUsed->click();
        form().edtSearch->setText(typed);
        form().btnSearch->click();
        ASSERT_NE(form().selectedItem(), nullptr) << typed.toStdString();
        EXPECT_EQ(form().selectedItem()->text(), QStringLiteral("0012|B12"));
        EXPECT_EQ(form().lblDeskName->text(), QStringLiteral("0012|B12"));
        // The box is rewritten in the four-digit form of the desk number found.
        EXPECT_EQ(form().edtSearch->text(), QStringLiteral("0012"));
        EXPECT_EQ(form().lstvdesk->count(), 7); // the search lists every desk first
    }
    EXPECT_TRUE(m_boxes->texts().isEmpty());
}

TEST_P(DiningRoomTest, search_reports_an_empty_or_unknown_desk_number)
{
    // A blank entry asks for a number. Any other miss quotes the text as typed, so "1.5" is
    // reported as not found instead of being rounded to a desk.
    const QList<std::pair<QString, QString>> cases {
        {"  ", "请输入桌号！"},
        {"9", "没有找到9号桌，请重新输入桌号！"},
        {"1.5", "没有找到1.5号桌，请重新输入桌号！"},
    };
    for (const auto &[typed, message] : cases) {
        // Cleared on each pass so that each case is judged only by its own message.
        m_boxes->clear();
        form().edtSearch->setText(typed);
        form().btnSearch->click();
        EXPECT_EQ(m_boxes->texts(), QStringList {message});
        EXPECT_EQ(form().selectedItem(), nullptr);
    }
}

TEST_P(DiningRoomTest, the_search_box_takes_digits_and_runs_on_enter)
{
    QLineEdit *box = form().edtSearch;
    box->setFocus();
    // A letter, two digits and a minus sign are sent; only the digits are expected to stay in the
    // box, giving "12".
    for (int key : {int(Qt::Key_A), int(Qt::Key_1), int(Qt::Key_Minus), int(Qt::Key_2)}) {
        // The key's code is turned into text and lowercased, so Key_A arrives as "a", as a real
        // keypress would.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(QChar(key)).toLower());
        QApplication::sendEvent(box, &press);
    }
    EXPECT_EQ(box->text(), QStringLiteral("12"));
    // Return in the box must run the same search as the button.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(box, &enter);
    ASSERT_NE(form().selectedItem(), nullptr);
    EXPECT_EQ(form().selectedItem()->text(), QStringLiteral("0012|B12"));
}

TEST_P(DiningRoomTest, panel_of_an_occupied_desk_shows_every_line_and_the_totals)
{
    QListWidgetItem *item = select(QStringLiteral("0002"));
    // The click fills the panel from the selected item; selecting alone is not enough.
    form().lstvdeskClick();

    EXPECT_EQ(form().lblDeskName->text(), QStringLiteral("0002|A2"));
    EXPECT_EQ(form().lblDeskStatus->text(), QStringLiteral("占用"));
    EXPECT_EQ(form().lblGuestNum->text(), QStringLiteral("4"));
    EXPECT_EQ(form().lblDeskDanHao->text(), QStringLiteral("00025"));
    EXPECT_EQ(form().lblDeskStartTime->text(), QStringLiteral("2024-05-01 12:30:15"));
    EXPECT_FALSE(form().labrs->isHidden());
    // Three bill lines; the third is checked column by column: name, quantity, and price with two
    // decimals.
    ASSERT_EQ(form().lstb->topLevelItemCount(), 3);
    const QTreeWidgetItem *line = form().lstb->topLevelItem(2);
    EXPECT_EQ((QStringList {line->text(0), line->text(1), line->text(2)}),
              (QStringList {"茶位", "1", "10.50"}));
    // The panel's totals are whole numbers, as on every till of the restaurant.
    EXPECT_EQ(form().lblNumbers->text(), QStringLiteral("数量合计:6"));
    EXPECT_EQ(form().lblMoneys->text(), QStringLiteral("金额合计:73"));
    EXPECT_EQ(form().lblPaidIns->text(), QStringLiteral("实收合计:73"));
    // The caption counts the open lines only.
    EXPECT_EQ(item->text(), QStringLiteral("0002|A2\n12:30:15    ￥62"));
}

TEST_P(DiningRoomTest, panel_of_a_free_desk_and_of_no_desk)
{
    // Reserved desk 0003 has no bill number, hides labrs and lists no lines.
    select(QStringLiteral("0003"));
    form().lstvdeskClick();
    EXPECT_EQ(form().lblDeskStatus->text(), QStringLiteral("预定"));
    EXPECT_TRUE(form().lblDeskDanHao->text().isEmpty());
    EXPECT_TRUE(form().labrs->isHidden());
    EXPECT_EQ(form().lstb->topLevelItemCount(), 0);

    // With nothing selected, the click empties the panel and the search box. In pnlOperat only
    // SpeedButtonClose stays enabled.
    form().lstvdesk->clearSelection();
    form().lstvdeskClick();
    for (QLabel *label : {form().lblDeskName, form().lblDeskStatus, form().lblMoneys})
        EXPECT_TRUE(label->text().isEmpty());
    EXPECT_TRUE(form().edtSearch->text().isEmpty());
    for (QPushButton *b : form().pnlOperat->findChildren<QPushButton *>())
        EXPECT_EQ(b->isEnabled(), b == form().SpeedButtonClose) << b->objectName().toStdString();
}

TEST_P(DiningRoomTest, the_panel_shows_a_desk_as_another_till_left_it)
{
    // The window is built first so that its records hold the old state; the click must then read
    // the state the database now holds.
    form();
    db().exec(QStringLiteral("update zzgl set Flag=1, Status='占用', OddNumbers='00012', "
                             "GuestNumber=3, StartTime='2024-05-02 09:00:00' "
                             "where SerialNumber='0001'"));
    QListWidgetItem *item = select(QStringLiteral("0001"));
    form().lstvdeskClick();

    EXPECT_EQ(form().lblDeskStatus->text(), QStringLiteral("占用"));
    // The click must update both the record's flag and the tile's flag to the stored 1.
    EXPECT_EQ(form().GetLstvData(QStringLiteral("0001"))->intFlag, 1);
    EXPECT_EQ(item->data(Qt::UserRole + 1).toInt(), 1);
    EXPECT_TRUE(form().sbtnCheckOut->isEnabled());
    EXPECT_FALSE(form().SpeedButtonOA->isEnabled());
}

TEST_P(DiningRoomTest, a_desk_added_after_the_first_show_gets_a_record_on_refresh)
{
    // Built first so that 0200 is missing from the first load; the refresh has to create a record
    // for it, not just a tile.
    form();
    db().exec(QStringLiteral("insert into zzgl (SerialNumber, DeskName, Class, Flag, Status) "
                             "values ('0200', 'C1', '雅座', 0, '空闲')"));
    form().btnRefresh->click();
    ASSERT_NE(form().GetLstvData(QStringLiteral("0200")), nullptr);
    EXPECT_EQ(form().GetLstvData(QStringLiteral("0200"))->strDeskName, QStringLiteral("C1"));
}

TEST_P(DiningRoomTest, desk_buttons_follow_the_state_of_the_desk)
{
    using B = DeskButtons;
    // Builds a DeskButtons with only the listed fields set true; every other field keeps the value
    // a default-built B() also has.
    auto buttons = [](std::initializer_list<bool B::*> on) {
        B b;
        for (bool B::*field : on)
            b.*field = true;
        return b;
    };
    // The rules are checked against the test database directly, without going through the window.
    DispatchRules rules(db());
    const B occupied
        = buttons({&B::changeDesk, &B::mergeDesk, &B::preCheck, &B::checkOffList, &B::checkout});
    const QList<std::tuple<const char *, int, B>> cases {
        // 0001 has a settled line from an earlier bill: reversal is offered
        {"0001", 1, buttons({&B::openAccount, &B::schedule, &B::backMoney})},
        {"0001", 0, buttons({&B::openAccount, &B::schedule})},
        {"0012", 1, buttons({&B::openAccount, &B::schedule})},
        {"0003", 1, buttons({&B::openAccount})},
        {"0002", 1, occupied},
        {"0004", 1, buttons({&B::backMoney, &B::clearDesk})},
        {"0004", 0, buttons({&B::clearDesk})},
        {"0005", 1, B()},
    };
    // GintXtcsIsAntiSettlement is a global. With it at 0, backMoney drops out for 0001 and 0004,
    // and the other buttons stay as they were.
    for (const auto &[serial, antiSettlement, expected] : cases) {
        GintXtcsIsAntiSettlement = antiSettlement;
        // A fresh record with only its serial set; refresh must fill in the rest from the database
        // before the buttons are worked out.
        TLstvData desk;
        desk.strSerialNumber = QString::fromLatin1(serial);
        rules.refresh(&desk);
        EXPECT_TRUE(rules.buttonsFor(&desk) == expected) << serial << " " << antiSettlement;
    }

    // An occupied desk whose lines are all settled may be cleared.
    db().exec(QStringLiteral("update xsmx set Checkout=1 where SerialNumber='0002'"));
    TLstvData settled;
    settled.strSerialNumber = QStringLiteral("0002");
    rules.refresh(&settled);
    // Same as an occupied desk, plus clearDesk, once every line of 0002 is marked settled.
    B clearable = occupied;
    clearable.clearDesk = true;
    EXPECT_TRUE(rules.buttonsFor(&settled) == clearable);
    // A null desk yields all buttons at their default values, the same as B().
    EXPECT_TRUE(rules.buttonsFor(nullptr) == B());
}

TEST_P(DiningRoomTest, records_and_list_stay_linked_through_the_captions)
{
    // The padded " 0004 " still finds the record, so the lookup does not depend on surrounding
    // spaces.
    TLstvData *desk = form().GetLstvData(QStringLiteral(" 0004 "));
    ASSERT_NE(desk, nullptr);
    EXPECT_EQ(form().GetLstvDataFromLstvCaption(QStringLiteral("0004|A4")), desk);
    EXPECT_EQ(form().GetLstvItemsfromLstvData(desk)->text(), QStringLiteral("0004|A4"));
    // An unknown serial gives a null record, not a new one.
    EXPECT_EQ(form().GetLstvData(QStringLiteral("9999")), nullptr);
}

// Renders the whole window; TILL_MAIN_SCREENSHOT=<file.png> keeps a picture to look at.
TEST_P(DiningRoomTest, the_window_renders_at_till_size)
{
    // The window is shown first; grabbing and measuring a hidden window would not reflect its real
    // layout.
    form().showNormal();
    // 1024 x 768 is the smallest touch screen the till runs on: nothing may be cut off.
    EXPECT_LE(form().minimumSizeHint().width(), 1024);
    EXPECT_LE(form().minimumSizeHint().height(), 768);
    // The window is sized to the smallest screen before a desk is selected, so the panel is filled
    // at that size.
    form().resize(1024, 768);
    select(QStringLiteral("0002"));
    form().lstvdeskClick();
    QApplication::processEvents(); // lays the window out as its event loop would
    const QPixmap picture = form().grab();
    EXPECT_EQ(picture.size(), QSize(1024, 768));
    // Saving is optional; with the variable unset or empty, the picture is only checked for size.
    const QString keep = qEnvironmentVariable("TILL_MAIN_SCREENSHOT");
    if (!keep.isEmpty())
        picture.save(keep);
}

// Runs every DiningRoomTest once for each engine testEngines() lists, with engineName naming each
// run.
INSTANTIATE_TEST_SUITE_P(Engines, DiningRoomTest, ::testing::ValuesIn(testEngines()), engineName);

TEST(DeskCaptionTest, desk_number_of_a_caption)
{
    // Numeric serials are padded to four digits ("  12|x" gives "0012", "7" gives "0007"). Text
    // that is not a number, or already has five digits, is kept as is. A second caption line is
    // ignored, and an empty caption gives an empty serial.
    const QList<std::pair<QString, QString>> cases {
        {"0012|B12", "0012"},    {"  12|x", "0012"},
        {"7", "0007"},           {"", ""},
        {"ABCDE", "ABCDE"},      {"0101|B1\n12:00:00    ￥15", "0101"},
        {"12345|long", "12345"},
    };
    for (const auto &[caption, serial] : cases)
        EXPECT_EQ(DeskRoom::serialNumberFromCaption(caption), serial) << caption.toStdString();
}

TEST(DeskPanelTest, totals_round_to_whole_numbers_half_away_from_zero)
{
    // The Money and double overloads must agree. For example, 72.5 gives 73 and -2.5 gives -3,
    // halves going away from zero, while -0.4 gives "0" and never "-0".
    const std::pair<const char *, const char *> cases[]
        = {{"72.5", "73"}, {"72.49", "72"}, {"0", "0"}, {"0.4", "0"},
           {"-2.5", "-3"}, {"-0.4", "0"},   {"6", "6"}, {"2.675", "3"}};
    for (const auto &[value, text] : cases) {
        EXPECT_EQ(DeskPanel::wholeText(Money::fromText(value).value()), QString::fromLatin1(text))
            << value;
        EXPECT_EQ(DeskPanel::wholeText(QString::fromLatin1(value).toDouble()),
                  QString::fromLatin1(text))
            << value;
    }
}

TEST(DeskPanelTest, each_bill_shows_only_its_own_lines_whichever_was_shown_before)
{
    // A QApplication has to exist before DeskPanel, a widget, can be built outside the main
    // window.
    ensureTestApplication();
    DeskPanel panel;
    TLstvData desk;
    desk.strSerialNumber = QStringLiteral("0002");
    desk.strDeskName = QStringLiteral("A2");
    desk.strStatus = QStringLiteral("占用");
    const auto line = [](const char *name, double number, const char *price) {
        return DeskPanelLine {QString::fromUtf8(name), number, Money::fromText(price).value()};
    };
    // The bill sizes run 3, 1, 0, 2, 3. The list is shrunk, emptied and grown in turn, so rows
    // left over from an earlier bill would show up in the count.
    const QVector<QVector<DeskPanelLine>> bills
        = {{line("鱼", 1, "38"), line("饭", 2, "2"), line("茶位", 1, "10.5")},
           {line("汤", 0.5, "20")},
           {},
           {line("鸡", 1, "48"), line("菜", 3, "12")},
           {line("鸡", 1, "48"), line("菜", 3, "12"), line("饭", 1, "2")}};
    for (const QVector<DeskPanelLine> &lines : bills) {
        SCOPED_TRACE(lines.size());
        // Each showBill call on the same panel must replace the earlier lines rather than add to
        // them.
        panel.showBill(desk, lines, {});
        ASSERT_EQ(panel.lstb->topLevelItemCount(), lines.size());
        for (int i = 0; i < lines.size(); ++i) {
            const QTreeWidgetItem *row = panel.lstb->topLevelItem(i);
            EXPECT_EQ(
                (QStringList {row->text(0), row->text(1), row->text(2)}),
                (QStringList {lines.at(i).productName, DeskPanel::quantityText(lines.at(i).number),
                              lines.at(i).price.toString(2)}));
            // The quantity and price columns are right-aligned and centred vertically.
            for (int column : {1, 2})
                EXPECT_EQ(row->textAlignment(column), int(Qt::AlignRight | Qt::AlignVCenter));
        }
    }
    // showDesk with no bill must leave no lines from the last showBill.
    panel.showDesk(desk);
    EXPECT_EQ(panel.lstb->topLevelItemCount(), 0);
}

TEST(DeskCaptionTest, amounts_in_their_shortest_form)
{
    // Trailing zeros are dropped ("62.00" gives "62"), "-0" prints as "0", the cents of "0.05"
    // stay, and large amounts get no digit grouping.
    const QList<std::pair<const char *, QString>> cases {{"0", "0"},       {"-0", "0"},
                                                         {"62.00", "62"},  {"72.5", "72.5"},
                                                         {"0.05", "0.05"}, {"1234567", "1234567"}};
    for (const auto &[amount, text] : cases)
        EXPECT_EQ(DeskRoom::amountText(Money::fromText(amount).value()), text) << amount;
}

TEST(ClassStripTest, pages_by_a_strip_and_stops_at_the_ends)
{
    ClassStrip strip;
    strip.setClasses({"a", "b", "c", "d", "e", "f"});
    struct Step
    {
        int delta;
        bool changed;
        int current;
        int top;
    };
    // With six classes and four slots, top can only be 0 to 2. For example, +4 from 0 makes
    // current 4 and top 2, the next +4 stops current at 5, and a third +4 returns false. -4 from 5
    // gives current 1 and top 0.
    const QList<Step> steps {{-4, false, 0, 0}, {4, true, 4, 2},  {4, true, 5, 2},
                             {4, false, 5, 2},  {-4, true, 1, 0}, {-4, true, 0, 0}};
    for (const Step &s : steps) {
        EXPECT_EQ(strip.moveBy(s.delta), s.changed);
        EXPECT_EQ(strip.current(), s.current);
        EXPECT_EQ(strip.top(), s.top);
    }
    // pick(3) with top at 0 lands on the fourth class, "d".
    EXPECT_TRUE(strip.pick(3));
    EXPECT_EQ(strip.currentClass(), QStringLiteral("d"));
    // A strip with no classes reports that nothing moved.
    EXPECT_FALSE(ClassStrip().moveBy(4));
    strip.setClasses({"a", "b"});
    // With two classes, slot 2 is past the end: picking it fails and its class is an empty string.
    EXPECT_FALSE(strip.pick(2));
    EXPECT_EQ(strip.visibleClass(2), QString());
}

} // namespace
