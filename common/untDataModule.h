#pragma once

#include <platform/db/database.h>

#include <QObject>

#include <optional>

/** The business database of the configured edition ("s" SQLite file, "n" PostgreSQL named
 *  by datacon.udl), under the program folder. Invalid for any other edition. */
DbConfig MainDbConfig();

/**
 * The data module: the business database every form works on and the three SQLite files of
 * the ordering tablets under cashml/. Created once at start-up after sn.ini has been read.
 */
class Tdbm : public QObject
{
    Q_OBJECT
public:
    explicit Tdbm(QObject *parent = nullptr);

    /** Opens everything; throws StorageError naming what is missing. Never creates a file. */
    void DataModuleCreate();

    std::optional<Database> conGeneral;
    std::optional<Database> cateringdb;
    std::optional<Database> cateringdbnew;
    std::optional<Database> ipaddb;
};

extern Tdbm *dbm;
