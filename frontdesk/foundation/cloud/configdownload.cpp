/*
 * Turns cloud configuration replies into rows of local till tables. Each ConfigTable has a
 * TableRule, built once by buildRules and found by position, that names the service and operation
 * to call, the deletions to run, the existing keys to keep and how each reply position converts
 * into a column. DownloadConfigTable calls the service and passes the text to StoreConfigReply.
 * StoreConfigReply parses the text and checks and converts every row with readRows before touching
 * the database. refill then deletes, reads the kept keys and inserts, all inside one transaction.
 * Any failure leaves its reason in GstrLastServerError and logs the reply with secret columns
 * masked; success clears GstrLastServerError.
 */
#include "configdownload.h"

#include "cloudcall.h"
#include "cloudjson.h"
#include <frontdesk/foundation/untDataBase.h>

#include <common/GlobalVal.h>
#include <common/deskstate.h>
#include <common/tillschema.h>
#include <platform/db/dbtransaction.h>
#include <platform/db/sqltext.h>
#include <platform/db/storageerror.h>
#include <platform/money/money.h>

#include <QSet>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Computed at static initialisation; every downloaded zzgl row gets it in place of reply position
// 5, so downloaded desks start out free.
const QString kFreeDeskStatus = DeskState::statusText(DeskState::Free);
const QString kAllClasses = QStringLiteral("全部");
const QString kSetMeal = QStringLiteral("套餐");
const QString kCash = QStringLiteral("现金");
const QString kOnCredit = QStringLiteral("欠款");
// Put between the operation name and the reason in the debug log line that fail writes.
const QString kFailureMark = QStringLiteral("异常：");

// Separates the parts of a two-column key, so that "AB"+"C" never equals "A"+"BC".
const QChar kKeySeparator(0x1f);

// How one reply value becomes one column value; convert handles each kind. The numeric kinds go
// through numberOf, which reads a money column through Money rather than as a double.
enum class Conv {
    NullKey, // the engine numbers the row
    Trimmed, // text, trimmed
    Raw, // text as it comes
    TrimmedNull, // text, trimmed, where "null" means empty
    Integer, // whole number; empty or null stores NULL, anything else is an error
    Floating, // number; empty or null stores NULL, anything else is an error
    Num, // number; empty or null stores 0, anything else is an error
    Flag, // YesNoToBoolText
    // The Field's own stored value; no reply position is read.
    Constant,
};

// One column of a row layout, in table column order. pos is the reply-row index, or -1 for a null
// key or a constant; constant is used only by Conv::Constant.
struct Field
{
    Conv conv;
    int pos;
    QVariant constant;
};

// Builds a row layout: Row().key().add(Conv::Trimmed, 0).add(Conv::Raw, 1, 4) ...
struct Row
{
    // A null key must come first: TableRows drops the first column only when the first field is a
    // NullKey.
    Row &key()
    {
        fields.append(Field {Conv::NullKey, -1, QVariant()});
        return *this;
    }
    // Adds every position from `from` to `to` inclusive; a `to` below `from`, such as the default
    // -1, adds `from` alone. add(R, 1, 4) adds positions 1, 2, 3 and 4.
    Row &add(Conv conv, int from, int to = -1)
    {
        for (int p = from; p <= qMax(from, to); ++p)
            fields.append(Field {conv, p, QVariant()});
        return *this;
    }
    Row &constant(const QVariant &value)
    {
        fields.append(Field {Conv::Constant, -1, value});
        return *this;
    }
    QVector<Field> fields;
};

// Short names keep the layouts in buildRules readable; Flag and NullKey are written out in full.
constexpr Conv T = Conv::Trimmed;
constexpr Conv R = Conv::Raw;
constexpr Conv TN = Conv::TrimmedNull;
constexpr Conv I = Conv::Integer;
constexpr Conv F = Conv::Floating;
constexpr Conv N = Conv::Num;

// Everything needed to refill one table from one reply.
struct TableRule
{
    // Must equal the rule's index in the rules vector; buildRules asserts this.
    ConfigTable id = ConfigTable::Zzfl;
    ConfigSource source;
    QStringList removals; // run first, in this order
    QVariantList removalValues; // bound to the first removal
    // The keys the first removal keeps (bound to the same values); when there are none, the
    // table is cleared whole, which SQLite does without visiting each row.
    QString keptKeys;
    QString keySql; // the keys of the rows that stayed; empty: none kept
    QVector<int> compare; // reply positions compared with those keys
    QVector<Field> fields;
    // Rows inserted before the reply rows; they are not compared with the kept keys.
    QVector<QVariantList> leadingRows;
    QString secondTable; // filled from the same reply rows
    QVector<Field> secondFields;
    // Set only for fkfs; readRows then rewrites the flag at values[3] from the method at
    // values[1].
    bool creditFlags = false;
    // Filled in by buildRules: the highest position named by fields, secondFields or compare, plus
    // one.
    int minLength = 0;
};

