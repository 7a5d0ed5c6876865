// The till's parameter form and the online-order settings: what a save writes where.
#include <frontdesk/foundation/ui/csszfrm.h>
#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/foundation/ui/wnNetOrderSet.h>
#include <frontdesk/foundation/ui/wnfrmSet.h>
#include <frontdesk/foundation/untSnIni.h>

#include <common/GlobalVal.h>
#include <common/tillsettings.h>
#include <common/untPublicConst.h>
#include <tests/support/fingertyping.h>
#include <tests/support/scriptedmessageboxes.h>
#include <tests/support/testdatabase.h>
#include <tests/support/tillscreens.h>
#include <tools/cloudsim/cloudsimserver.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include <memory>

namespace {

const QString saveQuestion = QStringLiteral("确定要保存参数吗?");

// Fixture for the parameter form: each test gets a fresh database from DbTest, a running cloud
// simulator, fixed login globals and one xtcs row, and the form is built before and freed after
// every test. Both suites run once for each database engine listed at the end.
class SettingsFormsTest : public DbTest
{
protected:
    void SetUp() override
    {
        // The test application comes before the database and before any widget of the form is
        // built.
        ensureTestApplication();
        DbTest::SetUp();
        // If the base setup skipped or failed fatally, nothing more is built, so no form is
        // created without a database behind it.
        if (IsSkipped() || HasFatalFailure())
            return;
        m_cloud = std::make_unique<CloudSimServer>();
        // The test stops here with the simulator's own error text if it cannot start.
        ASSERT_TRUE(m_cloud->start()) << m_cloud->errorString().toStdString();
        // Points the cloud base address at the simulator, so the form's remote call lands in
        // m_cloud->requests(), where the tests count it.
        TillSettings::setOverride(QStringLiteral("Cloud/ServicesBaseUrl"), m_cloud->baseUrl());
        GstrAppName = QStringLiteral("app");
        GstrAppPwd = QStringLiteral("secret");
        GstrEnterpriseNo = QStringLiteral("E0001");
        GstrStoreCode = QStringLiteral("0001");
        // The machine number "002" is why the tests treat the gzz row with SerialNumber '002' as
        // this till's row and '001' as another till's.
        GstrMachineNo = QStringLiteral("002");
        // TakeawayMode starts at 0: the save tests expect it to become 1, and the cancel test
        // expects it to stay 0.
        db().exec(QStringLiteral("insert into xtcs(TakeawayMode) values(0)"));
        CreateParameterSettings();
        // A successful save calls m_endProgram; counting the calls instead of quitting keeps the
        // test process alive, and ends tells whether the program would have ended.
        csszfom->m_endProgram = [this] { ++ends; };
    }

    void TearDown() override
    {
        // Both forms are freed here, so the derived fixture's online-order form is released by the
        // same teardown, before the simulator and the database go away.
        FreeParameterSettings();
        FreeNetOrderSettings();
        m_cloud.reset();
        DbTest::TearDown();
    }

    // Shows a form through the modal hook (every nested form too) and acts in the first one.
    void showing(QDialog *form, const std::function<void()> &inside)
    {
        // Each modal run goes through this hook. The dialog is shown, so isVisible and focus can
        // be read. Only the target form runs the body; any other dialog opened from inside it just
        // records its objectName in nested. The dialog is then hidden and 0 is returned as its
        // result.
        ScopedShowModalHook hook([&](QDialog *dialog) {
            dialog->show();
            if (dialog == form)
                inside();
            else
                nested << dialog->objectName();
            dialog->hide();
            return 0;
        });
        ShowModal(form);
    }

    // Column meanings as traced in shows_the_tills_row_and_switches: guXinExport 3 shows as COM3
    // in Combgxk, drawer "LPT2" shows in combkqxk, and the fixed ElectronicScale 2 shows as COM2
    // in combdzck.
    void addGzzRow(const QString &machine, int guXinExport, const QString &drawer)
    {
        db().exec(QStringLiteral("insert into gzz(SerialNumber,GuXinExport,GuXin,OrderMode,"
                                 "OpenMoneyBoxExport,ElectronicScale,OpenAccountBox) "
                                 "values(?,?,1,1,?,2,1)"),
                  {machine, guXinExport, drawer});
    }

    // Snapshot of one machine's gzz row as text, so a whole row can be compared before and after a
    // save.
    QString gzzRow(const QString &machine)
    {
        return snapshot({QStringLiteral("gzz: where SerialNumber='") + machine + "'"});
    }

