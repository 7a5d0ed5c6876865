#include "sqltext.h"

#include "storageerror.h"

#include <QSet>
#include <QStringList>

namespace {

enum class Kind { Word, Placeholder, Semicolon, Open, Close, Comma, Other };

struct Token
{
    Kind kind;
    QString word; // a name or keyword, lower case
    int depth; // parentheses around the token; an Open or Close counts as outside its pair
    int at = -1; // where a placeholder stands in the text
};

struct Lexed
{
    QVector<Token> tokens;
    bool complete = true; // false: the text ends inside a quote or comment
};

bool isWordStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

// '$' as PostgreSQL reads it inside a name, so that "a$$" never opens a dollar quote.
bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// Index just past the quote that closes the one at `from`, or -1 when it never closes. A
// doubled quote is the quote itself; with backslashes, a backslash takes the next character.
int endOfQuoted(const QString &sql, int from, QChar quote, bool backslashes)
{
    const int n = sql.size();
    for (int i = from + 1; i < n; ++i) {
        const QChar c = sql.at(i);
        if (backslashes && c == QLatin1Char('\\')) {
            ++i;
        } else if (c == quote) {
            if (i + 1 < n && sql.at(i + 1) == quote)
                ++i;
            else
                return i + 1;
        }
    }
    return -1;
}

// Block comments nest, as PostgreSQL reads them.
int endOfBlockComment(const QString &sql, int from)
{
    int level = 0;
    for (int i = from; i + 1 < sql.size(); ++i) {
        if (sql.at(i) == QLatin1Char('/') && sql.at(i + 1) == QLatin1Char('*')) {
            ++level;
            ++i;
        } else if (sql.at(i) == QLatin1Char('*') && sql.at(i + 1) == QLatin1Char('/')) {
            ++i;
            if (--level == 0)
                return i + 1;
        }
    }
    return -1;
}

// "$tag$ ... $tag$": index past the closing tag, the opening's own index when `from` opens no
// dollar quote, -1 when it never closes.
int endOfDollarQuoted(const QString &sql, int from)
{
    int j = from + 1;
    if (j < sql.size() && sql.at(j).isDigit())
        return from; // "$1": a parameter
    while (j < sql.size() && isWordChar(sql.at(j)) && sql.at(j) != QLatin1Char('$'))
        ++j;
    if (j >= sql.size() || sql.at(j) != QLatin1Char('$'))
        return from;
    const QString tag = sql.mid(from, j - from + 1);
    const int close = sql.indexOf(tag, j + 1);
    return close < 0 ? -1 : close + tag.size();
}

// Lexing under way: the tokens so far, the parentheses open, where the last word ended.
struct Lexing
{
    explicit Lexing(const QString &text)
        : sql(text)
    { }

    const QString &sql;
    Lexed out;
    int level = 0;
    int lastWordEnd = -1;

    void add(Kind kind, const QString &word = QString()) { out.tokens.append({kind, word, level}); }
};

// Past the comment, quoted text or quoted name that starts at i, adding its token; i itself
// when none starts there, -1 when it never ends.
int endOfQuotedToken(Lexing &l, int i)
{
    const QString &sql = l.sql;
    const QChar c = sql.at(i);
    const QChar next = i + 1 < sql.size() ? sql.at(i + 1) : QChar();
    if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
        const int end = sql.indexOf(QLatin1Char('\n'), i);
        return end < 0 ? sql.size() : end + 1;
    }
    if (c == QLatin1Char('/') && next == QLatin1Char('*'))
        return endOfBlockComment(sql, i);
    if (c == QLatin1Char('\'')) {
        // E'...' takes backslash escapes: the E read as a word just before is its prefix.
        const bool escaped = l.lastWordEnd == i && !l.out.tokens.isEmpty()
            && l.out.tokens.last().word == QLatin1String("e");
        if (escaped)
            l.out.tokens.removeLast();
        l.add(Kind::Other);
        return endOfQuoted(sql, i, c, escaped);
    }
    if (c == QLatin1Char('"')) {
        const int end = endOfQuoted(sql, i, c, false);
        if (end > 0)
            l.add(Kind::Word, sql.mid(i + 1, end - i - 2).replace("\"\"", "\"").toLower());
        return end;
    }
    if (c == QLatin1Char('$')) {
        // A '$' that opens no dollar quote is a token of its own.
        const int end = endOfDollarQuoted(sql, i);
        l.add(Kind::Other);
        return end == i ? i + 1 : end;
    }
    return i;
}

