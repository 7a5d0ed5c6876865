/*
 * Scans a task's SQL text once, from left to right, and copies it to a new text, refusing anything
 * but one SELECT. Quoted texts are copied untouched. Bracketed plain names lose their brackets.
 * Every bare word is checked against a list of forbidden words. The first bare word must be
 * select. A ';' ends the statement, is dropped, and may be followed only by blanks. A refusal
 * returns nullopt and writes the reason to error when error is given.
 */
#include "tasksql.h"

#include <QSet>

namespace TaskSql {

namespace {

// Letters, digits, '_' and '$' make up one word, so pg_sleep or a$b is read whole and matched
// whole against the list.
bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// Words are matched whole and in lower case, so "Insert" is caught, but "inserted" is a different
// word and passes.
const QSet<QString> &forbiddenWords()
{
    static const QSet<QString> words = {
        QStringLiteral("insert"),
        QStringLiteral("update"),
        QStringLiteral("delete"),
        QStringLiteral("drop"),
        QStringLiteral("alter"),
        QStringLiteral("create"),
        QStringLiteral("attach"),
        QStringLiteral("detach"),
        QStringLiteral("pragma"),
        QStringLiteral("vacuum"),
        QStringLiteral("into"),
        QStringLiteral("grant"),
        QStringLiteral("revoke"),
        QStringLiteral("truncate"),
        QStringLiteral("copy"),
        QStringLiteral("execute"),
        QStringLiteral("exec"),
        QStringLiteral("call"),
        QStringLiteral("begin"),
        QStringLiteral("commit"),
        QStringLiteral("rollback"),
        QStringLiteral("savepoint"),
        QStringLiteral("release"),
        QStringLiteral("reindex"),
        QStringLiteral("analyze"),
        QStringLiteral("lock"),
        QStringLiteral("listen"),
        QStringLiteral("notify"),
        QStringLiteral("load_extension"),
        QStringLiteral("pg_sleep"),
        QStringLiteral("pg_read_file"),
        QStringLiteral("pg_read_binary_file"),
        QStringLiteral("pg_ls_dir"),
        QStringLiteral("lo_import"),
        QStringLiteral("lo_export"),
        QStringLiteral("dblink"),
        QStringLiteral("pg_terminate_backend"),
        QStringLiteral("pg_cancel_backend"),
        QStringLiteral("set_config"),
        QStringLiteral("nextval"),
        QStringLiteral("setval"),
        QStringLiteral("readfile"),
        QStringLiteral("writefile"),
        QStringLiteral("fts3_tokenizer"),
    };
    return words;
}

// The reason is written only when the caller asked for it, so error may be null.
std::optional<QString> refuse(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return std::nullopt;
}

} // namespace

std::optional<QString> checked(const QString &sql, QString *error)
{
    QString out;
    out.reserve(sql.size());
    QString firstWord;
    bool ended = false; // a ';' was seen: only blanks may follow
    const int n = sql.size();
    int i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        if (ended) {
            if (!c.isSpace())
                return refuse(error, QStringLiteral("more than one statement"));
            ++i;
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // Finds the closing quote of the same kind. A doubled quote is an escaped quote inside
            // the text: for 'it''s' the scan skips the pair at 3–4 and closes at 6.
            const int close = [&] {
                int j = i + 1;
                while (j < n) {
                    if (sql.at(j) == c) {
                        if (j + 1 < n && sql.at(j + 1) == c) {
                            j += 2;
                            continue;
                        }
                        return j;
                    }
                    ++j;
                }
                return -1;
            }();
            if (close < 0)
                return refuse(error, QStringLiteral("unclosed quote"));
            // The quoted text is copied with its quotes. Words inside it are neither checked nor
            // taken as the first word.
            out += sql.mid(i, close - i + 1);
            i = close + 1;
            continue;
        }
        if (c == QLatin1Char('[')) {
            // The first ']' closes the name. "[Number]" becomes Number, while "[Order No]" is
            // refused because the space is not a word character.
            const int close = sql.indexOf(QLatin1Char(']'), i + 1);
            if (close < 0)
                return refuse(error, QStringLiteral("unclosed bracket"));
            const QString name = sql.mid(i + 1, close - i - 1);
            if (name.isEmpty() || !std::all_of(name.begin(), name.end(), isWordChar))
                return refuse(error, QStringLiteral("bracketed name is not a plain name"));
            // A bracketed name never sets firstWord, so a text whose only select is in brackets is
            // refused below.
            if (forbiddenWords().contains(name.toLower()))
                return refuse(error, QStringLiteral("forbidden word %1").arg(name));
            out += name;
            i = close + 1;
            continue;
        }
        // Both comment forms stop the check at once, wherever they appear outside quotes.
        if ((c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-'))
            || (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')))
            return refuse(error, QStringLiteral("comments are not allowed"));
        // The ';' is not copied, so "select 1;" comes out as "select 1".
        if (c == QLatin1Char(';')) {
            ended = true;
            ++i;
            continue;
        }
        // A backslash passes only inside quotes, where the quote branch copies it.
        if (c == QLatin1Char('\\'))
            return refuse(error, QStringLiteral("backslash outside a text"));
        if (isWordChar(c)) {
            int j = i;
            while (j < n && isWordChar(sql.at(j)))
                ++j;
            const QString word = sql.mid(i, j - i);
            const QString lower = word.toLower();
            // The first bare word decides the kind of statement: "with x as (select 1) select *
            // from x" starts with with and is refused.
            if (firstWord.isEmpty())
                firstWord = lower;
            if (forbiddenWords().contains(lower))
                return refuse(error, QStringLiteral("forbidden word %1").arg(word));
            out += word;
            i = j;
            continue;
        }
        // Operators, parentheses, blanks and other punctuation are copied unchanged.
        out += c;
        ++i;
    }
    // An empty or all-blank text has no first word and is refused here as well.
    if (firstWord != QLatin1String("select"))
        return refuse(error, QStringLiteral("not a SELECT statement"));
    return out.trimmed();
}

} // namespace TaskSql