    std::unique_ptr<CloudSimServer> m_cloud;
    // objectNames of the dialogs opened from within the shown form, in the order they opened.
    QStringList nested;
    int ends = 0;
};

// Row '001' holds different values, so the expectations prove the form reads the row whose
// SerialNumber is the machine number. The globals are set before showing because the form reads
// them at show. With GintClwldd 0 the online-order button stays hidden.
TEST_P(SettingsFormsTest, shows_the_tills_row_and_switches)
{
    addGzzRow(QStringLiteral("002"), 3, QStringLiteral("LPT2"));
    addGzzRow(QStringLiteral("001"), 5, QStringLiteral("COM1"));
    GintJzddy = 1;
    GintClwldd = 0;
    GintXtcsTakeawayMode = 1;
    showing(csszfom, [] {
        EXPECT_EQ(csszfom->labbh->text(), QStringLiteral("002"));
        EXPECT_EQ(csszfom->Combgxk->currentText(), QStringLiteral("COM3"));
        EXPECT_EQ(csszfom->combdc->currentText(), QStringLiteral("双击点菜 "));
        EXPECT_EQ(csszfom->combkqxk->currentText(), QStringLiteral("LPT2"));
        EXPECT_EQ(csszfom->combdzck->currentText(), QStringLiteral("COM2"));
        EXPECT_EQ(csszfom->combjzddy->currentText(), QStringLiteral("默认不打印"));
        EXPECT_EQ(csszfom->cbbBusinessModel->currentText(), QStringLiteral("快餐模式"));
        EXPECT_FALSE(csszfom->suiButtonNetOrder->isVisible());
        EXPECT_FALSE(csszfom->Combgxk->isEditable());
    });
}

// With no gzz row for this till, every device combo falls back to its first item; for the
// cash-drawer combo that item has empty text.
TEST_P(SettingsFormsTest, a_till_without_a_row_shows_the_first_items)
{
    showing(csszfom, [] {
        for (QComboBox *c : {csszfom->Combgxk, csszfom->Combgx, csszfom->combdc, csszfom->combdzck,
                             csszfom->combkqx, csszfom->combkqxk})
            EXPECT_EQ(c->currentIndex(), 0) << c->objectName().toStdString();
        EXPECT_TRUE(csszfom->combkqxk->currentText().isEmpty());
    });
}

TEST_P(SettingsFormsTest, the_kitchen_template_button_opens_the_template_editing)
{
    // The entry is saved and put back before the expectations run, so a failing check cannot leave
    // the counting lambda in place for later tests.
    const std::function<void()> previous = settingsMenuForms().templateEditing;
    int opened = 0;
    settingsMenuForms().templateEditing = [&opened] { ++opened; };
    auto *button = csszfom->findChild<QPushButton *>(QStringLiteral("beditTemplates"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("编辑厨打"));
    button->click();
    EXPECT_EQ(opened, 1);
    // A build without the print service has no entry: nothing opens, nothing breaks.
    settingsMenuForms().templateEditing = nullptr;
    button->click();
    settingsMenuForms().templateEditing = previous;
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(ends, 0);
}

// Combgxk index 2 is stored as GuXinExport 2, and the drawer port typed as "COM4" is stored as
// text. The other till's row must come out unchanged, xtcs takes the business model, the ini takes
// the combo switches, and exactly one cloud request is sent.
TEST_P(SettingsFormsTest, save_writes_row_mode_and_switches_then_ends_the_program)
{
    addGzzRow(QStringLiteral("002"), 0, QString());
    addGzzRow(QStringLiteral("001"), 5, QStringLiteral("COM1"));
    const QString otherTill = gzzRow(QStringLiteral("001"));
    SnIni before;
    before.setFirst(QStringLiteral("1"));
    ASSERT_TRUE(before.save());
    // With no answer queued, the scripted question is accepted, so the save goes ahead.
    ScriptedMessageBoxes boxes;
    showing(csszfom, [] {
        csszfom->Combgxk->setCurrentIndex(2);
        csszfom->combkqxk->setCurrentText(QStringLiteral("COM4"));
        csszfom->combjzdgs->setCurrentIndex(1);
        csszfom->cbbBusinessModel->setCurrentIndex(1);
        csszfom->cbbBusinessModelChange();
        csszfom->bbc->click();
    });
    EXPECT_EQ(boxes.texts(), QStringList {saveQuestion});
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(
        db().scalar(QStringLiteral("select GuXinExport from gzz where SerialNumber='002'")).toInt(),
        2);
    EXPECT_EQ(db().scalar(QStringLiteral("select OpenMoneyBoxExport from gzz where "
                                         "SerialNumber='002'"))
                  .toString(),
              QStringLiteral("COM4"));
    EXPECT_EQ(gzzRow(QStringLiteral("001")), otherTill);
    EXPECT_EQ(db().scalar(QStringLiteral("select TakeawayMode from xtcs")).toInt(), 1);
    SnIni after;
    EXPECT_EQ(after.jzdgs(), 1);
    EXPECT_EQ(after.clwldd(), 0);
    EXPECT_EQ(after.first(), QStringLiteral("1")); // the online-order switch did not change
    EXPECT_EQ(m_cloud->requests().size(), 1);
}

// Without a row, the save inserts one for this till: choosing combdzck index 3 leaves
// ElectronicScale 3 in the new row.
TEST_P(SettingsFormsTest, a_till_without_a_row_gets_one_on_save)
{
    ScriptedMessageBoxes boxes;
    showing(csszfom, [] {
        csszfom->combdzck->setCurrentIndex(3);
        csszfom->bbc->click();
    });
    EXPECT_EQ(db().scalar(QStringLiteral("select ElectronicScale from gzz where "
                                         "SerialNumber='002'"))
                  .toInt(),
              3);
    EXPECT_EQ(ends, 1);
}

// Choosing index 1 of combclwldd opens the online-order settings as a nested dialog (recorded by
// the hook, not run) and shows their button. The save then stores clwldd 1 and clears first, which
// held "1".
TEST_P(SettingsFormsTest, turning_online_orders_on_opens_their_settings_and_empties_first)
{
    SnIni before;
    before.setFirst(QStringLiteral("1"));
    ASSERT_TRUE(before.save());
    ScriptedMessageBoxes boxes;
    showing(csszfom, [this] {
        csszfom->combclwldd->setCurrentIndex(1);
        csszfom->combclwlddChange();
        EXPECT_EQ(nested, QStringList {QStringLiteral("frmNetOrderSet")});
        EXPECT_TRUE(csszfom->suiButtonNetOrder->isVisible());
        csszfom->bbc->click();
    });
    SnIni after;
    EXPECT_EQ(after.clwldd(), 1);
    EXPECT_TRUE(after.first().isEmpty());
    EXPECT_EQ(ends, 1);
}

TEST_P(SettingsFormsTest, cancelling_the_question_saves_nothing)
{
    ScriptedMessageBoxes boxes;
    // Answer 0 refuses the save question, so gzz, xtcs and the cloud are left as they were, and
    // the program keeps running.
    boxes.queueAnswer(0);
    const QString before = snapshot({QStringLiteral("gzz")});
    showing(csszfom, [] {
        csszfom->cbbBusinessModel->setCurrentIndex(1);
        csszfom->cbbBusinessModelChange();
        csszfom->bbc->click();
    });
    EXPECT_EQ(snapshot({QStringLiteral("gzz")}), before);
    EXPECT_EQ(db().scalar(QStringLiteral("select TakeawayMode from xtcs")).toInt(), 0);
    EXPECT_EQ(ends, 0);
    EXPECT_TRUE(m_cloud->requests().isEmpty());
}

TEST_P(SettingsFormsTest, a_cloud_refusal_keeps_the_local_values_and_the_program_running)
{
    // The simulator answers alterSystemParameter with a result error. xtcs and the ini already
    // hold the new values, so the cloud call comes after the local writes; its refusal only shows
    // a second box and keeps the form open.
    m_cloud->setFault(QStringLiteral("alterSystemParameter"), CloudSimFault::ResultError,
                      QStringLiteral("门店停用"));
    ScriptedMessageBoxes boxes;
    bool stillOpen = false;
    showing(csszfom, [&] {
        csszfom->cbbBusinessModel->setCurrentIndex(1);
        csszfom->cbbBusinessModelChange();
        csszfom->combjzddy->setCurrentIndex(1);
        csszfom->bbc->click();
        stillOpen = csszfom->isVisible();
    });
    EXPECT_EQ(boxes.texts(),
              (QStringList {saveQuestion, QStringLiteral("默认经营模式设置失败！")}));
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(ends, 0);
    EXPECT_EQ(db().scalar(QStringLiteral("select TakeawayMode from xtcs")).toInt(), 1);
    EXPECT_EQ(SnIni().jzddy(), 1);
}

TEST_P(SettingsFormsTest, a_failed_database_write_stops_before_the_ini_and_the_cloud)
{
    // Without xtcs, the mode write fails. The gzz change is undone, the ini still shows jzdgs 0
    // and no cloud request is sent, so the order is database, then ini, then cloud. The two boxes
    // are the question and the error.
    db().exec(QStringLiteral("drop table xtcs"));
    addGzzRow(QStringLiteral("002"), 0, QString());
    const QString before = gzzRow(QStringLiteral("002"));
    ScriptedMessageBoxes boxes;
    showing(csszfom, [] {
        csszfom->Combgxk->setCurrentIndex(4);
        csszfom->combjzdgs->setCurrentIndex(1);
        csszfom->bbc->click();
    });
    // gzz and xtcs are one change: the device row is rolled back with the failed mode.
    EXPECT_EQ(gzzRow(QStringLiteral("002")), before);
    EXPECT_EQ(SnIni().jzdgs(), 0);
    EXPECT_EQ(boxes.texts().size(), 2);
    EXPECT_TRUE(m_cloud->requests().isEmpty());
    EXPECT_EQ(ends, 0);
}

TEST_P(SettingsFormsTest, a_database_error_shows_in_the_information_box)
{
    // Each case drops one table; the save case fails while saving, and the gzz case fails while
    // reading at show, where nothing is clicked. Either way exactly one information box names the
    // table, and no system box repeats its text.
    const struct
    {
        const char *name;
        const char *table; // dropped before the form shows
        bool save;
    } cases[] = {
        {"the save", "xtcs", true},
        {"the till's row read at show", "gzz", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // "if exists" lets the loop drop tables without failing on a repeat.
        db().exec(QStringLiteral("drop table if exists ") + QString::fromLatin1(c.table));
        ScriptedMessageBoxes boxes;
        showing(csszfom, [&c] {
            if (c.save)
                csszfom->bbc->click();
        });
        const QStringList errors = boxes.texts(MessageBoxKind::Information);
        ASSERT_EQ(errors.size(), 1) << boxes.texts().join(' ').toStdString();
        EXPECT_TRUE(errors.first().contains(QString::fromLatin1(c.table)))
            << errors.first().toStdString();
        EXPECT_FALSE(boxes.texts(MessageBoxKind::System).join(' ').contains(errors.first()));
    }
}

// --- Online-order settings

class NetOrderSetTest : public SettingsFormsTest
{
protected:
    // Builds the whole parameter-form fixture first, then creates frmNetOrderSet; the inherited
    // TearDown frees it.
    void SetUp() override
    {
        SettingsFormsTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        CreateNetOrderSettings();
    }

    // The text goes in as given, so any trimming seen in the stored values is done by the form.
    void fill(const QString &no, const QString &name, const QString &pwd)
    {
        frmNetOrderSet->RzEditNo->setText(no);
        frmNetOrderSet->RzEditName->setText(name);
        frmNetOrderSet->RzEditPwd->setText(pwd);
    }

    QString rows() { return snapshot({QStringLiteral("webserv")}); }
};

// On the first show there is no row, so boolhasdata is false and the save inserts. " W01 " comes
// back as "W01", so the number is trimmed, while the quotes in the name and the password are
// stored intact. WM index 1 sets GintWebservTakeAway to 1 and leaves Schedule at 0. The second
// show finds data, so its save updates the row in place: count stays 1 and ZZ index 1 sets
// Selfhelp.
TEST_P(NetOrderSetTest, first_save_inserts_the_next_updates)
{
    ScriptedMessageBoxes boxes;
    showing(frmNetOrderSet, [this] {
        EXPECT_FALSE(frmNetOrderSet->boolhasdata);
        EXPECT_EQ(frmNetOrderSet->RzEditPwd->echoMode(), QLineEdit::Password);
        fill(QStringLiteral(" W01 "), QStringLiteral("老王's 店"), QStringLiteral("p'w"));
        frmNetOrderSet->RzComboBoxWM->setCurrentIndex(1);
        frmNetOrderSet->suiButtonsave->click();
    });
    EXPECT_EQ(boxes.texts(), QStringList {QStringLiteral("参数保存成功！")});
    EXPECT_EQ(GintWebservTakeAway, 1);
    EXPECT_EQ(GintWebservSchedule, 0);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from webserv")).toInt(), 1);
    EXPECT_EQ(db().scalar(QStringLiteral("select WebshopName from webserv")).toString(),
              QStringLiteral("老王's 店"));

    showing(frmNetOrderSet, [this] {
        EXPECT_TRUE(frmNetOrderSet->boolhasdata);
        EXPECT_EQ(frmNetOrderSet->RzEditNo->text(), QStringLiteral("W01"));
        EXPECT_EQ(frmNetOrderSet->RzEditPwd->text(), QStringLiteral("p'w"));
        EXPECT_EQ(frmNetOrderSet->RzComboBoxWM->currentIndex(), 1);
        frmNetOrderSet->RzComboBoxZZ->setCurrentIndex(1);
        frmNetOrderSet->suiButtonsave->click();
    });
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from webserv")).toInt(), 1);
    EXPECT_EQ(db().scalar(QStringLiteral("select Selfhelp from webserv")).toInt(), 1);
    EXPECT_EQ(db().scalar(QStringLiteral("select WebshopSerialNumber from webserv")).toString(),
              QStringLiteral("W01"));
}

// With two rows already there, the save updates every row instead of inserting, so both end up
// with number 'C'.
TEST_P(NetOrderSetTest, two_rows_both_take_the_values)
{
    for (const char *no : {"A", "B"})
        db().exec(QStringLiteral("insert into webserv(WebshopSerialNumber,WebshopName,Pwd,"
                                 "Schedule,TakeAway,Selfhelp) values(?,'n','p',0,0,0)"),
                  {QString::fromLatin1(no)});
    ScriptedMessageBoxes boxes;
    showing(frmNetOrderSet, [this] {
        fill(QStringLiteral("C"), QStringLiteral("店"), QStringLiteral("x"));
        frmNetOrderSet->suiButtonsave->click();
    });
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from webserv where "
                                         "WebshopSerialNumber='C'"))
                  .toInt(),
              2);
}

