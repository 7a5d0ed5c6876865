/*
 * Query keeps a statement's whole result in memory. open, refresh and refreshKeys read rows
 * through readRows, map column names with fieldIndexOf, and finish with setPos, which keeps the
 * cursor and the bof/eof flags in line with the rows. Reads go through value(), which returns a
 * pending edit first. edit/setValue/post gather per-column changes and write one UPDATE guarded by
 * the values read, while append and deleteRecord write at once and patch the cached rows. Every
 * change first needs requireTable, which takes the table from the SQL and the key field chosen in
 * loadRows.
 */
#include "query.h"

#include "storageerror.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// One cache entry: the column list is kept so a hit can be checked against the columns actually
// returned.
struct FieldIndex
{
    QStringList fields;
    QHash<QString, int> index;
};

// When full, the cache is cleared whole rather than losing one entry.
constexpr int kFieldIndexCacheSize = 256;
// Field indexes of the statements this thread ran lately, by SQL text: building one lower-cases
// every name, which costs more than many a statement.
thread_local QHash<QString, FieldIndex> t_fieldIndexes;

// Lower-case names find their column, the last of a name that repeats; names as spelt too,
// where they find the same column.
QHash<QString, int> fieldIndexOf(const QString &sql, const QStringList &fields)
{
    // The same text can return other columns, as SELECT * does once its table changes, so a hit
    // must also match the column list.
    const auto cached = t_fieldIndexes.constFind(sql);
    if (cached != t_fieldIndexes.constEnd() && cached->fields == fields)
        return cached->index;
    QHash<QString, int> index;
    QStringList lower;
    lower.reserve(fields.size());
    // A later repeat of a lower-case name overwrites the earlier one, so the last wins. For
    // ["ID","id"], "id" maps to 1.
    for (int i = 0; i < fields.size(); ++i) {
        lower << fields.at(i).toLower();
        index.insert(lower.last(), i);
    }
    // The spelt name is added only where its lower-case entry points at this column. For
    // ["ID","id"], "ID" is skipped, and fieldIndex then reaches column 1 through the lower-case
    // fallback.
    for (int i = 0; i < fields.size(); ++i) {
        if (index.value(lower.at(i)) == i)
            index.insert(fields.at(i), i);
    }
    if (t_fieldIndexes.size() >= kFieldIndexCacheSize)
        t_fieldIndexes.clear();
    t_fieldIndexes.insert(sql, {fields, index});
    return index;
}

// NULL as the drivers bind and read it: a null text counts, an empty one does not.
bool isNullValue(const QVariant &v)
{
    // post uses this to choose "IS NULL", since "=?" bound to NULL matches no row.
    if (v.isNull())
        return true;
    if (v.metaType() == QMetaType::fromType<QString>())
        return v.toString().isNull();
    return v.metaType() == QMetaType::fromType<QByteArray>() && v.toByteArray().isNull();
}

} // namespace

Query::Query(QObject *parent)
    : QObject(parent)
{ }

Query::Query(const Database &db, QObject *parent)
    : QObject(parent)
    , m_db(db)
{ }

Query::~Query() = default;

Database Query::database() const
{
    // Without a database given, each call returns Database::main() anew.
    return m_db ? *m_db : Database::main();
}

// The table and key are cleared so requireTable and loadRows find them again for the new
// statement.
void Query::setSql(const QString &sql, const QVariantList &values)
{
    close();
    m_sql = sql;
    m_values = values;
    m_table.clear();
    m_keyField.clear();
}

// An open query is left as it is; refresh is the way to read again.
void Query::open()
{
    if (m_active)
        return;
    loadRows();
    m_active = true;
    setPos(m_rows.isEmpty() ? -1 : 0);
    emit changed();
}

void Query::close()
{
    // Closing a query that holds nothing emits no changed().
    if (!m_active && m_rows.isEmpty())
        return;
    m_active = false;
    m_editing = false;
    m_edits.clear();
    m_rows.clear();
    m_fields.clear();
    m_fieldIndex.clear();
    setPos(-1);
    emit changed();
}

void Query::reopenEmpty(const QString &sql, const QVariantList &values)
{
    // The fast path keeps m_fields, m_fieldIndex, m_table and m_keyField from the last real open.
    if (!m_active || m_fields.isEmpty() || sql != m_sql) {
        setSql(sql, values);
        open();
        return;
    }
    m_values = values;
    m_editing = false;
    m_edits.clear();
    m_rows.clear();
    setPos(-1);
    emit changed();
}