// Past the plain token at i (a word, a number, a placeholder, punctuation), adding it.
int endOfPlainToken(Lexing &l, int i)
{
    const QString &sql = l.sql;
    const int n = sql.size();
    const QChar c = sql.at(i);
    int end = i + 1;
    if (isWordStart(c)) {
        while (end < n && isWordChar(sql.at(end)))
            ++end;
        l.add(Kind::Word, sql.mid(i, end - i).toLower());
        l.lastWordEnd = end;
    } else if (c == QLatin1Char('?')) {
        l.add(Kind::Placeholder);
        l.out.tokens.last().at = i;
    } else if (c == QLatin1Char(';')) {
        l.add(Kind::Semicolon);
    } else if (c == QLatin1Char(',')) {
        l.add(Kind::Comma);
    } else if (c == QLatin1Char('(')) {
        l.add(Kind::Open);
        ++l.level;
    } else if (c == QLatin1Char(')')) {
        --l.level;
        l.add(Kind::Close);
    } else {
        if (c.isDigit()) {
            while (end < n && (sql.at(end).isLetterOrNumber() || sql.at(end) == QLatin1Char('.')))
                ++end;
        }
        l.add(Kind::Other);
    }
    return end;
}

Lexed lex(const QString &sql)
{
    Lexing l(sql);
    for (int i = 0; i < sql.size();) {
        int end = i + 1;
        if (!sql.at(i).isSpace()) {
            end = endOfQuotedToken(l, i);
            if (end == i)
                end = endOfPlainToken(l, i);
        }
        if (end < 0) {
            l.out.complete = false;
            break;
        }
        i = end;
    }
    return l.out;
}

bool isSecretName(const QString &word)
{
    return word.endsWith(QLatin1String("pwd")) || word.endsWith(QLatin1String("password"))
        || word.endsWith(QLatin1String("digest"));
}

// Words that end the stretch of text a value belongs to.
bool isBoundary(const Token &t)
{
    static const QSet<QString> keywords
        = {QStringLiteral("where"), QStringLiteral("and"),       QStringLiteral("or"),
           QStringLiteral("set"),   QStringLiteral("on"),        QStringLiteral("select"),
           QStringLiteral("from"),  QStringLiteral("having"),    QStringLiteral("when"),
           QStringLiteral("then"),  QStringLiteral("else"),      QStringLiteral("values"),
           QStringLiteral("join"),  QStringLiteral("returning"), QStringLiteral("order"),
           QStringLiteral("group"), QStringLiteral("limit"),     QStringLiteral("offset"),
           QStringLiteral("case"),  QStringLiteral("end"),       QStringLiteral("into"),
           QStringLiteral("union"), QStringLiteral("do")};
    switch (t.kind) {
    case Kind::Semicolon:
        return true;
    case Kind::Comma:
        return t.depth == 0;
    case Kind::Word:
        return keywords.contains(t.word);
    default:
        return false;
    }
}

// A value is secret when a secret column stands in its assignment or comparison.
bool nearSecretColumn(const QVector<Token> &tokens, int at)
{
    for (int step : {-1, 1}) {
        for (int k = at + step; k >= 0 && k < tokens.size() && !isBoundary(tokens.at(k));
             k += step) {
            if (tokens.at(k).kind == Kind::Word && isSecretName(tokens.at(k).word))
                return true;
        }
    }
    return false;
}

int wordAt(const QVector<Token> &tokens, const QString &word, int from, int depth)
{
    for (int k = from; k < tokens.size(); ++k) {
        if (tokens.at(k).depth == depth && tokens.at(k).kind == Kind::Word
            && tokens.at(k).word == word)
            return k;
    }
    return -1;
}

