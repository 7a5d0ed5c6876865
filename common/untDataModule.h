#pragma once

#include <platform/db/database.h>

#include <QObject>

#include <optional>

/**
 * The business database of a program folder for an edition: "s" its SQLite file
 * data/kzqddbe.mdb, "n" the PostgreSQL server its datacon.udl names. Not valid for any other
 * edition, nor, with the reason in *error, for a datacon.udl that cannot be read.
 */
DbConfig EditionDbConfig(const QString &folder, const QString &edition, QString *error = nullptr);

/** EditionDbConfig of the configured edition and program folder. */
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
