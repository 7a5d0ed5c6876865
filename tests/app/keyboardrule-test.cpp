// One rule for the on-screen keyboards, over every form the till shows: each box a cashier can
// type into opens a keyboard of its kind that lands what is typed in that box and leaves the
// form's other boxes, buttons and grid rows in reach where the screen has room.
#include "startfoldertest.h"

#include <frontdesk/app/globalforms.h>
#include <frontdesk/app/startupsequence.h>

#include <frontdesk/foundation/lstvdata.h>
#include <frontdesk/foundation/startup/untIniFrm.h>
#include <frontdesk/foundation/startup/untLogin.h>
#include <frontdesk/foundation/startup/wnInitDate.h>
#include <frontdesk/foundation/ui/messageboxform.h>
#include <frontdesk/foundation/ui/onscreenkeyboard.h>
#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/foundation/ui/wnfrmSet.h>
#include <frontdesk/foundation/untSnIni.h>
#include <frontdesk/main/forms/mainfrm.h>
#include <frontdesk/main/mainforms.h>
#include <frontdesk/members/forms/hyczfrm.h>
#include <frontdesk/tables/forms/wnAccountDetails.h>

#include <common/GlobalVal.h>
#include <common/tillsettings.h>
#include <common/untDataModule.h>
#include <tests/support/fingertyping.h>
#include <tests/support/localhttpserver.h>
#include <tests/support/scriptedmessageboxes.h>
#include <tests/support/testdatabase.h>
#include <tests/support/tillscreens.h>
#include <tools/cloudsim/cloudsimserver.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace {

// The till started as a cashier starts it (sample store, cloud double, login), its forms made.
class KeyboardRuleTest : public StartFolderTest
{
protected:
    void SetUp() override
    {
        StartFolderTest::SetUp();
        if (HasFatalFailure())
            return;
        setUpTill();
        ASSERT_EQ(startAsCashier(QStringLiteral("123"), [] { return CreateGlobalForms(); }),
                  StartupSequence::Outcome::Running);
        ASSERT_NE(frmmain, nullptr);
    }

    void TearDown() override
    {
        if (frmmain)
            FreeGlobalForms();
        StartFolderTest::TearDown();
    }

    static bool isForm(const QWidget *w)
    {
        return (qobject_cast<const QDialog *>(w) || qobject_cast<const QMainWindow *>(w))
            && !qobject_cast<const OnScreenKeyboard *>(w)
            && !qobject_cast<const MessageBoxForm *>(w) && !qobject_cast<const QMessageBox *>(w);
    }

    /** Every box of the form, on every page of its tabs, on each screen. */
    void checkForm(QWidget *form)
    {
        if (!m_checked.contains(form)) {
            m_checked << form;
            m_names << form->objectName();
        }
        const std::string name = form->objectName().toStdString();
        const bool wasShown = form->isVisible();
        for (QScreen *screen : tillScreens()) {
            placeOnScreen(form, screen);
            QApplication::setActiveWindow(form);
            QCoreApplication::processEvents();
            const auto checkBoxes = [&](const std::string &page) {
                for (QLineEdit *box : typableBoxes(form)) {
                    EXPECT_EQ(keyboardRuleBreak(box).toStdString(), "")
                        << name << page << " " << box->objectName().toStdString() << " "
                        << screen->name().toStdString();
                    ++m_boxes;
                }
            };
            checkBoxes(std::string());
            for (QTabWidget *pages : form->findChildren<QTabWidget *>()) {
                if (pages->window() != form || !pages->isVisible())
                    continue;
                const int shownPage = pages->currentIndex();
                for (int page = 0; page < pages->count(); ++page) {
                    if (page == shownPage || !pages->isTabVisible(page)
                        || !pages->isTabEnabled(page))
                        continue;
                    pages->setCurrentIndex(page);
                    QCoreApplication::processEvents();
                    checkBoxes(" page " + pages->tabText(page).trimmed().toStdString());
                }
                pages->setCurrentIndex(shownPage);
            }
        }
        if (!wasShown)
            form->hide();
    }

    // A form the walk made and deleted again leaves the list by itself.
    QList<QPointer<QWidget>> m_checked;
    QStringList m_names;
    int m_boxes = 0;
};

TEST_F(KeyboardRuleTest, every_box_of_every_form_opens_its_keyboard_clear_of_the_form)
{
    // The forms a modal form opens are checked while it is up; none waits for the cashier.
    QList<QPointer<QWidget>> reached;
    ScopedShowModalHook hook([&](QDialog *dialog) {
        if (isForm(dialog) && !m_checked.contains(dialog) && !reached.contains(dialog)) {
            reached << dialog;
            checkForm(dialog);
            // The bill's checkout opens from the bill alone.
            auto *details = qobject_cast<TfrmAccountDetails *>(dialog);
            if (details && accountDetailsCheckout())
                accountDetailsCheckout()(*details);
        }
        return 0;
    });

    // The main window and the forms that live with it, as the start made them.
    checkForm(frmmain);
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (isForm(w) && !m_checked.contains(w))
            checkForm(w);
    }
    // The forms the menus open on demand: each member operation, each settings entry.
    mainWindowForms().memberMenu();
    ASSERT_TRUE(hyczfom);
    for (const auto open :
         {&Thyczfom::bhyczClick, &Thyczfom::bhycxClick, &Thyczfom::bhybkClick,
          &Thyczfom::bjffhClick, &Thyczfom::suiButton3Click, &Thyczfom::suiButton4Click,
          &Thyczfom::suiButton5Click, &Thyczfom::suiButton6Click, &Thyczfom::suiButton7Click})
        (hyczfom->*open)();
    SettingsMenuForms &settings = settingsMenuForms();
    for (const std::function<void()> &open :
         {settings.parameters, settings.soldOutDishes, settings.creditSettings,
          settings.orderingDeviceData}) {
        if (open)
            open();
    }
    for (const std::function<void()> &open :
         {mainWindowForms().salesReport, mainWindowForms().slipReprint}) {
        if (open)
            open();
    }

    // The forms of a desk: opening it, its bill, its reservation, moving and joining it.
    MainWindowForms &main = mainWindowForms();
    TLstvData *desk = frmmain->GetLstvData(QStringLiteral("0001"));
    ASSERT_TRUE(desk);
    if (main.openAccount)
        main.openAccount(*frmmain, desk);
    if (main.accountDetails)
        main.accountDetails(*frmmain, desk);
    if (main.scheduleAccount)
        main.scheduleAccount(*frmmain, desk);
    if (main.changeOrMergeAccount)
        main.changeOrMergeAccount(*frmmain, desk, 0);
    if (main.shiftHandover)
        main.shiftHandover();
    // The login the next cashier meets after a handover.
    TfrmLogin login;
    checkForm(&login);

    EXPECT_TRUE(m_names.contains(QStringLiteral("frmCheckOut")))
        << m_names.join(QLatin1Char(' ')).toStdString();
    EXPECT_GE(m_names.size(), 50) << m_names.join(QLatin1Char(' ')).toStdString();
    EXPECT_GE(m_boxes, 100);
}

} // namespace
