/*
 * Presents an open Query as a read-only grid. The model keeps no rows of its own: every count,
 * value and header is asked of the query when a view calls, so after the query is reopened,
 * reset() must run before views ask again.
 */
#include "querytablemodel.h"

#include <platform/db/query.h>

QueryTableModel::QueryTableModel(Query *query, QObject *parent)
    : QAbstractTableModel(parent)
    , m_query(query)
{ }

void QueryTableModel::reset()
{
    // An empty reset pair is enough because nothing is cached here; views drop their sizes and ask
    // the query again.
    beginResetModel();
    endResetModel();
}

int QueryTableModel::rowCount(const QModelIndex &parent) const
{
    // A query that is not open shows as an empty grid, with no rows and no columns.
    return parent.isValid() || !m_query->isActive() ? 0 : m_query->recordCount();
}

int QueryTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_query->isActive() ? 0 : int(m_query->fieldNames().size());
}

QVariant QueryTableModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return QVariant();
    return m_query->valueAt(index.row(), index.column());
}

QVariant QueryTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return QVariant();
    const QStringList names = m_query->fieldNames();
    return section < names.size() ? QVariant(names.at(section)) : QVariant();
}
