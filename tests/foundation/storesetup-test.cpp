// The start's check of the database file: every kind of damage is named with the file, and the
// file is left as it was.
#include <frontdesk/foundation/startup/storesetup.h>

#include <platform/db/database.h>
#include <tests/support/testdatabase.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Offsets and lengths of each damage are counted in these pages, and the file written below must
// hold more than eight of them, as the test asserts, so that every damage lands inside the file.
constexpr qint64 kPage = 4096;

// Builds a sound file big enough to span many pages: a table, an index on it and 300 rows of 300
// characters each, so an index's rows can sit on the last page.
void writeSoundDatabase(const QString &path)
{
    const DbConfig config = DbConfig::sqlite(path, true);
    Database d = Database::forConfig(config);
    d.exec(QStringLiteral("create table filler (t text)"));
    d.exec(QStringLiteral("create index filler_t on filler (t)"));
    for (int i = 0; i < 300; ++i)
        d.exec(QStringLiteral("insert into filler values (?)"), {QString(300, QLatin1Char('x'))});
    // Closes every connection of this config so the whole file is on disk before the test damages
    // it.
    Database::closeConnections(config);
}

TEST(StoreSetupTest, every_kind_of_damaged_database_is_named_and_left_as_it_is)
{
    const struct
    {
        const char *name;
        std::function<void(QFile &)> damage;
    } cases[] = {
        {"pages in the middle overwritten",
         [](QFile &f) {
             // Overwrites three whole pages starting at the fifth, that is bytes 16384 to 28671,
             // and leaves the header and first page intact.
             f.seek(4 * kPage);
             f.write(QByteArray(3 * kPage, '\xA5'));
         }},
        {"cut in half", [](QFile &f) { f.resize(f.size() / 2); }},
        // The last page read as if it ended in a zero: only the rows of an index miss.
        {"one byte cut off the end", [](QFile &f) { f.resize(f.size() - 1); }},
        {"first page overwritten after the header",
         [](QFile &f) {
             // Keeps the 100-byte SQLite header and spoils only the rest of the first page.
             f.seek(100);
             f.write(QByteArray(kPage - 100, '\xA5'));
         }},
        {"header overwritten",
         [](QFile &f) {
             f.seek(0);
             f.write(QByteArray(100, '\xA5'));
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempProgramFolder folder;
        const QString path = folder.file(QStringLiteral("data/kzqddbe.mdb"));
        QDir().mkpath(QFileInfo(path).absolutePath());
        writeSoundDatabase(path);
        Database::setMainConfig(DbConfig::sqlite(path));
        // A sound file must give an empty text, so any text after the damage comes from the damage
        // alone.
        EXPECT_EQ(StoreSetup::DatabaseDamage(), QString());
        // Drops the connections opened by the check so the raw writes below meet no open handle.
        Database::closeAllConnections();

        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_GT(file.size(), 8 * kPage);
        c.damage(file);
        file.seek(0);
        // Keeps the damaged bytes so that after the second check the file can be shown to be byte
        // for byte unchanged.
        const QByteArray damaged = file.readAll();
        file.close();

        const QString text = StoreSetup::DatabaseDamage();
        EXPECT_TRUE(text.contains(QStringLiteral("数据库文件已损坏"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QFileInfo(path).absoluteFilePath())) << text.toStdString();
        Database::closeAllConnections();
        // Clears the main config so the next case starts with none.
        Database::setMainConfig(DbConfig());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), damaged);
    }
}

} // namespace
