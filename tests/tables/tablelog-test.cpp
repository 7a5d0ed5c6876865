// The table-operation log (zzczjl) as every desk operation of the till writes it: empty texts
// and zeros where the operation has nothing to say, never NULL, on both engines.
#include "deskoperationstest.h"

#include <frontdesk/main/dispatchrules.h>
#include <frontdesk/tables/deskmove.h>
#include <frontdesk/tables/linemove.h>
#include <frontdesk/tables/opentable.h>

#include <QSqlQuery>
#include <QSqlRecord>

#include <functional>

namespace {

class TableLogTest : public DeskOperationsTest
{
protected:
    /** The columns of the newest log row that hold NULL. */
    QStringList nullColumns()
    {
        // With no log row at all the query finds nothing, q.next() fails and the list stays empty,
        // so this check alone does not prove a row was written; the test checks the Operation text
        // separately for that.
        QStringList nulls;
        // The highest zj is taken as the newest row, so this reads the row the operation just
        // wrote as long as the key only grows.
        db().select(QStringLiteral("select * from zzczjl where zj=(select max(zj) from zzczjl)"),
                    {}, [&](QSqlQuery &q) {
                        if (!q.next())
                            return;
                        // Every column of the record is checked, so a column added to zzczjl later
                        // is covered without changing this helper.
                        for (int i = 0; i < q.record().count(); ++i) {
                            if (q.value(i).isNull())
                                nulls << q.record().fieldName(i);
                        }
                    });
        return nulls;
    }
};

TEST_P(TableLogTest, every_desk_operation_logs_empty_texts_and_zeros_never_null)
{
    // A line of bill 00015 at desk 0001, made before any case runs, so the single-line move has a
    // line id to move to desk 0003.
    const qint64 sent = line(QStringLiteral("00015"), QStringLiteral("0001"));
    const struct
    {
        const char *name;
        // Returns the operation's refusal text; an empty text means it went through.
        std::function<QString()> operation;
    } cases[] = {
        {"开台",
         [&] {
             TLstvData d = desk(QStringLiteral("0004"));
             OpenTableInput input;
             input.guestNumberText = QStringLiteral("2");
             return OpenTable::open(db(), d, input, thisTill);
         }},
        {"单品转台",
         [&] {
             return LineMove::move(
                 db(), {QStringLiteral("0001"), QStringLiteral("A1"), QStringLiteral("00015")},
                 sent, QStringLiteral("0003"));
         }},
        {"换台",
         [&] {
             TLstvData source = desk(QStringLiteral("0003"));
             TLstvData target = desk(QStringLiteral("0002"));
             return DeskMove(db(), thisTill).run(DeskMoveMode::Change, source, target);
         }},
        {"清台",
         [&] {
             TLstvData paid = desk(QStringLiteral("0007"));
             return DispatchRules(db()).clearDesk(&paid);
         }},
    };
    // The cases share one database and run in array order, so each works on the desks and lines
    // the ones before left behind.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // ASSERT stops the loop at a refusal, so later cases never run on a state the earlier ones
        // did not produce.
        ASSERT_EQ(c.operation(), QString());
        // The case name is also the Operation text the log row must carry, compared after decoding
        // it as UTF-8.
        EXPECT_EQ(value(QStringLiteral("select Operation from zzczjl where zj=(select max(zj) "
                                       "from zzczjl)"))
                      .toString(),
                  QString::fromUtf8(c.name));
        EXPECT_EQ(nullColumns(), QStringList());
    }
}

// The whole suite runs once for each engine testEngines() gives, each run named by engineName.
INSTANTIATE_TEST_SUITE_P(Engines, TableLogTest, ::testing::ValuesIn(testEngines()), engineName);

} // namespace
