/*
 * Tests TIniFrm, the till setup form, once for each database engine. Each test starts a local
 * cloud simulator and routes the cloud base URL to it. It writes sn.ini as a given till would have
 * it, then just constructs the form: construction already logs in, downloads tables and sets
 * FboolIsNeedShowModal and FboolInifrmTerminate. The tests then check those flags, the requests
 * the simulator recorded, the rows downloaded, the saved sn.ini and the message boxes captured by
 * ScriptedMessageBoxes. Some tests go on to press the form's buttons to drive confirm, cancel and
 * close.
 */
#include <frontdesk/foundation/startup/untIniFrm.h>
#include <frontdesk/foundation/untSnIni.h>

#include <common/GlobalVal.h>
#include <common/tillsettings.h>
#include <common/untPublicConst.h>
#include <tests/support/scriptedmessageboxes.h>
#include <tests/support/sqltracecapture.h>
#include <tests/support/testdatabase.h>
#include <tools/cloudsim/cloudsimserver.h>

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QValidator>

namespace {

class TIniFrmTest : public DbTest
{
protected:
    static void SetUpTestSuite() { ensureTestApplication(); }

    void SetUp() override
    {
        DbTest::SetUp();
        // When DbTest skipped this engine or already failed, the cloud and sn.ini steps are left
        // out.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(cloud.start()) << cloud.errorString().toStdString();
        TillSettings::setOverride(QStringLiteral("Cloud/ServicesBaseUrl"), cloud.baseUrl());
        SnIni ini;
        // SQLite runs as the single-till edition "s" and other engines as "n".
        ini.setSingleVersion(engine() == TestEngine::Sqlite ? QStringLiteral("s")
                                                            : QStringLiteral("n"));
        ASSERT_TRUE(ini.save());
    }

    void TearDown() override
    {
        cloud.stop();
        DbTest::TearDown();
    }

    // The sample store's account, as a successful store login leaves it in sn.ini.
    void setUpTill(const QString &dbUpdate = QStringLiteral("1"))
    {
        SnIni ini;
        // "jvx" is both the application name and password, as the first two login parameters
        // checked later show.
        ini.setStoreAccount({QStringLiteral("jvx"), QStringLiteral("jvx"), QStringLiteral("E0001"),
                             QStringLiteral("0001"), QStringLiteral("示例餐厅"),
                             QStringLiteral("示例")});
        ini.setHtcode(QStringLiteral("001"));
        ini.setDbUpdate(dbUpdate);
        ASSERT_TRUE(ini.save());
    }

    int count(const QString &table) const
    {
        return db().scalar(QStringLiteral("select count(*) from ") + table).toInt();
    }

    void fillForm(TIniFrm &form, const QString &storeCode = QStringLiteral("0001"))
    {
        form.edtStoreCode->setText(storeCode);
        form.edtBranchName->setText(QStringLiteral("示例餐厅"));
        form.edtBranchPwd->setText(QStringLiteral("示例"));
        form.edthtcode->setText(QStringLiteral("001"));
    }

