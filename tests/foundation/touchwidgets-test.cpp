// The shared touch sizing of the till's forms, on each touch screen.
#include <frontdesk/foundation/ui/formwidgets.h>
#include <frontdesk/foundation/ui/qttranslations.h>

#include <tests/support/testdatabase.h>
#include <tests/support/tillscreens.h>

#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QCoreApplication>
#include <QDateEdit>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

class TouchWidgetsTest : public ::testing::Test
{
protected:
    // Runs once for the suite, so the application exists before any form or calendar is made.
    static void SetUpTestSuite() { ensureTestApplication(); }
};

/** A form holding one date box on 2027-12-15. */
struct DateForm
{
    // The layout and the date box are both children of the form, so they go when the form is
    // destroyed.
    DateForm()
    {
        auto *layout = new QVBoxLayout(&form);
        date = new QDateEdit(QDate(2027, 12, 15), &form);
        date->setObjectName(QStringLiteral("dtpDate"));
        layout->addWidget(date);
    }
    QWidget form;
    QDateEdit *date = nullptr;
};

TEST_F(TouchWidgetsTest, a_date_box_calendar_takes_a_finger_on_each_screen)
{
    DateForm f;
    // Sizes the date box for touch once, then checks the whole form on every till screen; an empty
    // joined list means nothing is too small, and a failure names the screen.
    sizeForTouch(f.date);
    for (QScreen *screen : tillScreens()) {
        placeOnScreen(&f.form, screen);
        EXPECT_EQ(tooSmallForFinger(&f.form).join(QStringLiteral(", ")).toStdString(), "")
            << screen->name().toStdString();
    }
}

TEST_F(TouchWidgetsTest, a_date_box_calendar_names_the_month_in_chinese_whatever_the_machine_speaks)
{
    // Translations must be loaded before the form is built, so the calendar's month button reads
    // the Chinese name of the twelfth month whatever the machine's locale is.
    ASSERT_TRUE(LoadQtTranslations(QCoreApplication::instance()));
    DateForm f;
    sizeForTouch(f.date);
    const auto *month = f.date->calendarWidget()->findChild<QToolButton *>(
        QStringLiteral("qt_calendar_monthbutton"));
    ASSERT_NE(month, nullptr);
    EXPECT_EQ(month->text().toStdString(), "十二月");
}

} // namespace
