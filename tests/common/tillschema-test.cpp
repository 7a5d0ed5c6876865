// Tills of several versions share one database and only the one of the highest schema version
// changes the indexes of the tables it finds: two versions under one number would drop and
// make each other's indexes at every start.
#include <common/tillschema.h>

#include <QCryptographicHash>

#include <gtest/gtest.h>

namespace {

TEST(TillSchemaTest, every_change_of_the_indexes_raises_the_schema_version)
{
    QStringList names;
    for (const TableDef &table : TillSchema())
        names << definedIndexNames(table);
    names.sort();
    const QString digest = QString::fromLatin1(
        QCryptographicHash::hash(names.join(QLatin1Char(',')).toUtf8(), QCryptographicHash::Sha1)
            .toHex()
            .left(12));
    // One line a version, the indexes' digest beside it: a change of the indexes adds a line
    // and raises kTillSchemaVersion to its number.
    const struct
    {
        int version;
        const char *digest;
    } versions[] = {
        {1, "756589c5de25"},
    };
    const auto &newest = versions[std::size(versions) - 1];
    EXPECT_EQ(newest.version, kTillSchemaVersion);
    EXPECT_EQ(digest.toStdString(), newest.digest)
        << "the indexes changed: raise kTillSchemaVersion and add its line";
}

} // namespace