// keptKeys, leadingRows, secondTable, secondFields and creditFlags keep their defaults; callers
// set them afterwards.
TableRule makeRule(ConfigTable id, const ConfigSource &source, const QStringList &removals,
                   const QVariantList &removalValues, const QString &keySql,
                   const QVector<int> &compare, const QVector<Field> &fields)
{
    TableRule rule;
    rule.id = id;
    rule.source = source;
    rule.removals = removals;
    rule.removalValues = removalValues;
    rule.keySql = keySql;
    rule.compare = compare;
    rule.fields = fields;
    return rule;
}

// Rules are appended in ConfigTable order, because ruleOf indexes this vector by the enum value.
QVector<TableRule> buildRules()
{
    const QString zz = QStringLiteral("configzzService");
    const QString ry = QStringLiteral("configryService");
    const QString sy = QStringLiteral("configsyService");
    const QString dl = QStringLiteral("configdlService");
    const QString app = QStringLiteral("appOperateService");
    auto src = [](const char *table, const char *operation, const QString &service) {
        return ConfigSource {QString::fromLatin1(table), QString::fromLatin1(operation), service};
    };
    // One unconditional delete, so the table is emptied and no existing key survives to be
    // compared.
    auto all
        = [](const char *table) { return QStringList {QStringLiteral("delete from ") + table}; };
    // Key queries for readKeptKeys. Their column count and order must match the rule's compare
    // positions, because both sides are joined into one text in that order.
    auto keys = [](const char *columns, const char *table) {
        return QStringLiteral("select %1 from %2")
            .arg(QLatin1String(columns), QLatin1String(table));
    };

    QVector<TableRule> rules;
    rules.append(makeRule(ConfigTable::Zzfl, src("zzfl", "zzflConfig", zz), all("zzfl"), {},
                          keys("SerialNumber", "zzfl"), {0},
                          Row().key().add(T, 0).add(R, 1, 2).fields));
    rules.append(makeRule(ConfigTable::Zzdyj, src("zzdyj", "zzdyjConfig", zz), all("zzdyj"), {},
                          keys("DeskNo, Bill", "zzdyj"), {0, 1}, Row().key().add(T, 0, 4).fields));
    // No key query and no compare positions: every key is the empty text, the kept set is empty,
    // and each reply row is inserted.
    rules.append(makeRule(ConfigTable::Dyj, src("dyj", "dyjConfig", zz), all("dyj"), {}, QString(),
                          {}, Row().key().add(T, 0, 2).fields));
    rules.append(makeRule(ConfigTable::Ywy, src("ywy", "ywyConfig", ry), all("ywy"), {},
                          keys("BusinessNo", "ywy"), {0}, Row().key().add(T, 0, 2).fields));
    // Free and disabled desks are replaced; occupied, reserved and paid desks keep their row.
    rules.append(makeRule(ConfigTable::Zzgl, src("zzgl", "zzglConfig", zz),
                          {QStringLiteral("delete from zzgl where Flag in (0, 3)")}, {},
                          keys("SerialNumber", "zzgl"), {0},
                          Row()
                              .key()
                              .add(T, 0, 1)
                              .add(R, 2, 3)
                              .add(I, 4)
                              .constant(kFreeDeskStatus)
                              .add(R, 6)
                              .add(I, 7)
                              .add(R, 8, 15)
                              .add(F, 16)
                              .add(I, 17, 18)
                              .add(R, 19, 20)
                              .constant(1.0) // CurDiscounted: no whole-bill discount
                              .constant(0.0) // CurDiscountYHed: no reduction
                              .fields));
    rules.append(makeRule(ConfigTable::Tcly, src("tcly", "tclyConfig", sy), all("tcly"), {},
                          keys("SerialNumber", "tcly"), {0},
                          Row().key().add(T, 0).add(R, 1, 2).fields));
    // Rows open bills still name stay: "is not null", as one line without a number would
    // make NOT IN keep every row.
    auto keepingOpen = [](TableRule rule, const char *column, const QString &openKeys) {
        rule.removals = {QStringLiteral("delete from %1 where %2 not in (%3)")
                             .arg(rule.source.table, QLatin1String(column), openKeys)};
        rule.keptKeys = openKeys;
        return rule;
    };
    // The open-bill query binds kSetMeal to LargeClass. Packages named on unpaid lines keep their
    // rows, and reply rows with the same PackageNo at position 0 are then skipped.
    rules.append(keepingOpen(
        makeRule(
            ConfigTable::Tc, src("tc", "tcConfig", dl), {}, {kSetMeal}, keys("PackageNo", "tc"),
            {0},
            Row().key().add(T, 0).add(R, 1, 2).add(N, 3).add(R, 4, 5).add(F, 6).add(R, 7).fields),
        "PackageNo",
        QStringLiteral("select ProductNo from xsmx where Checkout=0 and LargeClass=? and "
                       "ProductNo is not null")));
    // The key query reads PackageName then ProductNo, so reply position 6 is matched with
    // PackageName and position 0 with ProductNo.
    rules.append(keepingOpen(
        makeRule(ConfigTable::Tcnr, src("tcnr", "tcnrConfig", dl), {}, {kSetMeal},
                 keys("PackageName, ProductNo", "tcnr"), {6, 0},
                 Row().key().add(T, 0, 1).add(F, 2, 4).add(T, 5, 9).fields),
        "ProductNo",
        QStringLiteral("select ProductNo from xsmx where Checkout=0 and PriceMode=? and "
                       "ProductNo is not null")));
    // There is no key(), so reply position 0 fills the first column and the engine does not number
    // the rows.
    rules.append(makeRule(ConfigTable::Sky, src("sky", "skyConfig", ry), all("sky"), {},
                          keys("SerialNumber", "sky"), {0},
                          Row().add(T, 0).add(R, 1, 2).add(N, 3, 14).fields));
    rules.append(makeRule(ConfigTable::Kw, src("kw", "kwConfig", dl), all("kw"), {},
                          keys("SerialNumber", "kw"), {0},
                          Row().key().add(T, 0).add(R, 1).add(N, 2).add(R, 3).fields));
    rules.append(makeRule(ConfigTable::Jsxm, src("jsxm", "jsxmConfig", sy), all("jsxm"), {},
                          keys("SerialNumber", "jsxm"), {0},
                          Row().key().add(T, 0).add(R, 1).add(N, 2).add(R, 3).fields));
    rules.append(makeRule(ConfigTable::Fwy, src("fwy", "fwyConfig", ry), all("fwy"), {},
                          keys("JobNo", "fwy"), {0},
                          Row().key().add(T, 0).add(R, 1, 2).add(N, 3, 4).add(R, 5).fields));
    // Kept and skipped by dish number: two dishes may share a name, never a number.
    rules.append(keepingOpen(
        makeRule(ConfigTable::Sp, src("sp", "spConfig", dl), {}, {}, keys("ProductNo", "sp"), {0},
                 Row()
                     .key()
                     .add(T, 0)
                     .add(R, 1, 4)
                     .add(N, 5, 9)
                     .add(R, 10, 14)
                     .add(N, 15)
                     .add(R, 16)
                     .add(N, 17, 19)
                     .add(R, 20, 32)
                     .add(N, 33, 36)
                     .fields),
        "ProductNo",
        QStringLiteral("select ProductNo from xsmx where Checkout=0 and ProductNo is not null")));
    {
        // The two leading rows have a null key and code "00". They are inserted ahead of the reply
        // rows on each refill, after the table has been cleared whole.
        TableRule dlRule
            = makeRule(ConfigTable::Dl, src("dl", "dlConfig", dl), all("dl"), {},
                       keys("SerialNumber", "dl"), {0}, Row().key().add(T, 0).add(R, 1, 2).fields);
        const QString allCode = QStringLiteral("00");
        dlRule.leadingRows = {{QVariant(), allCode, kAllClasses, QString()},
                              {QVariant(), allCode, kSetMeal, QString()}};
        rules.append(dlRule);
    }
    // A single-column table with no key: each reply row gives one trimmed text.
    rules.append(makeRule(ConfigTable::Dw,
                          src("dw", "unitConfig", QStringLiteral("baseInfoService")), all("dw"), {},
                          keys("Unit", "dw"), {0}, Row().add(T, 0).fields));
    rules.append(makeRule(ConfigTable::Czsp, src("czsp", "czspConfig", dl), all("czsp"), {},
                          keys("ProductNo", "czsp"), {0},
                          Row().key().add(T, 0).add(R, 1, 2).fields));
    // Card types are only ever added: a local card type stays as it is.
    rules.append(makeRule(
        ConfigTable::Ka, src("ka", "queryAllVipType", QStringLiteral("vipInfoService")), {}, {},
        keys("CardType", "ka"), {0},
        Row().add(T, 0, 2).add(F, 3).add(R, 4).add(F, 5).add(T, 6).add(I, 7).add(R, 8, 9).fields));
    {
        // Column order: key, trimmed method from position 0, the constant "false", flags from
        // positions 1 and 3, then position 2 as it comes.
        TableRule fkfs = makeRule(ConfigTable::Fkfs, src("fkfs", "fkfsConfig", sy), all("fkfs"), {},
                                  keys("PaymentMethod", "fkfs"), {0},
                                  Row()
                                      .key()
                                      .add(T, 0)
                                      .constant(QStringLiteral("false"))
                                      .add(Conv::Flag, 1)
                                      .add(Conv::Flag, 3)
                                      .add(R, 2)
                                      .fields);
        // readRows overwrites values[3], the flag read from reply position 1, with "true" for cash
        // and "False" for credit, whatever the cloud sent.
        fkfs.creditFlags = true;
        rules.append(fkfs);
    }
    {
        // Both tables are cleared whole. The second removal runs without bound values, because
        // only the first removal receives removalValues.
        TableRule sys
            = makeRule(ConfigTable::SystemInfo, src("xtcs", "systemInfo", app),
                       {QStringLiteral("delete from xtcs"), QStringLiteral("delete from sjtw")}, {},
                       keys("UserName", "xtcs"), {0},
                       Row()
                           .add(T, 0)
                           .add(TN, 1, 2)
                           .add(I, 3, 8)
                           .add(F, 9)
                           .add(I, 10, 36)
                           .add(T, 37, 38)
                           .add(I, 39)
                           .fields);
        // Each reply row also gives one sjtw row from positions 40 to 44, so every row needs at
        // least 45 values.
        sys.secondTable = QStringLiteral("sjtw");
        sys.secondFields = Row().key().add(T, 40, 44).fields;
        rules.append(sys);
    }
    // The device columns that only this till knows (drawer port, menu printers, address) are
    // written empty; the settings form fills them.
    const QString empty;
    // Reply position 0 is not stored; SerialNumber is compared with position 1. The positions are
    // reordered to follow the column order, so 8 comes before 6 and 7.
    rules.append(makeRule(ConfigTable::Gzz, src("gzz", "workstationInfo", app), all("gzz"), {},
                          keys("SerialNumber", "gzz"), {1},
                          Row()
                              .key()
                              .add(T, 1, 4)
                              .constant(empty)
                              .add(T, 5)
                              .constant(empty)
                              .add(I, 8)
                              .add(I, 6, 7)
                              .add(T, 9)
                              .constant(empty)
                              .constant(empty)
                              .constant(empty)
                              .add(I, 10, 11)
                              .add(T, 12)
                              .fields));
    // The two trailing columns are written empty.
    rules.append(makeRule(ConfigTable::Pda, src("pda", "ordermachineInfo", app), all("pda"), {},
                          keys("OrderMachineNo", "pda"), {0},
                          Row().key().add(T, 0, 2).constant(empty).constant(empty).fields));
    // Positions are taken in the order 4, 1, 0, 2, followed by the constant 2.
    rules.append(
        makeRule(ConfigTable::Czy, src("czy", "queryAllUser", QStringLiteral("appService")),
                 all("czy"), {}, keys("LoginName", "czy"), {0},
                 Row().key().add(T, 4).add(T, 1).add(T, 0).add(T, 2).constant(qint64(2)).fields));

    // Checked only in debug builds; in a release build a misplaced rule would give the wrong table
    // its rule.
    for (int i = 0; i < rules.size(); ++i)
        Q_ASSERT(static_cast<int>(rules.at(i).id) == i); // ruleOf() looks rules up by place
    // For example, zzgl's highest position is 20, so its minLength is 21; readRows rejects shorter
    // rows before convert or compareKeyOf call row.at.
    for (TableRule &rule : rules) {
        int last = -1;
        for (const Field &f : rule.fields + rule.secondFields)
            last = qMax(last, f.pos);
        for (int p : rule.compare)
            last = qMax(last, p);
        rule.minLength = last + 1;
    }
    return rules;
}

