#pragma once

#include <frontdesk/app/startupsequence.h>
#include <frontdesk/foundation/startup/untIniFrm.h>
#include <frontdesk/foundation/startup/untLogin.h>
#include <frontdesk/foundation/startup/wnInitDate.h>
#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/foundation/untSnIni.h>

#include <common/tillsettings.h>
#include <common/untDataModule.h>
#include <tests/support/localhttpserver.h>
#include <tests/support/scriptedmessageboxes.h>
#include <tests/support/testdatabase.h>
#include <tools/cloudsim/cloudsimserver.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <utility>

/**
 * A program folder set up as scripts/run sets one up, beside the cloud double's sample store and
 * an update server with nothing newer: the start of the till runs in it as at a restaurant.
 */
class StartFolderTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ensureTestApplication(); }

    void SetUp() override
    {
        ASSERT_TRUE(cloud.start());
        ASSERT_TRUE(http.isListening());
        m_folder = std::make_unique<TempProgramFolder>();
        for (const char *file : {"data/kzqddbe.mdb", "cashml/cashdb", "cashml/cashdbnew.db",
                                 "cashml/migration.sqlite3", "Tillora"})
            m_folder->writeFile(QString::fromLatin1(file), QByteArray());
        TillSettings::setOverride(QStringLiteral("Cloud/ServicesBaseUrl"), cloud.baseUrl());
        TillSettings::setOverride(QStringLiteral("Update/ServerAddress"), http.url(QString()));
        TillSettings::setOverride(QStringLiteral("Startup/RequiredFiles"),
                                  QStringLiteral("data/kzqddbe.mdb,Tillora"));
        setManifest("[202001010000]\r\n");
    }

    void TearDown() override
    {
        delete std::exchange(dbm, nullptr);
        m_folder.reset();
        cloud.stop();
    }

    void setManifest(const QByteArray &text)
    {
        http.setFile(QStringLiteral("/uploadfiles/TilloraUpdata/RvqtUpData.ini"), text);
    }

    /** The sample store's account and till 001 in sn.ini. */
    void setUpTill()
    {
        SnIni ini;
        ini.setStoreAccount({QStringLiteral("jvx"), QStringLiteral("jvx"), QStringLiteral("E0001"),
                             QStringLiteral("0001"), QStringLiteral("示例餐厅"),
                             QStringLiteral("示例")});
        ini.setHtcode(QStringLiteral("001"));
        ASSERT_TRUE(ini.save());
    }

    /**
     * Runs the start in the folder with the cashier played at each of its dialogs: the splash
     * let through, the settings taken as they are, the login with the password (closed when it
     * is empty). makeMainForms makes the main forms; shown, when given, gets each dialog's name.
     */
    StartupSequence::Outcome startAsCashier(const QString &loginPassword,
                                            std::function<bool()> makeMainForms,
                                            QStringList *shown = nullptr)
    {
        ScopedShowModalHook hook([loginPassword, shown](QDialog *dialog) {
            if (shown)
                *shown << dialog->objectName();
            if (auto *splash = qobject_cast<TfrmInitDate *>(dialog)) {
                splash->setPausesEnabled(false);
                splash->Timer1Timer();
            } else if (auto *settings = qobject_cast<TIniFrm *>(dialog)) {
                settings->btn1Click();
            } else if (auto *login = qobject_cast<TfrmLogin *>(dialog)) {
                login->show();
                QCoreApplication::processEvents();
                if (loginPassword.isEmpty()) {
                    login->btnCloseClick();
                } else {
                    login->edtLoginPwd->setText(loginPassword);
                    login->btnLoginClick();
                }
            }
            return dialog->result();
        });
        StartupSequence startup({QStringLiteral("--home"), m_folder->path()}, &lock);
        startup.createMainForms = std::move(makeMainForms);
        return startup.run();
    }

    CloudSimServer cloud;
    LocalHttpServer http;
    std::unique_ptr<TempProgramFolder> m_folder;
    QTemporaryDir lockDir;
    InstanceLock lock {lockDir.filePath(QStringLiteral("front.lock"))};
    ScriptedMessageBoxes boxes;
};
