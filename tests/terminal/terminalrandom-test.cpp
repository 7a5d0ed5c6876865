// Mutated seed requests through the whole interpreter on SQLite: nothing crashes, no open line
// is left under a free desk, and no request text ever becomes part of a statement's text.
#include "terminaltest.h"

#include <tests/support/sqltracecapture.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

namespace {

class TerminalRandomTest : public TerminalTest
{
};

// Marker text the mutations plant; it must never show up in a statement's SQL.
const QByteArray marker = "Zq7";

QByteArray mutate(QByteArray bytes, QRandomGenerator &random)
{
    static const QByteArray pieces[]
        = {marker, "'", "%", "_",        "|",    "\r\n",   " ",     "0",
           "9",    ".", "-", "\xb9\xac", "\xff", "Zq7'--", "001002"};
    const int steps = 1 + random.bounded(4);
    for (int i = 0; i < steps; ++i) {
        const int at = bytes.isEmpty() ? 0 : random.bounded(bytes.size());
        switch (random.bounded(4)) {
        case 0:
            bytes.insert(at, pieces[random.bounded(int(std::size(pieces)))]);
            break;
        case 1:
            if (!bytes.isEmpty())
                bytes[at] = char(random.bounded(256));
            break;
        case 2:
            bytes.remove(at, random.bounded(4));
            break;
        default:
            bytes.insert(at, marker);
            break;
        }
    }
    return bytes;
}

TEST_P(TerminalRandomTest, mutated_requests_leave_the_data_whole)
{
    QList<QByteArray> seeds;
    const QDir corpus(QStringLiteral(TILL_FUZZ_CORPUS));
    for (const QString &name : corpus.entryList(QDir::Files)) {
        QFile file(corpus.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        seeds << file.readAll();
    }
    // Terminal 002 logged in too, so that refusals do not stop everything at the login check.
    db().exec("update pda set ServicerNo='0005', ServicerName='小张' where OrderMachineNo='002'");
    QRandomGenerator random(20241214);
    TerminalInterpreter interpreter(db(), thisTill);
    int saved = 0;
    SqlTraceCapture trace;
    for (int round = 0; round < 400; ++round) {
        const QByteArray bytes = mutate(seeds.at(random.bounded(seeds.size())), random);
        TerminalLineReader reader;
        reader.feed(bytes);
        reader.finish();
        if (reader.lines().isEmpty())
            continue;
        if (interpreter.interpret(TerminalRequest(reader.lines())).saved)
            ++saved;
    }
    const QString text = trace.text();
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QString sql = line.section(QStringLiteral("  ["), 0, 0);
        EXPECT_FALSE(sql.contains(QString::fromLatin1(marker))) << qPrintable(sql);
    }
    EXPECT_TRUE(text.contains(QString::fromLatin1(marker))); // it did reach the values
    EXPECT_GT(saved, 40) << saved; // the mutations still let many commands through
    EXPECT_EQ(value("select count(*) from xsmx x, zzgl z where x.SerialNumber=z.SerialNumber "
                    "and x.Checkout=0 and z.Flag<>1")
                  .toInt(),
              0);
    EXPECT_EQ(value("select count(*) from zzgl where Conflict=1").toInt(), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, TerminalRandomTest, ::testing::Values(TestEngine::Sqlite),
                         engineName);

} // namespace
