// The main window on the till's touch screens: it fits, and every tile shows its whole caption.
#include "mainwindowtest.h"

#include <tests/support/fingertyping.h>
#include <tests/support/tillscreens.h>

#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/foundation/ui/untKeyBoardForNum.h>

#include <common/GlobalVal.h>
#include <common/untPublicConst.h>

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>

#include <algorithm>

namespace {

class MainWindowScreenTest : public MainWindowTest
{
protected:
    /** The window maximised on the screen, as the till starts it. */
    Tfrmmain &formOn(QScreen *screen)
    {
        m_form = std::make_unique<Tfrmmain>();
        placeOnScreen(m_form.get(), screen);
        m_form->setWindowState(Qt::WindowMaximized);
        QApplication::processEvents();
        return *m_form;
    }

    /** Each line of the caption fits under the picture, unwrapped and uncut. */
    static bool captionFits(const QListWidget *list, const QListWidgetItem *item)
    {
        const QRect tile = list->visualItemRect(item);
        const QFontMetrics metrics(list->font());
        const QStringList lines = item->text().split(QLatin1Char('\n'));
        const int textHeight = tile.height() - list->iconSize().height();
        if (int(lines.size()) * metrics.lineSpacing() > textHeight)
            return false;
        for (const QString &line : lines)
            if (metrics.horizontalAdvance(line) > tile.width())
                return false;
        return true;
    }
};

TEST_P(MainWindowScreenTest, fits_every_till_screen_with_both_caption_lines_on_each_tile)
{
    ASSERT_EQ(tillScreens().size(), tillScreenSizes().size());
    for (QScreen *screen : tillScreens()) {
        SCOPED_TRACE(screen->name().toStdString());
        Tfrmmain &main = formOn(screen);
        EXPECT_TRUE(fitsScreen(&main, screen));
        const auto everyCaptionFits = [&] {
            QApplication::processEvents();
            for (int i = 0; i < main.lstvdesk->count(); ++i) {
                const QListWidgetItem *item = main.lstvdesk->item(i);
                EXPECT_TRUE(captionFits(main.lstvdesk, item)) << item->text().toStdString();
            }
        };
        everyCaptionFits();

        // The free first desk is tapped (its one-line caption), then opened: its tile grows a
        // second line, in place and after the list is read again.
        QListWidgetItem *first = select(QStringLiteral("0001"));
        main.lstvdeskClick();
        db().exec(QStringLiteral("update zzgl set Flag=1, Status='占用', StartTime='2024-05-01 "
                                 "11:05:00' where SerialNumber='0001'"));
        main.RefreshLstvtoRightStatus2(first);
        EXPECT_EQ(first->text(), QStringLiteral("0001|A1\n11:05:00    ￥0"));
        everyCaptionFits();
        main.btnRefresh->click();
        everyCaptionFits();

        for (QPushButton *button : main.findChildren<QPushButton *>()) {
            if (!button->isVisible() || button->parentWidget() == main.statusBar())
                continue; // the links to the back office are no till controls
            EXPECT_GE(button->height(), fingerHeight) << button->objectName().toStdString();
        }
        db().exec(
            QStringLiteral("update zzgl set Flag=0, Status='空闲' where SerialNumber='0001'"));
    }
}

// A dining room of more desks than the screen holds: the list scrolls by a finger-wide bar, and
// its columns share the width, so the strip right of the last column is no wider than the gap
// between two columns.
TEST_P(MainWindowScreenTest, a_long_desk_list_scrolls_by_finger_and_fills_its_width)
{
    ASSERT_EQ(tillScreens().size(), tillScreenSizes().size());
    for (int desk = 11; desk <= 40; ++desk) {
        db().exec(QStringLiteral(
                      "insert into zzgl (SerialNumber, DeskName, Class, Flag, Status, OddNumbers, "
                      "GuestNumber, StartTime, Conflict, WaterNo, CurDiscounted, CurDiscountYHed) "
                      "values ('00%1', 'B%1', '大厅', 0, '空闲', '', 0, '', 0, 1, 1, 0)")
                      .arg(desk));
    }
    for (QScreen *screen : tillScreens()) {
        SCOPED_TRACE(screen->name().toStdString());
        Tfrmmain &main = formOn(screen);
        main.btnAll->click();
        QApplication::processEvents();
        const QScrollBar *bar = main.lstvdesk->verticalScrollBar();
        ASSERT_TRUE(bar->isVisible());
        EXPECT_GE(bar->width(), fingerHeight);

        QList<int> lefts;
        int right = 0;
        const int top = main.lstvdesk->visualItemRect(main.lstvdesk->item(0)).top();
        for (int i = 0; i < main.lstvdesk->count(); ++i) {
            const QRect tile = main.lstvdesk->visualItemRect(main.lstvdesk->item(i));
            if (tile.top() == top)
                lefts << tile.left();
            right = std::max(right, tile.right());
        }
        ASSERT_GE(lefts.size(), 2);
        const int tileWidth = main.lstvdesk->visualItemRect(main.lstvdesk->item(0)).width();
        const int between = lefts[1] - lefts[0] - tileWidth;
        EXPECT_LE(main.lstvdesk->viewport()->width() - 1 - right, between)
            << lefts.size() << " columns";
    }
}

TEST_P(MainWindowScreenTest, fills_its_screen_where_nothing_maximises_it)
{
    // A till started without a window manager keeps the window's own size, not the maximised one.
    for (QScreen *screen : tillScreens()) {
        SCOPED_TRACE(screen->name().toStdString());
        Tfrmmain &main = formOn(screen);
        EXPECT_EQ(main.normalGeometry(), screen->availableGeometry());
    }
}

TEST_P(MainWindowScreenTest, status_bar_shows_every_text_and_link_whole)
{
    ASSERT_EQ(tillScreens().size(), tillScreenSizes().size());
    GstrCashierNo = QStringLiteral("001");
    // A four-character name, as many cashiers have.
    GstrCashierName = QStringLiteral("欧阳晓明");
    for (QScreen *screen : tillScreens()) {
        SCOPED_TRACE(screen->name().toStdString());
        Tfrmmain &main = formOn(screen);
        const QStatusBar *bar = main.statusBar();
        const QRect inside = bar->rect();
        const QList<const QWidget *> shown {main.rz1, main.rz2,    main.rz3,   main.rz4,
                                            main.rz5, main.Label1, main.Label2};
        for (const QWidget *w : shown) {
            const QString text = w->property("text").toString();
            EXPECT_TRUE(w->isVisible()) << text.toStdString();
            EXPECT_TRUE(inside.contains(QRect(w->mapTo(bar, QPoint(0, 0)), w->size())))
                << text.toStdString();
            EXPECT_GE(w->width(), w->sizeHint().width()) << text.toStdString();
        }
    }
}

// The menus of the till buttons, the operations menu of debug mode among them: every entry
// shows its whole caption. What is shown is read from the menu's picture: the ink of a caption
// cut short ("打印预…W)") is narrower than the caption.
TEST_P(MainWindowScreenTest, every_menu_entry_shows_its_whole_caption)
{
    QDir().mkpath(GstrDebugPath);
    for (QScreen *screen : tillScreens()) {
        SCOPED_TRACE(screen->name().toStdString());
        Tfrmmain &main = formOn(screen);
        for (QMenu *menu : {main.pmOperat, main.pmShowDesk}) {
            menu->popup(screen->availableGeometry().topLeft());
            QApplication::processEvents();
            ASSERT_TRUE(menu->isVisible());
            const QImage picture = menu->grab().toImage();
            const QFontMetrics metrics(menu->font());
            for (QAction *action : menu->actions()) {
                QString text = action->text();
                text.remove(QLatin1Char('&'));
                const QRect row = menu->actionGeometry(action);
                int left = row.right();
                int right = row.left();
                for (int y = row.top(); y <= row.bottom(); ++y) {
                    for (int x = row.left(); x <= row.right(); ++x) {
                        if (qGray(picture.pixel(x, y)) < 128) {
                            left = std::min(left, x);
                            right = std::max(right, x);
                        }
                    }
                }
                EXPECT_GE(right - left + 1, metrics.horizontalAdvance(text) - 4)
                    << menu->objectName().toStdString() << " " << text.toStdString();
            }
            menu->hide();
        }
    }
}

TEST_P(MainWindowScreenTest, the_desk_search_pad_opens_whole_on_the_screen_beside_the_box)
{
    ASSERT_EQ(tillScreens().size(), tillScreenSizes().size());
    for (QScreen *screen : tillScreens()) {
        SCOPED_TRACE(screen->name().toStdString());
        Tfrmmain &main = formOn(screen);
        QRect pad;
        ScopedShowModalHook hook([&pad](QDialog *dialog) {
            auto *keyboard = qobject_cast<TfrmKeyBoardForNum *>(dialog);
            if (!keyboard)
                return 0;
            keyboard->open();
            pad = keyboard->frameGeometry();
            keyboard->close();
            return 0;
        });
        tapWidget(main.edtSearch);
        ASSERT_FALSE(pad.isNull());
        EXPECT_TRUE(screen->availableGeometry().contains(pad));
        const QRect box(main.edtSearch->mapToGlobal(QPoint(0, 0)), main.edtSearch->size());
        EXPECT_FALSE(pad.intersects(box));
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, MainWindowScreenTest, ::testing::ValuesIn(testEngines()),
                         engineName);

} // namespace
