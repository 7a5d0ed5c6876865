// The layer's one error: what the cashier reads, what the log keeps.
#include <platform/db/storageerror.h>

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace {

bool hasLatinLetters(const QString &text)
{
    return text.contains(QRegularExpression(QStringLiteral("[A-Za-z]")));
}

// Each named cause is told to the cashier in Chinese, never in the server's English (but the
// reason a connection could not be made, which the one who sets it up needs); the log keeps
// the server's words and the statement, without the bound values; a cause given afterwards
// keeps all of it.
TEST(StorageErrorTest, a_named_cause_speaks_chinese_and_the_log_keeps_the_servers_words)
{
    using Cause = StorageError::Cause;
    const QString serverText
        = QStringLiteral("ERROR:  duplicate key value violates unique constraint \"hy_card\"");
    const QString sql = QStringLiteral("insert into hy (CardNo, Pwd) values (?, ?)");
    const QVariantList values {QStringLiteral("8001"), QStringLiteral("s3cret")};
    const struct
    {
        Cause cause;
        bool showsServerText;
    } cases[] = {
        {Cause::ConnectionLost, false}, {Cause::Unreachable, true}, {Cause::ReadOnly, false},
        {Cause::DiskFull, false},       {Cause::DiskError, false},  {Cause::Damaged, false},
        {Cause::StalePlan, false},      {Cause::InDoubt, false},    {Cause::Busy, false},
    };
    const StorageError refused(Cause::Statement, serverText, sql, values, QStringLiteral("23505"));
    EXPECT_EQ(refused.message(), serverText);
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.cause));
        const StorageError e = refused.withCause(c.cause);
        EXPECT_EQ(e.cause(), c.cause);
        const QString words = e.message().section(QLatin1Char('\n'), 0, 0);
        EXPECT_FALSE(words.isEmpty());
        EXPECT_FALSE(hasLatinLetters(words)) << words.toStdString();
        EXPECT_EQ(e.message().contains(serverText), c.showsServerText);
        EXPECT_TRUE(e.logText().contains(serverText));
        EXPECT_TRUE(e.logText().contains(sql));
        EXPECT_FALSE(e.logText().contains(QLatin1String("s3cret")));
        EXPECT_EQ(e.sqlState(), QStringLiteral("23505"));
        EXPECT_EQ(e.sql(), sql);
        EXPECT_EQ(e.values(), values);
        EXPECT_EQ(e.driverText(), serverText);
    }
}

} // namespace
