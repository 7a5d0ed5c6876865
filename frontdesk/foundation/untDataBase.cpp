#include "untDataBase.h"

#include <frontdesk/foundation/cloud/cloudjson.h>

#include <common/GlobalVal.h>
#include <common/tillschema.h>
#include <common/untPublicConst.h>
#include <platform/db/dbtransaction.h>
#include <platform/db/schema.h>
#include <platform/db/sqltext.h>
#include <platform/db/storageerror.h>
#include <platform/text/gbk.h>

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSqlQuery>

#include <algorithm>

static void logFailure(const StorageError &e)
{
    // Bound values stay out of the log: they may carry passwords and card numbers.
    qWarning().noquote() << "SQL failed:" << e.logText();
    WriteDebugLog(e.logText());
}

std::unique_ptr<Query> OpenQuery(const QString &sql, bool open, const QVariantList &values)
{
    auto query = std::make_unique<Query>(Database::main());
    if (!sql.isEmpty()) {
        query->setSql(sql, values);
        if (open)
            query->open();
    }
    return query;
}

QString QueryFieldAsString(const QString &sql, const QString &field, const QVariantList &values)
{
    auto query = OpenQuery(sql, true, values);
    if (!query->hasField(field))
        throw StorageError(QStringLiteral("字段 %1 不存在").arg(field), sql);
    return query->isEmpty() ? QString() : query->asString(field);
}

int QueryFieldAsInteger(const QString &sql, const QString &field, const QVariantList &values)
{
    auto query = OpenQuery(sql, true, values);
    if (!query->hasField(field))
        throw StorageError(QStringLiteral("字段 %1 不存在").arg(field), sql);
    return query->isEmpty() ? 0 : query->asInteger(field);
}

int MachineNoAsConflict()
{
    const QString machine
        = GrecSystemInfo.strgcode.isEmpty() ? GstrMachineNo : GrecSystemInfo.strgcode;
    bool ok = false;
    const int value = machine.trimmed().toInt(&ok);
    if (!ok)
        throw StorageError(QStringLiteral("机器号\"%1\"不是数字").arg(machine));
    return value;
}

bool lockDeskAs(Database db, const QString &serialNumber, int machine)
{
    // Check and set in one statement: between a read and a write another till could get in.
    return db.exec(QStringLiteral("update zzgl set Conflict=? where SerialNumber=? "
                                  "and (Conflict=0 or Conflict is null or Conflict=?)"),
                   {machine, serialNumber, machine})
        > 0;
}

void unlockDeskAs(Database db, const QString &serialNumber, int machine)
{
    // Only our own mark: clearing another till's would let two tills edit one desk.
    db.exec(QStringLiteral("update zzgl set Conflict=0 where SerialNumber=? and Conflict=?"),
            {serialNumber, machine});
}

bool LockDesk(TLstvData *desk)
{
    if (!desk)
        return false;
    const int me = MachineNoAsConflict();
    if (lockDeskAs(Database::main(), desk->strSerialNumber, me)) {
        desk->intConflict = me;
        return true;
    }
    desk->intConflict = GetDeskConflict(desk);
    return false;
}

bool UnlockDesk(TLstvData *desk, QString *error)
{
    if (!desk)
        return true;
    desk->intConflict = 0;
    try {
        unlockDeskAs(Database::main(), desk->strSerialNumber, MachineNoAsConflict());
        return true;
    } catch (const StorageError &e) {
        logFailure(e);
        if (error)
            *error = e.message();
        return false;
    }
}

int GetDeskConflict(TLstvData *desk)
{
    if (!desk)
        return 0;
    return QueryFieldAsInteger(QStringLiteral("select Conflict from zzgl where SerialNumber=?"),
                               QStringLiteral("Conflict"), {desk->strSerialNumber});
}

void NextNumberText(const QString &text, int width, bool increment, QString &out)
{
    out = text;
    if (width < -1)
        return;
    if (width <= 0) {
        out.clear();
        return;
    }
    QString s = text;
    if (increment) {
        bool ok = false;
        const qint64 n = text.trimmed().toLongLong(&ok);
        s = QString::number((ok ? n : 0) + 1);
    }
    out = (QString(width, QLatin1Char('0')) + s).right(width);
}

