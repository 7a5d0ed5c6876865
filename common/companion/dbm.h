#pragma once

#include <QObject>
#include <QString>

/**
 * The monitor's data module: points the shared database layer at the business database of
 * the edition (SQLite file in data/, or the server of datacon.udl); in the network edition the
 * first line of htcode.ini names this till instead of sn.ini. Connections open per thread on
 * first use, so a database that is not there yet only fails the polls, which retry.
 */
class Tdbmfom : public QObject
{
    Q_OBJECT
public:
    explicit Tdbmfom(QObject *parent = nullptr);

    /** Returns false with a message when the configuration cannot be used. */
    bool DataModuleCreate(QString *error = nullptr);
};