// Built on the first call; initialising a function-local static is thread-safe in C++11. The enum
// value must lie within the vector.
const TableRule &ruleOf(ConfigTable table)
{
    static const QVector<TableRule> rules = buildRules();
    return rules.at(static_cast<int>(table));
}

// True only for a JSON null, or for a text that trims to empty or to "null"; a number, even 0, is
// never blank.
bool isBlank(const CloudValue &v)
{
    if (v.type == CloudValue::Type::Null)
        return true;
    if (v.type != CloudValue::Type::Text)
        return false;
    const QStringView t = QStringView(v.text).trimmed();
    return t.isEmpty() || t == QLatin1String("null");
}

// A number for the numeric conversions: a JSON number or a text that holds one; a money
// column reads the text exactly.
std::optional<QVariant> numberOf(const CloudValue &v, ColumnType column)
{
    // Both Money readers return no value for text they cannot read and for amounts outside the
    // accepted range; the caller reports either case as an error.
    if (column == ColumnType::Money) {
        // Within the range the till takes from outside: a price past it would wrap a bill.
        std::optional<Money> m;
        if (v.type == CloudValue::Type::Number)
            m = Money::fromOutsideNumber(v.number);
        else if (v.type == CloudValue::Type::Text)
            m = Money::fromOutside(v.text);
        if (m)
            return m->toVariant();
        return std::nullopt;
    }
    // Non-money columns take a JSON number as it is, or a trimmed text that parses to a finite
    // double; any other value type gives no number.
    if (v.type == CloudValue::Type::Number)
        return v.number;
    if (v.type == CloudValue::Type::Text) {
        bool ok = false;
        const double d = QStringView(v.text).trimmed().toDouble(&ok);
        if (ok && std::isfinite(d))
            return d;
    }
    return std::nullopt;
}

