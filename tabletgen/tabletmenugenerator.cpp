#include "tabletmenugenerator.h"

#include "tabletfiles.h"

#include <common/money/money.h>
#include <platform/db/dbtransaction.h>
#include <platform/db/storageerror.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlRecord>
#include <QVector>

#include <array>
#include <memory>
#include <optional>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

const QString dishFlag = QStringLiteral("菜品");
const QString stagingSuffix = QStringLiteral(".new");

using Rows = QVector<QVariantList>;

Rows readRows(Database &db, const QString &sql, const QVariantList &values = {})
{
    Rows rows;
    db.select(sql, values, [&rows](QSqlQuery &q) {
        const int columns = q.record().count();
        while (q.next()) {
            QVariantList row;
            row.reserve(columns);
            for (int i = 0; i < columns; ++i)
                row << q.value(i);
            rows << row;
        }
    });
    return rows;
}

QString text(const QVariant &value)
{
    return value.isNull() ? QString() : value.toString();
}

// Unquoted numbers in their shortest form: "12.5", "12"; the NUMERIC column keeps them so.
QString number(const QVariant &value)
{
    return Money::fromVariant(value).toString();
}

int integer(const QVariant &value)
{
    return value.toInt();
}

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool syncFile(const QString &path, QString *error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        *error = QStringLiteral("%1: %2").arg(path, errorText(errno));
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    ::close(fd);
    return true;
}

// The menu as the business database holds it, read before any tablet file is touched.
struct Menu
{
    Rows flavours; // SerialNumber, Names
    Rows reasons; // SerialNumber, RetreatReason
    Rows waiters; // JobNo, UserName, Pwd, PrintBill, RetreatFood
    Rows dishes; // ProductNo, ProductName, Mnemonic, Ename, Unit, LargeClass, Price, CostPrice,
                 // Stock, PracticeNutrition
    Rows classes; // zj, LargeClass
    QHash<QString, int> classKeys; // LargeClass -> zj of its first row
    Rows setMeals; // PackageNo, PackageName, PackagePrice, Remarks
    Rows setMealLines; // ProductNo, ProductName, Number, PackageNo, SelectedFlag, FoodGroupNo
};

Menu readMenu(Database &db)
{
    Menu menu;
    menu.flavours = readRows(db, QStringLiteral("select SerialNumber, Names from kw order by zj"));
    menu.reasons = readRows(
        db, QStringLiteral("select SerialNumber, RetreatReason from tcly order by zj"));
    menu.waiters = readRows(
        db,
        QStringLiteral(
            "select JobNo, UserName, Pwd, PrintBill, RetreatFood from fwy order by zj"));
    for (const QVariantList &row :
         readRows(db, QStringLiteral("select LargeClass, zj from dl order by zj desc"))) {
        // Walking backwards, the first row of a class name is the one that stays.
        menu.classKeys.insert(text(row.at(0)), integer(row.at(1)));
    }
    menu.dishes = readRows(
        db,
        QStringLiteral("select sp.ProductNo, sp.ProductName, sp.Mnemonic, sp.Ename, sp.Unit,"
                       " sp.LargeClass, sp.Price, sp.CostPrice, sp.Stock, sp.PracticeNutrition"
                       " from sp, dl where sp.LargeClass = dl.LargeClass and sp.Flag = ?"
                       " order by dl.zj, sp.zj"),
        {dishFlag});
    menu.classes = readRows(
        db,
        QStringLiteral(
            "select zj, LargeClass from dl where SerialNumber <> '' order by zj"));
    menu.setMeals = readRows(
        db,
        QStringLiteral(
            "select PackageNo, PackageName, PackagePrice, Remarks from tc order by zj"));
    menu.setMealLines = readRows(
        db,
        QStringLiteral("select ProductNo, ProductName, Number, PackageNo, SelectedFlag,"
                       " FoodGroupNo from tcnr order by zj"));
    return menu;
}

// One tablet file while it is rewritten: its staging copy, its connection and its transaction.
class Staging
{
public:
    Staging(const QString &folder, const TabletFiles::File &file)
        : m_target(QDir(folder).filePath(file.name))
        , m_path(m_target + stagingSuffix)
    {
        QFile::remove(m_path); // left by a run that was killed
        QFile::remove(m_path + QStringLiteral("-wal"));
        QFile::remove(m_path + QStringLiteral("-shm"));
        if (QFileInfo(m_target).size() > 0 && !QFile::copy(m_target, m_path))
            throw StorageError(QStringLiteral("无法复制 %1").arg(m_target));
        m_config = DbConfig::sqlite(m_path, true);
        m_db.emplace(Database::forConfig(m_config));
        for (const QString &sql : TabletFiles::createStatements(file))
            m_db->exec(sql);
        m_tx = std::make_unique<DbTransaction>(*m_db);
    }