void PadZerosLeft(const QString &text, int width, QString &out)
{
    out = text.trimmed();
    if (width < -1)
        return;
    if (width <= 0) {
        out.clear();
        return;
    }
    out = (QString(width, QLatin1Char('0')) + out).right(width);
}

QString PadZerosLeft(const QString &text, int width)
{
    QString out;
    PadZerosLeft(text, width, out);
    return out;
}

QString MaskSecrets(const QString &text)
{
    // A name and its value as JSON (escaped too, inside a SOAP reply), loose JSON, a query
    // string or XML write them.
    static const QRegularExpression pair(
        QStringLiteral(R"(\\?(["']?)([A-Za-z_]\w*)\\?\1\s*[:=]\s*)"
                       R"((\\"[^"\\]*\\"|"[^"]*"|'[^']*'|[^\s,;&}\]<]+))"));
    static const QRegularExpression element(QStringLiteral(R"(<(\w+)>([^<]*)</\1>)"));
    QString masked = text;
    for (const QRegularExpression *form : {&pair, &element}) {
        QString out;
        qsizetype done = 0;
        for (auto it = form->globalMatch(masked); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const int value = form == &pair ? 3 : 2;
            if (!isSecretColumnName(m.captured(form == &pair ? 2 : 1)))
                continue;
            const QString v = m.captured(value);
            QString quote;
            if (v.startsWith(QLatin1String("\\\"")))
                quote = QStringLiteral("\\\"");
            else if (form == &pair
                     && (v.startsWith(QLatin1Char('"')) || v.startsWith(QLatin1Char('\''))))
                quote = v.left(1);
            out += masked.mid(done, m.capturedStart(value) - done) + quote + QStringLiteral("***")
                + quote;
            done = m.capturedEnd(value);
        }
        masked = out + masked.mid(done);
    }
    return masked;
}

namespace {

QString maskedRows(const QString &text, const QVector<bool> &secret);

bool holdsPlainValue(const QJsonArray &array)
{
    return std::any_of(array.begin(), array.end(),
                       [](const QJsonValue &v) { return !v.isArray() && !v.isObject(); });
}

// Rows carry no names: in a row, and in any array that holds a plain value, the items at the
// secret positions are masked whatever they hold. Members are masked by their names, and a text
// that is JSON itself is read as well.
QJsonValue maskedValue(const QJsonValue &value, const QVector<bool> &secret, bool isRow = false);

// The items of "data" (or of a text that is an array) are the rows, whatever their values hold,
// as the till reads them; one that holds plain values is taken for a row itself.
QJsonArray maskedRowsOf(QJsonArray rows, const QVector<bool> &secret)
{
    if (holdsPlainValue(rows))
        return maskedValue(rows, secret, true).toArray();
    for (qsizetype i = 0; i < rows.size(); ++i)
        rows[i] = maskedValue(rows.at(i), secret, true);
    return rows;
}

QJsonValue maskedValue(const QJsonValue &value, const QVector<bool> &secret, bool isRow)
{
    static const QJsonValue hidden(QStringLiteral("***"));
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (isSecretColumnName(it.key()))
                *it = hidden;
            else if (it.key() == QLatin1String("data") && it->isArray())
                *it = maskedRowsOf(it->toArray(), secret);
            else
                *it = maskedValue(*it, secret);
        }
        return object;
    }
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        const bool row = isRow || holdsPlainValue(array);
        for (qsizetype i = 0; i < array.size(); ++i) {
            array[i] = row && i < secret.size() && secret.at(i) ? hidden
                                                                : maskedValue(array.at(i), secret);
        }
        return array;
    }
    if (value.isString()) {
        const QString text = value.toString().trimmed();
        if (text.startsWith(QLatin1Char('[')) || text.startsWith(QLatin1Char('{')))
            return maskedRows(value.toString(), secret);
    }
    return value;
}

// Only a reply that reads as JSON shows its rows, masked; of any other text, cut short or
// wrapped, no one can tell where a row's values lie, so none is written. Rows are arrays: the
// text before the first '[' holds none of their values.
QString maskedRows(const QString &text, const QVector<bool> &secret)
{
    QJsonDocument document;
    if (parseCloudJson(text, &document) && (document.isObject() || document.isArray())) {
        document = document.isObject()
            ? QJsonDocument(maskedValue(document.object(), secret).toObject())
            : QJsonDocument(maskedRowsOf(document.array(), secret));
        return QString::fromUtf8(document.toJson(QJsonDocument::Compact));
    }
    const qsizetype rows = text.indexOf(QLatin1Char('['));
    if (rows < 0)
        return text;
    return text.left(rows)
        + QStringLiteral("（回复无法读取，其后 %1 个字符未写入）").arg(text.size() - rows);
}

} // namespace