// One value of a row for its column; false with the reason when it does not fit.
bool convert(const Field &f, ColumnType column, const QVector<CloudValue> &row, QVariant &out,
             QString &reason)
{
    // Read by fields with pos -1, which are always NullKey or Constant and return before the value
    // is used.
    static const CloudValue none;
    const CloudValue &v = f.pos >= 0 ? row.at(f.pos) : none;
    // The text kinds always succeed. Num stores zero on a blank value (Money zero in a money
    // column), while Integer and Floating store NULL; a non-blank value of these three falls
    // through to numberOf.
    switch (f.conv) {
    case Conv::NullKey:
        out = QVariant();
        return true;
    case Conv::Constant:
        out = f.constant;
        return true;
    case Conv::Trimmed:
        out = cloudJsonText(v).trimmed();
        return true;
    case Conv::Raw:
        out = cloudJsonText(v);
        return true;
    case Conv::TrimmedNull: {
        const QString t = cloudJsonText(v).trimmed();
        out = t == QLatin1String("null") ? QString() : t;
        return true;
    }
    case Conv::Flag:
        out = YesNoToBoolText(cloudJsonText(v));
        return true;
    case Conv::Num:
        if (isBlank(v)) {
            out = column == ColumnType::Money ? Money().toVariant() : QVariant(0.0);
            return true;
        }
        break;
    case Conv::Integer:
    case Conv::Floating:
        if (isBlank(v)) {
            out = QVariant();
            return true;
        }
        break;
    }
    const std::optional<QVariant> number = numberOf(v, column);
    if (!number) {
        // "十八元" for a price would otherwise be stored as 0 and sold for nothing.
        reason = QString::fromUtf8(column == ColumnType::Money && Money::fromText(cloudJsonText(v))
                                       ? "\"%1\"超出金额范围"
                                       : "\"%1\"不是数字")
                     .arg(cloudJsonText(v));
        return false;
    }
    // Floating and Num store the number as numberOf gave it, which in a money column is Money's
    // variant.
    if (f.conv != Conv::Integer) {
        out = *number;
        return true;
    }
    const double d = number->toDouble();
    // 9.0e15 stays below 2^53, so every accepted value is a whole double that converts to qint64
    // exactly. "12.0" is stored as 12, while "12.5" fails.
    if (d != std::floor(d) || std::fabs(d) > 9.0e15) {
        reason = QStringLiteral("\"%1\"不是整数").arg(cloudJsonText(v));
        return false;
    }
    out = static_cast<qint64>(d);
    return true;
}

