#include <frontdesk/app/programfolder.h>

#include <tests/support/testdatabase.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

namespace {

TEST(ProgramFolderTest, files_with_the_stores_data_or_secrets_are_for_the_owner_only)
{
    TempProgramFolder current; // the globals the set-up borrows and gives back
    QTemporaryDir home;
    // A till.conf of an older set-up, readable by everyone.
    {
        QFile conf(home.filePath(QStringLiteral("till.conf")));
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.write("[Secrets]\nStoreLoginAppPassword=secret\n");
    }
    ASSERT_TRUE(QFile::setPermissions(home.filePath(QStringLiteral("till.conf")),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                          | QFile::ReadOther));
    ProgramFolderSetup setup;
    setup.home = home.path();
    setup.appPwd = QStringLiteral("secret");
    setup.storeCode = QStringLiteral("0001");
    setup.servicesBaseUrl = QStringLiteral("http://127.0.0.1:18086/services/");
    QString error;
    ASSERT_TRUE(SetUpProgramFolder(setup, &error)) << error.toStdString();

    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
        | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    for (const char *file : {"data/kzqddbe.mdb", "cashml/cashdb", "cashml/cashdbnew.db",
                             "cashml/migration.sqlite3", "sn.ini", "till.conf"}) {
        const QString path = home.filePath(QString::fromLatin1(file));
        ASSERT_TRUE(QFile::exists(path)) << file;
        EXPECT_EQ(QFile::permissions(path) & others, QFile::Permissions()) << file;
    }
    // Written all the same, and what was there stays.
    QSettings conf(home.filePath(QStringLiteral("till.conf")), QSettings::IniFormat);
    EXPECT_EQ(conf.value(QStringLiteral("Cloud/ServicesBaseUrl")).toString(),
              setup.servicesBaseUrl);
    EXPECT_EQ(conf.value(QStringLiteral("Secrets/StoreLoginAppPassword")).toString(),
              QStringLiteral("secret"));
}

} // namespace