TEST_P(NetOrderSetTest, blank_fields_are_refused_in_order_and_nothing_is_stored)
{
    struct Case
    {
        const char *no, *name, *pwd, *message, *focused;
    };
    // The fields are checked in order: number, name, password. A value of spaces alone counts as
    // blank. Only the first blank field's message shows, focus moves to that field, the form stays
    // open and no row is written.
    const Case cases[] = {
        {"  ", "店", "p", "网络餐厅编号不能为空！", "RzEditNo"},
        {"W1", "", "p", "网络餐厅名称不能为空！", "RzEditName"},
        {"W1", "店", "   ", "通讯密码不能为空！", "RzEditPwd"},
    };
    for (const Case &c : cases) {
        ScriptedMessageBoxes boxes;
        bool stillOpen = false;
        QString focused;
        showing(frmNetOrderSet, [&] {
            QApplication::setActiveWindow(frmNetOrderSet);
            fill(QString::fromUtf8(c.no), QString::fromUtf8(c.name), QString::fromUtf8(c.pwd));
            frmNetOrderSet->suiButtonsave->click();
            stillOpen = frmNetOrderSet->isVisible();
            if (QWidget *f = frmNetOrderSet->focusWidget())
                focused = f->objectName();
        });
        EXPECT_EQ(boxes.texts(), QStringList {QString::fromUtf8(c.message)});
        EXPECT_TRUE(stillOpen) << c.message;
        EXPECT_EQ(focused, QString::fromLatin1(c.focused));
        EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from webserv")).toInt(), 0);
    }
}