// Whole numbers for integer columns, whatever the conversion gave.
void fitToColumns(const TableDef *def, QVariantList &values)
{
    if (!def)
        return;
    for (int i = 0; i < values.size() && i < def->columns.size(); ++i) {
        QVariant &v = values[i];
        if (def->columns.at(i).type == ColumnType::Integer && v.typeId() == QMetaType::Double)
            v = qRound64(v.toDouble());
    }
}

// Field i is typed by column i of the definition, so the fields must line up with the table's
// columns including the key; with no definition, or past its last column, a value is treated as
// Text. The first failing field ends the row.
bool buildValues(const QVector<Field> &fields, const TableDef *def, const QVector<CloudValue> &row,
                 QVariantList &values, QString &reason)
{
    values.clear();
    values.reserve(fields.size());
    for (int i = 0; i < fields.size(); ++i) {
        const ColumnType column
            = def && i < def->columns.size() ? def->columns.at(i).type : ColumnType::Text;
        // Converted in its place in the row: a value moved in costs more than its conversion.
        if (!convert(fields.at(i), column, row, values.emplaceBack(), reason)) {
            // Adds the 1-based reply position. Fields with pos -1 never fail, so the count never
            // shows 0.
            reason = QStringLiteral("第%1个值%2").arg(fields.at(i).pos + 1).arg(reason);
            return false;
        }
    }
    fitToColumns(def, values);
    return true;
}

// The rows of a reply, checked and converted before the table is touched.
struct ReplyRows
{
    // main, second and compareKeys are parallel by row index; second stays empty when the rule has
    // no second table.
    QVector<QVariantList> main;
    QVector<QVariantList> second;
    QVector<QString> compareKeys;
};

// Joins the trimmed texts at the compare positions with kKeySeparator, in the same format
// readKeptKeys builds. A tcnr row with "A" at position 6 and "B" at position 0 gives A, separator,
// B. With no compare positions the key is empty.
QString compareKeyOf(const TableRule &rule, const QVector<CloudValue> &row)
{
    QString key;
    for (int i = 0; i < rule.compare.size(); ++i) {
        if (i > 0)
            key += kKeySeparator;
        key += cloudJsonText(row.at(rule.compare.at(i))).trimmed();
    }
    return key;
}

