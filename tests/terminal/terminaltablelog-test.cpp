// The ordering terminal's desk commands write the table-operation log (zzczjl) as the till's
// forms do: empty texts and zeros where the command has nothing to say, never NULL.
#include "terminaltest.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace {

using TerminalTableLogTest = TerminalTest;

TEST_P(TerminalTableLogTest, desk_commands_log_empty_texts_and_zeros_never_null)
{
    // The only sent line, on bill 00015 of desk 0001, gives 修改台头 and 换台 an open bill to act on. 开台
    // opens desk 0002 before 清台 clears it, so the order of the cases matters.
    SaleLineRow("00015").desk("0001", "A1").dish("00001", "宫保鸡丁").sent().insert(db());
    const struct
    {
        const char *operation;
        QStringList request;
    } cases[] = {
        {"开台", {head("KT"), at({{1, "0002"}, {6, "2"}})}},
        {"修改台头", {head("XGTT"), at({{1, "0001"}, {9, "5"}, {12, "12"}})}},
        {"换台", {head("HT"), at({{1, "0001"}, {9, "0004"}})}},
        {"清台", {head("CT"), at({{1, "0002"}})}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.operation);
        ask(c.request);
        QString operation;
        QStringList nulls;
        // The newest log row, the one with the largest zj, is the row this case's command wrote.
        // If the table is empty, the callback returns early and operation stays empty, so the
        // first expectation fails.
        db().select(QStringLiteral("select * from zzczjl where zj=(select max(zj) from zzczjl)"),
                    {}, [&](QSqlQuery &q) {
                        if (!q.next())
                            return;
                        operation = q.value(QStringLiteral("Operation")).toString();
                        // Checks every column the row has, not a fixed list, so a column left NULL
                        // is named in the failure.
                        for (int i = 0; i < q.record().count(); ++i) {
                            if (q.value(i).isNull())
                                nulls << q.record().fieldName(i);
                        }
                    });
        EXPECT_EQ(operation, QString::fromUtf8(c.operation));
        EXPECT_EQ(nulls, QStringList());
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, TerminalTableLogTest, ::testing::ValuesIn(testEngines()),
                         engineName);

} // namespace