QString MaskSecrets(const QString &text, const QStringList &rowColumns)
{
    QVector<bool> secret;
    for (const QString &column : rowColumns)
        secret << isSecretColumnName(column);
    if (!secret.contains(true))
        return MaskSecrets(text);
    return MaskSecrets(maskedRows(text, secret));
}

void WriteDebugLog(const QString &line)
{
    if (IsDebugMode())
        AppendTextLine(GstrDebugPath + QStringLiteral("debug--xsmx.txt"), MaskSecrets(line));
}

bool AppendTextLine(const QString &fileName, const QString &line)
{
    // What the cloud sent and what failed may tell more than a stranger should read.
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append, ownerOnly))
        return false;
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
        | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther
        | QFileDevice::ExeOther;
    if (file.permissions() & others)
        file.setPermissions(ownerOnly);
    const QByteArray bytes = toGbk(line) + "\r\n";
    return file.write(bytes) == bytes.size() && file.flush();
}

// Columns that kept their place but changed name; the schema pass would add the new name at
// the end instead, and rows appended by position would miss it.
static void renameColumns(Database &db)
{
    struct Rename
    {
        const char *table;
        const char *from;
        const char *to;
    };
    // The reverse checkout reads the card payment of a member-log row as AmountConsumpt.
    static const Rename renames[] = {{"czjl", "CardPayMoney", "AmountConsumpt"}};
    for (const Rename &r : renames) {
        QStringList columns;
        for (const QString &c : db.tableColumns(QString::fromLatin1(r.table)))
            columns << c.toLower();
        const QString from = QString::fromLatin1(r.from);
        const QString to = QString::fromLatin1(r.to);
        if (columns.contains(from.toLower()) && !columns.contains(to.toLower()))
            db.exec(QStringLiteral("alter table %1 rename column %2 to %3")
                        .arg(QString::fromLatin1(r.table), from, to));
    }
}

QString UpgradeSchema()
{
    try {
        Database db = Database::main();
        // One transaction: an upgrade that fails leaves the database as the older program had it.
        DbTransaction tx(db);
        renameColumns(db);
        const QString failed = upgradeSchema(db, TillSchema(), kTillSchemaVersion, logFailure);
        // The till must not run on tables it does not know.
        if (!failed.isEmpty())
            return failed;
        tx.commit();
        return QString();
    } catch (const StorageError &e) {
        logFailure(e);
        return e.message();
    }
}

void CompactDatabases()
{
    try {
        Database db = Database::main();
        db.driver().compactIfWorthwhile(db.sql());
    } catch (const StorageError &e) {
        logFailure(e);
    }
}

QStringList ResetTableList(bool includeSales)
{
    // zzfl twice, as the list has always had it; the second pass finds it empty.
    QStringList tables
        = QStringLiteral(
              "zzfl zzdyj dyj ywy zzfl zzgl tcly tc tcnr sky kw jsxm fwy sp dl dw czsp hy sj "
              "qxfjzjl t1 "
              "lsc sc SkyPwdChange t_wm_order_info t_wm_order_records t_wm_order_update "
              "t_zz_order_info t_zz_order_records ydjl zw pos kf dzc ka fkfs xtcs sjtw czy gzz pda "
              "webserv skyjb zzczjl dyrw czjl kh xtczrz wldbd xsmxls")
              .split(QLatin1Char(' '));
    if (includeSales)
        tables << QStringLiteral("xsmx") << QStringLiteral("fkd");
    return tables;
}

void ResetAllData(bool includeSales)
{
    Database db = Database::main();
    for (const QString &table : ResetTableList(includeSales)) {
        try {
            // A table this database never had is skipped, as is one that cannot be emptied.
            if (db.tableExists(table))
                db.exec(QStringLiteral("delete from ") + table);
        } catch (const StorageError &e) {
            logFailure(e);
        }
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
    }
}