// All or nothing: the first bad row stops the read with its 1-based number, so a partly bad reply
// never reaches the database.
bool readRows(const TableRule &rule, const QVector<CloudRowsReply::Row> &data, ReplyRows &rows,
              QString &reason)
{
    const TableDef *mainDef = TillTable(rule.source.table);
    const TableDef *secondDef = rule.secondTable.isEmpty() ? nullptr : TillTable(rule.secondTable);
    rows.main.reserve(data.size());
    for (int i = 0; i < data.size(); ++i) {
        if (!data.at(i).isArray) {
            reason = QStringLiteral("第%1行不是数组").arg(i + 1);
            return false;
        }
        const QVector<CloudValue> &row = data.at(i).values;
        if (row.size() < rule.minLength) {
            reason = QStringLiteral("第%1行只有%2个值，需要%3个")
                         .arg(i + 1)
                         .arg(row.size())
                         .arg(rule.minLength);
            return false;
        }
        QVariantList values;
        QString why;
        if (!buildValues(rule.fields, mainDef, row, values, why)) {
            reason = QStringLiteral("第%1行%2").arg(i + 1).arg(why);
            return false;
        }
        if (rule.creditFlags) {
            // Cash is always offered at the front desk, credit never ("False" as it always was).
            const QString method = values.at(1).toString();
            if (method == kCash)
                values[3] = QStringLiteral("true");
            else if (method == kOnCredit)
                values[3] = QStringLiteral("False");
        }
        rows.main.append(std::move(values));
        rows.compareKeys.append(compareKeyOf(rule, row));
        if (secondDef) {
            // values was moved from just above; buildValues clears it before filling it again.
            if (!buildValues(rule.secondFields, secondDef, row, values, why)) {
                reason = QStringLiteral("第%1行%2").arg(i + 1).arg(why);
                return false;
            }
            rows.second.append(std::move(values));
        }
    }
    return true;
}

// The rows a reply gives one table, written together: a leading null key is left out so the
// engine numbers the rows.
class TableRows
{
public:
    // Throws StorageError, which StoreConfigReply catches through refill, when the table has fewer
    // columns than the layout has fields.
    TableRows(Database &db, const QString &table, const QVector<Field> &fields)
        : m_db(db)
        , m_table(table)
        , m_skipKey(!fields.isEmpty() && fields.first().conv == Conv::NullKey)
    {
        const QStringList columns = db.tableColumns(table);
        if (columns.size() < fields.size())
            throw StorageError(QStringLiteral("表%1只有%2列，需要%3列")
                                   .arg(table)
                                   .arg(columns.size())
                                   .arg(fields.size()));
        // Takes the first columns in table order. With 4 fields led by a null key and a 6-column
        // table, columns 1 to 3 are written.
        m_columns = columns.mid(m_skipKey ? 1 : 0, fields.size() - (m_skipKey ? 1 : 0));
    }

    // Takes the row by value so that it can drop the null key and replace null texts before
    // storing it.
    void add(QVariantList values)
    {
        if (m_skipKey)
            values.removeFirst();
        // Qt binds a null QString as SQL NULL; an empty value is stored as '' so that
        // "Column<>''" and "Column=''" see it. Looked for first: changing a value copies the
        // row when it is shared.
        const auto nullText = [](const QVariant &v) {
            return v.typeId() == QMetaType::QString
                && static_cast<const QString *>(v.constData())->isNull();
        };
        if (std::any_of(values.cbegin(), values.cend(), nullText)) {
            for (QVariant &v : values) {
                if (nullText(v))
                    v = QStringLiteral("");
            }
        }
        m_rows.append(std::move(values));
    }

    // All collected rows are written in one insertRows call; nothing reaches the table before
    // this.
    void write() { m_db.insertRows(m_table, m_columns, m_rows); }

private:
    Database &m_db;
    QString m_table;
    bool m_skipKey;
    QStringList m_columns;
    QVector<QVariantList> m_rows;
};

// Each result row becomes its trimmed column texts joined by kKeySeparator, matching compareKeyOf.
// An empty query gives an empty set, so nothing is skipped.
QSet<QString> readKeptKeys(Database &db, const QString &sql)
{
    QSet<QString> keys;
    if (sql.isEmpty())
        return keys;
    DbRows rows = db.rows(sql);
    const int columns = rows.record().count();
    while (rows.next()) {
        QString key;
        for (int c = 0; c < columns; ++c) {
            if (c > 0)
                key += kKeySeparator;
            key += rows.value(c).toString().trimmed();
        }
        keys.insert(key);
    }
    return keys;
}

