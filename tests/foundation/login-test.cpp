/*
 * Tests the cashier login dialog against each database engine, driving its combo box, password
 * fields and buttons directly. The fixture seeds two cashiers with opposite rights, a till row for
 * machine 003 and its account printer, then opens the dialog and records message boxes instead of
 * showing them. The tests check finger-sized controls on each till screen, the globals and shift
 * row a good login leaves, every refusal, rights that must not carry over, and error handling.
 * They also check masked SQL tracing and a password change sent to a simulated cloud service.
 */
#include <frontdesk/foundation/startup/cashierlogin.h>
#include <frontdesk/foundation/startup/untLogin.h>

#include <common/GlobalVal.h>
#include <common/tillsettings.h>
#include <common/untPublicConst.h>
#include <tests/support/fingertyping.h>
#include <tests/support/scriptedmessageboxes.h>
#include <tests/support/sqltracecapture.h>
#include <tests/support/testdatabase.h>
#include <tests/support/tillscreens.h>
#include <tools/cloudsim/cloudsimserver.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QScreen>
#include <QWidget>

namespace {

const QString digest123 = QStringLiteral("202cb962ac59075b964b07152d234b70"); // lower case
// Stored in upper case, unlike digest123, so both cases of stored digest are exercised.
const QString digest456 = QStringLiteral("250CF8B51C773F3F8DC8B4BE867A9A02");

// Every test gets a fresh database from DbTest, and the boxes member catches every message box the
// dialog raises, so no test blocks on a window.
class TfrmLoginTest : public DbTest
{
protected:
    // The application object must exist before any widget is built, and it is made once for the
    // whole suite.
    static void SetUpTestSuite() { ensureTestApplication(); }

    void SetUp() override
    {
        DbTest::SetUp();
        // When the base setup skipped the test or failed fatally, no rows are inserted.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The till row inserted below uses the same number, so the dialog finds its printer
        // settings for this machine.
        GstrMachineNo = QStringLiteral("003");
        // Cashier 001 gets every right and non-zero discount limits; cashier 002 gets no rights
        // and zero limits, so tests can tell whose values reached the globals.
        addCashier(QStringLiteral("001"), QStringLiteral("张三"), digest123, 1, 0.5, 5);
        addCashier(QStringLiteral("002"), QStringLiteral("李四"), digest456, 0, 0, 0);
        db().exec(QStringLiteral("insert into gzz(SerialNumber,AccountPrinter,AccountWidth,"
                                 "KitchenPayWidth,OrderMode,OpenMoneyBoxExport,OpenAccountBox) "
                                 "values('003','P1','80','76',1,'/dev/usb/lp0',1)"));
        // The dyj width for P1 (58) differs from the till row's AccountWidth (80), so a test can
        // tell which of the two the dialog reads.
        db().exec(QStringLiteral("insert into dyj(Printer,width) values('P1','58')"));
    }

    void TearDown() override
    {
        // The dialog is destroyed before the base teardown, so it no longer exists when the
        // database is taken down.
        m_form.reset();
        DbTest::TearDown();
    }

    // One rights value fills all ten permission columns from Retreat to BackstageFunction; the
    // fifteen placeholders are number, name, digest, those ten, and the two discount limits.
    void addCashier(const QString &no, const QString &name, const QString &pwd, int rights,
                    double maxDiscount, double maxDiscountYH)
    {
        db().exec(QStringLiteral("insert into sky(SerialNumber,Names,Pwd,Retreat,ChangePrice,"
                                 "DiscountYH,Discount,Signing,Report,Give,BrushCard,IsAllowed,"
                                 "BackstageFunction,MaxDiscount,MaxDiscountYH) "
                                 "values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                  {no, name, pwd, rights, rights, rights, rights, rights, rights, rights, rights,
                   rights, rights, maxDiscount, maxDiscountYH});
    }

