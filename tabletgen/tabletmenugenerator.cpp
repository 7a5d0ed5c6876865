/*
 * Rebuilds the tablet files from the business database. generate() checks the seven source tables
 * and reads the whole menu into a Menu as JSON texts before any tablet file is touched. It then
 * settles what a killed run left and builds a Staging: copies of the three files in a folder
 * beside cashml, attached to one connection and written in one transaction. Each menu table goes
 * once into a temporary table through hold() and from there into its counterpart in each file,
 * with progress reported after each table. finish() commits, closes and fsyncs the copies,
 * swapIn() renames them over the originals, and any StorageError ends up in Outcome.error.
 */
#include "tabletmenugenerator.h"

#include "tabletfiles.h"

#include <platform/db/dbdriver.h>
#include <platform/db/dbtransaction.h>
#include <platform/db/storageerror.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QVector>

#include <memory>
#include <optional>
#include <utility>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Only sp rows whose Flag equals this count as dishes; it is bound as a parameter, not pasted into
// the SQL.
const QString dishFlag = QStringLiteral("菜品");

using Rows = QVector<QVariantList>;

// Takes the error number as an argument so the caller decides when errno is read.
QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool syncFile(const QString &path, QString *error)
{
    // O_CLOEXEC keeps the descriptor out of any child process; fsync works on a read-only
    // descriptor too.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        *error = QStringLiteral("%1: %2").arg(path, errorText(errno));
        // The descriptor is closed on both paths, also when only fsync failed.
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    ::close(fd);
    return true;
}

// The menu as the business database holds it, read before any tablet file is touched: each
// table by one statement as one JSON text, an array of rows [n, values...] with n the row's
// place in the order the tablet takes.
struct Menu
{
    QString flavours; // SerialNumber, Names
    QString reasons; // SerialNumber, RetreatReason
    QString waiters; // JobNo, UserName, Pwd, PrintBill, RetreatFood
    QString dishes; // ProductNo, ProductName, Mnemonic, Ename, Unit, LargeClass, Price,
                    // CostPrice, Stock, PracticeNutrition, class key
    QString classes; // zj, LargeClass
    QString setMeals; // PackageNo, PackageName, PackagePrice, Remarks
    QString setMealLines; // ProductNo, ProductName, Number, PackageNo, SelectedFlag, FoodGroupNo
};

// For kw, {SerialNumber, Names} and zj the statement selects the driver's aggregate of r.n, r.c0,
// r.c1 from (select row_number() over (order by zj) as n, SerialNumber as c0, Names as c1 from kw)
// r; values fill the ? in from.
QString readJson(Database &db, const QStringList &columns, const QString &from,
                 const QString &orderBy, const QVariantList &values = {})
{
    // The order travels in each row: an aggregate need not keep the order of its input.
    QStringList inner {QStringLiteral("row_number() over (order by %1) as n").arg(orderBy)};
    QStringList outer {QStringLiteral("r.n")};
    for (int i = 0; i < columns.size(); ++i) {
        inner << QStringLiteral("%1 as c%2").arg(columns.at(i)).arg(i);
        outer << QStringLiteral("r.c%1").arg(i);
    }
    const QVariant json = db.scalar(
        QStringLiteral("select %1 from (select %2 from %3) r")
            .arg(db.driver().jsonRowsAggregate(outer), inner.join(QStringLiteral(", ")), from),
        values);
    // With no rows the aggregate yields null; "[]" keeps json_each() downstream producing no rows
    // instead of failing.
    return json.isNull() ? QStringLiteral("[]") : json.toString();
}