// The token that opens an INSERT's column list, or its VALUES or SELECT where it names no
// columns; -1 for another statement.
int insertColumnsAt(const QVector<Token> &tokens)
{
    if (tokens.isEmpty()
        || (tokens.first().word != QLatin1String("insert")
            && tokens.first().word != QLatin1String("replace")))
        return -1;
    int k = wordAt(tokens, QStringLiteral("into"), 1, 0);
    while (k >= 0 && k < tokens.size() && tokens.at(k).kind != Kind::Open
           && tokens.at(k).word != QLatin1String("values")
           && tokens.at(k).word != QLatin1String("select"))
        ++k;
    return k < tokens.size() ? k : -1;
}

// Whether each column of the list opened at k is secret; k ends on the list's close.
QVector<bool> secretColumns(const QVector<Token> &tokens, int &k)
{
    QVector<bool> columns {false};
    for (++k; k < tokens.size() && tokens.at(k).depth > 0; ++k) {
        if (tokens.at(k).kind == Kind::Comma && tokens.at(k).depth == 1)
            columns.append(false);
        else if (tokens.at(k).kind == Kind::Word)
            columns.last() = isSecretName(tokens.at(k).word);
    }
    return columns;
}

int placeholdersBefore(const QVector<Token> &tokens, int k)
{
    int count = 0;
    for (int t = 0; t < k; ++t)
        count += tokens.at(t).kind == Kind::Placeholder ? 1 : 0;
    return count;
}

// Marks the next value by the column of the item it stands in; items past the columns start
// the next row.
void markValue(const QVector<bool> &columns, int item, int &ordinal, QVector<bool> &secret)
{
    if (columns.at(item % columns.size()))
        secret[ordinal] = true;
    ++ordinal;
}

// Many rows as one array per column: "SELECT * FROM unnest(?, ?)", the arrays in column order.
bool selectsUnnestedArrays(const QVector<Token> &tokens, int select)
{
    return select + 4 < tokens.size() && tokens.at(select + 2).word == QLatin1String("from")
        && tokens.at(select + 3).word == QLatin1String("unnest")
        && tokens.at(select + 4).kind == Kind::Open;
}

void markArrayValues(const QVector<Token> &tokens, int select, const QVector<bool> &columns,
                     int ordinal, QVector<bool> &secret)
{
    int item = 0;
    for (int t = select + 5; t < tokens.size() && tokens.at(t).depth > 0; ++t) {
        const Token &tok = tokens.at(t);
        if (tok.kind == Kind::Comma && tok.depth == 1)
            ++item;
        else if (tok.kind == Kind::Placeholder)
            markValue(columns, item, ordinal, secret);
    }
}

// The values of each VALUES row, or of the list of a SELECT, from the keyword at k on.
void markRowValues(const QVector<Token> &tokens, int k, bool fromSelect,
                   const QVector<bool> &columns, int ordinal, QVector<bool> &secret)
{
    // SELECT items are split at depth 0, the items of a VALUES row at depth 1.
    const int itemDepth = fromSelect ? 0 : 1;
    int item = 0;
    for (int t = k + 1; t < tokens.size(); ++t) {
        const Token &tok = tokens.at(t);
        if (tok.depth == 0 && tok.kind != Kind::Comma) {
            // A row of VALUES starts; SELECT ends at its next clause, VALUES at anything else.
            if (!fromSelect && tok.kind == Kind::Open)
                item = 0;
            else if (fromSelect ? isBoundary(tok) : tok.kind != Kind::Close)
                break;
        }
        if (tok.kind == Kind::Comma && tok.depth == itemDepth)
            ++item;
        else if (tok.kind == Kind::Placeholder)
            markValue(columns, item, ordinal, secret);
    }
}

// Marks the values of an INSERT by the column at their place in the column list: in each
// VALUES row, or in the list of the SELECT that feeds it. Without a column list no value can be
// placed, so every one counts as secret.
void markInsertedValues(const QVector<Token> &tokens, QVector<bool> &secret)
{
    int k = insertColumnsAt(tokens);
    if (k < 0)
        return;
    if (tokens.at(k).kind != Kind::Open) {
        secret.fill(true);
        return;
    }
    const QVector<bool> columns = secretColumns(tokens, k);
    if (++k >= tokens.size() || tokens.at(k).kind != Kind::Word)
        return;
    const bool fromSelect = tokens.at(k).word == QLatin1String("select");
    if (!fromSelect && tokens.at(k).word != QLatin1String("values"))
        return;
    const int ordinal = placeholdersBefore(tokens, k);
    if (fromSelect && selectsUnnestedArrays(tokens, k))
        markArrayValues(tokens, k, columns, ordinal, secret);
    else
        markRowValues(tokens, k, fromSelect, columns, ordinal, secret);
}

} // namespace