// The order matters: the deletions run first, the kept keys are then read from whatever survived,
// the leading rows come next, and the reply rows follow. The commit is reached only when every
// step succeeds.
void refill(Database &db, const TableRule &rule, ReplyRows &rows)
{
    DbTransaction tx(db);
    for (int i = 0; i < rule.removals.size(); ++i) {
        // When the open-key probe finds no row, nothing needs keeping, so the first removal
        // becomes a whole-table delete instead of the NOT IN delete.
        if (i == 0 && !rule.keptKeys.isEmpty()
            && !db.rows(rule.keptKeys + QStringLiteral(" limit 1"), rule.removalValues).next())
            db.exec(QStringLiteral("delete from ") + rule.source.table);
        else
            db.exec(rule.removals.at(i), i == 0 ? rule.removalValues : QVariantList());
    }
    const QSet<QString> kept = readKeptKeys(db, rule.keySql);
    TableRows main(db, rule.source.table, rule.fields);
    for (const QVariantList &values : rule.leadingRows)
        main.add(values);
    std::optional<TableRows> second;
    if (!rule.secondTable.isEmpty())
        second.emplace(db, rule.secondTable, rule.secondFields);
    // A kept row is skipped in both tables, so a main row and its second-table row are always
    // stored or skipped together.
    for (int i = 0; i < rows.main.size(); ++i) {
        if (kept.contains(rows.compareKeys.at(i)))
            continue;
        main.add(std::move(rows.main[i]));
        if (second)
            second->add(std::move(rows.second[i]));
    }
    main.write();
    if (second)
        second->write();
    tx.commit();
}

// The column each position of a reply row goes to, for masking the rows, which carry no names.
QStringList replyColumns(const TableRule &rule)
{
    QStringList columns;
    const auto name = [&columns](const QVector<Field> &fields, const TableDef *def) {
        if (!def)
            return;
        for (int i = 0; i < fields.size() && i < def->columns.size(); ++i) {
            const int pos = fields.at(i).pos;
            if (pos < 0)
                continue;
            while (columns.size() <= pos)
                columns << QString();
            if (columns.at(pos).isEmpty() || isSecretColumnName(def->columns.at(i).name))
                columns[pos] = def->columns.at(i).name;
        }
    };
    name(rule.fields, TillTable(rule.source.table));
    if (!rule.secondTable.isEmpty())
        name(rule.secondFields, TillTable(rule.secondTable));
    return columns;
}

void logReply(const TableRule &rule, const QString &reply)
{
    WriteDebugLog(MaskSecrets(reply, replyColumns(rule)));
}

// Sets GstrLastServerError to the operation and reason, logs the reason and the masked reply, and
// always returns false so that callers can return it directly.
bool fail(const TableRule &rule, const QString &reason, const QString &reply)
{
    GstrLastServerError = rule.source.operation + QStringLiteral(": ") + reason;
    WriteDebugLog(rule.source.operation + kFailureMark + reason);
    logReply(rule, reply);
    return false;
}

} // namespace

// Lists every enum value from 0 through Czy, so Czy must remain the last table and the values must
// run without gaps.
const QVector<ConfigTable> &AllConfigTables()
{
    static const QVector<ConfigTable> tables = [] {
        QVector<ConfigTable> all;
        for (int i = 0; i <= static_cast<int>(ConfigTable::Czy); ++i)
            all.append(static_cast<ConfigTable>(i));
        return all;
    }();
    return tables;
}

ConfigSource configSource(ConfigTable table)
{
    return ruleOf(table).source;
}

// Trims first. For example, " 1 " gives "true" and "00" gives "false"; any other text, such as
// "Y", comes back trimmed but otherwise unchanged.
QString YesNoToBoolText(const QString &text)
{
    const QString t = text.trimmed();
    if (t == QStringLiteral("是") || t == QLatin1String("1") || t == QLatin1String("01"))
        return QStringLiteral("true");
    if (t == QStringLiteral("否") || t == QLatin1String("0") || t == QLatin1String("00")
        || t == QLatin1String("null"))
        return QStringLiteral("false");
    return t;
}

// Checks the reply in order: empty, unreadable, missing result, refused, missing data array, bad
// rows. Only after all of these pass is the database written.
bool StoreConfigReply(Database db, ConfigTable table, const QString &reply)
{
    const TableRule &rule = ruleOf(table);
    if (reply.trimmed().isEmpty())
        return fail(rule, QStringLiteral("云端回复为空"), reply);

    const CloudRowsReply read = readCloudRowsReply(reply);
    if (!read.readable)
        return fail(rule, QStringLiteral("云端回复不是有效的JSON"), reply);
    if (!read.hasResult)
        return fail(rule, QStringLiteral("云端回复缺少result"), reply);
    // A refusal is logged and reported with the cloud's own message, or with the operation and
    // result code when that message is empty, without fail's failure line.
    if (!read.succeeded()) {
        logReply(rule, reply);
        GstrLastServerError = read.message;
        if (GstrLastServerError.isEmpty())
            GstrLastServerError
                = QStringLiteral("%1: 云端拒绝(result=%2)").arg(rule.source.operation, read.result);
        return false;
    }
    if (!read.dataIsArray)
        return fail(rule, QStringLiteral("云端回复缺少data数组"), reply);

    ReplyRows rows;
    QString reason;
    if (!readRows(rule, read.rows, rows, reason))
        return fail(rule, reason, reply);

    try {
        refill(db, rule, rows);
    } catch (const StorageError &e) {
        return fail(rule, QStringLiteral("写入%1失败：%2").arg(rule.source.table, e.message()),
                    reply);
    }
    // Cleared only on success, so after a false return the field holds the reason.
    GstrLastServerError.clear();
    return true;
}