void Query::refresh()
{
    if (!m_active) {
        open();
        return;
    }
    // The key is taken before the rows are replaced. The position falls back to the old index
    // clamped (old 7 with 5 rows gives 4), and finding the key overrides that.
    const QVariant key = keyOfCurrent();
    const int oldPos = m_pos;
    loadRows();
    m_editing = false;
    m_edits.clear();
    int pos = m_rows.isEmpty() ? -1 : qBound(0, oldPos, m_rows.size() - 1);
    const int k = m_keyField.isEmpty() ? -1 : fieldIndex(m_keyField);
    if (key.isValid() && k >= 0) {
        for (int i = 0; i < m_rows.size(); ++i) {
            if (m_rows.at(i).at(k) == key) {
                pos = i;
                break;
            }
        }
    }
    setPos(pos);
    emit changed();
}

void Query::loadRows()
{
    QStringList fields;
    QVector<QVector<QVariant>> rows;
    readRows(m_sql, m_values, &fields, &rows);
    m_fieldIndex = fieldIndexOf(m_sql, fields);
    m_fields = fields;
    m_rows = rows;
    // The key field is chosen once per statement, "zj" before "id", and survives refreshes until
    // setSql clears it.
    if (m_keyField.isEmpty()) {
        if (m_fieldIndex.contains(QStringLiteral("zj")))
            m_keyField = QStringLiteral("zj");
        else if (m_fieldIndex.contains(QStringLiteral("id")))
            m_keyField = QStringLiteral("id");
    }
}

void Query::readRows(const QString &sql, const QVariantList &values, QStringList *fields,
                     QVector<QVector<QVariant>> *rows) const
{
    // A blank statement fails here without reaching the database.
    if (sql.trimmed().isEmpty())
        throw StorageError(QStringLiteral("查询没有SQL语句"));
    database().readAll(sql, values, fields, rows);
}

void Query::refreshKeys(const QString &sql, const QVariantList &values, const QVector<qint64> &keys)
{
    const int k = m_keyField.isEmpty() ? -1 : fieldIndex(m_keyField);
    if (!m_active || k < 0) {
        refresh();
        return;
    }
    QStringList fields;
    QVector<QVector<QVariant>> read;
    readRows(sql, values, &fields, &read);
    // Rows of another column layout cannot be merged into the cached ones, so the whole query is
    // read again.
    if (fields != m_fields) {
        refresh();
        return;
    }
    const QVariant current = keyOfCurrent();
    m_editing = false;
    m_edits.clear();
    // Scans from the last row; with rows in key order, the highest keys sit there.
    const auto rowOf = [&](qint64 key) {
        for (int r = m_rows.size() - 1; r >= 0; --r)
            if (m_rows.at(r).at(k).toLongLong() == key)
                return r;
        return -1;
    };
    // Every requested key starts as gone and is struck off when read. For keys {5,6,7} with rows 5
    // and 7 read, row 6 is removed.
    QVector<qint64> gone = keys;
    for (const QVector<QVariant> &row : std::as_const(read)) {
        const qint64 key = row.at(k).toLongLong();
        gone.removeAll(key);
        const int r = rowOf(key);
        if (r >= 0)
            m_rows[r] = row;
        else
            m_rows.append(row);
    }
    for (qint64 key : std::as_const(gone)) {
        const int r = rowOf(key);
        if (r >= 0)
            m_rows.remove(r);
    }
    int pos = m_rows.isEmpty() ? -1 : qBound(0, m_pos, m_rows.size() - 1);
    if (current.isValid() && rowOf(current.toLongLong()) >= 0)
        pos = rowOf(current.toLongLong());
    setPos(pos);
    emit changed();
}

// With 3 rows, pos 0 gives bof only and pos 2 gives neither. -1 or any empty result sets both.
void Query::setPos(int pos)
{
    m_pos = pos;
    m_bof = pos <= 0;
    m_eof = pos < 0 || pos >= m_rows.size();
    if (m_rows.isEmpty()) {
        m_bof = true;
        m_eof = true;
    }
}

void Query::first()
{
    setPos(m_rows.isEmpty() ? -1 : 0);
}

void Query::last()
{
    // On an empty result this gives -1.
    setPos(m_rows.size() - 1);
}

void Query::next()
{
    if (m_rows.isEmpty())
        return;
    if (m_pos + 1 >= m_rows.size()) {
        m_eof = true; // stays on the last row, as a dataset does
        return;
    }
    setPos(m_pos + 1);
}

