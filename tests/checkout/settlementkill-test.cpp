// A till killed in the middle of a settlement leaves the bill either fully settled or as it
// was: never lines closed without payments, a desk freed with its bill open, or stock lowered
// twice.
#include "../support/testdatabase.h"

#include <QProcess>

namespace {

class SettlementKillTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_database->seed(QStringLiteral("checkout.sql"));
        // 100 in cash entered on the screen against 87.5 due.
        db().exec(QStringLiteral("insert into fkd (DeskNo, OddNumbers, PaymentMethod, "
                                 "PaymentMoney, Flag, Checkout) values ('0001', '00011', ?, 100, "
                                 "'付款', 0)"),
                  {QStringLiteral("现金")});
    }

    // Runs the child till; true when it ended by itself, false when it was killed.
    bool runChild(const char *step)
    {
        const DbConfig &c = m_database->config();
        QStringList args {m_folder->path(), QString::fromLatin1(step)};
        if (c.engine == DbConfig::Engine::Sqlite)
            args << QStringLiteral("sqlite") << c.path;
        else
            args << QStringLiteral("postgres") << c.host << QString::number(c.port) << c.database
                 << c.user << c.schema;
        // The child writes through its own connections.
        Database::closeConnections(c);
        QProcess child;
        child.start(QStringLiteral(TILL_SETTLEMENT_CHILD), args);
        EXPECT_TRUE(child.waitForFinished(60000)) << step;
        if (child.exitStatus() == QProcess::NormalExit) {
            EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
        }
        return child.exitStatus() == QProcess::NormalExit;
    }

    QString billState() const
    {
        return snapshot({QStringLiteral("xsmx"), QStringLiteral("fkd"), QStringLiteral("zzgl"),
                         QStringLiteral("sp"), QStringLiteral("dyrw")});
    }

    int count(const QString &sql) { return db().scalar(sql).toInt(); }
};

TEST_P(SettlementKillTest, a_kill_at_any_step_leaves_the_bill_settled_or_untouched)
{
    const QString untouched = billState();
    for (const char *step : {"checked", "booked", "lines", "desk", "commit"}) {
        SCOPED_TRACE(step);
        EXPECT_FALSE(runChild(step)) << "the child was not killed";
        EXPECT_EQ(billState(), untouched);
    }

    EXPECT_TRUE(runChild("none"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from xsmx where OddNumbers='00011' and "
                                   "Checkout=0")),
              0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from fkd where OddNumbers='00011' and "
                                   "Checkout=0")),
              0);
    // The payment and its change.
    EXPECT_EQ(count(QStringLiteral("select count(*) from fkd where OddNumbers='00011' and "
                                   "Checkout=1")),
              2);
    EXPECT_EQ(count(QStringLiteral("select Flag from zzgl where SerialNumber='0001'")), 0);
    EXPECT_EQ(count(QStringLiteral("select Stock from sp where ProductNo='D01'")), 8);
    EXPECT_EQ(count(QStringLiteral("select kc01 from sp where ProductNo='D01'")), 8);
    EXPECT_EQ(count(QStringLiteral("select count(*) from dyrw where PrintType='付款单'")), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, SettlementKillTest, ::testing::ValuesIn(testEngines()),
                         engineName);

} // namespace
