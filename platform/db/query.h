#pragma once

#include "database.h"

#include <platform/money/money.h>

#include <QHash>
#include <QObject>
#include <QVariant>
#include <QVector>

#include <optional>

/**
 * A form's query: SQL text with bound values, opened into rows held in memory, walked with a
 * cursor, fields read by name without regard to case. The current row can be edited and
 * posted, rows appended by position in the table's column order and deleted; both need a
 * single-table "select ... from <table> ..." and a key column ("zj", or "id").
 * Models for grids read the rows through rowCount()/valueAt().
 */
class Query : public QObject
{
    Q_OBJECT
public:
    explicit Query(QObject *parent = nullptr);
    Query(const Database &db, QObject *parent = nullptr);
    ~Query() override;

    Database database() const;

    void setSql(const QString &sql, const QVariantList &values = QVariantList());
    QString sql() const { return m_sql; }
    QVariantList boundValues() const { return m_values; }

    // Result sets
    void open();
    void close();
    /** Runs the SQL again and stays on the same key when it is still there. */
    void refresh();
    /**
     * Reads again only the rows of these keys, by a statement giving the query's columns for
     * them alone: a row read replaces the row of its key or, new, comes last (the query is in
     * key order and new keys are the highest); a row of those keys it no longer gives goes.
     * Stays on the same key. A closed query, or one without a key column, is opened or read whole.
     */
    void refreshKeys(const QString &sql, const QVariantList &values, const QVector<qint64> &keys);
    /**
     * The same statement with other values that the caller knows select no rows (a bill just
     * numbered): empty, open, its columns kept, nothing read. Opens for real when it was not
     * open with this statement.
     */
    void reopenEmpty(const QString &sql, const QVariantList &values);
    bool isActive() const { return m_active; }

    // Cursor
    int recordCount() const { return m_rows.size(); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    int recNo() const { return m_pos; } // 0-based; -1 when empty
    void first();
    void last();
    void next();
    void moveTo(int row);
    /** Moves to the first row whose field equals the value (text comparison). */
    bool locate(const QString &field, const QVariant &value);

    // Fields of the current row
    QStringList fieldNames() const { return m_fields; }
    int fieldIndex(const QString &name) const; // -1 when the result lacks it
    bool hasField(const QString &name) const { return fieldIndex(name) >= 0; }
    QVariant value(const QString &field) const;
    QString asString(const QString &field) const;
    int asInteger(const QString &field) const;
    double asFloat(const QString &field) const;
    /** A money column, to the ten-thousandth; NULL reads as 0. */
    Money asMoney(const QString &field) const;
    bool isNull(const QString &field) const;

    // Any row, for grid models
    QVariant valueAt(int row, int column) const;

    // Changes
    void edit();
    void setValue(const QString &field, const QVariant &value);
    void post();
    void cancel();
    bool isEditing() const { return m_editing; }
    /** Inserts a row by position (the key first, null to number it) and moves onto it. */
    qint64 append(const QVariantList &values);
    void deleteRecord();

signals:
    void changed();

private:
    void requireRow() const;
    void requireTable();
    void loadRows();
    void readRows(const QString &sql, const QVariantList &values, QStringList *fields,
                  QVector<QVector<QVariant>> *rows) const;
    void setPos(int pos);
    QVariant keyOfCurrent() const;

    std::optional<Database> m_db; // Database::main() when unset
    QString m_sql;
    QVariantList m_values;
    bool m_active = false;
    QStringList m_fields;
    QHash<QString, int> m_fieldIndex; // name as the result gives it, and in lower case -> column
    QVector<QVector<QVariant>> m_rows;
    int m_pos = -1;
    bool m_eof = true;
    bool m_bof = true;
    bool m_editing = false;
    QHash<int, QVariant> m_edits;
    QString m_table;
    QString m_keyField;
};
