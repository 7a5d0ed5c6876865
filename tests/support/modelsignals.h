/*
 * Records what a model signals while the recorder lives: it counts resets and collects the row
 * ranges of inserts and data changes. The lambdas capture this, so copying is deleted, and the
 * destructor disconnects them so the model never calls into a destroyed recorder.
 */
#pragma once

#include <QAbstractItemModel>
#include <QPair>
#include <QVector>

/** What a model told its views while this lives: resets, rows inserted, rows repainted. */
class ModelSignals
{
public:
    explicit ModelSignals(QAbstractItemModel *model)
    {
        m_connections << QObject::connect(model, &QAbstractItemModel::modelReset,
                                          [this] { ++resets; })
                      << QObject::connect(model, &QAbstractItemModel::rowsInserted,
                                          [this](const QModelIndex &, int first, int last) {
                                              inserted << qMakePair(first, last);
                                          })
                      << QObject::connect(model, &QAbstractItemModel::dataChanged,
                                          [this](const QModelIndex &from, const QModelIndex &to) {
                                              // Only the rows of the two corner indexes are kept;
                                              // columns and roles are dropped.
                                              changed << qMakePair(from.row(), to.row());
                                          });
    }
    ~ModelSignals()
    {
        // Disconnects each connection by its handle, since the lambdas have no receiver object
        // whose deletion would drop them.
        for (const QMetaObject::Connection &c : m_connections)
            QObject::disconnect(c);
    }
    ModelSignals(const ModelSignals &) = delete;
    ModelSignals &operator=(const ModelSignals &) = delete;

    int resets = 0;
    QVector<QPair<int, int>> inserted; // first and last row
    QVector<QPair<int, int>> changed; // first and last row

private:
    QVector<QMetaObject::Connection> m_connections;
};
