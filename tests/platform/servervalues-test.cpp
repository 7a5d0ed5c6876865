#include "dbpiecetest.h"

#include <platform/db/storageerror.h>
#include <platform/money/money.h>

#include <QDateTime>

#include <limits>

namespace {

// Values sent to the server and read back on the connection's own handle, which every form
// reads as Qt's PostgreSQL driver would give them.
class ServerValuesTest : public DbTest
{
};

// Each value a caller binds, sent as the server's parameter text and read back by the column's
// type: the same QVariant as Qt's driver binds and reads it.
TEST_P(ServerValuesTest, a_value_sent_and_read_back_is_what_qts_driver_gives)
{
    const QDateTime shanghai(QDate(2024, 2, 29), QTime(23, 59, 58, 123), Qt::OffsetFromUTC,
                             8 * 3600);
    struct Case
    {
        const char *type;
        QVariant value;
    };
    const Case cases[] = {
        {"text", QVariant()},
        {"text", QString()},
        {"text", QStringLiteral("")},
        {"text", QStringLiteral(" 宫保鸡丁 O'Neil \\ \"x\" ")},
        {"integer", -7},
        {"bigint", std::numeric_limits<qint64>::max()},
        {"bigint", std::numeric_limits<qint64>::min()},
        {"bigint", qint64(9007199254740993)},
        {"bigint", 4294967295u},
        {"numeric", std::numeric_limits<quint64>::max()},
        {"numeric", QStringLiteral("12.3456")},
        {"numeric", Money::fromText(QStringLiteral("0.0001"))->toVariant()},
        {"numeric", Money::fromText(QStringLiteral("-99999999.99"))->toVariant()},
        {"numeric", 0.1},
        {"double precision", 1.0 / 3},
        {"double precision", 1e-7},
        {"double precision", std::numeric_limits<double>::quiet_NaN()},
        {"double precision", -std::numeric_limits<double>::infinity()},
        {"boolean", true},
        {"boolean", false},
        {"date", QDate(2024, 2, 29)},
        {"date", QDate()},
        {"time", QTime(23, 59, 58, 123)},
        {"time", QTime()},
        {"timestamptz", shanghai},
        {"timestamptz", QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC)},
        {"timestamptz", QDateTime()},
        {"bytea", QByteArray("\0\xff\x01'\\", 5)},
        {"bytea", QByteArray("")},
        {"bytea", QByteArray()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + typeName(c.value) + " "
                     + c.value.toString().toStdString());
        expectReadsAsDriver(db(), QStringLiteral("select cast(? as %1) as v").arg(c.type),
                            {c.value});
    }
}

// Values of the server's own making, by the column's type: each type a form may meet reads as
// Qt's driver reads it, NULL as a null of that type.
TEST_P(ServerValuesTest, a_column_of_each_server_type_reads_as_qts_driver_reads_it)
{
    const char *const expressions[] = {
        "'12.30'::numeric",
        "'NaN'::numeric",
        "123456789012.3456::numeric(16,4)",
        "1.5::real",
        "'Infinity'::float8",
        "32767::smallint",
        "-1::bigint",
        "true",
        "'2024-02-29 12:34:56.789+08'::timestamptz",
        "'23:59:58.5+02'::timetz",
        "'2024-02-29'::date",
        "interval '1 day 2 hours'",
        "'a'::char(3)",
        "'x'::varchar(5)",
        "array[1, 2]",
        "'\\x00ff'::bytea",
        "''::text",
        "null::date",
        "null::bigint",
        "null::boolean",
        "null::bytea",
        "null",
    };
    for (const char *expression : expressions) {
        SCOPED_TRACE(expression);
        expectReadsAsDriver(
            db(), QStringLiteral("select %1 as v, count(*) as n").arg(QLatin1String(expression)),
            {});
    }
}

INSTANTIATE_TEST_SUITE_P(Server, ServerValuesTest, ::testing::Values(TestEngine::Postgres),
                         engineName);

} // namespace