Menu readMenu(Database &db)
{
    Menu menu;
    menu.flavours
        = readJson(db, {"SerialNumber", "Names"}, QStringLiteral("kw"), QStringLiteral("zj"));
    menu.reasons = readJson(db, {"SerialNumber", "RetreatReason"}, QStringLiteral("tcly"),
                            QStringLiteral("zj"));
    menu.waiters = readJson(db, {"JobNo", "UserName", "Pwd", "PrintBill", "RetreatFood"},
                            QStringLiteral("fwy"), QStringLiteral("zj"));
    // Class by class; the class key of a dish is the zj of the first dl row of its class name.
    menu.dishes = readJson(
        db,
        {"sp.ProductNo", "sp.ProductName", "sp.Mnemonic", "sp.Ename", "sp.Unit", "sp.LargeClass",
         "sp.Price", "sp.CostPrice", "sp.Stock", "sp.PracticeNutrition", "k.zj"},
        QStringLiteral("sp, dl, (select LargeClass, min(zj) as zj from dl group by LargeClass) k"
                       " where sp.LargeClass = dl.LargeClass and k.LargeClass = sp.LargeClass"
                       " and sp.Flag = ?"),
        QStringLiteral("dl.zj, sp.zj"), {dishFlag});
    // Only classes with a non-empty SerialNumber, the same filter progressMaximum() counts.
    menu.classes = readJson(db, {"zj", "LargeClass"}, QStringLiteral("dl where SerialNumber <> ''"),
                            QStringLiteral("zj"));
    menu.setMeals = readJson(db, {"PackageNo", "PackageName", "PackagePrice", "Remarks"},
                             QStringLiteral("tc"), QStringLiteral("zj"));
    menu.setMealLines = readJson(
        db, {"ProductNo", "ProductName", "Number", "PackageNo", "SelectedFlag", "FoodGroupNo"},
        QStringLiteral("tcnr"), QStringLiteral("zj"));
    return menu;
}

// The forms the tablet files take a value in: a text (null as empty), an unquoted number in
// its shortest form (a NUMERIC column keeps 12.5 and 12 so), a number as a quoted text, an
// integer.
enum class Form { Text, Number, NumberText, Integer };

// position starts at 1 because element 0 of each row is n. Text turns null into ''; Number turns
// null into 0; Integer turns '3' into 3; NumberText turns 2.0 into '2', 2.5 into '2.5' and null
// into '0'.
QString valueIn(Form form, int position)
{
    const QString value = QStringLiteral("json_extract(value, '$[%1]')").arg(position);
    switch (form) {
    case Form::Text:
        return QStringLiteral("coalesce(%1, '')").arg(value);
    case Form::Number:
        return QStringLiteral("coalesce(%1, 0)").arg(value);
    case Form::NumberText:
        // x equals its integer cast only when it has no fraction, so a whole number loses its '.0'
        // as text.
        return QStringLiteral("(select case when x = cast(x as integer)"
                              " then cast(cast(x as integer) as text) else cast(x as text) end"
                              " from (select coalesce(%1, 0) as x))")
            .arg(value);
    case Form::Integer:
        return QStringLiteral("coalesce(cast(%1 as integer), 0)").arg(value);
    }
    // Reached only for a value outside the four enumerators.
    return value;
}

// The three tablet files while they are rewritten: copies in the staging folder, attached to one
// connection (cashdb as main, cashdbnew and migration beside it), in one transaction. The menu
// goes into temporary tables once and from there into every tablet table with one statement.
class Staging
{
public:
    explicit Staging(const QString &cashmlFolder)
        : m_cashml(cashmlFolder)
        , m_folder(TabletFiles::stagingFolder(cashmlFolder))
    {
        // removeRecursively() also succeeds when no folder is there, so only a leftover that
        // cannot be removed, or a folder that cannot be made, stops the run.
        if (!QDir(m_folder).removeRecursively() || !QDir().mkpath(m_folder))
            throw StorageError(QStringLiteral("无法创建文件夹 %1").arg(m_folder));
        for (const TabletFiles::File *file : TabletFiles::all()) {
            const QString target = QDir(m_cashml).filePath(file->name);
            QString error;
            // Non-empty originals are copied, so anything not rewritten below, such as serverip
            // when no advertising text is given, keeps its value; missing or empty ones start as
            // new files.
            if (QFileInfo(target).size() > 0 ? !QFile::copy(target, path(*file))
                                             : !createPrivateFile(path(*file), &error))
                throw StorageError(QStringLiteral("无法复制 %1 %2").arg(target, error));
        }
        // cashdb is opened as main and the other two attached by bound path under the schema names
        // the statements below use.
        m_config = DbConfig::sqlite(path(TabletFiles::cashdb()));
        m_db.emplace(Database::forConfig(m_config));
        m_db->exec(QStringLiteral("attach database ? as cashdbnew"),
                   {path(TabletFiles::cashdbnew())});
        m_db->exec(QStringLiteral("attach database ? as migration"),
                   {path(TabletFiles::migration())});
        // A copy that fails is thrown away, so it needs no journal; and each must end as one
        // plain file that a tablet can read from read-only media.
        for (const char *schema : {"main", "cashdbnew", "migration"}) {
            m_db->exec(QStringLiteral("PRAGMA %1.journal_mode=OFF").arg(QLatin1String(schema)));
            m_db->exec(QStringLiteral("PRAGMA %1.synchronous=OFF").arg(QLatin1String(schema)));
        }
        // From here on everything runs in one transaction over the three attached files; nothing
        // is committed before finish().
        m_tx = std::make_unique<DbTransaction>(*m_db);
        for (const auto &[file, schema] : {std::pair {&TabletFiles::cashdb(), "main"},
                                           {&TabletFiles::cashdbnew(), "cashdbnew"},
                                           {&TabletFiles::migration(), "migration"}}) {
            // Files that started empty get their tables here; tables that already exist stay as
            // they are.
            for (const QString &sql : TabletFiles::createStatements(*file, QLatin1String(schema)))
                m_db->exec(sql);
        }
    }

