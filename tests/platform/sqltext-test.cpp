#include <platform/db/sqltext.h>

#include <gtest/gtest.h>

#include <tuple>

namespace {

TEST(SqlTextTest, values_of_password_and_digest_columns_are_found_in_every_statement_shape)
{
    const QList<std::pair<const char *, QVector<bool>>> cases {
        // The store login's branch row.
        {"update fd set EnterpriseNo=?,BranchNo=?,BranchName=?,BranchPwd=?,htcode=?,"
         "strMachineId=?,AppName=?,AppPwd=? where zj=1",
         {false, false, false, true, false, false, false, true}},
        // A password change: old and new digest.
        {"insert into SkyPwdChange(CashierNo,CashierName,OrgPwd,NewPwd,OpereteTime) "
         "values(?,?,?,?,?)",
         {false, false, true, true, false}},
        {"insert into sky (SerialNumber,Names,Pwd) values (?,?,?),(?,?,?)",
         {false, false, true, false, false, true}},
        // Many rows bound as one array per column on the server engine.
        {"INSERT INTO sky (SerialNumber,Names,Pwd) SELECT * FROM unnest(?::text[],?::text[],"
         "?::text[])",
         {false, false, true}},
        {"INSERT INTO czy (UserNo,Pwd) VALUES (?,lower(?)) RETURNING zj", {false, true}},
        {"insert into hy (CardNo, PasswordLimit, Password) values (?, ?, ?)", {false, false, true}},
        {"insert into fd (AppName, AppPwd, Remarks) select ?, ?, 'x' from fd where zj=?",
         {false, true, false}},
        // The terminals' request log and its repeat check.
        {"insert into t1 (Receive,Time,ip,Processing,machineNo,Digest) values (?,?,?,?,?,?)",
         {false, false, false, false, false, true}},
        {"select count(*) from t1 where Time>=? and Digest=?", {false, true}},
        // A column list cannot be known: nothing is shown.
        {"insert into sky values (?, ?)", {true, true}},
        // Query::post and the hand-written updates and look-ups.
        {"UPDATE sky SET Names=?,Pwd=? WHERE zj=?", {false, true, false}},
        {"select * from sky where SerialNumber=? and lower(s.Pwd)=lower(?)", {false, true}},
        {"select count(*) from fwy where ? = \"Pwd\" and JobNo=?", {true, false}},
        {"update czy set Pwd=coalesce(?, Pwd), Level=? where UserNo in (?, ?)",
         {true, false, false, false}},
        // Names in quotes and comments are no columns.
        {"select * from sky where Names='Pwd' and SerialNumber=? -- Pwd", {false}},
    };
    for (const auto &[sql, secret] : cases)
        EXPECT_EQ(secretPlaceholders(QString::fromUtf8(sql)), secret) << sql;
}

TEST(SqlTextTest, trace_line_hides_secrets_and_shows_nulls)
{
    EXPECT_EQ(sqlTraceText(QStringLiteral("update fd set BranchName=?,BranchPwd=? where zj=?"),
                           {QStringLiteral("示例餐厅"), QStringLiteral("示例"), 1}),
              QStringLiteral("SQL: update fd set BranchName=?,BranchPwd=? where zj=?  "
                             "[示例餐厅, ***, 1]"));
    EXPECT_EQ(sqlTraceText(QStringLiteral("update sky set Names=? where zj=?"), {QVariant(), 2}),
              QStringLiteral("SQL: update sky set Names=? where zj=?  [NULL, 2]"));
    // More values than places: none can be placed, none is shown.
    EXPECT_EQ(sqlTraceText(QStringLiteral("update sky set Names=?"), {1, 2}),
              QStringLiteral("SQL: update sky set Names=?  [***, ***]"));
}

// The server numbers its parameters; a '?' that is no placeholder must stay as written.
TEST(SqlTextTest, placeholders_are_numbered_outside_quotes_and_comments_only)
{
    const QList<std::tuple<const char *, const char *, int>> cases {
        {"select 1", "select 1", 0},
        {"update sp set Stock=? where ProductNo=?", "update sp set Stock=$1 where ProductNo=$2", 2},
        {"INSERT INTO sky (a,b) SELECT * FROM unnest(?::text[],?::int[])",
         "INSERT INTO sky (a,b) SELECT * FROM unnest($1::text[],$2::int[])", 2},
        {"select '?', \"a?\", ? -- why?\n, ?", "select '?', \"a?\", $1 -- why?\n, $2", 2},
        {"select /* ? /* ? */ */ ?", "select /* ? /* ? */ */ $1", 1},
        {"select E'it\\'s ?', ?", "select E'it\\'s ?', $1", 1},
        {"select $q$ ? $q$, ?", "select $q$ ? $q$, $1", 1},
        {"select ?||'x'||?", "select $1||'x'||$2", 2},
    };
    for (const auto &[sql, numbered, count] : cases) {
        int n = -1;
        EXPECT_EQ(numberedPlaceholders(QString::fromUtf8(sql), &n), QString::fromUtf8(numbered))
            << sql;
        EXPECT_EQ(n, count) << sql;
    }
}

TEST(SqlTextTest, a_second_statement_is_found_outside_quotes_and_comments_only)
{
    const QList<std::pair<const char *, bool>> cases {
        {"update zzgl set Remarks='a;b' where zj=1", true},
        {"select 1;", true},
        {"select 1; -- done", true},
        {"select 'it''s;' from t", true},
        {"select \"a;b\" from t", true},
        {"select $$;$$", true},
        {"select 1 /* ; /* nested ; */ still ; */", true},
        {"select a$$b from t; ", true},
        {"create trigger t before update on z begin select 1; select 2; end;", true},
        {"create trigger t before update on z begin select 1; end; drop table sp", false},
        {"create trigger t before update on z begin select case when 1 then 2 end; end; "
         "drop table sp",
         false},
        {"update zzgl set Remarks='y'; drop table sp", false},
        {"select 1;;", false},
        // PostgreSQL's E'' text takes a backslash: the quote after it does not end the text.
        {"select E'\\'' , 1; drop table sp; --'", false},
        {"select $a$ ' $a$; drop table sp; -- '", false},
        // Ends inside a text or comment: an engine might read it otherwise.
        {"select 'open", false},
        {"select 1 /* ", false},
        {"select $q$ never closed", false},
    };
    for (const auto &[sql, single] : cases)
        EXPECT_EQ(isSingleStatement(QString::fromUtf8(sql)), single) << sql;
}

} // namespace
