/*
 * Keeps the fixed set of query shapes a print task may carry and converts between a shape and its
 * literal text. text fills a shape's marks with quoted text and numbers, producing SQL as written
 * into a task. statement tokenizes a task's SQL, matches it token by token against every shape,
 * and returns the shape with a placeholder query and the values read from the task. Shapes are
 * tokenized with marks recognised and tasks without, so a "?" or "#" in a task is only ever a
 * Symbol and can never stand for a mark.
 */
#include "printtasksql.h"

#include <QHash>
#include <QStringList>

#include <functional>

namespace PrintTaskSql {

namespace {

// Lines are ordered by their class; a line whose class has no dl row still prints, and a class
// listed twice counts its lines once.
const QString kClassOrder
    = QStringLiteral("left join (select LargeClass,min(zj) as zj from dl group by LargeClass) dl "
                     "on xsmx.LargeClass=dl.LargeClass");
// Groups a bill's lines per dish and flavour and drops dishes whose quantities cancel out: 2
// ordered and -2 returned sum to 0.
const QString kByDish = QStringLiteral("group by xsmx.ProductNo,xsmx.ProductName,xsmx.Flavor "
                                       "having sum(xsmx.Number)<>0");
// Classes without a dl row sort after every listed class through the int maximum; within a class,
// dishes follow their first line key.
const QString kInClassOrder = QStringLiteral("order by coalesce(max(dl.zj),2147483647),"
                                             "min(xsmx.zj)");

// Both check-off lists; the batch copy has always named the return reason RetreatReasons. The
// classes listed in xl with an empty InClass are left out; NULLs are kept out of that list, or
// "not in" would drop every line.
QString checkOffShape(const QString &stampColumn, const QString &reasonAlias)
{
    // %1 is the stamp column (bz3 or bz2) and %2 the reason alias; %3 to %5 take kClassOrder,
    // kByDish and kInClassOrder. The not-in test follows kByDish's having clause, so it filters
    // grouped dishes.
    return QStringLiteral(
               "select min(xsmx.zj) as zj,max(xsmx.OddNumbers) as OddNumbers,"
               "max(xsmx.StartTime) as StartTime,max(xsmx.SerialNumber) as SerialNumber,"
               "max(xsmx.RetreatReason) as %2,max(xsmx.DeskName) as DeskName,"
               "max(xsmx.ProductNo) as ProductNo,max(xsmx.ProductName) as ProductName,"
               "max(xsmx.ename) as ename,sum(xsmx.Number) as Number,max(xsmx.Price) as Price,"
               "max(xsmx.GuestNumber) as GuestNumber,sum(xsmx.Money) as Money,"
               "max(xsmx.ServicerNo) as ServicerNo,max(xsmx.Unit) as Unit,"
               "max(xsmx.Flavor) as Flavor,max(xsmx.ServicerName) as ServicerName,"
               "max(xsmx.LargeClass) as LargeClass,max(xsmx.bz9) as bz9,"
               "max(xsmx.ServiceMark) as ServiceMark,max(xsmx.OrderName) as OrderName,"
               "max(xsmx.OrderRemarks) as OrderRemarks,max(xsmx.OrderTime) as OrderTime,"
               "max(dl.zj) as dlzj from xsmx %3 where xsmx.%1=? and xsmx.OddNumbers=? %4 "
               "and max(xsmx.LargeClass) not in "
               "(select LargeClass from xl where InClass='' and LargeClass is not null) %5")
        .arg(stampColumn, reasonAlias, kClassOrder, kByDish, kInClassOrder);
}

QString preBillShape()
{
    // The bill's line keys come in as one list mark (#*); grouping and ordering are those of the
    // check-off lists.
    return QStringLiteral(
               "select min(xsmx.zj) as zj,max(xsmx.OddNumbers) as OddNumbers,"
               "max(xsmx.StartTime) as StartTime,max(xsmx.SerialNumber) as SerialNumber,"
               "max(xsmx.DeskName) as DeskName,max(xsmx.ProductNo) as ProductNo,"
               "max(xsmx.ProductName) as ProductName,max(xsmx.ename) as ename,"
               "sum(xsmx.Number) as Number,max(xsmx.Price) as Price,sum(xsmx.Money) as Money,"
               "sum(xsmx.PaidIn) as PaidIn,sum(xsmx.DiscountYHMoney) as DiscountYHMoney,"
               "min(xsmx.DiscountRate) as DiscountRate,sum(xsmx.DiscountMoney) as DiscountMoney,"
               "max(xsmx.OrderName) as OrderName,max(xsmx.GuestInfo) as GuestInfo,"
               "max(xsmx.OrderRemarks) as OrderRemarks,max(xsmx.Unit) as Unit,"
               "max(xsmx.LargeClass) as LargeClass,max(xsmx.GuestNumber) as GuestNumber,"
               "max(xsmx.Flavor) as Flavor,max(xsmx.ServicerNo) as ServicerNo,"
               "max(xsmx.ServicerName) as ServicerName,max(xsmx.bz9) as bz9,"
               "max(xsmx.CashierNo) as CashierNo,max(xsmx.CashierName) as CashierName,"
               "max(xsmx.bf3) as bf3,max(xsmx.bz10) as bz10,max(dl.zj) as dlzj "
               "from xsmx %1 where xsmx.OddNumbers=? and xsmx.zj in (#*) %2 %3")
        .arg(kClassOrder, kByDish, kInClassOrder);
}

// One row per stored line with bz5 and the bill number as text marks; there is no join with dl and
// so no dlzj column.
QString paymentLinesShape()
{
    // Every settled line, as the total counts them: a class filter lost the set-meal header of
    // a store without a "套餐" class once the set meal had left tc, and any dish whose class
    // had left dl.
    return QStringLiteral("select xsmx.zj as zj,xsmx.OddNumbers as OddNumbers,"
                          "xsmx.StartTime as StartTime,xsmx.SerialNumber as SerialNumber,"
                          "xsmx.DeskName as DeskName,xsmx.ProductNo as ProductNo,"
                          "xsmx.ProductName as ProductName,xsmx.ename as ename,"
                          "xsmx.Number as Number,xsmx.Price as Price,xsmx.Money as Money,"
                          "xsmx.PaidIn as PaidIn,xsmx.DiscountYHMoney as DiscountYHMoney,"
                          "xsmx.DiscountMoney as DiscountMoney,xsmx.ServicerNo as ServicerNo,"
                          "xsmx.LargeClass as LargeClass,xsmx.Flavor as Flavor,"
                          "xsmx.AfterDiscountPrice as AfterDiscountPrice,"
                          "xsmx.DiscountRate as DiscountRate,xsmx.ServicerName as ServicerName,"
                          "xsmx.GuestNumber as GuestNumber,xsmx.OrderName as OrderName,"
                          "xsmx.GuestInfo as GuestInfo,xsmx.Remarks as Remarks,xsmx.bf3 as bf3,"
                          "xsmx.bz10 as bz10,xsmx.bz9 as bz9,xsmx.OrderRemarks as OrderRemarks "
                          "from xsmx where xsmx.bz5=? and xsmx.OddNumbers=? "
                          "order by xsmx.zj,xsmx.ProductNo");
}

QString paymentLinesByDishShape()
{
    // The same lines as the ungrouped payment shape, grouped per dish and ordered by class, adding
    // dlzj.
    return QStringLiteral(
               "select min(xsmx.zj) as zj,max(xsmx.OddNumbers) as OddNumbers,"
               "max(xsmx.StartTime) as StartTime,max(xsmx.SerialNumber) as SerialNumber,"
               "max(xsmx.DeskName) as DeskName,max(xsmx.ProductNo) as ProductNo,"
               "max(xsmx.ProductName) as ProductName,max(xsmx.ename) as ename,"
               "max(xsmx.Flavor) as Flavor,max(xsmx.AfterDiscountPrice) as AfterDiscountPrice,"
               "sum(xsmx.Number) as Number,max(xsmx.Price) as Price,sum(xsmx.Money) as Money,"
               "sum(xsmx.PaidIn) as PaidIn,sum(xsmx.DiscountYHMoney) as DiscountYHMoney,"
               "sum(xsmx.DiscountMoney) as DiscountMoney,max(xsmx.ServicerNo) as ServicerNo,"
               "max(xsmx.LargeClass) as LargeClass,min(xsmx.DiscountRate) as DiscountRate,"
               "max(xsmx.ServicerName) as ServicerName,max(xsmx.GuestNumber) as GuestNumber,"
               "max(xsmx.OrderName) as OrderName,max(xsmx.GuestInfo) as GuestInfo,"
               "max(xsmx.Remarks) as Remarks,max(xsmx.bf3) as bf3,max(xsmx.bz10) as bz10,"
               "max(xsmx.bz9) as bz9,max(xsmx.OrderRemarks) as OrderRemarks,"
               "max(dl.zj) as dlzj from xsmx %1 where xsmx.bz5=? and xsmx.OddNumbers=? %2 %3")
        .arg(kClassOrder, kByDish, kInClassOrder);
}

QString splitPaymentLinesShape()
{
    // Split-bill lines are picked by bz6, grouped on number and name only (not flavour) and
    // ordered by the class word itself rather than by dl.
    return QStringLiteral(
        "select min(zj) as zj,max(OddNumbers) as OddNumbers,"
        "max(StartTime) as StartTime,max(SerialNumber) as SerialNumber,"
        "max(DeskName) as DeskName,max(ProductNo) as ProductNo,"
        "max(ProductName) as ProductName,max(ename) as ename,"
        "max(LargeClass) as LargeClass,max(Flavor) as Flavor,sum(Number) as Number,"
        "max(Price) as Price,sum(Money) as Money,sum(PaidIn) as PaidIn,"
        "sum(DiscountYHMoney) as DiscountYHMoney,sum(DiscountMoney) as DiscountMoney,"
        "max(ServicerNo) as ServicerNo,min(DiscountRate) as DiscountRate,"
        "max(ServicerName) as ServicerName,max(GuestNumber) as GuestNumber,"
        "max(OrderName) as OrderName,max(Remarks) as Remarks,max(bf3) as bf3,"
        "max(bz9) as bz9 from xsmx where bz6=? and OddNumbers=? "
        "group by ProductNo,ProductName having sum(Number)<>0 "
        "order by max(LargeClass),min(zj)");
}

const QHash<Shape, QString> &shapes()
{
    // Built once on first call. QHash iteration order is unspecified, so this listing is not the
    // order in which statement tries the shapes.
    static const QHash<Shape, QString> all = {
        {Shape::SaleLine, QStringLiteral("select * from xsmx where zj=#")},
        {Shape::PrinterLines,
         QStringLiteral("select * from xsmx where OddNumbers=? and zj in (#*) order by zj")},
        {Shape::CheckOffList,
         checkOffShape(QStringLiteral("bz3"), QStringLiteral("RetreatReason"))},
        {Shape::CheckOffBatch,
         checkOffShape(QStringLiteral("bz2"), QStringLiteral("RetreatReasons"))},
        {Shape::PreBill, preBillShape()},
        {Shape::PaymentLines, paymentLinesShape()},
        {Shape::PaymentLinesByDish, paymentLinesByDishShape()},
        {Shape::SplitPaymentLines, splitPaymentLinesShape()},
        {Shape::Payments, QStringLiteral("select * from fkd where zj in (#*) order by zj")},
        {Shape::SplitPayments,
         QStringLiteral("select * from fkd where Remarks=? and zj in (#*) order by zj")},
        {Shape::NoMember, QStringLiteral("select * from hy where SerialNumber=''")},
        // Members are found through the payments: member numbers are outside text.
        {Shape::PaymentMembers,
         QStringLiteral("select * from hy where SerialNumber in (select MemberNo from fkd "
                        "where zj in (#*) and MemberNo<>'')")},
        {Shape::BillLines, QStringLiteral("select * from xsmx where OddNumbers=? order by zj")},
        {Shape::BillPayments,
         QStringLiteral("select * from fkd where OddNumbers=? and Checkout=1 order by zj")},
        {Shape::BillMembers,
         QStringLiteral("select * from hy where SerialNumber in (select MemberNo from fkd "
                        "where OddNumbers=? and Checkout=1 and MemberNo<>'')")},
        {Shape::DeskMoveLog, QStringLiteral("select * from zzczjl where zj=#")},
    };
    return all;
}

// More keys than any bill has lines; a longer list is not the till's.
constexpr int kMaxKeys = 10000;

// One lexical unit of a shape or a task. begin and end bound it in its source, which rewrite uses
// to splice text around marks.
struct Token
{
    // The three mark kinds are produced only when tokens runs with marks, that is, for shapes.
    enum class Kind { Word, Text, Number, Symbol, TextMark, KeyMark, KeysMark };
    Kind kind;
    QString text; // a Text token: its value, quotes undone
    int begin = 0; // position in the source
    int end = 0;
};

bool isWordStart(QChar c)
{
    // Only ASCII letters start a word, so a non-ASCII letter falls through to a one-character
    // Symbol.
    return c.unicode() < 128 && (c.isLetter() || c == QLatin1Char('_'));
}

bool isWordChar(QChar c)
{
    return c.unicode() < 128 && (c.isLetterOrNumber() || c == QLatin1Char('_'));
}

bool isDigit(QChar c)
{
    // Only 0 to 9, unlike QChar::isDigit, which also accepts other Unicode decimal digits.
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Marks are read only in our own shapes; in a task "?" and "#" are plain symbols.
std::optional<QVector<Token>> tokens(const QString &sql, bool marks, QString *error)
{
    // Whitespace separates tokens but is dropped, so "zj=1" and "zj = 1" give the same tokens.
    QVector<Token> out;
    const int n = sql.size();
    int i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        const int begin = i;
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (c == QLatin1Char('\'')) {
            QString value;
            ++i;
            for (;;) {
                if (i >= n) {
                    if (error)
                        *error = QStringLiteral("unclosed quote");
                    return std::nullopt;
                }
                if (sql.at(i) == QLatin1Char('\'')) {
                    // A doubled quote inside quoted text is one quote: 'O''K' gives the Text O'K.
                    if (i + 1 < n && sql.at(i + 1) == QLatin1Char('\'')) {
                        value += QLatin1Char('\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += sql.at(i++);
            }
            out.append({Token::Kind::Text, value, begin, i});
            continue;
        }
        // Digits only, with no sign or decimal point: -1 reads as Symbol "-" then Number 1, and
        // 1.5 as Number, Symbol, Number.
        if (isDigit(c)) {
            while (i < n && isDigit(sql.at(i)))
                ++i;
            out.append({Token::Kind::Number, sql.mid(begin, i - begin), begin, i});
            continue;
        }
        if (isWordStart(c)) {
            while (i < n && isWordChar(sql.at(i)))
                ++i;
            out.append({Token::Kind::Word, sql.mid(begin, i - begin), begin, i});
            continue;
        }
        if (marks && c == QLatin1Char('?')) {
            out.append({Token::Kind::TextMark, QString(), begin, ++i});
            continue;
        }
        if (marks && c == QLatin1Char('#')) {
            // A # directly followed by * is the list mark #*; a lone # is the single-key mark.
            const bool list = i + 1 < n && sql.at(i + 1) == QLatin1Char('*');
            i += list ? 2 : 1;
            out.append({list ? Token::Kind::KeysMark : Token::Kind::KeyMark, QString(), begin, i});
            continue;
        }
        // Any other character becomes its own Symbol, so <> is two tokens in both shapes and
        // tasks.
        out.append({Token::Kind::Symbol, QString(c), begin, ++i});
    }
    return out;
}

const QVector<Token> &shapeTokens(Shape shape)
{
    // Parsed once on first use. Every shape here closes its quotes, so each optional holds a value
    // when dereferenced.
    static const QHash<Shape, QVector<Token>> all = [] {
        QHash<Shape, QVector<Token>> parsed;
        for (auto it = shapes().begin(); it != shapes().end(); ++it)
            parsed.insert(it.key(), *tokens(it.value(), true, nullptr));
        return parsed;
    }();
    return all.constFind(shape).value();
}

bool sameToken(const Token &shape, const Token &task)
{
    // Words compare case-insensitively, so SELECT matches select. Text, Number and Symbol tokens
    // must match exactly, a Number by its digits, so 007 does not match 0.
    if (shape.kind != task.kind)
        return false;
    if (shape.kind == Token::Kind::Word)
        return shape.text.compare(task.text, Qt::CaseInsensitive) == 0;
    return shape.text == task.text;
}

// The values of the task for the shape's marks, or nullopt when the task is not of the shape.
std::optional<QVariantList> match(const QVector<Token> &shape, const QVector<Token> &task,
                                  QVector<int> *listSizes)
{
    // Walks shape and task in step with one index t into the task. Marks collect values in shape
    // order; every other shape token must equal the next task token.
    QVariantList values;
    int t = 0;
    for (const Token &s : shape) {
        // A task shorter than the shape fails here.
        if (t >= task.size())
            return std::nullopt;
        switch (s.kind) {
        case Token::Kind::TextMark:
            if (task.at(t).kind != Token::Kind::Text)
                return std::nullopt;
            values << task.at(t++).text;
            break;
        case Token::Kind::KeyMark:
        case Token::Kind::KeysMark: {
            // A key mark takes one Number; a list mark takes Numbers separated by commas and stops
            // at the first token that is not a comma. "zj in (3,5,8)" yields 3, 5 and 8 with count
            // 3, leaving ")" for the shape's next token.
            int count = 0;
            for (;;) {
                if (t >= task.size() || task.at(t).kind != Token::Kind::Number)
                    return std::nullopt;
                bool ok = false;
                const qint64 key = task.at(t++).text.toLongLong(&ok);
                // toLongLong fails on digits beyond the qint64 range; a list of more than kMaxKeys
                // keys also rejects the task.
                if (!ok || ++count > kMaxKeys)
                    return std::nullopt;
                values << key;
                if (s.kind == Token::Kind::KeyMark || t >= task.size()
                    || task.at(t).kind != Token::Kind::Symbol
                    || task.at(t).text != QLatin1String(","))
                    break;
                ++t;
            }
            // One count per list mark, in mark order, which statement expands into that many
            // placeholders.
            if (s.kind == Token::Kind::KeysMark)
                listSizes->append(count);
            break;
        }
        default:
            if (!sameToken(s, task.at(t++)))
                return std::nullopt;
            break;
        }
    }
    // Leftover task tokens, such as an added "limit 5", mean the task is not of this shape.
    if (t != task.size())
        return std::nullopt;
    return values;
}

// Doubles inner quotes so the tokenizer reads the value back unchanged: O'K becomes 'O''K'.
QString quotedText(const QString &value)
{
    QString out = value;
    out.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

// Rewrites the marks of a shape's text; the rest of the text stays as it is.
QString rewrite(Shape shape, const std::function<QString(const Token &, int)> &markText)
{
    // Token positions index the shape's own text, so the source is taken from shapes() again. Text
    // between marks is copied verbatim, and each mark is replaced by markText(mark, index), with
    // index counting all mark kinds from 0.
    const QString &source = shapes().constFind(shape).value();
    QString out;
    int from = 0;
    int index = 0;
    for (const Token &t : shapeTokens(shape)) {
        if (t.kind != Token::Kind::TextMark && t.kind != Token::Kind::KeyMark
            && t.kind != Token::Kind::KeysMark)
            continue;
        out += QStringView(source).mid(from, t.begin - from);
        out += markText(t, index++);
        from = t.end;
    }
    out += QStringView(source).mid(from);
    return out;
}

} // namespace

QVariant keys(const QVector<qint64> &keys)
{
    // A list of keys as a QVariantList, the form text expects as the value of a list mark.
    QVariantList list;
    list.reserve(keys.size());
    for (qint64 k : keys)
        list << k;
    return list;
}

QString text(Shape shape, const QVariantList &values)
{
    return rewrite(shape, [&](const Token &mark, int index) {
        // values.value gives an invalid QVariant past the end, so a missing value renders as ''
        // for text, 0 for a key and nothing for a list.
        const QVariant value = values.value(index);
        if (mark.kind == Token::Kind::TextMark)
            return quotedText(value.toString());
        if (mark.kind == Token::Kind::KeyMark)
            return QString::number(value.toLongLong());
        // Keys are joined with commas and no spaces: {3, 5} gives "3,5", which tokens reads back
        // as Number, Symbol, Number.
        QStringList numbers;
        for (const QVariant &key : value.toList())
            numbers << QString::number(key.toLongLong());
        return numbers.join(QLatin1Char(','));
    });
}

std::optional<Statement> statement(const QString &taskText, QString *error)
{
    // Tokenized without marks, so the task's own ? and # stay Symbols; an unclosed quote ends here
    // with its error set.
    const std::optional<QVector<Token>> task = tokens(taskText, false, error);
    if (!task)
        return std::nullopt;
    // The first shape matching the whole task wins; its values come back in mark order.
    for (auto it = shapes().begin(); it != shapes().end(); ++it) {
        QVector<int> listSizes;
        std::optional<QVariantList> values = match(shapeTokens(it.key()), *task, &listSizes);
        if (!values)
            continue;
        int list = 0;
        // Each text or key mark becomes one ?, and a list mark becomes as many as the keys it
        // matched. "zj in (3,5,8)" gives "zj in (?,?,?)", with 3, 5 and 8 at that place in values.
        const QString sql = rewrite(it.key(), [&](const Token &mark, int) {
            if (mark.kind != Token::Kind::KeysMark)
                return QStringLiteral("?");
            QStringList marks;
            for (int i = listSizes.at(list); i > 0; --i)
                marks << QStringLiteral("?");
            ++list;
            return marks.join(QLatin1Char(','));
        });
        // The placeholder query with values taken only from the task's Text and Number tokens.
        return Statement {it.key(), sql, *values};
    }
    // Reached when no shape matched, including a task that tokenized but differs from every shape.
    if (error)
        *error = QStringLiteral("not a statement the till writes");
    return std::nullopt;
}

} // namespace PrintTaskSql