    ~Staging()
    {
        m_tx.reset();
        m_db.reset();
        Database::closeConnections(m_config);
        if (!m_swapped) {
            QFile::remove(m_path);
            QFile::remove(m_path + QStringLiteral("-wal"));
            QFile::remove(m_path + QStringLiteral("-shm"));
        }
    }

    Database &db() { return *m_db; }

    void exec(const QString &sql, const QVariantList &values = {}) { m_db->exec(sql, values); }

    /** Commits and leaves a plain file (no WAL beside it) on the disk, ready to be swapped in. */
    void finish()
    {
        m_tx->commit();
        m_tx.reset();
        // A tablet may read the file from read-only media, where WAL cannot be used.
        m_db->exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
        m_db.reset();
        Database::closeConnections(m_config);
        QString error;
        if (!syncFile(m_path, &error))
            throw StorageError(error);
    }

    bool swapIn(QString *error)
    {
        if (std::rename(QFile::encodeName(m_path).constData(),
                        QFile::encodeName(m_target).constData())
            != 0) {
            *error = QStringLiteral("%1: %2").arg(m_target, errorText(errno));
            return false;
        }
        m_swapped = true;
        return true;
    }

private:
    QString m_target;
    QString m_path;
    DbConfig m_config;
    std::optional<Database> m_db;
    std::unique_ptr<DbTransaction> m_tx;
    bool m_swapped = false;
};

} // namespace

TabletMenuGenerator::TabletMenuGenerator(Database source)
    : m_source(std::move(source))
{ }

int TabletMenuGenerator::progressMaximum()
{
    int total = 0;
    for (const char *sql : {"select count(*) from dl where SerialNumber <> ''",
                            "select count(*) from sp", "select count(*) from kw",
                            "select count(*) from tcly"})
        total += m_source.scalar(QString::fromLatin1(sql)).toInt();
    return total;
}