void Query::moveTo(int row)
{
    // Out of range throws rather than clamping.
    if (row < 0 || row >= m_rows.size())
        throw StorageError(QStringLiteral("row %1 out of range").arg(row), m_sql);
    setPos(row);
}

bool Query::locate(const QString &field, const QVariant &value)
{
    const int c = fieldIndex(field);
    if (c < 0)
        return false;
    // Whole numbers on both sides match as numbers, as their texts would; a screen finds its
    // line by key after every touch, and texts made of every row cost more than the touch.
    const auto whole = [](const QVariant &v) {
        const int type = v.metaType().id();
        return !v.isNull() && (type == QMetaType::Int || type == QMetaType::LongLong);
    };
    const bool byNumber = whole(value);
    const qint64 number = byNumber ? value.toLongLong() : 0;
    const QString text = value.toString();
    for (int i = 0; i < m_rows.size(); ++i) {
        const QVariant &cell = m_rows.at(i).at(c);
        // A whole-number value against a text cell still compares as text, so value 12 finds the
        // cell "12".
        if (byNumber && whole(cell) ? cell.toLongLong() == number : cell.toString() == text) {
            setPos(i);
            return true;
        }
    }
    return false;
}

int Query::fieldIndex(const QString &name) const
{
    // Callers mostly spell a name as the result does; lower-casing every lookup shows.
    const auto it = m_fieldIndex.constFind(name);
    if (it != m_fieldIndex.constEnd())
        return *it;
    // Only on a miss by exact spelling is the name lower-cased.
    return m_fieldIndex.value(name.toLower(), -1);
}

void Query::requireRow() const
{
    if (m_pos < 0 || m_pos >= m_rows.size())
        throw StorageError(QStringLiteral("没有当前记录"), m_sql);
}

QVariant Query::value(const QString &field) const
{
    const int c = fieldIndex(field);
    if (c < 0)
        throw StorageError(QStringLiteral("字段 %1 不存在").arg(field), m_sql);
    // A missing field throws even when there are no rows, but a present field with no rows reads
    // as an invalid QVariant.
    if (m_rows.isEmpty())
        return QVariant();
    requireRow();
    // A value set but not yet posted reads back here.
    if (m_editing && m_edits.contains(c))
        return m_edits.value(c);
    return m_rows.at(m_pos).at(c);
}

QString Query::asString(const QString &field) const
{
    const QVariant v = value(field);
    if (v.isNull())
        return QString();
    if (v.typeId() == QMetaType::Double) {
        // Numbers print as the shortest text that reads back the same: 2.5, not 2.5000000001.
        return QString::number(v.toDouble(), 'g', 15);
    }
    return v.toString();
}

int Query::asInteger(const QString &field) const
{
    const QVariant v = value(field);
    if (v.isNull())
        return 0;
    bool ok = false;
    // Read through double, so "2.9" gives 2 and text that is not a number throws.
    const double d = v.toDouble(&ok);
    if (!ok)
        throw StorageError(QStringLiteral("字段 %1 的值 \"%2\" 不是整数").arg(field, v.toString()),
                           m_sql);
    return static_cast<int>(d);
}

double Query::asFloat(const QString &field) const
{
    const QVariant v = value(field);
    if (v.isNull())
        return 0.0;
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok)
        throw StorageError(QStringLiteral("字段 %1 的值 \"%2\" 不是数字").arg(field, v.toString()),
                           m_sql);
    return d;
}

Money Query::asMoney(const QString &field) const
{
    const QVariant v = value(field);
    if (v.isNull())
        return Money();
    bool ok = false;
    // A Money value may not convert to double, so its type alone is accepted.
    v.toDouble(&ok);
    if (!ok && v.metaType() != QMetaType::fromType<Money>())
        throw StorageError(QStringLiteral("字段 %1 的值 \"%2\" 不是数字").arg(field, v.toString()),
                           m_sql);
    return Money::fromVariant(v);
}

bool Query::isNull(const QString &field) const
{
    return value(field).isNull();
}

QVariant Query::valueAt(int row, int column) const
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_fields.size())
        return QVariant();
    return m_rows.at(row).at(column);
}