    // Each call replaces any dialog opened earlier in the same test.
    TfrmLogin &showForm()
    {
        m_form = std::make_unique<TfrmLogin>();
        m_form->show(); // offscreen: the show handler runs, nothing blocks
        // Lets anything the show handler posted run before the test inspects the dialog.
        QCoreApplication::processEvents();
        return *m_form;
    }

    // An index of -1 leaves no cashier selected. The result is the dialog's own success flag, read
    // right after the button handler returns.
    bool login(int index, const QString &password)
    {
        TfrmLogin &form = *m_form;
        form.cbbLoginUser->setCurrentIndex(index);
        form.edtLoginPwd->setText(password);
        form.btnLoginClick();
        return form.FboolLoginSuccess;
    }

    // Each successful login opens one row in skyjb, so this counts the shifts opened.
    int shifts() const { return db().scalar(QStringLiteral("select count(*) from skyjb")).toInt(); }

    ScriptedMessageBoxes boxes;
    std::unique_ptr<TfrmLogin> m_form;
};

TEST_P(TfrmLoginTest, every_control_is_finger_sized_on_each_screen_with_the_password_change_too)
{
    TfrmLogin &form = showForm();
    for (QScreen *screen : tillScreens()) {
        // Both panels are checked: false shows the login panel and true opens the password change
        // panel.
        for (bool changing : {false, true}) {
            if (changing)
                form.suiImageButton2Click();
            else
                form.siCancelClick();
            placeOnScreen(&form, screen);
            EXPECT_EQ(tooSmallForFinger(&form).join(QStringLiteral(", ")).toStdString(), "")
                << screen->name().toStdString() << (changing ? " changing" : "");
            // Visible line edits are also checked against the finger height, beyond the general
            // too-small scan.
            for (QLineEdit *box : form.findChildren<QLineEdit *>()) {
                if (box->isVisible())
                    EXPECT_GE(box->height(), fingerHeight) << box->objectName().toStdString();
            }
        }
    }
}

TEST_P(TfrmLoginTest, passwords_are_typed_by_finger_on_each_screen)
{
    TfrmLogin &form = showForm();
    for (QScreen *screen : tillScreens()) {
        const std::string name = screen->name().toStdString();
        form.suiImageButton2Click();
        placeOnScreen(&form, screen);
        // All three password change fields take the same mixed text of upper and lower case, a
        // digit and a dot. An empty string from typeByFinger means every key was reached and
        // pressed.
        for (QLineEdit *box : {form.edtOrgPwd, form.edtNewPwd, form.edtNewPwdOk}) {
            box->clear();
            EXPECT_EQ(typeByFinger(box, QStringLiteral("Pw9.x")).toStdString(), "")
                << name << " " << box->objectName().toStdString();
            EXPECT_EQ(box->text(), QStringLiteral("Pw9.x")) << name;
        }
        // Back on the login panel, the login field must also take finger input on this screen.
        form.siCancelClick();
        EXPECT_EQ(typeByFinger(form.edtLoginPwd, QStringLiteral("x1")).toStdString(), "") << name;
        EXPECT_EQ(form.edtLoginPwd->text(), QStringLiteral("x1")) << name;
        form.edtLoginPwd->clear();
    }
    // Finger-typed input must log in as well: index 0 is cashier 001, whose row holds digest123.
    ASSERT_EQ(typeByFinger(form.edtLoginPwd, QStringLiteral("123")).toStdString(), "");
    form.btnLoginClick();
    EXPECT_TRUE(form.FboolLoginSuccess);
}

TEST_P(TfrmLoginTest, good_password_logs_in_with_rights_devices_and_a_new_shift)
{
    TfrmLogin &form = showForm();
    // Both seeded cashiers are listed, and the first is preselected as "number|name".
    EXPECT_EQ(form.cbbLoginUser->count(), 2);
    EXPECT_EQ(form.cbbLoginUser->currentText(), QStringLiteral("001|张三"));
    EXPECT_EQ(GstrGzzAccountWidth, QStringLiteral("58")); // the printer's own width
    EXPECT_EQ(GstrGzzOpenMoneyBoxExport, QStringLiteral("/dev/usb/lp0"));
    EXPECT_EQ(GintGzzOrderMode, 1);

    // The stored digest is lower case: compared without regard to case.
    ASSERT_TRUE(login(0, QStringLiteral(" 123 ")));
    // The spaces around the password are dropped: the stored cashier password below is "123".
    EXPECT_EQ(form.result(), int(QDialog::Accepted));
    EXPECT_TRUE(boxes.texts().isEmpty());
    EXPECT_EQ(GstrCashierNo, QStringLiteral("001"));
    EXPECT_EQ(GstrCashierName, QStringLiteral("张三"));
    EXPECT_EQ(GrecSystemInfo.strCashierName, QStringLiteral("张三"));
    EXPECT_EQ(GstrOperatePerson, QStringLiteral("张三"));
    EXPECT_EQ(GstrCashierPwd, QStringLiteral("123"));
    EXPECT_EQ(GintSkyRetreat, 1);
    EXPECT_EQ(GintSkyBackstageFunction, 1);
    EXPECT_DOUBLE_EQ(GdouSkyMaxDiscount, 0.5);
    EXPECT_DOUBLE_EQ(GdouSkyMaxDiscountYH, 5);

    // The concatenation puts cashier name, machine number and shift time between slashes. The
    // expected value ends with a slash, so the new shift row holds the machine number 003 and no
    // shift time.
    auto row = db().scalar(QStringLiteral("select CashierName||'/'||MachineNo||'/'||ShiftTime "
                                          "from skyjb where CashierNo='001'"));
    EXPECT_EQ(row.toString(), QStringLiteral("张三/003/"));
}

TEST_P(TfrmLoginTest, refusals_keep_the_form_open_and_open_no_shift)
{
    // Each case is a refused login and the single message it must raise. The cases are a wrong
    // password, another cashier's password, a blank one and no cashier selected.
    const struct
    {
        int index;
        const char *password;
        const char *message;
    } cases[] = {
        {0, "124", "登录密码错误！"},
        {1, "123", "登录密码错误！"},
        {0, "  ", "登录密码不能为空！"},
        {-1, "123", "请选择收款员！"},
    };
    TfrmLogin &form = showForm();
    for (const auto &c : cases) {
        // Boxes are cleared per case, so each case must raise exactly its own message.
        boxes.clear();
        EXPECT_FALSE(login(c.index, QString::fromUtf8(c.password))) << c.message;
        EXPECT_EQ(boxes.texts(), QStringList {QString::fromUtf8(c.message)});
        EXPECT_TRUE(form.isVisible());
        // Only a wrong password clears the password field; the other refusals leave it as typed.
        if (QString::fromUtf8(c.message) == QStringLiteral("登录密码错误！")) {
            EXPECT_TRUE(form.edtLoginPwd->text().isEmpty());
        }
    }
    // No refusal opens a shift.
    EXPECT_EQ(shifts(), 0);
}

TEST_P(TfrmLoginTest, rights_of_the_previous_cashier_never_carry_over)
{
    // Stale values as a previous cashier might have left them; logging in as 002 must overwrite
    // every one.
    GintSkyRetreat = GintSkyGive = GintSkyBackstageFunction = 1;
    GdouSkyMaxDiscount = 0.3;
    showForm();
    ASSERT_TRUE(login(1, QStringLiteral("456")));
    EXPECT_EQ(GintSkyRetreat, 0);
    EXPECT_EQ(GintSkyGive, 0);
    EXPECT_EQ(GintSkyBackstageFunction, 0);
    // Cashier 002 has zero limits stored, which read as 0.99 and 0.1 rather than zero.
    EXPECT_DOUBLE_EQ(GdouSkyMaxDiscount, 0.99);
    EXPECT_DOUBLE_EQ(GdouSkyMaxDiscountYH, 0.1);
}

TEST_P(TfrmLoginTest, a_cashier_removed_since_the_list_was_shown_is_refused)
{
    TfrmLogin &form = showForm();
    // His row goes after the list was loaded (a download in between, a second till).
    db().exec(QStringLiteral("delete from sky where SerialNumber='002'"));
    EXPECT_FALSE(login(1, QStringLiteral("456")));
    EXPECT_EQ(boxes.texts(),
              QStringList {QStringLiteral("此收款员资料已被删除，请重新选择收款员！")});
    EXPECT_EQ(shifts(), 0);
    EXPECT_NE(form.result(), int(QDialog::Accepted));
    // The list shows who is left.
    ASSERT_EQ(form.cbbLoginUser->count(), 1);
    EXPECT_EQ(form.cbbLoginUser->itemText(0), QStringLiteral("001|张三"));
}

TEST_P(TfrmLoginTest, a_database_error_at_login_shows_in_the_information_box_and_logs_no_one_in)
{
    TfrmLogin &form = showForm();
    // Dropping the shift table makes the shift insert fail after the password check passes.
    db().exec(QStringLiteral("drop table skyjb"));
    EXPECT_FALSE(login(0, QStringLiteral("123")));
    const QStringList errors = boxes.texts(MessageBoxKind::Information);
    // The database error appears as one information box naming the table, and never as a system
    // box.
    ASSERT_EQ(errors.size(), 1) << boxes.texts().join(' ').toStdString();
    EXPECT_TRUE(errors.first().contains(QStringLiteral("skyjb"))) << errors.first().toStdString();
    EXPECT_TRUE(boxes.texts(MessageBoxKind::System).isEmpty());
    EXPECT_TRUE(form.isVisible());
}

TEST_P(TfrmLoginTest, stored_zero_maximum_discounts_read_as_the_defaults)
{
    addCashier(QStringLiteral("004"), QStringLiteral("赵六"), digest123, 1, 0, 0);
    // LoadRights is called directly, without the dialog, and replaces the limits on each call: 004
    // gives the defaults, then 001 brings back 0.5.
    CashierLogin::LoadRights(QStringLiteral("004"));
    EXPECT_DOUBLE_EQ(GdouSkyMaxDiscount, 0.99);
    EXPECT_DOUBLE_EQ(GdouSkyMaxDiscountYH, 0.1);
    CashierLogin::LoadRights(QStringLiteral("001"));
    EXPECT_DOUBLE_EQ(GdouSkyMaxDiscount, 0.5);
}

TEST_P(TfrmLoginTest, an_empty_cashier_table_says_so_and_ends_without_login)
{
    // With no cashiers, the show handler itself raises one box and rejects the dialog.
    db().exec(QStringLiteral("delete from sky"));
    TfrmLogin &form = showForm();
    // Gives the close that follows the message a chance to run before the checks.
    QCoreApplication::processEvents();
    EXPECT_TRUE(form.noCashiers());
    EXPECT_EQ(boxes.texts().size(), 1);
    EXPECT_FALSE(form.FboolLoginSuccess);
    EXPECT_EQ(form.result(), int(QDialog::Rejected));
    EXPECT_FALSE(form.isVisible());
}

TEST_P(TfrmLoginTest, a_traced_login_and_password_change_print_no_digest)
{
    showForm();
    // The capture collects the SQL trace printed from here on, covering the login's statements and
    // the password change record.
    SqlTraceCapture trace;
    ASSERT_TRUE(login(0, QStringLiteral("123")));
    CashierLogin::RecordPasswordChange(QStringLiteral("001"), QStringLiteral("张三"),
                                       digest123.toUpper(), digest456);
    const QString printed = trace.text();
    // The cashier number and name appear as parameters, while the two digest parameters are
    // printed as three asterisks.
    EXPECT_TRUE(printed.contains(QStringLiteral("[001, 张三, ***, ***, ")))
        << printed.toStdString();
    // Neither digest may appear in either case, since digest123 is sent here in upper case.
    for (const QString &digest : {digest123, digest456})
        EXPECT_FALSE(printed.contains(digest, Qt::CaseInsensitive));
}

TEST_P(TfrmLoginTest, password_changed_at_the_cloud_logs_in_before_the_next_download)
{
    CloudSimServer cloud;
    ASSERT_TRUE(cloud.start());
    // Points the dialog's cloud calls at the local simulator for this test.
    TillSettings::setOverride(QStringLiteral("Cloud/ServicesBaseUrl"), cloud.baseUrl());
    TfrmLogin &form = showForm();
    form.cbbLoginUser->setCurrentIndex(0);
    form.suiImageButton2Click();
    EXPECT_TRUE(form.pnlChangePWD->isVisible());

    // The refusals run in the order the dialog checks its fields. Each case must raise just its
    // message, and the test also checks that no request reaches the cloud.
    const struct
    {
        const char *oldPwd, *newPwd, *again, *message;
    } refusals[] = {
        {"", "9", "9", "原密码不能为空！"},          {"12", "9", "9", "旧密码错误！"},
        {"123", "", "9", "新密码不能为空！"},        {"123", "9", "", "新密码再输一次不能为空！"},
        {"123", "9", "8", "新密码与再输一次不同！"},
    };
    for (const auto &r : refusals) {
        boxes.clear();
        form.edtOrgPwd->setText(QString::fromUtf8(r.oldPwd));
        form.edtNewPwd->setText(QString::fromUtf8(r.newPwd));
        form.edtNewPwdOk->setText(QString::fromUtf8(r.again));
        form.siokClick();
        EXPECT_EQ(boxes.texts(), QStringList {QString::fromUtf8(r.message)});
    }
    EXPECT_TRUE(cloud.requests(QStringLiteral("resetPassWD")).isEmpty());

    // The simulator now answers resetPassWD with a result error carrying this text, which the
    // dialog appends to its failure message.
    cloud.setFault(QStringLiteral("resetPassWD"), CloudSimFault::ResultError,
                   QStringLiteral("不允许"));
    boxes.clear();
    form.edtOrgPwd->setText(QStringLiteral("123"));
    form.edtNewPwd->setText(QStringLiteral("999"));
    form.edtNewPwdOk->setText(QStringLiteral("999"));
    form.siokClick();
    EXPECT_EQ(boxes.texts(), QStringList {QStringLiteral("密码修改失败：不允许")});
    // After a failure the change panel stays open with its fields kept, so the retry below reuses
    // them.
    EXPECT_TRUE(form.pnlChangePWD->isVisible());

    cloud.clearFaults();
    boxes.clear();
    // Same fields, no fault: the second request succeeds.
    form.siokClick();
    EXPECT_EQ(boxes.texts(), QStringList {QStringLiteral("密码修改成功！")});
    EXPECT_FALSE(form.pnlChangePWD->isVisible());
    const QVector<CloudSimRequest> sent = cloud.requests(QStringLiteral("resetPassWD"));
    // Both the refused and the accepted attempt reached the service.
    ASSERT_EQ(sent.size(), 2);
    // Parameters two to four are the cashier number, the old digest in upper case (digest123 is
    // stored in lower case) and the new digest.
    EXPECT_EQ(sent.last().parameters.mid(2, 3),
              (QStringList {QStringLiteral("001"), digest123.toUpper(),
                            CashierLogin::PasswordDigest(QStringLiteral("999"))}));
    // The change is also recorded locally in SkyPwdChange with the new digest.
    EXPECT_EQ(db().scalar(QStringLiteral("select NewPwd from SkyPwdChange where CashierNo='001'"))
                  .toString(),
              CashierLogin::PasswordDigest(QStringLiteral("999")));

    // The local row still holds the old digest; the new password counts for him only.
    boxes.clear();
    EXPECT_FALSE(login(0, QStringLiteral("123")));
    EXPECT_FALSE(login(1, QStringLiteral("999")));
    EXPECT_TRUE(login(0, QStringLiteral("999")));
}

// Every test above runs once per engine from testEngines, named by engineName.
INSTANTIATE_TEST_SUITE_P(Engines, TfrmLoginTest, ::testing::ValuesIn(testEngines()), engineName);

} // namespace