    ~Staging()
    {
        // The connection is closed before the folder is removed, so nothing holds the files being
        // deleted; after swapIn() only the emptied folder goes, after a failure the copies go with
        // it.
        close();
        QDir(m_folder).removeRecursively();
    }

    void exec(const QString &sql, const QVariantList &values = {}) { m_db->exec(sql, values); }

    /**
     * Holds the rows of a menu table (readJson()) in a temporary table of the named columns in
     * their forms, with n their place; returns how many.
     */
    int hold(const QString &table, const QString &json,
             const QVector<std::pair<QString, Form>> &columns)
    {
        // For menu_kw with serial and name as Text: create temp table menu_kw as select
        // json_extract(value, '$[0]') as n, coalesce(json_extract(value, '$[1]'), '') as serial,
        // coalesce(json_extract(value, '$[2]'), '') as name from json_each(?), one row per array
        // element.
        QStringList values {QStringLiteral("json_extract(value, '$[0]') as n")};
        for (int i = 0; i < columns.size(); ++i)
            values << valueIn(columns.at(i).second, i + 1) + QStringLiteral(" as ")
                    + columns.at(i).first;
        // Table and column names are pasted in, only the JSON is bound; the temporary table lives
        // on this connection, and later statements find it by its bare name.
        m_db->exec(QStringLiteral("create temp table %1 as select %2 from json_each(?)")
                       .arg(table, values.join(QStringLiteral(", "))),
                   {json});
        return m_db->scalar(QStringLiteral("select count(*) from %1").arg(table)).toInt();
    }

    /** Commits and leaves the three files on the disk, ready to be swapped in. */
    void finish()
    {
        // synchronous=OFF means SQLite never syncs these files, so each one is synced here once
        // the connection is closed.
        m_tx->commit();
        close();
        for (const TabletFiles::File *file : TabletFiles::all()) {
            QString error;
            if (!syncFile(path(*file), &error))
                throw StorageError(error);
        }
    }

    bool swapIn(QString *error)
    {
        // Each rename replaces its original in one step; it stops at the first failure, and files
        // renamed before it stay in place.
        for (const TabletFiles::File *file : TabletFiles::all()) {
            const QString target = QDir(m_cashml).filePath(file->name);
            if (std::rename(QFile::encodeName(path(*file)).constData(),
                            QFile::encodeName(target).constData())
                != 0) {
                *error = QStringLiteral("%1: %2").arg(target, errorText(errno));
                return false;
            }
        }
        return true;
    }

private:
    QString path(const TabletFiles::File &file) const { return QDir(m_folder).filePath(file.name); }

    // The transaction goes before the Database it was opened on; a second call, from the
    // destructor after finish(), finds both already empty.
    void close()
    {
        m_tx.reset();
        m_db.reset();
        // isValid() skips closing connections for a config that was never set.
        if (m_config.isValid())
            Database::closeConnections(m_config);
    }

    QString m_cashml;
    QString m_folder;
    DbConfig m_config;
    std::optional<Database> m_db;
    std::unique_ptr<DbTransaction> m_tx;
};

} // namespace

TabletMenuGenerator::TabletMenuGenerator(Database source)
    : m_source(std::move(source))
{ }

// Returns the message for the first missing table in this order, or an empty string when all seven
// exist.
QString TabletMenuGenerator::sourceProblem()
{
    for (const char *table : {"kw", "tcly", "fwy", "sp", "dl", "tc", "tcnr"}) {
        if (!m_source.tableExists(QLatin1String(table)))
            return QStringLiteral("收银系统的数据库还没有建立（缺少 %1 表）：请先启动前台程序 "
                                  "Tillora 建立数据库，再生成平板数据库")
                .arg(QLatin1String(table));
    }
    return QString();
}