    CloudSimServer cloud;
    ScriptedMessageBoxes boxes;
};

TEST_P(TIniFrmTest, set_up_till_with_a_reachable_cloud_is_not_shown_and_refreshes_its_tables)
{
    setUpTill();
    TIniFrm form;

    // A reachable cloud and a complete account mean the form needs neither to be shown nor to end
    // the program.
    EXPECT_FALSE(form.FboolIsNeedShowModal);
    EXPECT_FALSE(form.FboolInifrmTerminate);
    EXPECT_TRUE(boxes.texts().isEmpty());
    EXPECT_EQ(cloud.requests(QStringLiteral("storeLogin")).size(), 1);
    EXPECT_EQ(cloud.requests(QStringLiteral("workstationInfo")).size(), 1);
    EXPECT_GT(count(QStringLiteral("sky")), 0);
    EXPECT_GT(count(QStringLiteral("zzgl")), 0);
    EXPECT_EQ(GstrStoreCode, QStringLiteral("0001"));
    EXPECT_EQ(GstrEnterpriseNo, QStringLiteral("E0001"));
    // The branch row is there even though this database never shipped with one.
    EXPECT_EQ(db().scalar(QStringLiteral("select BranchNo from fd where zj=1")).toString(),
              QStringLiteral("0001"));
    EXPECT_EQ(db().scalar(QStringLiteral("select strMachineId from fd where zj=1")).toString(),
              form.CCode);
    // The machine identification is 32 characters and is the value stored in the branch row.
    EXPECT_EQ(form.CCode, StoreSetup::MachineIdentification());
    EXPECT_EQ(form.CCode.size(), 32);
}

TEST_P(TIniFrmTest, a_traced_store_login_prints_no_password_or_digest)
{
    setUpTill();
    SqlTraceCapture trace;
    TIniFrm form;
    const QString printed = trace.text();
    ASSERT_FALSE(form.FboolIsNeedShowModal);

    // The branch row: the store's identification code and the application password hidden.
    EXPECT_TRUE(printed.contains(
        QStringLiteral("[E0001, 0001, 示例餐厅, ***, 001, %1, jvx, ***]").arg(form.CCode)))
        << printed.toStdString();
    // The digests of every downloaded password: cashiers, waiters, operators.
    QStringList digests;
    // Collects the password digests of cashiers, waiters and operators from the downloaded tables.
    for (const char *table : {"sky", "fwy", "czy"})
        db().select(QStringLiteral("select Pwd from %1").arg(QLatin1String(table)), {},
                    [&digests](QSqlQuery &q) {
                        while (q.next())
                            digests << q.value(0).toString();
                    });
    // At least three digests keep the check below from passing on empty tables.
    ASSERT_GE(digests.size(), 3);
    for (const QString &digest : digests) {
        ASSERT_EQ(digest.size(), 32);
        // Compared ignoring case, so a digest printed in either case still counts.
        EXPECT_FALSE(printed.contains(digest, Qt::CaseInsensitive)) << digest.toStdString();
    }
}

TEST_P(TIniFrmTest, new_till_shows_empty_settings_and_cancel_ends_even_after_typing_a_code)
{
    // Without sn.ini the till is new, so no cloud request is made and the form must be shown with
    // machine number "001".
    QFile::remove(SnIni::filePath());
    TIniFrm form;
    EXPECT_TRUE(form.FboolIsNeedShowModal);
    EXPECT_TRUE(cloud.requests().isEmpty());
    EXPECT_TRUE(form.edtStoreCode->text().isEmpty());
    EXPECT_EQ(form.edthtcode->text(), QStringLiteral("001"));
    // An empty edition is written back as "s".
    EXPECT_EQ(SnIni().text(SnIni::sectionNetwork, QStringLiteral("SingleVersion")),
              QStringLiteral("s"));

    fillForm(form, QStringLiteral("9999")); // the cloud does not know this store
    form.btnOkClick();
    EXPECT_TRUE(form.lblServerInfo->text().startsWith(QStringLiteral("登录服务器失败：")));
    // The typed store code reaches the global even though the login failed.
    EXPECT_EQ(GstrStoreCode, QStringLiteral("9999"));
    form.btn1Click();
    // Cancelling a till that was never configured ends the start.
    EXPECT_TRUE(form.FboolInifrmTerminate);
}

TEST_P(TIniFrmTest, cancel_lets_a_configured_till_go_on_but_closing_always_ends)
{
    setUpTill();
    // With the cloud down, a configured till must show the form with the connection message, but
    // cancel lets the start go on.
    cloud.stop();
    {
        TIniFrm form;
        EXPECT_TRUE(form.FboolIsNeedShowModal);
        EXPECT_EQ(form.lblServerInfo->text(), QStringLiteral("连接服务器失败！"));
        form.FormShow();
        form.btn1Click();
        EXPECT_FALSE(form.FboolInifrmTerminate);
    }
    // Way 0 is the close button and way 1 is reject. Both end the start even on a configured till.
    for (int way = 0; way < 2; ++way) {
        TIniFrm form;
        form.FormShow();
        if (way == 0)
            form.btnCloseClick();
        else
            form.reject(); // window button, Escape
        EXPECT_TRUE(form.FboolInifrmTerminate) << way;
    }
}

TEST_P(TIniFrmTest, machine_number_taken_proposes_the_next_one_and_writes_nothing)
{
    QFile::remove(SnIni::filePath());
    // Result "3" is the simulator's reply that the machine number is taken.
    cloud.setReply(QStringLiteral("storeLogin"),
                   QStringLiteral("{\"message\":\"机器号已被占用\",\"result\":\"3\",\"data\":[]}"));
    TIniFrm form;
    fillForm(form);
    form.btnOkClick();
    EXPECT_EQ(form.lblServerInfo->text(), QStringLiteral("机器号已被占用"));
    // The proposed number is the next one: "001" becomes "002". Nothing is saved, no further
    // request follows and OK is enabled again.
    EXPECT_EQ(form.edthtcode->text(), QStringLiteral("002"));
    EXPECT_TRUE(form.FboolIsNeedShowModal);
    EXPECT_TRUE(form.btnOk->isEnabled());
    EXPECT_TRUE(SnIni().storeAccount().storeCode.isEmpty());
    EXPECT_TRUE(cloud.requests(QStringLiteral("systemInfo")).isEmpty());
}

TEST_P(TIniFrmTest, confirmed_new_till_is_stored_scrambled_and_the_form_closes)
{
    QFile::remove(SnIni::filePath());
    TIniFrm form;
    fillForm(form);
    form.btnOkClick();
    EXPECT_FALSE(form.FboolIsNeedShowModal);
    EXPECT_FALSE(form.FboolInifrmTerminate);
    EXPECT_EQ(form.result(), int(QDialog::Accepted));
    const QVector<CloudSimRequest> login = cloud.requests(QStringLiteral("storeLogin"));
    ASSERT_EQ(login.size(), 1);
    EXPECT_EQ(login[0].parameters.mid(0, 2), (QStringList {"jvx", "jvx"}));
    // The seventh login parameter is the machine identification.
    EXPECT_EQ(login[0].parameters.value(6), form.CCode);

    SnIni ini;
    EXPECT_EQ(ini.storeAccount().storeCode, QStringLiteral("0001"));
    EXPECT_EQ(ini.storeAccount().enterpriseNo, QStringLiteral("E0001"));
    // The raw text differs from "0001" while storeAccount() decodes it back, so the code is stored
    // scrambled.
    EXPECT_NE(ini.text(SnIni::sectionSetings, QStringLiteral("StoreCode")), QStringLiteral("0001"));
    EXPECT_EQ(ini.dbUpdate(), QStringLiteral("1"));
}

TEST_P(TIniFrmTest, a_failed_required_table_stops_the_download_and_shows_the_form)
{
    setUpTill();
    // dlConfig is a required table. Its failure goes to the label, not to a message box, and the
    // form must be shown.
    cloud.setFault(QStringLiteral("dlConfig"), CloudSimFault::ResultError,
                   QStringLiteral("分类错误"));
    TIniFrm form;
    EXPECT_TRUE(form.FboolIsNeedShowModal);
    EXPECT_EQ(form.lblServerInfo->text(),
              QStringLiteral("下载服务器配置信息失败:菜品分类,分类错误"));
    // spConfig was asked once and unitConfig never, so the download stopped at the failed table.
    EXPECT_EQ(cloud.requests(QStringLiteral("spConfig")).size(), 1);
    EXPECT_TRUE(cloud.requests(QStringLiteral("unitConfig")).isEmpty());
    EXPECT_TRUE(boxes.texts().isEmpty());
}

TEST_P(TIniFrmTest, failed_optional_tables_are_all_told_once_and_the_start_goes_on)
{
    setUpTill();
    // Three optional downloads fail. Their names and messages are joined into a single message
    // box, and the start still completes.
    cloud.setFault(QStringLiteral("tcConfig"), CloudSimFault::ResultError,
                   QStringLiteral("套餐错误"));
    cloud.setFault(QStringLiteral("kwConfig"), CloudSimFault::ResultError,
                   QStringLiteral("口味错误"));
    cloud.setFault(QStringLiteral("workstationInfo"), CloudSimFault::ResultError,
                   QStringLiteral("工作站错误"));
    TIniFrm form;
    EXPECT_FALSE(form.FboolIsNeedShowModal);
    EXPECT_EQ(boxes.texts(),
              QStringList {QStringLiteral("下载服务器配置信息失败:套餐设置,,套餐错误口味,口味错误"
                                          "工作站,工作站错误")});
}

TEST_P(TIniFrmTest, configuration_kept_when_sn_ini_says_not_to_update)
{
    // With dbUpdate "0" no login is attempted and the form stays hidden.
    setUpTill(QStringLiteral("0"));
    TIniFrm form;
    EXPECT_FALSE(form.FboolIsNeedShowModal);
    EXPECT_TRUE(cloud.requests(QStringLiteral("storeLogin")).isEmpty());
}

TEST_P(TIniFrmTest, empty_fields_are_refused_one_by_one)
{
    QFile::remove(SnIni::filePath());
    const struct
    {
        const char *storeCode;
        const char *branchPwd;
        const char *machine;
        const char *message;
    } cases[] = {
        {" ", "示例", "001", "门店编码不能为空！"},
        {"0001", "", "001", "店标识码不能为空！"},
        {"0001", "示例", "", "本地机器号不能为空！"},
    };
    TIniFrm form;
    for (const auto &c : cases) {
        boxes.clear();
        form.edtStoreCode->setText(QString::fromUtf8(c.storeCode));
        form.edtBranchPwd->setText(QString::fromUtf8(c.branchPwd));
        form.edthtcode->setText(QString::fromUtf8(c.machine));
        form.btnOkClick();
        // Exactly one message box per attempt, and OK is enabled again after each refusal.
        EXPECT_EQ(boxes.texts(), QStringList {QString::fromUtf8(c.message)});
        EXPECT_TRUE(form.btnOk->isEnabled());
    }
    EXPECT_TRUE(cloud.requests(QStringLiteral("storeLogin")).isEmpty());

    QString letters = QStringLiteral("01a");
    int pos = 0;
    // The machine number field accepts digits only, so "01a" is invalid.
    EXPECT_EQ(form.edthtcode->validator()->validate(letters, pos), QValidator::Invalid);
}

// Runs every test once for each engine from testEngines(), named by engineName.
INSTANTIATE_TEST_SUITE_P(Engines, TIniFrmTest, ::testing::ValuesIn(testEngines()), engineName);

} // namespace
