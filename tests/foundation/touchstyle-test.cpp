// The touch sizes of the program's controls: every kind the till taps is finger-sized on both
// screens, in a plain window and in one with a style sheet of its own (as the main window has),
// while the controls of a plain window are drawn by the application's own style, not wrapped
// one by one in a style-sheet style (which held some 14 MB at the dining room).
#include <tests/support/fingertyping.h>
#include <tests/support/testdatabase.h>
#include <tests/support/tillscreens.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <string>

namespace {

struct ControlKind
{
    const char *name;
    std::function<void(QWidget *window, QVBoxLayout *layout)> add;
};

const QList<ControlKind> &controlKinds()
{
    static const QList<ControlKind> kinds {
        {"tab headers",
         [](QWidget *, QVBoxLayout *layout) {
             auto *tabs = new QTabWidget;
             tabs->addTab(new QWidget, QStringLiteral("桌"));
             tabs->addTab(new QWidget, QStringLiteral("菜品"));
             layout->addWidget(tabs);
         }},
        {"combo box and its list rows",
         [](QWidget *, QVBoxLayout *layout) {
             auto *combo = new QComboBox;
             combo->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
             layout->addWidget(combo);
         }},
        {"editable combo box",
         [](QWidget *, QVBoxLayout *layout) {
             auto *combo = new QComboBox;
             combo->setEditable(true);
             combo->addItem(QStringLiteral("现金"));
             layout->addWidget(combo);
         }},
        {"radio buttons",
         [](QWidget *, QVBoxLayout *layout) {
             layout->addWidget(new QRadioButton(QStringLiteral("堂食")));
             layout->addWidget(new QRadioButton(QStringLiteral("外卖")));
         }},
        {"check box",
         [](QWidget *, QVBoxLayout *layout) {
             layout->addWidget(new QCheckBox(QStringLiteral("打印")));
         }},
        {"menu rows",
         [](QWidget *window, QVBoxLayout *layout) {
             auto *button = new QPushButton(QStringLiteral("更多"));
             button->setMinimumHeight(fingerHeight);
             auto *menu = new QMenu(window);
             menu->addAction(QStringLiteral("转台"));
             menu->addSeparator();
             menu->addAction(QStringLiteral("并台"));
             button->setMenu(menu);
             layout->addWidget(button);
         }},
    };
    return kinds;
}

QStringList styledBySheet(QWidget *window)
{
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    widgets.prepend(window);
    QStringList styled;
    for (const QWidget *widget : widgets) {
        if (widget->style()->inherits("QStyleSheetStyle"))
            styled << QString::fromLatin1(widget->metaObject()->className());
    }
    return styled;
}

TEST(TouchStyleTest,
     every_kind_of_control_is_finger_sized_on_each_screen_with_or_without_a_window_sheet)
{
    ensureTestApplication();
    for (const ControlKind &kind : controlKinds()) {
        for (bool ownSheet : {false, true}) {
            auto window = std::make_unique<QWidget>();
            if (ownSheet)
                window->setStyleSheet(
                    QStringLiteral("QWidget { color: #202020; font-size: 16px; }"));
            auto *layout = new QVBoxLayout(window.get());
            kind.add(window.get(), layout);
            for (QScreen *screen : tillScreens()) {
                placeOnScreen(window.get(), screen);
                EXPECT_EQ(tooSmallForFinger(window.get()).join(QStringLiteral(", ")).toStdString(),
                          "")
                    << kind.name << (ownSheet ? " with a window sheet on " : " on ")
                    << screen->name().toStdString();
            }
            if (!ownSheet)
                EXPECT_EQ(styledBySheet(window.get()).join(QStringLiteral(", ")).toStdString(), "")
                    << kind.name;
        }
    }
}

// A check box or radio button made as high as a finger takes the tap on its whole height, not
// only on the band of its mark and text: at the top and bottom edge too. (Under a style sheet
// the sheet's style works that band out itself, from the mark.)
// Taps at a corner of the widget: top and bottom edges, and the far end of a row that
// stretches past its text.
TEST(TouchStyleTest, check_boxes_and_radio_buttons_take_a_tap_on_their_whole_row)
{
    ensureTestApplication();
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *check = new QCheckBox(QStringLiteral("打印"));
    auto *dineIn = new QRadioButton(QStringLiteral("堂食"));
    auto *takeAway = new QRadioButton(QStringLiteral("外卖"));
    dineIn->setChecked(true);
    for (QWidget *w : {static_cast<QWidget *>(check), static_cast<QWidget *>(dineIn),
                       static_cast<QWidget *>(takeAway)})
        layout->addWidget(w);
    placeOnScreen(&window, tillScreens().first());
    window.resize(700, window.height());
    QApplication::processEvents();
    for (const bool top : {true, false}) {
        for (const bool farEnd : {false, true}) {
            SCOPED_TRACE(std::string(top ? "top" : "bottom") + (farEnd ? " far end" : " near end"));
            const auto edge = [top, farEnd](const QWidget *w) {
                return QPointF(farEnd ? w->width() - 2 : 5, top ? 0 : w->height() - 1);
            };
            const bool wasChecked = check->isChecked();
            tapWidget(check, edge(check));
            EXPECT_NE(check->isChecked(), wasChecked);
            for (QRadioButton *radio : {takeAway, dineIn}) {
                ASSERT_FALSE(radio->isChecked());
                tapWidget(radio, edge(radio));
                EXPECT_TRUE(radio->isChecked()) << radio->text().toStdString();
            }
        }
    }
}

} // namespace