TEST_P(NetOrderSetTest, a_failed_statement_shows_its_error_not_success)
{
    // Without webserv, the reading at show fails with its own box, which is cleared inside the
    // body. The save then shows exactly one box that is not the success text. GintWebservTakeAway
    // stays 0, so the global changes only after a successful write.
    db().exec(QStringLiteral("drop table webserv"));
    ScriptedMessageBoxes boxes;
    GintWebservTakeAway = 0;
    bool stillOpen = false;
    showing(frmNetOrderSet, [&] {
        boxes.clear(); // the failed reading at show
        fill(QStringLiteral("W1"), QStringLiteral("店"), QStringLiteral("p"));
        frmNetOrderSet->RzComboBoxWM->setCurrentIndex(1);
        frmNetOrderSet->suiButtonsave->click();
        stillOpen = frmNetOrderSet->isVisible();
    });
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_NE(boxes.texts().first(), QStringLiteral("参数保存成功！"));
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(GintWebservTakeAway, 0);
}

// The database's errors show in the information box, as every other form shows them, in the
// system's own words; the engine's text goes to the debug log.
TEST_P(NetOrderSetTest, database_errors_show_in_the_information_box)
{
    // The debug folder is made first, since the engine's text is read back from
    // debug/debug--xsmx.txt under the test folder.
    QDir(m_folder->path()).mkpath(QStringLiteral("debug"));
    db().exec(QStringLiteral("drop table webserv"));
    ScriptedMessageBoxes boxes;
    showing(frmNetOrderSet, [&] {
        ASSERT_EQ(boxes.shown().size(), 1); // reading at show
        fill(QStringLiteral("W1"), QStringLiteral("店"), QStringLiteral("p"));
        frmNetOrderSet->suiButtonsave->click();
    });
    ASSERT_EQ(boxes.shown().size(), 2);
    for (const ScriptedMessageBoxes::Shown &shown : boxes.shown())
        EXPECT_EQ(shown.kind, MessageBoxKind::Information) << shown.text.toStdString();
    EXPECT_EQ(
        boxes.texts(),
        (QStringList {QStringLiteral("网络订单下载参数读取失败，请联系技术支持！"),
                      QStringLiteral("网络订单下载参数保存失败，参数未保存，请联系技术支持！")}));
    QFile log(m_folder->file(QStringLiteral("debug/debug--xsmx.txt")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("webserv"));
}

// The shop's account typed by finger alone, on each screen, as the README's online road asks.
TEST_P(NetOrderSetTest, the_shop_account_is_typed_by_finger_on_each_screen)
{
    ScriptedMessageBoxes boxes;
    for (QScreen *screen : tillScreens()) {
        // Emptying webserv each round makes every save an insert, so exactly one row must hold the
        // typed values for that screen.
        db().exec(QStringLiteral("delete from webserv"));
        showing(frmNetOrderSet, [&] {
            placeOnScreen(frmNetOrderSet, screen);
            for (const auto &[box, text] :
                 {std::pair {frmNetOrderSet->RzEditNo, QStringLiteral("WD0001")},
                  std::pair {frmNetOrderSet->RzEditName, QStringLiteral("wangdian")},
                  std::pair {frmNetOrderSet->RzEditPwd, QStringLiteral("123456")}}) {
                box->clear();
                // typeByFinger is expected to return empty text; any other text is its report,
                // shown with the box and screen names.
                EXPECT_EQ(typeByFinger(box, text).toStdString(), "")
                    << box->objectName().toStdString() << " on " << screen->name().toStdString();
                EXPECT_EQ(box->text(), text);
            }
            frmNetOrderSet->suiButtonsave->click();
        });
        EXPECT_EQ(boxes.texts().last(), QStringLiteral("参数保存成功！"));
        DbRows row = db().rows(QStringLiteral("select WebshopSerialNumber, WebshopName, Pwd "
                                              "from webserv"));
        ASSERT_TRUE(row.next());
        EXPECT_EQ(QStringList(
                      {row.value(0).toString(), row.value(1).toString(), row.value(2).toString()}),
                  QStringList({QStringLiteral("WD0001"), QStringLiteral("wangdian"),
                               QStringLiteral("123456")}));
        EXPECT_FALSE(row.next());
    }
}

TEST_P(NetOrderSetTest, both_settings_forms_are_finger_sized_on_each_screen)
{
    // With GintClwldd 1 the online-order button is visible, so its size is checked too; the global
    // is set back to 0 after both forms.
    GintClwldd = 1; // the online-order button shows
    for (QDialog *form :
         {static_cast<QDialog *>(csszfom), static_cast<QDialog *>(frmNetOrderSet)}) {
        // Each form is shown once and moved across every till screen while open; tooSmallForFinger
        // must name no widget on any of them.
        showing(form, [form] {
            for (QScreen *screen : tillScreens()) {
                placeOnScreen(form, screen);
                EXPECT_EQ(tooSmallForFinger(form).join(QStringLiteral(", ")).toStdString(), "")
                    << form->objectName().toStdString() << " on " << screen->name().toStdString();
            }
        });
    }
    GintClwldd = 0;
}

// Each suite runs once per engine from testEngines, with engineName giving each run its name.
INSTANTIATE_TEST_SUITE_P(Engines, SettingsFormsTest, ::testing::ValuesIn(testEngines()),
                         engineName);
INSTANTIATE_TEST_SUITE_P(Engines, NetOrderSetTest, ::testing::ValuesIn(testEngines()), engineName);

} // namespace