bool isSingleStatement(const QString &sql)
{
    const Lexed lexed = lex(sql);
    if (!lexed.complete)
        return false;
    QVector<Token> tokens = lexed.tokens;
    if (!tokens.isEmpty() && tokens.last().kind == Kind::Semicolon)
        tokens.removeLast();
    // A SQLite trigger's body ends each of its statements with ';': allowed between its BEGIN
    // and the END that balances it, which must close the text.
    const int trigger = wordAt(tokens, QStringLiteral("trigger"), 0, 0);
    const int body = trigger >= 0 && tokens.first().word == QLatin1String("create")
        ? wordAt(tokens, QStringLiteral("begin"), trigger, 0)
        : -1;
    int level = 0;
    for (int k = 0; k < tokens.size(); ++k) {
        const Token &t = tokens.at(k);
        if (k >= body && body >= 0) {
            if (t.word == QLatin1String("begin") || t.word == QLatin1String("case"))
                ++level;
            else if (t.word == QLatin1String("end") && --level == 0 && k != tokens.size() - 1)
                return false;
        }
        if (t.kind == Kind::Semicolon && level == 0)
            return false;
    }
    return true;
}

QString numberedPlaceholders(const QString &sql, int *count)
{
    const Lexed lexed = lex(sql);
    QString numbered;
    numbered.reserve(sql.size() + 16);
    int from = 0;
    int n = 0;
    for (const Token &t : lexed.tokens) {
        if (t.kind != Kind::Placeholder)
            continue;
        numbered += QStringView(sql).mid(from, t.at - from);
        numbered += QLatin1Char('$') + QString::number(++n);
        from = t.at + 1;
    }
    numbered += QStringView(sql).mid(from);
    if (count)
        *count = n;
    return numbered;
}

QVector<bool> secretPlaceholders(const QString &sql)
{
    const Lexed lexed = lex(sql);
    QVector<bool> secret;
    for (int k = 0; k < lexed.tokens.size(); ++k) {
        if (lexed.tokens.at(k).kind == Kind::Placeholder)
            secret.append(nearSecretColumn(lexed.tokens, k));
    }
    markInsertedValues(lexed.tokens, secret);
    return secret;
}

bool isSecretColumnName(const QString &name)
{
    return isSecretName(name.toLower());
}

QString sqlTraceText(const QString &sql, const QVariantList &values)
{
    const QVector<bool> secret = secretPlaceholders(sql);
    // Values that do not match the text's places cannot be told apart: none is shown.
    const bool unsure = secret.size() != values.size();
    QStringList shown;
    for (int i = 0; i < values.size(); ++i) {
        const QVariant &v = values.at(i);
        if (unsure || secret.at(i))
            shown << QStringLiteral("***");
        else
            shown << (v.isNull() ? QStringLiteral("NULL") : v.toString());
    }
    return QStringLiteral("SQL: %1  [%2]").arg(sql, shown.join(QStringLiteral(", ")));
}

QString sqlPlaceholders(int n)
{
    QString marks;
    marks.reserve(2 * n);
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            marks += QLatin1Char(',');
        marks += QLatin1Char('?');
    }
    return marks;
}

QString sqlPlaceholderRows(int rows, int columns)
{
    const QString group = QLatin1Char('(') + sqlPlaceholders(columns) + QLatin1Char(')');
    QString text;
    text.reserve(rows * (group.size() + 1));
    for (int r = 0; r < rows; ++r) {
        if (r > 0)
            text += QLatin1Char(',');
        text += group;
    }
    return text;
}

// PostgreSQL runs every statement of a text it is given unbound, and even one given to PREPARE.
void requireSingleStatement(const QString &sql, const QVariantList &values)
{
    if (!isSingleStatement(sql))
        throw StorageError(QStringLiteral("一次只能执行一条SQL语句"), sql, values);
}