void Query::requireTable()
{
    if (!m_table.isEmpty())
        return;
    // The table name must be followed by where, order or the end, so "from t alias" or "group by"
    // fails to match and throws.
    static const QRegularExpression re(
        QStringLiteral("^\\s*select\\s+.+?\\s+from\\s+([A-Za-z_][A-Za-z0-9_]*)\\s*(where|order|$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const auto m = re.match(m_sql);
    if (!m.hasMatch() || m_sql.contains(QLatin1String(" join "), Qt::CaseInsensitive))
        throw StorageError(QStringLiteral("只能修改单表查询"), m_sql);
    m_table = m.captured(1);
    // A key column is needed so UPDATE and DELETE can name exactly one row.
    if (m_keyField.isEmpty())
        throw StorageError(QStringLiteral("表 %1 没有主键列").arg(m_table), m_sql);
}

QVariant Query::keyOfCurrent() const
{
    const int k = m_keyField.isEmpty() ? -1 : fieldIndex(m_keyField);
    if (k < 0 || m_pos < 0 || m_pos >= m_rows.size())
        return QVariant();
    return m_rows.at(m_pos).at(k);
}

void Query::edit()
{
    requireRow();
    requireTable();
    // Earlier pending edits are not cleared here, and setValue calls this itself.
    m_editing = true;
}

void Query::setValue(const QString &field, const QVariant &v)
{
    if (!m_editing)
        edit();
    const int c = fieldIndex(field);
    if (c < 0)
        throw StorageError(QStringLiteral("字段 %1 不存在").arg(field), m_sql);
    // Setting a column again replaces its pending value.
    m_edits.insert(c, v);
}

void Query::post()
{
    if (!m_editing)
        return;
    if (!m_edits.isEmpty()) {
        // The row must still hold what was read in the columns being changed: otherwise
        // another till changed or removed it meanwhile, and this edit would undo its work.
        QStringList sets;
        // Placeholders run SET values, then the key, then each non-null original. That is the
        // order of values + originals below.
        QStringList unchanged {m_keyField + QStringLiteral("=?")};
        QVariantList values;
        QVariantList originals {keyOfCurrent()};
        for (auto it = m_edits.constBegin(); it != m_edits.constEnd(); ++it) {
            const QString &field = m_fields.at(it.key());
            sets << field + QStringLiteral("=?");
            values << it.value();
            const QVariant &read = m_rows.at(m_pos).at(it.key());
            if (isNullValue(read)) {
                unchanged << field + QStringLiteral(" IS NULL");
            } else {
                unchanged << field + QStringLiteral("=?");
                originals << read;
            }
        }
        const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                                .arg(m_table, sets.join(QLatin1Char(',')),
                                     unchanged.join(QStringLiteral(" AND ")));
        Database db = database();
        // Zero affected rows means the guard matched nothing. The cache and the pending edits stay
        // as they were, still in edit mode.
        if (db.exec(sql, values + originals) == 0)
            throw StorageError(QStringLiteral("数据已被其他前台修改或删除，请刷新后重新操作！"),
                               sql);
        // The cached row takes the new values only after the UPDATE succeeded.
        for (auto it = m_edits.constBegin(); it != m_edits.constEnd(); ++it)
            m_rows[m_pos][it.key()] = it.value();
    }
    m_editing = false;
    m_edits.clear();
    emit changed();
}

void Query::cancel()
{
    // No changed() is emitted, since the rows themselves did not change.
    m_editing = false;
    m_edits.clear();
}

qint64 Query::append(const QVariantList &values)
{
    // Opening first supplies m_fields, which sizes the row read back.
    if (!m_active)
        open();
    requireTable();
    Database db = database();
    const qint64 key = db.insertByPosition(m_table, values);
    // Read the row back so that defaults and the new key show as stored.
    QVector<QVariant> row(m_fields.size());
    db.select(QStringLiteral("SELECT * FROM %1 WHERE %2=?").arg(m_table, m_keyField), {key},
              [this, &row](QSqlQuery &q) {
                  if (!q.next())
                      return;
                  const QSqlRecord rec = q.record();
                  for (int i = 0; i < m_fields.size(); ++i) {
                      const int c = rec.indexOf(m_fields.at(i));
                      if (c >= 0)
                          row[i] = q.value(c);
                  }
              });
    m_rows.append(row);
    setPos(m_rows.size() - 1);
    emit changed();
    return key;
}

void Query::deleteRecord()
{
    requireRow();
    requireTable();
    Database db = database();
    // The affected count is not checked: the cached row is removed either way.
    db.exec(QStringLiteral("DELETE FROM %1 WHERE %2=?").arg(m_table, m_keyField), {keyOfCurrent()});
    m_rows.removeAt(m_pos);
    m_editing = false;
    m_edits.clear();
    // Deleting the last of 3 rows at pos 2 moves to 1; deleting the only row gives -1.
    setPos(qMin(m_pos, m_rows.size() - 1));
    emit changed();
}