// Adds up the rows behind the four advance() calls: 5 classes, 120 sp rows, 10 flavours and 4
// reasons give 139; waiters and set meals add no progress.
int TabletMenuGenerator::progressMaximum()
{
    const QString problem = sourceProblem();
    if (!problem.isEmpty())
        throw StorageError(problem);
    int total = 0;
    for (const char *sql :
         {"select count(*) from dl where SerialNumber <> ''", "select count(*) from sp",
          "select count(*) from kw", "select count(*) from tcly"})
        total += m_source.scalar(QString::fromLatin1(sql)).toInt();
    return total;
}

TabletMenuGenerator::Outcome TabletMenuGenerator::generate(const QString &cashmlFolder,
                                                           const QString &advertising,
                                                           const std::function<void(int)> &progress)
{
    Outcome outcome;
    int position = 0;
    // position is cumulative, so progress gets the running total, not the rows of one table.
    auto advance = [&](int rows) {
        position += rows;
        if (progress)
            progress(position);
    };
    try {
        const QString problem = sourceProblem();
        if (!problem.isEmpty())
            throw StorageError(problem);
        // Read before any folder or file is touched, so a failing read leaves the tablet files as
        // they were.
        const Menu menu = readMenu(m_source);
        if (!QDir(cashmlFolder).exists() && !QDir().mkpath(cashmlFolder))
            throw StorageError(QStringLiteral("无法创建文件夹 %1").arg(cashmlFolder));
        QString error;
        // Settling first means a file whose last changes still sit in its -wal is folded back
        // before Staging copies it.
        if (!TabletFiles::settle(cashmlFolder, &error))
            throw StorageError(error);
        // Destroyed at the end of the try block or while an exception unwinds, removing the
        // staging folder either way.
        Staging files(cashmlFolder);

        constexpr Form T = Form::Text, N = Form::Number, I = Form::Integer;
        const int flavours
            = files.hold(QStringLiteral("menu_kw"), menu.flavours, {{"serial", T}, {"name", T}});
        // Removes every row whose key is not 0.
        files.exec(QStringLiteral("delete from main.kwb where zj<>0"));
        files.exec(QStringLiteral("delete from cashdbnew.foodkw where id<>0"));
        files.exec(QStringLiteral("delete from migration.taste where id<>0"));
        // A null key makes SQLite give the next key above the highest left, so with a 0 row kept
        // the flavours get 1, 2, ... in menu order.
        for (const char *target : {"main.kwb", "cashdbnew.foodkw", "migration.taste"})
            files.exec(QStringLiteral("insert into %1 select null, serial, name from menu_kw"
                                      " order by n")
                           .arg(QLatin1String(target)));
        advance(flavours);

        const int reasons
            = files.hold(QStringLiteral("menu_tcly"), menu.reasons, {{"serial", T}, {"reason", T}});
        files.exec(QStringLiteral("delete from main.tclyb where zj<>0"));
        files.exec(QStringLiteral("delete from cashdbnew.tcly where id<>0"));
        files.exec(QStringLiteral("delete from migration.reason where reasonID<>0"));
        files.exec(QStringLiteral(
            "insert into main.tclyb select null, serial, reason from menu_tcly order by n"));
        // cashdbnew.tcly takes the reason before its number, the reverse of tclyb.
        files.exec(QStringLiteral(
            "insert into cashdbnew.tcly select null, reason, serial from menu_tcly order by n"));
        // The key comes last in migration.reason, so null goes second.
        files.exec(QStringLiteral(
            "insert into migration.reason select reason, null from menu_tcly order by n"));
        advance(reasons);

        files.hold(QStringLiteral("menu_fwy"), menu.waiters,
                   {{"jobno", T}, {"name", T}, {"pwd", T}, {"printbill", I}, {"retreat", I}});
        files.exec(QStringLiteral("delete from main.skyb where zj<>0"));
        files.exec(QStringLiteral("delete from cashdbnew.t_waiter where id<>0"));
        files.exec(QStringLiteral("delete from migration.\"user\" where id<>0"));
        for (const char *target : {"main.skyb", "cashdbnew.t_waiter"})
            files.exec(QStringLiteral("insert into %1 select null, jobno, name, pwd, printbill,"
                                      " 1, retreat from menu_fwy order by n")
                           .arg(QLatin1String(target)));
        // migration's user table has no print or retreat columns.
        files.exec(QStringLiteral("insert into migration.\"user\" select null, jobno, name, pwd "
                                  "from menu_fwy order by n"));

        // n is also the running number of a dish in t_food: 1, 2, ... class by class.
        const int dishes = files.hold(QStringLiteral("menu_sp"), menu.dishes,
                                      {{"no", T},
                                       {"name", T},
                                       {"mnemonic", T},
                                       {"ename", T},
                                       {"unit", T},
                                       {"class", T},
                                       {"price", N},
                                       {"cost", N},
                                       {"stock", N},
                                       {"practice", T},
                                       {"classkey", I}});
        files.exec(QStringLiteral("delete from main.spb where zj<>0"));
        files.exec(QStringLiteral("delete from cashdbnew.t_food where id<>0"));
        files.exec(QStringLiteral("delete from migration.recipe where id<>0"));
        files.exec(QStringLiteral("insert into main.spb select null, no, name, mnemonic, unit,"
                                  " class, price, cost, stock, practice, ename"
                                  " from menu_sp order by n"));
        // t_food takes n as its id, so dishes are numbered 1, 2, ... class by class, which
        // t_dept's firstfood relies on.
        files.exec(QStringLiteral("insert into cashdbnew.t_food select n, no, name, mnemonic,"
                                  " unit, class, price, practice, ename, '', ''"
                                  " from menu_sp order by n"));
        // recipe's category gets the class key, the same dl zj that migration.category uses as id.
        files.exec(QStringLiteral("insert into migration.recipe select null, no, name, ename,"
                                  " unit, classkey, price, practice, '', mnemonic"
                                  " from menu_sp order by n"));
        outcome.dishes = dishes;
        advance(dishes);

        const int classes
            = files.hold(QStringLiteral("menu_dl"), menu.classes, {{"zj", I}, {"class", T}});
        files.exec(QStringLiteral("delete from main.bmb where zj<>0"));
        files.exec(QStringLiteral("delete from cashdbnew.t_dept where id<>0"));
        files.exec(QStringLiteral("delete from migration.category where id<>0"));
        // bmb gets only the class name, keyed afresh in dl order.
        files.exec(
            QStringLiteral("insert into main.bmb select null, class from menu_dl order by n"));
        files.exec(QStringLiteral(
            "insert into migration.category select zj, class from menu_dl order by n"));
        outcome.classes = classes;
        advance(classes);

        // Each department with the zero-based position of its first dish in t_food.
        files.exec(QStringLiteral("insert into cashdbnew.t_dept select null, class, min(n) - 1"
                                  " from menu_sp group by class order by min(n)"));

        files.hold(QStringLiteral("menu_tc"), menu.setMeals,
                   {{"no", T}, {"name", T}, {"price", N}, {"remarks", T}});
        files.exec(QStringLiteral("delete from cashdbnew.tc where id<>0"));
        files.exec(QStringLiteral("insert into cashdbnew.tc select null, no, name, price, remarks "
                                  "from menu_tc order by n"));

        files.hold(QStringLiteral("menu_tcnr"), menu.setMealLines,
                   {{"no", T},
                    {"name", T},
                    {"number", Form::NumberText},
                    {"package", T},
                    {"selected", T},
                    {"foodgroup", T}});
        files.exec(QStringLiteral("delete from cashdbnew.tcxq where id<>0"));
        files.exec(QStringLiteral("insert into cashdbnew.tcxq select null, no, name, number,"
                                  " package, selected, foodgroup from menu_tcnr order by n"));

        // Only non-empty text replaces serverip, in the single row createStatements() guarantees;
        // otherwise the copied value stays.
        if (!advertising.trimmed().isEmpty())
            files.exec(QStringLiteral("update main.xtcsb set serverip=?"), {advertising});

        // The copies must be committed and on disk before any of them replaces an original.
        files.finish();
        if (!files.swapIn(&outcome.error))
            return outcome;
        // ok is set only after all three files were renamed into cashml.
        outcome.ok = true;
    } catch (const StorageError &e) {
        // Staging has been destroyed by the time this runs, so its folder is already gone; counts
        // set earlier stay in outcome.
        outcome.error = e.message();
    }
    return outcome;
}