// Opens the main database. A failure to open is reported through fail like any other reason.
bool StoreConfigReply(ConfigTable table, const QString &reply)
{
    std::optional<Database> db;
    try {
        db.emplace(Database::main());
    } catch (const StorageError &e) {
        return fail(ruleOf(table), e.message(), reply);
    }
    return StoreConfigReply(*db, table, reply);
}

bool DownloadConfigTable(TTransferInfoService &client, ConfigTable table)
{
    const ConfigSource source = configSource(table);
    QString reply;
    const bool called = CallServerMethod(
        client, TTransferInfoService::serviceLocation(source.service), source.operation, reply);
    // The raw reply is kept as the error, so a failed call with a non-empty reply other than "{}"
    // leaves that text for the caller to show.
    GstrLastServerError = reply;
    if (!called || reply.isEmpty()) {
        // "{}" and an empty text are answers, but say nothing a cashier could act on.
        if (reply.isEmpty() || reply == QLatin1String("{}"))
            GstrLastServerError = source.operation + QStringLiteral(": 云端回复为空");
        return false;
    }
    // A successful call still fails here if the reply is "{}" or holds no usable rows.
    return StoreConfigReply(table, reply);
}

// Each Download wrapper below passes its own fixed table to DownloadConfigTable and returns the
// result unchanged.
bool DownloadZzfl(TTransferInfoService &client)
{
    return DownloadConfigTable(client, ConfigTable::Zzfl);
}

bool DownloadZzdyj(TTransferInfoService &client)
{
    return DownloadConfigTable(client, ConfigTable::Zzdyj);
}

bool DownloadDyj(TTransferInfoService &client)
{
    return DownloadConfigTable(client, ConfigTable::Dyj);
}

bool DownloadYwy(TTransferInfoService &client)
{
    return DownloadConfigTable(client, ConfigTable::Ywy);
}

bool DownloadZzgl(TTransferInfoService &client)
{
    return DownloadConfigTable(client, ConfigTable::Zzgl);
}

bool DownloadTcly(TTransferInfoService &client)
{
    return DownloadConfigTable(client, ConfigTable::Tcly);
}

bool DownloadTc(TTransferInfoService &client)
{
    return DownloadConfigTable(client, ConfigTable::Tc);
}

bool DownloadTcnr(TTransferInfoService &client)
{
    return DownloadConfigTable(client, ConfigTable::Tcnr);
}

bool DownloadSky(TTransferInfoService &client)
{
    return DownloadConfigTable(client, ConfigTable::Sky);
}

bool DownloadKw(TTransferInfoService &client)
{
    return DownloadConfigTable(client, ConfigTable::Kw);
}

bool DownloadJsxm(TTransferInfoService &client)
{
    return DownloadConfigTable(client, ConfigTable::Jsxm);
}

bool DownloadFwy(TTransferInfoService &client)
{
    return DownloadConfigTable(client, ConfigTable::Fwy);
}

bool DownloadSp(TTransferInfoService &client)
{
    return DownloadConfigTable(client, ConfigTable::Sp);
}

bool DownloadDl(TTransferInfoService &client)
{
    return DownloadConfigTable(client, ConfigTable::Dl);
}

bool DownloadDw(TTransferInfoService &client)
{
    return DownloadConfigTable(client, ConfigTable::Dw);
}

bool DownloadCzsp(TTransferInfoService &client)
{
    return DownloadConfigTable(client, ConfigTable::Czsp);
}

bool DownloadKa(TTransferInfoService &client)
{
    return DownloadConfigTable(client, ConfigTable::Ka);
}

bool DownloadFkfs(TTransferInfoService &client)
{
    return DownloadConfigTable(client, ConfigTable::Fkfs);
}

bool DownloadSystemInfo(TTransferInfoService &client)
{
    return DownloadConfigTable(client, ConfigTable::SystemInfo);
}

bool DownloadGzz(TTransferInfoService &client)
{
    return DownloadConfigTable(client, ConfigTable::Gzz);
}

bool DownloadPda(TTransferInfoService &client)
{
    return DownloadConfigTable(client, ConfigTable::Pda);
}

// Czy is the last table, and AllConfigTables stops at it.
bool DownloadCzy(TTransferInfoService &client)
{
    return DownloadConfigTable(client, ConfigTable::Czy);
}
