// The sample store of the cloud double, as a cashier meets it in the README's walk.
#include <frontdesk/foundation/untDataBase.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

QJsonArray fixture(const char *name)
{
    QFile file(QDir(QStringLiteral(TILL_CLOUDSIM_FIXTURES)).filePath(QString::fromLatin1(name)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).array();
}

// The open-table and reservation forms make a typed number four digits before they look the
// servicer up: a sample servicer numbered otherwise is never found by name.
TEST(SampleStoreTest, every_servicer_is_found_by_the_number_the_desk_forms_make)
{
    const QJsonArray servicers = fixture("fwyConfig.json");
    ASSERT_FALSE(servicers.isEmpty());
    for (const QJsonValue &servicer : servicers) {
        const QString number = servicer.toArray().at(0).toString();
        const QString typed = QString::number(number.toInt());
        EXPECT_EQ(PadZerosLeft(typed, 4), number) << number.toStdString();
    }
}

} // namespace