TabletMenuGenerator::Outcome TabletMenuGenerator::generate(const QString &cashmlFolder,
                                                           const QString &advertising,
                                                           const std::function<void(int)> &progress)
{
    Outcome outcome;
    int position = 0;
    auto advance = [&] {
        if (progress)
            progress(++position);
    };
    try {
        const Menu menu = readMenu(m_source);
        if (!QDir(cashmlFolder).exists() && !QDir().mkpath(cashmlFolder))
            throw StorageError(QStringLiteral("无法创建文件夹 %1").arg(cashmlFolder));
        Staging cash(cashmlFolder, TabletFiles::cashdb());
        Staging cashNew(cashmlFolder, TabletFiles::cashdbnew());
        Staging ipad(cashmlFolder, TabletFiles::migration());

        cash.exec(QStringLiteral("delete from kwb where zj<>0"));
        cashNew.exec(QStringLiteral("delete from foodkw where id<>0"));
        ipad.exec(QStringLiteral("delete from taste where id<>0"));
        for (const QVariantList &r : menu.flavours) {
            const QVariantList values {text(r.at(0)), text(r.at(1))};
            cash.exec(QStringLiteral("insert into kwb values(null,?,?)"), values);
            cashNew.exec(QStringLiteral("insert into foodkw values(null,?,?)"), values);
            ipad.exec(QStringLiteral("insert into taste values(null,?,?)"), values);
            advance();
        }

        cash.exec(QStringLiteral("delete from tclyb where zj<>0"));
        cashNew.exec(QStringLiteral("delete from tcly where id<>0"));
        ipad.exec(QStringLiteral("delete from reason where reasonID<>0"));
        for (const QVariantList &r : menu.reasons) {
            cash.exec(QStringLiteral("insert into tclyb values(null,?,?)"),
                      {text(r.at(0)), text(r.at(1))});
            cashNew.exec(QStringLiteral("insert into tcly values(null,?,?)"),
                         {text(r.at(1)), text(r.at(0))});
            ipad.exec(QStringLiteral("insert into reason values(?,null)"), {text(r.at(1))});
            advance();
        }

        cash.exec(QStringLiteral("delete from skyb where zj<>0"));
        cashNew.exec(QStringLiteral("delete from t_waiter where id<>0"));
        ipad.exec(QStringLiteral("delete from \"user\" where id<>0"));
        for (const QVariantList &r : menu.waiters) {
            const QVariantList values {text(r.at(0)), text(r.at(1)), text(r.at(2)),
                                       integer(r.at(3)), 1, integer(r.at(4))};
            cash.exec(QStringLiteral("insert into skyb values(null,?,?,?,?,?,?)"), values);
            cashNew.exec(QStringLiteral("insert into t_waiter values(null,?,?,?,?,?,?)"), values);
            ipad.exec(QStringLiteral("insert into \"user\" values(null,?,?,?)"),
                      values.mid(0, 3));
        }

        cash.exec(QStringLiteral("delete from spb where zj<>0"));
        cashNew.exec(QStringLiteral("delete from t_food where id<>0"));
        ipad.exec(QStringLiteral("delete from recipe where id<>0"));
        int running = 0;
        for (const QVariantList &r : menu.dishes) {
            const QString productNo = text(r.at(0)), name = text(r.at(1)),
                          mnemonic = text(r.at(2)), ename = text(r.at(3)), unit = text(r.at(4)),
                          largeClass = text(r.at(5)), practice = text(r.at(9));
            const QString price = number(r.at(6));
            cash.exec(QStringLiteral("insert into spb values(null,?,?,?,?,?,?,?,?,?,?)"),
                      {productNo, name, mnemonic, unit, largeClass, price, number(r.at(7)),
                       number(r.at(8)), practice, ename});
            cashNew.exec(QStringLiteral("insert into t_food values(?,?,?,?,?,?,?,?,?,?,?)"),
                         {++running, productNo, name, mnemonic, unit, largeClass, price,
                          practice, ename, QStringLiteral(""),
                          QStringLiteral("")});
            ipad.exec(QStringLiteral("insert into recipe values(null,?,?,?,?,?,?,?,?,?)"),
                      {productNo, name, ename, unit, menu.classKeys.value(largeClass), price,
                       practice, QStringLiteral(""), mnemonic});
            advance();
        }
        outcome.dishes = running;

        cash.exec(QStringLiteral("delete from bmb where zj<>0"));
        cashNew.exec(QStringLiteral("delete from t_dept where id<>0"));
        ipad.exec(QStringLiteral("delete from category where id<>0"));
        for (const QVariantList &r : menu.classes) {
            cash.exec(QStringLiteral("insert into bmb values(null,?)"), {text(r.at(1))});
            ipad.exec(QStringLiteral("insert into category values(?,?)"),
                      {integer(r.at(0)), text(r.at(1))});
            advance();
        }
        outcome.classes = menu.classes.size();

        for (const QVariantList &r :
             readRows(cashNew.db(),
                      QStringLiteral("select min(id) as id, fooddept from t_food"
                                     " group by fooddept order by id"))) {
            cashNew.exec(QStringLiteral("insert into t_dept values(null,?,?)"),
                         {text(r.at(1)), integer(r.at(0)) - 1});
        }

        cashNew.exec(QStringLiteral("delete from tc where id<>0"));
        for (const QVariantList &r : menu.setMeals) {
            cashNew.exec(QStringLiteral("insert into tc values(null,?,?,?,?)"),
                         {text(r.at(0)), text(r.at(1)), number(r.at(2)), text(r.at(3))});
        }

        cashNew.exec(QStringLiteral("delete from tcxq where id<>0"));
        for (const QVariantList &r : menu.setMealLines) {
            cashNew.exec(QStringLiteral("insert into tcxq values(null,?,?,?,?,?,?)"),
                         {text(r.at(0)), text(r.at(1)), number(r.at(2)), text(r.at(3)),
                          text(r.at(4)), text(r.at(5))});
        }

        if (!advertising.trimmed().isEmpty())
            cash.exec(QStringLiteral("update xtcsb set serverip=?"), {advertising});

        cash.finish();
        cashNew.finish();
        ipad.finish();
        for (Staging *staging : {&cash, &cashNew, &ipad}) {
            if (!staging->swapIn(&outcome.error))
                return outcome;
        }
        outcome.ok = true;
    } catch (const StorageError &e) {
        outcome.error = e.message();
    }
    return outcome;
}
